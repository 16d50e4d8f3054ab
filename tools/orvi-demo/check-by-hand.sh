#!/bin/bash
# Runs the README's "Try it by hand" commands as they are written there: orvi-loopback, then, with
# the settings file and URLs it printed, each member. A member of "demo-room" must log into the room
# (its "@in-room" cue) within 60 s; a member of a room the service does not know must stop at once
# (exit 1 within 5 s) with the service's "课程不存在". The build line is skipped (ctest built the
# programs), and /tmp/ in the commands becomes a temporary folder.
# Usage: check-by-hand.sh README ORVI-LOOPBACK ORVI-DEMO
readme=$1
loopback=$2
demo=$3
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "check-by-hand: $*" >&2; exit 1; }
. "$(dirname "$0")/expect-refusal.sh"

# The section's command lines (indented by four blanks), without their comments.
commands=$(sed -n '/^## Try it by hand/,/^## /p' "$readme" | sed -n 's/^    //p' | sed 's/ *#.*$//')
[ -n "$commands" ] || fail "no commands under \"## Try it by hand\" in $readme"
value() { sed -n "s/^$1=//p" "$dir/loopback.out"; }

n=0
members=0
while IFS= read -r -u 3 line; do
  n=$((n + 1))
  case "$line" in
    scripts/build*) continue ;;
  esac
  line=${line//build\/default\/tools\/orvi-loopback\/orvi-loopback/$loopback}
  line=${line//build\/default\/tools\/orvi-demo\/orvi-demo/$demo}
  line=${line//\/tmp\//$dir\/}
  if [[ "$line" == "$loopback"* ]]; then
    eval "$line" >"$dir/loopback.out" 2>"$dir/loopback.err" </dev/null &
    pids+=($!)
    for _ in $(seq 300); do grep -q '^ready$' "$dir/loopback.out" && break; sleep 0.1; done
    grep -q '^ready$' "$dir/loopback.out" || fail "orvi-loopback did not get ready: $(cat "$dir/loopback.err")"
    [ -f "$(value settings)" ] || fail "orvi-loopback printed no settings file"
    continue
  fi
  line=${line//<settings>/$(value settings)}
  line=${line//<group_url>/$(value group_url)}
  line=${line//<media_lookup_url>/$(value media_lookup_url)}
  [[ "$line" != *"<"* ]] || fail "line $n: a value orvi-loopback does not print: $line"
  case "$line" in
    export\ *) eval "$line" ;;
    *"--room demo-room"*)
      out="$dir/member$n.out"
      eval "$line" >"$out" 2>"$dir/member$n.err" </dev/null &
      pids+=($!)
      members=$((members + 1))
      waiting+=("$n")
      ;;
    *"--room "*)
      echo -n "line $n: "
      expect_refusal '课程不存在' eval "$line"
      ;;
    *) fail "line $n: not a command this check knows: $line" ;;
  esac
done 3<<<"$commands"

[ "$members" -ge 1 ] || fail "no member of demo-room in the README's commands"
for n in "${waiting[@]}"; do
  for _ in $(seq 600); do grep -q '^@in-room$' "$dir/member$n.out" && break; sleep 0.1; done
  grep -q '^@in-room$' "$dir/member$n.out" ||
    fail "line $n: not in the room after 60 s: $(cat "$dir/member$n.out" "$dir/member$n.err")"
  echo "line $n: $(grep -m1 '^joined room' "$dir/member$n.out")"
done
echo ok
