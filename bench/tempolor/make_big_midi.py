#!/usr/bin/env python3
"""Writes a large Standard MIDI File for the import benchmark.

make_big_midi.py OUT.mid [MEGABYTES]  (default 10)

Format 0, division 480: bars of notes in running status (so every byte of the
one track must be read), a tempo change every 16 bars and a time-signature
change every 64 bars.
"""
import struct
import sys


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def main():
    out = sys.argv[1]
    target = int(float(sys.argv[2] if len(sys.argv) > 2 else 10) * 1024 * 1024)
    division = 480
    track = bytearray()
    track += vlq(0) + bytes([0xFF, 0x58, 4, 4, 2, 24, 8])
    track += vlq(0) + bytes([0xFF, 0x51, 3, 0x07, 0xA1, 0x20])
    signatures = [(4, 2), (3, 2), (6, 3), (7, 3)]
    bar = 0
    pending = 0  # ticks since the last event
    while len(track) < target:
        numerator, exponent = signatures[(bar // 64) % len(signatures)]
        bar_ticks = division * 4 * numerator // (1 << exponent)
        if bar % 64 == 0 and bar:
            track += vlq(pending) + bytes([0xFF, 0x58, 4, numerator, exponent, 24, 8])
            pending = 0
        if bar % 16 == 0 and bar:
            us = 400000 + (bar * 37) % 300000
            track += vlq(pending) + bytes([0xFF, 0x51, 3, (us >> 16) & 0xFF, (us >> 8) & 0xFF, us & 0xFF])
            pending = 0
        step = bar_ticks // 16
        track += vlq(pending) + bytes([0x90, 60, 90])  # sets the running status
        pending = 0
        for i in range(16):
            key = 48 + (bar + i * 5) % 36
            track += vlq(0) + bytes([key, 80])
            track += vlq(0) + bytes([key + 4, 70])
            track += vlq(step) + bytes([key, 0])
            track += vlq(0) + bytes([key + 4, 0])
        pending = bar_ticks - 16 * step
        bar += 1
    track += vlq(pending) + bytes([0xFF, 0x2F, 0])
    with open(out, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        f.write(b"MTrk" + struct.pack(">I", len(track)))
        f.write(track)
    print(f"{out}: {len(track) + 22} bytes, {bar} bars")


if __name__ == "__main__":
    main()
