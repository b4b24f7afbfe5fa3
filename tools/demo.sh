#!/usr/bin/env bash
# The demo: starts the simulators and shows the programs against them.
# Called by `./run demo` with the build folder and the output folder.
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d /tmp/qz-demo-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Simulated tuner pedal"
"$build/sim/pedal/pedal-sim" --socket "$work/pedal.sock" --hardware 1.2.3 --firmware 1.2.0 >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/pedal.sock" ] && break; sleep 0.05; done
export QZ_HID="sim:$work/pedal.sock"

echo "\$ pedalctl info"
"$build/tools/pedalctl/pedalctl" info | tee "$out/pedalctl-info.txt"

# Pictures a program that writes one with --snapshot FILE, at scales 1 and 2,
# into $out/NAME-scale1.png and -scale2.png (on the X display when there is
# one, offscreen otherwise): picture_at_scales NAME PROGRAM LABEL
picture_at_scales() {
  local name=$1 program=$2 label=$3 platform=${DISPLAY:+xcb}
  if [ ! -x "$program" ]; then
    echo "$label skipped: $program is missing"
    return
  fi
  for scale in 1 2; do
    if QT_QPA_PLATFORM=${platform:-offscreen} QT_SCALE_FACTOR=$scale \
      "$program" --snapshot "$out/$name-scale$scale.png" 2>"$work/$name.log"; then
      echo "$label at scale $scale: $out/$name-scale$scale.png"
    else
      echo "$label at scale $scale failed (see $work/$name.log)"
    fi
  done
}

# Further parts of the demo (update server, windows) add themselves here.
for part in "$(dirname "$0")"/demo.d/*.sh; do
  [ -e "$part" ] || continue
  # shellcheck source=/dev/null
  source "$part"
done
echo "Demo output is in $out"
