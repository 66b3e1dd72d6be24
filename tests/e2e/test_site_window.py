"""End-to-end tests of the site window: the real program under Xvfb and openbox, a loopback
web site that is also the service host, the real settings store, real windows."""

import os
import signal
import stat
import subprocess
import tempfile
import unittest

import harness
from harness import EXIT_CODE, stays, wait_for

DESKTOP = None


def setUpModule():
    global DESKTOP
    DESKTOP = harness.module_desktop(need_extension=False)


def tearDownModule():
    if DESKTOP:
        DESKTOP.stop()


class SiteWindowTest(harness.WispletTestCase):
    def start(self, page, home=None):
        return self.start_run(page, home)

    def stored(self, run, name):
        """A value of the one Wisplet key this run made ("dim", "name", ...)."""
        return harness.stored_value(run, name)

    def set_placement(self, run, page, text):
        """Stores a placement for the Wisplet of `page` by running it once and exiting."""
        first = run.start(self.site.url(page))
        window = first.main_window()
        wait_for(lambda: self.site.reports("loaded"), what="first load")
        self.exit_by_keyboard(first, window)
        key = harness.wisplet_keys(run)[0]
        result = run.store_value("add", key, "/v", "dim", "/d", text, "/f")
        self.assertEqual(result.returncode, 0, result.stderr)

    # --- start-up, title and name ------------------------------------------------------

    def test_start_loads_the_site_after_the_blank_page_and_asks_for_the_site_menu(self):
        run = self.start("site.html")
        address = self.site.url("site.html")
        self.assertEqual(self.site.wait_report("loaded"), address)
        targets = self.site.targets()
        self.assertIn("/client/get_site_menu.php?u=" + address, targets)
        # The site is loaded once, not again and again.
        self.assertEqual(targets.count("/site.html"), 1)
        window = run.main_window()
        self.assertTrue(window.viewable())

    def test_title_sets_the_caption_and_the_name_is_learned_once(self):
        run = self.start("retitle.html")
        window = run.main_window()
        wait_for(lambda: window.name() == "First Title - Wisplets", what="first caption")
        self.site.wait_report("retitled")
        wait_for(lambda: window.name() == "Second Title - Wisplets", what="second caption")
        self.assertEqual(self.stored(run, "name"), "First Title")
        self.exit_by_keyboard(run, window)
        self.assertEqual(self.stored(run, "name"), "First Title")

    def test_window_is_600_by_400_and_centred_at_first_start(self):
        run = self.start("site.html")
        window = run.main_window()
        self.site.wait_report("loaded")
        wait_for(lambda: window.outer_rect() == (340, 312, 940, 712),
                 what="centred 600x400 window, got %r" % (window.outer_rect(),))

    # --- placement ----------------------------------------------------------------------

    def test_exit_saves_the_placement_and_the_next_start_restores_it(self):
        cases = [
            ("-,100,120,700,520", False),
            ("x,150,100,850,600", True),
        ]
        for text, maximised in cases:
            with self.subTest(placement=text):
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                home = tempfile.mkdtemp(dir=self.folder)
                self.set_placement(self.new_run(home), "site.html", text)
                run = self.new_run(home)
                run.start(self.site.url("site.html"))
                window = run.main_window()
                left, top, right, bottom = [int(v) for v in text[2:].split(",")]
                if maximised:
                    wait_for(window.maximised, what="maximised window")
                else:
                    wait_for(lambda: window.outer_rect() == (left, top, right, bottom),
                             what="restored rectangle, got %r" % (window.outer_rect(),))
                self.exit_by_keyboard(run, window)
                self.assertEqual(self.stored(run, "dim"), text)

    def test_a_rectangle_off_every_monitor_is_ignored(self):
        home = os.path.join(self.folder, "home")
        self.set_placement(self.new_run(home), "site.html", "-,5000,5000,5600,5400")
        run = self.new_run(home)
        run.start(self.site.url("site.html"))
        window = run.main_window()
        left, top, right, bottom = window.outer_rect()
        self.assertLess(left, 1280)
        self.assertLess(top, 1024)
        self.assertGreater(right, 0)
        self.assertGreater(bottom, 0)
        self.exit_by_keyboard(run, window)
        self.assertNotEqual(self.stored(run, "dim"), "-,5000,5000,5600,5400")

    def test_maximising_by_the_caption_remembers_the_normal_rectangle(self):
        home = os.path.join(self.folder, "home")
        self.set_placement(self.new_run(home), "site.html", "-,200,150,800,550")
        run = self.new_run(home)
        run.start(self.site.url("site.html"))
        window = run.main_window()
        wait_for(lambda: window.outer_rect() == (200, 150, 800, 550), what="restored rectangle")
        # A double click on the caption, as a user maximises a window.
        subprocess.run(["xdotool", "mousemove", "400", "158", "click", "--repeat", "2",
                        "--delay", "80", "1"], env=run.env, capture_output=True)
        wait_for(window.maximised, what="maximised by the caption")
        self.exit_by_keyboard(run, window)
        self.assertEqual(self.stored(run, "dim"), "x,200,150,800,550")

    def test_a_site_cookie_survives_a_restart(self):
        home = os.path.join(self.folder, "home")
        first = self.start("cookie.html", home=home)
        window = first.main_window()
        self.assertEqual(self.site.wait_report("cookies"), "none")
        self.exit_by_keyboard(first, window)
        second = self.start("cookie.html", home=home)
        window = second.main_window()
        wait_for(lambda: len(self.site.reports("cookies")) == 2, what="second visit")
        self.assertEqual(self.site.reports("cookies")[1], "visit=1")
        self.exit_by_keyboard(second, window)

    # --- commands -----------------------------------------------------------------------

    # Without a tray on this desktop the window stays minimised on the taskbar; test_tray
    # covers the hiding where a tray shows its icon.
    def test_close_box_and_escape_minimise_the_main_window(self):
        for how in ("close box", "Escape"):
            with self.subTest(how=how):
                run = self.start("site.html", home=tempfile.mkdtemp(dir=self.folder))
                window = run.main_window()
                wait_for(lambda: "Test Site" in window.name(), what="site title")
                if how == "close box":
                    window.close_box()
                else:
                    window.key("Escape")
                wait_for(lambda: not window.viewable(), what="minimised window")
                self.assertIsNone(run.process.poll())
                os.kill(run.process.pid, signal.SIGTERM)
                self.assertEqual(run.wait_exit(), EXIT_CODE)

    def test_sigterm_and_sigint_save_the_placement_and_leave_no_process(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                run = self.start("opener.html?open=popup.html",
                                 home=tempfile.mkdtemp(dir=self.folder))
                run.main_window()
                # A popup window open at the end goes with the process.
                wait_for(lambda: len(run.windows(visible_only=True)) == 2, what="the popup")
                wait_for(run.web_processes, what="web processes of the run")
                os.kill(run.process.pid, number)
                self.assertEqual(run.wait_exit(), EXIT_CODE)
                self.assertEqual(self.stored(run, "dim"), "-,340,312,940,712")
                wait_for(lambda: not run.web_processes(), timeout=20,
                         what="web processes to end")

    # --- page requests ------------------------------------------------------------------

    def test_resize_to_sizes_the_outer_window_and_centres_it_and_move_to_does_nothing(self):
        # A size of its own, and the size the page has now: that too makes the window's outer
        # size (frame included) exactly the one asked for.
        for query in ("w=500&h=300", "current=1"):
            with self.subTest(query=query):
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                run = self.start("resize.html?" + query, home=tempfile.mkdtemp(dir=self.folder))
                window = run.main_window()
                width, height = [int(v) for v in self.site.wait_report("resizing").split("x")]
                # Centred in the screen's work area (1280 x 1024, no panels).
                left, top = (1280 - width) // 2, (1024 - height) // 2
                expected = (left, top, left + width, top + height)
                wait_for(lambda: window.outer_rect() == expected,
                         what="resized window %r, got %r" % (expected, window.outer_rect()))
                self.site.wait_report("moved")
                # The move has been asked for: the window must stay where it is.
                stays(lambda: window.outer_rect() == expected,
                      what="window in place after moveTo")
                os.kill(run.process.pid, signal.SIGTERM)
                self.assertEqual(run.wait_exit(), EXIT_CODE)

    def test_window_close_leaves_the_main_window_and_closes_a_popup(self):
        run = self.start("opener.html?close=1&open=popup.html%3Fclose%3D1")
        main = run.main_window()
        self.site.wait_report("closed-main")
        self.assertEqual(self.site.wait_report("opened"), "window")
        popup = self.wait_popup(run, main)
        self.site.wait_report("popup-closing")
        wait_for(lambda: not [w for w in run.windows() if w.id == popup.id],
                 what="the popup to close")
        self.assertTrue(main.viewable())
        self.assertIsNone(run.process.poll())
        self.exit_by_keyboard(run, main)

    def test_escape_and_the_close_box_close_a_popup(self):
        for how in ("close box", "Escape"):
            with self.subTest(how=how):
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                run = self.start("opener.html?open=popup.html",
                                 home=tempfile.mkdtemp(dir=self.folder))
                main = run.main_window()
                popup = self.wait_popup(run, main)
                self.site.wait_report("popup-loaded")
                if how == "close box":
                    popup.close_box()
                else:
                    popup.key("Escape")
                wait_for(lambda: not [w for w in run.windows() if w.id == popup.id],
                         what="the popup to close")
                # The main window is not minimised by a popup's command.
                self.assertTrue(main.viewable())
                self.exit_by_keyboard(run, main)

    def wait_popup(self, run, main):
        popup = wait_for(lambda: [w for w in run.windows(visible_only=True)
                                  if w.name() == "Popup Page - Wisplets"],
                         what="the popup window")[0]
        self.assertNotEqual(popup.id, main.id)
        return popup

    def test_a_popup_takes_the_size_its_opener_asked_for_and_is_centred(self):
        run = self.start("opener.html?open=popup.html&features=width%3D300%2Cheight%3D200")
        main = run.main_window()
        popup = wait_for(lambda: [w for w in run.windows(visible_only=True)
                                  if w.name() == "Popup Page - Wisplets"],
                         what="the popup window")[0]
        self.assertNotEqual(popup.id, main.id)

        def client_size():
            info = popup.info()
            return (int(info["Width"]), int(info["Height"]))

        wait_for(lambda: client_size() == (300, 200), what="popup page size, got %r"
                 % (client_size(),))
        left, top, right, bottom = popup.outer_rect()
        self.assertLessEqual(abs((left + right) // 2 - 640), 1)
        self.assertLessEqual(abs((top + bottom) // 2 - 512), 1)
        # The popup is no Wisplet of its own: the stored name stays the main page's.
        self.exit_by_keyboard(run, main)
        self.assertEqual(self.stored(run, "name"), "Opener")

    def test_a_new_window_of_another_host_goes_to_the_default_browser(self):
        run = self.new_run()
        record = os.path.join(self.folder, "browser-record.txt")
        install_recording_browser(run, record)
        other = "http://localhost:%d/popup.html" % self.site.port
        run.start(self.site.url("opener.html?open=" + other.replace(":", "%3A")))
        main = run.main_window()
        self.assertEqual(self.site.wait_report("opened"), "null")
        recorded = wait_for(lambda: read_text(record), what="the default browser to start")
        self.assertEqual(recorded.strip(), other)
        self.assertEqual([w.id for w in run.windows(visible_only=True)], [main.id])
        self.assertEqual(self.site.reports("popup-loaded"), [])
        self.exit_by_keyboard(run, main)

    def test_a_script_error_is_logged_without_a_dialog(self):
        # In the main window's page and in a popup's page (which has a view of its own).
        for page, windows in (("error.html", 1), ("opener.html?open=error.html", 2)):
            with self.subTest(page=page):
                run = self.start(page, home=tempfile.mkdtemp(dir=self.folder))
                run.main_window()
                log = wait_for(lambda: "wisplets test failure" in run.error_log()
                               and run.error_log(), what="the script error log")
                entry = log.replace("\r\n", "\n")
                self.assertIn("msg : Error: wisplets test failure\n", entry)
                self.assertIn("url : " + self.site.url("error.html") + "\n", entry)
                self.assertIn("line: 10\n", entry)
                # No dialog: only the site windows are there.
                self.assertEqual(len(run.windows(visible_only=True)), windows)
                os.kill(run.process.pid, signal.SIGTERM)
                self.assertEqual(run.wait_exit(), EXIT_CODE)

    def test_a_downloaded_extension_script_runs_only_with_consent(self):
        self.require_page_interface()
        # "No" is the default answer; the mnemonic of "Yes" agrees.
        for answer, runs in (("Return", False), ("alt+y", True)):
            with self.subTest(answer=answer):
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                extension = self.site.add_file(
                    "test.wisplets",
                    "// @url %s\n// @name Extension Test\nreport('extension-ran', 'yes');\n"
                    % self.site.url("site.html"))
                run = self.new_run(tempfile.mkdtemp(dir=self.folder))
                run.start(extension)
                main = run.main_window()
                question = wait_for(lambda: [w for w in run.windows(visible_only=True)
                                             if w.id != main.id and w.name() == "Wisplets"],
                                    what="the consent question")[0]
                question.key(answer)
                wait_for(lambda: not question.viewable(), what="the question to close")
                if runs:
                    self.site.wait_report("extension-ran")
                    self.assertIsNotNone(self.stored(run, "script_consent"))
                else:
                    stays(lambda: not self.site.reports("extension-ran"),
                          what="no extension script")
                    self.assertIsNone(self.stored(run, "script_consent"))
                self.exit_by_keyboard(run, main)

    def require_page_interface(self):
        extensions = os.path.join(harness.build_dir(), "lib", "wisplets", "web-extensions")
        if not os.path.isdir(extensions) or not os.listdir(extensions):
            self.skipTest("the web process extension is not built")

    def test_pages_see_the_page_interface_version(self):
        self.require_page_interface()
        run = self.start("external.html")
        window = run.main_window()
        self.assertEqual(self.site.wait_report("external"), "object:1.92b")
        self.exit_by_keyboard(run, window)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def install_recording_browser(run, record):
    """Makes a script that writes its arguments to `record` the run's default web browser."""
    script = os.path.join(run.home, "recorder.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && mv "%s.part" "%s"\n'
                % (record, record, record))
    os.chmod(script, stat.S_IRWXU)
    applications = os.path.join(run.data, "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % script)
    with open(os.path.join(run.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                "x-scheme-handler/https=recorder.desktop\n")


if __name__ == "__main__":
    unittest.main()
