"""End-to-end tests of notification popups: a page of the site window calls SSB.notify, and
the popup is watched from outside (xdotool, xwininfo) as it slides up out of the work area's
bottom-right corner, holds, and slides away; its page reports to the loopback site."""

import ctypes
import json
import subprocess
import time
import unittest

import harness
from harness import stays, wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

POPUP_NAME = "Wisplets notification"


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


IS_VIEWABLE = 2
SHAPE_BOUNDING = 0
SHAPE_INPUT = 2


class Geometry:
    """Reads a window's place and size with one XGetGeometry request, through libX11 (no X
    library for Python is installed): xwininfo asks for position and size in two requests, so
    a window that moves in between shows a mix of two steps. A popup is a child of the root
    window, so its position is in root coordinates."""

    _ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self, display_name):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x11.XSetErrorHandler.argtypes = [self._ERROR_HANDLER]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        # A window that is gone gives BadWindow, which must not end the test process.
        self._handler = self._ERROR_HANDLER(lambda display, event: 0)
        x11.XSetErrorHandler(self._handler)
        self.display = x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise AssertionError("cannot open the display " + display_name)

    def viewable(self, window_id):
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, int(window_id),
                                             ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def override_redirect(self, window_id):
        attributes = XWindowAttributes()
        self.x11.XGetWindowAttributes(self.display, int(window_id), ctypes.byref(attributes))
        return bool(attributes.override_redirect)

    def get(self, window_id):
        """(left, top, width, height) of a viewable window, or None."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.viewable(window_id):
            return None
        if not self.x11.XGetGeometry(self.display, int(window_id), ctypes.byref(root),
                                     ctypes.byref(x), ctypes.byref(y), ctypes.byref(width),
                                     ctypes.byref(height), ctypes.byref(border),
                                     ctypes.byref(depth)):
            return None
        return (x.value, y.value, width.value, height.value)

    def shape(self, window_id, kind):
        """The rectangles (x, y, width, height) of a window's shape: kind 0 the bounding shape
        (what is drawn), 2 the input shape (where the pointer hits it)."""
        xext = ctypes.CDLL("libXext.so.6")
        xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
        xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
        count, ordering = ctypes.c_int(), ctypes.c_int()
        rects = xext.XShapeGetRectangles(self.display, int(window_id), kind,
                                         ctypes.byref(count), ctypes.byref(ordering))
        found = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height)
                 for i in range(count.value)]
        if rects:
            self.x11.XFree(rects)
        return found

    def close(self):
        self.x11.XCloseDisplay(self.display)


def js(value):
    """`value` as a JavaScript literal that can stand inside an inline script element."""
    return json.dumps(value).replace("</", "<\\/")


def page_calling(calls, after=""):
    """A site page that makes the `notify` calls (JavaScript statements) once SSB is there,
    then reports "called"; `after` runs after that."""
    return """<!DOCTYPE html>
<html><head><title>Notifier</title><script src="report.js"></script></head><body>
<p id="state">waiting</p>
<script>
function go() {
  if (typeof SSB != 'object') { setTimeout(go, 50); return; }
  try {
%s
    report('called', 'ok');
  } catch (e) {
    report('called', 'threw ' + e.name + ': ' + e.message);
  }
%s
}
go();
</script></body></html>""" % (calls, after)


class NotifyTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.env = harness.DESKTOP.env
        self.x = Geometry(harness.DESKTOP.display)
        self.addCleanup(self.x.close)

    # --- looking at popups from outside ---

    def work_area(self):
        out = harness.DESKTOP.xprop_root("_NET_WORKAREA")
        x, y, width, height = [int(v) for v in out.split("=")[1].split(",")[:4]]
        return (x, y, x + width, y + height)

    def popups(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", POPUP_NAME],
                             env=self.env, capture_output=True, text=True).stdout
        return [harness.Window(self.env, window_id) for window_id in out.split()]

    def geometry(self, window):
        """(left, top, width, height) of a viewable popup, or None once it is gone."""
        return self.x.get(int(window.id))

    def wait_popup(self, count=1, timeout=30.0):
        return wait_for(lambda: self.popups() if len(self.popups()) >= count else None,
                        timeout=timeout, what="%d popup(s)" % count)

    def watch(self, window, seconds):
        """The popup's geometry, sampled as fast as xwininfo goes, for `seconds` or until it
        has gone."""
        samples = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            geometry = self.geometry(window)
            samples.append(geometry)
            if geometry is None:
                break
        return samples

    def popup_content(self, body, style="margin:0;background:#3366cc"):
        return "<body style='%s'>%s</body>" % (style, body)

    def reporter(self, name, text):
        """A statement for popup content: a report to the loopback site. The popup's page is
        the blank page, so the address is a whole one."""
        return ("new Image().src = 'http://%s/report/%s?' + encodeURIComponent(%s);"
                % (self.site.host, name, text))

    def start_page(self, calls, after=""):
        address = self.site.add_file("notifier.html", page_calling(calls, after))
        run = self.new_run().start(address)
        window = run.main_window()
        self.assertEqual(self.site.wait_report("called"), "ok")
        return run, window

    # --- the tests ---

    def test_popup_slides_up_at_the_corner_holds_and_slides_away(self):
        content = self.popup_content("<script>%s</script>hello" % self.reporter("popup", "'up'"))
        run, window = self.start_page("SSB.notify(%s, 180, 180, 3);" % js(content))
        focused = subprocess.run(["xdotool", "getwindowfocus"], env=self.env,
                                 capture_output=True, text=True).stdout.strip()
        popup = self.wait_popup()[0]
        grow = self.watch(popup, 2.0)
        # The window manager never handles it: no frame, no taskbar entry, no focus.
        self.assertTrue(self.x.override_redirect(popup.id))
        self.assertEqual(self.site.wait_report("popup"), "up")
        left, top, right, bottom = self.work_area()
        shown = [g for g in grow if g]
        self.assertEqual(shown[-1], (right - 180, bottom - 180, 180, 180))
        # It grew: smaller heights first, the bottom edge on the work area's bottom throughout.
        heights = [g[3] for g in shown]
        self.assertLess(min(heights), 180, heights)
        self.assertEqual(heights, sorted(heights))
        for g in shown:
            self.assertEqual((g[0], g[1] + g[3], g[2]), (right - 180, bottom, 180), g)
        # It never took the keyboard focus from the site window.
        self.assertEqual(subprocess.run(["xdotool", "getwindowfocus"], env=self.env,
                                        capture_output=True, text=True).stdout.strip(), focused)
        # Held for its 3 seconds, then shrank and went.
        shrink = self.watch(popup, 8.0)
        self.assertIsNone(shrink[-1], "the popup did not go away")
        heights = [g[3] for g in shrink if g]
        self.assertIn(180, heights)
        self.assertLess(min(heights), 180, heights)
        self.assertEqual(heights, sorted(heights, reverse=True))
        self.assertTrue(window.viewable())
        self.exit_by_keyboard(run, window)

    def test_simple_notify_shows_the_fixed_design(self):
        run, window = self.start_page("SSB.simpleNotify('You have <b>mail</b>', '%s');"
                                      % self.site.url("site.html"))
        popup = self.wait_popup()[0]
        left, top, right, bottom = self.work_area()
        wait_for(lambda: self.geometry(popup) == (right - 180, bottom - 180, 180, 180),
                 what="the 180 x 180 popup fully shown")
        # No colour key: the whole window is drawn.
        self.assertEqual(self.x.shape(popup.id, SHAPE_BOUNDING), [(0, 0, 180, 180)])
        self.exit_by_keyboard(run, window)

    def test_popup_holds_while_the_pointer_rests_on_it(self):
        content = self.popup_content("rest here")
        run, window = self.start_page("SSB.notify(%s, 200, 150, 3);" % js(content))
        popup = self.wait_popup()[0]
        left, top, right, bottom = self.work_area()
        wait_for(lambda: self.geometry(popup) == (right - 200, bottom - 150, 200, 150),
                 what="the popup fully shown")
        subprocess.run(["xdotool", "mousemove", "--sync", str(right - 100), str(bottom - 75)],
                       env=self.env, capture_output=True)
        # Well past its 3 seconds it is still there, at full height.
        stays(lambda: self.geometry(popup) == (right - 200, bottom - 150, 200, 150),
              seconds=5.0, what="the popup under the pointer")
        subprocess.run(["xdotool", "mousemove", "--sync", "5", "5"], env=self.env,
                       capture_output=True)
        # Looked at once a second, then 750 ms to slide away.
        wait_for(lambda: self.geometry(popup) is None, timeout=4.0,
                 what="the popup to go once the pointer left")
        self.exit_by_keyboard(run, window)

    def test_close_from_the_popup_slides_it_away_before_its_time(self):
        content = self.popup_content(
            "<script>setTimeout(function () { SSB.notification.close(); %s }, 1500);</script>"
            % self.reporter("popup", "typeof SSB.notification.navigate"))
        run, window = self.start_page("SSB.notify(%s, 180, 180, 15);" % js(content))
        popup = self.wait_popup()[0]
        started = time.monotonic()
        self.assertEqual(self.site.wait_report("popup"), "function")
        wait_for(lambda: self.geometry(popup) is None, timeout=5.0, what="the popup to go")
        self.assertLess(time.monotonic() - started, 8.0)
        self.exit_by_keyboard(run, window)

    def test_navigate_from_the_popup_navigates_the_site_window(self):
        target = self.site.add_file(
            "navigated.html", "<title>Navigated</title><script src='report.js'></script>"
                              "<script>report('navigated', location.pathname)</script>")
        content = self.popup_content(
            "<script>setTimeout(function () { SSB.notification.navigate(%s); }, 1000);</script>"
            % js(target))
        run, window = self.start_page("SSB.notify(%s, 180, 180, 15);" % js(content))
        popup = self.wait_popup()[0]
        self.assertEqual(self.site.wait_report("navigated"), "/navigated.html")
        wait_for(lambda: window.name().startswith("Navigated"), what="the window's new title")
        wait_for(lambda: self.geometry(popup) is None, timeout=5.0, what="the popup to go")
        self.exit_by_keyboard(run, window)

    def test_popup_refuses_new_windows_and_has_only_its_own_interface(self):
        content = self.popup_content(
            "<script>setTimeout(function () {"
            " var opened = window.open('about:blank');"
            " var names = Object.keys(window.external).sort().join(',');"
            " %s }, 500);</script>"
            % self.reporter("popup", "String(opened) + ' ' + names"))
        run, window = self.start_page("SSB.notify(%s, 180, 180, 4);" % js(content))
        self.assertEqual(self.site.wait_report("popup"),
                         "null close,ensureVisible,navigateWisplet")
        # No window of the program but the site window and the popup.
        names = sorted(w.name() for w in run.windows(visible_only=True))
        self.assertEqual(names, sorted([window.name(), POPUP_NAME]))
        self.exit_by_keyboard(run, window)

    def test_two_popups_overlap_at_the_corner(self):
        first = self.popup_content("first", "margin:0;background:#c00")
        second = self.popup_content("second", "margin:0;background:#0c0")
        run, window = self.start_page("SSB.notify(%s, 180, 180, 4); SSB.notify(%s, 180, 120, 4);"
                                      % (js(first), js(second)))
        popups = self.wait_popup(2)
        left, top, right, bottom = self.work_area()
        wait_for(lambda: sorted(self.geometry(p) or () for p in popups) ==
                 sorted([(right - 180, bottom - 180, 180, 180),
                         (right - 180, bottom - 120, 180, 120)]),
                 what="both popups fully shown")
        wait_for(lambda: not self.popups(), timeout=10.0, what="both popups to go")
        self.exit_by_keyboard(run, window)

    def test_colour_key_cuts_its_pixels_out_of_the_window(self):
        # The top half is of the key colour, the bottom half is not.
        content = ("<body style='margin:0;overflow:hidden'>"
                   "<div style='height:90px;background:#ff00ff'></div>"
                   "<div style='height:90px;background:#0000ff'></div></body>")
        run, window = self.start_page(
            "SSB.notify(%s, 180, 180, 6, 'color(255, 0, 255)');" % js(content))
        popup = self.wait_popup()[0]

        def cut():
            rects = self.x.shape(popup.id, SHAPE_BOUNDING)
            return rects and all(y >= 90 for _, y, _, _ in rects) and rects

        rects = wait_for(cut, timeout=10.0, what="the key colour cut out of the popup's shape")
        self.assertEqual(sum(w * h for _, _, w, h in rects), 180 * 90)
        inputs = self.x.shape(popup.id, SHAPE_INPUT)
        self.assertEqual(sum(w * h for _, _, w, h in inputs), 180 * 90)
        self.exit_by_keyboard(run, window)

    def test_without_a_colour_key_the_whole_window_is_drawn(self):
        content = self.popup_content("<div style='height:90px;background:#ff00ff'></div>")
        run, window = self.start_page("SSB.notify(%s, 180, 180, 4, true);" % js(content))
        popup = self.wait_popup()[0]
        left, top, right, bottom = self.work_area()
        wait_for(lambda: self.geometry(popup) == (right - 180, bottom - 180, 180, 180),
                 what="the popup fully shown")
        time.sleep(0.5)
        self.assertEqual(self.x.shape(popup.id, SHAPE_BOUNDING), [(0, 0, 180, 180)])
        self.exit_by_keyboard(run, window)

    def test_script_errors_of_the_popup_go_to_the_log(self):
        # The popup's page is the blank page, whose origin is opaque: WebKit hides the details
        # of its errors ("Script error."), but each error still makes an entry of its own.
        content = self.popup_content("<script>throw new Error('popup boom')</script>")
        run, window = self.start_page("SSB.notify(%s, 100, 100, 3);" % js(content))
        log = wait_for(lambda: "src : notification popup window" in run.error_log()
                       and run.error_log(), what="the popup's error in js.error.log")
        self.assertEqual(log.count("\n----- "), 1, log)
        self.assertRegex(log, r"^\n----- [A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\n"
                              r"\nsrc : notification popup window\nline: \d+\nchar: \d+\n"
                              r"code: 0\nmsg : .+\nurl : .*\n$")
        self.exit_by_keyboard(run, window)

    def test_bad_input_neither_crashes_nor_freezes_the_site_window(self):
        # The looping and the throwing content come first, so that they are on the screen while
        # the site window's page is watched.
        calls = """
    var plain = "<body style='margin:0;background:#888'>x</body>";
    SSB.notify('<script>while (true) {}<\\/script>', 120, 120, 3);
    SSB.notify('<script>throw 1<\\/script><script>undefinedFunction()<\\/script>', 120, 120, 3);
    SSB.notify(new Array(10 * 1024 * 1024 + 1).join('y'), 150, 150, 3);
    var sizes = [[0, 0], [-5, -5], [100000, 100000], [180, 0], [0, 180]];
    for (var i = 0; i < sizes.length; i++) SSB.notify(plain, sizes[i][0], sizes[i][1], 3);
    SSB.notify(plain, 100, 100, NaN);
    SSB.notify(plain, 100, 100, Infinity);
    try { SSB.notify(plain, 100, 100, 'soon'); } catch (e) {}
    var started = Date.now();
    for (var n = 0; n < 200; n++) SSB.notify(plain, 50, 50, 3);
    report('flood', Date.now() - started < 60000 ? 'done' : 'slow');
"""
        # The page's own timer keeps running: the longest gap between its ticks over 8 s
        # tells a frozen page (seconds) from a busy one.
        after = """
  var ticks = 0, last = Date.now(), longest = 0;
  var timer = setInterval(function () {
    var now = Date.now();
    longest = Math.max(longest, now - last);
    last = now;
    document.getElementById('state').textContent = 'tick ' + (++ticks);
    if (ticks == 80) { clearInterval(timer); report('alive', longest); }
  }, 100);
"""
        run, window = self.start_page(calls, after)
        self.assertEqual(self.site.wait_report("flood"), "done")
        self.assertLess(int(self.site.wait_report("alive", timeout=60.0)), 3000)
        # A popup never grows past the work area.
        left, top, right, bottom = self.work_area()
        for popup in self.popups():
            g = self.geometry(popup)
            if g:
                self.assertLessEqual(g[2], right - left)
                self.assertLessEqual(g[3], bottom - top)
        self.assertIsNone(run.process.poll(), "the program ended:\n" + run.program_output())
        # The site window still answers its keyboard: Ctrl+Q ends it at once.
        self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
