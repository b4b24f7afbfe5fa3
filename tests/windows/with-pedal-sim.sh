#!/usr/bin/env bash
# with-pedal-sim.sh PEDAL_SIM COMMAND...
# Runs COMMAND with a pedal simulator served on a free loopback TCP port,
# named to it as QZ_HID=sim:tcp:127.0.0.1:PORT (how programs under Wine,
# which has no Unix sockets, reach the Linux simulator).
set -euo pipefail
sim=$1
shift
out=$(mktemp)
"$sim" --socket tcp:127.0.0.1:0 >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do
  grep -q ' at tcp:' "$out" && break
  kill -0 $pid 2>/dev/null || { echo "pedal-sim did not start" >&2; exit 1; }
  sleep 0.05
done
address=$(sed -n 's/.* at \(tcp:[0-9.]*:[0-9]*\)$/\1/p' "$out")
[ -n "$address" ] || { echo "pedal-sim named no address" >&2; exit 1; }
QZ_HID="sim:$address" "$@"
