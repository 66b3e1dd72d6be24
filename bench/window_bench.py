#!/usr/bin/env python3
"""Site windows as a user starts them: `wisplets ADDRESS` run again and again, beside surf,
Epiphany's web-app mode and a bare-view floor program (bench/bench_floor.c), under a private
Xvfb desktop. Prints figures with their spread over rounds and the targets; asserts nothing.

    bench/bench_window.sh [BUILD_DIR] [--quick] [--rounds N] [--timeout S] [--settle S]

Each round runs every program once, in an order that turns by one place per round, each in
a home folder of its own. A program's run opens windows one after the other, each with the
program's own command line as a user would type it, on the page bench/pages/load.html of a
site of its own: every site is a loopback server on a port of its own, so every window has an
origin of its own. A window's start time runs from the moment its command is started to the
moment its page's load event reaches the site (the server's clock). Memory is the
proportional set size (PSS) summed over every process of the run, the program's processes and
all they started (web processes, network process), taken 10 s (--settle) after the last
window of 1, 5 and 10 windows has loaded; beside it, as a check, the run's own pages: every
page resident in those processes counted once, which unlike PSS does not move when other
programs on the machine map the same libraries (it needs root, to read page frame numbers).
Processes are found by parentage and by a variable every process of the run inherits, so a
program that hands its windows to a host process is measured as well as one that keeps a
process per window; a process that appears during a run without that variable (a service
the session bus started, say) is named in the round's line. A window that does not load
within the time-out (--timeout, 30 s) is a FAILURE of that round: it is printed and gives
no figure.

The long form runs 5 rounds of 1, 5 and 10 windows; --quick runs 2 rounds of 1 and 5.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import time

import benchlib

MB = 1e6  # figures are in MB of 10^6 bytes; /proc gives KiB
FLOOR = "floor"
OURS = "wisplets"


class Program:
    """How one program opens one window."""

    name = ""
    description = ""

    def missing(self):
        """Why the program cannot run here, or None."""
        return None

    def prepare(self, session, site, index):
        """Work to do in the run's home before the window's command starts (not timed)."""

    def command(self, session, site, index):
        raise NotImplementedError


class Wisplets(Program):
    name = OURS
    description = "wisplets ADDRESS"

    def __init__(self, build):
        self.path = os.path.join(build, "bin", "wisplets")

    def missing(self):
        return None if os.access(self.path, os.X_OK) else "no program at %s" % self.path

    def command(self, session, site, index):
        return [self.path, site.url("load.html")]


class Surf(Program):
    name = "surf"
    description = "surf ADDRESS"

    def missing(self):
        return None if shutil.which("surf") else "surf is not installed"

    def command(self, session, site, index):
        return ["surf", site.url("load.html")]


class Floor(Program):
    name = FLOOR
    description = "bench_floor ADDRESS (one bare web view)"

    def __init__(self, build):
        self.path = os.path.join(build, "bench", "bench_floor")

    def missing(self):
        if os.access(self.path, os.X_OK):
            return None
        return "bench_floor is not built (cmake --build BUILD_DIR --target bench_floor)"

    def command(self, session, site, index):
        return [self.path, site.url("load.html")]


class Epiphany(Program):
    """Each site is a web app of its own, made as Epiphany 43 makes one: a profile folder
    $XDG_DATA_HOME/org.gnome.Epiphany.WebApp_<SHA-1 of the app's name> holding the empty
    ".app" mark and the profile's migration version (".migrated"), the desktop entry in the
    desktop portal's launcher folder with a link to it in $XDG_DATA_HOME/applications, and
    the app started as that entry's Exec line says. The content filters and Safe Browsing are
    switched off in the app's settings, because they would fetch lists from outside hosts. No
    desktop portal runs on the benchmark's bus, so Epiphany cannot read the entry back: it
    warns and shows the app's id instead of its name as the window's title, nothing else."""

    name = "epiphany"
    description = "epiphany --application-mode --profile=DIR ADDRESS"
    prefix = "org.gnome.Epiphany.WebApp_"

    def __init__(self):
        self.migration_version = None

    def missing(self):
        return None if shutil.which("epiphany") else "epiphany is not installed (epiphany-browser)"

    def app_id(self, site):
        name = self.app_name(site)
        return self.prefix + hashlib.sha1(name.encode()).hexdigest()

    @staticmethod
    def app_name(site):
        return "Benchmark page %s" % site.host

    def profile(self, session, site):
        return os.path.join(session.env["XDG_DATA_HOME"], self.app_id(site))

    def prepare(self, session, site, index):
        data = session.env["XDG_DATA_HOME"]
        app_id = self.app_id(site)
        profile = self.profile(session, site)
        os.makedirs(profile, mode=0o750)
        open(os.path.join(profile, ".app"), "w").close()
        if self.migration_version is not None:
            with open(os.path.join(profile, ".migrated"), "w") as migrated:
                migrated.write(str(self.migration_version))
        launchers = os.path.join(data, "xdg-desktop-portal", "applications")
        os.makedirs(launchers, exist_ok=True)
        entry = os.path.join(launchers, app_id + ".desktop")
        with open(entry, "w") as desktop:
            desktop.write(
                "[Desktop Entry]\n"
                "Name=%s\n"
                'Exec=epiphany --application-mode "--profile=%s" %s\n'
                "StartupNotify=true\nTerminal=false\nType=Application\n"
                "Categories=GNOME;GTK;\nStartupWMClass=%s\n"
                "X-Purism-FormFactor=Workstation;Mobile;\n"
                % (self.app_name(site), profile, site.url("load.html"), app_id))
        applications = os.path.join(data, "applications")
        os.makedirs(applications, exist_ok=True)
        os.symlink(entry, os.path.join(applications, app_id + ".desktop"))
        session.add_settings(
            "org/gnome/epiphany/web-apps/%s/web" % app_id,
            {"enable-adblock": "false", "enable-safe-browsing": "false"})

    def command(self, session, site, index):
        # The Exec line of the app's desktop entry, as a launcher runs it.
        return ["epiphany", "--application-mode", "--profile=" + self.profile(session, site),
                site.url("load.html")]

    def learn_migration_version(self, session, site):
        """After a first start without the mark, Epiphany has migrated the profile and written
        the version it is at; new web apps are made at that version, as Epiphany makes them."""
        try:
            with open(os.path.join(self.profile(session, site), ".migrated")) as migrated:
                self.migration_version = int(migrated.read().strip())
        except (OSError, ValueError):
            self.migration_version = None


class Session:
    """One program's run in one round: a private home, the windows it opened, its processes."""

    counter = 0

    def __init__(self, bench, desktop_env, service, program, label):
        Session.counter += 1
        self.bench = bench
        self.program = program
        self.run_id = "%s-%d" % (bench.tag, Session.counter)
        self.folder = os.path.join(bench.folder, "run-%d-%s" % (Session.counter, label))
        self.env = dict(desktop_env)
        self.env.update(benchlib.private_home(os.path.join(self.folder, "home")))
        self.env.update({
            benchlib.RUN_TAG_VARIABLE: self.run_id,
            # Settings in a key file in the run's own home: no run sees another's, and no
            # settings service on the shared bus holds state between runs.
            "GSETTINGS_BACKEND": "keyfile",
            # No accessibility bus: it would start once on the shared session bus and stay.
            "NO_AT_BRIDGE": "1",
            # The program's requests to its service host go to a loopback site too.
            "WISPLETS_SERVICE_HOST": service.host,
        })
        self.settings = {}
        self.launched = []
        self.output = open(os.path.join(self.folder, "output.txt"), "w")

    def add_settings(self, group, values):
        self.settings.setdefault(group, {}).update(values)
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "keyfile"), "w") as keyfile:
            for name, entries in self.settings.items():
                keyfile.write("[%s]\n" % name)
                for key, value in entries.items():
                    keyfile.write("%s=%s\n" % (key, value))
                keyfile.write("\n")

    def open_window(self, site, index, timeout):
        """Starts the program's command for `site`; the seconds to the page's load event, or
        None when it did not come within `timeout`."""
        self.program.prepare(self, site, index)
        command = self.program.command(self, site, index)
        before = len(site.times_of("/loaded"))
        started = time.time()
        self.launched.append(self.bench.children.start(
            command, self.env, stdout=self.output, stderr=subprocess.STDOUT))
        loads = benchlib.wait_for(lambda: site.times_of("/loaded")[before:], timeout, 0.02)
        self.bench.children.reap()
        return loads[0] - started if loads else None

    def processes(self):
        roots = [p.pid for p in self.launched if p.poll() is None]
        return benchlib.processes_of(roots, benchlib.RUN_TAG_VARIABLE, self.run_id)

    def close(self):
        left = benchlib.end_processes(self.processes)
        self.bench.children.reap()
        self.output.close()
        return left


class Outcome:
    """The figures of one program in one round."""

    def __init__(self):
        self.first = None
        self.second = None
        self.pss = {}  # windows -> KiB
        self.own = {}  # windows -> KiB of the run's own pages, each counted once
        self.process_count = {}
        self.uncounted = set()  # commands of processes the run did not start itself
        self.failure = None

    @staticmethod
    def further(figures, counts):
        """What each window after the first adds, from the largest count's figure."""
        top = max(counts)
        if top < 2 or figures.get(1) is None or figures.get(top) is None:
            return None
        return (figures[top] - figures[1]) / (top - 1)


def run_program(bench, desktop_env, service, sites, program, label, counts, timeout, settle):
    outcome = Outcome()
    session = Session(bench, desktop_env, service, program, label)
    # What the benchmark itself runs (desktop, sites): anything else that appears during the
    # run without the run's mark was started on the run's behalf by someone else, such as a
    # service the session bus started, and is shown, as it is not in the figures.
    before = set(benchlib.processes_of((), benchlib.BENCH_TAG_VARIABLE, bench.tag))
    try:
        opened = 0
        for count in counts:
            while opened < count:
                seconds = session.open_window(sites[opened], opened, timeout)
                if seconds is None:
                    outcome.failure = "window %d (%s) did not load within %g s" % (
                        opened + 1, sites[opened].url("load.html"), timeout)
                    return outcome
                if opened == 0:
                    outcome.first = seconds
                elif opened == 1:
                    outcome.second = seconds
                opened += 1
            time.sleep(settle)
            pids = session.processes()
            outcome.pss[count] = benchlib.pss_kib(pids)
            outcome.own[count] = benchlib.own_pages_kib(pids)
            outcome.process_count[count] = len(pids)
            others = set(benchlib.processes_of((), benchlib.BENCH_TAG_VARIABLE, bench.tag))
            outcome.uncounted.update(benchlib.command_of(pid).split(" ")[0]
                                     for pid in others - before - set(pids))
        return outcome
    finally:
        left = session.close()
        if left:
            print("  clean-up of %s left %s" % (program.name, left), file=sys.stderr)


def check_epiphany(bench, desktop_env, service, site, epiphany, timeout):
    """Makes one web app, starts it and checks that it opens the page in a window of the
    web app's own class; returns a failure text or None."""
    session = Session(bench, desktop_env, service, epiphany, "epiphany-check")
    try:
        seconds = session.open_window(site, 0, timeout)
        if seconds is None:
            return "the web app did not load its page within %g s" % timeout
        app_id = epiphany.app_id(site)
        if shutil.which("xdotool"):
            windows = subprocess.run(["xdotool", "search", "--class", app_id], env=session.env,
                                     capture_output=True, text=True).stdout.split()
            if not windows:
                return "no window of class %s" % app_id
        epiphany.learn_migration_version(session, site)
        print("Epiphany web app check: %s opened its page in %.3f s in a window of class %s;"
              " profile migration version %s" % (epiphany.app_name(site), seconds, app_id,
                                                   epiphany.migration_version))
        return None
    finally:
        session.close()


def warm_up(bench, desktop_env, service, site, program, timeout):
    """One untimed window per program, so that no program meets a colder file cache than
    the others in the first round, and a program that cannot open the page is seen."""
    session = Session(bench, desktop_env, service, program, program.name + "-warm-up")
    try:
        return session.open_window(site, 0, timeout)
    finally:
        session.close()


# --- printing --------------------------------------------------------------------------------

def print_round(round_number, name, outcome, counts):
    if outcome.failure:
        print("  round %d %-9s FAILURE: %s" % (round_number, name, outcome.failure))
        return
    parts = ["first %.3f s" % outcome.first]
    if outcome.second is not None:
        parts.append("second %.3f s" % outcome.second)
    parts.append("PSS " + ", ".join("%d: %.1f MB (%d processes)" % (
        count, outcome.pss[count] * 1024 / MB, outcome.process_count[count])
        for count in counts if count in outcome.pss))
    own = [(count, outcome.own[count]) for count in counts if outcome.own.get(count)]
    if own:
        parts.append("own pages " + ", ".join("%d: %.1f MB" % (count, kib * 1024 / MB)
                                              for count, kib in own))
    if outcome.uncounted:
        parts.append("not counted, started by others: " + ", ".join(sorted(outcome.uncounted)))
    print("  round %d %-9s %s" % (round_number, name, "; ".join(parts)))


def print_figure(title, values, scale, digits, peer_targets=None, absolute=None):
    """One figure: a row per program with its min / median / max over the rounds, and for each
    peer the per-round ratio wisplets/peer with its min / median / max and the target."""
    peer_targets = peer_targets or {}
    print()
    print(title)
    print("  %-9s %9s %9s %9s %6s   %-30s %s" % ("program", "min", "median", "max", "",
                                                 "wisplets/program min med max", "target"))
    ours = values.get(OURS, [])
    for name, series in values.items():
        row = "  %-9s %s" % (name, benchlib.format_spread(series, scale, digits))
        if name == OURS:
            if absolute:
                row += "   %-30s %s" % ("", absolute)
        else:
            found = benchlib.spread(benchlib.ratios(ours, series))
            text = "%6.2f %6.2f %6.2f" % found if found else "no figure"
            target = peer_targets.get(name)
            row += "   %-30s %s" % (text, "<= %.2f x (%s)" % (
                target, verdict(found, target)) if target else "")
        print(row)


def verdict(found, target):
    """Whether the median meets a target; printed beside it, never asserted."""
    if not found:
        return "no figure"
    return "met" if found[1] <= target else "MISSED"


def absolute_target(series, scale, limit, unit):
    found = benchlib.spread(series)
    text = "<= %g %s" % (limit, unit)
    if not found:
        return text + " (no figure)"
    return "%s (%s)" % (text, "met" if found[1] * scale <= limit else "MISSED")


def print_summary(results, counts, rounds, settle):
    names = list(results)

    def pick(attribute):
        return {n: [getattr(o, attribute) for o in results[n]] for n in names}

    print()
    print("=" * 100)
    print("Figures over %d rounds: min / median / max (n = rounds with a figure); MB = 10^6 "
          "bytes; targets are printed, never asserted" % rounds)
    print_figure("First window: command start to the page's load event (s)", pick("first"),
                 1, 3, {FLOOR: 1.05})
    if max(counts) >= 2:
        seconds = pick("second")
        print_figure("Second window, started while the first runs: command start to load (s)",
                     seconds, 1, 3)
        if "surf" in results:
            cold = [o.first for o in results["surf"]]
            found = benchlib.spread(benchlib.ratios(seconds[OURS], cold))
            text = "%6.2f %6.2f %6.2f" % found if found else "no figure"
            print("  wisplets second window / surf's first window (cold start), per round: "
                  "%s   target <= 0.50 x (%s)" % (text, verdict(found, 0.5)))
    kib = 1024 / MB
    top = max(counts)
    memories = (
        ("pss", "PSS", True, None),
        ("own", "Own pages", False,
         "Own pages: the same memory with every page resident in the run counted once. PSS "
         "splits a shared page among\nall its users on the machine, so it moves when other "
         "programs map the same libraries; this figure does not."))
    for attribute, label, with_targets, note in memories:
        figures = {n: [getattr(o, attribute) for o in results[n]] for n in names}
        if all(value is None for series in figures.values() for one in series
               for value in one.values()):
            continue
        if note:
            print()
            print(note)
        for count in counts:
            series = {n: [one.get(count) for one in figures[n]] for n in names}
            absolute = (absolute_target(series.get(OURS, []), kib, 450, "MB")
                        if with_targets and count == 10 else None)
            print_figure("%s with %d window%s, %g s after the last load (MB)" % (
                label, count, "" if count == 1 else "s", settle), series, kib, 1,
                absolute=absolute)
        if top >= 2:
            series = {n: [Outcome.further(one, counts) for one in figures[n]] for n in names}
            print_figure("%s of each further window: (%d windows - 1 window) / %d (MB)" % (
                label, top, top - 1), series, kib, 1,
                {"surf": 0.35, "epiphany": 0.30} if with_targets else None,
                absolute_target(series.get(OURS, []), kib, 40, "MB") if with_targets else None)
    print()
    print("Processes of a run (median), by windows open: " + "; ".join(
        "%s %s" % (n, " ".join("%d:%s" % (c, fmt_median([o.process_count.get(c)
                                                           for o in results[n]]))
                               for c in counts)) for n in names))
    failures = [(n, i + 1, o.failure) for n in names for i, o in enumerate(results[n])
                if o.failure]
    print("Failures: %d%s" % (len(failures), "".join(
        "\n  FAILURE round %d %s: %s" % (r, n, text) for n, r, text in failures)))


def fmt_median(values):
    found = benchlib.spread(values)
    return "%g" % found[1] if found else "-"


# --- main ------------------------------------------------------------------------------------

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=benchlib.default_build_dir(),
                        help="the build folder (default: $WISPLETS_BUILD_DIR or the linux "
                             "preset's folder)")
    parser.add_argument("--quick", action="store_true",
                        help="2 rounds of 1 and 5 windows instead of 5 rounds of 1, 5 and 10")
    parser.add_argument("--rounds", type=int, help="rounds to run")
    parser.add_argument("--timeout", type=float, default=30.0,
                        help="seconds a window may take to load before the round fails")
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds between the last load and the memory reading")
    arguments = parser.parse_args()
    arguments.counts = (1, 5) if arguments.quick else (1, 5, 10)
    if arguments.rounds is None:
        arguments.rounds = 2 if arguments.quick else 5
    return arguments


def main():
    arguments = parse_arguments()
    build = os.path.abspath(arguments.build)
    wisplets = Wisplets(build)
    epiphany = Epiphany()
    candidates = [wisplets, Surf(), epiphany, Floor(build)]
    if wisplets.missing():
        print(wisplets.missing() + " (build the linux configuration first)", file=sys.stderr)
        return 1

    bench = benchlib.Bench("wisplets-bench-window-")

    def body():
        desktop_env = benchlib.Desktop(bench).start()
        sites = [benchlib.Site(bench, "site-%d" % (i + 1), desktop_env)
                 for i in range(max(arguments.counts))]
        service = benchlib.Site(bench, "service", desktop_env)
        print("Desktop %s; %d sites on loopback ports %s (one origin each); service host %s"
              % (desktop_env["DISPLAY"], len(sites), " ".join(str(s.port) for s in sites),
                 service.host))

        programs = []
        for program in candidates:
            reason = program.missing()
            if reason:
                print("%s left out: %s" % (program.name, reason))
                continue
            if program is epiphany:
                reason = check_epiphany(bench, desktop_env, service, sites[0], epiphany,
                                        arguments.timeout)
                if reason:
                    print("FAILURE: epiphany left out: %s" % reason)
                    continue
            seconds = warm_up(bench, desktop_env, service, sites[0], program,
                              arguments.timeout)
            if seconds is None:
                print("FAILURE: %s did not load the page in its warm-up run" % program.name)
            programs.append(program)
        print("Programs: " + "; ".join("%s (%s)" % (p.name, p.description) for p in programs))

        results = {program.name: [] for program in programs}
        for round_index in range(arguments.rounds):
            turn = round_index % len(programs)
            order = programs[turn:] + programs[:turn]
            print("Round %d of %d: %s" % (round_index + 1, arguments.rounds,
                                          ", ".join(p.name for p in order)))
            for program in order:
                outcome = run_program(bench, desktop_env, service, sites, program,
                                      "r%d-%s" % (round_index + 1, program.name),
                                      arguments.counts, arguments.timeout, arguments.settle)
                results[program.name].append(outcome)
                print_round(round_index + 1, program.name, outcome, arguments.counts)
                sys.stdout.flush()
        print_summary(results, arguments.counts, arguments.rounds, arguments.settle)
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
