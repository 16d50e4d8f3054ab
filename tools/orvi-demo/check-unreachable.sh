#!/bin/sh
# A member pointed at a signalling server group where nothing listens stops within 5 s, naming the
# URL and the cause (it used to wait 150 s and name neither).
# Usage: check-unreachable.sh ORVI-DEMO
demo=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "check-unreachable: $*" >&2; exit 1; }

. "$(dirname "$0")/expect-refusal.sh"

mkdir -p "$dir/home"
printf '{"app": {"apiBaseProduction": "http://127.0.0.1:9/", "apiBaseTest": "http://127.0.0.1:9/"}}\n' \
  >"$dir/settings.json"
export ORVI_HOME="$dir/home" ORVI_SETTINGS="$dir/settings.json"
expect_refusal \
  "the signalling server group at http://127.0.0.1:9/select.do did not answer: Could not connect to the server." \
  "$demo" --member teacher --group http://127.0.0.1:9/select.do --room demo-room
