#!/usr/bin/env python3
"""The memory the web-process memory limit and the sleep of hidden Wisplets save, under a
private Xvfb desktop with a stand-in panel (tests/e2e/sni_watcher.py) so that hidden windows
go to the tray. Prints figures; asserts nothing.

    bench/bench_memory.sh [BUILD_DIR] [--quick] [--minutes M] [--limit MB]

Churn: one Wisplet on bench/pages/churn.html, which allocates 50 MB a second and lets it go,
once with WISPLETS_MEMORY_LIMIT_MB set to --limit (default 500) and once set to 0 (WebKit's
own limit, a share of the machine's memory). The proportional set size (PSS) of every process
of the run is sampled every 30 s for --minutes (30; --quick 2); printed: the samples' median,
largest and last.

Sleep: 10 Wisplets on 10 loopback sites (one origin each) started one after the other; 8 of
them are then hidden through their tray icons' Activate. In the "sleep" form those 8 have
"sleep_after_minutes" 0.05 (3 s) and let their web processes go; in the "awake" form they
have no such value. PSS of the run is taken 20 s after the hiding.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time

import benchlib

MB = 1e6
WATCHER = os.path.join(benchlib.SOURCE_DIR, "tests", "e2e", "sni_watcher.py")
STORE = r"HKCU\Software\Veltrix\Wisplets\Wisplets"


class Session:
    """One form's run: a private home, the programs started, the processes they made."""

    counter = 0

    def __init__(self, bench, desktop_env, build, label, extra_env=None):
        Session.counter += 1
        self.bench = bench
        self.build = build
        self.run_id = "%s-%d" % (bench.tag, Session.counter)
        self.folder = os.path.join(bench.folder, "run-%d-%s" % (Session.counter, label))
        self.env = dict(desktop_env)
        self.env.update(benchlib.private_home(os.path.join(self.folder, "home")))
        self.env.update({benchlib.RUN_TAG_VARIABLE: self.run_id, "GSETTINGS_BACKEND": "keyfile",
                         "NO_AT_BRIDGE": "1", "WISPLETS_SERVICE_HOST": ""})
        self.env.update(extra_env or {})
        self.launched = []
        self.output = open(os.path.join(self.folder, "output.txt"), "w")

    def store(self, address, name, value):
        key = STORE + "\\" + hashlib.md5(address.encode("latin-1")).hexdigest()
        subprocess.run([os.path.join(self.build, "bin", "wisplets-reg"), "add", key, "/v", name,
                        "/d", value, "/f"], env=self.env, capture_output=True, check=True)

    def open(self, site, page, timeout=60):
        before = len(site.times_of("/loaded"))
        self.launched.append(self.bench.children.start(
            [os.path.join(self.build, "bin", "wisplets"), site.url(page)], self.env,
            stdout=self.output, stderr=subprocess.STDOUT))
        if not benchlib.wait_for(lambda: site.times_of("/loaded")[before:], timeout, 0.05):
            raise benchlib.BenchError("%s did not load within %d s" % (site.url(page), timeout))
        self.bench.children.reap()

    def processes(self):
        roots = [p.pid for p in self.launched if p.poll() is None]
        return benchlib.processes_of(roots, benchlib.RUN_TAG_VARIABLE, self.run_id)

    def pss(self):
        return benchlib.pss_kib(self.processes()) * 1024 / MB

    def close(self):
        left = benchlib.end_processes(self.processes)
        self.bench.children.reap()
        self.output.close()
        if left:
            print("  clean-up left %s" % left, file=sys.stderr)


class Watcher:
    """The stand-in panel: the tray items in the order they registered."""

    def __init__(self, bench, env):
        self.path = os.path.join(bench.folder, "watcher.txt")
        self.file = open(self.path, "w")
        bench.children.start([sys.executable, WATCHER], env, stdout=self.file)
        self.env = env
        if not benchlib.wait_for(lambda: "ready" in self.lines(), 20):
            raise benchlib.BenchError("the stand-in panel did not start")

    def lines(self):
        with open(self.path) as f:
            return [line.strip() for line in f]

    def items(self):
        return [line.split(" ", 1)[1] for line in self.lines() if line.startswith("item ")]

    def activate(self, service):
        slash = service.index("/")
        subprocess.run(["gdbus", "call", "--session", "--dest", service[:slash], "--object-path",
                        service[slash:], "--method", "org.kde.StatusNotifierItem.Activate",
                        "100", "100"], env=self.env, capture_output=True, check=True)


def churn(bench, desktop_env, build, site, limit, minutes):
    session = Session(bench, desktop_env, build, "churn-%d" % limit,
                      {"WISPLETS_MEMORY_LIMIT_MB": str(limit)})
    try:
        session.open(site, "churn.html")
        samples = []
        end = time.monotonic() + minutes * 60
        while True:
            time.sleep(min(30, max(0, end - time.monotonic())))
            samples.append(session.pss())
            print("    limit %4s MB  %5.0f s  %6.0f MB" % (
                limit or "none", minutes * 60 - max(0, end - time.monotonic()), samples[-1]))
            sys.stdout.flush()
            if time.monotonic() >= end:
                return samples
    finally:
        session.close()


def sleepers(bench, desktop_env, build, sites, watcher, sleep):
    session = Session(bench, desktop_env, build, "sleep" if sleep else "awake")
    try:
        known = len(watcher.items())
        services = []
        for index, site in enumerate(sites):
            if sleep and index >= 2:
                session.store(site.url("load.html"), "sleep_after_minutes", "0.05")
            session.open(site, "load.html")
            found = benchlib.wait_for(lambda: len(watcher.items()) > known + index, 20)
            if not found:
                raise benchlib.BenchError("Wisplet %d has no tray icon" % (index + 1))
            services.append(watcher.items()[known + index])
        time.sleep(5)
        before = session.pss()
        for service in services[2:]:
            watcher.activate(service)
        time.sleep(20)
        pids = session.processes()
        return before, session.pss(), len(pids)
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=benchlib.default_build_dir())
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--minutes", type=float)
    parser.add_argument("--limit", type=int, default=500)
    arguments = parser.parse_args()
    minutes = arguments.minutes or (2 if arguments.quick else 30)
    build = os.path.abspath(arguments.build)
    if not os.access(os.path.join(build, "bin", "wisplets"), os.X_OK):
        print("no program in %s (build the linux configuration first)" % build, file=sys.stderr)
        return 1
    benchlib.require_tools("gdbus")
    bench = benchlib.Bench("wisplets-bench-memory-")

    def body():
        desktop_env = benchlib.Desktop(bench).start()
        sites = [benchlib.Site(bench, "site-%d" % (i + 1), desktop_env) for i in range(10)]
        watcher = Watcher(bench, desktop_env)
        print("Churn: one Wisplet on a page allocating and freeing 50 MB/s, %g minutes each"
              % minutes)
        figures = {}
        for limit in (arguments.limit, 0):
            figures[limit] = churn(bench, desktop_env, build, sites[0], limit, minutes)
        for limit, samples in figures.items():
            print("  limit %-4s MB: PSS median %.0f MB, largest %.0f MB, last %.0f MB" % (
                limit or "none", statistics.median(samples), max(samples), samples[-1]))
        print("Sleep: 10 Wisplets, 8 hidden")
        for sleep in (True, False):
            before, after, count = sleepers(bench, desktop_env, build, sites, watcher, sleep)
            print("  %-5s: PSS %.0f MB all shown, %.0f MB 20 s after hiding 8 (%d processes)" % (
                "sleep" if sleep else "awake", before, after, count))
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
