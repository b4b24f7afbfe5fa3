#!/usr/bin/python3
"""Tempolor started on a tempo-map backup, read over AT-SPI, with
metronome-sim on a private JACK server: before the metronome is there the
status bar says the backup is held; once it is connected the tempo-map tab
shows the backup's slots (name, count-in, loop), not the maps stored in the
device; every spin button and check box of the window has a name; Sync then
sends the backup's maps into the metronome.

  tempolor_atspi.py TEMPOLOR METRONOME_SIM TEMPOLOR_CLI JACK_SCRIPT
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_rig as rig  # noqa: E402

rig.enter_session()
pyatspi = rig.pyatspi
TEMPOLOR, METRONOME_SIM, TEMPOLOR_CLI, JACK_SCRIPT = sys.argv[1:5]
TICKS = 480


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def midi_file(path, numerator, denominator_power, bpm, bars):
    """A one-track standard MIDI file: one time signature, one tempo, `bars` bars."""
    tempo = round(60_000_000 / bpm)
    events = (b"\x00\xff\x58\x04" + bytes([numerator, denominator_power, 24, 8]) +
              b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big") +
              variable_length(bars * numerator * TICKS * 4 // (1 << denominator_power)) + b"\xff\x2f\x00")
    with open(path, "wb") as f:
        f.write(b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") +
                TICKS.to_bytes(2, "big") + b"MTrk" + len(events).to_bytes(4, "big") + events)


def backup(session, name, slot_options):
    out = session.path(name)
    made = subprocess.run([TEMPOLOR_CLI, "backup-make", out] + sum((["--slot", s] for s in slot_options), []),
                          capture_output=True, text=True)
    rig.check(made.returncode == 0, "tempolor-cli makes %s: %s" % (name, made.stderr))
    return out


def filled_slots(path):
    """The slots of a backup file that hold a tempo map (empty ones differ only by the name kept for them)."""
    info = subprocess.run([TEMPOLOR_CLI, "backup-info", path], capture_output=True, text=True).stdout
    return [line for line in info.splitlines() if line.startswith("slot ") and "items=0 " not in line]


def status_text(app):
    for node, _ in rig.walk(app):
        if node.getRoleName() == "status bar":
            for child, _ in rig.walk(node):
                if child.getRoleName() == "label" and child.name:
                    return child.name
    return None


def slot_row(app, number):
    """The row of slot `number`: its name (the picture's text), count-in and loop."""
    row = rig.find(app, "filler", "Slot %d" % number) or rig.find(app, "panel", "Slot %d" % number)
    if row is None:
        return None
    name = spin = loop = None
    for node, _ in rig.walk(row):
        role = node.getRoleName()
        if role == "image" and node.description == "Tempo map name":
            name = node.name
        elif role == "spin button":
            spin = int(node.queryValue().currentValue)
        elif role == "check box":
            loop = node.getState().contains(pyatspi.STATE_CHECKED)
    return name, spin, loop


def test(session):
    server = "qz-atspi-tempolor-%d" % os.getpid()
    state = session.path("jack")
    started = subprocess.run([JACK_SCRIPT, "start", server, state], capture_output=True, text=True)
    if started.returncode != 0:
        rig.check(False, "the JACK server starts: " + started.stdout + started.stderr)
        return
    try:
        run_with_jack(session, server)
    finally:
        # The programs go before their server.
        session.stop_children()
        subprocess.run([JACK_SCRIPT, "stop", server, state], capture_output=True)


def run_with_jack(session, server):
    midi_file(session.path("opener.mid"), 4, 2, 120, 16)
    midi_file(session.path("waltz.mid"), 3, 2, 90, 8)
    device_maps = backup(session, "device.tpl", ["1=" + session.path("opener.mid") + ",name=On the device"])
    gig = backup(session, "gig.tpl", [
        "5=" + session.path("waltz.mid") + ",name=Waltz,loop=1,count-in=2",
        "9=" + session.path("opener.mid") + ",name=Closer"])
    env = {"JACK_DEFAULT_SERVER": server, "TEMPOLOR_MIDI_API": "jack", "JACK_NO_AUDIO_RESERVATION": "1"}
    os.environ.update(env)

    # Started on the backup before the metronome is there.
    tempolor = session.start_program([TEMPOLOR, gig], env)
    app = app_of(tempolor)
    held = rig.wait_for(lambda: status_text(app), 20, "the status bar")
    rig.check(held == 'The tempo-map backup "gig.tpl" will be loaded when the metronome is connected.',
              "the status bar says the backup is held: %r" % held)

    store = session.path("received.tpl")
    session.start([METRONOME_SIM, "--api", "jack", "--tempo-maps", device_maps, "--store-out", store],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rig.wait_for(lambda: "is loaded into the tempo maps" in (status_text(app) or ""), 30,
                 "the backup loaded once the tempo-map tab is up")
    # The device's own maps arrive after the tab appears; they must not
    # replace the backup's.
    rig.wait_for(lambda: slot_row(app, 5) == ("Waltz", 2, True), 10, "slot 5 holding the backup's Waltz")
    rig.check(slot_row(app, 9) == ("Closer", 0, False), "slot 9: %r" % (slot_row(app, 9),))
    rig.check(slot_row(app, 1) == ("empty", 0, False), "slot 1 does not show the device's map: %r"
              % (slot_row(app, 1),))

    unnamed = [(n.getRoleName(), rig.describe(n.parent)) for n, _ in rig.walk(app)
               if n.getRoleName() in ("spin button", "check box") and not n.name]
    named = [n for n, _ in rig.walk(app) if n.getRoleName() in ("spin button", "check box") and n.name]
    rig.check(len(named) == 18, "nine count-in spin buttons and nine loop boxes, named: %d" % len(named))
    rig.check(not unnamed, "spin buttons and check boxes without a name: %s" % unnamed)
    rig.check({n.name for n in named} == {"Count in", "Loop"}, "named as their labels: %s"
              % sorted({n.name for n in named}))

    # Sync sends what the tab shows: the backup's maps land in the metronome.
    rig.do(rig.find(app, "push button", "Sync"), "Press")
    box = rig.wait_for(lambda: rig.find(app, "label", "Tempo Map transfer successful"), 30, "the transfer's end")
    top = box
    while top.parent is not None and top.parent.getRoleName() != "application":
        top = top.parent
    rig.do(rig.wait_for(lambda: rig.find(top, "push button", "OK"), 5, "the box's OK"), "Press")
    rig.wait_for(lambda: os.path.exists(store), 10, "the maps stored in the metronome")
    rig.check(filled_slots(store) == filled_slots(gig) and len(filled_slots(gig)) == 2,
              "the metronome holds the backup's maps: %s against %s" % (filled_slots(store), filled_slots(gig)))


def app_of(process):
    desktop = pyatspi.Registry.getDesktop(0)

    def found():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == process.pid:
                return a
        return None

    return rig.wait_for(found, 30, "tempolor on the accessibility bus")


rig.run(test)
