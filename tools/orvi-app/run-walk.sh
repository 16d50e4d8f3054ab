#!/usr/bin/env bash
# Runs a walk of the app against the loopback services, in a fresh sandbox:
#   tools/orvi-app/run-walk.sh WALK [OUT_DIR]
# Starts orvi-loopback --exit-on-eof (it stops when this script ends), writes the settings file
# ORVI_SETTINGS from the ports it prints (walk-services.sh, which run-class.sh shares: API bases
# and the test CA, the mobile pages' host, the probe hosts on 127.0.0.1, the SDK's key and
# server-group URLs, the media control key, the log collector, the WeChat and QQ ids, WeChat's
# loopback OAuth host with the test app id and secret it expects, and the app store's lookup on
# the loopback API with the demo app id), and runs `orvi-app --walk WALK --out OUT_DIR` with
# ORVI_HOME a new empty folder. The PNGs go to OUT_DIR (default: walk-out/<walk name> in the
# current folder). Exits with orvi-app's code.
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
walk_tool=run-walk
# shellcheck source=walk-services.sh
. "$root/tools/orvi-app/walk-services.sh"
walk_programs "$root"

work=$(mktemp -d)
cleanup() {
  walk_stop_services
  rm -rf "$work"
}
trap cleanup EXIT

walk_start_services
walk_write_settings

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
