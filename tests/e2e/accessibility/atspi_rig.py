"""A screen reader's view of a real program: a private X server and D-Bus
session with the AT-SPI bus, the program started on them, and pyatspi to
read its tree, act on it and hear its announcements.

enter_session() runs the calling script again inside a D-Bus session of its
own; it exits with 77 (a skipped test) when the AT-SPI client, the bus or
Xvfb is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
AT_SPI_BUS = "/usr/libexec/at-spi-bus-launcher"

pyatspi = None
GLib = None
failures = []
events = []


def enter_session():
    global pyatspi, GLib
    if os.environ.get("QZ_ATSPI_SESSION") != "1":
        missing = [tool for tool in ("dbus-run-session", "Xvfb") if shutil.which(tool) is None]
        missing += [AT_SPI_BUS] if not os.path.exists(AT_SPI_BUS) else []
        if missing:
            print("not installed:", " ".join(missing))
            sys.exit(SKIP)
        os.environ["QZ_ATSPI_SESSION"] = "1"
        script = os.path.abspath(sys.argv[0])
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, script] + sys.argv[1:])
    try:
        import pyatspi as client
        from gi.repository import GLib as glib
    except ImportError:
        print("python3-pyatspi is not installed")
        sys.exit(SKIP)
    pyatspi, GLib = client, glib


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def on_event(event):
    try:
        events.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
    except Exception:  # the source may be gone already
        pass


def listen(*kinds):
    pyatspi.Registry.registerEventListener(on_event, *kinds)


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
    failures.append("timed out waiting for " + what)
    raise SystemExit(failures[-1])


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


def describe(root):
    return "\n".join("  " * d + "%s %r" % (n.getRoleName(), n.name) for n, d in walk(root))


def do(node, action):
    act = node.queryAction()
    names = [act.getName(i) for i in range(act.nActions)]
    check(action in names, "%s %r offers %s (it offers %s)" % (node.getRoleName(), node.name, action, names))
    act.doAction(names.index(action))


def read_line_with(proc, marker, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if marker in line:
            return line
    raise SystemExit("no '%s' from %s" % (marker, proc.args[0]))


class Session:
    """Xvfb, the AT-SPI bus and the processes started on them, stopped
    (newest first) however the test ends."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="atspi-")
        self.children = []
        self.logs = []
        xvfb = self.start(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.display = ":" + xvfb.stdout.readline().strip()
        self.start([AT_SPI_BUS, "--launch-immediately"], stderr=subprocess.DEVNULL)

    def path(self, name):
        return os.path.join(self.work, name)

    def start(self, argv, **options):
        child = subprocess.Popen(argv, **options)
        self.children.append(child)
        return child

    def start_program(self, argv, extra_env):
        """The program under test on the private display with the bridge on."""
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_SCALE_FACTOR="1", XDG_DATA_HOME=self.work, XDG_RUNTIME_DIR=self.work)
        env.update(extra_env)
        log = self.path(os.path.basename(argv[0]) + ".out")
        self.logs.append(log)
        return self.start(argv, env=env, stdout=open(log, "w"), stderr=subprocess.STDOUT)

    def application(self, name, seconds=30):
        desktop = pyatspi.Registry.getDesktop(0)

        def found():
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == name:
                    return a
            return None

        return wait_for(found, seconds, name + " on the accessibility bus")

    def stop_children(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()

    def close(self):
        self.stop_children()
        if failures:
            print("events:", events)
            for log in self.logs:
                if os.path.exists(log):
                    print(open(log).read())
        shutil.rmtree(self.work, ignore_errors=True)


def run(test):
    """Runs test(session) and exits with its verdict."""
    session = Session()
    try:
        test(session)
    finally:
        session.close()
    if failures:
        sys.exit(1)
    print("ok")
