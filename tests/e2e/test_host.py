"""End-to-end tests of the one process that shows every Wisplet of a settings store and display:
the first start becomes the host, later starts hand their command lines to it and end. The real
program under Xvfb and openbox with the module's private session bus, a loopback web site that
is also the service host, and the real settings store."""

import os
import signal
import subprocess
import tempfile
import unittest

import harness
from harness import EXIT_CODE, stays, wait_for, wisplet_key, wisplet_value

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


BEAT_PAGE = """<!DOCTYPE html>
<html><head><title>%(title)s</title><script src="report.js"></script></head>
<body><p>%(title)s</p><script>
report('loaded-%(name)s', location.href);
// The page shows it still runs, and that its page interface still answers (its version is a
// string).
var beats = 0;
setInterval(function () {
  report('beat-%(name)s', (beats++) + ':' + typeof window.external.version);
}, 200);
</script></body></html>
"""


class HostTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.pages = {}
        for name in ("one", "two", "three"):
            self.pages[name] = self.site.add_file(
                name + ".html", BEAT_PAGE % {"name": name, "title": name.capitalize()})

    def start_host(self, name="one", home=None, env=None, cwd=None):
        run = self.new_run(home)
        if env:
            run.env.update(env)
        run.start(self.pages.get(name, name), cwd=cwd)
        return run

    def forward(self, address, home=None, env=None, cwd=None):
        """A later start of `address` in the same home: it hands its command line over and
        ends; returns its run, ended, with its exit status checked."""
        run = self.new_run(home)
        if env:
            run.env.update(env)
        run.start(self.pages.get(address, address), cwd=cwd)
        self.assertEqual(run.wait_exit(timeout=20), 0, run.program_output())
        return run

    def window_named(self, run, title):
        return wait_for(lambda: [w for w in run.windows(visible_only=True)
                                 if w.name() == title + " - Wisplets"],
                        what="the window " + title)[0]

    def beats(self, name):
        return len(self.site.reports("beat-" + name))

    def web_processes(self, run):
        """The WebKit web processes (not the network process) of the run's home."""
        found = []
        for pid in run.web_processes():
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    command = f.read().split(b"\0")[0]
            except OSError:
                continue
            if b"WebKitWebProcess" in command:
                found.append(pid)
        return found

    # --- later starts -------------------------------------------------------------------

    def test_later_starts_open_their_windows_in_the_host_and_end_with_status_0(self):
        host = self.start_host("one")
        one = self.window_named(host, "One")
        self.forward("two")
        self.forward("three")
        two = self.window_named(host, "Two")
        three = self.window_named(host, "Three")
        self.assertEqual(len({one.id, two.id, three.id}), 3)
        self.assertEqual(len(host.windows(visible_only=True)), 3)
        for name in ("one", "two", "three"):
            self.assertEqual(self.site.wait_report("loaded-" + name), self.pages[name])
        # One web process per Wisplet, all of them children of the host's one context.
        wait_for(lambda: len(self.web_processes(host)) == 3, what="three web processes")
        self.assertIsNone(host.process.poll())

    def test_the_same_address_twice_gives_one_window_brought_forward(self):
        host = self.start_host("one")
        window = self.window_named(host, "One")
        self.site.wait_report("loaded-one")
        window.key("Escape")  # minimised (to the taskbar: this desktop has no tray)
        wait_for(lambda: not window.viewable(), what="the minimised window")
        self.forward("one")
        wait_for(window.viewable, what="the window brought forward")
        self.assertEqual([w.id for w in host.windows(visible_only=True)], [window.id])
        stays(lambda: self.site.targets().count("/one.html") == 1,
              what="the page loaded once")

    def test_a_relative_address_is_read_against_the_folder_of_its_own_start(self):
        host = self.start_host("one", cwd=tempfile.mkdtemp(dir=self.folder))
        self.window_named(host, "One")
        folder = tempfile.mkdtemp(dir=self.folder)
        with open(os.path.join(folder, "local.html"), "w") as f:
            f.write("<title>Local Page</title><script>new Image().src = 'http://%s/report/"
                    "local?' + encodeURIComponent(location.href);</script>" % self.site.host)
        with open(os.path.join(folder, "local.wsp.js"), "w") as f:
            f.write("// @url local.html\n// @name Local\n")
        self.forward("local.wsp.js", cwd=folder)
        self.assertEqual(self.site.wait_report("local"),
                         "file://" + os.path.join(folder, "local.html"))

    # --- exit and the end of the host ---------------------------------------------------

    def test_exit_of_one_wisplet_leaves_the_others_working_and_saves_its_placement(self):
        host = self.start_host("one")
        one = self.window_named(host, "One")
        self.forward("two")
        two = self.window_named(host, "Two")
        wait_for(lambda: self.beats("one") and self.beats("two"), what="both pages running")
        wait_for(lambda: len(self.web_processes(host)) == 2, what="two web processes")
        one.key("ctrl+q")
        wait_for(lambda: not [w for w in host.windows() if w.id == one.id],
                 what="the window of the Wisplet that exited")
        self.assertIsNone(host.process.poll())
        self.assertIsNotNone(wisplet_value(host, self.pages["one"], "dim"))
        self.assertIsNone(wisplet_value(host, self.pages["two"], "dim"))
        # Its web process is gone; the other Wisplet's page still runs and still answers.
        wait_for(lambda: len(self.web_processes(host)) == 1, timeout=20,
                 what="the web process of the Wisplet that exited to end")
        before = self.beats("two")
        wait_for(lambda: self.beats("two") >= before + 3, what="the other page still running")
        self.assertEqual(self.site.reports("beat-two")[-1].split(":")[1], "string")
        self.assertTrue(two.viewable())
        # The host still takes starts.
        self.forward("three")
        self.window_named(host, "Three")

    def test_the_host_ends_after_its_last_window_with_no_web_process_left(self):
        host = self.start_host("one")
        one = self.window_named(host, "One")
        self.forward("two")
        two = self.window_named(host, "Two")
        wait_for(lambda: len(self.web_processes(host)) == 2, what="two web processes")
        one.key("ctrl+q")
        wait_for(lambda: not [w for w in host.windows() if w.id == one.id],
                 what="the first window to go")
        self.assertIsNone(host.process.poll())
        two.key("ctrl+q")
        self.assertEqual(host.wait_exit(), EXIT_CODE)
        wait_for(lambda: not host.web_processes(), timeout=20, what="web processes to end")
        self.assertIsNotNone(wisplet_value(host, self.pages["two"], "dim"))
        # The next start makes a new host.
        again = self.start_host("three")
        self.window_named(again, "Three")

    def test_sigterm_exits_every_wisplet_and_ends_the_host(self):
        host = self.start_host("one")
        self.window_named(host, "One")
        self.forward("two")
        self.window_named(host, "Two")
        os.kill(host.process.pid, signal.SIGTERM)
        self.assertEqual(host.wait_exit(), EXIT_CODE)
        for name in ("one", "two"):
            self.assertIsNotNone(wisplet_value(host, self.pages[name], "dim"), name)
        wait_for(lambda: not host.web_processes(), timeout=20, what="web processes to end")

    def test_a_killed_host_is_followed_by_a_new_host(self):
        host = self.start_host("one")
        self.window_named(host, "One")
        os.kill(host.process.pid, signal.SIGKILL)
        host.wait_exit()
        # The windows went with it; a new start does not wait for the old one's name.
        again = self.start_host("two")
        window = self.window_named(again, "Two")
        self.assertIsNone(again.process.poll())
        self.forward("three")
        self.window_named(again, "Three")
        window.key("ctrl+q")
        self.window_named(again, "Three").key("ctrl+q")
        self.assertEqual(again.wait_exit(), EXIT_CODE)

    # --- the start-up job ---------------------------------------------------------------

    def mark_for_startup(self, run, names):
        for name in names:
            key = wisplet_key(self.pages[name])
            for value, data in (("url", self.pages[name]), ("startup", "yes")):
                result = run.store_value("add", key, "/v", value, "/d", data, "/f")
                self.assertEqual(result.returncode, 0, result.stderr)

    def startup_order(self, names):
        """The names in the store's order: that of their key names."""
        return sorted(names, key=lambda name: wisplet_key(self.pages[name]))

    def opened_order(self):
        order = []
        for target in self.site.targets():
            name = target.lstrip("/").split(".")[0]
            if target.endswith(".html") and name in self.pages and name not in order:
                order.append(name)
        return order

    def test_startup_opens_every_marked_wisplet_in_one_host_in_the_stores_order(self):
        names = ["one", "two", "three"]
        run = self.new_run()
        self.mark_for_startup(run, names)
        run.start("-startup")
        for name in names:
            self.window_named(run, name.capitalize())
        self.assertEqual(len(run.windows(visible_only=True)), 3)
        self.assertEqual(self.opened_order(), self.startup_order(names))
        self.assertIsNone(run.process.poll())

    def test_startup_hands_over_to_a_running_host(self):
        run = self.new_run()
        self.mark_for_startup(run, ["two", "three"])
        host = self.start_host("one")
        self.window_named(host, "One")
        self.forward("-startup")
        self.window_named(host, "Two")
        self.window_named(host, "Three")
        self.assertEqual(len(host.windows(visible_only=True)), 3)

    # --- which starts share a host ------------------------------------------------------

    def test_without_a_session_bus_each_start_hosts_itself(self):
        env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}
        first = self.start_host("one", env=env)
        self.window_named(first, "One")
        second = self.start_host("two", env=env)
        self.window_named(second, "Two")
        self.assertIsNone(first.process.poll())
        self.assertIsNone(second.process.poll())
        self.assertEqual([w.name() for w in first.windows(visible_only=True)], ["One - Wisplets"])

    def test_a_start_with_another_settings_store_does_not_land_in_the_running_host(self):
        host = self.start_host("one")
        self.window_named(host, "One")
        other = os.path.join(self.home, "other-config")
        os.makedirs(other)
        second = self.start_host("two", env={"XDG_CONFIG_HOME": other})
        self.window_named(second, "Two")
        self.assertIsNone(second.process.poll())
        self.assertEqual([w.name() for w in host.windows(visible_only=True)], ["One - Wisplets"])
        # Each wrote its own store.
        self.assertIsNone(wisplet_value(host, self.pages["two"], "url"))

    def test_a_start_that_hands_over_loads_no_window_library(self):
        host = self.start_host("one")
        self.window_named(host, "One")
        run = self.new_run()
        run.env["LD_DEBUG"] = "files"
        result = subprocess.run([harness.program("wisplets"), self.pages["two"]], env=run.env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertIn("libgio-2.0", result.stderr)  # the loader's report is there
        for library in ("libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk", "libwisplets-ui"):
            self.assertNotIn(library, result.stderr)
        self.window_named(host, "Two")


if __name__ == "__main__":
    unittest.main()
