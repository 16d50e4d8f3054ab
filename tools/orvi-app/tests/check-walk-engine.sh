#!/usr/bin/env bash
# The walk engine on the placeholder app: usage check-walk-engine.sh ORVI_APP TESTS_DIR WORK_DIR
set -u
app=$1 tests=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
export ORVI_HOME="$work/home"
fail() { echo "check-walk-engine: $*" >&2; exit 1; }

# A walk whose steps all run: exit 0 and a PNG of each step after launch (no window before it).
"$app" --placeholder --walk "$tests/pass.walk" --out "$work/pass" > "$work/pass.out" 2> "$work/pass.err" ||
  fail "pass.walk failed: $(cat "$work/pass.err")"
for png in 02-launch 03-expect-orvi 04-expect-absent-登录 05-wait-for-orvi_1 06-wechat-installed_on; do
  [ -s "$work/pass/$png.png" ] || fail "pass.walk wrote no $png.png ($(ls "$work/pass"))"
done
! ls "$work/pass"/01-* >/dev/null 2>&1 || fail "a PNG before launch"
grep -q 'pass.walk:5: expect orvi: ok' "$work/pass.out" || fail "no progress line: $(cat "$work/pass.out")"

# A step that cannot run: exit 1 naming its line and why; the steps before it ran.
"$app" --placeholder --walk "$tests/fail.walk" --out "$work/fail" > "$work/fail.out" 2> "$work/fail.err" &&
  fail "fail.walk passed"
grep -q 'fail.walk:4: tap 没有这个按钮: nothing shows "没有这个按钮" (showing "orvi")' "$work/fail.err" ||
  fail "fail.walk said: $(cat "$work/fail.err")"
[ -s "$work/fail/03-tap-没有这个按钮.png" ] || fail "no PNG of the failed step ($(ls "$work/fail"))"
[ ! -e "$work/fail/04-expect-orvi.png" ] || fail "a step ran after the failure"

# Refused before anything runs: an unknown step, defaults after launch, a step before launch.
check_refused() {  # WALK-TEXT EXPECTED-MESSAGE
  printf '%s\n' "$1" > "$work/refused.walk"
  rm -rf "$work/refused"
  "$app" --placeholder --walk "$work/refused.walk" --out "$work/refused" 2> "$work/refused.err" &&
    fail "walk passed: $1"
  grep -qF "$2" "$work/refused.err" || fail "expected '$2', got: $(cat "$work/refused.err")"
  [ -z "$(ls -A "$work/refused" 2>/dev/null)" ] || fail "something ran before the refusal: $1"
}
"$app" --placeholder --walk "$tests/unknown.walk" --out "$work/unknown" 2> "$work/unknown.err" && fail "unknown.walk passed"
grep -qF 'unknown.walk: line 3: unknown step "jump" (nothing was run)' "$work/unknown.err" ||
  fail "unknown.walk said: $(cat "$work/unknown.err")"
[ ! -e "$work/unknown" ] || [ -z "$(ls -A "$work/unknown")" ] || fail "unknown.walk ran steps"
check_refused $'launch\ndefaults appLanguage "en"' 'line 2: defaults: only before launch'
check_refused $'# comment\n\ntap 登录' 'line 3: tap: needs launch first'
check_refused $'launch\nchange maybe' 'line 2: change: needs on or off'
check_refused $'defaults appLanguage en' 'line 1: defaults: "en" is not JSON'
check_refused $'launch\npush NoSuchScreen' 'no screen class "NoSuchScreen"'
check_refused $'launch\nwechat confirm' 'confirm needs a code'
echo "check-walk-engine: ok"
