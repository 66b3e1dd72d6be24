"""End-to-end tests of each Wisplet's own storage: two Wisplets of one site keep two sets of
cookies, a "storage" value shares another Wisplet's, and a Wisplet stored by an earlier version
keeps the shared storage it signed in with. The real program in one host process under Xvfb,
the real settings store and WebKit's own cookie files, and a loopback site."""

import hashlib
import os
import signal
import sqlite3
import stat
import time
import unittest

import harness
from harness import wait_for, wisplet_key

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


# Reports the cookies the page sees, then leaves one naming the Wisplet that set it.
WHO_PAGE = """<!DOCTYPE html>
<html><head><title>Who</title><script src="report.js"></script></head>
<body><script>
var who = location.search.substring(5);
report('cookies-' + who, document.cookie || 'none');
document.cookie = 'who' + who + '=' + who + '; max-age=86400; path=/';
</script></body></html>
"""


# Reports the cookies the page sees, then leaves a session cookie (one without an expiry).
SESSION_PAGE = """<!DOCTYPE html>
<html><head><title>Session</title><script src="report.js"></script></head>
<body><script>
report('session', document.cookie || 'none');
document.cookie = 'sid=abc; path=/';
</script></body></html>
"""


def key_name(address):
    return hashlib.md5(address.encode("latin-1")).hexdigest()


class StorageTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.site.add_file("who.html", WHO_PAGE)
        self.site.add_file("session.html", SESSION_PAGE)

    def session_file(self, address):
        return self.data_folder(key_name(address), "session-cookies.txt")

    def visit_session_page(self, visit):
        """Opens the session page as a Wisplet, and ends it by its Exit; returns what the
        page saw and the run."""
        run = self.new_run().start(self.site.url("session.html"))
        window = run.main_window()
        wait_for(lambda: len(self.site.reports("session")) >= visit, what="visit %d" % visit)
        self.exit_by_keyboard(run, window)
        return self.site.reports("session")[visit - 1], run

    def address(self, who):
        return self.site.url("who.html?who=" + who)

    def open(self, who, host=None):
        """Opens the Wisplet `who`: as the host when `host` is None, else handed to it."""
        run = self.new_run().start(self.address(who))
        if host is not None:
            self.assertEqual(run.wait_exit(timeout=30), 0, run.program_output())
        return run

    def cookies_seen(self, who, visit=1):
        wait_for(lambda: len(self.site.reports("cookies-" + who)) >= visit,
                 what="visit %d of %s" % (visit, who))
        return self.site.reports("cookies-" + who)[visit - 1]

    def end(self, host):
        os.kill(host.process.pid, signal.SIGTERM)
        host.wait_exit(timeout=30)

    def set_value(self, who, name, data):
        result = self.new_run().store_value("add", wisplet_key(self.address(who)), "/v", name,
                                            "/t", "REG_SZ", "/d", data, "/f")
        self.assertEqual(result.returncode, 0, result.stderr)

    def data_folder(self, *names):
        return os.path.join(self.home, ".local", "share", "wisplets", *names)

    def test_two_wisplets_of_one_site_keep_their_own_cookies_and_may_share(self):
        host = self.open("one")
        self.assertEqual(self.cookies_seen("one"), "none")
        self.open("two", host)
        self.assertEqual(self.cookies_seen("two"), "none", "two saw the cookie of one")
        # Each storage in its own folders, for the user alone.
        for folder in (self.data_folder(), self.data_folder(key_name(self.address("one"))),
                       os.path.join(self.home, ".cache", "wisplets",
                                    key_name(self.address("two")))):
            wait_for(lambda: os.path.isdir(folder), what=folder)
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)
        self.end(host)

        # Two shares one's storage from its next start, beside one's own window.
        self.set_value("two", "storage", key_name(self.address("one")))
        host = self.open("one")
        self.assertEqual(self.cookies_seen("one", 2), "whoone=one")
        self.open("two", host)
        # One's cookie, not the one two left in its own storage before.
        self.assertEqual(self.cookies_seen("two", 2), "whoone=one")
        self.end(host)

    def test_a_bad_storage_value_leaves_the_wisplet_its_own(self):
        host = self.open("one")
        self.cookies_seen("one")
        self.end(host)
        self.set_value("two", "storage", key_name(self.address("one")))
        self.set_value("four", "storage", key_name(self.address("three")))
        cases = [
            ("a chain", key_name(self.address("two"))),
            ("no such Wisplet", "0123456789abcdef0123456789abcdef"),
            ("itself", key_name(self.address("three"))),
            ("a loop", key_name(self.address("four"))),
        ]
        for visit, (what, value) in enumerate(cases, start=1):
            self.set_value("three", "storage", value)
            host = self.open("three")
            self.assertEqual(self.cookies_seen("three", visit),
                             "none" if visit == 1 else "whothree=three", what)
            self.end(host)
            self.assertIn("it keeps its own storage", host.program_output(), what)

    def test_a_restore_adds_only_cookies_the_jar_lacks(self):
        address = self.site.url("session.html")
        folder = self.data_folder(key_name(address))
        os.makedirs(folder)
        self.write_cookie_database(os.path.join(folder, "cookies.sqlite"), "sid", "persistent")
        with open(self.session_file(address), "w", encoding="utf-8") as f:
            f.write("wisplets-session-cookies 1\n127.0.0.1\t/\tsid\tstale\tL\n"
                    "127.0.0.1\t/\tother\tkept\tL\nend\n")
        seen, _ = self.visit_session_page(1)
        self.assertEqual(sorted(seen.split("; ")), ["other=kept", "sid=persistent"])

    def write_cookie_database(self, path, name, value):
        """A cookie database as WebKit keeps it, with one cookie that lasts a day."""
        database = sqlite3.connect(path)
        database.execute(
            "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT,"
            " path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER,"
            " isHttpOnly INTEGER, sameSite INTEGER)")
        database.execute(
            "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, isSecure,"
            " isHttpOnly, sameSite) VALUES (?, ?, '127.0.0.1', '/', ?, ?, 0, 0, 0)",
            (name, value, int(time.time()) + 86400, int(time.time())))
        database.commit()
        database.close()

    def test_a_wisplet_stored_before_keeps_the_shared_storage_of_its_sign_in(self):
        # What an earlier version left: the Wisplet's key without "storage", and its sign-in in
        # the one shared cookie file.
        self.set_value("old", "url", self.address("old"))
        os.makedirs(self.data_folder(), exist_ok=True)
        self.write_cookie_database(self.data_folder("cookies.sqlite"), "login", "kept")

        host = self.open("old")
        self.assertEqual(self.cookies_seen("old"), "login=kept")
        self.assertEqual(harness.wisplet_value(self.new_run(), self.address("old"), "storage"),
                         "shared")
        # A Wisplet stored now has storage of its own.
        self.open("new", host)
        self.assertEqual(self.cookies_seen("new"), "none")
        self.assertIsNone(harness.wisplet_value(self.new_run(), self.address("new"), "storage"))
        self.end(host)

    def test_without_a_host_a_second_process_never_opens_a_storage_in_use(self):
        def start_alone():
            run = self.new_run()
            run.env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
            return run.start(self.address("one"))

        first = start_alone()
        self.assertEqual(self.cookies_seen("one"), "none")
        second = start_alone()
        wait_for(lambda: len(self.site.reports("cookies-one")) >= 2, what="the second window")
        # The second window ran without the storage (so it did not see the first's cookie)...
        self.assertEqual(self.site.reports("cookies-one")[1], "none")
        self.assertIn("Another process of this program uses the Wisplet's storage",
                      second.program_output())
        self.end(second)
        self.end(first)
        # ... and nothing the first kept was lost.
        third = self.open("one")
        self.assertEqual(self.cookies_seen("one", 3), "whoone=one")
        self.end(third)

    def test_a_session_cookie_survives_exit_unless_the_wisplet_says_no(self):
        address = self.site.url("session.html")
        self.assertEqual(self.visit_session_page(1)[0], "none")
        path = self.session_file(address)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        with open(path, encoding="utf-8") as f:
            self.assertIn("\tsid\tabc\t", f.read())
        self.assertEqual(self.visit_session_page(2)[0], "sid=abc")

        # Turned off, the kept file is neither restored nor written again.
        self.set_value_of(address, "keep_session", "no")
        os.utime(path, (0, 0))
        self.assertEqual(self.visit_session_page(3)[0], "none")
        self.assertEqual(os.stat(path).st_mtime, 0)

    def test_a_bad_session_cookie_file_is_left_out(self):
        address = self.site.url("session.html")
        self.visit_session_page(1)
        path = self.session_file(address)
        with open(path, encoding="utf-8") as f:
            good = f.read()
        bad_files = [
            ("cut short", good[:-3].encode()),
            ("not ours", b"# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tevil\n"),
            ("50 MB", good.encode() + b"x" * (50 << 20)),
        ]
        for visit, (what, content) in enumerate(bad_files, start=2):
            with open(path, "wb") as f:
                f.write(content)
            seen, run = self.visit_session_page(visit)
            self.assertEqual(seen, "none", what)
            self.assertIn("session cookie file", run.program_output(), what)
            self.assertNotIn("abc", run.program_output(), "a cookie reached the log")
            # The exit wrote a good file again.
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), good, what)

    def set_value_of(self, address, name, data):
        result = self.new_run().store_value("add", wisplet_key(address), "/v", name,
                                            "/t", "REG_SZ", "/d", data, "/f")
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
