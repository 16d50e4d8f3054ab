#!/bin/bash
# A member whose server group answers but whose signalling servers give no session (their socket
# side killed) stops once the SDK's connect time-out has passed, with "连接超时" and the server
# group's URL; it used to wait 166 s and name neither. The time-out is shortened to 1 s
# (--connect-timeout), so the member must stop within 5 s (a member that waits on is ended at 20 s).
# Before that, a member whose media look-up does not answer stops in seconds, naming it.
# Usage: check-no-session.sh ORVI-LOOPBACK ORVI-DEMO
loopback=$1
demo=$2
dir=$(mktemp -d)
lb=
cleanup() {
  exec 4>&-
  [ -n "$lb" ] && kill "$lb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "check-no-session: $*" >&2; exit 1; }
. "$(dirname "$0")/expect-refusal.sh"

mkfifo "$dir/commands"
"$loopback" --commands <"$dir/commands" >"$dir/loopback.out" 2>"$dir/loopback.err" &
lb=$!
exec 4>"$dir/commands"
waitfor() {
  for _ in $(seq 300); do grep -q "$1" "$dir/loopback.out" && return 0; sleep 0.1; done
  fail "orvi-loopback printed no $1: $(cat "$dir/loopback.err")"
}
waitfor '^ready$'
echo kill-signal >&4
waitfor '^signal=down$'
value() { sed -n "s/^$1=//p" "$dir/loopback.out"; }
group=$(value group_url)

mkdir -p "$dir/home"
export ORVI_HOME="$dir/home" ORVI_SETTINGS="$(value settings)"
# A media look-up where nothing listens, or none given (the settings' host, which does not resolve
# here): named with its URL (and the settings key it came from) and the cause, in seconds.
expect_refusal \
  "orvi-demo: the media server look-up at http://127.0.0.1:9/v1/server/group did not answer: Could not connect" \
  "$demo" --member teacher --group "$group" --media http://127.0.0.1:9/v1/server/group --room demo-room
expect_refusal \
  "orvi-demo: the media server look-up at http://media.orvi.example/v1/server/group (--media not given; from \"sdk\".\"mediaSchedulerHost\" (the defaults, " \
  "$demo" --member teacher --group "$group" --room demo-room
# A CA bundle that is not there: the service API's TLS failure names it and the file that set it.
mkdir -p "$dir/home2"
cp "$ORVI_SETTINGS" "$dir/home2/orvi.json"
printf '{"net": {"caBundle": "%s"}}\n' "$dir/none.pem" >"$dir/ca.json"
ORVI_HOME="$dir/home2" ORVI_SETTINGS="$dir/ca.json" expect_refusal \
  "; the CA bundle is \"net\".\"caBundle\" (settings file $dir/ca.json, named by ORVI_SETTINGS)" \
  "$demo" --member teacher --group "$group" --media "$(value media_lookup_url)" --room demo-room
expect_refusal \
  "orvi-demo: no signalling session within 1 s (连接超时) from the server group at $group" \
  timeout 20 "$demo" --member teacher --group "$group" --media "$(value media_lookup_url)" --room demo-room \
  --connect-timeout 1
