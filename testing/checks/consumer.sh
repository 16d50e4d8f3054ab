#!/usr/bin/env bash
# Builds examples/sdk-consumer against the SDK the way an outside project would.
# Usage: consumer.sh subdirectory|package <source dir> <build dir> <orvi-loopback>
#   package:      the build is installed into a temporary prefix and found with find_package(); the
#                 program is built and runs against orvi-loopback.
#   subdirectory: the consumer adds the repository with add_subdirectory(); the check reads the build
#                 plan (only the libraries the program links, each compile through the consumer's
#                 compiler cache) and compiles the program's own sources against the embedded
#                 targets. It does not compile the libraries again: the package check links and runs
#                 the same program against the same sources, and an outside project's cold build of
#                 them took 179-198 s of a two-core test run on its own.
set -euo pipefail
mode=$1 src=$2 build=$3 loopback=$4
work="$build/consumer-$mode"
rm -rf "$work"
mkdir -p "$work"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, so a later run (or another clone) finds this one's objects.
  export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
case "$mode" in
  subdirectory) config=(-DORVI_SOURCE="$src") ;;
  package)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    config=(-DCMAKE_PREFIX_PATH="$work/prefix") ;;
  *) echo "consumer.sh: unknown mode $mode" >&2; exit 2 ;;
esac
# No build type, as an outside project's first configure has it.
cmake -S "$src/examples/sdk-consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE= \
  "${launcher[@]}" "${config[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }

if [ "$mode" = subdirectory ]; then
  fail() { echo "consumer.sh: $*" >&2; exit 1; }
  # The plan: every compile of the default build (what `cmake --build` does), and their targets.
  ninja -C "$work/build" -t commands all | grep -e ' -c ' >"$work/compiles.log" ||
    fail "no compile in the plan of the program"
  planned=$(sed -n 's#.* -o [^ ]*CMakeFiles/\([^/ ]*\)\.dir/.*#\1#p' "$work/compiles.log" | sort -u | tr '\n' ' ')
  [ "$planned" = "orvi_platform orvi_realtime orvi_rtc sdk-consumer " ] ||
    fail "add_subdirectory would compile [${planned}], not just the libraries the program links"
  if [ ${#launcher[@]} -gt 0 ] && grep -v -q '^ccache ' "$work/compiles.log"; then
    fail "a compile of the embedded SDK skips the consumer's ccache"
  fi
  objects=$(ninja -C "$work/build" -t targets all | sed -n 's#^\(CMakeFiles/sdk-consumer\.dir/[^:]*\.o\):.*#\1#p')
  [ -n "$objects" ] || fail "no object of the program in the plan"
  # shellcheck disable=SC2086
  ninja -C "$work/build" $objects >"$work/build.log" || { tail -50 "$work/build.log"; exit 1; }
  exit 0
fi
cmake --build "$work/build" -j "${ORVI_JOBS:-$(nproc)}" >"$work/build.log" || { tail -50 "$work/build.log"; exit 1; }

# The loopback services, serving until this script ends.
export ORVI_HOME="$work/home"
mkdir -p "$ORVI_HOME"
"$loopback" > "$work/ports.txt" 2> "$work/loopback.log" < /dev/null &
services=$!
trap 'kill $services 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^ready' "$work/ports.txt" 2>/dev/null && break; sleep 0.1; done
group_url=$(sed -n 's/^group_url=//p' "$work/ports.txt")
[ -n "$group_url" ] || { echo "orvi-loopback did not start"; exit 1; }
# Installed, the program sits in PREFIX/bin and finds PREFIX/share/orvi by itself.
unset ORVI_SOURCE_DIR
mkdir -p "$work/prefix/bin" && cp "$work/build/sdk-consumer" "$work/prefix/bin/"
program="$work/prefix/bin/sdk-consumer"
status=0
"$program" "$group_url" "consumer-$mode" "hello over $mode" 2> "$work/consumer.err" || status=$?
cat "$work/consumer.err" >&2
if grep -q "no usable settings defaults" "$work/consumer.err"; then
  echo "consumer.sh: the program did not find the settings defaults" >&2
  exit 1
fi
exit "$status"
