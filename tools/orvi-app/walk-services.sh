# Sourced by run-walk.sh and run-class.sh: the programs, the loopback services and the app's
# settings a walk runs against. The caller sets `walk_tool` (its name in messages) and `work` (an
# empty folder of its own, removed by its own clean-up, which calls walk_stop_services).

# Sets `app` and `loopback`: $ORVI_APP_BIN and $ORVI_LOOPBACK_BIN, else those of build/default
# under the checkout ROOT; exits 2 when one is not built.
walk_programs() {
  local root=$1 program
  app=${ORVI_APP_BIN:-$root/build/default/tools/orvi-app/orvi-app}
  loopback=${ORVI_LOOPBACK_BIN:-$root/build/default/tools/orvi-loopback/orvi-loopback}
  for program in "$app" "$loopback"; do
    [ -x "$program" ] || { echo "$walk_tool: $program is not built (scripts/build orvi-app orvi-loopback)" >&2; exit 2; }
  done
}

# Starts orvi-loopback --exit-on-eof with its standard input a pipe held on descriptor 3 (closing it
# stops the services), its ports in $work/ports and its log in $work/loopback.log; sets
# `loopback_pid` and returns once the services are ready (exits 1 when they do not start).
loopback_pid=
walk_start_services() {
  mkfifo "$work/stdin"
  "$loopback" --exit-on-eof < "$work/stdin" > "$work/ports" 2> "$work/loopback.log" &
  loopback_pid=$!
  exec 3> "$work/stdin"  # held until the end: closing it stops the services
  for _ in $(seq 1 200); do
    grep -qx ready "$work/ports" 2>/dev/null && break
    kill -0 "$loopback_pid" 2>/dev/null || { echo "$walk_tool: orvi-loopback stopped:" >&2; cat "$work/loopback.log" >&2; exit 1; }
    sleep 0.1
  done
  grep -qx ready "$work/ports" || { echo "$walk_tool: orvi-loopback did not start" >&2; exit 1; }
}

# Closes the services' pipe and waits for them to end (for the caller's clean-up).
walk_stop_services() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$loopback_pid" ]; then wait "$loopback_pid" 2>/dev/null || true; fi
}

# Writes the app's settings for those services into $work/settings.json: the API bases and the
# test CA, the mobile pages' host, the probe hosts on 127.0.0.1, the SDK's key and server-group
# URLs, the media control key, the log collector, the WeChat and QQ ids, WeChat's loopback OAuth
# host with the test app id and secret it expects, and the app store's lookup on the loopback API
# with the demo app id.
walk_write_settings() {
  local api
  api=$(walk_port api_url)
  cat > "$work/settings.json" <<JSON
{
  "app": {"apiBaseProduction": "$api/", "apiBaseTest": "$api/", "networkProbeHost": "127.0.0.1",
          "mobilePageHost": "$(walk_port mobile_page_host)", "mobilePageHostTest": "$(walk_port mobile_page_host)",
          "crashReporterAppId": "walk-crash-reporter",
          "storeLookupUrl": "$api/lookup", "storeAppId": "1234567890"},
  "sdk": {"appKey": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "signalServerGroupUrl": "$(walk_port group_url)",
          "mediaServerGroupUrl": "$(walk_port media_lookup_url)", "probeHost": "127.0.0.1"},
  "media": {"controlKey": "6f727669207465737420636f6e74726f6c206b657920666f72206c6f6f706261",
            "ipv6ProbeHost": ""},
  "log": {"collectorUrl": "$(walk_port log_url)", "pingHost": "127.0.0.1"},
  "social": {"wechatAppId": "wxorviwalk", "wechatAppSecret": "walk-wechat-secret",
             "wechatOAuthHost": "$(walk_port wechat_oauth_url)", "qqAppId": "1100000000"},
  "net": {"caBundle": "$(walk_port ca_bundle)"}
}
JSON
}

# The value of a `key=value` line the services printed.
walk_port() { sed -n "s/^$1=//p" "$work/ports" | head -n 1; }
