#!/usr/bin/env bash
# Runs a class of app users, one walk each, on one set of loopback services:
#   tools/orvi-app/run-class.sh CLASS [OUT_DIR]
# CLASS describes the class, a member a line ('#' lines and blank lines skipped):
#   MEMBER WALK                        starts at once
#   MEMBER WALK after OTHER STEP       starts once OTHER's walk has passed the step STEP (as its
#                                      line "FILE:N: STEP: ok" prints it: "wait-for 3/12 30")
# WALK lies beside CLASS. The services and the app's settings are run-walk.sh's
# (walk-services.sh); every member is its own `orvi-app --walk` with its own new ORVI_HOME, its
# PNGs in OUT_DIR/MEMBER/ and its output in OUT_DIR/MEMBER.log (also printed, each line after
# "MEMBER| "); the services' log goes to OUT_DIR/loopback.log. The members run side by side and see each other only through the services, as
# users do. When a member fails, the others are stopped (SIGTERM); a member whose OTHER ended
# before the step is not started. OUT_DIR defaults to walk-out/<class name>. Prints each member's
# result and where its PNGs are; exits 0 when every member passed, else 1.
set -euo pipefail
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
  echo "usage: tools/orvi-app/run-class.sh CLASS [OUT_DIR]"
  exit $(( $# < 1 ? 2 : 0 ))
fi
class=$1
name=$(basename "$class" .class)
out=${2:-walk-out/$name}
dir=$(cd "$(dirname "$class")" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
walk_tool=run-class
# shellcheck source=walk-services.sh
. "$root/tools/orvi-app/walk-services.sh"

# The members, in the file's order: name, walk, and the member and step it starts after.
members=() walks=() after=() step=()
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  line=${line%%$'\r'}
  [[ -z "${line//[[:space:]]/}" || "$line" =~ ^[[:space:]]*# ]] && continue
  read -r member walk rest <<< "$line"
  why=
  if [ -z "${walk:-}" ]; then
    why="a member needs a walk"
  elif [ ! -f "$dir/$walk" ]; then
    why="no walk $dir/$walk"
  elif [ -n "${rest:-}" ]; then
    read -r word other label <<< "$rest"
    if [ "$word" != after ] || [ -z "${label:-}" ]; then
      why="expected \"after MEMBER STEP\", not \"$rest\""
    elif [[ ! " ${members[*]} " =~ " $other " ]]; then
      why="\"$other\" is not a member named on an earlier line"
    fi
  fi
  if [[ " ${members[*]} " =~ " $member " ]]; then why="\"$member\" is named twice"; fi
  if [ -n "$why" ]; then
    echo "$class: line $number: $why (nothing was run)" >&2
    exit 2
  fi
  members+=("$member") walks+=("$dir/$walk")
  if [ -n "${rest:-}" ]; then after+=("$other") step+=("$label"); else after+=("") step+=(""); fi
done < "$class"
[ ${#members[@]} -gt 0 ] || { echo "$class: no member (nothing was run)" >&2; exit 2; }

walk_programs "$root"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  walk_stop_services
  rm -rf "$work"
}
trap cleanup EXIT

walk_start_services
walk_write_settings
mkdir -p "$out"

# Member i's state in $work/state.<i>: "waiting", "running", then its exit code ("not started"
# when the member it waited for ended first, "stopped" when stopped because another failed).
declare -A pid_of=()
printers=()
start() {
  local i=$1 m=${members[$1]}
  rm -rf "${out:?}/$m" "$out/$m.log"
  mkdir -p "$work/$m/home" "$out/$m"
  local printer
  exec {printer}> >(tee "$out/$m.log" | sed -u "s/^/$m| /")
  printers+=("$!")
  ORVI_HOME="$work/$m/home" ORVI_SETTINGS="$work/settings.json" \
    "$app" --walk "${walks[$i]}" --out "$out/$m" >&"$printer" 2>&1 &
  pid_of[$i]=$!
  pids+=("$!")
  exec {printer}>&-
  echo running > "$work/state.$i"
}
for i in "${!members[@]}"; do
  echo waiting > "$work/state.$i"
  if [ -z "${after[$i]}" ]; then start "$i"; fi
done

index_of() {
  local i
  for i in "${!members[@]}"; do
    if [ "${members[$i]}" = "$1" ]; then echo "$i"; fi
  done
}
failed=
while :; do
  busy=0
  for i in "${!members[@]}"; do
    state=$(cat "$work/state.$i")
    case $state in
      waiting)
        busy=1
        o=$(index_of "${after[$i]}")
        if [ -f "$out/${after[$i]}.log" ] && grep -qF ": ${step[$i]}: ok" "$out/${after[$i]}.log"; then
          echo "run-class: ${members[$i]} starts: ${after[$i]} passed \"${step[$i]}\""
          start "$i"
        elif [[ "$(cat "$work/state.$o")" != waiting && "$(cat "$work/state.$o")" != running ]]; then
          echo "not started" > "$work/state.$i"
        fi
        ;;
      running)
        busy=1
        if ! kill -0 "${pid_of[$i]}" 2>/dev/null; then
          rc=0
          wait "${pid_of[$i]}" || rc=$?
          echo "$rc" > "$work/state.$i"
          if [ "$rc" != 0 ] && [ -z "$failed" ]; then
            failed=${members[$i]}
            for j in "${!members[@]}"; do
              if [ "$(cat "$work/state.$j")" = running ]; then
                kill "${pid_of[$j]}" 2>/dev/null || true
                wait "${pid_of[$j]}" 2>/dev/null || true
                echo stopped > "$work/state.$j"
              elif [ "$(cat "$work/state.$j")" = waiting ]; then
                echo "not started" > "$work/state.$j"
              fi
            done
          fi
        fi
        ;;
    esac
  done
  [ "$busy" = 1 ] || break
  sleep 0.2
done
for printer in "${printers[@]}"; do wait "$printer" 2>/dev/null || true; done  # the last lines

cp "$work/loopback.log" "$out/loopback.log" 2>/dev/null || true
rc=0
for i in "${!members[@]}"; do
  m=${members[$i]} state=$(cat "$work/state.$i")
  case $state in
    0) result=passed ;;
    stopped) result="stopped ($failed failed)"; rc=1 ;;
    "not started") result="not started (${after[$i]} ended before \"${step[$i]}\")"; rc=1 ;;
    *) result="failed (exit $state)"; rc=1 ;;
  esac
  echo "run-class: $name: $m ($(basename "${walks[$i]}")): $result, pictures in $out/$m"
done
exit $rc
