#!/usr/bin/env bash
# Sync benchmark: a full 4096-byte tempo-map image (5 pages) sent by
# tempolor-cli to metronome-sim over a private JACK dummy server; prints the
# time and the round trips against the lower bound of one acknowledgement
# round trip per page.
#   bench_sync.sh TEMPOLOR_CLI METRONOME_SIM WORKDIR [RUNS]
set -euo pipefail
cli=$1 sim=$2 work=$3 runs=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/../../tests/e2e/tempolor/jack-server.sh
server=qz-tempolor-bench-$$
mkdir -p "$work"
export JACK_DEFAULT_SERVER=$server TEMPOLOR_MIDI_API=jack JACK_NO_AUDIO_RESERVATION=1
simpid=
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  "$fixture" stop "$server" "$work/jack" >/dev/null
}
trap cleanup EXIT
"$fixture" start "$server" "$work/jack" >/dev/null

# 1024 items of 4 bytes: the device's whole capacity.
python3 - "$work/mid" <<'PY'
import struct, sys, os
os.makedirs(sys.argv[1], exist_ok=True)
def vlq(v):
    out = [v & 0x7F]; v >>= 7
    while v: out.append(0x80 | (v & 0x7F)); v >>= 7
    return bytes(reversed(out))
for part in range(4):
    t = vlq(0) + bytes([0xFF, 0x58, 4, 4, 2, 24, 8])
    for i in range(256):
        us = 400000 + 977 * (i + 256 * part)
        t += vlq(0 if i == 0 else 1920) + bytes([0xFF, 0x51, 3, us >> 16 & 255, us >> 8 & 255, us & 255])
    t += vlq(1920) + bytes([0xFF, 0x2F, 0])
    with open(os.path.join(sys.argv[1], f"part{part}.mid"), "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(t)) + t)
PY
"$cli" backup-make "$work/full.tpl" --slot 1="$work/mid/part0.mid" --slot 2="$work/mid/part1.mid" \
  --slot 3="$work/mid/part2.mid" --slot 4="$work/mid/part3.mid" >/dev/null
echo "image: $(stat -c %s "$work/full.tpl") bytes (4096 bytes of items)"

"$sim" --api jack >"$work/sim.out" 2>"$work/sim.err" &
simpid=$!
for _ in $(seq 1 100); do grep -q ready "$work/sim.out" && break; sleep 0.05; done

: >"$work/sync.txt"
for _ in $(seq 1 "$runs"); do
  "$cli" sync --stats "$work/full.tpl" >/dev/null 2>>"$work/sync.txt"
done
python3 - "$work/sync.txt" <<'PY'
import re, statistics, sys
text = open(sys.argv[1]).read()
times = [float(x) for x in re.findall(r"data packets, ([\d.]+) ms", text)]
pages = [int(x) for x in re.findall(r"(\d+) pages sent", text)]
rtts = [float(x) for x in re.findall(r"round trip ([\d.]+) ms", text)]
t, p, r = statistics.median(times), int(statistics.median(pages)), statistics.median(rtts)
image_pages = (4320 + 1023) // 1024
print(f"sync of the full image: {t:.1f} ms (median of {len(times)}; min {min(times):.1f}, max {max(times):.1f})")
print(f"round trips: {p} page round trips for {image_pages} pages ({p - image_pages} resends)")
print(f"one command round trip: {r:.2f} ms (median); lower bound {p} x {r:.2f} = {p * r:.1f} ms")
print(f"measured / lower bound: {t / (p * r):.2f}")
PY
