"""End-to-end tests of a hidden Wisplet's sleep through the real program: with a stand-in panel
watcher on the suite's bus the tray icon's Activate hides and shows the window; a Wisplet whose
"sleep_after_minutes" is a few seconds ends its web process while hidden and loads its page again
when shown, and one without the value keeps its page."""

import unittest

import harness
from harness import stays, wait_for
from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

try:
    from test_tray import Panel, StandInWatcher
except ImportError:  # no GLib for Python
    Panel = StandInWatcher = None

PAGE = """<!DOCTYPE html>
<html><head><title>Sleep</title><script src="report.js"></script></head>
<body><script>report('loaded', location.pathname);</script></body></html>
"""


def page_processes(run):
    """The run's WebKit web processes (not its network process)."""
    found = []
    for pid in run.web_processes():
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if "WebKitWebProcess" in command:
            found.append(pid)
    return set(found)


@unittest.skipIf(Panel is None, "no GLib for Python (python3-gi)")
class PageSleepTest(harness.WispletTestCase):
    def loads(self, name):
        return self.site.reports("loaded").count("/" + name)

    watcher = None

    def start(self, sleep_after, name="sleep.html"):
        # One stand-in panel a test: it holds the watcher's name on the bus.
        if self.watcher is None:
            self.watcher = StandInWatcher(harness.DESKTOP.env)
            self.addCleanup(self.watcher.stop)
        watcher = self.watcher
        known = len(watcher.items())
        address = self.site.add_file(name, PAGE)
        run = self.new_run()
        if sleep_after is not None:
            result = run.store_value("add", harness.wisplet_key(address), "/v",
                                     "sleep_after_minutes", "/d", sleep_after, "/f")
            self.assertEqual(result.returncode, 0, result.stderr)
        run.start(address)
        window = run.main_window()
        wait_for(lambda: self.loads(name), what="the page loaded")
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(known + 1)[known])
        processes = wait_for(lambda: page_processes(run), what="the page's web process")
        return run, window, panel, processes

    def test_a_hidden_wisplet_sleeps_and_reloads_when_shown(self):
        run, window, panel, processes = self.start("0.05")  # three seconds
        panel.activate()
        wait_for(lambda: not window.viewable(), what="the window hidden")
        wait_for(lambda: not (page_processes(run) & processes), timeout=30,
                 what="the sleeping page's web process gone")
        self.assertEqual(self.loads("sleep.html"), 1, "not loaded while asleep")
        panel.activate()
        wait_for(window.viewable, what="the window back")
        wait_for(lambda: self.loads("sleep.html") == 2, what="the page loaded again")
        self.assertTrue(page_processes(run), "a new web process")
        # Shown again before the delay: the page stays.
        panel.activate()
        wait_for(lambda: not window.viewable(), what="the window hidden again")
        panel.activate()
        wait_for(window.viewable, what="the window back again")
        stays(lambda: self.loads("sleep.html") == 2, seconds=4,
              what="no reload of a page that did not sleep")
        self.exit_by_keyboard(run, window)

    def test_without_a_sleep_time_a_hidden_wisplet_keeps_its_page(self):
        for value, name in ((None, "missing.html"), ("0", "zero.html")):
            with self.subTest(sleep_after_minutes=value):
                run, window, panel, processes = self.start(value, name)
                panel.activate()
                wait_for(lambda: not window.viewable(), what="the window hidden")
                stays(lambda: processes <= page_processes(run), seconds=4,
                      what="the hidden page's web process kept")
                panel.activate()
                wait_for(window.viewable, what="the window back")
                self.assertEqual(self.loads(name), 1)
                self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
