"""End-to-end tests of the site icon: the real program under Xvfb loads the pages' icons and the
service host's larger ones from the loopback site, keeps the best one in the icon cache and sets
the window's icons, which the test reads back from the window's _NET_WM_ICON property."""

import os
import struct
import subprocess
import unittest
import zlib

import harness
from harness import stays, wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

RED = 0xFFFF0000
GREEN = 0xFF00FF00
BLUE = 0xFF0000FF
YELLOW = 0xFFFFFF00
HIRES_PATH = "hires.favicon/get.php"


def png(width, height, argb):
    """A PNG of one colour (RGBA, 8 bits per channel)."""
    rgba = bytes([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24])
    rows = b"".join(b"\0" + rgba * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def window_icons(window):
    """The icons in the window's _NET_WM_ICON as (width, height, first pixel), in order."""
    out = subprocess.run(
        ["xprop", "-id", window.id, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\n",
         "_NET_WM_ICON"],
        env=window.env, capture_output=True, text=True).stdout
    if "=" not in out:
        return []
    try:
        values = [int(v) for v in out.split("=", 1)[1].replace("\n", "").split(",") if v.strip()]
    except ValueError:
        return []
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        pixels = values[2:2 + width * height]
        if width <= 0 or height <= 0 or len(pixels) < width * height:
            break
        icons.append((width, height, pixels[0]))
        values = values[2 + width * height:]
    return icons


class SiteIconTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.icons = {
            "a.png": png(16, 16, RED),
            "b.png": png(16, 16, GREEN),
            "c.png": png(16, 16, BLUE),
            "big.png": png(48, 48, YELLOW),
        }
        for name, data in self.icons.items():
            with open(os.path.join(self.site.root, name), "wb") as f:
                f.write(data)
        os.makedirs(os.path.join(self.site.root, "hires.favicon"), exist_ok=True)
        self.set_hires_reply("")
        self.set_next("")
        # Each page names its icon and goes to the page that "next.txt" names, so that the test
        # decides when the window moves on.
        for page, icon in (("a", "a.png"), ("a2", "a.png"), ("b", "b.png"), ("c", "c.png"),
                           ("junk", "junk.ico")):
            self.site.add_file("icon-%s.html" % page, PAGE % {
                "icon": self.site.url(icon), "self": "icon-%s.html" % page})

    def set_hires_reply(self, text):
        with open(os.path.join(self.site.root, HIRES_PATH), "w") as f:
            f.write(text)

    def set_next(self, page):
        with open(os.path.join(self.site.root, "next.txt"), "w") as f:
            f.write(page)

    def program_requests(self, path):
        """The targets the program itself asked for below `path` (not the web view)."""
        return [entry["target"] for entry in self.site.requests()
                if entry["target"].startswith("/" + path)
                and ["User-Agent", "IE - Wisplets"] in entry["headers"]]

    def cache_file(self, run):
        key = harness.wisplet_key(run.address).rsplit("\\", 1)[1]
        path = os.path.join(run.data, "Veltrix", "Wisplets", "icon-cache", key + ".ico")
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def go(self, run, window, page, icons, cache):
        """Sends the window to `page` and waits for the icons and the cache file it should
        bring."""
        self.set_next(page)
        wait_for(lambda: self.site.reports("at") and self.site.reports("at")[-1] == page,
                 what="the window at " + page)
        try:
            wait_for(lambda: window_icons(window) == icons, what="the window's icons")
        except AssertionError:
            self.fail("at %s the window's icons are %r, not %r" % (
                page, window_icons(window), icons))
        wait_for(lambda: self.cache_file(run) == self.icons[cache],
                 what="the cache file to hold " + cache)

    def test_first_larger_none_and_back_and_forth(self):
        run = self.start_run("icon-a.html")
        window = run.main_window()
        # The first icon of the window: the page's own, in the cache and as both icons.
        wait_for(lambda: window_icons(window) == [(16, 16, RED)], what="the page's icon")
        wait_for(lambda: self.cache_file(run) == self.icons["a.png"], what="the cache file")
        self.assertEqual(self.program_requests(HIRES_PATH),
                         ["/%s?url=%s" % (HIRES_PATH, self.site.url("a.png"))])

        # The service host knows a larger icon: the cache and the big icon take it, the small
        # icon is the page's.
        self.set_hires_reply(self.site.url("big.png") + "\n")
        self.go(run, window, "icon-b.html", [(16, 16, GREEN), (32, 32, YELLOW)], "big.png")
        self.assertEqual(self.program_requests("big.png"), ["/big.png"])

        # No larger icon, and not the first: the cache and the big icon stay.
        self.set_hires_reply("")
        self.go(run, window, "icon-c.html", [(16, 16, BLUE), (32, 32, YELLOW)], "big.png")

        # Back and forth between addresses loaded before, and the same address from another
        # page: nothing is downloaded again.
        self.go(run, window, "icon-a.html", [(16, 16, RED), (32, 32, YELLOW)], "big.png")
        self.go(run, window, "icon-a2.html", [(16, 16, RED), (32, 32, YELLOW)], "big.png")
        self.go(run, window, "icon-b.html", [(16, 16, GREEN), (32, 32, YELLOW)], "big.png")
        self.go(run, window, "icon-a.html", [(16, 16, RED), (32, 32, YELLOW)], "big.png")
        for name in ("a.png", "b.png", "c.png", "big.png"):
            self.assertEqual(len(self.program_requests(name)), 1, name)
        self.assertEqual(len(self.program_requests(HIRES_PATH)), 3)

        # An icon that is no image changes nothing, and every download is gone.
        self.site.add_file("junk.ico", "<html><body>not an icon</body></html>")
        self.go(run, window, "icon-junk.html", [(16, 16, RED), (32, 32, YELLOW)], "big.png")
        wait_for(lambda: self.program_requests(HIRES_PATH)[3:], what="the junk icon's request")
        stays(lambda: window_icons(window) == [(16, 16, RED), (32, 32, YELLOW)],
              what="the icons after an icon that is no image")
        self.assertEqual([name for name in os.listdir(run.tmp) if name.startswith("wisplets-")],
                         [])
        self.exit_by_keyboard(run, window)
        # The cache file outlives the window.
        self.assertEqual(self.cache_file(run), self.icons["big.png"])

    def test_a_page_naming_thousands_of_addresses(self):
        # Each address is new and takes a second to answer; only the last one is an icon. Loads
        # run one after another, so most addresses are never fetched (a load per call would
        # fetch all 5000), and the window ends with the page's last icon.
        self.site.add_file("icon-flood.html", FLOOD % {"icon": self.site.url("c.png")})
        run = self.start_run("icon-flood.html")
        window = run.main_window()
        self.site.wait_report("flooded")
        wait_for(lambda: window_icons(window)[:1] == [(16, 16, BLUE)], what="the last icon")
        self.assertEqual(len(self.program_requests("c.png")), 1)
        self.assertLess(len(self.program_requests("trickle")), 50)
        self.exit_by_keyboard(run, window)


# The page: its icon link, a report of where it is, and a look at "next.txt" five times a
# second to learn where to go.
PAGE = """<!DOCTYPE html>
<html><head><title>%(self)s</title><link rel="icon" href="%(icon)s"></head>
<body><script>
var me = "%(self)s";
new Image().src = "/report/at?" + me;
setInterval(function () {
    var request = new XMLHttpRequest();
    request.open("GET", "/next.txt?" + new Date().getTime());
    request.onload = function () {
        var next = request.responseText;
        if (next && next !== me) location.href = "/" + next;
    };
    request.send();
}, 200);
</script></body></html>
"""

# A page that names 5000 icon addresses at once, the last one a real icon, which its link names
# too (the page scripts name the linked icon once the page has loaded).
FLOOD = """<!DOCTYPE html>
<html><head><title>flood</title><link rel="icon" href="%(icon)s"></head>
<body><script>
for (var i = 0; i < 5000; i++) window.external.setIcon("http://" + location.host +
    "/trickle?size=5&ms=200&icon=" + i);
window.external.setIcon("%(icon)s");
new Image().src = "/report/flooded?" + i;
</script></body></html>
"""


if __name__ == "__main__":
    unittest.main()
