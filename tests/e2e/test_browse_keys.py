"""End-to-end tests of the browser keys of a site window: zoom kept per Wisplet, the find bar,
back and forward, reloading, and the page's colour scheme after the desktop's; the real program
under Xvfb with loopback pages."""

import os
import subprocess
import sys
import tempfile

import harness
from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)
from harness import stays, wait_for

# Reports the page's width in CSS pixels whenever it changes: page zoom narrows it. Each report
# is a text of its own, so that no cached image stands in for a request.
ZOOM_PAGE = """<!DOCTYPE html>
<html><head><title>Zoom</title><script src="report.js"></script></head>
<body><p>zoom</p><script>
var last = -1;
setInterval(function () {
  if (innerWidth !== last) { last = innerWidth; report('width', innerWidth + ' ' + Date.now()); }
}, 100);
</script></body></html>
"""

# Three matches; the page reports which one the selection is in whenever that changes.
FIND_PAGE = """<!DOCTYPE html>
<html><head><title>Find</title><script src="report.js"></script></head>
<body><p><span id="m1">needle</span> hay <span id="m2">needle</span> hay
<span id="m3">needle</span></p><script>
var last = '';
setInterval(function () {
  var s = getSelection(), node = s.anchorNode;
  var at = s.toString() + '@' + (node && node.parentElement ? node.parentElement.id : '');
  if (at !== last) { last = at; report('sel', at + ' ' + Date.now()); }
}, 100);
</script></body></html>
"""

# The first page goes on to the second once; both say when they are shown, also from the
# back-forward cache.
HISTORY_A = """<!DOCTYPE html>
<html><head><title>A</title><script src="report.js"></script></head><body><p>a</p><script>
addEventListener('pageshow', function () {
  report('page', 'a ' + Date.now());
  if (!sessionStorage.went) { sessionStorage.went = '1'; setTimeout(function () {
    location.href = 'history-b.html'; }, 300); }
});
</script></body></html>
"""
HISTORY_B = """<!DOCTYPE html>
<html><head><title>B</title><script src="report.js"></script></head><body><p>b</p><script>
addEventListener('pageshow', function () { report('page', 'b ' + Date.now()); });
</script></body></html>
"""

# A large text field that reports what it holds.
SPELL_PAGE = """<!DOCTYPE html>
<html><head><title>Spell</title><script src="report.js"></script></head><body>
<textarea id="t" style="font-size:24px;width:90%;height:200px"></textarea><script>
document.getElementById('t').addEventListener('input', function () {
  report('text', this.value.trim().replace(/ /g, '_') + ' ' + Date.now());
});
</script></body></html>
"""

# Reports the colour scheme at the start and at every change.
SCHEME_PAGE = """<!DOCTYPE html>
<html><head><title>Scheme</title><script src="report.js"></script></head><body><script>
var dark = matchMedia('(prefers-color-scheme: dark)');
function say() { report('scheme', dark.matches ? 'dark' : 'light'); }
dark.addEventListener('change', say);
say();
</script></body></html>
"""
PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "settings_portal.py")


def first_words(reports):
    return [text.split(" ")[0] for text in reports]


class BrowseKeysTest(harness.WispletTestCase):
    def widths(self):
        return [int(word) for word in first_words(self.site.reports("width"))]

    def wait_width(self, expected, what):
        """Waits for a reported width within two pixels of `expected`."""
        wait_for(lambda: self.widths() and abs(self.widths()[-1] - expected) <= 2,
                 what="%s (widths %r, expected %d)" % (what, self.widths(), expected))

    def restart(self, address):
        run = self.new_run().start(address)
        window = run.main_window()
        return run, window

    # --- zoom ------------------------------------------------------------------------------

    def test_zoom_keys_change_the_zoom_and_it_is_kept_across_a_restart(self):
        address = self.site.add_file("zoom.html", ZOOM_PAGE)
        run = self.start_run(address)
        window = run.main_window()
        wait_for(self.widths, what="first width")
        full = self.widths()[-1]
        window.key("ctrl+plus")
        window.key("ctrl+plus")  # 110 %, then 125 %
        self.wait_width(full / 1.25, "zoomed in")
        self.assertEqual(harness.wisplet_value(run, address, "zoom"), "1.25")
        self.exit_by_keyboard(run, window)

        count = len(self.widths())
        run, window = self.restart(address)
        wait_for(lambda: len(self.widths()) > count, what="width after the restart")
        zoomed = self.widths()[-1]
        window.key("ctrl+0")
        wait_for(lambda: self.widths()[-1] != zoomed, what="zoom reset")
        # The restarted page was at 125 % of the width it has at 100 %.
        self.assertLessEqual(abs(self.widths()[-1] / 1.25 - zoomed), 2, self.widths())
        self.assertIsNone(harness.wisplet_value(run, address, "zoom"))
        unzoomed = self.widths()[-1]
        window.key("ctrl+minus")
        self.wait_width(unzoomed / 0.9, "zoomed out")
        self.assertEqual(harness.wisplet_value(run, address, "zoom"), "0.9")
        # Ctrl with the wheel turned up (X button 4) zooms in one step, back to 100 %.
        subprocess.run(["xdotool", "mousemove", "--window", window.id, "100", "100",
                        "keydown", "ctrl", "click", "4", "keyup", "ctrl"],
                       env=window.env, capture_output=True)
        self.wait_width(unzoomed, "zoomed in by the wheel")
        self.assertIsNone(harness.wisplet_value(run, address, "zoom"))
        self.exit_by_keyboard(run, window)

    def test_bad_stored_zoom_values_show_the_page_at_a_usable_zoom(self):
        address = self.site.add_file("zoom.html", ZOOM_PAGE)
        run = self.start_run(address)
        window = run.main_window()
        wait_for(self.widths, what="first width")
        full = self.widths()[-1]
        self.exit_by_keyboard(run, window)
        key = harness.wisplet_key(address)
        for stored, factor in (("0", 1), ("-2", 1), ("NaN", 1), ("1000", 5)):
            with self.subTest(stored=stored):
                result = run.store_value("add", key, "/v", "zoom", "/d", stored, "/f")
                self.assertEqual(result.returncode, 0, result.stderr)
                count = len(self.widths())
                run, window = self.restart(address)
                wait_for(lambda: len(self.widths()) > count, what="width after the restart")
                self.assertLessEqual(abs(self.widths()[-1] - full / factor), 2, self.widths())
                # The keys go on from the shown zoom, not from the stored text.
                window.key("ctrl+minus")
                self.wait_width(full / (0.9 if factor == 1 else 4), "one step out")
                self.exit_by_keyboard(run, window)

    # --- find --------------------------------------------------------------------------------

    def test_ctrl_f_finds_a_word_steps_through_matches_and_escape_only_closes_the_bar(self):
        address = self.site.add_file("find.html", FIND_PAGE)
        run = self.start_run(address)
        window = run.main_window()
        wait_for(lambda: "Find" in window.name(), what="page title")

        def selection():
            return first_words(self.site.reports("sel"))[-1:] or [""]

        window.key("ctrl+f")
        for letter in "needle":
            window.key(letter)
        wait_for(lambda: selection() == ["needle@m1"], what="first match (%r)" % selection())
        window.key("Return")
        wait_for(lambda: selection() == ["needle@m2"], what="next match (%r)" % selection())
        window.key("shift+Return")
        wait_for(lambda: selection() == ["needle@m1"], what="previous match (%r)" % selection())
        window.key("Escape")
        # Escape closed the bar; the window stays.
        stays(window.viewable, what="window shown after closing the find bar")
        # With the bar closed, Escape has its usual meaning again.
        window.key("Escape")
        wait_for(lambda: not window.viewable(), what="window minimised by Escape")

    # --- history and reloading ---------------------------------------------------------------

    def test_back_and_forward_keys_move_through_two_pages(self):
        self.site.add_file("history-b.html", HISTORY_B)
        address = self.site.add_file("history-a.html", HISTORY_A)
        run = self.start_run(address)
        window = run.main_window()

        def pages():
            return first_words(self.site.reports("page"))

        wait_for(lambda: pages() == ["a", "b"], what="both pages (%r)" % pages())
        window.key("alt+Left")
        wait_for(lambda: pages() == ["a", "b", "a"], what="back (%r)" % pages())
        window.key("alt+Right")
        wait_for(lambda: pages() == ["a", "b", "a", "b"], what="forward (%r)" % pages())
        # At the end of the history the key does nothing.
        window.key("alt+Right")
        stays(lambda: pages() == ["a", "b", "a", "b"], what="no page after the last")
        # The mouse's back and forward buttons (X buttons 8 and 9) over the page.
        for button, page in (("8", "a"), ("9", "b")):
            subprocess.run(["xdotool", "mousemove", "--window", window.id, "100", "100",
                            "click", button], env=window.env, capture_output=True)
            wait_for(lambda: pages()[-1] == page and len(pages()) > 4,
                     what="button %s (%r)" % (button, pages()))
        self.assertEqual(pages()[4:], ["a", "b"])

    def test_f5_and_ctrl_r_reload_the_page(self):
        run = self.start_run("site.html")
        window = run.main_window()
        self.site.wait_report("loaded")
        for number, keys in enumerate(("F5", "ctrl+r"), start=2):
            with self.subTest(keys=keys):
                window.key(keys)
                wait_for(lambda: len(self.site.reports("loaded")) == number,
                         what="reload by " + keys)
        self.assertIsNone(run.process.poll())

    # --- printing -----------------------------------------------------------------------------

    def test_ctrl_p_opens_the_print_dialog_and_cancelling_it_leaves_the_window(self):
        run = self.start_run("site.html")
        window = run.main_window()
        self.site.wait_report("loaded")
        window.key("ctrl+p")

        def dialogs():
            return [w for w in run.windows(visible_only=True)
                    if w.id != window.id and "Print" in w.name()]

        dialog = wait_for(dialogs, what="print dialog")[0]
        dialog.key("Escape")
        wait_for(lambda: not dialogs(), what="print dialog closed")
        stays(window.viewable, what="window shown after the cancelled print")
        self.assertIsNone(run.process.poll())

    # --- spell checking ----------------------------------------------------------------------

    def red_pixels(self, window):
        """How many pixels of the window are the red of the spell checker's wavy line."""
        shot = subprocess.run(["import", "-window", window.id, "-depth", "8", "rgb:-"],
                              env=window.env, capture_output=True).stdout
        return sum(1 for i in range(0, len(shot) - 2, 3)
                   if shot[i] > 180 and shot[i + 1] < 110 and shot[i + 2] < 110)

    def test_misspelt_words_in_a_text_field_are_marked_in_the_locales_language(self):
        address = self.site.add_file("spell.html", SPELL_PAGE)
        run = self.start_run(address)
        window = run.main_window()
        wait_for(lambda: "Spell" in window.name(), what="page title")
        window.key("End")  # gives the window the focus
        subprocess.run(["xdotool", "mousemove", "--window", window.id, "100", "50", "click", "1"],
                       env=window.env, capture_output=True)
        for text, marked in (("hello world ", False), ("wrold zzqxv ", True)):
            with self.subTest(text=text):
                window.key("ctrl+a")
                window.key("BackSpace")
                subprocess.run(["xdotool", "type", "--delay", "20", text], env=window.env,
                               capture_output=True)
                wanted = text.strip().replace(" ", "_")
                wait_for(lambda: first_words(self.site.reports("text"))[-1:] == [wanted],
                         what="typed text")
                if marked:
                    wait_for(lambda: self.red_pixels(window) > 10, what="marked words")
                else:
                    stays(lambda: self.red_pixels(window) == 0, what="nothing marked")

    # --- colour scheme -----------------------------------------------------------------------

    def scheme_run(self, gtk_setting):
        """A run whose GTK settings say `gtk_setting` for the dark theme (None: nothing)."""
        run = self.new_run(home=tempfile.mkdtemp(dir=self.folder))
        if gtk_setting is not None:
            folder = os.path.join(run.config, "gtk-3.0")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "settings.ini"), "w") as f:
                f.write("[Settings]\ngtk-application-prefer-dark-theme=%s\n" % gtk_setting)
        return run

    def schemes(self):
        return self.site.reports("scheme")

    def test_pages_follow_gtks_dark_theme_setting_without_a_settings_portal(self):
        address = self.site.add_file("scheme.html", SCHEME_PAGE)
        for setting, scheme in ((None, "light"), ("true", "dark"), ("false", "light")):
            with self.subTest(setting=setting):
                run = self.scheme_run(setting)
                count = len(self.schemes())
                run.start(address)
                wait_for(lambda: len(self.schemes()) > count, what="scheme report")
                self.assertEqual(self.schemes()[-1], scheme)
                run.stop()

    def start_portal(self, scheme):
        portal = subprocess.Popen([sys.executable, PORTAL, str(scheme)], env=harness.DESKTOP.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_portal, portal)
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        return portal

    @staticmethod
    def stop_portal(portal):
        harness.kill_tree(portal)
        for stream in (portal.stdin, portal.stdout):
            if not stream.closed:
                stream.close()

    def test_the_settings_portal_decides_over_gtk_and_its_changes_reach_the_page(self):
        address = self.site.add_file("scheme.html", SCHEME_PAGE)
        # (the portal's color-scheme, GTK's setting, the page's scheme)
        for portal_scheme, setting, scheme in ((1, "false", "dark"), (2, "true", "light"),
                                               (0, "true", "dark"), (0, "false", "light")):
            with self.subTest(portal=portal_scheme, gtk=setting):
                portal = self.start_portal(portal_scheme)
                run = self.scheme_run(setting)
                count = len(self.schemes())
                run.start(address)
                wait_for(lambda: self.schemes()[count:] and self.schemes()[-1] == scheme,
                         what="scheme %s (%r)" % (scheme, self.schemes()[count:]))
                if portal_scheme == 1:
                    # The desktop turns light while the page is open.
                    portal.stdin.write("set 2\n")
                    portal.stdin.flush()
                    self.assertEqual(portal.stdout.readline().strip(), "set")
                    wait_for(lambda: self.schemes()[-1] == "light",
                             what="light after the change (%r)" % self.schemes()[count:])
                run.stop()
                self.stop_portal(portal)
