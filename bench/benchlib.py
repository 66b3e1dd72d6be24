"""What the benchmarks share: a private desktop (Xvfb, openbox, a session bus and a runtime
folder of their own), private home folders, loopback sites, the processes a run started and
their memory, and the printing of figures with their spread.

Every process a benchmark starts carries the variable BENCH_TAG_VARIABLE with the
benchmark's own value in its environment, and so does everything those processes start in
turn (web processes, the network process, services the private bus starts). The clean-up
finds what is left by that mark and by parentage, so it ends only processes of this run, by
their ids, and tells which ones it had to end.
"""

import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
HTTP_SERVER = os.path.join(SOURCE_DIR, "tests", "fixtures", "http_server.py")
PAGES = os.path.join(HERE, "pages")
BENCH_TAG_VARIABLE = "WISPLETS_BENCH_TAG"
RUN_TAG_VARIABLE = "WISPLETS_BENCH_RUN"

# The user's folders a private home holds, as the tests' private homes do.
HOME_FOLDERS = (
    ("XDG_CONFIG_HOME", ".config"),
    ("XDG_DATA_HOME", ".local/share"),
    ("XDG_CACHE_HOME", ".cache"),
    ("XDG_STATE_HOME", ".local/state"),
    ("XDG_RUNTIME_DIR", ".runtime"),
)


class BenchError(Exception):
    """A benchmark cannot go on (a tool is missing, the desktop does not start)."""


def default_build_dir():
    folder = os.environ.get("WISPLETS_BUILD_DIR")
    if not folder:
        folder = os.path.join(os.path.dirname(SOURCE_DIR),
                              os.path.basename(SOURCE_DIR) + "-build", "linux")
    return os.path.abspath(folder)


def wait_for(condition, timeout, interval=0.05):
    """Polls `condition` until it returns something true; returns that, or None at the limit."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def require_tools(*tools):
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        raise BenchError("missing tools: %s (scripts/setup.sh installs them)" % ", ".join(missing))


# --- processes ----------------------------------------------------------------------------

def _parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat:
            text = stat.read()
    except OSError:
        return None
    # The command name sits in parentheses and may hold blanks or parentheses itself.
    fields = text[text.rfind(b")") + 2:].split()
    return int(fields[1]) if len(fields) > 1 else None


def _state_of(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat:
            text = stat.read()
    except OSError:
        return None
    fields = text[text.rfind(b")") + 2:].split()
    return fields[0].decode() if fields else None


def _all_pids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def _has_variable(pid, entry):
    try:
        with open("/proc/%d/environ" % pid, "rb") as environ:
            return entry in environ.read().split(b"\0")
    except OSError:
        return False


def processes_of(roots=(), variable=None, value=None):
    """The live processes (zombies left out) that descend from any of `roots`, or whose
    environment holds `variable`=`value`: whatever a run started, whether it stayed below the
    process that was started or went its own way."""
    pids = _all_pids()
    own = os.getpid()
    found = set()
    if variable:
        entry = ("%s=%s" % (variable, value)).encode()
        found.update(pid for pid in pids if pid != own and _has_variable(pid, entry))
    parents = {pid: _parent_of(pid) for pid in pids}
    wanted = set(roots)
    for pid in pids:
        walk, seen = pid, 0
        while walk and seen < 64:
            if walk in wanted:
                found.add(pid)
                break
            walk, seen = parents.get(walk), seen + 1
    return sorted(pid for pid in found if _state_of(pid) not in (None, "Z", "X"))


def pss_kib(pids):
    """The proportional set size, in KiB, summed over `pids` (processes that are gone count 0)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except (OSError, ValueError):
            pass
    return total


PAGE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
PAGEMAP_CHUNK_PAGES = 1 << 17
# Maps the top byte of a page map entry to 1 when its "present" bit (63) is set, else to 0.
_PRESENT = bytes(1 if byte & 0x80 else 0 for byte in range(256))


def _resident_ranges(pid):
    """The address ranges of `pid`'s mappings that hold resident pages."""
    ranges = []
    current = None
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            first = line.split(None, 1)[0] if line.strip() else ""
            if "-" in first and not first.endswith(":"):
                start, end = first.split("-")
                current = (int(start, 16), int(end, 16))
            elif first == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
    return ranges


def own_pages_supported():
    # Page frame numbers are only shown to a process with CAP_SYS_ADMIN.
    return os.geteuid() == 0


def own_pages_kib(pids):
    """The memory, in KiB, of the distinct physical pages resident in any of `pids`: every
    page the processes use counted once, whatever else maps it. Unlike PSS it does not
    change when other programs on the machine map the same libraries. None without the
    right to read page frame numbers."""
    if not own_pages_supported():
        return None
    frames = set()
    for pid in pids:
        try:
            ranges = _resident_ranges(pid)
            with open("/proc/%d/pagemap" % pid, "rb", buffering=0) as pagemap:
                for start, end in ranges:
                    page, last = start // PAGE, end // PAGE
                    while page < last:
                        pagemap.seek(page * 8)
                        data = pagemap.read(min(last - page, PAGEMAP_CHUNK_PAGES) * 8)
                        if not data:
                            break
                        present = data[7::8].translate(_PRESENT)
                        index = present.find(1)
                        while index >= 0:
                            entry = int.from_bytes(data[index * 8:index * 8 + 8], "little")
                            frames.add(entry & PFN_MASK)
                            index = present.find(1, index + 1)
                        page += len(data) // 8
        except (OSError, ValueError):
            continue  # the process ended meanwhile
    return len(frames) * PAGE // 1024


def end_processes(find, grace=5.0):
    """Ends what `find()` returns: SIGTERM, then SIGKILL for what is still there after `grace`
    seconds. Returns the ids that were still alive after SIGKILL (normally none)."""
    pids = find()
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass
    if wait_for(lambda: not find(), grace):
        return []
    for pid in find():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    wait_for(lambda: not find(), grace)
    return find()


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


class Children:
    """The processes a benchmark started itself, reaped as they end."""

    def __init__(self):
        self.processes = []

    def start(self, command, env, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def reap(self):
        for process in self.processes:
            process.poll()

    def running(self):
        """The ids of the started processes that have not been reaped. Only these are safe
        to walk from: the id of a reaped process may already belong to someone else's."""
        self.reap()
        return [process.pid for process in self.processes if process.returncode is None]


# --- the environment ---------------------------------------------------------------------

def private_home(folder):
    """The variables of a private home at `folder`, whose folders it creates (the runtime
    folder for the user alone)."""
    env = {"HOME": folder}
    for name, relative in HOME_FOLDERS:
        path = os.path.join(folder, relative)
        os.makedirs(path, exist_ok=True)
        env[name] = path
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    env["TMPDIR"] = os.path.join(folder, "tmp")
    os.makedirs(env["TMPDIR"], exist_ok=True)
    return env


class Bench:
    """One benchmark run: its work folder, its mark, the processes it started; `close` ends
    them all, whatever the way out (an error, Ctrl+C, SIGTERM or SIGHUP)."""

    def __init__(self, prefix):
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.tag = os.path.basename(self.folder)
        self.children = Children()
        self.closers = []
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, self._on_signal)

    @staticmethod
    def _on_signal(number, frame):
        # Unwinds through every `finally`, so the clean-up runs as on any other way out.
        raise SystemExit(128 + number)

    def base_env(self):
        """The caller's environment without its display, session bus or user folders, and
        with the benchmark's mark."""
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                               "XAUTHORITY", "SESSION_MANAGER", "XDG_SESSION_TYPE",
                               "XDG_CURRENT_DESKTOP", "WISPLETS_SERVICE_HOST")}
        env.update(private_home(os.path.join(self.folder, "bench-home")))
        env[BENCH_TAG_VARIABLE] = self.tag
        return env

    def close(self):
        for closer in reversed(self.closers):
            try:
                closer()
            except Exception as error:  # noqa: BLE001 (the rest must still be cleaned up)
                print("clean-up step failed: %s" % error, file=sys.stderr)
        left = end_processes(lambda: processes_of(
            self.children.running(), BENCH_TAG_VARIABLE, self.tag))
        self.children.reap()
        for pid in left:
            print("clean-up: process %d (%s) could not be ended" % (pid, command_of(pid)),
                  file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)
        return left


def run_bench(bench, body):
    """Runs `body()` (which returns the exit status) inside `bench`, says why a benchmark
    stopped early, and always ends every process the benchmark started."""
    try:
        return body()
    except BenchError as error:
        print("benchmark stopped: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("benchmark interrupted", file=sys.stderr)
        return 130
    finally:
        left = bench.close()
        print("Clean-up: %s" % ("every process of the benchmark has ended" if not left else
                                "%d processes could not be ended" % len(left)))


class Desktop:
    """Xvfb on a display number it picks itself, openbox, and a private session bus."""

    def __init__(self, bench):
        self.bench = bench
        self.env = None
        self.bus_pid = None

    def start(self):
        require_tools("Xvfb", "openbox", "dbus-daemon", "xprop", "xdpyinfo")
        env = self.bench.base_env()
        # Xvfb writes the number of a display that was free to the pipe once it accepts
        # connections, so benchmarks and tests started side by side never share a display.
        read_end, write_end = os.pipe()
        self.bench.children.start(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], env, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1.0)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise BenchError("Xvfb did not start")
        env["DISPLAY"] = ":%d" % int(number)
        if not wait_for(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True)
                        .returncode == 0, 20):
            raise BenchError("the display %s does not answer" % env["DISPLAY"])

        # The bus's socket lives in the private runtime folder, where a user's session keeps
        # it, and goes with that folder.
        bus = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
             "--address=unix:path=%s" % os.path.join(env["XDG_RUNTIME_DIR"], "bus")],
            env=env, capture_output=True, text=True, check=False)
        lines = bus.stdout.split()
        if bus.returncode != 0 or len(lines) < 2:
            raise BenchError("the session bus did not start: %s" % bus.stderr.strip())
        env["DBUS_SESSION_BUS_ADDRESS"] = lines[0]
        self.bus_pid = int(lines[1])
        self.bench.closers.append(self._stop_bus)

        self.bench.children.start(["openbox", "--sm-disable"], env)
        if not wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                text=True).stdout, 20):
            raise BenchError("openbox did not take the screen")
        self.env = env
        return env

    def _stop_bus(self):
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except OSError:
                pass


class Site:
    """A loopback web site serving bench/pages on a port of its own (so each site is an origin
    of its own), logging every request."""

    def __init__(self, bench, name, env):
        self.log_path = os.path.join(bench.folder, name + ".log")
        port_file = os.path.join(bench.folder, name + ".port")
        bench.children.start(
            [sys.executable, HTTP_SERVER, "--root", PAGES, "--log", self.log_path,
             "--port-file", port_file, "--max-seconds", "7200"], env)
        if not wait_for(lambda: os.path.exists(port_file), 20):
            raise BenchError("the loopback server did not start")
        with open(port_file) as port:
            self.port = int(port.read().strip())
        self.host = "127.0.0.1:%d" % self.port

    def url(self, path):
        return "http://%s/%s" % (self.host, path.lstrip("/"))

    def requests(self):
        entries = []
        try:
            with open(self.log_path, encoding="ascii") as log:
                for line in log:
                    if not line.endswith("\n"):
                        break  # still being written
                    entries.append(json.loads(line))
        except OSError:
            pass
        return entries

    def times_of(self, prefix):
        """The server's clock times of the requests whose target starts with `prefix`."""
        return [entry["time"] for entry in self.requests() if entry["target"].startswith(prefix)]

    def targets_of(self, prefix):
        return [entry["target"] for entry in self.requests() if entry["target"].startswith(prefix)]


# --- figures -------------------------------------------------------------------------------

def spread(values):
    """(min, median, max) of the values, or None when there are none."""
    values = [value for value in values if value is not None]
    if not values:
        return None
    return min(values), statistics.median(values), max(values)


def format_spread(values, scale=1.0, digits=3):
    found = spread(values)
    if found is None:
        return "%-30s" % "no figure"
    low, middle, high = (value * scale for value in found)
    return "%9.*f %9.*f %9.*f  (n=%d)" % (digits, low, digits, middle, digits, high,
                                          len([v for v in values if v is not None]))


def ratios(ours, theirs):
    """The per-round ratios ours/theirs, for the rounds where both have a figure."""
    return [a / b for a, b in zip(ours, theirs) if a is not None and b]
