"""End-to-end tests that windows a page opens give their memory back: the program runs with a
probe preloaded (probe/ViewLifetimeProbe.cpp) that counts the web views and their windows as
they are made and as they are freed, while a page opens and closes site popups or notification
popups one after another. Once they have all gone, only the main window and its view are left:
a reference the program keeps to a closed window's view, a window it never destroys, or a
callback that holds one, would leave them alive and grow the program with every popup."""

import os
import unittest

import harness
from harness import wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)

ROUNDS = 6

# What each case's page does ROUNDS times, one after another, before it reports "done". The
# notifications are 3 seconds long (the shortest) and at most 8 are open at once, so all of
# them are on the screen together and go away by themselves.
CASES = [
    ("site popups opened and closed by their opener", """
      var popup = window.open('popup.html?probe=' + n, '_blank', 'width=200,height=150');
      setTimeout(function () { popup.close(); next(); }, 400);
    """),
    ("site popups that close themselves", """
      window.open('popup.html?close=1&probe=' + n, '_blank', 'width=200,height=150');
      setTimeout(next, 300);
    """),
    ("notification popups that slide away", """
      window.external.notify('<b>probe ' + n + '</b>', 200, 80, 3, 0);
      setTimeout(next, 200);
    """),
]

PAGE = """<!DOCTYPE html>
<html><head><title>Lifetime</title><script src="report.js"></script></head><body><script>
  var n = 0;
  function next() {
    n += 1;
    if (n > %d) { report('%s', n - 1); return; }
    %s
  }
  setTimeout(next, 300);
</script></body></html>
"""


def probe_library():
    return os.path.join(harness.build_dir(), "tests", "e2e", "libwisplets_view_probe.so")


class WindowLifetimeTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(probe_library()):
            self.skipTest("the view probe is not built: " + probe_library())

    def counts(self, path):
        """Views made, views alive, windows made, windows alive; None before the first."""
        try:
            with open(path, encoding="ascii") as figures:
                return tuple(int(value) for value in figures.read().split())
        except (OSError, ValueError):
            return None

    def test_closed_windows_free_their_views(self):
        for index, (name, step) in enumerate(CASES):
            with self.subTest(name):
                probe = os.path.join(self.folder, "probe-%d.txt" % index)
                done = "done-%d" % index
                page = self.site.add_file("lifetime-%d.html" % index, PAGE % (ROUNDS, done, step))
                run = self.new_run(os.path.join(self.folder, "home-%d" % index))
                run.env["LD_PRELOAD"] = probe_library()
                run.env["WISPLETS_VIEW_PROBE_FILE"] = probe
                run.start(page)
                self.site.wait_report(done, timeout=60)
                # The main window and its view, plus one of each for every window opened.
                made = wait_for(lambda: (self.counts(probe) or (0,))[0] >= 1 + ROUNDS
                                and self.counts(probe), timeout=30,
                                what="a view for every popup")
                self.assertEqual(made[0], made[2], "every view has a window of its own")
                try:
                    wait_for(lambda: self.counts(probe)[1::2] == (1, 1), timeout=30,
                             what="the popups' views and windows freed")
                except AssertionError:
                    self.fail("views made, alive, windows made, alive: %r"
                              % (self.counts(probe),))
                run.stop()


if __name__ == "__main__":
    unittest.main()
