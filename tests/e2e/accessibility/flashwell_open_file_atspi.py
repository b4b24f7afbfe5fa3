#!/usr/bin/python3
"""Flashwell started on a firmware file as a file manager starts it, read
over AT-SPI: "flashwell FILE.sfu" comes up with the file taken (its version
and device in the message text); a second "flashwell OTHER.sfu", started from
another folder with a relative name, hands its file to the running window and
exits with 0, and the window shows the new file; a file that is no firmware
is refused in an error box with its reason and changes nothing; Update then
writes the shown file into pedal-sim (in its flash once the window is
closed and the pedal restarted). A start on a missing file opens the
window with the reason told.

  flashwell_open_file_atspi.py FLASHWELL PEDAL_SIM SFUTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_rig as rig  # noqa: E402

rig.enter_session()
pyatspi = rig.pyatspi
FLASHWELL, PEDAL_SIM, SFUTOOL = sys.argv[1:4]


def pack(session, name, version, seed):
    raw = session.path(name + ".bin")
    with open(raw, "wb") as f:
        f.write(bytes((i * seed + i // 1024) & 0xFF for i in range(8 * 1024)))
    sfu = session.path(name + ".sfu")
    packed = subprocess.run([SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version",
                             version, raw, sfu], capture_output=True, text=True)
    rig.check(packed.returncode == 0, "sfutool packs %s: %s" % (name, packed.stderr))
    return sfu, raw


def message(app):
    """The page's message text: the label whose text begins with the file line."""
    for node, _ in rig.walk(app):
        if node.getRoleName() == "label" and node.name.startswith(("Firmware update ready", "Please locate")):
            return node.name
    return None


def error_box(app, words):
    """A shown box (a window of the program other than the page) with `words` in one of its texts."""
    for node, _ in rig.walk(app):
        if words in (node.name or "") and node.getRoleName() in ("label", "alert", "dialog"):
            return node
    return None


def close_box(app, words):
    box = rig.wait_for(lambda: error_box(app, words), 10, "the box saying " + words)
    text = box.name
    top = box
    while top.parent is not None and top.parent.getRoleName() != "application":
        top = top.parent
    ok = rig.wait_for(lambda: rig.find(top, "push button", "OK"), 5, "the box's OK")
    rig.do(ok, "Press")
    rig.wait_for(lambda: error_box(app, words) is None, 10, "the box closed")
    return text


def test(session):
    first, first_raw = pack(session, "first", "2.2.0", 7)
    os.makedirs(session.path("other folder"))
    second, second_raw = pack(session, "other folder/second", "3.1.0", 11)
    notes = session.path("notes.sfu")
    with open(notes, "w") as f:
        f.write("shopping list: strings, picks, a capo\n" * 4)

    socket = session.path("pedal.sock")
    session.start([PEDAL_SIM, "--socket", socket, "--mode", "update", "--firmware", "1.0.0",
                   "--flash-out", session.path("flash.bin")], stderr=subprocess.DEVNULL)
    rig.wait_for(lambda: os.path.exists(socket), 10, "pedal-sim")
    env = {"QZ_HID": "sim:" + socket, "QZ_INSTANCE_TAG": "atspi-open-%d" % os.getpid(),
           "QZ_REGISTRY": session.path("registry.reg"), "FLASHWELL_ANNOUNCE": "1"}
    window = session.start_program([FLASHWELL, first], env)
    app = app_of(session, window)

    rig.wait_for(lambda: (message(app) or "").startswith("Firmware update ready (Version: 2.2.00)\nDevice: Tuner Pedal"),
                 20, "the first file shown as Open File shows it")
    rig.wait_for(lambda: "Ready to update" in (message(app) or ""), 20, "the device read beside the file")
    print(message(app), flush=True)

    # A second start from another folder, naming its file relative to it.
    run_env = dict(os.environ, DISPLAY=session.display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=session.work, **env)
    handed = subprocess.run([FLASHWELL, "second.sfu"], cwd=session.path("other folder"), env=run_env,
                            capture_output=True, text=True, timeout=30)
    rig.check(handed.returncode == 0, "the second start hands its file over and exits with 0 (exit %s: %s%s)"
              % (handed.returncode, handed.stdout, handed.stderr))
    rig.check("flashwell: shown" not in handed.stdout, "no second window: " + handed.stdout)
    rig.wait_for(lambda: (message(app) or "").startswith("Firmware update ready (Version: 3.1.00)"), 10,
                 "the running window showing the handed-over file")
    rig.check(window.poll() is None, "the first window still runs")
    rig.wait_for(lambda: "flashwell: raised" in open(session.logs[0]).read(), 10, "the window raised")

    # A file that is no firmware: refused with its reason, the page unchanged.
    before = message(app)
    refused = subprocess.run([FLASHWELL, notes], env=run_env, capture_output=True, text=True, timeout=30)
    rig.check(refused.returncode == 0, "the refused file was still handed over (exit %s)" % refused.returncode)
    told = close_box(app, "not a firmware file")
    rig.check(notes in told, "the box names the file: %r" % told)
    rig.check(message(app) == before, "nothing changed: %r" % message(app))

    # Update writes the file that is shown.
    update = rig.wait_for(lambda: rig.find(app, "push button", "Update"), 5, "the Update button")
    rig.do(update, "Press")
    rig.wait_for(lambda: rig.find(app, "label", "Update successful."), 60, "the update to succeed")
    status = subprocess.run([PEDAL_SIM, "ctl", socket, "status"], capture_output=True, text=True).stdout
    rig.check("pages=8" in status, "the 8 KB image went in page by page: " + status)
    # Closing the window starts the new firmware: the image is in the flash.
    window.terminate()
    window.wait(10)
    flash = session.path("flash.bin")
    rig.wait_for(lambda: os.path.exists(flash), 10, "the image in the pedal's flash")
    with open(flash, "rb") as f, open(second_raw, "rb") as g:
        rig.check(f.read() == g.read(), "the pedal holds the second file's image")

    # A start on a file that is not there: the window, and the reason.
    missing = session.path("gone.sfu")
    env["QZ_INSTANCE_TAG"] += "-missing"
    alone = session.start_program([FLASHWELL, missing], env)
    told = close_box(app_of(session, alone), "there is no such file")
    rig.check(missing in told, "the box names the missing file: %r" % told)


def app_of(session, process):
    """The accessible application of `process` (two may carry the same name)."""
    desktop = pyatspi.Registry.getDesktop(0)

    def found():
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "flashwell" and a.get_process_id() == process.pid:
                return a
        return None

    return rig.wait_for(found, 30, "flashwell of pid %d on the accessibility bus" % process.pid)


rig.run(test)
