#!/usr/bin/python3
"""Tunedeck through a screen reader's eyes: the real program on a private
X server, its tree read over AT-SPI, the first update ticked and "Apply
Selected Updates" pressed through their actions, the configuration landing
in pedal-sim.

  tunedeck_atspi.py TUNEDECK PEDAL_SIM UPDATE_SERVER CATALOG_DIR
It runs itself again inside a D-Bus session of its own. Exit code 77 (a
skipped test) when the AT-SPI client, the bus or Xvfb is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
AT_SPI_BUS = "/usr/libexec/at-spi-bus-launcher"

if os.environ.get("QZ_ATSPI_SESSION") != "1":
    missing = [tool for tool in ("dbus-run-session", "Xvfb") if shutil.which(tool) is None]
    missing += [AT_SPI_BUS] if not os.path.exists(AT_SPI_BUS) else []
    if missing:
        print("not installed:", " ".join(missing))
        sys.exit(SKIP)
    os.environ["QZ_ATSPI_SESSION"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:])

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("python3-pyatspi is not installed")
    sys.exit(SKIP)

TUNEDECK, PEDAL_SIM, UPDATE_SERVER, CATALOG = sys.argv[1:5]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


events = []


def on_event(event):
    try:
        events.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
    except Exception:  # the source may be gone already
        pass


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        try:
            value = predicate()
        except Exception:  # the tree may change under a query
            value = None
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def read_line_with(proc, marker, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if marker in line:
            return line
    raise SystemExit("no '%s' from %s" % (marker, proc.args[0]))


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name):
    for node, _ in walk(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def do(node, action):
    act = node.queryAction()
    names = [act.getName(i) for i in range(act.nActions)]
    check(action in names, "%s %r offers %s (it offers %s)" % (node.getRoleName(), node.name, action, names))
    act.doAction(names.index(action))


def pedal_status(socket):
    return subprocess.run([PEDAL_SIM, "ctl", socket, "status"], capture_output=True, text=True).stdout


def main():
    work = tempfile.mkdtemp(prefix="tunedeck-atspi-")
    children = []
    try:
        # An offer with the configuration not mandatory, so it waits for a tick.
        catalog = os.path.join(work, "catalog")
        shutil.copytree(CATALOG, catalog)
        path = os.path.join(catalog, "catalog.txt")
        with open(path) as f:
            text = f.read().replace("type=config mandatory=1", "type=config mandatory=0")
        with open(path, "w") as f:
            f.write(text)

        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        children.append(xvfb)
        display = ":" + xvfb.stdout.readline().strip()
        bus = subprocess.Popen([AT_SPI_BUS, "--launch-immediately"],
                               stderr=subprocess.DEVNULL)
        children.append(bus)

        socket = os.path.join(work, "pedal.sock")
        sim = subprocess.Popen([PEDAL_SIM, "--socket", socket, "--firmware", "1.2.0"], stderr=subprocess.DEVNULL)
        children.append(sim)
        wait_for(lambda: os.path.exists(socket), 10, "pedal-sim")
        server = subprocess.Popen([UPDATE_SERVER, "--port", "0", "--catalog", catalog], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        children.append(server)
        address = read_line_with(server, "listening on ", 10).split("listening on ")[1].strip()
        registry = os.path.join(work, "registry.reg")
        with open(registry, "w") as f:
            f.write("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
                    "\"UpdateServer\"=\"%s\"\n" % address)

        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_SCALE_FACTOR="1", QZ_HID="sim:" + socket, QZ_REGISTRY=registry, XDG_DATA_HOME=work)
        log = open(os.path.join(work, "tunedeck.out"), "w")
        tunedeck = subprocess.Popen([TUNEDECK], env=env, stdout=log, stderr=subprocess.STDOUT)
        children.append(tunedeck)

        desktop = pyatspi.Registry.getDesktop(0)

        def app():
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == "tunedeck":
                    return a
            return None

        application = wait_for(app, 30, "tunedeck on the accessibility bus")
        # The offer arrives from the server: its rows carry tick boxes.
        apply_button = wait_for(lambda: find(application, "push button", "Apply Selected Updates"), 30,
                                "the Apply button")
        table = wait_for(lambda: find(application, "table", "Updates"), 10, "the updates table")
        rows = wait_for(lambda: [n for n, _ in walk(table) if n.getRoleName() == "table row"], 20, "the update rows")

        tree = "\n".join("  " * d + "%s %r" % (n.getRoleName(), n.name) for n, d in walk(application))
        print(tree, flush=True)
        for role, name in [("push button", "Account Settings"), ("push button", "refresh"), ("push button", "close"),
                           ("panel", "Product Info"), ("panel", "Manage Online"), ("push button", "User manual"),
                           ("image", "product picture")]:
            check(find(application, role, name) is not None, "%s %r in the tree" % (role, name))

        first = rows[0]
        check("Configuration" in first.name, "the first row reads as its update (%r)" % first.name)
        tick = [n for n, _ in walk(first) if n.getRoleName() == "check box"]
        check(len(tick) == 1, "the first row has one tick box")
        tick = tick[0]
        check(tick.name == first.name, "the tick box is named by its row (%r)" % tick.name)
        states = apply_button.getState()
        check(not states.contains(pyatspi.STATE_ENABLED), "Apply is disabled while nothing is ticked")
        check(not tick.getState().contains(pyatspi.STATE_CHECKED), "the tick box starts unticked")

        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused",
                                               "object:property-change:accessible-name")
        do(tick, "SetFocus")
        wait_for(lambda: tick.getState().contains(pyatspi.STATE_FOCUSED), 5, "the tick box focused")
        wait_for(lambda: ("object:state-changed:focused", "check box", tick.name, 1) in events, 5,
                 "the focus announced")

        before = pedal_status(socket)
        do(tick, "Toggle")
        wait_for(lambda: tick.getState().contains(pyatspi.STATE_CHECKED), 5, "the tick box checked")
        wait_for(lambda: apply_button.getState().contains(pyatspi.STATE_ENABLED), 5, "Apply enabled")
        do(apply_button, "Press")
        # Applied: written into the pedal's areas and read back, and the row
        # can no longer be ticked.
        wait_for(lambda: not tick.getState().contains(pyatspi.STATE_ENABLED), 20, "the applied row disabled")
        after = pedal_status(socket)
        # The status line says what is going on, and that is announced.
        wait_for(lambda: [e for e in events if e[0] == "object:property-change:accessible-name" and e[1] == "label"],
                 10, "the status line's change announced")

        def writes(status):
            return int(status.split("area-writes=")[1].split()[0])

        check(writes(after) > writes(before), "the configuration was written (%s -> %s)" % (before, after))
        check("rejected=0" in after, "no write was rejected: " + after)
    finally:
        for child in reversed(children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        log_path = os.path.join(work, "tunedeck.out")
        if failures:
            print("events:", events)
        if failures and os.path.exists(log_path):
            print(open(log_path).read())
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
