"""End-to-end tests of the update check and the update dialog: the real program under Xvfb and
openbox, a loopback web site that is also the service host (its file client/version.php is the
version reply), the real settings store and a recording default browser."""

import os
import subprocess
import time
import unittest

import harness
from harness import stays, wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)
from test_site_window import install_recording_browser, read_text

MAGIC = "{0123ABCD-4567-89EF-0123-456789ABCDEF}"
VERSION_TARGET = "/client/version.php?v=1.92b&bwf=0&m=0123abcd456789ef0123456789abcdef"
TITLE = "Software Update"
NEWER = ("<?xml version=\"1.0\"?>\n<version>\n  <cur>1.93b</cur>\n"
         "  <message>Faster\tpages and\tfewer crashes.</message>\n"
         "  <url>%s</url>\n</version>\n")


class UpdateTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        os.makedirs(os.path.join(self.site.root, "client"), exist_ok=True)
        self.record = os.path.join(self.folder, "browser-record.txt")

    def reply(self, text):
        self.site.add_file("client/version.php", text)

    def prepared_run(self, home=None):
        """A run whose store has a machine id, whose default browser records what it is given,
        and whose debug log shows what the dialog says."""
        run = self.new_run(home)
        run.env["G_MESSAGES_DEBUG"] = "wisplets"
        result = run.store_value("add", r"HKCU\Software\Veltrix\Wisplets", "/v", "magic",
                                 "/d", MAGIC, "/f")
        self.assertEqual(result.returncode, 0, result.stderr)
        install_recording_browser(run, self.record)
        return run

    def version_requests(self):
        return [t for t in self.site.targets() if t.startswith("/client/version.php")]

    def stamp(self, run):
        for _, values in harness.query(run, r"HKCU\Software\Veltrix\Wisplets", "/v",
                                       "last_update_check"):
            if "last_update_check" in values:
                kind, data = values["last_update_check"]
                self.assertEqual(kind, "REG_DWORD")
                return int(data, 0)
        return None

    def set_stamp(self, run, value):
        result = run.store_value("add", r"HKCU\Software\Veltrix\Wisplets", "/v",
                                 "last_update_check", "/t", "REG_DWORD", "/d", str(value), "/f")
        self.assertEqual(result.returncode, 0, result.stderr)

    def dialogs(self, run):
        return [w for w in run.windows(visible_only=True) if w.name() == TITLE]

    def wait_dialog(self, run):
        return wait_for(lambda: (self.dialogs(run) or [None])[0], what="the update dialog")

    def screenshot(self, window, name):
        """The dialog as it looks, in the build folder, for a person to look at."""
        folder = os.path.join(harness.build_dir(), "screenshots")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        subprocess.run(["import", "-window", window.id, path], env=window.env,
                       capture_output=True, timeout=30)
        return path

    def test_the_first_start_checks_and_the_dialog_installs_from_the_web_address(self):
        download = self.site.url("download.html")
        self.reply(NEWER % download)
        run = self.prepared_run().start(self.site.url("site.html"))
        dialog = self.wait_dialog(run)
        self.assertEqual(self.version_requests(), [VERSION_TARGET])
        self.assertIn('the update dialog shows "An update is available - 1.93b"',
                      wait_for(lambda: "update dialog shows" in run.program_output()
                               and run.program_output(), what="the dialog's log line"))
        self.assertIsNotNone(self.stamp(run), "the check stored its time")
        self.site.wait_report("loaded")
        if os.path.exists("/usr/bin/import"):
            time.sleep(0.5)  # the dialog's first frame
            self.screenshot(dialog, "update-dialog.png")

        # A later start of another Wisplet is handed to the host, which does not check again.
        other = self.new_run()
        other.start(self.site.url("site.html?second"))
        self.assertEqual(other.wait_exit(timeout=20), 0, other.program_output())
        wait_for(lambda: len(self.site.reports("loaded")) >= 2, what="the second Wisplet")
        stays(lambda: len(self.version_requests()) == 1, what="one version request")

        # Install has the focus: Enter opens the address in the default browser and closes the
        # dialog; the Wisplets go on.
        dialog.key("Return")
        self.assertEqual(wait_for(lambda: read_text(self.record), what="the browser").split(),
                         [download])
        wait_for(lambda: not self.dialogs(run), what="the dialog to close")
        self.assertIsNone(run.process.poll())

    def test_later_escape_and_the_close_box_close_the_dialog_and_open_nothing(self):
        ways = {
            # Tab moves the focus from Install to Later, whose button Enter then presses.
            "later": lambda dialog: (dialog.key("Tab"), dialog.key("Return")),
            "escape": lambda dialog: dialog.key("Escape"),
            "close box": lambda dialog: dialog.close_box(),
        }
        self.reply(NEWER % self.site.url("download.html"))
        for name, close in ways.items():
            with self.subTest(name):
                run = self.prepared_run(os.path.join(self.folder, "home-" + name.replace(" ", "-")))
                run.start(self.site.url("site.html"))
                dialog = self.wait_dialog(run)
                stamp = wait_for(lambda: self.stamp(run), what="the stored time")
                close(dialog)
                wait_for(lambda: not self.dialogs(run), what="the dialog to close")
                stays(lambda: not os.path.exists(self.record), seconds=1.0,
                      what="nothing opened")
                self.assertIsNone(run.process.poll(), "the Wisplet goes on")
                self.assertEqual(self.stamp(run), stamp, "closing leaves the stored time")
                run.stop()

    def test_a_reply_that_is_not_a_web_address_opens_nothing(self):
        self.reply(NEWER % "file:///etc/passwd")
        run = self.prepared_run().start(self.site.url("site.html"))
        dialog = self.wait_dialog(run)
        dialog.key("Return")
        wait_for(lambda: not self.dialogs(run), what="the dialog to close")
        stays(lambda: not os.path.exists(self.record), seconds=1.5, what="nothing opened")
        self.assertIsNone(run.process.poll())

    def test_the_throttle_holds_an_hour_across_starts(self):
        self.reply(NEWER % self.site.url("download.html"))
        first = self.prepared_run().start(self.site.url("site.html"))
        self.wait_dialog(first)
        first.stop()
        # Checked just now: the next start within the hour sends no version request.
        loads = len(self.site.reports("loaded"))
        second = self.new_run().start(self.site.url("site.html"))
        second.main_window()
        wait_for(lambda: len(self.site.reports("loaded")) > loads, what="the second load")
        stays(lambda: len(self.version_requests()) == 1, seconds=2.0, what="no second check")
        self.assertFalse(self.dialogs(second))
        second.stop()
        # An hour and a second later it checks again.
        self.set_stamp(second, int(time.time()) - 3601)
        third = self.new_run().start(self.site.url("site.html"))
        self.wait_dialog(third)
        self.assertEqual(len(self.version_requests()), 2)

    def test_the_startup_job_does_not_check_and_a_later_start_does(self):
        run = self.prepared_run()
        key = harness.wisplet_key(self.site.url("site.html"))
        for value, data in (("url", self.site.url("site.html")), ("startup", "yes")):
            result = run.store_value("add", key, "/v", value, "/d", data, "/f")
            self.assertEqual(result.returncode, 0, result.stderr)
        self.reply(NEWER % self.site.url("download.html"))
        run.start("-startup")
        self.site.wait_report("loaded")
        stays(lambda: not self.version_requests(), seconds=2.0, what="no check at start-up")
        self.assertIsNone(self.stamp(run))
        later = self.new_run()
        later.start(self.site.url("site.html?later"))
        self.assertEqual(later.wait_exit(timeout=20), 0, later.program_output())
        self.wait_dialog(run)
        self.assertEqual(self.version_requests(), [VERSION_TARGET])

    def test_long_texts_keep_the_dialog_on_the_screen(self):
        # The message and the version come from the reply: however long they are, the dialog
        # stays its size and Install still works.
        self.reply("<version><cur>1.93%s</cur><message>%s</message><url>%s</url></version>"
                   % ("b" * 5000, "Much news. " * 20000, self.site.url("download.html")))
        run = self.prepared_run().start(self.site.url("site.html"))
        dialog = self.wait_dialog(run)
        time.sleep(0.5)  # the dialog's first frame
        left, top, right, bottom = dialog.outer_rect()
        self.assertLessEqual(right - left, 800)
        self.assertLessEqual(bottom - top, 400)
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        if os.path.exists("/usr/bin/import"):
            self.screenshot(dialog, "update-dialog-long-texts.png")
        dialog.key("Return")
        wait_for(lambda: read_text(self.record), what="the browser")

    def test_replies_without_a_newer_version_show_nothing(self):
        nested = "<a>" * 100000 + "<version><cur>1.92</cur></version>"
        laughs = ('<!DOCTYPE version [<!ENTITY a "aaaaaaaaaa">'
                  + "".join('<!ENTITY %s "%s">' % (chr(c), ("&%s;" % chr(c - 1)) * 10)
                            for c in range(ord("b"), ord("k")))
                  + ']><version><cur>&j;</cur></version>')
        replies = {
            "latest": "<version><cur>1.92</cur><url>http://x/</url></version>",
            "not xml": "Service temporarily unavailable",
            "deeply nested": nested,
            "entities": laughs,
        }
        for name, text in replies.items():
            with self.subTest(name):
                self.reply(text)
                before = len(self.version_requests())
                run = self.prepared_run(os.path.join(self.folder, "home-" + name.replace(" ", "-")))
                run.start(self.site.url("site.html"))
                run.main_window()
                wait_for(lambda: len(self.version_requests()) > before, what="the check")
                stays(lambda: not self.dialogs(run) and run.process.poll() is None,
                      seconds=1.5, what="no dialog and no crash")
                run.stop()


if __name__ == "__main__":
    unittest.main()
