#!/usr/bin/env bash
# Builds examples/sdk-consumer against the SDK the way an outside project would, then runs it against
# orvi-loopback. Usage: consumer.sh subdirectory|package <source dir> <build dir> <orvi-loopback>
#   subdirectory: the consumer adds the repository with add_subdirectory();
#   package:      the build is installed into a temporary prefix and found with find_package().
set -euo pipefail
mode=$1 src=$2 build=$3 loopback=$4
work="$build/consumer-$mode"
rm -rf "$work"
mkdir -p "$work"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case "$mode" in
  subdirectory) config=(-DORVI_SOURCE="$src") ;;
  package)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    config=(-DCMAKE_PREFIX_PATH="$work/prefix") ;;
  *) echo "consumer.sh: unknown mode $mode" >&2; exit 2 ;;
esac
cmake -S "$src/examples/sdk-consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" "${config[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "${ORVI_JOBS:-$(nproc)}" >"$work/build.log" || { tail -50 "$work/build.log"; exit 1; }

# The loopback services, kept alive by an open standard input until this script ends.
export ORVI_HOME="$work/home"
mkdir -p "$ORVI_HOME"
"$loopback" > "$work/ports.txt" < <(sleep 120) &
services=$!
trap 'kill $services 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/ports.txt" 2>/dev/null && break; sleep 0.1; done
group_url=$(sed -n 's/^group_url=//p' "$work/ports.txt")
[ -n "$group_url" ] || { echo "orvi-loopback did not start"; exit 1; }
if [ "$mode" = package ]; then export ORVI_SOURCE_DIR="$work/prefix/share/orvi"; else export ORVI_SOURCE_DIR="$src"; fi
"$work/build/sdk-consumer" "$group_url" "consumer-$mode" "hello over $mode"
