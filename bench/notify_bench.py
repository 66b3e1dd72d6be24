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
process), sampled also while popups are open (the peak), and by kind of process; beside it,
as a check, the run's own pages: every page resident in those processes counted once, which
unlike PSS does not rise when the popups' web processes end and leave the shared libraries to
fewer processes or other programs on the machine map the same libraries (it needs root, to
read page frame numbers); where it can be read, the target is judged on it. The target: the growth after minus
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


def parts(pids):
    """PSS in KiB by kind of process: the program, its web processes, its network process."""
    found = {}
    for pid in pids:
        command = benchlib.command_of(pid)
        kind = ("web processes" if "WebKitWebProcess" in command else
                "network process" if "WebKitNetworkProcess" in command else
                "program" if "wisplets" in command else "other")
        found[kind] = found.get(kind, 0) + benchlib.pss_kib([pid])
    return found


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
    before_pids = run_pids()
    before = benchlib.pss_kib(before_pids)
    before_own = benchlib.own_pages_kib(before_pids)
    before_parts = parts(before_pids)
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
    after_own = benchlib.own_pages_kib(pids)
    after_parts = parts(pids)
    processes = len(pids)
    benchlib.end_processes(run_pids)
    return {
        "before": before, "after": after, "peak": peak, "processes": processes,
        "seconds": gone - asked, "ready": ready,
        "before_parts": before_parts, "after_parts": after_parts,
        "before_own": before_own, "after_own": after_own,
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
            if figures["before_own"] is not None:
                print("  the run's own pages (each resident page once, unmoved by other "
                      "programs' sharing): before %.1f MB, after %.1f MB, growth %+.1f MB"
                      % (figures["before_own"] * 1024 / MB, figures["after_own"] * 1024 / MB,
                         (figures["after_own"] - figures["before_own"]) * 1024 / MB))
            kinds = sorted(set(figures["before_parts"]) | set(figures["after_parts"]))
            print("  by process: " + ", ".join(
                "%s %+.1f MB" % (kind, (figures["after_parts"].get(kind, 0) -
                                        figures["before_parts"].get(kind, 0)) * 1024 / MB)
                for kind in kinds))
        growth = [(r["after"] - r["before"]) * 1024 for r in rounds]
        own_growth = [(r["after_own"] - r["before_own"]) * 1024 for r in rounds
                      if r["before_own"] is not None]
        print()
        print("%-44s %9s %9s %9s" % ("PSS of the Wisplet's processes, MB", "min", "med", "max"))
        for name, key in (("before the notifications", "before"), ("peak while popups are open",
                                                                   "peak"),
                          ("after %d notifications came and went" % args.count, "after")):
            print("%-44s %s" % (name, benchlib.format_spread([r[key] for r in rounds],
                                                             1024 / MB, 1)))
        print("%-44s %s" % ("growth", benchlib.format_spread(growth, 1 / MB, 1)))
        if own_growth:
            print("%-44s %s" % ("growth of the run's own pages",
                                benchlib.format_spread(own_growth, 1 / MB, 1)))
        # PSS moves with whatever else on the machine maps the same libraries (other WebKit
        # programs, tests running beside the benchmark); the run's own pages do not, so they
        # decide where they can be read.
        judged = own_growth or growth
        worst = max(judged) / MB
        print("target: growth < %d MB (%s): %s (worst round %+.1f MB)"
              % (TARGET_GROWTH_MB, "own pages" if own_growth else "PSS",
                 "met" if worst < TARGET_GROWTH_MB else "MISSED", worst))
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
