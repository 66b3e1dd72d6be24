"""End-to-end tests of muting a Wisplet's notification popups through the real program: the
"Mute notifications" check entry of the window menu (clicked in the menu the item exports to a
stand-in panel on the suite's private session bus), the stored value it keeps, and the
desktop's do-not-disturb (GNOME's show-banners, from a GSettings key file in the run's home).
A page's notify goes out either way; only the popup (watched through xdotool and the report
its page sends when it shows) tells whether it was shown."""

import os
import subprocess
import unittest

import harness
from harness import stays, wait_for
from test_tray import Gio, Panel, StandInWatcher, find_entry

from harness import tearDownModule  # noqa: F401  (the module's desktop)

POPUP_NAME = "Wisplets notification"


def setUpModule():
    if Gio is None:
        raise unittest.SkipTest("no GLib for Python (python3-gi)")
    harness.module_desktop()


def toggle_state(node, label):
    for _, props, children in node[2]:
        if props.get("label") == label:
            return props.get("toggle-type"), props.get("toggle-state")
    return None


class MuteTest(harness.WispletTestCase):
    def popups(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", POPUP_NAME],
                             env=harness.DESKTOP.env, capture_output=True, text=True).stdout
        return out.split()

    def notify(self, text):
        """The page calls notify with `text`; returns once the call was made."""
        self.site.add_file("notify.txt", text)
        wait_for(lambda: text + " ok" in self.site.reports("called"),
                 what="the page's notify call %r (saw %r)" % (text, self.site.reports("called")))

    def assert_shown(self, text):
        wait_for(lambda: text in self.site.reports("shown"), what="the popup %r shown" % text)

    def assert_not_shown(self, text):
        stays(lambda: text not in self.site.reports("shown") and not self.popups(),
              seconds=2.5, what="no popup for %r" % text)

    def test_the_menus_mute_entry_silences_the_pages_popups_and_is_remembered(self):
        watcher = StandInWatcher(harness.DESKTOP.env)
        self.addCleanup(watcher.stop)
        run = self.start_run("mute.html")
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        layout = panel.open_menu()
        self.assertEqual(toggle_state(layout, "Mute notifications"), ("checkmark", 0))
        self.assertEqual(layout[2][-1][1].get("label"), "Mute notifications", "the last entry")
        self.notify("first")
        self.assert_shown("first")
        # Its content reports before its window is on screen: wait for the window to come and
        # go, so that it cannot be taken for a popup of the muted call below.
        wait_for(self.popups, timeout=20, what="the first popup on screen")
        wait_for(lambda: not self.popups(), timeout=20, what="the first popup gone")

        panel.click(find_entry(layout, "Mute notifications"))
        wait_for(lambda: harness.wisplet_value(run, run.address, "muted") == "yes",
                 what="the muted value stored")
        self.assertEqual(toggle_state(panel.open_menu(), "Mute notifications"),
                         ("checkmark", 1))
        self.notify("muted")
        self.assert_not_shown("muted")
        self.exit_by_keyboard(run)

        # Still muted in the next run; unmuting removes the value and popups show again.
        run = self.start_run("mute.html")
        panel = Panel(harness.DESKTOP.bus_address, wait_for(
            lambda: watcher.items()[1:] and watcher.items()[-1:], what="the new item")[0])
        self.notify("muted again")
        self.assert_not_shown("muted again")
        layout = panel.open_menu()
        self.assertEqual(toggle_state(layout, "Mute notifications"), ("checkmark", 1))
        panel.click(find_entry(layout, "Mute notifications"))
        wait_for(lambda: harness.wisplet_value(run, run.address, "muted") is None,
                 what="the muted value removed")
        self.notify("back")
        self.assert_shown("back")
        self.exit_by_keyboard(run)

    def test_the_desktops_do_not_disturb_silences_the_pages_popups(self):
        source = Gio.SettingsSchemaSource.get_default()
        if not source or not source.lookup("org.gnome.desktop.notifications", True):
            self.skipTest("no GNOME notification settings (gsettings-desktop-schemas)")
        run = self.new_run()
        settings = os.path.join(run.config, "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as keyfile:
            keyfile.write("[org/gnome/desktop/notifications]\nshow-banners=false\n")
        run.env["GSETTINGS_BACKEND"] = "keyfile"
        run.start(self.site.url("mute.html"))
        self.notify("quiet")
        self.assert_not_shown("quiet")
        self.exit_by_keyboard(run)


if __name__ == "__main__":
    unittest.main()
