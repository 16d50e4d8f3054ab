#!/usr/bin/env bash
# orvi-loopback --commands: "kill-signal" closes every signalling candidate's sockets (a TCP
# connection is refused), "restart-signal" opens them again on the same ports, "hold-rpc" holds
# the next RPC of a type; a bad command or candidate is named on standard error and the services
# keep serving. Usage: check-commands.sh PATH-OF-orvi-loopback
prog=$1
dir=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "$*" >&2; cat "$dir/err" >&2; exit 1; }

mkfifo "$dir/in"
"$prog" --commands --exit-on-eof <"$dir/in" >"$dir/out" 2>"$dir/err" &
pid=$!
exec 3>"$dir/in"
wait_for() {  # PATTERN: a line of its output matching it
  local i=0
  until grep -qx "$1" "$dir/out"; do
    i=$((i + 1))
    [ $i -lt 300 ] || fail "no line $1"
    kill -0 $pid 2>/dev/null || fail "it stopped waiting for $1"
    sleep 0.1
  done
}
accepts() {  # HOST PORT: a TCP connection is accepted
  (exec 4<>"/dev/tcp/$1/$2") 2>/dev/null
}
wait_for ready
port=$(sed -n 's/^tcp=//p' "$dir/out")
hosts=$(sed -n 's/^signal_hosts=//p' "$dir/out" | tr , ' ')
for h in $hosts; do accepts "$h" "$port" || fail "$h:$port refuses before any command"; done

echo kill-signal >&3
wait_for signal=down
for h in $hosts; do ! accepts "$h" "$port" || fail "$h:$port still accepts after kill-signal"; done

printf 'restart-signal 7\nno-such-command\n' >&3
i=0
until [ "$(grep -c . "$dir/err")" -ge 2 ]; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "bad commands were not named"; sleep 0.1
done
grep -q 'no signalling candidate "7"' "$dir/err" || fail "a bad candidate number is not named"
grep -q 'unknown command "no-such-command"' "$dir/err" || fail "an unknown command is not named"

echo restart-signal >&3
wait_for signal=up
for h in $hosts; do accepts "$h" "$port" || fail "$h:$port refuses after restart-signal"; done

# The next removal held: answered at once; a hold without its seconds is named.
printf 'hold-rpc 1015\nhold-rpc 1015 8\n' >&3
wait_for rpc=held
grep -q 'hold-rpc: give an RPC type and 0–600 seconds' "$dir/err" || fail "a bad hold is not named"

# One candidate only, then the end of input stops it.
echo 'kill-signal 1' >&3
until [ "$(grep -cx signal=down "$dir/out")" -ge 2 ]; do kill -0 $pid || fail "stopped"; sleep 0.1; done
first=${hosts%% *}
second=${hosts#* }
accepts "$first" "$port" || fail "kill-signal 1 closed candidate 0"
! accepts "$second" "$port" || fail "kill-signal 1 left candidate 1 open"
exec 3>&-
wait $pid || fail "exit $?"
grep -q 'stopping: standard input ended' "$dir/err" || fail "no reason given"
echo ok
