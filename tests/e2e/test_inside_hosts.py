"""End-to-end tests of the sites a Wisplet keeps inside: a sign-in window of another host that
is listed in the Wisplet's "inside_hosts" opens as a popup of the Wisplet, without the page
interface, and hands its result to its opener; an unlisted host still goes to the default
browser; and the window menu's entry adds the host that just went there.

The Wisplet's own site is the loopback server as 127.0.0.1, the other site the same server
as "localhost": two host names (hosts are names without port)."""

import os
import sys
import unittest
import urllib.parse

import harness
from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)
from harness import stays, wait_for
from test_site_window import install_recording_browser, read_text

try:
    from test_tray import Gio, Panel, StandInWatcher, find_entry, menu_lines
except ImportError:
    Gio = None

OPENER = """<!DOCTYPE html>
<html>
<head><title>Sign-in Opener</title><script src="report.js"></script></head>
<body>
<script>
  window.addEventListener('message', function (event) {
    report('signin-result', event.data + ' from ' + event.origin);
  });
  report('main-external', typeof window.external);
  var target = /[?&]open=([^&]*)/.exec(location.search);
  setTimeout(function () {
    var opened = window.open(decodeURIComponent(target[1]), '_blank', 'width=400,height=300');
    report('opened', opened ? 'window' : 'null');
  }, 300);
</script>
</body>
</html>
"""

SIGN_IN = """<!DOCTYPE html>
<html>
<head><title>Sign In</title><script src="report.js"></script></head>
<body>
<script>
  report('popup-external', typeof window.external + (window.opener ? ' with opener' : ''),
         function () {
           window.opener.postMessage('token-42', '*');
           window.close();
         });
</script>
</body>
</html>
"""


class InsideHostsTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.site.add_file("signin-opener.html", OPENER)
        self.site.add_file("signin.html", SIGN_IN)
        self.sign_in = "http://localhost:%d/signin.html" % self.site.port
        self.address = self.site.url(
            "signin-opener.html?open=" + urllib.parse.quote(self.sign_in, safe=""))
        self.record = os.path.join(self.folder, "browser-record.txt")

    def prepare(self, inside_hosts=None):
        run = self.new_run()
        install_recording_browser(run, self.record)
        if inside_hosts is not None:
            result = run.store_value("add", harness.wisplet_key(self.address), "/v",
                                     "inside_hosts", "/d", inside_hosts, "/f")
            self.assertEqual(result.returncode, 0, result.stderr)
        return run

    def assert_signed_in_inside(self, run, main):
        self.assertEqual(self.site.wait_report("popup-external"), "undefined with opener")
        self.assertEqual(self.site.wait_report("signin-result"),
                         "token-42 from http://localhost:%d" % self.site.port)
        wait_for(lambda: [w.id for w in run.windows(visible_only=True)] == [main.id],
                 what="the sign-in popup closed")

    def test_a_sign_in_popup_of_a_listed_host_posts_to_its_opener_and_closes(self):
        run = self.prepare("*.idp.example.test localhost")
        run.start(self.address)
        main = run.main_window()
        self.assertEqual(self.site.wait_report("opened"), "window")
        self.assertEqual(self.site.wait_report("main-external"), "object")
        self.assert_signed_in_inside(run, main)
        self.assertFalse(os.path.exists(self.record), "nothing went to the default browser")
        self.exit_by_keyboard(run, main)

    def test_an_unlisted_host_still_goes_to_the_default_browser(self):
        # Entries that are no hosts change nothing: a wildcard alone covers no site.
        run = self.prepare("* *. 127.0.0.2 *.localhost other.example.test")
        run.start(self.address)
        main = run.main_window()
        self.assertEqual(self.site.wait_report("opened"), "null")
        recorded = wait_for(lambda: read_text(self.record), what="the default browser to start")
        self.assertEqual(recorded.strip(), self.sign_in)
        stays(lambda: [w.id for w in run.windows(visible_only=True)] == [main.id],
              what="no popup")
        self.assertEqual(self.site.reports("popup-external"), [])
        self.exit_by_keyboard(run, main)

    @unittest.skipIf(Gio is None, "no GLib for Python (python3-gi)")
    def test_the_menu_entry_keeps_the_host_inside_and_reopens_the_window_there(self):
        watcher = StandInWatcher(harness.DESKTOP.env)
        self.addCleanup(watcher.stop)
        run = self.prepare()
        run.start(self.address)
        main = run.main_window()
        panel = Panel(harness.DESKTOP.bus_address, watcher.wait_items(1)[0])
        self.assertEqual(self.site.wait_report("opened"), "null")
        wait_for(lambda: read_text(self.record), what="the default browser to start")
        label = "Keep localhost inside this Wisplet"
        wait_for(lambda: find_entry(panel.open_menu(), label) is not None, what="the entry")
        # Each announcement makes the menu anew: the entry is clicked in the layout it is in.
        layout = panel.open_menu()
        self.assertEqual(menu_lines(layout)[-4:], [label, "Exit", "-", "Mute notifications"])
        panel.click(find_entry(layout, label))
        wait_for(lambda: harness.wisplet_value(run, self.address, "inside_hosts") == "localhost",
                 what="the host stored")
        self.assert_signed_in_inside(run, main)
        self.assertIsNone(find_entry(panel.open_menu(), label), "offered until taken")
        self.exit_by_keyboard(run, main)


if __name__ == "__main__":
    sys.exit(unittest.main())
