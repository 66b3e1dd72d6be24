"""The manager dialog with many Wisplets, on a private desktop (Xvfb, openbox, a session bus).

1. bench_manager_list fills a private home's settings store with N Wisplets (default 1,000),
   each with a 16 x 16 icon file in the icon cache, and in a second home measures
   ReadWispletList over the same number as the list's poll runs it (target: below 20 ms).
2. `wisplets` without arguments opens "My Wisplets" over the filled store; once the list shows
   every row, the dialog's process is left alone for the idle window while its CPU time (user
   and system, from /proc) is read before and after (target: below 2 % of one core; the list
   reads the whole store every 2 seconds).

Nothing is asserted; figures are printed with the targets.
"""

import argparse
import os
import re
import subprocess
import sys
import time

import benchlib
from benchlib import BenchError


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=benchlib.default_build_dir(),
                        help="the build folder (default: %(default)s)")
    parser.add_argument("--quick", action="store_true", help="a 10-second idle window")
    parser.add_argument("--count", type=int, default=1000, help="Wisplets in the store")
    return parser.parse_args()


def cpu_seconds(pid):
    """User and system time of the process so far, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    options = parse_arguments()
    build = os.path.abspath(options.build)
    program = os.path.join(build, "bin", "wisplets")
    lister = os.path.join(build, "bench", "bench_manager_list")
    for path in (program, lister):
        if not os.access(path, os.X_OK):
            print("no %s: build the folder first" % path, file=sys.stderr)
            return 1
    idle_seconds = 10 if options.quick else 60
    bench = benchlib.Bench("wisplets-bench-manager-")

    def body():
        # The read alone, in a home of the lister's own.
        env = bench.base_env()
        env["WISPLETS_SERVICE_HOST"] = ""
        measured = bench.children.start([lister, "--count", str(options.count)], env,
                                        stdout=subprocess.PIPE)
        output, _ = measured.communicate(timeout=600)
        print(output.decode(errors="replace").rstrip())

        desktop_env = benchlib.Desktop(bench).start()
        home = os.path.join(bench.folder, "manager-home")
        env = dict(desktop_env)
        env.update(benchlib.private_home(home))
        env.update({"WISPLETS_SERVICE_HOST": "", "NO_AT_BRIDGE": "1",
                    "G_MESSAGES_DEBUG": "wisplets"})
        filler = bench.children.start([lister, "--fill", home, "--count", str(options.count)],
                                      env, stdout=subprocess.PIPE)
        filler.communicate(timeout=600)
        if filler.returncode != 0:
            raise BenchError("the store could not be filled")

        log_path = os.path.join(bench.folder, "manager.log")
        with open(log_path, "w") as log:
            started = time.monotonic()
            manager = bench.children.start([program], env, stdout=log, stderr=log)
        rows = options.count + 1

        def shown():
            with open(log_path, errors="replace") as f:
                counts = re.findall(r"the site list shows (\d+) rows", f.read())
            return counts and int(counts[-1]) == rows

        if not benchlib.wait_for(shown, 120):
            raise BenchError("the manager did not show its %d rows" % rows)
        print("\"My Wisplets\" with %d Wisplets: the list showed every row %.2f s after the "
              "start" % (options.count, time.monotonic() - started))
        time.sleep(3)  # let the start's own work settle
        before = cpu_seconds(manager.pid)
        time.sleep(idle_seconds)
        used = cpu_seconds(manager.pid) - before
        percent = 100.0 * used / idle_seconds
        print("idle CPU over %d s (a poll every 2 s): %.2f %% of one core   target < 2 %%   %s"
              % (idle_seconds, percent, "meets target" if percent < 2.0 else "ABOVE TARGET"))
        manager.terminate()
        try:
            manager.wait(20)
        except Exception:  # noqa: BLE001 (close() ends it)
            pass
        return 0

    return benchlib.run_bench(bench, body)


if __name__ == "__main__":
    sys.exit(main())
