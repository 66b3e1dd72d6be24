#!/usr/bin/env python3
"""What a windowless job of the program costs a process: wall time from start to exit and
peak resident memory of `wisplets --version`, `wisplets -install` (its ping to a loopback
service host) and `wisplets-reg query`, beside `curl` making the very request `-install`
makes and `/bin/true` (the floor of starting any process from here). Prints figures with
their spread and the targets; asserts nothing.

    bench/bench_jobs.sh [BUILD_DIR] [--quick] [--runs N]

Every command runs N times (default 30, --quick 10) after one untimed warm-up, the commands
taking turns in an order that turns by one place per run. The wall time runs from the spawn
to the reaping of GNU time, which starts the command and reports its maximum resident set
size; /bin/true measured the same way shows what the measuring itself costs. The jobs run in a home folder of their own,
with a private display and session bus present, as in a user's session. `-install` and
`curl` must each reach the service host once per run; a run that did not is a FAILURE.
"""

import argparse
import os
import shutil
import sys
import time

import benchlib
from benchlib import BenchError

STORE_KEY = r"HKCU\Software\Veltrix\Wisplets"
PING_PREFIX = "/client/onoff.php"
TIME = "/usr/bin/time"


def spawn_and_wait(argv, env, rss_file):
    """Runs argv with its output thrown away; (seconds, peak RSS in KiB, exit code).

    The wall time is taken here, around posix_spawn and wait4. The peak memory comes from
    GNU time, which forks argv from its own small process: a process's maximum resident set
    size includes what it held before its exec, so spawning from this Python process would
    add Python's own memory to every figure."""
    devnull = [(os.POSIX_SPAWN_OPEN, fd, "/dev/null", flags, 0)
               for fd, flags in ((0, os.O_RDONLY), (1, os.O_WRONLY), (2, os.O_WRONLY))]
    command = [TIME, "--format=%M", "--output=" + rss_file, "--"] + argv
    started = time.perf_counter()
    pid = os.posix_spawn(command[0], command, env, file_actions=devnull)
    _, status, _ = os.wait4(pid, 0)
    seconds = time.perf_counter() - started
    code = os.waitstatus_to_exitcode(status)
    try:
        with open(rss_file) as output:
            # GNU time writes a "Command exited with non-zero status" line first when it did.
            rss = int(output.read().split()[-1])
    except (OSError, ValueError, IndexError):
        rss = None
    return seconds, rss, code


class Job:
    def __init__(self, name, argv, pings=False):
        self.name = name
        self.argv = argv
        self.pings = pings
        self.seconds = []
        self.rss = []
        self.failures = []


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=benchlib.default_build_dir(),
                        help="the build folder (default: $WISPLETS_BUILD_DIR or the linux "
                             "preset's folder)")
    parser.add_argument("--quick", action="store_true", help="10 runs instead of 30")
    parser.add_argument("--runs", type=int, help="runs per command")
    arguments = parser.parse_args()
    if arguments.runs is None:
        arguments.runs = 10 if arguments.quick else 30
    return arguments


def print_jobs(jobs):
    print("%-50s %8s %8s %8s   %11s %9s %9s" % ("command", "ms min", "median", "max",
                                                 "RSS MiB min", "median", "max"))
    for job in jobs:
        if not job.seconds:
            print("%-50s no figure" % job.name)
            continue
        low, middle, high = benchlib.spread(job.seconds)
        rss_low, rss_middle, rss_high = benchlib.spread(job.rss)
        print("%-50s %8.1f %8.1f %8.1f   %11.1f %9.1f %9.1f" % (
            job.name, low * 1e3, middle * 1e3, high * 1e3, rss_low / 1024, rss_middle / 1024,
            rss_high / 1024))


def main():
    arguments = parse_arguments()
    build = os.path.abspath(arguments.build)
    wisplets = os.path.join(build, "bin", "wisplets")
    registry_tool = os.path.join(build, "bin", "wisplets-reg")
    for program in (wisplets, registry_tool):
        if not os.access(program, os.X_OK):
            print("no program at %s (build the linux configuration first)" % program,
                  file=sys.stderr)
            return 1
    curl = shutil.which("curl")
    true = shutil.which("true")
    if not curl or not true or not os.access(TIME, os.X_OK):
        print("missing tools: curl, true or %s (the package time)" % TIME, file=sys.stderr)
        return 1

    bench = benchlib.Bench("wisplets-bench-jobs-")

    def body():
        env = benchlib.Desktop(bench).start()
        env.update(benchlib.private_home(os.path.join(bench.folder, "jobs-home")))
        service = benchlib.Site(bench, "service", env)
        env["WISPLETS_SERVICE_HOST"] = service.host
        env["NO_AT_BRIDGE"] = "1"
        rss_file = os.path.join(bench.folder, "rss")

        # The warm-up: every program's files in the page cache, the store made (and the
        # machine id that `-install` writes), and the exact request `-install` sends.
        version = Job("wisplets --version", [wisplets, "--version"])
        install = Job("wisplets -install", [wisplets, "-install"], pings=True)
        query = Job("wisplets-reg query %s" % STORE_KEY, [registry_tool, "query", STORE_KEY])
        for job in (version, install, query):
            _, _, code = spawn_and_wait(job.argv, env, rss_file)
            if code != 0:
                raise BenchError("%s failed in its warm-up (exit code %d)" % (job.name, code))
        targets = service.targets_of(PING_PREFIX)
        if len(targets) != 1:
            raise BenchError("wisplets -install sent %d requests to the service host, not 1"
                             % len(targets))
        ping = Job("curl -s -o /dev/null <the same request>",
                   [curl, "-s", "-o", "/dev/null", service.url(targets[0])], pings=True)
        floor = Job("/bin/true (starting any process)", [true])
        jobs = [floor, version, install, query, ping]
        for job in (floor, ping):
            spawn_and_wait(job.argv, env, rss_file)
        print("Service host %s; the request: %s" % (service.host, targets[0]))
        print("%d runs per command, taking turns; jobs run with display %s and a private "
              "session bus" % (arguments.runs, env["DISPLAY"]))

        for run in range(arguments.runs):
            turn = run % len(jobs)
            for job in jobs[turn:] + jobs[:turn]:
                before = len(service.targets_of(PING_PREFIX))
                seconds, rss, code = spawn_and_wait(job.argv, env, rss_file)
                reached = len(service.targets_of(PING_PREFIX)) - before
                if code != 0 or (job.pings and reached != 1):
                    job.failures.append("run %d: exit code %d, %d requests to the service host"
                                        % (run + 1, code, reached))
                    print("FAILURE %s %s" % (job.name, job.failures[-1]))
                    job.seconds.append(None)
                    job.rss.append(None)
                    continue
                job.seconds.append(seconds)
                job.rss.append(rss)

        print()
        print_jobs(jobs)
        print()
        print("Targets (printed, never asserted):")
        found = benchlib.spread(benchlib.ratios(install.seconds, ping.seconds))
        if found:
            print("  wisplets -install / curl, wall time per run: min %.2f median %.2f max %.2f"
                  "   target <= 2.00 x (%s)" % (found + ("met" if found[1] <= 2 else "MISSED",)))
        found = benchlib.spread(version.seconds)
        if found:
            print("  wisplets --version: median %.1f ms   target <= 20 ms (%s)" % (
                found[1] * 1e3, "met" if found[1] <= 0.020 else "MISSED"))
        floor_median = benchlib.spread(floor.seconds)
        if floor_median:
            print("  (every figure includes about %.1f ms of process start and measuring, the "
                  "/bin/true median)" % (floor_median[1] * 1e3))
        failures = sum(len(job.failures) for job in jobs)
        print("Failures: %d" % failures)
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
