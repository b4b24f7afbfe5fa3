# Tempolor against the simulated metronome (sourced by tools/demo.sh, which
# provides $build, $out, $work and the pids array for cleanup).
#
# A private JACK server (dummy driver) carries the MIDI ports; the simulator
# starts with a few tempo maps stored. Tempolor opens against it and shows
# the tempo-map tab; then the simulator restarts in boot-loader mode and the
# window, which polls for the device, switches to the firmware tab. Without
# a display everything runs under Xvfb, and the window writes a picture of
# each state to $out.

tempolor_jack_script=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tests/e2e/tempolor/jack-server.sh
# One name for every demo run: JACK reuses a stale entry of the same name.
tempolor_jack_server=qz-demo-tempolor
tempolor_jack_state=$work/tempolor-jack

tempolor_stop_jack() {
  "$tempolor_jack_script" stop "$tempolor_jack_server" "$tempolor_jack_state" >/dev/null 2>&1 || true
}

tempolor_demo() {
  local jack_script=$tempolor_jack_script server=$tempolor_jack_server state=$tempolor_jack_state
  local sim tempolor cli
  sim=$build/sim/metronome/metronome-sim
  tempolor=$build/tempolor/ui/tempolor
  cli=$build/tools/tempolor-cli/tempolor-cli
  for f in "$jack_script" "$sim" "$tempolor" "$cli"; do
    if [ ! -x "$f" ]; then echo "Tempolor demo skipped: $f is missing"; return 0; fi
  done

  echo "== Tempolor against the simulated metronome"
  export JACK_DEFAULT_SERVER=$server TEMPOLOR_MIDI_API=jack JACK_NO_AUDIO_RESERVATION=1
  if ! QZ_JACK_MAX_SECONDS=600 "$jack_script" start "$server" "$state" >/dev/null; then
    echo "Tempolor demo skipped: the JACK server did not start"; return 0
  fi
  # the script's own stop also ends its watchdog
  trap 'tempolor_stop_jack; cleanup' EXIT

  # Three songs as MIDI files, stored in the simulator as a backup image.
  local maps=$work/tempolor-maps
  mkdir -p "$maps"
  if ! /usr/bin/python3 - "$maps" <<'PY'
import sys, mido
out = sys.argv[1]
def song(name, parts, tpb=480):
    f = mido.MidiFile(ticks_per_beat=tpb)
    t = mido.MidiTrack(); f.tracks.append(t)
    delta = 0
    for bpm, num, den, bars in parts:
        t.append(mido.MetaMessage('time_signature', numerator=num, denominator=den, time=delta))
        t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(bpm), time=0))
        delta = bars * tpb * 4 * num // den
    t.append(mido.MetaMessage('end_of_track', time=delta))
    f.save(f"{out}/{name}.mid")
song("Morning Waltz", [(96, 3, 4, 16), (104, 3, 4, 8)])
song("Backbeat Study", [(120, 4, 4, 32)])
song("Odd Meter Drill", [(140, 7, 8, 12), (140, 5, 8, 12), (132, 4, 4, 8)])
song("Ballad in Six", [(66, 6, 8, 24)])
song("Accelerando", [(80 + i * 0.5, 4, 4, 1) for i in range(160)])  # 160 items
# A 7/8 bar at bar 17, a ritardando over bars 41-48, a tempo from bar 49.
song("Closing Ballad", [(112, 4, 4, 16), (112, 7, 8, 1), (112, 4, 4, 23)]
     + [(108 - 4 * i, 4, 4, 1) for i in range(8)] + [(112, 4, 4, 16)])
PY
  then
    echo "Tempolor demo skipped: the MIDI files could not be made (python3-mido)"; tempolor_stop_jack; return 0
  fi
  if ! "$cli" backup-make "$maps/stored.tpl" \
    --slot "1=$maps/Morning Waltz.mid,name=Morning Waltz" \
    --slot "2=$maps/Backbeat Study.mid,name=Backbeat Study,loop=1" \
    --slot "3=$maps/Closing Ballad.mid,name=Closing Ballad,loop=1,count-in=2" \
    --slot "4=$maps/Odd Meter Drill.mid,name=Odd Meter Drill,count-in=2" \
    --slot "5=$maps/Ballad in Six.mid,name=Ballad in Six,loop=1,count-in=1" \
    --slot "7=$maps/Accelerando.mid,name=Accelerando" >/dev/null; then
    echo "Tempolor demo skipped: tempolor-cli could not make the backup"; tempolor_stop_jack; return 0
  fi

  "$sim" --api jack --hardware 2.00.01 --firmware 1.02.07 --tempo-maps "$maps/stored.tpl" \
    >"$work/metronome-sim.out" 2>"$work/metronome-sim.log" &
  local sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do grep -q ready "$work/metronome-sim.out" 2>/dev/null && break; sleep 0.05; done

  # A display of our own when there is none.
  local xvfb_pid=""
  if [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
    Xvfb ":$n" -screen 0 800x640x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  fi

  rm -f "$out"/tempolor-*.png "$out"/tempolor-cli-plot.svg
  # Slot 3 is then loaded again from its MIDI file, as a drop would, and its
  # tempo map shown as the preview over the tab (with the summary the load
  # gives) and in its window (tempolor-tempo-preview.png,
  # tempolor-tempo-picture.png).
  TEMPOLOR_SNAPSHOT_DIR=$out TEMPOLOR_SNAPSHOT_SLOT=3 TEMPOLOR_SNAPSHOT_LOAD="$maps/Closing Ballad.mid" \
    TEMPOLOR_ANNOUNCE=1 "$tempolor" >"$work/tempolor.out" 2>"$work/tempolor.log" &
  local app_pid=$!
  pids+=("$app_pid")
  wait_for_file() { for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.05; done; return 1; }
  if wait_for_file "$out/tempolor-tempo-map.png"; then
    echo "Tempolor: $(grep -c 'tempo maps received' "$work/tempolor.out") tempo-map download, tab picture in $out/tempolor-tempo-map.png"
  else
    echo "Tempolor: no tempo-map tab picture (see $work/tempolor.log)"
  fi

  if wait_for_file "$out/tempolor-tempo-picture.png"; then
    echo "Tempolor: slot 3's tempo map in $out/tempolor-tempo-picture.png (and @2x), the preview over the tab in $out/tempolor-tempo-preview.png"
    "$cli" import "$maps/Closing Ballad.mid" --plot "$out/tempolor-cli-plot.svg" --count-in 2 --loop >/dev/null \
      && echo "tempolor-cli: the same tempo map drawn by import --plot in $out/tempolor-cli-plot.svg"
  else
    echo "Tempolor: no tempo-map picture (see $work/tempolor.log)"
  fi

  # The device goes and comes back in boot-loader mode: the window notices
  # within two seconds and shows the firmware tab.
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sleep 2.5 # longer than one poll, so the window sees the device gone
  "$sim" --api jack --boot --hardware 2.00.01 --firmware 1.02.07 \
    >"$work/metronome-sim-boot.out" 2>"$work/metronome-sim-boot.log" &
  pids+=($!)
  if wait_for_file "$out/tempolor-firmware.png"; then
    echo "Tempolor: firmware tab picture in $out/tempolor-firmware.png"
  else
    echo "Tempolor: no firmware tab picture (see $work/tempolor.log)"
  fi

  if [ -z "$xvfb_pid" ]; then
    echo "Tempolor is open on your display; close its window to go on."
    wait "$app_pid" 2>/dev/null || true
  fi
  kill "$app_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    unset DISPLAY
  fi
  unset JACK_DEFAULT_SERVER TEMPOLOR_MIDI_API
  tempolor_stop_jack
}
tempolor_demo
