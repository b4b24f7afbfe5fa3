#!/usr/bin/env bash
# Window-thread stall of Tempolor against metronome-sim on a private JACK
# server (dummy driver), on a private X server (Xvfb; the offscreen platform
# when there is none). Each row runs the real program with QZ_STALL_PROBE=1,
# closes it with SIGTERM (which closes the window as its close button does)
# and prints the longest stall of its window thread from the first paint to
# the close request, and how long the program took to end after it.
#   tempolor.sh TEMPOLOR METRONOME_SIM WORKDIR [MISSING_SECONDS]
# Rows:
#   metronome missing for 20 s  the simulator starts MISSING_SECONDS (20)
#                               after the window; closed once it is connected
#                               and has the device's tempo maps
#   metronome send stuck        connected, then the simulator's input stops
#                               draining (--fault stuck-input=6: after the
#                               handshake and the tempo maps): the JACK graph
#                               stalls and the MIDI system holds every send
#   metronome stuck from start  the simulator's input never drains: opening
#                               and closing MIDI wait for the stalled server
# Goal: 50 ms or less in every row.
set -euo pipefail
tempolor=$1 sim=$2 work=$3 missing=${4:-20}
here=$(cd "$(dirname "$0")" && pwd)
jack=$here/../../tests/e2e/tempolor/jack-server.sh
server_base=qz-stall-tempolor-$$
server=$server_base
goal_ms=50
mkdir -p "$work"
export TEMPOLOR_MIDI_API=jack JACK_NO_AUDIO_RESERVATION=1
export QZ_STALL_PROBE=1 QZ_TRACE=1

xpid= simpid= apppid=
stop_pid() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop_pid "$apppid"
  stop_pid "$simpid"
  stop_pid "$xpid"
  "$jack" stop "$server" "$work/jack" >/dev/null 2>&1 || true
}
trap cleanup EXIT

display_kind=offscreen
if command -v Xvfb >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
  xpid=$!
  exec 3>&-
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  if [ -s "$work/display" ]; then
    export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb
    display_kind="Xvfb $DISPLAY"
  fi
fi
[ "$display_kind" = offscreen ] && export QT_QPA_PLATFORM=offscreen

# Waits until FILE has a line matching PATTERN, at most SECONDS.
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3
  for _ in $(seq 1 $((seconds * 20))); do
    grep -aq -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

start_sim() {
  "$sim" --api jack "$@" >"$row_dir/sim.out" 2>"$row_dir/sim.err" &
  simpid=$!
  wait_for_line "$row_dir/sim.out" ready 20 || { echo "metronome-sim did not start" >&2; cat "$row_dir/sim.err" >&2; exit 1; }
}

start_tempolor() {
  "$tempolor" >"$row_dir/tempolor.out" 2>"$row_dir/tempolor.err" &
  apppid=$!
  wait_for_line "$row_dir/tempolor.err" "Vireloscan HD MIDI\|no MIDI system\|receive\|MIDI" 20 || sleep 2
}

# Closes the program; sets stall (ms, or "none" when the probe printed
# nothing) and exit_ms (from SIGTERM to the end of the process).
close_tempolor() {
  local t0 t1
  t0=$(date +%s%N)
  kill -TERM "$apppid"
  wait "$apppid" 2>/dev/null || true
  t1=$(date +%s%N)
  apppid=
  stall=$(grep -ao 'window-thread stall: longest [0-9]*' "$row_dir/tempolor.err" | grep -o '[0-9]*$' || true)
  stall=${stall:-none}
  exit_ms=$(((t1 - t0) / 1000000))
}

results=()
row() {
  local name=$1
  row_dir=$work/$(echo "$name" | tr ' ' '-')
  rm -rf "$row_dir"
  mkdir -p "$row_dir"
  # A server of its own for each row: a stalled one may not come back.
  rows_run=$((rows_run + 1))
  server=$server_base-$rows_run
  export JACK_DEFAULT_SERVER=$server
  "$jack" start "$server" "$work/jack" >"$row_dir/jack.log" || { cat "$row_dir/jack.log" >&2; exit 1; }
  case "$name" in
    "metronome missing for 20 s")
      start_tempolor
      sleep "$missing"
      start_sim
      wait_for_line "$row_dir/tempolor.err" "LAST TEMPOMAP PAGE RECEIVED" 30 || echo "$name: no connection" >&2
      sleep 1
      ;;
    "metronome send stuck")
      start_sim --fault stuck-input=6
      start_tempolor
      wait_for_line "$row_dir/sim.err" "input stuck" 30 || echo "$name: the input never stuck" >&2
      sleep 10
      ;;
    "metronome stuck from start")
      start_sim --fault stuck-input=0
      start_tempolor
      sleep 10
      ;;
  esac
  close_tempolor
  stop_pid "$simpid"
  simpid=
  "$jack" stop "$server" "$work/jack" >/dev/null
  results+=("$(printf '%-28s %10s %12s' "$name" "$stall" "$exit_ms")")
  if [ "$stall" = none ] || [ "$stall" -gt "$goal_ms" ]; then failed=1; fi
}

failed=0
rows_run=0
row "metronome missing for 20 s"
row "metronome send stuck"
row "metronome stuck from start"

echo "Tempolor window-thread stall ($display_kind, JACK dummy server; goal <= $goal_ms ms)"
printf '%-28s %10s %12s\n' "row" "stall ms" "exit ms"
for r in "${results[@]}"; do echo "$r"; done
[ "$failed" = 0 ] && echo "goal met in every row" || echo "goal missed"
