#!/bin/bash
# Runs the README's "Try it by hand" commands as they are written there: orvi-loopback, then, with
# the settings file and URLs it printed, each member, and the lines to type into the teacher's
# terminal on the teacher's standard input. It waits on what the members print (never a fixed
# time) and checks it: every member enters "demo-room" and prints no cue ("@…") meant for the
# conductor; the teacher puts Student A on stage at its raised hand; a member started later finds
# the class going; each typed command has its effect at the teacher and the members (an unknown
# word is answered with the accepted ones); after the teacher's "leave" every member that is left
# leaves and exits 0. A member of a room the service does not know must stop at once (exit 1
# within 5 s) with the service's "课程不存在". The build line is skipped (ctest built the programs),
# and the README's "/tmp/orvi-…" homes go into a temporary folder of the check's own.
# Usage: check-by-hand.sh README ORVI-LOOPBACK ORVI-DEMO
readme=$1
loopback=$2
demo=$3
dir=$(mktemp -d)
pids=()
cleanup() {
  exec 4>&-
  # Each command runs under the subshell of its `eval … &`: the program is that subshell's child.
  for p in "${pids[@]}"; do
    pkill -P "$p" 2>/dev/null
    kill "$p" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap '' PIPE
fail() {
  echo "check-by-hand: $*" >&2
  for f in "$dir"/*.out; do [ -f "$f" ] && { echo "--- ${f##*/}"; tail -n 40 "$f"; } >&2; done
  exit 1
}
. "$(dirname "$0")/expect-refusal.sh"

# The section's indented lines, without their comments: shell commands, and the lines typed into
# the teacher's terminal.
commands=$(sed -n '/^## Try it by hand/,/^## /p' "$readme" | sed -n 's/^    //p' | sed 's/ *#.*$//')
[ -n "$commands" ] || fail "no commands under \"## Try it by hand\" in $readme"
value() { sed -n "s/^$1=//p" "$dir/loopback.out"; }

# The members' nicknames, as they print them.
declare -A nick=([teacher]=Teacher [student]="Student A" [student2]="Student B" [listener]=Listener
  [assistant]=Assistant [late]="Student C")
declare -A pid_of
running=()  # the members of demo-room started, in order

# await NAME MARK PATTERN [WHAT]: waits until member NAME printed a line matching PATTERN (grep -E)
# after its first MARK lines; fails after 45 s or when the member ended without it.
await() {
  local name=$1 mark=$2 pattern=$3 out="$dir/$1.out" end=$((SECONDS + 45))
  while [ "$SECONDS" -lt "$end" ]; do
    tail -n +"$((mark + 1))" "$out" | grep -qE -- "$pattern" && return 0
    kill -0 "${pid_of[$name]}" 2>/dev/null || break
    sleep 0.1
  done
  tail -n +"$((mark + 1))" "$out" | grep -qE -- "$pattern" ||
    fail "${4:-$name}: no line matching \"$pattern\" ($name $(kill -0 "${pid_of[$name]}" 2>/dev/null && echo "still runs" || echo "ended"))"
}
lines() { wc -l <"$dir/$1.out"; }
is_running() { kill -0 "${pid_of[$1]}" 2>/dev/null; }

# A member's line: started with its standard input (the teacher's a pipe the check writes), then
# awaited in the room; the members started before see it come.
start_member() {
  local name=$1 line=$2 n=$3 m
  declare -A before
  for m in "${running[@]}"; do before[$m]=$(lines "$m"); done
  if [ "$name" = teacher ]; then
    mkfifo "$dir/teacher.in"
    eval "$line" >"$dir/$name.out" 2>"$dir/$name.err" <"$dir/teacher.in" &
    pid_of[$name]=$!
    exec 4>"$dir/teacher.in"
  else
    eval "$line" >"$dir/$name.out" 2>"$dir/$name.err" </dev/null &
    pid_of[$name]=$!
  fi
  pids+=("${pid_of[$name]}")
  await "$name" 0 '^joined room ' "line $n ($name)"
  for m in "${running[@]}"; do
    await "$m" "${before[$m]}" "^saw ${nick[$name]} joined the room" "line $n ($m sees $name come)"
  done
  local joined
  joined=$(grep -m1 '^joined room' "$dir/$name.out")
  for m in "${running[@]}"; do
    [[ "$joined" == *"${nick[$m]}"* ]] || fail "line $n: $name's member list at its login lacks $m: $joined"
  done
  echo "line $n: $joined"
  running+=("$name")
  case "$name" in
    teacher)
      await teacher 0 '^its controller published camera and microphone' "line $n (teacher publishes)"
      await teacher 0 '^type a command and Enter: invite, mute, ban, page, stroke, count-down, card, remove, leave, help' ;;
    student)
      grep -q 'entering "demo-room" over KCP (UDP)' "$dir/student.out" || fail "line $n: Student A not over KCP"
      ! grep -q 'did not use the transport asked for' "$dir/student.out" || fail "line $n: Student A not over KCP" ;;
  esac
  # Every member plays the teacher's stream, the teacher every student on stage.
  if [ "$name" != teacher ] && is_running teacher; then
    await "$name" 0 "^plays Teacher's stream in a tile" "line $n ($name plays the teacher)"
  fi
  # Student A raises its hand on its own; the teacher answers it: on stage, played by the others.
  if [ "$name" = student ]; then
    await student 0 '^raised its hand' "line $n (Student A's hand)"
    await teacher 0 "^answers Student A's raised hand: on stage" "line $n (the teacher answers the hand)"
    await teacher 0 '^saw the notice "已上台"' "line $n (the teacher's notice)"
    await student 0 '^is on stage: its controller publishes' "line $n (Student A on stage)"
    await teacher 0 "^plays Student A's stream in a tile" "line $n (the teacher plays Student A)"
  fi
  if [ "$name" = late ] && grep -q '^is on stage' "$dir/student.out"; then
    await late 0 "^plays Student A's stream in a tile" "line $n (the late student plays Student A)"
  fi
}

# seen TEACHER-PATTERN FOLLOWER-PATTERN: the teacher's line, then each running follower's, after
# the marks of type_line.
seen() {
  await teacher "${mark[teacher]}" "$1" "$what"
  for m in "${followers[@]}"; do await "$m" "${mark[$m]}" "$2" "$what"; done
}

# A line typed into the teacher's terminal, and what it must bring about.
type_line() {
  local typed=$1 n=$2 word arg m
  read -r word arg <<<"$typed"
  declare -A mark
  for m in "${running[@]}"; do mark[$m]=$(lines "$m"); done
  is_running teacher || fail "line $n: the teacher ended before \"$typed\""
  printf '%s\n' "$typed" >&4 || fail "line $n: the teacher takes no input"
  local what="line $n ($typed)"
  followers=()
  for m in "${running[@]}"; do [ "$m" != teacher ] && is_running "$m" && followers+=("$m"); done
  case "$word" in
    help)
      for w in invite mute ban page stroke count-down card remove leave help; do
        await teacher "${mark[teacher]}" "^  $w( |$)" "$what"
      done ;;
    invite)
      await teacher "${mark[teacher]}" '^saw the notice "已上台"' "$what"
      await "$arg" "${mark[$arg]}" '^is on stage: its controller publishes' "$what"
      await teacher "${mark[teacher]}" "^plays ${nick[$arg]}'s stream in a tile" "$what" ;;
    mute)
      await teacher "${mark[teacher]}" '^saw the notice "已静音"' "$what"
      await "$arg" "${mark[$arg]}" '^saw the notice "你已被静音"' "$what" ;;
    ban)
      await teacher "${mark[teacher]}" '^saw the notice "已禁言"' "$what"
      await "$arg" "${mark[$arg]}" '^saw the system message "系统消息:你已被禁言!"' "$what" ;;
    page) seen "^turned the document to page $arg\$" "^its document window shows .*; its label reads \"$arg/[0-9]+\"" ;;
    stroke) seen '^drew a stroke on the document$' '^saw a stroke from Teacher \(RPC 4010\)' ;;
    count-down) seen "^started a count-down of $arg s\$" '^its count-down clock \(tag 2100\) shows [0-9]+:[0-9]+ \(' ;;
    card)
      await teacher "${mark[teacher]}" '^sent an answer card' "$what"
      for m in "${followers[@]}"; do
        await "$m" "${mark[$m]}" '^its answer card.s page sent the option 4' "$what"
        await teacher "${mark[teacher]}" "^saw ${nick[$m]}'s answer \"4\" on the card" "$what"
      done ;;
    remove)
      await teacher "${mark[teacher]}" '^saw the notice "移除成功"' "$what"
      await "$arg" "${mark[$arg]}" '^saw the notice "您已被主讲移出课堂"' "$what"
      finished "$arg" "$what" ;;
    leave)
      await teacher "${mark[teacher]}" '^leaves the class$' "$what"
      for m in "${followers[@]}"; do
        await "$m" "${mark[$m]}" '^the teacher has left: the class is over' "$what"
        finished "$m" "$what"
      done
      finished teacher "$what" ;;
    *)
      await teacher "${mark[teacher]}" "^unknown command \"$word\"; accepted: invite, mute, ban, page, stroke, count-down, card, remove, leave, help\$" "$what" ;;
  esac
  echo "line $n: typed \"$typed\": $(tail -n +"$((${mark[teacher]} + 1))" "$dir/teacher.out" | grep -v '^saw status\|^  ' | head -n 1)"
}

# finished NAME WHAT: the member ends by itself (the room left and dismissed), exit status 0.
finished() {
  local name=$1 end=$((SECONDS + 45))
  while [ "$SECONDS" -lt "$end" ]; do is_running "$name" || break; sleep 0.1; done
  is_running "$name" && fail "$2: $name still runs 45 s later"
  wait "${pid_of[$name]}"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "$2: $name exited $rc"
  grep -q '^  ✓ the room was left and dismissed' "$dir/$name.out" || fail "$2: $name did not leave the room"
}

# Quoted for the `eval` of each command: the paths may hold blanks.
qdir=$(printf '%q' "$dir")
qloopback=$(printf '%q' "$loopback")
qdemo=$(printf '%q' "$demo")
n=0
while IFS= read -r -u 3 line; do
  n=$((n + 1))
  case "$line" in
    scripts/build*) continue ;;
  esac
  # The README's own homes ("/tmp/orvi-…", after "=" or a blank) move into this check's folder
  # before the programs' paths go in: a clone whose path holds "/tmp/" keeps its paths.
  line=${line//=\/tmp\/orvi-/"=$qdir/orvi-"}
  line=${line// \/tmp\/orvi-/" $qdir/orvi-"}
  line=${line//build\/default\/tools\/orvi-loopback\/orvi-loopback/"$qloopback"}
  line=${line//build\/default\/tools\/orvi-demo\/orvi-demo/"$qdemo"}
  if [[ "$line" == "$qloopback"* ]]; then
    eval "$line" >"$dir/loopback.out" 2>"$dir/loopback.err" </dev/null &
    pids+=($!)
    end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ] && ! grep -q "^ready$" "$dir/loopback.out"; do sleep 0.1; done
    grep -q '^ready$' "$dir/loopback.out" || fail "orvi-loopback did not get ready: $(cat "$dir/loopback.err")"
    [ -f "$(value settings)" ] || fail "orvi-loopback printed no settings file"
    continue
  fi
  line=${line//<settings>/"$(printf '%q' "$(value settings)")"}
  line=${line//<group_url>/$(value group_url)}
  line=${line//<media_lookup_url>/$(value media_lookup_url)}
  case "$line" in
    export\ *) eval "$line" ;;
    ORVI_HOME=*"--room demo-room"*)
      [[ "$line" != *"<"* ]] || fail "line $n: a value orvi-loopback does not print: $line"
      name=$(sed -n 's/.*--member \([a-z0-9]*\).*/\1/p' <<<"$line")
      [ -n "${nick[$name]}" ] || fail "line $n: no member this check knows: $line"
      start_member "$name" "$line" "$n"
      ;;
    ORVI_HOME=*"--room "*)
      echo -n "line $n: "
      expect_refusal '课程不存在' eval "$line"
      ;;
    ORVI_HOME=* | export* | scripts/* | build/*) fail "line $n: not a command this check knows: $line" ;;
    *) type_line "$line" "$n" ;;
  esac
done 3<<<"$commands"

[ "${#running[@]}" -ge 3 ] || fail "fewer than three members of demo-room in the README's commands"
for m in "${running[@]}"; do
  ! grep -q '^@' "$dir/$m.out" || fail "$m printed a cue meant for the conductor: $(grep -m1 '^@' "$dir/$m.out")"
done
echo ok
