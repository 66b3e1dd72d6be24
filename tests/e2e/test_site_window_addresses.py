"""End-to-end tests of the addresses a site window loads: addresses without a scheme, the
blank page as a Wisplet's address, and where a page may send its window. The real program
under Xvfb and openbox, with a loopback web site that is also the service host."""

import os
import tempfile
import time
import unittest
import urllib.parse

import harness
from harness import wait_for, wisplet_value

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


def cpu_seconds(pids):
    """The processor time (user and system) the processes have used so far, in seconds."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime and stime
    return total / ticks


class SiteWindowAddressTest(harness.WispletTestCase):
    def fresh_site(self):
        """A site of its own for one case, so that its request log is the case's alone."""
        self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
        self.addCleanup(self.site.stop)

    def run_in_own_home(self):
        return self.new_run(tempfile.mkdtemp(dir=self.folder))

    # --- addresses without a scheme -------------------------------------------------------

    def test_an_address_without_a_scheme_opens_the_site(self):
        for form in ("wisplets://%s/site.html", "%s/site.html"):
            with self.subTest(form=form):
                self.fresh_site()
                address = form % self.site.host
                run = self.run_in_own_home().start(address)
                window = run.main_window()
                self.assertEqual(self.site.wait_report("loaded"), self.site.url("site.html"))
                wait_for(lambda: window.name() == "Test Site - Wisplets",
                         what="the page's title in the caption, got %r" % window.name())
                # The Wisplet is named after the address as it was given.
                self.assertEqual(wisplet_value(run, address, "url"), address)
                self.exit_by_keyboard(run, window)

    def test_a_relative_address_line_is_read_against_the_starting_folder(self):
        folder = tempfile.mkdtemp(dir=self.folder)
        with open(os.path.join(folder, "local.html"), "w") as f:
            f.write("<title>Local Page</title><script>new Image().src = 'http://%s/report/"
                    "local?' + encodeURIComponent(location.href);</script>" % self.site.host)
        with open(os.path.join(folder, "local.wsp.js"), "w") as f:
            f.write("// @url local.html\n// @name Local\n")
        run = self.new_run().start("local.wsp.js", cwd=folder)
        window = run.main_window()
        self.assertEqual(self.site.wait_report("local"),
                         "file://" + os.path.join(folder, "local.html"))
        self.exit_by_keyboard(run, window)

    # --- the blank page as the address ----------------------------------------------------

    def test_a_blank_address_leaves_the_program_idle(self):
        extension = os.path.join(self.folder, "blank.wsp.js")
        with open(extension, "w") as f:
            f.write("// @url about:blank\n// @name Blank\n")
        for address in ("about:blank", "ABOUT:BLANK#top", extension):
            with self.subTest(address=address):
                run = self.run_in_own_home().start(address)
                window = run.main_window()
                time.sleep(2)  # past the start-up's own work
                pids = run.web_processes()
                before = cpu_seconds(pids)
                time.sleep(3)
                used = cpu_seconds(pids) - before
                # Loading the blank page again and again keeps the processes busy (well over a
                # second of processor time in three); an idle window uses next to none.
                self.assertLess(used, 0.75, "processor time used while idle")
                self.exit_by_keyboard(run, window)

    # --- where a page may send its window -------------------------------------------------

    def test_a_web_wisplets_page_cannot_make_the_window_show_a_local_file(self):
        for target in ("file:///etc/passwd", "FILE:///etc/hostname", "/etc/passwd"):
            with self.subTest(target=target):
                self.fresh_site()
                page = "navigate-away.html?to=" + urllib.parse.quote(target, safe="")
                run = self.run_in_own_home().start(self.site.url(page))
                window = run.main_window()
                self.assertEqual(self.site.wait_report("asked"), "returned")
                # The later "javascript:" address still runs in the page itself.
                self.assertEqual(self.site.wait_report("where"), self.site.url(page))
                self.assertEqual(window.name(), "Navigate Away - Wisplets")
                self.exit_by_keyboard(run, window)

    def test_a_web_wisplets_page_may_navigate_to_web_addresses(self):
        page = "navigate-away.html?to=" + urllib.parse.quote(self.site.url("site.html"), safe="")
        run = self.start_run(page)
        window = run.main_window()
        self.assertEqual(self.site.wait_report("loaded"), self.site.url("site.html"))
        self.exit_by_keyboard(run, window)

    def test_a_local_wisplets_page_may_still_show_local_files(self):
        self.site.add_file(
            "second.html", "<script>new Image().src = 'http://%s/report/second?' + "
            "encodeURIComponent(location.href);</script>" % self.site.host)
        second_file = "file://" + os.path.join(self.site.root, "second.html")
        first_file = "file://" + os.path.join(self.site.root, "navigate-away.html")
        run = self.new_run().start(first_file + "?to=" + urllib.parse.quote(second_file, safe=""))
        window = run.main_window()
        self.assertEqual(self.site.wait_report("second"), second_file)
        self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
