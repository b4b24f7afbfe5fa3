# Demo part: a firmware file packed with sfutool and written into the
# simulated pedal by Flashwell from the command line. Sourced by tools/demo.sh.
echo
echo "== Firmware update with Flashwell (headless)"
head -c 65536 /dev/urandom > "$work/image.bin"
"$build/tools/sfutool/sfutool" pack --vid 0x2368 --pid 0x8002 --name "Tuner pedal" --version 2.2.0 \
  "$work/image.bin" "$work/firmware.sfu"
echo "\$ sfutool info firmware.sfu"
"$build/tools/sfutool/sfutool" info "$work/firmware.sfu" | tee "$out/sfutool-info.txt"
"$build/sim/pedal/pedal-sim" --socket "$work/boot.sock" --mode update --flash-out "$work/flashed.bin" >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/boot.sock" ] && break; sleep 0.05; done
echo "\$ flashwell --headless -path:\"$work/firmware.sfu\" -id:vid_2368&pid_8002"
QZ_HID="sim:$work/boot.sock" "$build/flashwell/flashwell" --headless "-path:$work/firmware.sfu" \
  "-id:vid_2368&pid_8002" | awk '!/^Progress: / || /^Progress: (0|25|50|75|100)%$/' | tee "$out/flashwell.txt" || true
if cmp -s "$work/image.bin" "$work/flashed.bin"; then
  echo "The simulated pedal now holds exactly the image of the file."
else
  echo "The image in the simulated pedal differs from the file."
fi
