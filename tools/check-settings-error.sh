#!/bin/sh
# Checks that a program refuses to start on broken settings: a file named by ORVI_SETTINGS that is
# missing or does not parse (named, with the parse position), keys of the wrong type (each named
# with the file and the type expected, all in one go) and a media control key of the wrong form
# make it exit 1, each problem a line on standard error that says ORVI_SETTINGS named the file.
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
  printf '%s\n' "$err" | grep -qF "$text" || fail "$file: message: $err"
}

mkdir -p "$dir/home"
named="(named by ORVI_SETTINGS)"
expect_refusal "$dir/missing.json" "settings file $dir/missing.json $named: no such file" "$@"
printf '{\n  "app": {"productId": "7"\n' >"$dir/cut.json"
expect_refusal "$dir/cut.json" "settings file $dir/cut.json $named: not valid JSON: " "$@"
printf '%s\n' "$err" | grep -q "line 3, column 1" || fail "no parse position: $err"

printf '{"app": 5, "net": {"caBundle": 5}}\n' >"$dir/types.json"
expect_refusal "$dir/types.json" "settings file $dir/types.json $named: \"app\" is an integer, expected an object" "$@"
printf '%s\n' "$err" | grep -qF "settings file $dir/types.json $named: \"net\".\"caBundle\" is an integer, expected a string" ||
  fail "the second wrong key is not named: $err"

printf '{"media": {"controlKey": "not-a-key"}}\n' >"$dir/key.json"
expect_refusal "$dir/key.json" \
  "settings \"media\".\"controlKey\" (settings file $dir/key.json, named by ORVI_SETTINGS) is not a 32-byte key" "$@"
! printf '%s\n' "$err" | grep -q 'not-a-key' || fail "the key's value is shown: $err"
echo ok
