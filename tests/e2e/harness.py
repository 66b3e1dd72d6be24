"""The end-to-end harness: one X server with a window manager for the whole suite, and for each
test a private home folder, a loopback web site (which is also the service host) and one run
of the real program.

Conditions are waited for by polling with generous limits; nothing is asserted after a fixed
sleep.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
PAGES = os.path.join(HERE, "pages")
HTTP_SERVER = os.path.join(SOURCE_DIR, "tests", "fixtures", "http_server.py")
EXIT_CODE = 32776 & 0xFF  # "Exit" ends the loop with 32776; the shell sees its low byte


def build_dir():
    folder = os.environ.get("WISPLETS_BUILD_DIR")
    if not folder:
        folder = os.path.join(SOURCE_DIR, "build")
    return os.path.abspath(folder)


def program(name):
    return os.path.join(build_dir(), "bin", name)


def _cache_entry(name):
    """The value of a variable in the build's CMake cache, or None."""
    try:
        with open(os.path.join(build_dir(), "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith(name + ":"):
                    return line.rstrip("\n").split("=", 1)[1]
    except OSError:
        pass
    return None


def sanitizer_environment():
    """What a run of the program needs when the build has the sanitizers (the `sanitize`
    preset): the web processes are WebKit's own, built without them, so the runtimes are
    preloaded for the program's web process extension to load there at all. Leaks are not
    looked for: GTK and WebKit keep much until the process ends. Every other report ends the
    process, and the test's end finds it in the program's output."""
    if (_cache_entry("WISPLETS_SANITIZE") or "").upper() not in ("ON", "TRUE", "1"):
        return {}
    compiler = _cache_entry("CMAKE_CXX_COMPILER") or "c++"
    runtimes = []
    for library in ("libasan.so", "libubsan.so"):
        path = subprocess.run([compiler, "-print-file-name=" + library], capture_output=True,
                              text=True).stdout.strip()
        if os.path.isabs(path) and os.path.exists(path):
            runtimes.append(os.path.realpath(path))
    return {
        "LD_PRELOAD": " ".join(runtimes),
        "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1:halt_on_error=1",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    }


SANITIZER_REPORTS = ("ERROR: AddressSanitizer", ": runtime error: ", "ERROR: LeakSanitizer")


def sanitizer_report(output):
    """The first sanitizer report in a program's output, or None."""
    for marker in SANITIZER_REPORTS:
        at = output.find(marker)
        if at >= 0:
            start = output.rfind("\n", 0, at) + 1
            return output[start:start + 4000]
    return None


def wait_for(condition, timeout=30.0, interval=0.1, what="condition"):
    """Polls `condition` until it returns something true; returns that, or raises."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def stays(condition, seconds=1.5, interval=0.1, what="condition"):
    """Watches `condition` for a while and raises as soon as it does not hold: for things
    that must not happen after a request that has already been made."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise AssertionError("no longer true: " + what)
        time.sleep(interval)


# The private home of every test tier (tests/unit/fakes/PrivateHome.h): HOME and the XDG base
# folders point into the home, and the service host setting is cleared.
PRIVATE_HOME_FOLDERS = (
    ("XDG_CONFIG_HOME", ".config"),
    ("XDG_DATA_HOME", ".local/share"),
    ("XDG_CACHE_HOME", ".cache"),
    ("XDG_STATE_HOME", ".local/state"),
    ("XDG_RUNTIME_DIR", ".runtime"),
    ("APPDATA", "AppData/Roaming"),
)


def private_home(folder):
    """The environment variables of a private home at `folder`, whose folders it creates (the
    runtime folder for the user alone)."""
    env = {"HOME": folder, "WISPLETS_SERVICE_HOST": ""}
    for name, relative in PRIVATE_HOME_FOLDERS:
        path = os.path.join(folder, relative)
        os.makedirs(path, exist_ok=True)
        env[name] = path
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def kill_tree(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


class Desktop:
    """Xvfb, openbox and a private session bus, shared by every test of the suite."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="wisplets-e2e-desktop-")
        self.processes = []
        self.display = None
        self.env = None

    def start(self):
        display_number = self._start_xvfb()
        self.display = ":%d" % display_number
        env = dict(os.environ)
        env.update(private_home(self.folder))
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        bus = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=env,
            capture_output=True,
            text=True,
            check=True,
        )
        lines = bus.stdout.split()
        self.bus_address = lines[0]
        self.bus_pid = int(lines[1])
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.env = env
        self._start_window_manager()

    def _start_window_manager(self):
        # The window manager is ready when it has claimed the screen. On a busy machine an
        # openbox now and then never gets that far; a fresh one does, so it is given a few
        # tries, and its own words are kept for the failure message.
        log_path = os.path.join(self.folder, "openbox.log")
        for attempt in range(3):
            with open(log_path, "ab") as log:
                openbox = subprocess.Popen(
                    ["openbox", "--sm-disable"],
                    env=self.env,
                    stdout=log,
                    stderr=log,
                )
            self.processes.append(openbox)
            try:
                wait_for(
                    lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)"
                    in self.xprop_root("_NET_SUPPORTING_WM_CHECK"),
                    timeout=20.0,
                    what="openbox",
                )
                return
            except AssertionError:
                kill_tree(openbox)
                self.processes.remove(openbox)
        with open(log_path, errors="replace") as log:
            raise AssertionError("openbox did not claim the screen in 3 tries:\n" + log.read())

    def _start_xvfb(self):
        # Xvfb picks a free display number itself and writes it to the pipe (-displayfd), so
        # suites started side by side never share a display.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(write_end,),
        )
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as numbers:
            line = numbers.readline().strip()
        if not line.isdigit() or xvfb.poll() is not None:
            raise RuntimeError("Xvfb did not start")
        number = int(line)
        env = dict(os.environ, DISPLAY=":%d" % number)
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=env,
                                        capture_output=True).returncode == 0,
                 timeout=20, what="display")
        return number

    def xprop_root(self, name):
        return subprocess.run(
            ["xprop", "-root", name], env=self.env, capture_output=True, text=True
        ).stdout

    def stop(self):
        for process in reversed(self.processes):
            kill_tree(process)
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except (OSError, AttributeError):
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


class Site:
    """The loopback web site with the test pages; also the program's service host."""

    def __init__(self, folder):
        self.log_path = os.path.join(folder, "requests.log")
        # A copy of the pages, so that a test can add files made for its own port.
        self.root = os.path.join(folder, "site")
        shutil.copytree(PAGES, self.root)
        self.process = subprocess.Popen(
            [sys.executable, HTTP_SERVER, "--root", self.root, "--log", self.log_path],
            stdout=subprocess.PIPE,
            text=True,
        )
        self.port = int(self.process.stdout.readline().strip())
        self.host = "127.0.0.1:%d" % self.port

    def add_file(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.url(name)

    def url(self, path):
        return "http://%s/%s" % (self.host, path.lstrip("/"))

    def requests(self):
        entries = []
        try:
            with open(self.log_path, encoding="ascii") as log:
                for line in log:
                    # The last line may still be being written.
                    if not line.endswith("\n"):
                        break
                    entries.append(json.loads(line))
        except OSError:
            pass
        return entries

    def targets(self):
        return [entry["target"] for entry in self.requests()]

    def reports(self, name):
        """The query texts of the pages' reports /report/NAME?TEXT, in order."""
        prefix = "/report/%s?" % name
        return [
            urllib.parse.unquote(target[len(prefix):])
            for target in self.targets()
            if target.startswith(prefix)
        ]

    def wait_report(self, name, timeout=30.0):
        try:
            return wait_for(lambda: self.reports(name), timeout=timeout,
                            what="report " + name)[-1]
        except AssertionError:
            raise AssertionError("no report %s; the site saw %r" % (name, self.targets()))

    def stop(self):
        kill_tree(self.process)
        self.process.stdout.close()


class Window:
    """One X window, seen from outside through xdotool, xprop and xwininfo."""

    def __init__(self, env, window_id):
        self.env = env
        self.id = window_id

    def _run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def name(self):
        out = self._run("xdotool", "getwindowname", self.id)
        return out.rstrip("\n")

    def info(self):
        values = {}
        for line in self._run("xwininfo", "-id", self.id).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return values

    def map_state(self):
        return self.info().get("Map State", "")

    def viewable(self):
        return self.map_state() == "IsViewable"

    def frame_extents(self):
        out = self._run("xprop", "-id", self.id, "_NET_FRAME_EXTENTS")
        if "=" not in out:
            return (0, 0, 0, 0)
        left, right, top, bottom = [int(v) for v in out.split("=")[1].split(",")]
        return (left, right, top, bottom)

    def outer_rect(self):
        """(left, top, right, bottom) of the window with its frame, in root coordinates."""
        info = self.info()
        x = int(info["Absolute upper-left X"])
        y = int(info["Absolute upper-left Y"])
        width = int(info["Width"])
        height = int(info["Height"])
        left, right, top, bottom = self.frame_extents()
        return (x - left, y - top, x + width + right, y + height + bottom)

    def states(self):
        return self._run("xprop", "-id", self.id, "_NET_WM_STATE")

    def maximised(self):
        states = self.states()
        return "_NET_WM_STATE_MAXIMIZED_VERT" in states and "_NET_WM_STATE_MAXIMIZED_HORZ" in states

    def key(self, keys, synthetic=False):
        """Types `keys` into the window: through the X test extension after giving the window
        the focus, or (synthetic) as an event sent to the window itself."""
        if synthetic:
            subprocess.run(["xdotool", "key", "--window", self.id, keys], env=self.env,
                           capture_output=True)
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", self.id], env=self.env,
                       capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.id], env=self.env,
                       capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.env,
                       capture_output=True)

    def close_box(self):
        """Asks the window to close as its frame's close box does: a WM_DELETE_WINDOW message.
        (xdotool's windowclose destroys the X window under its program instead.)"""
        result = subprocess.run([sys.executable, "-c", _SEND_DELETE_WINDOW, self.id],
                                env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("cannot send WM_DELETE_WINDOW: " + result.stderr)


# Sends the window named by argv[1] the window manager's WM_DELETE_WINDOW message, through
# libX11 (no X library for Python is installed).
_SEND_DELETE_WINDOW = r"""
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1], 0)
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = window
event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.message.l[1] = 0  # CurrentTime
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
"""


class Run:
    """One run of the program with a home folder of its own."""

    def __init__(self, desktop, site, folder):
        self.desktop = desktop
        self.site = site
        self.home = folder
        self.env = dict(desktop.env)
        self.env.update(private_home(folder))
        self.config = self.env["XDG_CONFIG_HOME"]
        self.data = self.env["XDG_DATA_HOME"]
        self.tmp = os.path.join(folder, "tmp")
        os.makedirs(self.tmp, exist_ok=True)
        self.env.update(
            {
                "TMP": self.tmp,
                "TMPDIR": self.tmp,
                # The loopback site stands in for the service host.
                "WISPLETS_SERVICE_HOST": site.host,
                "NO_AT_BRIDGE": "1",
            }
        )
        self.process = None
        self.output_path = os.path.join(folder, "program.out")

    def start(self, address, cwd=None):
        """Starts the program for `address`, in the working folder `cwd` (by default the
        test runner's); without an address (None) it shows the manager dialog."""
        self.address = address
        self.output = open(self.output_path, "w")
        env = dict(self.env, **sanitizer_environment())
        # A library the test preloads goes after the sanitizer runtimes, which must come first.
        if self.env.get("LD_PRELOAD") and env["LD_PRELOAD"] != self.env["LD_PRELOAD"]:
            env["LD_PRELOAD"] += " " + self.env["LD_PRELOAD"]
        self.process = subprocess.Popen(
            [program("wisplets")] + ([] if address is None else [address]),
            env=env,
            cwd=cwd,
            stdout=self.output,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        return self

    def windows(self, visible_only=False):
        command = ["xdotool", "search", "--pid", str(self.process.pid)]
        if visible_only:
            command.insert(2, "--onlyvisible")
        out = subprocess.run(command, env=self.env, capture_output=True, text=True).stdout
        found = []
        for window_id in out.split():
            window = Window(self.env, window_id)
            # GTK's own helper windows have no title; site windows always have one.
            if window.name():
                found.append(window)
        return found

    def main_window(self, timeout=30.0):
        return wait_for(lambda: (self.windows(visible_only=True) or [None])[0],
                        timeout=timeout, what="the site window")

    def wait_exit(self, timeout=60.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end")

    def web_processes(self):
        """Process ids of WebKit helper processes started by this run (found by their
        environment, which carries this run's home folder)."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    command = f.read().split(b"\0")[0].decode(errors="replace")
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environ = f.read()
            except OSError:
                continue
            if "WebKit" not in command and "wisplets" not in command:
                continue
            if ("HOME=%s" % self.home).encode() in environ.split(b"\0"):
                found.append(int(entry))
        return found

    def store_value(self, *arguments):
        result = subprocess.run([program("wisplets-reg")] + list(arguments), env=self.env,
                                capture_output=True, text=True)
        return result

    def error_log(self):
        path = os.path.join(self.data, "Veltrix", "Wisplets", "js.error.log")
        try:
            with open(path, encoding="utf-8", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def stop(self):
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except OSError:
                pass
            self.process.wait(10)
        for pid in self.web_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.process:
            self.output.close()

    def program_output(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


# --- The Wisplet's own store key and values (used by the page interface tests) --------------

WISPLETS_STORE_KEY = r"HKCU\Software\Veltrix\Wisplets\Wisplets"


def wisplet_key(address):
    """The store key of the Wisplet of `address`: the MD5 digest of the address exactly as the
    command line carried it."""
    import hashlib

    return WISPLETS_STORE_KEY + "\\" + hashlib.md5(address.encode("latin-1")).hexdigest()


def parse_query(text):
    """The keys and values in the output of `wisplets-reg query`, in order: a list of
    (key, {value name: (type, data)}). Each key is a line of its own ("HKEY_CURRENT_USER\\...")
    and each of its values a line "    NAME    TYPE    DATA"."""
    keys = []
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            keys.append((line, {}))
        elif line.startswith("    ") and keys:
            parts = line[4:].split("    ", 2)
            if len(parts) >= 2:
                keys[-1][1][parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
    return keys


def query(run, key, *arguments):
    """The parsed output of `wisplets-reg query KEY ARGUMENTS` in the run's home; empty when the
    key is missing."""
    result = run.store_value("query", key, *arguments)
    return parse_query(result.stdout) if result.returncode == 0 else []


def wisplet_value(run, address, name):
    """The text of the value `name` of the Wisplet of `address`, or None when it is missing."""
    for _, values in query(run, wisplet_key(address), "/v", name):
        if name in values:
            return values[name][1]
    return None


def wisplet_keys(run):
    """The keys of the Wisplets in the run's store."""
    prefix = "HKEY_CURRENT_USER" + WISPLETS_STORE_KEY[len("HKCU"):] + "\\"
    return [key for key, _ in query(run, WISPLETS_STORE_KEY, "/s")
            if key.startswith(prefix) and "\\" not in key[len(prefix):]]


def stored_value(run, name):
    """The text of the value `name` of the one Wisplet in the run's store, or None."""
    for _, values in query(run, WISPLETS_STORE_KEY, "/s"):
        if name in values:
            return values[name][1]
    return None


def start_desktop(attempts=2):
    """A started Desktop. A desktop whose window manager did not come up is stopped (so that
    no X server is left behind, as tearDownModule does not run after a failed setUpModule)
    and started afresh, up to `attempts` times."""
    for attempt in range(attempts):
        desktop = Desktop()
        try:
            desktop.start()
            return desktop
        except (AssertionError, RuntimeError, subprocess.SubprocessError, OSError):
            desktop.stop()
            if attempt + 1 == attempts:
                raise


def module_desktop(need_extension=True):
    """The desktop a test module runs on (its setUpModule's work): skips the module when a
    tool or a built part it needs is missing, otherwise starts the desktop."""
    tools = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "dbus-daemon")
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        raise unittest.SkipTest("missing tools: " + ", ".join(missing))
    if not os.access(program("wisplets"), os.X_OK):
        raise unittest.SkipTest("no program at " + program("wisplets"))
    if need_extension:
        extensions = os.path.join(build_dir(), "lib", "wisplets", "web-extensions")
        if not os.path.isdir(extensions) or not os.listdir(extensions):
            raise unittest.SkipTest("the web process extension is not built")
    global DESKTOP
    DESKTOP = start_desktop()
    return DESKTOP


# The desktop of the test module that runs (each module runs in a process of its own).
DESKTOP = None


def setUpModule():
    """A test module's desktop: `from harness import setUpModule, tearDownModule`."""
    module_desktop()


def tearDownModule():
    global DESKTOP
    if DESKTOP:
        DESKTOP.stop()
        DESKTOP = None


class WispletTestCase(unittest.TestCase):
    """A test with its own folder, home folder (`self.home`) and loopback site; every program
    run it makes is stopped when the test ends."""

    folder_prefix = "wisplets-e2e-"

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix=self.folder_prefix)
        self.home = os.path.join(self.folder, "home")
        self.site = Site(self.folder)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.addCleanup(self.site.stop)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        # A memory or undefined-behaviour fault in the program or its web processes fails the
        # test that met it, in a build with the sanitizers.
        for run in self.runs:
            report = sanitizer_report(run.program_output())
            if report:
                self.fail("sanitizer report:\n" + report)

    def new_run(self, home=None):
        """A run of the program in `home` (by default the test's home folder), not started."""
        run = Run(DESKTOP, self.site, home or self.home)
        self.runs.append(run)
        return run

    def start_run(self, address, home=None):
        """Starts the program for `address`: a page of the site, or a whole address."""
        if "://" not in address:
            address = self.site.url(address)
        return self.new_run(home).start(address)

    def exit_by_keyboard(self, run, window=None):
        """Ctrl+Q in the run's window (by default its main window): the window saves its
        placement and the program ends with the exit code of "Exit"."""
        (window or run.main_window()).key("ctrl+q")
        self.assertEqual(run.wait_exit(), EXIT_CODE)
