"""End-to-end tests of the page interface (`window.external`) through the real program: each
member called by a page of the site window, the page reporting what it saw to the loopback
site, the store looked into with wisplets-reg."""

import json
import subprocess
import unittest

import harness
from harness import wait_for, wisplet_value

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


class PageInterfaceTest(harness.WispletTestCase):
    def start(self, page):
        return self.start_run(page)

    def exit_by_keyboard(self, run, window=None):
        """Ctrl+Q: the window saves its placement and the program ends."""
        super().exit_by_keyboard(run, window)
        self.assertIsNotNone(wisplet_value(run, run.address, "dim"))

    def test_every_member_answers_the_page(self):
        run = self.start("gate-members.html")
        window = run.main_window()
        results = json.loads(self.site.wait_report("members"))
        expected = {
            "members": "addMenuItem,clearMenuItems,ensureVisible,getPostBody,getValue,navigate,"
                       "notify,setIcon,setValue,verify,version,visible",
            "version": "string:1.92b",
            "visible": "boolean:true",
            "unicode": "boolean:true",
            "sameLine": "string:x",
            "setIcon": "undefined:undefined",
            "addMenuItem": "undefined:undefined",
            "separator": "undefined:undefined",
            "clearMenuItems": "undefined:undefined",
            "notify": "undefined:undefined",
            # One text value and no dropped files: its part and the closing line.
            "getPostBody": "Uint8Array:176",
            "ensureVisible": "undefined:undefined",
            "verify": "undefined:undefined",
            "after": "string:x",
        }
        self.assertEqual(results, expected)
        self.assertEqual(wisplet_value(run, self.site.url("gate-members.html"), "values"), "x")
        self.assertTrue(window.viewable())
        self.exit_by_keyboard(run, window)

    def test_set_value_stores_the_text_and_an_empty_text_clears_it(self):
        address = self.site.url("gate-store.html")
        # The first run stores "x"; the second finds it and clears it.
        for before, after in (("", "x"), ("x", "")):
            with self.subTest(before=before):
                count = len(self.site.reports("store"))
                run = self.start("gate-store.html")
                window = run.main_window()
                wait_for(lambda: len(self.site.reports("store")) > count, what="store report")
                self.assertEqual(json.loads(self.site.reports("store")[-1]),
                                 {"before": before, "after": after})
                self.assertEqual(wisplet_value(run, address, "values") or "", after)
                self.exit_by_keyboard(run, window)
                self.assertEqual(wisplet_value(run, address, "values") or "", after)

    def test_visible_is_false_while_minimised_and_ensure_visible_brings_the_window_back(self):
        run = self.start("gate-visible.html")
        window = run.main_window()
        wait_for(lambda: self.site.reports("visible") == ["boolean:true"], what="visible report")
        subprocess.run(["xdotool", "windowminimize", "--sync", window.id], env=run.env,
                       capture_output=True, timeout=30)
        # The page notices from its timer, reports, then calls ensureVisible.
        wait_for(lambda: self.site.reports("visible")[1:2] == ["boolean:false"],
                 what="the minimised window's report, got %r" % (self.site.reports("visible"),))
        self.site.wait_report("ensured")
        wait_for(window.viewable, what="the window to be viewable again")
        wait_for(lambda: self.site.reports("visible")[2:] == ["boolean:true"],
                 what="visible again, got %r" % (self.site.reports("visible"),))
        self.exit_by_keyboard(run, window)

    def test_navigate_runs_javascript_in_the_page_and_loads_an_address(self):
        run = self.start("gate-navigate.html")
        window = run.main_window()
        self.assertEqual(self.site.wait_report("navigate-returned"), "yes")
        self.assertEqual(self.site.wait_report("javascript-ran"), "page-variable:Gate Navigate")
        self.assertEqual(self.site.wait_report("loaded"), self.site.url("site.html"))
        wait_for(lambda: window.name() == "Test Site - Wisplets", what="the new page's caption")
        self.exit_by_keyboard(run, window)

    def test_missing_arguments_throw_to_the_page_and_change_nothing(self):
        run = self.start("gate-missing.html")
        window = run.main_window()
        results = json.loads(self.site.wait_report("missing"))
        self.assertEqual(results.pop("value"), "before")
        self.assertEqual(results.pop("later"), "after")
        for call, outcome in results.items():
            with self.subTest(call=call):
                self.assertEqual(outcome, "TypeError")
        self.assertEqual(wisplet_value(run, self.site.url("gate-missing.html"), "values"),
                         "after")
        self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
