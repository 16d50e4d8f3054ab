#!/bin/sh
# Checks that a program refuses to start on a broken settings file: one named by ORVI_SETTINGS that
# is missing, or one that does not parse, makes it exit 1 naming the file (and the parse position).
# Usage: check-settings-error.sh PROGRAM [ARGUMENTS…]
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$1: $*" >&2; exit 1; }

expect_refusal() {  # settings file, text the message must hold, program and arguments
  file=$1
  text=$2
  shift 2
  err=$(ORVI_HOME="$dir/home" ORVI_SETTINGS="$file" "$@" 2>&1 >/dev/null </dev/null)
  rc=$?
  [ "$rc" -eq 1 ] || fail "$file: exit $rc, not 1"
  printf '%s\n' "$err" | grep -qF "settings file $file: $text" || fail "$file: message: $err"
}

mkdir -p "$dir/home"
expect_refusal "$dir/missing.json" "no such file" "$@"
printf '{\n  "app": {"productId": "7"\n' >"$dir/cut.json"
expect_refusal "$dir/cut.json" "not valid JSON: " "$@"
err=$(ORVI_HOME="$dir/home" ORVI_SETTINGS="$dir/cut.json" "$@" 2>&1 >/dev/null </dev/null)
printf '%s\n' "$err" | grep -q "line 3, column 1" || fail "no parse position: $err"
echo ok
