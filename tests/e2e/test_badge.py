"""End-to-end tests of the unread badge through the real program: a page whose title gains and
loses a count ("(3) x", then "x") sets and clears the count on the dock (the
com.canonical.Unity.LauncherEntry signal on the suite's private session bus, read by
dbus-monitor) and on the tray icon (the item's pixels, read by a stand-in panel)."""

import re
import subprocess
import threading
import unittest

import harness
from harness import stays, wait_for
from test_tray import Gio, Panel, StandInWatcher

from harness import tearDownModule  # noqa: F401  (the module's desktop)

# The badge's patch: strongly red pixels, which the program's own icon has few of.
def badge_pixels(pixmaps):
    width, height, pixels = max(pixmaps, key=lambda p: p[0] * p[1])
    count = 0
    for i in range(0, width * height * 4, 4):
        a, r, g, b = pixels[i:i + 4]
        if a > 200 and r > 180 and g < 70 and b < 70:
            count += 1
    return count, width * height


def setUpModule():
    if Gio is None:
        raise unittest.SkipTest("no GLib for Python (python3-gi)")
    harness.module_desktop()


class DockMonitor:
    """dbus-monitor on the suite's bus, collecting the LauncherEntry updates it sees as
    (application uri, count, count visible)."""

    UPDATE = re.compile(r'string "(application://[^"]*)"')

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["dbus-monitor", "--address", harness.DESKTOP.bus_address,
             "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"],
            env=env, stdout=subprocess.PIPE, text=True)
        self.updates = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        current = None
        key = None
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("signal "):
                current = None
                continue
            match = self.UPDATE.search(line)
            if match and current is None:
                current = {"uri": match.group(1)}
                continue
            if current is None:
                continue
            key_match = re.match(r'string "([^"]*)"', line)
            if key_match and key is None:
                key = key_match.group(1)
                continue
            value = re.match(r"variant\s+(int64|boolean)\s+(\S+)", line)
            if value and key:
                current[key] = int(value.group(2)) if value.group(1) == "int64" \
                    else value.group(2) == "true"
                key = None
                if "count" in current and "count-visible" in current:
                    self.updates.append((current["uri"], current["count"],
                                         current["count-visible"]))
                    current = None

    def stop(self):
        harness.kill_tree(self.process)
        self.process.stdout.close()


class BadgeTest(harness.WispletTestCase):
    def test_a_count_in_the_title_sets_and_clears_the_dock_count_and_the_tray_badge(self):
        watcher = StandInWatcher(harness.DESKTOP.env)
        self.addCleanup(watcher.stop)
        dock = DockMonitor(harness.DESKTOP.env)
        self.addCleanup(dock.stop)
        self.site.add_file("title.txt", "Plain")
        run = self.start_run("badge.html")
        self.site.wait_report("title")
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        plain_pixmap = panel.property("IconPixmap")
        plain_red, _ = badge_pixels(plain_pixmap)
        entry = "application://wisplets-%s.desktop" % harness.wisplet_key(
            run.address).rsplit("\\", 1)[1]

        cases = [
            # (title, dock update expected, badge drawn)
            ("(3) x", (entry, 3, True), True),
            ("x", (entry, 0, False), False),
            ("[250] Chat", (entry, 250, True), True),
            ("(250)Chat", (entry, 0, False), False),
        ]
        for title, update, badged in cases:
            with self.subTest(title=title):
                self.site.add_file("title.txt", title)
                wait_for(lambda: title in self.site.reports("title"), what="the new title")
                wait_for(lambda: dock.updates[-1:] == [update],
                         what="the dock's update %r (saw %r)" % (update, dock.updates[-3:]))
                if badged:
                    red, area = wait_for(
                        lambda: (lambda r: r if r[0] > plain_red + r[1] // 20 else None)(
                            badge_pixels(panel.property("IconPixmap"))),
                        what="the badge drawn onto the tray icon")
                    self.assertGreater(red, area // 8, "a patch a reader can see")
                else:
                    wait_for(lambda: panel.property("IconPixmap") == plain_pixmap,
                             what="the icon back as it was")
                self.assertEqual(panel.property("ToolTip")[2], title + " - Wisplets")
        # A title with the same count sends nothing new.
        updates = len(dock.updates)
        self.site.add_file("title.txt", "Plain again")
        wait_for(lambda: "Plain again" in self.site.reports("title"), what="the new title")
        stays(lambda: len(dock.updates) == updates, seconds=1.0, what="no new update")
        self.exit_by_keyboard(run)


if __name__ == "__main__":
    unittest.main()
