#!/usr/bin/env python3
"""Memory of a Wisplet before and after notification popups came and went, under a private
Xvfb desktop. Prints the figures and the target; asserts nothing.

    bench/bench_notify.sh [BUILD_DIR] [--count N] [--rounds R] [--settle S] [--quick]

Each round starts `wisplets ADDRESS` in a home folder of its own on bench/pages/notify.html of
a loopback site. Once the page has SSB it reports /ready; the benchmark lets the program settle
(--settle, 10 s) and takes the memory before. The page then asks for --count (100)
notifications at once, each 180 x 180 and held 3 s; each popup's content reports /popup when
it runs. The benchmark waits until every popup has reported and no popup window is left on
the screen, settles again and takes the memory after. Memory is the proportional set size
(PSS) summed over every process of the run (the program, its web processes and network
process), sampled also while popups are open (the peak). The target: the growth after minus
before stays under 20 MB. --quick: one round of 20 notifications.
"""

import argparse
import os
import subprocess
import sys
import time

import benchlib

MB = 1e6
POPUP_NAME = "Wisplets notification"
TARGET_GROWTH_MB = 20


def popup_windows(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", POPUP_NAME], env=env,
                         capture_output=True, text=True).stdout
    return out.split()


def run_round(bench, env, build, count, settle, timeout):
    site = benchlib.Site(bench, "notify-%d" % time.monotonic_ns(), env)
    home = os.path.join(bench.folder, "home-%d" % time.monotonic_ns())
    run_env = dict(env)
    run_env.update(benchlib.private_home(home))
    run_env[benchlib.RUN_TAG_VARIABLE] = os.path.basename(home)
    # The page waits long enough for the first measurement to be taken before it asks.
    wait = int(settle) + 10
    program = bench.children.start(
        [os.path.join(build, "bin", "wisplets"),
         site.url("notify.html?count=%d&wait=%d" % (count, wait))], run_env)

    def run_pids():
        return benchlib.processes_of([program.pid], benchlib.RUN_TAG_VARIABLE,
                                     run_env[benchlib.RUN_TAG_VARIABLE])

    if not benchlib.wait_for(lambda: site.times_of("/ready"), timeout):
        raise benchlib.BenchError("the page did not report /ready")
    ready = time.monotonic()
    time.sleep(settle)
    before = benchlib.pss_kib(run_pids())
    if site.targets_of("/asked"):
        raise benchlib.BenchError("the page asked before the first measurement (raise --settle)")
    if not benchlib.wait_for(lambda: site.targets_of("/asked"), wait + timeout):
        raise benchlib.BenchError("the page did not ask for its notifications")
    asked = time.monotonic()
    peak = before
    popups_seen = 0
    deadline = time.monotonic() + timeout + count * 2
    while time.monotonic() < deadline:
        pids = run_pids()
        peak = max(peak, benchlib.pss_kib(pids))
        popups_seen = len(set(site.targets_of("/popup")))
        if popups_seen >= count and not popup_windows(run_env):
            break
        time.sleep(0.5)
    else:
        raise benchlib.BenchError("%d of %d popups reported, %d still on the screen"
                                  % (popups_seen, count, len(popup_windows(run_env))))
    gone = time.monotonic()
    time.sleep(settle)
    pids = run_pids()
    after = benchlib.pss_kib(pids)
    processes = len(pids)
    benchlib.end_processes(run_pids)
    return {
        "before": before, "after": after, "peak": peak, "processes": processes,
        "seconds": gone - asked, "ready": ready,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=benchlib.default_build_dir())
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    if args.quick:
        args.count, args.rounds = 20, 1
    build = os.path.abspath(args.build)
    if not os.access(os.path.join(build, "bin", "wisplets"), os.X_OK):
        print("no program at %s (build the linux configuration first)"
              % os.path.join(build, "bin", "wisplets"), file=sys.stderr)
        return 1
    benchlib.require_tools("xdotool")
    bench = benchlib.Bench("wisplets-bench-notify-")

    def body():
        env = benchlib.Desktop(bench).start()
        env["NO_AT_BRIDGE"] = "1"
        rounds = []
        for index in range(args.rounds):
            figures = run_round(bench, env, build, args.count, args.settle, args.timeout)
            rounds.append(figures)
            print("round %d: before %.1f MB, peak %.1f MB, after %.1f MB, growth %+.1f MB; "
                  "%d popups came and went in %.1f s; %d processes after"
                  % (index + 1, figures["before"] * 1024 / MB, figures["peak"] * 1024 / MB,
                     figures["after"] * 1024 / MB,
                     (figures["after"] - figures["before"]) * 1024 / MB, args.count,
                     figures["seconds"], figures["processes"]))
        growth = [(r["after"] - r["before"]) * 1024 for r in rounds]
        print()
        print("%-44s %9s %9s %9s" % ("PSS of the Wisplet's processes, MB", "min", "med", "max"))
        for name, key in (("before the notifications", "before"), ("peak while popups are open",
                                                                   "peak"),
                          ("after %d notifications came and went" % args.count, "after")):
            print("%-44s %s" % (name, benchlib.format_spread([r[key] for r in rounds],
                                                             1024 / MB, 1)))
        print("%-44s %s" % ("growth", benchlib.format_spread(growth, 1 / MB, 1)))
        worst = max(growth) / MB
        print("target: growth < %d MB: %s (worst round %+.1f MB)"
              % (TARGET_GROWTH_MB, "met" if worst < TARGET_GROWTH_MB else "MISSED", worst))
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
