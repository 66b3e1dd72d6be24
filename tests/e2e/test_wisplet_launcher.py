"""End-to-end tests of each Wisplet's own launcher and window class: taskbars group a window
under the installed desktop entry whose StartupWMClass names its class. The real program under
Xvfb with a loopback site, and desktop-file-validate on the entry it installs."""

import configparser
import hashlib
import os
import shutil
import subprocess
import unittest

import harness
from harness import wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


TITLED_PAGE = """<!DOCTYPE html>
<html><head><title>%s</title><script src="report.js"></script></head>
<body><script>report('up-%s', '1');</script></body></html>
"""


def read_entry(path):
    parser = configparser.RawConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


class WispletLauncherTest(harness.WispletTestCase):
    def entry_path(self, address):
        key = hashlib.md5(address.encode("latin-1")).hexdigest()
        return os.path.join(self.home, ".local", "share", "applications",
                            "wisplets-%s.desktop" % key), "wisplets-" + key

    def window_class(self, window):
        out = window._run("xprop", "-id", window.id, "WM_CLASS")
        return [part.strip().strip('"') for part in out.partition("=")[2].split(",")]

    def test_each_wisplet_window_carries_the_class_its_installed_entry_names(self):
        inbox = self.site.add_file("inbox.html", TITLED_PAGE % ("(3) Inbox", "inbox"))
        news = self.site.add_file("news.html", TITLED_PAGE % ("News", "news"))
        host = self.new_run().start(inbox)
        self.site.wait_report("up-inbox")
        handed = self.new_run().start(news)
        self.assertEqual(handed.wait_exit(timeout=30), 0, handed.program_output())
        self.site.wait_report("up-news")

        classes = {}
        for address, name in ((inbox, "Inbox"), (news, "News")):
            path, window_class = self.entry_path(address)
            # The learned name reaches the entry; an unread count is no part of it.
            wait_for(lambda: os.path.exists(path) and read_entry(path).get("Name") == name,
                     what="the entry of " + name)
            entry = read_entry(path)
            self.assertEqual(entry["StartupWMClass"], window_class)
            self.assertIn(address, entry["Exec"])
            self.assertEqual(oct(os.stat(path).st_mode & 0o777), "0o644")
            if shutil.which("desktop-file-validate"):
                result = subprocess.run(["desktop-file-validate", path], capture_output=True,
                                        text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout.strip(), "", "validator hints")
            self.assertEqual(harness.wisplet_value(self.new_run(), address, "name"), name)
            classes[name] = window_class

        windows = wait_for(lambda: len(host.windows(visible_only=True)) >= 2 and
                           host.windows(visible_only=True), what="both windows")
        seen = {w.name(): self.window_class(w) for w in windows}
        self.assertEqual(seen.get("(3) Inbox - Wisplets"), [classes["Inbox"]] * 2, seen)
        self.assertEqual(seen.get("News - Wisplets"), [classes["News"]] * 2, seen)


if __name__ == "__main__":
    unittest.main()
