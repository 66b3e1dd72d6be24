"""Crash consistency of the settings store: writer processes killed with SIGKILL at random
moments while others read and write, and a file system that fills up.

Writers are `wisplets-reg add` processes (each write a process of its own, killed mid-write at
random) and the real program with a page storing values in a loop (killed at random, with its
web processes). Readers run `wisplets-reg query` all the while and check every value they see.
Afterwards the store must open, `PRAGMA integrity_check` must say "ok", every write reported
done must be there and no value may be torn.

Every value carries its own check: "<writer>.<sequence>.<length>.<filler>.<md5 of the rest>".

The short form runs in CI; WISPLETS_CRASH_SECONDS (default 20) sets how long the writers are
killed, WISPLETS_CRASH_PROGRAM_ROUNDS (default 4) how often the program is, e.g.
    WISPLETS_CRASH_SECONDS=600 WISPLETS_CRASH_PROGRAM_ROUNDS=100 \\
        WISPLETS_BUILD_DIR=../main-build/linux python3 -m unittest -v test_store_crash
"""

import hashlib
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

import harness
from harness import program, wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

CRASH_KEY = r"HKCU\Software\Veltrix\Wisplets\Crash"
SECONDS = float(os.environ.get("WISPLETS_CRASH_SECONDS", "20"))
PROGRAM_ROUNDS = int(os.environ.get("WISPLETS_CRASH_PROGRAM_ROUNDS", "4"))


def figures(line):
    """Prints a summary line and keeps it in the build folder, where scripts/test.sh shows it
    (CTest shows the output of passing tests only when asked)."""
    print("\n" + line)
    try:
        with open(os.path.join(harness.build_dir(), "store-crash-figures.txt"), "a") as kept:
            kept.write(line + "\n")
    except OSError:
        pass


def make_value(writer, sequence, length):
    """A value that shows whether it is whole: no blanks (the query output splits at runs of
    blanks), its length and a digest of everything before the digest."""
    unit = "%s%d" % (writer, sequence)
    filler = (unit * (length // len(unit) + 1))[:length]
    body = "%s.%d.%d.%s" % (writer, sequence, length, filler)
    return body + "." + hashlib.md5(body.encode()).hexdigest()


def value_is_whole(text):
    body, _, digest = text.rpartition(".")
    if hashlib.md5(body.encode()).hexdigest() != digest:
        return False
    parts = body.split(".", 3)
    return len(parts) == 4 and parts[2].isdigit() and len(parts[3]) == int(parts[2])


def store_path(run):
    return os.path.join(run.config, "Veltrix", "Wisplets", "store.sqlite3")


def integrity(path):
    connection = sqlite3.connect(path, timeout=30)
    try:
        return connection.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        connection.close()


class CWriters:
    """wisplets-reg writers and readers in the run's home, and a thread that kills them."""

    def __init__(self, run, writers=3, readers=2):
        self.run = run
        self.done = {}  # value name -> data of every write whose process reported success
        self.lock = threading.Lock()
        self.live = set()
        self.kills = 0
        self.torn_seen = []
        self.read_failures = []
        self.reads = 0
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.write_loop, args=("w%d" % i,))
                        for i in range(writers)]
        self.threads += [threading.Thread(target=self.read_loop) for _ in range(readers)]
        self.threads.append(threading.Thread(target=self.kill_loop))

    def spawn(self, arguments):
        process = subprocess.Popen([program("wisplets-reg")] + arguments, env=self.run.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        with self.lock:
            self.live.add(process)
        try:
            out, err = process.communicate(timeout=60)
        finally:
            with self.lock:
                self.live.discard(process)
        return process.returncode, out, err

    def write_loop(self, writer):
        sequence = 0
        rng = random.Random(writer)
        while not self.stop.is_set():
            sequence += 1
            name = "%s_%d" % (writer, sequence)
            # Up to 40,000 characters: a value that spans many database pages.
            data = make_value(writer, sequence, rng.choice((10, 500, 5000, 40000)))
            code, _, _ = self.spawn(["add", CRASH_KEY, "/v", name, "/d", data, "/f"])
            if code == 0:
                with self.lock:
                    self.done[name] = data

    def read_loop(self):
        while not self.stop.is_set():
            code, out, err = self.spawn(["query", CRASH_KEY, "/s"])
            if code < 0:
                continue  # killed
            self.reads += 1
            if code != 0 and "unable to find" not in err.lower():
                self.read_failures.append(err.strip())
            for _, values in harness.parse_query(out):
                for name, (_, data) in values.items():
                    if not value_is_whole(data):
                        self.torn_seen.append(name)

    def kill_loop(self):
        rng = random.Random(1)
        while not self.stop.is_set():
            time.sleep(rng.uniform(0.002, 0.05))
            with self.lock:
                victims = list(self.live)
            if victims:
                try:
                    rng.choice(victims).send_signal(signal.SIGKILL)
                    self.kills += 1
                except OSError:
                    pass

    def run_for(self, seconds):
        for thread in self.threads:
            thread.start()
        time.sleep(seconds)
        self.stop.set()
        for thread in self.threads:
            thread.join(120)

    def verify(self):
        """The writes reported done that the store lacks or holds changed, and the values it
        holds that are torn."""
        result = self.run.store_value("query", CRASH_KEY, "/s")
        stored = {}
        for _, values in harness.parse_query(result.stdout):
            stored.update({name: data for name, (_, data) in values.items()})
        lost = [name for name, data in self.done.items() if stored.get(name) != data]
        torn = [name for name, data in stored.items() if not value_is_whole(data)]
        return lost, torn


PROGRAM_PAGE = """<!DOCTYPE html>
<html><head><title>Store Writer</title><script src="report.js"></script></head>
<body><script>
  // Stores values one after another and tells the test each one the program has taken.
  var sequence = 0;
  function next() {
    sequence += 1;
    var value = makeValue(sequence);
    window.external.setValue(0, value);
    report('stored', sequence, function () { setTimeout(next, 5); });
  }
  function makeValue(n) {
    var filler = '';
    var length = [10, 500, 5000][n %% 3];
    while (filler.length < length) filler += 'p' + n;
    filler = filler.substring(0, length);
    return 'page.' + n + '.' + length + '.' + filler + '.%s';
  }
  setTimeout(next, 100);
</script></body></html>
"""


class StoreCrashTest(harness.WispletTestCase):
    def test_killed_writers_lose_nothing_and_tear_nothing(self):
        run = self.new_run()
        # The key exists before the first kill, so that every reader finds it.
        self.assertEqual(run.store_value("add", CRASH_KEY, "/f").returncode, 0)
        writers = CWriters(run)
        writers.run_for(SECONDS)
        self.assertEqual(integrity(store_path(run)), "ok")
        lost, torn = writers.verify()
        figures("store crash: %d kills of wisplets-reg, %d writes verified, %d lost, %d torn, "
              "%d reads" % (writers.kills, len(writers.done), len(lost), len(torn),
                            writers.reads))
        self.assertGreater(writers.kills, 0)
        self.assertGreater(len(writers.done), 0)
        self.assertEqual(lost, [])
        self.assertEqual(torn, [])
        self.assertEqual(writers.torn_seen, [], "a reader saw a torn value")
        self.assertEqual(writers.read_failures, [])

    def test_a_killed_program_leaves_its_last_value_whole(self):
        # The page has no digest at hand: its values end in a fixed tail, and the filler is
        # checked against the sequence number.
        page = self.site.add_file("store-writer.html", PROGRAM_PAGE % "end")
        run = self.new_run()
        self.assertEqual(run.store_value("add", CRASH_KEY, "/f").returncode, 0)
        writers = CWriters(run, writers=2, readers=1)
        background = threading.Thread(target=writers.run_for, args=(PROGRAM_ROUNDS * 6.0,))
        background.start()
        rng = random.Random(2)
        behind = 0
        stored_total = 0
        try:
            for round_number in range(PROGRAM_ROUNDS):
                before = len(self.site.reports("stored"))
                run.start(page)
                wait_for(lambda: len(self.site.reports("stored")) > before + 3, timeout=60,
                         what="the page storing values")
                time.sleep(rng.uniform(0.2, 2.0))
                run.stop()  # SIGKILL to the program and its web processes
                reported = [int(n) for n in self.site.reports("stored")[before:]]
                stored_total += len(reported)
                value = harness.wisplet_value(run, page, "values")
                self.assertIsNotNone(value, "round %d stored nothing" % round_number)
                self.assertTrue(self.page_value_is_whole(value), value[:200])
                # A change the store could not take at once (another writer held it) waits in
                # the program and goes with the kill: counted, not an error.
                if int(value.split(".")[1]) < max(reported):
                    behind += 1
        finally:
            background.join(300)
        self.assertEqual(integrity(store_path(run)), "ok")
        lost, torn = writers.verify()
        figures("store crash: %d kills of the program, %d page writes, last value whole in "
              "every round, %d rounds whose last change was still waiting; beside it %d kills "
              "of wisplets-reg, %d writes verified, %d lost, %d torn"
              % (PROGRAM_ROUNDS, stored_total, behind, writers.kills, len(writers.done),
                 len(lost), len(torn)))
        self.assertEqual(lost, [])
        self.assertEqual(torn, [])

    @staticmethod
    def page_value_is_whole(text):
        """The form the page writes: "page.<n>.<length>.<filler>.end"."""
        parts = text.split(".")
        if len(parts) != 5 or parts[0] != "page" or parts[4] != "end":
            return False
        if not parts[1].isdigit() or not parts[2].isdigit():
            return False
        unit, length = "p" + parts[1], int(parts[2])
        return parts[3] == (unit * (length // len(unit) + 1))[:length]


class FullFileSystemTest(unittest.TestCase):
    """The store on a small tmpfs that fills up: the failed write is reported, earlier data
    stay whole and readable while the disk is full, and the store takes writes again once
    space is free."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root; not run")
        self.folder = tempfile.mkdtemp(prefix="wisplets-fullfs-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.mount = os.path.join(self.folder, "fs")
        os.makedirs(self.mount)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.mount],
                                capture_output=True, text=True)
        if result.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + result.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount])
        self.env = dict(os.environ)
        self.env.update(harness.private_home(os.path.join(self.folder, "home")))
        self.env["XDG_CONFIG_HOME"] = self.mount

    def reg(self, *arguments):
        return subprocess.run([program("wisplets-reg")] + list(arguments), env=self.env,
                              capture_output=True, text=True)

    def test_a_full_disk_fails_the_write_and_keeps_the_store(self):
        earlier = {"v%d" % i: make_value("early", i, 3000) for i in range(20)}
        for name, data in earlier.items():
            self.assertEqual(self.reg("add", CRASH_KEY, "/v", name, "/d", data, "/f").returncode,
                             0)
        filler = os.path.join(self.mount, "filler")
        with open(filler, "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        failed = 0
        messages = []
        for i in range(20):
            result = self.reg("add", CRASH_KEY, "/v", "late%d" % i, "/d",
                              make_value("late", i, 40000), "/f")
            if result.returncode != 0:
                failed += 1
                messages.append(result.stderr.strip())
        # Reading goes on while the disk is full: the settings are there, only changes fail.
        while_full = {}
        for _, values in harness.parse_query(self.reg("query", CRASH_KEY, "/s").stdout):
            while_full.update({name: data for name, (_, data) in values.items()})
        os.remove(filler)
        self.assertEqual({name: while_full.get(name) for name in earlier}, earlier)
        figures("full file system: %d of 20 writes refused (%s), earlier values checked"
              % (failed, messages[0].splitlines()[-1] if messages else "no message"))
        self.assertGreater(failed, 0, "a write on a full disk reported success every time")
        self.assertTrue(all(messages), "a refused write said nothing")
        store = os.path.join(self.mount, "Veltrix", "Wisplets", "store.sqlite3")
        self.assertEqual(integrity(store), "ok")
        stored = {}
        for _, values in harness.parse_query(self.reg("query", CRASH_KEY, "/s").stdout):
            stored.update({name: data for name, (_, data) in values.items()})
        for name, data in earlier.items():
            self.assertEqual(stored.get(name), data, name)
        for name, data in stored.items():
            self.assertTrue(value_is_whole(data), name)
        # With room again the store takes writes as before.
        self.assertEqual(self.reg("add", CRASH_KEY, "/v", "after", "/d", "x.1.1.x.y",
                                  "/f").returncode, 0)


if __name__ == "__main__":
    unittest.main()
