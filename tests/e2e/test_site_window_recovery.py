"""End-to-end tests of a site window under strain: a web process that dies under its page,
and a page that opens one popup after another. The real program under Xvfb and openbox, with
a loopback web site that is also the service host."""

import os
import signal
import tempfile
import unittest

import harness
from harness import stays, wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


def child_web_processes(run):
    """The WebKit web processes the run's program started (its children)."""
    found = []
    for pid in run.web_processes():
        try:
            with open("/proc/%d/stat" % pid) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if parent == run.process.pid and command.endswith("WebKitWebProcess"):
            found.append(pid)
    return found


class SiteWindowRecoveryTest(harness.WispletTestCase):
    def kill_web_process(self, run):
        """Kills the web process of the run's page, as the system does when memory runs out."""
        pids = wait_for(lambda: child_web_processes(run), what="the page's web process")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: not set(pids) & set(child_web_processes(run)), what="it to end")

    def test_a_page_whose_web_process_dies_comes_back_then_shows_a_message(self):
        run = self.start_run("recover.html")
        window = run.main_window()
        self.assertEqual(self.site.wait_report("recover"), "alive")

        # Once: the page is loaded again, and its window.external answers again.
        self.kill_web_process(run)
        wait_for(lambda: len(self.site.reports("recover")) == 2, what="the page to come back")
        self.assertEqual(self.site.reports("recover")[1], "alive")
        self.assertEqual(self.site.targets().count("/recover.html"), 2)

        # Again within a minute: a message instead of yet another load.
        self.kill_web_process(run)
        wait_for(lambda: window.name() == "The page stopped - Wisplets",
                 what="the message, got caption %r" % window.name())
        stays(lambda: self.site.targets().count("/recover.html") == 2, what="no third load")

        # Its link loads the page once more.
        window.key("Tab")
        window.key("Return")
        wait_for(lambda: len(self.site.reports("recover")) == 3, what="the link to load the page")
        self.assertEqual(self.site.reports("recover")[2], "alive")
        self.assertIsNone(run.process.poll())
        self.exit_by_keyboard(run, window)

    def test_two_hundred_popups_one_after_another_leave_a_working_page(self):
        # Each popup closed before the next opens, and all of them left open.
        for query in ("n=200&close=1", "n=200"):
            with self.subTest(query=query):
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                run = self.start_run("popup-chain.html?" + query,
                                     home=tempfile.mkdtemp(dir=self.folder))
                window = run.main_window()
                # A generous limit: a page that hangs sends nothing at all.
                done = self.site.wait_report("chain-done", timeout=240)
                self.assertEqual(done, "all:200:chain-200")
                self.assertEqual(self.site.targets().count("/popup-chain-child.html?i=200"), 1)
                self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
