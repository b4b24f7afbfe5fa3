#!/usr/bin/python3
"""Tunedeck through a screen reader's eyes: the real program on a private
X server, its tree read over AT-SPI, the first update focused, ticked and
"Apply Selected Updates" pressed through their actions, the focus and the
status line announced, the configuration landing in pedal-sim; the
sign-in panel read as a dialog and cancelled.

  tunedeck_atspi.py TUNEDECK PEDAL_SIM UPDATE_SERVER CATALOG_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_rig as rig  # noqa: E402

rig.enter_session()
pyatspi = rig.pyatspi
TUNEDECK, PEDAL_SIM, UPDATE_SERVER, CATALOG = sys.argv[1:5]


def pedal_writes(socket):
    status = subprocess.run([PEDAL_SIM, "ctl", socket, "status"], capture_output=True, text=True).stdout
    return int(status.split("area-writes=")[1].split()[0]), status


def test(session):
    # An offer with the configuration not mandatory, so it waits for a tick.
    catalog = session.path("catalog")
    shutil.copytree(CATALOG, catalog)
    path = os.path.join(catalog, "catalog.txt")
    with open(path) as f:
        text = f.read().replace("type=config mandatory=1", "type=config mandatory=0")
    with open(path, "w") as f:
        f.write(text)

    socket = session.path("pedal.sock")
    session.start([PEDAL_SIM, "--socket", socket, "--firmware", "1.2.0"], stderr=subprocess.DEVNULL)
    rig.wait_for(lambda: os.path.exists(socket), 10, "pedal-sim")
    server = session.start([UPDATE_SERVER, "--port", "0", "--catalog", catalog], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    address = rig.read_line_with(server, "listening on ", 10).split("listening on ")[1].strip()
    registry = session.path("registry.reg")
    with open(registry, "w") as f:
        f.write("Windows Registry Editor Version 5.00\n\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
                "\"UpdateServer\"=\"%s\"\n" % address)
    session.start_program([TUNEDECK], {"QZ_HID": "sim:" + socket, "QZ_REGISTRY": registry})

    app = session.application("tunedeck")
    # The offer arrives from the server: its rows carry tick boxes.
    apply_button = rig.wait_for(lambda: rig.find(app, "push button", "Apply Selected Updates"), 30,
                                "the Apply button")
    table = rig.wait_for(lambda: rig.find(app, "table", "Updates"), 10, "the updates table")
    rows = rig.wait_for(lambda: [n for n, _ in rig.walk(table) if n.getRoleName() == "table row"], 20,
                        "the update rows")
    print(rig.describe(app), flush=True)
    for role, name in [("push button", "Account Settings"), ("push button", "refresh"), ("push button", "close"),
                       ("panel", "Product Info"), ("panel", "Manage Online"), ("push button", "User manual"),
                       ("image", "product picture"), ("label", "Firmware Version: 1.2.00")]:
        rig.check(rig.find(app, role, name) is not None, "%s %r in the tree" % (role, name))

    first = rows[0]
    rig.check("Configuration" in first.name, "the first row reads as its update (%r)" % first.name)
    ticks = [n for n, _ in rig.walk(first) if n.getRoleName() == "check box"]
    rig.check(len(ticks) == 1, "the first row has one tick box")
    tick = ticks[0]
    rig.check(tick.name == first.name, "the tick box is named by its row (%r)" % tick.name)
    rig.check(not apply_button.getState().contains(pyatspi.STATE_ENABLED), "Apply is disabled while nothing is ticked")
    rig.check(not tick.getState().contains(pyatspi.STATE_CHECKED), "the tick box starts unticked")

    rig.listen("object:state-changed:focused", "object:property-change:accessible-name")
    rig.do(tick, "SetFocus")
    rig.wait_for(lambda: tick.getState().contains(pyatspi.STATE_FOCUSED), 5, "the tick box focused")
    rig.wait_for(lambda: ("object:state-changed:focused", "check box", tick.name, 1) in rig.events, 5,
                 "the focus announced")

    before, _ = pedal_writes(socket)
    rig.do(tick, "Toggle")
    rig.wait_for(lambda: tick.getState().contains(pyatspi.STATE_CHECKED), 5, "the tick box checked")
    rig.wait_for(lambda: apply_button.getState().contains(pyatspi.STATE_ENABLED), 5, "Apply enabled")
    rig.do(apply_button, "Press")
    # The status line says what is going on, and each change is announced:
    # the write, then what follows it once the pedal has read it back.
    renamed = "object:property-change:accessible-name"
    writing = "Writing the configuration..."
    rig.wait_for(lambda: (renamed, "label", writing, 0) in rig.events, 10, "the write announced")

    def after_the_write():
        names = [e[2] for e in rig.events if e[0] == renamed and e[1] == "label"]
        return names[names.index(writing) + 1:]

    ended = rig.wait_for(after_the_write, 20, "the end of the write announced")
    rig.check("incomplete" not in ended[0], "the write ended well: " + ended[0])
    after, status = pedal_writes(socket)
    rig.check(after > before, "the configuration was written (%d -> %d area writes)" % (before, after))
    rig.check("rejected=0" in status, "no write was rejected: " + status)
    rig.check(not tick.getState().contains(pyatspi.STATE_ENABLED), "the applied row can no longer be ticked")

    # The sign-in panel is a dialog holding the focus of the page; its
    # cancel closes it.
    rig.do(rig.find(app, "push button", "Account Settings"), "Press")
    login = rig.wait_for(lambda: rig.find(app, "dialog", "Login"), 10, "the sign-in dialog")
    for role, name in [("text", "email"), ("password text", "password"), ("push button", "ok"),
                       ("push button", "cancel"), ("check box", "remember login")]:
        rig.check(rig.find(login, role, name) is not None, "%s %r in the sign-in dialog" % (role, name))
    rig.check(login.getState().contains(pyatspi.STATE_MODAL), "the sign-in dialog is modal")
    rig.do(rig.find(login, "push button", "cancel"), "Press")
    rig.wait_for(lambda: rig.find(app, "dialog", "Login") is None, 10, "the sign-in dialog closed")

rig.run(test)
