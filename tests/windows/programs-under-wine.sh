#!/usr/bin/env bash
# programs-under-wine.sh HOST_BUILD WINE WINDOWS_BUILD CATALOG OUT
# The Windows programs under Wine on a private X server, against the Linux
# pedal-sim (loopback TCP) and update-server, checked from the Linux side:
#  - tunedeck.exe reads the pedal and the offer, applies the mandatory
#    configuration, applies the tempo map after a click on its row's tick box
#    and on "Apply Selected Updates", and leaves MainWindow_p in the registry
#    when closed with Alt+F4;
#  - flashwell.exe, started with -path: and -id: as Tunedeck starts it,
#    writes a firmware file into the pedal's bootloader byte for byte;
#  - the handoff: tunedeck.exe applies a mandatory firmware update by
#    starting flashwell.exe (found by its path in the registry, as the
#    installer leaves it), which writes the service's image into the pedal.
# Screenshots of both windows go to OUT.
set -euo pipefail
# Wine's server keeps the display it was started with: without one of our
# own, wait until no server of this prefix runs, then start under a private
# X server, so that the windows are shown there.
if [ -z "${DISPLAY:-}" ]; then
  wineserver -w
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
host=$1 wine=$2 build=$3 catalog=$4 out=$5
pedalctl="$host/tools/pedalctl/pedalctl"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out"

# until FILE holds PATTERN (a started program announcing something); a
# program's first start in a new Wine prefix may take a while
wait_for() {
  for _ in $(seq 900); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  echo "no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

# start_sim ARGS...: a pedal-sim on a free port; sets QZ_HID.
start_sim() {
  : >"$work/sim.out"
  "$host/sim/pedal/pedal-sim" --socket tcp:127.0.0.1:0 "$@" >"$work/sim.out" &
  pids+=($!)
  wait_for "$work/sim.out" ' at tcp:'
  export QZ_HID="sim:$(sed -n 's/.* at \(tcp:[0-9.]*:[0-9]*\)$/\1/p' "$work/sim.out")"
}

# the one visible window of a Windows program
window_of() {
  xdotool search --sync --onlyvisible --classname "$1" | head -1
}

# --- Tunedeck ---------------------------------------------------------------
start_sim --firmware 1.2.0
"$host/sim/update-server/update-server" --port 0 --catalog "$catalog" >"$work/server.out" &
pids+=($!)
wait_for "$work/server.out" '^listening on '
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.out")
key='HKCU\SOFTWARE\Quorvane Zorada\Ridodir\1.00'
"$wine" reg add "$key" /v UpdateServer /t REG_SZ /d "127.0.0.1:$port" /f >/dev/null 2>&1
"$wine" reg delete "$key" /v MainWindow_p /f >/dev/null 2>&1 || true

TUNEDECK_ANNOUNCE=1 "$wine" "$build/tunedeck/tunedeck.exe" >"$work/tunedeck.out" 2>&1 &
tunedeck=$!
pids+=($tunedeck)
wait_for "$work/tunedeck.out" '^tunedeck: updates 2'
# The mandatory configuration is written as the offer arrives.
for _ in $(seq 100); do
  "$pedalctl" read config -o "$work/config.bin" 2>/dev/null && cmp -s "$catalog/config-1.2.bin" "$work/config.bin" &&
    break
  sleep 0.2
done
cmp "$catalog/config-1.2.bin" "$work/config.bin"

# The service's status line comes last, once the offer is listed.
wait_for "$work/tunedeck.out" '^tunedeck: status Welcome'
window=$(window_of tunedeck.exe)
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$out/tunedeck-wine-scale1.png"
# The offered tempo map's tick box, then "Apply Selected Updates" (page
# coordinates at scale 1), on the focused window.
xdotool windowfocus --sync "$window"
applied() {
  "$pedalctl" read tempo-map -o "$work/tempo.bin" 2>/dev/null &&
    cmp -s -n "$(stat -c %s "$catalog/tempo-map-demo.bin")" "$catalog/tempo-map-demo.bin" "$work/tempo.bin"
}
xdotool mousemove --sync $((X + 32)) $((Y + 240)) click 1
sleep 0.3
xdotool mousemove --sync $((X + 110)) $((Y + 377)) click 1
for _ in $(seq 100); do
  applied && break
  sleep 0.2
done
cmp -n "$(stat -c %s "$catalog/tempo-map-demo.bin")" "$catalog/tempo-map-demo.bin" "$work/tempo.bin"

xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 $tunedeck 2>/dev/null || break; sleep 0.1; done
if kill -0 $tunedeck 2>/dev/null; then
  echo "tunedeck.exe did not close on Alt+F4" >&2
  exit 1
fi
"$wine" reg query "$key" /v MainWindow_p | tr -d '\r' | grep -q 'REG_DWORD' ||
  { echo "no MainWindow_p in the registry" >&2; exit 1; }

# --- Flashwell ----------------------------------------------------------------
kill "${pids[0]}"
start_sim --mode update --flash-out "$work/flashed.bin"
head -c 20480 /dev/urandom >"$work/image.bin"
"$host/tools/sfutool/sfutool" pack --vid 2368 --pid 8002 --name "Tuner Pedal" --version 2.2.0 \
  "$work/image.bin" "$work/firmware.sfu"
FLASHWELL_ANNOUNCE=1 "$wine" "$build/flashwell/flashwell.exe" "-path:Z:${work//\//\\}\\firmware.sfu" \
  "-id:vid_2368&pid_8002" >"$work/flashwell.out" 2>&1 &
flashwell=$!
wait_for "$work/flashwell.out" '^flashwell: shown'
sleep 1
import -window root "$out/flashwell-wine-scale1.png"
status=0
wait $flashwell || status=$?
[ $status -eq 0 ] || { echo "flashwell.exe ended with $status" >&2; cat "$work/flashwell.out" >&2; exit 1; }
cmp "$work/image.bin" "$work/flashed.bin"

# --- Tunedeck hands a firmware update to Flashwell ----------------------------
kill "${pids[@]}" 2>/dev/null || true
pids=()
mkdir "$work/catalog"
head -c 10240 /dev/urandom >"$work/service-image.bin"
"$host/tools/sfutool/sfutool" pack --vid 2368 --pid 8002 --name "Tuner Pedal" --version 2.0.0 \
  "$work/service-image.bin" "$work/catalog/fw.sfu"
printf '%s\n' "status Firmware for your pedal" \
  "update model=0003 firmware=<020000 type=firmware mandatory=1 file=fw.sfu version=2.0 message=Firmware 2.0" \
  >"$work/catalog/catalog.txt"
rm -f "$work/flashed.bin"
start_sim --firmware 1.2.0 --flash-out "$work/flashed.bin"
"$host/sim/update-server/update-server" --port 0 --catalog "$work/catalog" >"$work/server.out" &
pids+=($!)
wait_for "$work/server.out" '^listening on '
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.out")
"$wine" reg add "$key" /v UpdateServer /t REG_SZ /d "127.0.0.1:$port" /f >/dev/null 2>&1
updater='HKCU\SOFTWARE\Quorvane Zorada\Firmware Updater'
"$wine" reg add "$updater" /v path /t REG_SZ /d "$(winepath -w "$build/flashwell/flashwell.exe")" /f >/dev/null 2>&1
TUNEDECK_ANNOUNCE=1 "$wine" "$build/tunedeck/tunedeck.exe" >"$work/handoff.out" 2>&1 &
tunedeck=$!
pids+=($tunedeck)
wait_for "$work/handoff.out" '^tunedeck: status Firmware update successful'
cmp "$work/service-image.bin" "$work/flashed.bin"
"$wine" reg delete "$updater" /v path /f >/dev/null 2>&1
echo "tunedeck.exe and flashwell.exe work under Wine"
