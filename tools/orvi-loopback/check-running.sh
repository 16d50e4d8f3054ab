#!/bin/sh
# orvi-loopback as a background job: with its input at its end it keeps serving, prints every
# port and URL, and stops on SIGTERM saying why (exit 0); with --exit-on-eof it stops when its
# input ends. The evaluations= line it prints at the end shows session tokens masked. Usage: check-running.sh PATH-OF-orvi-loopback
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$*" >&2; cat "$dir/err" >&2; exit 1; }

"$prog" </dev/null >"$dir/out" 2>"$dir/err" &
pid=$!
i=0
until grep -qx ready "$dir/out"; do
  i=$((i + 1))
  [ $i -lt 300 ] || fail "no ready line"
  kill -0 $pid 2>/dev/null || fail "it stopped before it was ready"
  sleep 0.1
done
for key in http https tcp kcp group media media_lookup log group_url signal_hosts media_hosts \
           api_url media_lookup_url log_url ca_bundle; do
  grep -q "^$key=." "$dir/out" || fail "no $key= line"
done
# A course evaluation with its session token, as a member sends it.
api=$(sed -n 's/^api_url=//p' "$dir/out")
curl -s --cacert "$(sed -n 's/^ca_bundle=//p' "$dir/out")" -H 'Content-Type: application/json' \
  -d '{"content":"c","score":5,"user_token":"tok-20002"}' "$api/orvi/api/course/comment/create.do" >/dev/null ||
  fail "the evaluation was not taken"
sleep 0.3
kill -0 $pid 2>/dev/null || fail "it stopped at the end of its input"
kill -TERM $pid
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "SIGTERM: exit $rc"
grep -q 'stopping: SIGTERM received' "$dir/err" || fail "SIGTERM: no reason given"
grep -qxF 'evaluations=[{"content":"c","score":5,"user_token":"***"}]' "$dir/out" ||
  fail "SIGTERM: no evaluations= line with the token masked: $(grep evaluations= "$dir/out")"

"$prog" --exit-on-eof </dev/null >"$dir/out" 2>"$dir/err" || fail "--exit-on-eof: exit $?"
grep -qx ready "$dir/out" || fail "--exit-on-eof: no ready line"
grep -q 'stopping: standard input ended' "$dir/err" || fail "--exit-on-eof: no reason given"
echo ok
