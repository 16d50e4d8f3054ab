#!/bin/sh
# Runs the demo RUNS times, PARALLEL at once, and counts the passes. Each run has its own work
# folder and ports (the demo makes both), so runs do not meet. Usage: soak.sh [RUNS] [PARALLEL]
runs=${1:-50}
parallel=${2:-8}
root=$(cd "$(dirname "$0")/../.." && pwd)
demo=${ORVI_DEMO:-$root/build/default/tools/orvi-demo/orvi-demo}
out=$(mktemp -d -t orvi-demo-soak-XXXXXX)
seq "$runs" | xargs -P "$parallel" -I{} sh -c '"$1" >"$2/run-$3.txt" 2>&1 && rm "$2/run-$3.txt"' _ "$demo" "$out" {}
failed=$(ls "$out" | wc -l)
echo "demo soak: $((runs - failed)) of $runs runs passed, $parallel at a time"
if [ "$failed" -gt 0 ]; then
  echo "output of the failed runs: $out"
  exit 1
fi
rmdir "$out"
