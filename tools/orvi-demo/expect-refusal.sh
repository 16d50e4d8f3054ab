# Sourced by the member checks: expect_refusal TEXT COMMAND… runs the command (its standard input
# empty) and fails (the caller's `fail`) unless it exits 1 within 5 s (times ORVI_CHECK_SLOWDOWN,
# set for sanitizer builds) with TEXT on standard error; prints the time and the message.
expect_refusal() {
  text=$1
  shift
  start=$(date +%s%N)
  err=$("$@" 2>&1 >/dev/null </dev/null)
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$rc" -eq 1 ] || fail "exit $rc, not 1: $err"
  [ "$ms" -lt $((5000 * ${ORVI_CHECK_SLOWDOWN:-1})) ] || fail "took $ms ms: $err"
  printf '%s\n' "$err" | grep -qF "$text" || fail "not named: $text: $err"
  echo "refused in $ms ms: $err"
}
