#!/bin/bash
# Stops the demo mid-class and checks that nothing of the class is left: SIGTERM makes the conductor
# end every member and the loopback services within 2 s and say where the logs were kept; SIGKILL
# of the conductor takes its children with it. Usage: check-stop.sh ORVI-DEMO
demo=$1
dir=$(mktemp -d)
# The browser's crash handler is no child of the class: it ends on its own once its browser has,
# and may make its folders until then. Removed once nothing runs with a path of ours (5 s at most).
settled_rm() {
  for _ in $(seq 50); do
    pgrep -f -- "$dir" >/dev/null || break
    sleep 0.1
  done
  rm -rf "$@"
}
trap 'settled_rm "$dir"' EXIT
fail() { echo "check-stop: $*" >&2; [ -f "$dir/out.txt" ] && cat "$dir/out.txt" >&2; exit 1; }

# The class's processes: the conductor's children and theirs.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
# True while the process runs (a zombie does not).
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

for sig in TERM KILL; do
  # An exported ORVI_SETTINGS (a missing file here) is not the demo's: it says so and runs on.
  # Its temporary folders in ours: a killed demo cannot remove them itself.
  mkdir -p "$dir/tmp"
  TMPDIR="$dir/tmp" ORVI_HOME="$dir/home" ORVI_SETTINGS="$dir/other-loopback.json" "$demo" --out "$dir/pictures" >"$dir/out.txt" 2>&1 &
  pid=$!
  # Mid-class: the services run and the followers have started and speak.
  for _ in $(seq 600); do
    grep -q '^demo: started listener' "$dir/out.txt" && grep -q '^\[listener\] ' "$dir/out.txt" && break
    alive "$pid" || fail "$sig: the demo ended before the class began"
    sleep 0.1
  done
  grep -q '^\[listener\] ' "$dir/out.txt" || fail "$sig: the class did not begin in 60 s"
  grep -q "^demo: ignoring ORVI_SETTINGS=$dir/other-loopback.json: " "$dir/out.txt" ||
    fail "$sig: the exported ORVI_SETTINGS is not named as ignored"
  class=$(descendants "$pid")
  work=$(sed -n 's/^demo: started listener (ORVI_HOME \(.*\)\/listener)$/\1/p' "$dir/out.txt")
  [ "$(echo "$class" | wc -w)" -ge 5 ] || fail "$sig: expected the services and four members, found: $class"
  start=$(date +%s%N)
  kill -"$sig" "$pid"
  wait "$pid" 2>/dev/null
  rc=$?
  for _ in $(seq 20); do
    left=""
    for p in $class; do alive "$p" && left="$left $p"; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  ms=$((($(date +%s%N) - start) / 1000000))
  [ -z "$left" ] || fail "$sig: still running 2 s later:$left"
  echo "$sig: the class ended in $ms ms"
  if [ "$sig" = TERM ]; then
    [ "$rc" -eq 143 ] || fail "TERM: exit $rc, not 143"
    grep -q "^demo: stopped — logs kept in $work\$" "$dir/out.txt" || fail "TERM: the logs' folder is not named"
    [ -f "$work/loopback.log" ] && [ -f "$work/listener/member.log" ] || fail "TERM: the logs were not kept"
  fi
  case "$work" in */orvi-demo-*) settled_rm "$work" ;; esac
done
echo ok
