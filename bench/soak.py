"""Soak: one Wisplet on a busy page (bench/pages/soak.html: every page-interface member, popups
opened and closed, values stored, reloads by navigate and by the page) for a bounded time, on
a private Xvfb desktop of the end-to-end harness. Prints the program's and its web processes'
memory, open descriptors and threads at the start and at the end, and the growth, each beside
the bound expected of it. Asserts nothing about the figures; it fails only when the program
dies or stops answering the page.

    python3 bench/soak.py [--seconds S] [--build BUILD_DIR]

The default is 600 s (by hand); CI runs 120 s.
"""

import argparse
import os
import sys
import tempfile
import shutil
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness  # noqa: E402

# Growth over a 10-minute soak that a healthy program stays below (start and end taken after
# the same warm-up). The WebKit figures add up WebKit's processes of the run (web processes and
# the network process); their resident memory counts shared pages once in each process.
BOUNDS = {
    "program memory (MiB)": 40,
    "program descriptors": 8,
    "program threads": 6,
    "WebKit processes": 1,
    "WebKit memory (MiB)": 80,
    "WebKit descriptors": 16,
    "WebKit threads": 8,
}


def process_figures(pid):
    """Resident memory in KiB, open descriptors and threads of one process; None if gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            fields = dict(line.split(":", 1) for line in status if ":" in line)
        descriptors = len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None
    return (int(fields["VmRSS"].split()[0]), descriptors, int(fields["Threads"]))


def thread_names(pid):
    """How many threads of each name the process has, e.g. {"pool-wisplets": 3}."""
    names = {}
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                name = comm.read().strip()
            names[name] = names.get(name, 0) + 1
    except OSError:
        pass
    return names


def sample(run):
    figures = {}
    program = process_figures(run.process.pid)
    if program is None:
        raise SystemExit("soak: the program has ended")
    figures["program memory (MiB)"] = program[0] / 1024.0
    figures["program descriptors"] = program[1]
    figures["program threads"] = program[2]
    web = [f for f in (process_figures(pid) for pid in run.web_processes()
                       if pid != run.process.pid) if f]
    figures["WebKit processes"] = len(web)
    figures["WebKit memory (MiB)"] = sum(f[0] for f in web) / 1024.0
    figures["WebKit descriptors"] = sum(f[1] for f in web)
    figures["WebKit threads"] = sum(f[2] for f in web)
    return figures


CONTROL = "soak-control.txt"


def quiet_sample(run, site):
    """The figures with the page paused at the end of a round and every popup and notification
    of it gone (their web processes ended), so that start and end are alike; then the page
    goes on."""
    paused_before = len(site.reports("paused"))
    site.add_file(CONTROL, "pause")
    harness.wait_for(lambda: len(site.reports("paused")) > paused_before, timeout=120,
                     what="the soak page to pause")
    # Popups close with their round; notifications hold a few seconds and slide away. The
    # figures are taken once the count of WebKit processes and the program's threads has
    # stayed the same for 6 s, longer than a notification's hold (at most 90 s).
    deadline = time.monotonic() + 90
    last, steady_since = None, time.monotonic()
    while time.monotonic() < deadline:
        figures = sample(run)
        key = (figures["WebKit processes"], figures["program threads"])
        if key != last:
            last, steady_since = key, time.monotonic()
        elif time.monotonic() - steady_since >= 6:
            break
        time.sleep(0.5)
    site.add_file(CONTROL, "run")
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("WISPLETS_SOAK_SECONDS", "600")))
    parser.add_argument("--warmup", type=float, default=15.0)
    parser.add_argument("--build")
    parser.add_argument("--leave-out", default="",
                        help="parts of the page to leave out: popups,notify,menu,postbody")
    args = parser.parse_args()
    if args.build:
        os.environ["WISPLETS_BUILD_DIR"] = args.build

    desktop = harness.start_desktop()
    folder = tempfile.mkdtemp(prefix="wisplets-soak-")
    site = harness.Site(folder)
    run = harness.Run(desktop, site, os.path.join(folder, "home"))
    try:
        with open(os.path.join(HERE, "pages", "soak.html"), encoding="utf-8") as page:
            address = site.add_file("soak.html", page.read())
        site.add_file(CONTROL, "run")
        run.start(address + ("?no=" + args.leave_out if args.leave_out else ""))
        run.main_window(timeout=60)

        def rounds():
            return len(site.reports("round"))

        harness.wait_for(lambda: rounds() >= 1, timeout=60, what="the first soak round")
        time.sleep(args.warmup)
        start = quiet_sample(run, site)
        start_threads = thread_names(run.process.pid)
        start_rounds = rounds()
        deadline = time.monotonic() + args.seconds
        last_round, last_change = rounds(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(2)
            if run.process.poll() is not None:
                raise SystemExit("soak: the program ended with status %s\n%s"
                                 % (run.process.returncode, run.program_output()[-4000:]))
            now = rounds()
            if now != last_round:
                last_round, last_change = now, time.monotonic()
            elif time.monotonic() - last_change > 60:
                raise SystemExit("soak: the page has not finished a round for 60 s")
        done = rounds() - start_rounds
        end = quiet_sample(run, site)
        end_threads = thread_names(run.process.pid)
        print("soak: %.0f s, %d rounds of 100 steps (every member, a popup opened and closed "
              "5 times, a reload each%s), %d mismatched values"
              % (args.seconds, done, "; left out: " + args.leave_out if args.leave_out else "",
                 len(site.reports("mismatch"))))
        print("%-28s %10s %10s %10s   %s" % ("", "start", "end", "growth", "expected growth"))
        for name, bound in BOUNDS.items():
            growth = end[name] - start[name]
            mark = "" if growth <= bound else "   ABOVE THE BOUND"
            print("%-28s %10.1f %10.1f %+10.1f   below %s%s"
                  % (name, start[name], end[name], growth, bound, mark))
        changed = sorted(name for name in set(start_threads) | set(end_threads)
                         if start_threads.get(name, 0) != end_threads.get(name, 0))
        if changed:
            print("program threads by name, start -> end: " + ", ".join(
                "%s %d -> %d" % (name, start_threads.get(name, 0), end_threads.get(name, 0))
                for name in changed))
        report = harness.sanitizer_report(run.program_output())
        if report:
            raise SystemExit("soak: sanitizer report\n" + report)
    finally:
        run.stop()
        site.stop()
        desktop.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
