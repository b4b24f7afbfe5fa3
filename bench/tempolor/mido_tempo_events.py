#!/usr/bin/python3
"""The peer of the import benchmark: Python's mido (Debian python3-mido)
reading the tempo and time-signature events of a MIDI file's first track."""
import sys

import mido

mid = mido.MidiFile(sys.argv[1])
count = 0
for message in mid.tracks[0]:
    if message.type in ("set_tempo", "time_signature", "end_of_track"):
        count += 1
print(count, "tempo, time-signature and end-of-track events")
