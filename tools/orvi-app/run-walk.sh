#!/usr/bin/env bash
# Runs a walk of the app against the loopback services, in a fresh sandbox:
#   tools/orvi-app/run-walk.sh WALK [OUT_DIR]
# Starts orvi-loopback --exit-on-eof (it stops when this script ends), writes the settings file
# ORVI_SETTINGS from the ports it prints (API bases and the test CA, the mobile pages' host, the
# probe hosts on 127.0.0.1, the SDK's key and server-group URLs, the media control key, the log
# collector, the WeChat and QQ ids, WeChat's loopback OAuth host with the test app id and secret it
# expects, and the app store's lookup on the loopback API with the demo app id), and runs
# `orvi-app --walk WALK --out OUT_DIR` with ORVI_HOME a new empty folder. The PNGs
# go to OUT_DIR (default: walk-out/<walk name> in the current folder). Exits with orvi-app's code.
# The programs: $ORVI_APP_BIN and $ORVI_LOOPBACK_BIN, else those of build/default.
set -euo pipefail
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
  echo "usage: tools/orvi-app/run-walk.sh WALK [OUT_DIR]"
  exit $(( $# < 1 ? 2 : 0 ))
fi
walk=$1
name=$(basename "$walk" .walk)
out=${2:-walk-out/$name}
root=$(cd "$(dirname "$0")/../.." && pwd)
app=${ORVI_APP_BIN:-$root/build/default/tools/orvi-app/orvi-app}
loopback=${ORVI_LOOPBACK_BIN:-$root/build/default/tools/orvi-loopback/orvi-loopback}
for program in "$app" "$loopback"; do
  [ -x "$program" ] || { echo "run-walk: $program is not built (scripts/build orvi-app orvi-loopback)" >&2; exit 2; }
done

work=$(mktemp -d)
loopback_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$loopback_pid" ]; then wait "$loopback_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/stdin"
"$loopback" --exit-on-eof < "$work/stdin" > "$work/ports" 2> "$work/loopback.log" &
loopback_pid=$!
exec 3> "$work/stdin"  # held until the end: closing it stops the services

for _ in $(seq 1 200); do
  grep -qx ready "$work/ports" 2>/dev/null && break
  kill -0 "$loopback_pid" 2>/dev/null || { echo "run-walk: orvi-loopback stopped:" >&2; cat "$work/loopback.log" >&2; exit 1; }
  sleep 0.1
done
grep -qx ready "$work/ports" || { echo "run-walk: orvi-loopback did not start" >&2; exit 1; }
port() { sed -n "s/^$1=//p" "$work/ports" | head -n 1; }
api=$(port api_url)

cat > "$work/settings.json" <<JSON
{
  "app": {"apiBaseProduction": "$api/", "apiBaseTest": "$api/", "networkProbeHost": "127.0.0.1",
          "mobilePageHost": "$(port mobile_page_host)", "mobilePageHostTest": "$(port mobile_page_host)",
          "crashReporterAppId": "walk-crash-reporter",
          "storeLookupUrl": "$api/lookup", "storeAppId": "1234567890"},
  "sdk": {"appKey": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "signalServerGroupUrl": "$(port group_url)",
          "mediaServerGroupUrl": "$(port media_lookup_url)", "probeHost": "127.0.0.1"},
  "media": {"controlKey": "6f727669207465737420636f6e74726f6c206b657920666f72206c6f6f706261",
            "ipv6ProbeHost": ""},
  "log": {"collectorUrl": "$(port log_url)", "pingHost": "127.0.0.1"},
  "social": {"wechatAppId": "wxorviwalk", "wechatAppSecret": "walk-wechat-secret",
             "wechatOAuthHost": "$(port wechat_oauth_url)", "qqAppId": "1100000000"},
  "net": {"caBundle": "$(port ca_bundle)"}
}
JSON

mkdir -p "$work/home" "$out"
rc=0
ORVI_HOME="$work/home" ORVI_SETTINGS="$work/settings.json" "$app" --walk "$walk" --out "$out" || rc=$?
# The loopback's session tokens ("tok-…") are kept in the session archive only: no page address the
# walk opened (they carry the token) stays in the browser's profile or any other file of the home.
kept=$(grep -rlaF "tok-" "$work/home" | grep -vx "$work/home/Documents/rootEntityArchiver" || true)
if [ -n "$kept" ]; then
  echo "run-walk: $name: a session token is kept outside the session archive:" >&2
  echo "$kept" | sed "s|^$work/home/|  |" >&2
  [ "$rc" -ne 0 ] || rc=1
fi
echo "run-walk: $name: exit $rc, pictures in $out"
exit $rc
