#!/bin/sh
# Checks a program's command line: "--help" prints a usage line, a one-line description and the
# options, on standard output, and exits 0; an unknown option is named on standard error and the
# program exits 2. Usage: check-arguments.sh PROGRAM [ARGUMENTS BEFORE THE OPTION…]
prog=$1
shift
fail() { echo "$prog: $*" >&2; exit 1; }

help=$("$prog" "$@" --help 2>/dev/null) || fail "--help exited $?"
printf '%s\n' "$help" | sed -n 1p | grep -q '^usage: ' || fail "--help: no usage line: $help"
printf '%s\n' "$help" | sed -n 2p | grep -q '[a-z]' || fail "--help: no description line: $help"
printf '%s\n' "$help" | grep -q -- '--help' || fail "--help: the options are not listed: $help"

err=$("$prog" "$@" --no-such-option 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 2 ] || fail "an unknown option exited $rc, not 2"
printf '%s\n' "$err" | grep -q -- '--no-such-option' || fail "the unknown option is not named: $err"
echo "ok"
