#!/bin/sh
# A member pointed at a signalling server group where nothing listens stops within 5 s, naming the
# URL and the cause (it used to wait 150 s and name neither).
# Usage: check-unreachable.sh ORVI-DEMO
demo=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "check-unreachable: $*" >&2; exit 1; }

expect() {  # what the message must hold, then the member's arguments
  text=$1
  shift
  start=$(date +%s%N)
  err=$(ORVI_HOME="$dir/home" ORVI_SETTINGS="$dir/settings.json" "$demo" --member teacher "$@" 2>&1 >/dev/null </dev/null)
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$rc" -eq 1 ] || fail "exit $rc, not 1: $err"
  [ "$ms" -lt 5000 ] || fail "took $ms ms: $err"
  printf '%s\n' "$err" | grep -qF "$text" || fail "not named: $text: $err"
  echo "$ms ms: $err"
}

mkdir -p "$dir/home"
printf '{"app": {"apiBaseProduction": "http://127.0.0.1:9/", "apiBaseTest": "http://127.0.0.1:9/"}}\n' \
  >"$dir/settings.json"
expect "the signalling server group at http://127.0.0.1:9/select.do did not answer: Could not connect to the server." \
  --group http://127.0.0.1:9/select.do --room demo-room
