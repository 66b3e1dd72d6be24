"""End-to-end tests of the manager dialog "My Wisplets" and its site list: the real program
under Xvfb and openbox with the module's private session bus, the real settings store (written
by wisplets-reg, as another process does) and a loopback web site that is also the service
host.

The list is read through what the program does: the debug log line the list writes whenever it
shows new rows ("the site list shows N rows"), the store it changes, the requests it makes and
the Wisplets that the keyboard opens from it (arrows move the selection, Enter opens, Shift+F10
opens the selected row's menu)."""

import os
import re
import socket
import subprocess
import threading
import time
import unittest

import harness
from harness import wait_for, stays

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

STORE = r"HKCU\Software\Veltrix\Wisplets\Wisplets"

PAGE = """<!DOCTYPE html>
<html><head><title>%(title)s</title></head><body><p>%(title)s</p></body></html>
"""

# The context menu's entries, counted from the top by the Down key.
MENU_OPEN, MENU_SHORTCUT, MENU_STARTUP, MENU_DELETE, MENU_ABOUT = 1, 2, 3, 4, 5
# After them (the separator is passed over): the storage's entries.
MENU_SHARE, MENU_DELETE_WITH_DATA = 6, 7
# Tab stops after the list, in reading order.
TABS_TO_ADDRESS = 3
TABS_TO_COMMENT = 5
TABS_TO_CHECK_FOR_UPDATES = 9


def install_recording_browser(run, record):
    """Makes a script that appends each address it is given to `record` the run's default web
    browser, so that no real browser starts."""
    script = os.path.join(run.home, "recorder.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % record)
    os.chmod(script, 0o700)
    applications = os.path.join(run.data, "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "recorder.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % script)
    with open(os.path.join(run.config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                "x-scheme-handler/https=recorder.desktop\n")


def key_name(letter):
    """A key name of 32 hexadecimal digits that sorts by `letter`."""
    return letter * 32


class ManagerTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.run_ = self.new_run()
        self.run_.env["G_MESSAGES_DEBUG"] = "wisplets"
        self.record = os.path.join(self.folder, "browser-record.txt")
        install_recording_browser(self.run_, self.record)
        self.pages = {}
        for name in ("one", "two", "three", "four"):
            self.pages[name] = self.site.add_file(name + ".html",
                                                  PAGE % {"title": name.capitalize()})

    # --- helpers ------------------------------------------------------------------------

    def add_wisplet(self, key, name, url):
        for value, data in (("name", name), ("url", url)):
            result = self.run_.store_value("add", STORE + "\\" + key, "/v", value, "/t",
                                           "REG_SZ", "/d", data, "/f")
            self.assertEqual(result.returncode, 0, result.stderr)

    def start_manager(self):
        self.run_.start(None)
        window = wait_for(
            lambda: [w for w in self.run_.windows(visible_only=True)
                     if w.name() == "My Wisplets"],
            what="the manager dialog")[0]
        return window

    def shown_rows(self):
        """The row counts the list has shown, in order."""
        return [int(n) for n in
                re.findall(r"the site list shows (\d+) rows", self.run_.program_output())]

    def wait_rows(self, count, timeout=10.0):
        try:
            wait_for(lambda: self.shown_rows() and self.shown_rows()[-1] == count,
                     timeout=timeout, what="%d rows" % count)
        except AssertionError:
            raise AssertionError("the list showed %r rows; output:\n%s"
                                 % (self.shown_rows(), self.run_.program_output()))

    def keys(self, *keys):
        """Types keys into whatever has the focus (a menu that is open keeps it)."""
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], env=self.run_.env,
                           capture_output=True)
            time.sleep(0.1)

    def focus(self, window):
        subprocess.run(["xdotool", "windowactivate", "--sync", window.id], env=self.run_.env,
                       capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", window.id], env=self.run_.env,
                       capture_output=True)

    def menu_command(self, window, row, entry):
        """Selects the row at index `row` and runs the menu entry `entry` on it."""
        self.focus(window)
        self.keys("Home", *(["Down"] * row))
        self.keys("shift+F10")
        time.sleep(0.5)
        self.keys(*(["Down"] * entry), "Return")

    def messages(self):
        return re.findall(r'the manager shows the message "([^"]*)"', self.run_.program_output())

    def opened_pages(self):
        return [target for target in self.site.targets()
                if target.lstrip("/").split("?")[0] in
                [name + ".html" for name in self.pages]]

    def browser_addresses(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().split()
        except OSError:
            return []

    def screenshot(self, window, name):
        path = os.path.join(harness.build_dir(), name)
        subprocess.run(["import", "-window", window.id, path], env=self.run_.env,
                       capture_output=True)
        return path

    def pixels(self, window):
        """The window's pixels: (width, height, bytes of RGB triples, row by row)."""
        data = subprocess.run(["import", "-window", window.id, "-depth", "8", "ppm:-"],
                              env=self.run_.env, capture_output=True).stdout
        # A binary PPM: "P6", width, height and the largest value, each followed by one blank,
        # then the pixels.
        fields = []
        at = 0
        while len(fields) < 4:
            end = at
            while data[end:end + 1] not in (b" ", b"\n", b"\t", b"\r"):
                end += 1
            fields.append(data[at:end])
            at = end + 1
        self.assertEqual(fields[0], b"P6")
        self.assertEqual(fields[3], b"255")
        width, height = int(fields[1]), int(fields[2])
        return width, height, data[at:at + width * height * 3]

    def pixel(self, picture, x, y):
        width, _, data = picture
        at = (y * width + x) * 3
        return tuple(data[at:at + 3])

    def find_pixel(self, picture, colour):
        """The first pixel of `colour`, scanning rows from the top; None when there is none."""
        width, height, data = picture
        at = data.find(bytes(colour))
        while at >= 0 and at % 3 != 0:
            at = data.find(bytes(colour), at + 1)
        return None if at < 0 else ((at // 3) % width, (at // 3) // width)

    def click(self, window, x, y, repeat=1, button=1):
        """Clicks at (x, y) of the window's own coordinates."""
        info = window.info()
        left = int(info["Absolute upper-left X"]) + x
        top = int(info["Absolute upper-left Y"]) + y
        subprocess.run(["xdotool", "mousemove", "--sync", str(left), str(top)],
                       env=self.run_.env, capture_output=True)
        subprocess.run(["xdotool", "click", "--repeat", str(repeat), "--delay", "80",
                        str(button)], env=self.run_.env, capture_output=True)

    # --- tests --------------------------------------------------------------------------

    def test_rows_are_drawn_in_their_colours_and_open_on_double_click(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.add_wisplet(key_name("b"), "Two", self.pages["two"])
        self.add_wisplet(key_name("c"), "Three", self.pages["three"])
        window = self.start_manager()
        self.wait_rows(4)
        time.sleep(0.5)
        picture = self.pixels(window)
        # The second row is the first light blue one; rows are 26 pixels high.
        second = self.find_pixel(picture, (235, 246, 255))
        self.assertIsNotNone(second, "no light blue row")
        left, top = second[0], second[1] - 26
        middle = left + 200
        self.assertEqual(self.pixel(picture, middle, top + 3), (255, 255, 255))
        self.assertEqual(self.pixel(picture, middle, top + 26 + 3), (235, 246, 255))
        self.assertEqual(self.pixel(picture, middle, top + 52 + 3), (255, 255, 255))
        # The link row: white, with its text in the link colour.
        self.assertEqual(self.pixel(picture, middle, top + 78 + 3), (255, 255, 255))
        link = self.find_pixel(picture, (0, 51, 204))
        self.assertIsNotNone(link, "no link text")
        self.assertTrue(top + 78 <= link[1] < top + 104, link)

        # A click selects the row under it: the darker blue, on an odd row as on an even one.
        for row in (1, 2):
            self.click(window, middle, top + 26 * row + 13)
            wait_for(lambda: self.pixel(self.pixels(window), middle, top + 26 * row + 3)
                     == (195, 217, 255), timeout=5, what="row %d selected" % row)
        self.assertEqual(self.pixel(self.pixels(window), middle, top + 26 + 3), (235, 246, 255))
        # A click on the link text opens the gallery.
        self.click(window, link[0], link[1])
        wait_for(lambda: self.browser_addresses() == [self.site.url("scripts?src=client-list")],
                 what="the gallery in the browser")
        # A double click far below the last row acts on the nearest row, "Get more...":
        # nothing opens.
        self.click(window, middle, top + 26 * 6, repeat=2)
        # A double click on the first row opens it.
        self.click(window, middle, top + 13, repeat=2)
        wait_for(lambda: "/one.html" in self.site.targets(), what="the first Wisplet")
        self.assertEqual(self.opened_pages(), ["/one.html"])
        self.assertEqual(len(self.browser_addresses()), 1)


    def test_lists_in_store_order_and_opens_the_selected_row(self):
        self.add_wisplet(key_name("c"), "Three", self.pages["three"])
        self.add_wisplet(key_name("a"), "One & Co", self.pages["one"])
        self.add_wisplet(key_name("b"), "Two " * 200, self.pages["two"])
        window = self.start_manager()
        self.wait_rows(4)  # three Wisplets and "Get more..."
        self.screenshot(window, "manager-screenshot.png")
        # The second row in the store's order is "b": Down from the first row, then Enter.
        self.focus(window)
        self.keys("Home", "Down", "Return")
        wait_for(lambda: "/two.html" in self.site.targets(), what="the second Wisplet")
        wait_for(lambda: [w for w in self.run_.windows(visible_only=True)
                          if w.name().startswith("Two")],
                 what="its window in the manager's process")
        # End reaches "Get more...": Enter there follows the link to the gallery.
        self.focus(window)
        self.keys("End", "Return")
        wait_for(lambda: self.browser_addresses() == [self.site.url("scripts?src=client-list")],
                 what="the gallery in the browser")
        self.assertEqual(self.opened_pages(), ["/two.html"])

    def test_picks_up_a_wisplet_another_process_adds(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        window = self.start_manager()
        self.wait_rows(2)
        self.add_wisplet(key_name("f"), "Four", self.pages["four"])
        self.wait_rows(3, timeout=10.0)
        # The new row is the last Wisplet, just above "Get more...".
        self.focus(window)
        self.keys("End", "Up", "Return")
        wait_for(lambda: "/four.html" in self.site.targets(), what="the new Wisplet")

    def test_empty_store_and_renames_are_not_a_change(self):
        window = self.start_manager()
        self.assertTrue(window.viewable())
        # No "Wisplets" key yet: no rows at all.
        self.wait_rows(0)
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.wait_rows(2)
        shown = len(self.shown_rows())
        # A rename alone is not shown until the count changes or an icon arrives.
        self.add_wisplet(key_name("a"), "Renamed", self.pages["one"])
        stays(lambda: len(self.shown_rows()) == shown, seconds=4.5, what="no repaint")

    def test_delete_removes_the_wisplet_and_keeps_its_icon_file(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.add_wisplet(key_name("b"), "Two", self.pages["two"])
        icons = os.path.join(self.run_.data, "Veltrix", "Wisplets", "icon-cache")
        os.makedirs(icons, exist_ok=True)
        icon = os.path.join(icons, key_name("a") + ".ico")
        with open(icon, "wb") as f:
            f.write(b"not an icon at all")
        window = self.start_manager()
        self.wait_rows(3)
        self.menu_command(window, 0, MENU_DELETE)
        self.wait_rows(2)
        keys = harness.wisplet_keys(self.run_)
        self.assertEqual([k.rsplit("\\", 1)[1] for k in keys], [key_name("b")])
        self.assertTrue(os.path.exists(icon))

    def test_share_sign_in_with_stores_the_other_wisplets_storage(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.add_wisplet(key_name("b"), "Two", self.pages["two"])
        window = self.start_manager()
        self.wait_rows(3)
        # The submenu: "Its Own Sign-ins" (in force), then "Two".
        self.focus(window)
        self.keys("Home", "shift+F10")
        time.sleep(0.5)
        self.keys(*(["Down"] * MENU_SHARE), "Right")
        time.sleep(0.3)
        self.keys("Down", "Return")
        wait_for(lambda: harness.query(self.run_, STORE + "\\" + key_name("a"), "/v", "storage"),
                 what="the stored choice")
        values = harness.query(self.run_, STORE + "\\" + key_name("a"), "/v", "storage")
        self.assertEqual(values[0][1]["storage"][1], key_name("b"))

    def test_delete_with_its_sign_ins_removes_its_storage_folders(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.add_wisplet(key_name("b"), "Two", self.pages["two"])
        folders = {}
        for letter in "ab":
            folders[letter] = [os.path.join(self.run_.data, "wisplets", key_name(letter)),
                               os.path.join(self.run_.env["XDG_CACHE_HOME"], "wisplets",
                                            key_name(letter))]
            for folder in folders[letter]:
                os.makedirs(os.path.join(folder, "localstorage"))
        window = self.start_manager()
        self.wait_rows(3)
        self.menu_command(window, 0, MENU_DELETE_WITH_DATA)
        self.wait_rows(2)
        self.assertEqual([k.rsplit("\\", 1)[1] for k in harness.wisplet_keys(self.run_)],
                         [key_name("b")])
        for folder in folders["a"]:
            self.assertFalse(os.path.exists(folder), folder)
        for folder in folders["b"]:
            self.assertTrue(os.path.isdir(folder), folder)

    def test_startup_toggle_stores_yes_then_the_empty_text(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        window = self.start_manager()
        self.wait_rows(2)
        key = STORE + "\\" + key_name("a")

        def startup():
            for _, values in harness.query(self.run_, key, "/v", "startup"):
                if "startup" in values:
                    return values["startup"][1]
            return None

        self.menu_command(window, 0, MENU_STARTUP)
        wait_for(lambda: startup() == "yes", what="startup yes")
        self.menu_command(window, 0, MENU_STARTUP)
        wait_for(lambda: startup() == "", what="an empty startup value")

    def test_about_this_wisplet_of_a_plain_site_says_so(self):
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        window = self.start_manager()
        self.wait_rows(2)
        self.menu_command(window, 0, MENU_ABOUT)
        wait_for(lambda: self.messages(), what="the message")
        self.assertTrue(self.messages()[0].startswith(
            "This Wisplet doesn't appear to be hosted on the WispletsHQ website,"))

    def test_feedback_sends_the_encoded_comment(self):
        window = self.start_manager()
        self.focus(window)
        self.keys(*(["Tab"] * TABS_TO_COMMENT))
        subprocess.run(["xdotool", "type", "--delay", "50", "a b&c"], env=self.run_.env,
                       capture_output=True)
        self.keys("Tab", "space")  # Yes
        target = "/feedback/feedback.php?src=ilike&comment=a%20b%26c"
        wait_for(lambda: target in self.site.targets(), what="the feedback request")
        # The box now holds "Thank You!", which a second vote sends.
        time.sleep(0.5)
        self.focus(window)
        self.keys("Tab", "space")  # No
        wait_for(lambda: "/feedback/feedback.php?src=menolike&comment=Thank%20You%21"
                 in self.site.targets(), what="the second vote")

    def test_the_dialog_keeps_working_while_the_service_host_stalls(self):
        # A service host that takes the request and does not answer until told to.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        listener.settimeout(0.2)  # so that the serving thread sees the release
        self.addCleanup(listener.close)
        received = []
        release = threading.Event()

        def hold(connection):
            with connection:
                received.append(connection.recv(4096))
                release.wait(60)

        def serve():
            # Every request is held: the start's own update check too.
            while not release.is_set():
                try:
                    connection, _ = listener.accept()
                except socket.timeout:
                    continue
                except OSError:
                    return
                connection.settimeout(None)
                threading.Thread(target=hold, args=(connection,), daemon=True).start()

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()

        def feedback():
            return [r for r in received if r.startswith(b"GET /feedback/")]

        self.addCleanup(release.set)
        self.run_.env["WISPLETS_SERVICE_HOST"] = "127.0.0.1:%d" % listener.getsockname()[1]
        window = self.start_manager()
        self.wait_rows(0)
        self.focus(window)
        self.keys(*(["Tab"] * TABS_TO_COMMENT))
        subprocess.run(["xdotool", "type", "--delay", "50", "slow"], env=self.run_.env,
                       capture_output=True)
        self.keys("Tab", "space")  # Yes
        wait_for(feedback, what="the feedback request")
        self.assertTrue(feedback()[0].startswith(
            b"GET /feedback/feedback.php?src=ilike&comment=slow "), feedback())
        # While the request waits, the dialog's loop goes on: the list still polls the store.
        self.add_wisplet(key_name("a"), "One", self.pages["one"])
        self.wait_rows(2)
        self.assertTrue(window.viewable())
        # Its input is held off meanwhile: Escape does not close it.
        self.focus(window)
        self.keys("Escape")
        stays(lambda: self.run_.process.poll() is None, seconds=1.0, what="the dialog open")
        release.set()
        thread.join(10)
        # Once the transfer has ended the dialog takes input again.
        time.sleep(1.0)
        self.focus(window)
        self.keys("Escape")
        self.assertEqual(self.run_.wait_exit(timeout=20), 0)

    def test_create_opens_the_typed_address_and_the_list_finds_it(self):
        window = self.start_manager()
        self.wait_rows(0)
        self.focus(window)
        self.keys(*(["Tab"] * TABS_TO_ADDRESS))
        # An empty box: Enter presses Create, which asks for an address.
        self.keys("Return")
        wait_for(lambda: self.messages(), what="the message")
        self.assertEqual(self.messages(), [
            "Please enter an address of a web-site or a Wisplet extension (.wspbox) in the URL box"])
        self.keys("Return")  # OK
        time.sleep(0.5)
        self.focus(window)
        subprocess.run(["xdotool", "type", "--delay", "20", self.pages["one"]],
                       env=self.run_.env, capture_output=True)
        self.keys("Return")
        wait_for(lambda: "/one.html" in self.site.targets(), what="the new Wisplet's page")
        # It opens in the manager's own process, and the list shows it at its next poll.
        wait_for(lambda: [w for w in self.run_.windows(visible_only=True)
                          if w.name().startswith("One")], what="its window")
        self.wait_rows(2)
        self.assertEqual(harness.wisplet_value(self.run_, self.pages["one"], "url"),
                         self.pages["one"])

    def check_for_updates(self, window):
        self.focus(window)
        self.keys(*(["Tab"] * TABS_TO_CHECK_FOR_UPDATES), "space")
        wait_for(lambda: any(t.startswith("/client/version.php?v=1.92b&bwf=0&m=")
                             for t in self.site.targets()), what="the version request")
        return wait_for(lambda: self.messages(), what="the update message")[-1]

    def test_check_for_updates_reports_the_latest_version(self):
        os.makedirs(os.path.join(self.site.root, "client"), exist_ok=True)
        self.site.add_file("client/version.php",
                           "<version><cur>1.92</cur><message>x</message><url>u</url></version>")
        window = self.start_manager()
        self.assertEqual(self.check_for_updates(window),
                         "You are running the latest version of Wisplets, yeeha!")

    def test_check_for_updates_reports_an_error_without_a_version(self):
        os.makedirs(os.path.join(self.site.root, "client"), exist_ok=True)
        self.site.add_file("client/version.php", "<html>no version here</html>")
        window = self.start_manager()
        self.assertEqual(self.check_for_updates(window),
                         "Error checking for updates, please try again later")

    def test_second_start_brings_the_manager_forward(self):
        window = self.start_manager()
        subprocess.run(["xdotool", "windowminimize", "--sync", window.id], env=self.run_.env,
                       capture_output=True)
        wait_for(lambda: not window.viewable(), what="the manager minimised")
        second = self.new_run()
        second.start(None)
        self.assertEqual(second.wait_exit(timeout=20), 0, second.program_output())
        wait_for(window.viewable, what="the manager shown again")
        managers = [w for w in self.run_.windows() if w.name() == "My Wisplets"]
        self.assertEqual(len(managers), 1)

    def test_escape_closes_the_manager_and_ends_the_program(self):
        window = self.start_manager()
        self.focus(window)
        self.keys("Escape")
        self.assertEqual(self.run_.wait_exit(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
