"""End-to-end tests of the notification-area icon and the window menu through the real program:
a StatusNotifierItem taken by a stand-in panel watcher on the suite's private session bus (the
test plays the panel: it reads the item's properties, calls Activate and reads and clicks the
exported menu), and the window without any tray. The page tray-menu.html gives the menu the entries A, a separator and B (greyed); choosing
an entry reports it to the loopback site. The XEmbed tray is test_tray_xembed's.

Control is held for the menu through the X test extension (`xdotool keydown ctrl`), which is
what the program reads when the panel announces that it is about to show the menu.
"""

import os
import subprocess
import sys
import threading
import time
import unittest

import harness
from harness import stays, wait_for

from harness import tearDownModule  # noqa: F401  (the module's desktop)

try:
    import gi  # noqa: F401
except ImportError:
    # Debian's python3-gi, for a Python of the same version installed elsewhere.
    sys.path.append("/usr/lib/python3/dist-packages")
try:
    from gi.repository import Gio, GLib
except ImportError:
    Gio = None

WATCHER = os.path.join(harness.HERE, "sni_watcher.py")
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
FIXED_ENTRIES = ["Wisplet Preferences (grey)", "Create Desktop Shortcut", "Exit", "-",
                 "Mute notifications"]
PAGE_ENTRIES = ["A", "-", "B (grey)", "-"]
DEVELOPER = ["Developer >", "  Clear this Wisplet's Preferences", "  Open Debug console"]


def setUpModule():
    if Gio is None:
        raise unittest.SkipTest("no GLib for Python (python3-gi)")
    harness.module_desktop()


class StandInWatcher:
    """sni_watcher.py on the suite's bus; its output lines are collected as they come."""

    def __init__(self, env, host=True):
        command = [sys.executable, WATCHER] + ([] if host else ["--no-host"])
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_for(lambda: "ready" in self.lines, timeout=20, what="the stand-in watcher")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def items(self):
        return [line[len("item "):] for line in self.lines if line.startswith("item ")]

    def wait_items(self, count, timeout=30):
        return wait_for(lambda: len(self.items()) >= count and self.items(), timeout=timeout,
                        what="%d item(s) registered" % count)

    def stop(self):
        harness.kill_tree(self.process)
        self.process.stdout.close()


class Panel:
    """What a panel does with an item, through a connection of the test's own."""

    def __init__(self, bus_address, service):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        slash = service.index("/")
        self.name, self.path = service[:slash], service[slash:]

    def call(self, path, interface, method, parameters, reply=None):
        result = self.bus.call_sync(self.name, path, interface, method, parameters,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result else None

    def property(self, name):
        return self.call(self.path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ITEM, name)), "(v)")[0]

    def activate(self):
        self.call(self.path, ITEM, "Activate", GLib.Variant("(ii)", (100, 1000)))

    def context_menu(self):
        self.call(self.path, ITEM, "ContextMenu", GLib.Variant("(ii)", (100, 1000)))

    def open_menu(self):
        """The panel announces the menu and reads it: the layout as (id, properties, children)."""
        menu = self.property("Menu")
        self.call(menu, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        return self.layout()

    def layout(self):
        menu = self.property("Menu")
        _, root = self.call(menu, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                            "(u(ia{sv}av))")
        return root

    def click(self, item_id):
        self.call(self.property("Menu"), MENU, "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))


def menu_lines(node, indent=""):
    """The entries of a dbusmenu layout, one line each, as tests/unit renders them."""
    lines = []
    for _, props, children in node[2]:
        if props.get("type") == "separator":
            lines.append(indent + "-")
            continue
        text = props.get("label", "") + ("" if props.get("enabled", True) else " (grey)")
        if props.get("children-display") == "submenu":
            lines.append(indent + text + " >")
            lines.extend(menu_lines((0, props, children), indent + "  "))
        else:
            lines.append(indent + text)
    return lines


def find_entry(node, label):
    for item_id, props, children in node[2]:
        if props.get("label") == label:
            return item_id
        found = find_entry((item_id, props, children), label)
        if found is not None:
            return found
    return None


def wm_state(window):
    """"Normal", "Iconic" or "" (withdrawn: hidden), from the window's WM_STATE."""
    out = window._run("xprop", "-id", window.id, "WM_STATE")
    for line in out.splitlines():
        if "window state:" in line:
            state = line.split(":", 1)[1].strip()
            return "" if state == "Withdrawn" else state
    return ""


def site_window(run, title="Tray Menu"):
    """The run's site window, known by its page's title: the XEmbed icon is a window of the
    program too."""
    return wait_for(lambda: next((w for w in run.windows(visible_only=True)
                                  if title in w.name()), None), what="the site window")


def xdotool(env, *arguments):
    subprocess.run(["xdotool"] + list(arguments), env=env, capture_output=True)


class TrayTest(harness.WispletTestCase):
    def start_watcher(self, host=True):
        watcher = StandInWatcher(harness.DESKTOP.env, host=host)
        self.addCleanup(watcher.stop)
        return watcher

    def start_wisplet(self):
        run = self.start_run("tray-menu.html")
        window = site_window(run)
        self.site.wait_report("menu")
        return run, window

    def hidden(self, window):
        return not window.viewable() and wm_state(window) == ""

    def test_item_has_its_tooltip_icon_and_id_and_activate_toggles_the_window(self):
        watcher = self.start_watcher()
        run, window = self.start_wisplet()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        wait_for(lambda: panel.property("ToolTip")[2] == "Tray Menu - Wisplets",
                 what="the page's title as the tooltip")
        pixmaps = panel.property("IconPixmap")
        self.assertTrue(pixmaps, "the item has an image")
        width, height, pixels = pixmaps[0]
        self.assertGreater(width, 0)
        self.assertEqual(len(pixels), width * height * 4, "ARGB32, four bytes a pixel")
        self.assertTrue(any(pixels[i] for i in range(0, len(pixels), 4)), "not all transparent")
        self.assertEqual(panel.property("Id"),
                         "wisplets-" + harness.wisplet_key(run.address).rsplit("\\", 1)[1])
        self.assertEqual(panel.property("ItemIsMenu"), False)

        panel.activate()
        wait_for(lambda: self.hidden(window), what="the window hidden")
        wait_for(lambda: self.site.reports("visible")[-1:] == ["false"], what="visible false")
        panel.activate()
        wait_for(window.viewable, what="the window back")
        wait_for(lambda: self.site.reports("visible")[-1:] == ["true"], what="visible true")

        # With a panel showing the icon, Escape minimises the window and hides it.
        window.key("Escape")
        wait_for(lambda: self.hidden(window), what="the window hidden by Escape")
        panel.activate()
        wait_for(window.viewable, what="the window back")
        self.exit_by_keyboard(run, window)
        wait_for(lambda: any(line.startswith("gone ") for line in watcher.lines) or
                 run.process.poll() is not None, what="the item gone with the program")

    def test_exported_menu_reads_as_built_with_and_without_control_and_runs_the_choice(self):
        watcher = self.start_watcher()
        run, window = self.start_wisplet()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        env = harness.DESKTOP.env
        self.assertEqual(menu_lines(panel.open_menu()), PAGE_ENTRIES + FIXED_ENTRIES)
        xdotool(env, "keydown", "ctrl")
        try:
            with_control = menu_lines(panel.open_menu())
        finally:
            xdotool(env, "keyup", "ctrl")
        self.assertEqual(with_control, PAGE_ENTRIES + DEVELOPER + FIXED_ENTRIES)
        layout = panel.open_menu()
        self.assertEqual(menu_lines(layout), PAGE_ENTRIES + FIXED_ENTRIES)

        # A greyed entry sent anyway does nothing; A runs its action.
        panel.click(find_entry(layout, "B"))
        panel.click(find_entry(layout, "A"))
        self.assertEqual(self.site.wait_report("chosen"), "A")
        stays(lambda: self.site.reports("chosen") == ["A"], seconds=1.0, what="only A chosen")
        # "Exit" from the panel's menu ends the Wisplet like Ctrl+Q.
        panel.click(find_entry(panel.open_menu(), "Exit"))
        self.assertEqual(run.wait_exit(), harness.EXIT_CODE)

    def test_a_panel_asking_the_item_for_its_menu_gets_the_programs_own(self):
        watcher = self.start_watcher()
        run, window = self.start_wisplet()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        panel.context_menu()
        # The GTK menu has the keyboard: the first entry is A.
        menu = wait_for(lambda: popup_menu(run), what="the menu")
        self.assertTrue(menu)
        xdotool(harness.DESKTOP.env, "key", "Down", "Return")
        self.assertEqual(self.site.wait_report("chosen"), "A")
        self.exit_by_keyboard(run, window)

    def test_without_any_tray_minimising_keeps_the_window_on_the_taskbar(self):
        run, window = self.start_wisplet()
        window.key("Escape")
        wait_for(lambda: wm_state(window) == "Iconic", what="the window minimised")
        wait_for(lambda: self.site.reports("visible")[-1:] == ["false"], what="visible false")
        stays(lambda: wm_state(window) == "Iconic", seconds=1.0, what="still on the taskbar")
        # The close box does the same; the window comes back as any minimised window does.
        xdotool(harness.DESKTOP.env, "windowactivate", "--sync", window.id)
        wait_for(window.viewable, what="the window restored")
        window.close_box()
        wait_for(lambda: wm_state(window) == "Iconic", what="minimised by the close box")
        xdotool(harness.DESKTOP.env, "windowactivate", "--sync", window.id)
        wait_for(window.viewable, what="the window restored")
        self.exit_by_keyboard(run, window)

    def test_f10_and_shift_f10_open_the_window_menu_at_the_window(self):
        run, window = self.start_wisplet()
        for key in ("F10", "shift+F10"):
            with self.subTest(key=key):
                count = len(self.site.reports("chosen"))
                window.key(key)
                wait_for(lambda: popup_menu(run), what="the menu")
                xdotool(harness.DESKTOP.env, "key", "Down", "Return")
                wait_for(lambda: len(self.site.reports("chosen")) > count, what="A chosen")
                self.assertEqual(self.site.reports("chosen")[-1], "A")
        self.exit_by_keyboard(run, window)

    def test_a_watcher_that_comes_later_gets_the_item_and_then_hides_minimised_windows(self):
        run, window = self.start_wisplet()
        window.key("Escape")
        wait_for(lambda: wm_state(window) == "Iconic", what="minimised without a tray")
        # A watcher without a host shows nothing: the item waits.
        idle = self.start_watcher(host=False)
        stays(lambda: not idle.items(), seconds=1.0, what="no item for a watcher without host")
        idle.stop()
        watcher = self.start_watcher()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        wait_for(lambda: self.hidden(window), what="the minimised window hidden now")
        panel.activate()
        wait_for(window.viewable, what="the window back")
        # The panel goes away: a minimised window stays on the taskbar again.
        watcher.stop()
        window.key("Escape")
        wait_for(lambda: wm_state(window) == "Iconic", what="minimised to the taskbar")
        self.exit_by_keyboard(run, window)

    def test_each_wisplet_of_one_process_has_an_item_of_its_own(self):
        watcher = self.start_watcher()
        first = self.start_run("tray-menu.html")
        site_window(first)
        second = self.new_run().start(self.site.url("retitle.html"))
        self.assertEqual(second.wait_exit(), 0, "handed to the running host")
        items = watcher.wait_items(2)
        panels = [Panel(harness.DESKTOP.bus_address, item) for item in items]
        ids = [panel.property("Id") for panel in panels]
        self.assertEqual(len(set(ids)), 2, "an Id each")
        # The first Wisplet exits; the process lives on with the second, whose item stays,
        # while the first one's item says it is passive and answers no more.
        first_id = "wisplets-" + harness.wisplet_key(first.address).rsplit("\\", 1)[1]
        self.assertIn(first_id, ids)
        gone, kept = (panels if ids[0] == first_id else panels[::-1])
        site_window(first).key("ctrl+q")
        wait_for(lambda: not item_answers(gone), what="the first item gone")
        self.assertIn(kept.property("Id"), ids)
        self.assertIsNone(first.process.poll(), "the host still runs the second Wisplet")


def item_answers(panel):
    """Whether `panel`'s item still answers."""
    try:
        panel.property("Id")
        return True
    except GLib.Error:
        return False


def popup_menu(run):
    """The id of a mapped menu window of the run's process (GTK marks its menus with the window
    type POPUP_MENU), or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(run.process.pid)],
                         env=run.env, capture_output=True, text=True).stdout
    for window_id in out.split():
        kind = subprocess.run(["xprop", "-id", window_id, "_NET_WM_WINDOW_TYPE"], env=run.env,
                              capture_output=True, text=True).stdout
        if "POPUP_MENU" in kind and harness.Window(run.env, window_id).viewable():
            return window_id
    return None


if __name__ == "__main__":
    unittest.main()
