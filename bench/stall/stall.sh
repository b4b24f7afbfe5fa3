#!/usr/bin/env bash
# The longest stall of each program's window thread under device and network
# faults: each program runs with QZ_STALL_PROBE=1 against the simulators,
# is asked to close (SIGTERM, as a closed window) and prints the largest
# lateness of a 10 ms timer on its window thread from its first paint to the
# close request. Goal: at most 50 ms in every row. Also printed: how long the
# program took to end after the close request (goal: under 1 s).
#
#   bench/stall/stall.sh BUILD_DIR [ROWS...]
# ROWS picks rows by name (default all; "tempolor" for Tempolor's rows,
# which tempolor.sh runs on a private JACK server). Runs on Qt's offscreen
# platform.
set -uo pipefail
build=$(cd "${1:?usage: stall.sh BUILD_DIR [ROWS...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QZ_STALL_PROBE=1 XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/run" && chmod 700 "$work/run"

pedal_sim=$build/sim/pedal/pedal-sim
server=$build/sim/update-server/update-server
tunedeck=$build/tunedeck/tunedeck
flashwell=$build/flashwell/flashwell
sfutool=$build/tools/sfutool/sfutool

wait_for_line() { # FILE TEXT SECONDS
  local i
  for ((i = 0; i < $3 * 20; ++i)); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

start_pedal() { # NAME ARGS...
  local name=$1
  shift
  "$pedal_sim" --socket "$work/$name.sock" "$@" >"$work/$name.pedal.log" 2>&1 &
  wait_for_line "$work/$name.pedal.log" "serving" 5 || { echo "pedal-sim did not start" >&2; return 1; }
}

start_server() { # NAME ARGS... ; sets port
  local name=$1
  shift
  "$server" --port 0 "$@" >"$work/$name.server.log" 2>&1 &
  wait_for_line "$work/$name.server.log" "listening on" 5 || { echo "update-server did not start" >&2; return 1; }
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/$name.server.log" | head -1)
}

registry_for() { # NAME PORT
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"UpdateServer"="127.0.0.1:%s"\n' \
    "$2" >"$work/$1.reg"
}

# Runs a command until SECONDS have passed after its first paint, then asks
# it to close and prints the row; SECONDS "self" waits (up to 2 minutes)
# for the program to close by itself, as a command-line update does.
row() { # NAME SECONDS ACTION COMMAND...
  local name=$1 seconds=$2 action=$3
  shift 3
  local log=$work/$name.log
  "$@" >"$log" 2>&1 &
  local pid=$!
  if ! wait_for_line "$log" ": shown" 15; then
    printf '%-28s %s\n' "$name" "did not show its window"
    kill -9 $pid 2>/dev/null
    return
  fi
  [ -n "$action" ] && eval "$action"
  local asked ended i
  if [ "$seconds" = self ]; then
    for ((i = 0; i < 2400; ++i)); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    asked=$(date +%s%N)
  else
    sleep "$seconds"
    asked=$(date +%s%N)
    kill -TERM $pid 2>/dev/null
  fi
  wait $pid 2>/dev/null
  local code=$?
  ended=$(date +%s%N)
  local stall
  stall=$(sed -n 's/^window-thread stall: longest \([0-9]*\) ms$/\1/p' "$log" | tail -1)
  local verdict=ok
  { [ -z "$stall" ] || [ "$stall" -gt 50 ]; } && verdict=OVER
  printf '%-28s %8s ms %10s ms %6s   %s\n' "$name" "${stall:-?}" "$(((ended - asked) / 1000000))" "$code" "$verdict"
}

wanted() { [ ${#rows[@]} -eq 0 ] && return 0; local r; for r in "${rows[@]}"; do [ "$r" = "$1" ] && return 0; done; return 1; }
rows=("$@")

printf '%-28s %11s %13s %6s\n' "row" "longest" "close->end" "exit"
tunedeck_env() { # NAME
  echo env QZ_HID="sim:$work/$1.sock" QZ_REGISTRY="$work/$1.reg" XDG_DATA_HOME="$work/data" TUNEDECK_ANNOUNCE=1
}
catalog=$top/sim/update-server/example-catalog
if wanted silent-pedal; then
  start_pedal silent --fault silent && start_server silent --catalog "$catalog" && registry_for silent "$port" &&
    row silent-pedal 5 "" $(tunedeck_env silent) "$tunedeck"
fi
if wanted late-replies; then
  start_pedal late --fault late=1900 && start_server late --catalog "$catalog" && registry_for late "$port" &&
    row late-replies 8 "" $(tunedeck_env late) "$tunedeck"
fi
if wanted unplug-during-identity; then
  start_pedal unplug --fault late=400 && start_server unplug --catalog "$catalog" && registry_for unplug "$port" &&
    row unplug-during-identity 3 "sleep 0.3; $pedal_sim ctl $work/unplug.sock unplug >/dev/null" \
      $(tunedeck_env unplug) "$tunedeck"
fi
if wanted server-never-answers; then
  start_pedal hung && start_server hung --never-answer && registry_for hung "$port" &&
    row server-never-answers 4 "" $(tunedeck_env hung) "$tunedeck"
fi
if wanted flash-256k; then
  head -c 262144 /dev/urandom >"$work/image.bin"
  "$sfutool" pack --vid 0x2368 --pid 0x8002 --name "Tuner Pedal" --version 9.0.0 "$work/image.bin" "$work/fw.sfu" \
    >/dev/null &&
    start_pedal flash --mode update --flash-out "$work/flash.bin" &&
    row flash-256k self "" env QZ_HID="sim:$work/flash.sock" QZ_REGISTRY="$work/flash.reg" FLASHWELL_ANNOUNCE=1 \
      QZ_INSTANCE_TAG=stall-bench "$flashwell" "-path:$work/fw.sfu" "-id:vid_2368&pid_8002"
  cmp -s "$work/flash.bin" "$work/image.bin" || echo "flash-256k: the pedal does not hold the image"
fi
if wanted tempolor; then
  "$here/tempolor.sh" "$build/tempolor/ui/tempolor" "$build/sim/metronome/metronome-sim" "$work/tempolor"
fi
