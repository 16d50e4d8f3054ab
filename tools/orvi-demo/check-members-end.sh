#!/usr/bin/env bash
# Members by hand end with their service, and a second session of the teacher's account leaves the
# class as it was. On orvi-loopback: the teacher, Student A over KCP, and the teacher's account a
# second time (another ORVI_HOME). Ctrl-C (SIGINT) to the second teacher makes it leave the room
# first: Student A sees it go, sees the teacher still there in its first session, keeps playing
# the teacher's stream and does not end the class. SIGTERM to Student A (KCP) makes it leave the
# room first, so that the teacher sees it go at once (not when the KCP link's watchdog gives up),
# and it exits 143 within 2 s. With the services then stopped, the teacher leaves once its link
# has been down for the time its --unreachable-after gives (shortened to 2 s here; 60 by default)
# and exits 1 naming the cause; nothing is left running.
# Usage: check-members-end.sh ORVI-LOOPBACK ORVI-DEMO
loopback=$1
demo=$2
dir=$(mktemp -d)
slow=${ORVI_CHECK_SLOWDOWN:-1}
declare -A pid_of
cleanup() {
  exec 4>&- 5>&- 6>&-
  for p in "${pid_of[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "check-members-end: $*" >&2
  for f in "$dir"/*.out "$dir"/*.err; do [ -s "$f" ] && { echo "--- ${f##*/}"; tail -n 30 "$f"; } >&2; done
  exit 1
}
# await NAME PATTERN [SECONDS]: until NAME printed a line matching PATTERN (grep -E).
await() {
  local end=$((SECONDS + ${3:-45} * slow))
  while [ "$SECONDS" -lt "$end" ]; do
    grep -qE -- "$2" "$dir/$1.out" && return 0
    kill -0 "${pid_of[$1]}" 2>/dev/null || break
    sleep 0.05
  done
  grep -qE -- "$2" "$dir/$1.out" || fail "$1: no line matching \"$2\""
}
# ends NAME CODE SECONDS: NAME exits with CODE within SECONDS.
ends() {
  local end=$(($(date +%s%N) + $3 * slow * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ] && kill -0 "${pid_of[$1]}" 2>/dev/null; do sleep 0.05; done
  kill -0 "${pid_of[$1]}" 2>/dev/null && fail "$1 still runs $3 s later"
  wait "${pid_of[$1]}"
  local rc=$?
  [ "$rc" -eq "$2" ] || fail "$1 exited $rc, not $2"
}
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

"$loopback" </dev/null >"$dir/loopback.out" 2>"$dir/loopback.err" &
pid_of[loopback]=$!
await loopback '^ready$' 30
value() { sed -n "s/^$1=//p" "$dir/loopback.out"; }
export ORVI_SETTINGS
ORVI_SETTINGS=$(value settings)
member() {  # NAME MEMBER: started by hand, its standard input the fifo NAME.in
  mkdir -p "$dir/$1"
  mkfifo "$dir/$1.in"
  ORVI_HOME="$dir/$1" "$demo" --member "$2" --group "$(value group_url)" --media "$(value media_lookup_url)" \
    --room demo-room --unreachable-after 2 <"$dir/$1.in" >"$dir/$1.out" 2>"$dir/$1.err" &
  pid_of[$1]=$!
}

member teacher teacher
exec 4>"$dir/teacher.in"
await teacher '^its controller published camera and microphone'
member student student
exec 5>"$dir/student.in"
await student '^joined room '
await student "^plays Teacher's stream in a tile"
await teacher '^saw Student A joined the room'

# The teacher's account a second time, then Ctrl-C to it.
member again teacher
exec 6>"$dir/again.in"
await again '^its controller published camera and microphone'
await student '^saw Teacher joined the room'
kill -INT "${pid_of[again]}"
ends again 130 3
await again '^SIGINT received: leaves the room$' 1
await again '^left the room '
await student '^saw Teacher left the room' 5
await student '^saw the teacher still in the room in another session' 5
await teacher '^saw Teacher left the room' 5
sleep "$slow"
! grep -q 'the teacher has left' "$dir/student.out" || fail "Student A ended the class while the teacher stays"
[ "$(grep -E "^(plays|no longer plays) Teacher's stream" "$dir/student.out" | tail -n 1)" != "no longer plays Teacher's stream" ] ||
  fail "Student A stopped playing the teacher, who stays"
kill -0 "${pid_of[student]}" || fail "Student A ended"
echo "second teacher: left on SIGINT; Student A plays the teacher on"

# SIGTERM to Student A (KCP): the teacher sees it leave at once.
start=$(date +%s%N)
kill -TERM "${pid_of[student]}"
await teacher '^saw Student A left the room' 2
echo "Student A: seen leaving by the teacher $(ms_since "$start") ms after SIGTERM"
ends student 143 2
grep -q '^saw Student A was disconnected' "$dir/teacher.out" && fail "Student A was dropped, not left"

# The services stop: the teacher gives up after 2 s of its link down, naming the cause.
start=$(date +%s%N)
kill -TERM "${pid_of[loopback]}"
await teacher '^saw its signalling link drop' 10
ends teacher 1 15
grep -qF "orvi-demo: the signalling service at $(value group_url) has been unreachable for 2 s" "$dir/teacher.err" ||
  fail "the teacher did not name the cause: $(cat "$dir/teacher.err")"
echo "teacher: ended $(ms_since "$start") ms after the services stopped: $(tail -n 1 "$dir/teacher.err")"
echo ok
