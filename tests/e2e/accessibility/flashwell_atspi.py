#!/usr/bin/python3
"""Flashwell through a screen reader's eyes during a command-line flash:
the message text and the progress bar's value read over AT-SPI while the
image goes into pedal-sim, the progress announced as it rises.

  flashwell_atspi.py FLASHWELL PEDAL_SIM SFUTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_rig as rig  # noqa: E402

rig.enter_session()
pyatspi = rig.pyatspi
FLASHWELL, PEDAL_SIM, SFUTOOL = sys.argv[1:4]


def test(session):
    raw = session.path("image.bin")
    with open(raw, "wb") as f:
        f.write(bytes((i * 7 + i // 1024) & 0xFF for i in range(24 * 1024)))
    sfu = session.path("update.sfu")
    packed = subprocess.run([SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version",
                             "2.2.0", raw, sfu], capture_output=True, text=True)
    rig.check(packed.returncode == 0, "sfutool packs the image: " + packed.stderr)

    socket = session.path("pedal.sock")
    # Each reply comes late, so that the flash lasts long enough to be read.
    session.start([PEDAL_SIM, "--socket", socket, "--mode", "update", "--fault", "late=15"],
                  stderr=subprocess.DEVNULL)
    rig.wait_for(lambda: os.path.exists(socket), 10, "pedal-sim")
    flashwell = session.start_program([FLASHWELL, "-path:" + sfu, "-id:vid_2368&pid_8002"],
                                      {"QZ_HID": "sim:" + socket, "QZ_INSTANCE_TAG": "atspi",
                                       "QZ_REGISTRY": session.path("registry.reg")})

    app = session.application("flashwell")
    rig.listen("object:property-change:accessible-value", "object:property-change:accessible-name")
    bar = rig.wait_for(lambda: rig.find(app, "progress bar", "Update progress"), 20, "the progress bar shown")
    rig.wait_for(lambda: rig.find(app, "label", "Updating Tuner Pedal\nPlease don't interrupt or unplug the device."),
                 5, "the message text while updating")
    value = bar.queryValue()
    rig.check(value.maximumValue == 100 and value.minimumValue == 0, "the bar goes from 0 to 100")
    reads = []

    def read_progress():
        reads.append(int(bar.queryValue().currentValue))
        return len(set(reads)) >= 3

    rig.wait_for(read_progress, 20, "the progress value rising")
    rig.check(reads == sorted(reads) and 0 <= reads[0] and reads[-1] <= 100, "progress read in order: %s" % reads)
    rig.wait_for(lambda: [e for e in rig.events if e[0] == "object:property-change:accessible-value"
                          and e[1] == "progress bar"], 5, "the progress announced")
    rig.wait_for(lambda: flashwell.poll() is not None, 60, "flashwell to finish and close")
    rig.check(flashwell.returncode == 0, "flashwell reports success (exit %s)" % flashwell.returncode)
    status = subprocess.run([PEDAL_SIM, "ctl", socket, "status"], capture_output=True, text=True).stdout
    rig.check("images=1" in status, "the pedal took the image: " + status)


rig.run(test)
