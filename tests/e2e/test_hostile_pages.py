"""End-to-end tests of pages that misuse the site window: wrong and huge values for the page
interface, calls while a page loads and while its window closes, sites that never finish
loading, a flood of windows and addresses the browser refuses. None of it may crash the
program or corrupt the store, and the window stays usable: it still answers Ctrl+Q by saving
its placement."""

import json
import os
import socket
import tempfile
import unittest
import urllib.parse

import harness
from harness import wait_for, wisplet_value

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


def unused_port():
    """A loopback port that nothing listens on (bound once, then let go)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class HostilePagesTest(harness.WispletTestCase):
    def start(self, address):
        """Runs the program for `address` (a page of the site, or a full address) in a home
        folder of its own."""
        return self.start_run(address, home=tempfile.mkdtemp(dir=self.folder))

    def assert_exits_saving_placement(self, run, window):
        """The window is usable: Ctrl+Q saves its placement and ends the program, and no web
        process of the run is left."""
        self.assertIsNone(run.process.poll(), "the program has ended: " + run.program_output())
        self.exit_by_keyboard(run, window)
        self.assertIsNotNone(wisplet_value(run, run.address, "dim"))
        wait_for(lambda: not run.web_processes(), timeout=20, what="web processes to end")

    def test_values_of_every_kind_work_or_throw_a_type_error(self):
        run = self.start("hostile-types.html")
        window = run.main_window()
        summary = json.loads(self.site.wait_report("types"))
        self.assertEqual(summary["unexpected"], [])
        self.assertEqual(summary["calls"],
                         summary["returned"] + summary["TypeError"] + summary["own"])
        # The page's own exceptions (from a toString that throws) reach it unchanged.
        self.assertGreater(summary["own"], 0)
        self.assertGreater(summary["returned"], 0)
        self.assertEqual(summary["detached"], "returned")
        self.assertEqual(summary["assigned"], "1.92b")
        self.assertEqual(summary["external"], "object")
        self.assertEqual(summary["value"], "ok")
        self.assertEqual(wisplet_value(run, run.address, "values"), "ok")
        self.assert_exits_saving_placement(run, window)

    def test_ten_million_character_texts(self):
        run = self.start("hostile-huge.html")
        window = run.main_window()
        results = json.loads(self.site.wait_report("huge", timeout=90))
        self.assertEqual(results, {
            "euro": "true",
            "setIcon": "undefined",
            "addMenuItem": "undefined",
            "verify": "undefined",
            # The ten-million-character value's part (no files dropped): the value and 170 bytes
            # of delimiter, header and closing line.
            "getPostBody": str(10 * 1024 * 1024 + 170),
            "clearMenuItems": "undefined",
            "ascii": "%d:true" % (10 * 1024 * 1024),
        })
        stored = wisplet_value(run, run.address, "values")
        self.assertEqual(len(stored or ""), 10 * 1024 * 1024)
        self.assertEqual(stored.strip("a"), "")
        self.assert_exits_saving_placement(run, window)

    def test_calls_while_the_page_loads_and_it_never_finishes(self):
        run = self.start("hostile-early.html?then=site.html")
        window = run.main_window()
        self.assertEqual(json.loads(self.site.wait_report("early")),
                         {"version": "1.92b", "visible": True, "value": "early", "body": 0})
        # An image that never arrives: the document is parsed, but never complete.
        self.assertEqual(self.site.wait_report("parsed"), "interactive")
        # A later navigation still works.
        self.assertEqual(self.site.wait_report("loaded"), self.site.url("site.html"))
        self.assertEqual(wisplet_value(run, run.address, "values"), "early")
        self.assert_exits_saving_placement(run, window)

    def test_a_site_that_never_answers_or_trickles_leaves_the_window_usable(self):
        for path in ("stall", "trickle?size=100000&ms=100", "stall-body?size=1000&sent=10"):
            with self.subTest(path=path):
                run = self.start(path)
                window = run.main_window()
                wait_for(lambda: "/" + path in self.site.targets(), what="the site request")
                self.assert_exits_saving_placement(run, window)

    def test_hundreds_of_windows_of_the_same_host(self):
        count = 150
        run = self.start("hostile-flood.html?count=%d" % count)
        main = run.main_window()
        self.assertEqual(self.site.wait_report("flood", timeout=120), "%d:flooded" % count)
        wait_for(lambda: len(run.windows(visible_only=True)) == count + 1, timeout=120,
                 what="the popups, got %d" % len(run.windows(visible_only=True)))
        wait_for(lambda: len(self.site.reports("popup-loaded")) == count, timeout=120,
                 what="the popups' pages")
        self.assert_exits_saving_placement(run, main)

    def test_calls_while_windows_close(self):
        run = self.start("hostile-closing.html?popup=1")
        main = run.main_window()
        self.site.wait_report("ready")
        # The popup calls the page interface from its unload handlers as it closes itself.
        self.site.wait_report("popup-ready")
        wait_for(lambda: [w.id for w in run.windows(visible_only=True)] == [main.id],
                 what="the popup to close")
        # Its handlers got through their calls (they report after them).
        for handler in ("beforeunload", "pagehide", "unload"):
            self.site.wait_report("popup-" + handler)
        # The main window calls it all the time, also while Ctrl+Q closes it.
        self.assert_exits_saving_placement(run, main)
        stored = wisplet_value(run, run.address, "values")
        self.assertRegex(stored, r"^(tick|beforeunload|pagehide|unload):\d+$")

    def test_an_address_the_browser_refuses_leaves_the_window_usable(self):
        dead = "http://127.0.0.1:%d/" % unused_port()
        refused = (dead, "http://[", "nonsense:", "file:///nonexistent/page.html")
        for address in refused:
            with self.subTest(command_line=address):
                run = self.start(address)
                window = run.main_window()
                self.assert_exits_saving_placement(run, window)
        for address in refused + ("",):
            with self.subTest(navigate=address):
                count = len(self.site.reports("navigated"))
                run = self.start("hostile-refused.html?to=" + urllib.parse.quote(address, ""))
                window = run.main_window()
                wait_for(lambda: len(self.site.reports("navigated")) > count,
                         what="the navigation")
                self.assertEqual(self.site.reports("navigated")[count], "returned")
                self.assert_exits_saving_placement(run, window)


if __name__ == "__main__":
    unittest.main()
