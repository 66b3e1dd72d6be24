"""End-to-end tests of a page's downloads: links of a loopback page are downloaded into the
private home's download folder, and the program's own popup says each one is saved."""

import os
import subprocess
import sys
import threading
import unittest
import urllib.parse

import harness
from harness import wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

POPUP_NAME = "Wisplets notification"
HERE = os.path.dirname(os.path.abspath(__file__))

# (file on the site, its content, the link's download attribute (None: none, the server's
# name is used), the final name expected in the download folder: None for one that fails). A
# "report.txt" of the user's is in the folder beforehand.
CASES = [
    ("report.txt", "the page's report\n" * 5000, "", "report (1).txt"),
    # A second one of that name gets the next number; neither overwrites.
    ("other.txt", "another report\n", "report.txt", "report (2).txt"),
    # An empty file is still saved, complete at 0 bytes.
    ("empty.bin", "", "", "empty.bin"),
    # A name that climbs out of the folder stays inside it.
    ("climb.txt", "climbing\n", "../../climbed.txt", "climbed.txt"),
    # The server announces 200000 bytes and closes after half: no file, neither unfinished
    # nor under the final name.
    ("broken?size=200000&sent=100000", None, "broken.bin", None),
    # A type the view cannot show, without `download`: saved too, not dropped. It is a
    # navigation until the view turns it into a download, and a click after it could stop it
    # first on a busy machine, so it is the last one.
    ("raw.bin", "raw bytes\n", None, "raw.bin"),
]


def page_downloading(cases):
    links = "\n".join(
        '<a class="d" href="%s"%s>%s</a>' % (
            path, "" if name is None else ' download="%s"' % name, path)
        for path, _, name, _ in cases)
    return """<!DOCTYPE html>
<html><head><title>Downloads</title><script src="report.js"></script></head><body>
%s
<script>
// One click at a time: a navigation of the page stops the one before it while it is still
// being turned into a download.
window.onload = function () {
  const links = Array.from(document.querySelectorAll('a.d'));
  function next() {
    if (!links.length) { report('clicked', 'ok'); return; }
    links.shift().click();
    setTimeout(next, 400);
  }
  next();
};
</script></body></html>""" % links


class DownloadTest(harness.WispletTestCase):
    def popups(self, env):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", POPUP_NAME],
                             env=env, capture_output=True, text=True).stdout
        return out.split()

    def test_downloads_land_complete_under_unique_names_and_popups_appear(self):
        for path, content, _, _ in CASES:
            if content is not None:
                self.site.add_file(path, content)
        address = self.site.add_file("downloads.html", page_downloading(CASES))
        run = self.new_run()
        folder = os.path.join(run.home, "Downloads")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "report.txt"), "w") as mine:
            mine.write("the user's own\n")
        run.start(address)
        window = run.main_window()
        self.assertEqual(self.site.wait_report("clicked"), "ok")

        expected = {final: content for _, content, _, final in CASES if final}
        expected["report.txt"] = "the user's own\n"

        def landed():
            names = set(os.listdir(folder))
            return names if names == set(expected) else None

        try:
            wait_for(landed, timeout=30.0, what="every download in the folder")
        except AssertionError:
            raise AssertionError("the folder holds %r" % sorted(os.listdir(folder)))
        def read(name):
            with open(os.path.join(folder, name), encoding="utf-8") as saved:
                return saved.read()

        # The two "report.txt" downloads run at once: either may get either number.
        numbered = ["report (1).txt", "report (2).txt"]
        self.assertEqual(sorted(read(name) for name in numbered),
                         sorted(expected[name] for name in numbered))
        for name, content in expected.items():
            if name not in numbered:
                self.assertEqual(read(name), content, name)
        # Nothing was written beside the folder or above it.
        self.assertFalse(os.path.exists(os.path.join(run.home, "climbed.txt")))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(run.home), "climbed.txt")))
        # Each download says how it ended in a popup of its own; they are open together.
        wait_for(lambda: len(self.popups(run.env)) >= len(CASES), timeout=20.0,
                 what="a popup for each download")
        # By now every download has ended, the broken one too: nothing more came.
        self.assertEqual(set(os.listdir(folder)), set(expected))
        self.assertIn("The download of broken.bin failed", run.program_output())
        self.exit_by_keyboard(run, window)

    def test_tray_tooltip_shows_the_progress_then_the_title_again(self):
        # The tray tests' stand-in panel reads the icon's tooltip over the bus.
        import test_tray
        if test_tray.Gio is None:
            self.skipTest("no GLib for Python (python3-gi)")
        Panel, StandInWatcher = test_tray.Panel, test_tray.StandInWatcher
        watcher = StandInWatcher(harness.DESKTOP.env)
        self.addCleanup(watcher.stop)
        # 1000 bytes, one every 3 ms: WebKit holds the first 512 to sniff their type, then
        # about a second and a half of progress.
        address = self.site.add_file("downloads.html", page_downloading(
            [("trickle?size=1000&ms=3", None, "slow.bin", None)]))
        run = self.new_run().start(address)
        window = run.main_window()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        tips = []

        def tip_seen(text):
            def seen():
                tip = panel.property("ToolTip")[2]
                if not tips or tips[-1] != tip:
                    tips.append(tip)
                return text(tip)
            return seen

        try:
            wait_for(tip_seen(lambda tip: tip.startswith("Downloading slow.bin: ")
                              and tip.endswith("%") and tip != "Downloading slow.bin: 0%"),
                     timeout=20.0, what="the download's share in the tooltip")
            wait_for(tip_seen(lambda tip: tip == "Downloads - Wisplets"), timeout=20.0,
                     what="the title back in the tooltip, once the download ended")
        except AssertionError as error:
            raise AssertionError("%s; the tooltips were %r" % (error, tips))
        progress = [int(tip.rsplit(" ", 1)[1].rstrip("%")) for tip in tips
                    if tip.startswith("Downloading slow.bin: ")]
        self.assertEqual(progress, sorted(progress), tips)
        with open(os.path.join(run.home, "Downloads", "slow.bin"), "rb") as saved:
            self.assertEqual(len(saved.read()), 1000)
        self.exit_by_keyboard(run, window)

    def test_a_download_cut_short_by_exit_leaves_no_file(self):
        # The server sends 1000 of 100000 bytes and then waits: the download is under way when
        # the program exits.
        address = self.site.add_file("downloads.html", page_downloading(
            [("stall-body?size=100000&sent=1000", None, "cut.bin", None)]))
        run = self.new_run().start(address)
        window = run.main_window()
        folder = os.path.join(run.home, "Downloads")
        wait_for(lambda: os.path.exists(os.path.join(folder, "cut.bin.part")), timeout=20.0,
                 what="the unfinished file")
        self.exit_by_keyboard(run, window)
        self.assertEqual(os.listdir(folder), [])

    def test_show_in_folder_asks_the_file_manager_for_the_file(self):
        import test_tray
        if test_tray.Gio is None:
            self.skipTest("no GLib for Python (python3-gi)")
        lines = []
        manager = subprocess.Popen([sys.executable, os.path.join(HERE, "file_manager.py")],
                                   env=harness.DESKTOP.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(manager.stdout.close)
        self.addCleanup(harness.kill_tree, manager)
        reader = threading.Thread(target=lambda: lines.extend(l.strip() for l in manager.stdout),
                                  daemon=True)
        reader.start()
        wait_for(lambda: "ready" in lines, timeout=20.0, what="the stand-in file manager")
        self.site.add_file("notes.txt", "notes\n")
        address = self.site.add_file("downloads.html", page_downloading(
            [("notes.txt", None, "", None)]))
        run = self.new_run().start(address)
        window = run.main_window()
        popup = harness.Window(run.env, wait_for(lambda: self.popups(run.env), timeout=20.0,
                                                 what="the popup")[0])
        saved = os.path.join(run.home, "Downloads", "notes.txt")
        # "Show in Folder" sits on the second line, after "Open".
        wait_for(lambda: popup.info().get("Height") == "110", what="the popup fully shown")
        left = int(popup.info()["Absolute upper-left X"])
        top = int(popup.info()["Absolute upper-left Y"])
        subprocess.run(["xdotool", "mousemove", "--sync", str(left + 100), str(top + 46), "click",
                        "1"], env=run.env, capture_output=True)
        wait_for(lambda: any(line.startswith("show ") for line in lines), timeout=10.0,
                 what="a ShowItems call")
        self.assertEqual([line for line in lines if line.startswith("show ")],
                         ["show file://" + urllib.parse.quote(saved)])
        # The file was only shown, never opened, and the popup's page went nowhere.
        self.assertTrue(popup.viewable())
        self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
