#!/usr/bin/env python3
"""Import benchmark: tempolor-cli import of a ~10 MB MIDI file against mido
reading the same file's tempo and time-signature events.

bench_import.py TEMPOLOR_CLI WORKDIR [RUNS]

Each command runs as its own process, alternately; the figures are the
wall time and the peak resident memory of each process (os.wait4), the
medians of RUNS runs. Targets: at least 20 times faster than mido, peak
memory at most twice the file size.
"""
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))


def run(argv):
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, stdout=null, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        err = proc.stderr.read()
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return wall, usage.ru_maxrss * 1024


def main():
    cli, work = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    os.makedirs(work, exist_ok=True)
    midi = os.path.join(work, "big.mid")
    if not os.path.exists(midi):
        subprocess.run([sys.executable, os.path.join(here, "make_big_midi.py"), midi, "10"], check=True)
    size = os.path.getsize(midi)
    ours, peer = [], []
    for _ in range(runs):
        ours.append(run([cli, "import", midi]))
        peer.append(run(["/usr/bin/python3", os.path.join(here, "mido_tempo_events.py"), midi]))
    t_ours = statistics.median(w for w, _ in ours)
    t_peer = statistics.median(w for w, _ in peer)
    m_ours = statistics.median(m for _, m in ours)
    m_peer = statistics.median(m for _, m in peer)
    mib = 1024 * 1024
    print(f"file: {midi}, {size / mib:.1f} MiB")
    print(f"tempolor-cli import: {t_ours * 1000:.1f} ms, peak {m_ours / mib:.1f} MiB (median of {runs})")
    print(f"mido (python3):      {t_peer * 1000:.1f} ms, peak {m_peer / mib:.1f} MiB (median of {runs})")
    print(f"speed: {t_peer / t_ours:.1f}x faster than mido (target >= 20x)")
    print(f"memory: peak / file size = {m_ours / size:.2f} (target <= 2)")


if __name__ == "__main__":
    main()
