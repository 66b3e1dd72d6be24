"""End-to-end tests of the notification-area icon in a real XEmbed tray (Debian's trayer) on a
desktop of its own: the icon embeds, a click hides and shows the window, a double click ends
where it started, a right click opens the window menu; a tray that starts after the Wisplet
gets the icon, and one that ends gives a hidden window back to the taskbar. The test writes a screenshot of the icon
with its open menu into the build folder (tray-menu-screenshot.png).
"""

import os
import shutil
import subprocess
import time
import unittest

import harness
from harness import stays, wait_for
from test_tray import popup_menu, site_window, wm_state, xdotool

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


@unittest.skipUnless(shutil.which("trayer") and shutil.which("import"),
                     "needs trayer and ImageMagick's import")
class XEmbedTrayTest(harness.WispletTestCase):
    def start_trayer(self):
        trayer = subprocess.Popen(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", "32", "--SetDockType", "true", "--transparent", "false",
             "--tint", "0xdddddd"],
            env=harness.DESKTOP.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(harness.kill_tree, trayer)
        wait_for(lambda: panel_window(harness.DESKTOP.env), what="trayer's panel")
        return trayer

    def test_a_tray_that_starts_later_takes_the_icon_and_one_that_ends_gives_it_back(self):
        env = harness.DESKTOP.env
        run = self.start_run("tray-menu.html")
        window = site_window(run)
        self.site.wait_report("menu")
        window.key("Escape")
        wait_for(lambda: wm_state(window) == "Iconic", what="minimised to the taskbar")
        trayer = self.start_trayer()
        wait_for(lambda: embedded_icon(env), what="the icon in the late tray")
        wait_for(lambda: wm_state(window) == "", what="the minimised window hidden now")
        # The tray ends: the hidden window would be lost, so it is back on the taskbar.
        harness.kill_tree(trayer)
        wait_for(lambda: wm_state(window) == "Iconic", what="back on the taskbar")
        xdotool(env, "windowactivate", "--sync", window.id)
        wait_for(window.viewable, what="the window restored")
        self.exit_by_keyboard(run, window)

    def test_icon_embeds_in_trayer_clicks_toggle_and_right_click_shows_the_menu(self):
        env = harness.DESKTOP.env
        self.start_trayer()
        run = self.new_run()
        run.env["G_MESSAGES_DEBUG"] = "wisplets"
        run.start(self.site.url("tray-menu.html"))
        window = site_window(run)
        self.site.wait_report("menu")
        # trayer grows its panel for the icon and moves it: the place counts once it holds.
        places = []

        def settled():
            places.append(embedded_icon(env))
            return places[-1] if len(places) > 3 and places[-1] and \
                len(set(places[-4:])) == 1 else None

        icon, x, y, _, _ = wait_for(settled, interval=0.2, what="the icon settled in the tray")

        def click(*buttons):
            # Relative to the icon's window, wherever the panel has put it by now.
            xdotool(env, "mousemove", "--window", icon, str(x), str(y), "click", *buttons)

        click("1")
        try:
            wait_for(lambda: not window.viewable(), what="hidden by a click")
        except AssertionError as error:
            raise AssertionError("%s; the program said:\n%s" % (error, run.program_output()))
        # A second press within GTK's double-click time (400 ms) would be a double click, which
        # toggles twice.
        time.sleep(0.6)
        click("1")
        wait_for(window.viewable, what="back by a click")
        # A double click: hidden on the press, back on the double click.
        time.sleep(0.6)
        click("--repeat", "2", "--delay", "80", "1")
        wait_for(window.viewable, what="back after the double click")
        stays(window.viewable, seconds=1.0, what="back where it started")
        # With the icon in a tray, Escape minimises the window and hides it.
        window.key("Escape")
        wait_for(lambda: not window.viewable() and wm_state(window) == "", what="hidden")
        time.sleep(0.6)
        click("1")
        wait_for(window.viewable, what="back by a click")

        click("3")
        wait_for(lambda: popup_menu(run), what="the menu")
        screenshot = os.path.join(harness.build_dir(), "tray-menu-screenshot.png")
        stays(lambda: popup_menu(run), seconds=0.5, what="the menu open")
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        xdotool(env, "key", "Down", "Return")
        self.assertEqual(self.site.wait_report("chosen"), "A")
        self.exit_by_keyboard(run, window)


def panel_window(env):
    """trayer's panel window once it is mapped, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "panel"], env=env,
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def embedded_icon(env):
    """The window of the icon embedded in trayer's panel and its centre within that window, or
    None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                          text=True).stdout.splitlines()
    for index, line in enumerate(tree):
        if '("panel" "trayer")' not in line:
            continue
        depth = len(line) - len(line.lstrip())
        for child in tree[index + 1:]:
            if child.strip() and len(child) - len(child.lstrip()) <= depth:
                break
            # 0x2200003 (has no name): ()  24x24+4+4  +1260+996
            parts = child.split()
            sizes = [p for p in parts if p[0].isdigit() and "x" in p and "+" in p]
            places = [p for p in parts if p.startswith("+") and p.count("+") == 2]
            if not sizes or not places:
                continue
            width, height = (int(v) for v in sizes[0].split("+")[0].split("x"))
            left, top = (int(v) for v in places[-1][1:].split("+"))
            # The icon's own window (GtkStatusIcon's plug), once the tray has embedded it.
            # (The tree lists it as soon as it is reparented, before the tray maps it.)
            if '("wisplets"' in child and 8 <= width <= 64 and 8 <= height <= 64 and \
                    harness.Window(env, parts[0]).viewable():
                return (parts[0], width // 2, height // 2, left, top)
    return None
