"""End-to-end tests of the page scripts (JSON, preferences and their pane, the page menu, the
icon finder and the debug console) in pages of a real site window: each page runs its case
once the program has run the seven scripts in it and reports what it saw to the loopback
server; the stored preference text is read back from the real settings store."""

import json
import os
import subprocess
import tempfile
import unittest

import harness
from harness import wait_for

from harness import setUpModule, tearDownModule  # noqa: F401  (the module's desktop)


with open(os.path.join(harness.PAGES, "scripts-page.html"), encoding="utf-8") as _template:
    PAGE_TEMPLATE = _template.read()


class PageScriptsTest(harness.WispletTestCase):
    folder_prefix = "wisplets-e2e-scripts-"

    def setUp(self):
        super().setUp()
        self.pages = 0

    # --- helpers ------------------------------------------------------------------------

    def page(self, script, body="", head="", doctype="<!DOCTYPE html>"):
        """Adds a page to the site that runs `script` once the page scripts are there."""
        self.pages += 1
        text = (PAGE_TEMPLATE.replace("@DOCTYPE@", doctype).replace("@HEAD@", head)
                .replace("@BODY@", body).replace("@SCRIPT@", script))
        return self.site.add_file("scripts-case-%d.html" % self.pages, text)

    def start(self, script, **page):
        return self.start_address(self.page(script, **page))

    def start_address(self, address):
        return self.start_run(address)

    def result(self, name, timeout=30.0):
        try:
            return json.loads(self.site.wait_report(name, timeout))
        except AssertionError:
            errors = self.site.reports("case-error")
            logs = "".join(run.error_log() for run in self.runs[-1:])
            raise AssertionError("no report %s; case errors %r; script errors %r"
                                 % (name, errors, logs))

    def tell(self, name):
        self.site.add_file("go-%s.txt" % name, "go")

    def stored_values(self, run):
        """The stored preference text of the one Wisplet of this home, or None."""
        return harness.stored_value(run, "values")

    def wisplet_key(self, run):
        return harness.wisplet_keys(run)[0]

    def mouse(self, run, *arguments):
        subprocess.run(["xdotool"] + list(arguments), env=run.env, capture_output=True)

    # --- JSON ---------------------------------------------------------------------------

    def test_the_writer_gives_the_stored_texts(self):
        # The arguments of wispletsJSON.stringify, as page script, and the text it must give.
        cases = [
            ("{a: [1, 'x', null, undefined]}", '{"a":[1,"x",null,null]}'),
            ("NaN", "null"),
            ("-Infinity", "null"),
            ("12.5", "12.5"),
            ("true", "true"),
            ("null", "null"),
            ("'tab\\there'", '"tab\\there"'),
            ("'\\u007f'", '"\\u007f"'),
            ("'q\"b\\\\'", '"q\\"b\\\\"'),
            ("'\\b\\f\\n\\r\\u0001\\u009f'", '"\\b\\f\\n\\r\\u0001\\u009f"'),
            ("'\\u00a0caf\\u00e9 \\u20ac & <b>'", '"\u00a0caf\u00e9 \u20ac & <b>"'),
            ("{f: function () {}, u: undefined, n: 1}", '{"n":1}'),
            ("[function () {}]", "[null]"),
            ("new Date(Date.UTC(2009, 0, 2, 3, 4, 5))", '"2009-01-02T03:04:05Z"'),
            ("{d: {toJSON: function () { return [1]; }}}", '{"d":[1]}'),
            ("(function () { function F() { this.own = 1; } F.prototype.inherited = 2;"
             " return new F(); })()", '{"own":1,"inherited":2}'),
            ("{a: 1, b: {a: 2, c: 3}, c: 4}, ['c', 'b']", '{"c":4,"b":{"c":3}}'),
            ("{}", "{}"),
            ("[]", "[]"),
            ("function () {}", "<undefined>"),
            ("undefined", "<undefined>"),
        ]
        self.start("""
          var cases = %s, out = [];
          for (var i = 0; i < cases.length; i++) {
            out.push(attempt(function () {
              return eval('wispletsJSON.stringify(' + cases[i] + ')');
            }));
          }
          send('writer', out);
        """ % json.dumps([arguments for arguments, _ in cases]))
        results = self.result("writer")
        for (arguments, expected), result in zip(cases, results):
            with self.subTest(arguments=arguments):
                self.assertEqual(result, {"value": expected})

    def test_the_reader_accepts_json_and_rejects_everything_else(self):
        accepted = [
            ('{"a":1}', {"a": 1}),
            (' [ 1 , "x" , null , true , false , -1.5e3 ] ', [1, "x", None, True, False, -1500]),
            ('{"a": {"b": ["c\\"d", "\\u00e9\\n"]}}', {"a": {"b": ['c"d', "\u00e9\n"]}}),
            ('"caf\u00e9 & \\"q\\""', 'caf\u00e9 & "q"'),
            ('[[[]],{}]', [[[]], {}]),
        ]
        rejected = ["{'a':1}", "alert(1)", '{"a": x}', "[1]; 2", "new Date()", "{a: 1}"]
        self.start("""
          var accepted = %s, rejected = %s, out = {accepted: [], rejected: []};
          for (var i = 0; i < accepted.length; i++) {
            out.accepted.push(attempt(function () { return wispletsJSON.parse(accepted[i]); }));
          }
          for (i = 0; i < rejected.length; i++) {
            out.rejected.push(attempt(function () { return wispletsJSON.parse(rejected[i]); }));
          }
          out.filtered = wispletsJSON.parse('{"a":1,"b":[2,3]}', function (name, value) {
            return name == 'a' ? undefined : value;
          });
          send('reader', out);
        """ % (json.dumps([text for text, _ in accepted]), json.dumps(rejected)))
        results = self.result("reader")
        for (text, expected), result in zip(accepted, results["accepted"]):
            with self.subTest(accepted=text):
                self.assertEqual(result, {"value": expected})
        for text, result in zip(rejected, results["rejected"]):
            with self.subTest(rejected=text):
                self.assertEqual(result, {"error": "SyntaxError: parseJSON"})
        self.assertEqual(results["filtered"], {"b": [2, 3]})

    # --- preferences --------------------------------------------------------------------

    def test_preferences_round_trip_through_the_store(self):
        run = self.start("""
          var text = 'Tom\\'s "caf\u00e9" & <co>';
          var before = {missing: SSB.prefs.getValue('missing')};
          SSB.prefs.setValue('text', text);
          SSB.prefs.setValue('num', 15);
          SSB.prefs.setValue('flag', false);
          SSB.prefs.setValue('list', [1, 'a', null]);
          SSB.prefs.setValue('obj', {x: {y: 1}, f: function () {}});
          SSB.prefs.setValue('nothing', null);
          var read = {};
          var names = ['text', 'num', 'flag', 'list', 'obj', 'nothing', 'missing'];
          for (var i = 0; i < names.length; i++) read[names[i]] = SSB.prefs.getValue(names[i]);
          send('written', {before: before, read: read, textOk: read.text === text});
          whenTold('defaults', function () {
            SSB.prefs.pane.init([
              {name: 'flag', type: 'bool', title: 'Flag', defVal: true},
              {name: 'zero', type: 'text', title: 'Zero', defVal: 0},
              {name: 'plain', type: 'text', title: 'Plain'},
              {name: 'num', type: 'number', title: 'Num', defVal: 3}
            ]);
            send('defaults', {flag: SSB.prefs.getValue('flag'), zero: SSB.prefs.getValue('zero'),
                              plain: SSB.prefs.getValue('plain'), num: SSB.prefs.getValue('num'),
                              hasPrefs: SSB.prefs.pane.hasPrefs()});
            whenTold('clear', function () {
              SSB.prefs.clear();
              send('cleared', {flag: SSB.prefs.getValue('flag'),
                               all: wispletsPrefs.get(0)});
            });
          });
        """)
        written = self.result("written")
        self.assertEqual(written["before"], {"missing": None})
        self.assertTrue(written["textOk"])
        self.assertEqual(written["read"], {
            "text": 'Tom\'s "caf\u00e9" & <co>', "num": 15, "flag": False, "list": [1, "a", None],
            "obj": {"x": {"y": 1}}, "nothing": None, "missing": None})
        self.assertEqual(self.stored_values(run),
                         '{"text":"Tom\'s \\"caf\u00e9\\" & <co>","num":15,"flag":false,'
                         '"list":[1,"a",null],"obj":{"x":{"y":1}},"nothing":null}')
        self.tell("defaults")
        # A default never replaces a stored value, even a false one; keys without a default
        # stay absent.
        self.assertEqual(self.result("defaults"), {"flag": False, "zero": 0, "plain": None,
                                                   "num": 15, "hasPrefs": True})
        self.assertIn('"zero":0}', self.stored_values(run))
        self.tell("clear")
        self.assertEqual(self.result("cleared"), {"flag": None, "all": {}})
        self.assertEqual(self.stored_values(run), "")

    def test_stored_text_that_is_not_json_throws_and_breaks_nothing_else(self):
        # The Wisplet's key is made by a first run of the same page, which does nothing until
        # the test has stored the bad text and started the program again.
        address = self.page("""
          var signal = new XMLHttpRequest();
          signal.open('GET', '/go-second.txt', false);
          signal.send();
          if (signal.status != 200) {
            report('first', 'ran');
            return;
          }
          var definitions = [{name: 'k', type: 'text', title: 'K', defVal: 'd'}];
          var out = {
            getValue: attempt(function () { return SSB.prefs.getValue('k'); }),
            setValue: attempt(function () { SSB.prefs.setValue('k', 1); }),
            printValues: attempt(function () { SSB.console.printValues(); }),
            init: attempt(function () { SSB.prefs.pane.init(definitions); }),
            show: attempt(function () { SSB.prefs.pane.show(document); })
          };
          out.open = SSB.prefs.pane.isOpen();
          out.frames = document.getElementsByTagName('iframe').length;
          out.menu = SSB.contextMenu.add('Item', 'javascript:void(0)').id;
          out.json = wispletsJSON.stringify({a: [1]});
          out.icon = wispletsFaviconFinder.findFavicon();
          out.version = typeof SSB.version;
          send('bad', out);
          whenTold('clear', function () {
            SSB.prefs.clear();
            send('cleared', attempt(function () { return SSB.prefs.getValue('k'); }));
          });
        """)
        run = self.start_address(address)
        self.site.wait_report("first")
        self.exit_by_keyboard(run)
        result = run.store_value("add", self.wisplet_key(run), "/v", "values", "/d", "notjson",
                                 "/f")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.tell("second")
        run = self.start_address(address)
        out = self.result("bad")
        for call in ("getValue", "setValue", "printValues", "init", "show"):
            with self.subTest(call=call):
                self.assertEqual(out[call], {"error": "SyntaxError: parseJSON"})
        self.assertEqual([out["open"], out["frames"], out["menu"], out["json"], out["icon"],
                          out["version"]],
                         [False, 0, 101, '{"a":[1]}', "127.0.0.1/favicon.ico", "string"])
        # Nothing was written over the bad text, until the page cleared it.
        self.assertEqual(self.stored_values(run), "notjson")
        self.tell("clear")
        self.assertEqual(self.result("cleared"), {"value": None})
        self.assertEqual(self.stored_values(run), "")

    # --- the preferences pane -----------------------------------------------------------

    # Helpers of the pane pages: the pane's frame once it is placed, what it shows and where.
    PANE_HELPERS = """
      function paneFrame() {
        var frames = document.getElementsByTagName('iframe');
        if (frames.length != 1) return null;
        var frameDoc = frames[0].contentWindow.document;
        var wrapper = frames[0].parentNode;
        if (!frameDoc.getElementById('save') || wrapper.style.top == '-10000px') return null;
        return frames[0];
      }
      function paneDoc() { return paneFrame().contentWindow.document; }
      function paneRows() {
        var rows = paneDoc().getElementsByTagName('div'), out = [];
        for (var i = 0; i < rows.length; i++) {
          if (rows[i].className != 'inputRow') continue;
          var label = rows[i].getElementsByTagName('label')[0];
          var control = rows[i].getElementsByTagName('input')[0] ||
                        rows[i].getElementsByTagName('select')[0];
          var row = {label: label.textContent, id: control.id};
          if (control.type == 'checkbox') row.checked = control.checked;
          else row.value = control.value;
          if (control.options) {
            row.options = [];
            for (var j = 0; j < control.options.length; j++) {
              row.options.push(control.options[j].value + '=' + control.options[j].text);
            }
          }
          out.push(row);
        }
        return out;
      }
      function placement() {
        var box = paneFrame().getBoundingClientRect();
        return {top: box.top, bottom: box.bottom, left: box.left, right: box.right,
                width: document.documentElement.clientWidth || document.body.clientWidth,
                height: document.documentElement.clientHeight || document.body.clientHeight,
                scrollTop: document.documentElement.scrollTop || document.body.scrollTop};
      }
      function pageStyles() {
        return [document.documentElement.style.overflow, document.documentElement.style.height,
                document.body.style.overflow, document.body.style.height];
      }
    """

    def test_the_pane_shows_the_definitions_saves_and_cancels(self):
        run = self.start(self.PANE_HELPERS + """
          SSB.prefs.setValue('untitled', 'keep');
          SSB.prefs.pane.init([
            {name: 'sel', type: 'select', title: 'Choice', defVal: 'b',
             options: {a: 'Alpha', b: 'Beta & "Gamma" \u00fc'}},
            {name: 'flag', type: 'boolean', title: 'Flag', defVal: true},
            {name: 'num', type: 'number', title: 'Number', defVal: 0},
            {name: 'txt', type: 'string', title: 'Tom\\'s "caf\u00e9" & co', defVal: 'a "b" & c'},
            {name: 'odd', type: 'colour', title: 'Odd'},
            {name: 'untitled', type: 'text'},
            {type: 'bool', title: 'No name'}
          ]);
          var submitted = 0;
          SSB.prefs.pane.onSubmit = function () { submitted++; };
          SSB.prefs.pane.show(document);
          SSB.prefs.pane.show(document);
          waitUntil(paneFrame, function () {
            var doc = paneDoc();
            send('shown', {rows: paneRows(), open: SSB.prefs.pane.isOpen(),
                           frames: document.getElementsByTagName('iframe').length,
                           styles: pageStyles(),
                           title: doc.getElementById('titleText').textContent});
            doc.getElementById('num').value = '15';
            doc.getElementById('flag').checked = false;
            doc.getElementById('sel').value = 'a';
            doc.getElementById('txt').value = 'x & "y" \u00e9';
            // The test clicks Save with the mouse: it learns where the view is on the screen
            // from a move over the shadow, then aims at the button's middle.
            var button = doc.getElementById('save').getBoundingClientRect();
            var frameBox = paneFrame().getBoundingClientRect();
            var moved = false;
            document.onmousemove = function (event) {
              if (moved) return;
              moved = true;
              send('mouse', {x: event.clientX, y: event.clientY});
            };
            send('save-button', {x: frameBox.left + (button.left + button.right) / 2,
                                 y: frameBox.top + (button.top + button.bottom) / 2});
            SSB.prefs.pane.onSubmit = function () {
              submitted++;
              send('saved', {open: SSB.prefs.pane.isOpen(), submitted: submitted,
                             frames: document.getElementsByTagName('iframe').length,
                             styles: pageStyles()});
            };
            whenTold('cancel', function () {
              var closers = ['cancel', 'closeButton'], round = 0;
              function next() {
                if (round == closers.length) return;
                SSB.prefs.pane.show(document);
                waitUntil(paneFrame, function () {
                  var doc = paneDoc();
                  var rows = paneRows();
                  doc.getElementById('num').value = '99';
                  doc.getElementById(closers[round]).click();
                  send('closed-' + closers[round], {rows: rows, open: SSB.prefs.pane.isOpen(),
                      submitted: submitted, styles: pageStyles(),
                      frames: document.getElementsByTagName('iframe').length});
                  round++;
                  next();
                });
              }
              next();
            });
          });
        """)
        shown = self.result("shown")
        self.assertEqual(shown["rows"], [
            {"label": "Choice", "id": "sel", "value": "b",
             "options": ["a=Alpha", 'b=Beta & "Gamma" \u00fc']},
            {"label": "Flag", "id": "flag", "checked": True},
            {"label": "Number", "id": "num", "value": "0"},
            {"label": 'Tom\'s "caf\u00e9" & co', "id": "txt", "value": 'a "b" & c'},
        ])
        self.assertEqual([shown["open"], shown["frames"], shown["title"]],
                         [True, 1, "Preferences"])
        self.assertEqual(shown["styles"], ["hidden", "100%", "hidden", "100%"])
        button = self.result("save-button")
        info = run.main_window().info()
        left = int(info["Absolute upper-left X"])
        bottom = int(info["Absolute upper-left Y"]) + int(info["Height"])
        # The bottom left corner of the window is the page's, under the shadow.
        # From elsewhere first: a pointer that is already there would report no move.
        self.mouse(run, "mousemove", "0", "0")
        self.mouse(run, "mousemove", str(left + 20), str(bottom - 20))
        seen = self.result("mouse")
        self.mouse(run, "mousemove", str(round(left + 20 - seen["x"] + button["x"])),
                   str(round(bottom - 20 - seen["y"] + button["y"])), "click", "1")
        saved = self.result("saved")
        self.assertEqual(saved, {"open": False, "submitted": 1, "frames": 0,
                                 "styles": ["", "", "", ""]})
        stored = ('{"untitled":"keep","sel":"a","flag":false,"num":"15",'
                  '"txt":"x & \\"y\\" \u00e9"}')
        self.assertEqual(self.stored_values(run), stored)
        self.tell("cancel")
        for closer in ("cancel", "closeButton"):
            with self.subTest(closer=closer):
                closed = self.result("closed-" + closer)
                # The saved values are what the pane shows next time.
                self.assertEqual([row.get("value", row.get("checked")) for row in closed["rows"]],
                                 ["a", False, "15", 'x & "y" \u00e9'])
                self.assertEqual([closed["open"], closed["submitted"], closed["frames"],
                                  closed["styles"]], [False, 1, 0, ["", "", "", ""]])
        self.assertEqual(self.stored_values(run), stored)

    def test_the_pane_is_centred_in_the_view_and_its_top_stays_visible(self):
        # Short and tall panes, in standards and quirks mode, on a page scrolled down.
        short = "[{name: 'a', type: 'text', title: 'A'}, {name: 'b', type: 'bool', title: 'B'}]"
        tall = ("(function () { var list = []; for (var i = 0; i < 30; i++) "
                "list.push({name: 'p' + i, type: 'text', title: 'Row ' + i}); return list; })()")
        cases = [
            ("standards", "<!DOCTYPE html>", short, False),
            ("quirks", "", short, False),
            ("standards", "<!DOCTYPE html>", tall, True),
            ("quirks", "", tall, True),
        ]
        for mode, doctype, definitions, is_tall in cases:
            with self.subTest(mode=mode, tall=is_tall):
                self.site.stop()
                self.site = harness.Site(tempfile.mkdtemp(dir=self.folder))
                self.addCleanup(self.site.stop)
                self.home = tempfile.mkdtemp(dir=self.folder)
                run = self.start(self.PANE_HELPERS + """
                  window.scrollTo(0, 700);
                  SSB.prefs.pane.init(%s);
                  var before = document.documentElement.scrollTop || document.body.scrollTop;
                  SSB.prefs.pane.show(document);
                  waitUntil(paneFrame, function () {
                    var place = placement();
                    place.before = before;
                    place.compat = document.compatMode;
                    paneDoc().getElementById('cancel').click();
                    place.after = document.documentElement.scrollTop || document.body.scrollTop;
                    send('placed', place);
                  });
                """ % definitions, doctype=doctype,
                    body='<div style="height: 3000px">A long page</div>')
                place = self.result("placed")
                self.assertEqual(place["compat"], "CSS1Compat" if doctype else "BackCompat")
                # Hiding the scroll bars scrolls the page to its top; closing scrolls it back.
                self.assertEqual([place["before"], place["after"]], [700, 700])
                self.assertLessEqual(abs((place["left"] + place["right"]) / 2 - place["width"] / 2),
                                     1, place)
                self.assertGreaterEqual(place["left"], 0, place)
                if is_tall:
                    self.assertGreater(place["bottom"] - place["top"], place["height"], place)
                    self.assertLessEqual(abs(place["top"]), 1, place)
                else:
                    self.assertLessEqual(
                        abs((place["top"] + place["bottom"]) / 2 - place["height"] / 2), 1, place)
                    self.assertGreaterEqual(place["top"], 0, place)
                    self.assertLessEqual(place["bottom"], place["height"], place)
                run.stop()

    # --- the page menu and the icon -----------------------------------------------------

    def test_menu_entries_are_numbered_and_kept_in_order(self):
        # What reaches the native list is not visible from outside; the page's own list is
        # what the window's list is rebuilt from after every change.
        self.start("""
          function list() {
            var out = [];
            for (var i = 0; i < wispletsMenu.items.length; i++) {
              var item = wispletsMenu.items[i];
              out.push([item.id, item.title, item.disabled]);
            }
            return out;
          }
          var steps = [];
          var first = SSB.contextMenu.add('First', 'javascript:report("menu-ran", "first")');
          steps.push({id: first.id, list: list()});
          first.remove();
          steps.push({list: list()});
          var second = SSB.contextMenu.add('Second & "\u00e9"', 'javascript:void(0)', 'yes');
          var third = SSB.contextMenu.add('-', 'javascript:void(0)');
          steps.push({ids: [second.id, third.id], list: list()});
          first.modify('javascript:report("menu-ran", "removed")');
          wispletsMenu.remove(999);
          second.modify('javascript:report("menu-ran", "second")');
          steps.push({list: list(), actions: [wispletsMenu.items[0].action],
                      index: [wispletsMenu.getIndexById('103'), wispletsMenu.getIndexById(101)]});
          wispletsMenu.action(101);
          wispletsMenu.action(102);
          waitUntil(function () { return true; }, function () {
            SSB.contextMenu.clear();
            steps.push({list: list(), next: SSB.contextMenu.add('Next', 'x').id});
            send('menu', steps);
          });
        """)
        steps = self.result("menu")
        self.assertEqual(steps[0], {"id": 101, "list": [[101, "First", 0]]})
        self.assertEqual(steps[1], {"list": []})
        self.assertEqual(steps[2], {"ids": [102, 103],
                                    "list": [[102, 'Second & "\u00e9"', 1], [103, "-", 0]]})
        self.assertEqual(steps[3], {"list": [[102, 'Second & "\u00e9"', 1], [103, "-", 0]],
                                    "actions": ['javascript:report("menu-ran", "second")'],
                                    "index": [1, -1]})
        self.assertEqual(steps[4], {"list": [], "next": 104})
        # The chosen entry's action ran in the page; the removed entry's number did nothing.
        wait_for(lambda: self.site.reports("menu-ran"), what="the menu action")
        self.assertEqual(self.site.reports("menu-ran"), ["second"])

    def test_find_favicon_for_each_kind_of_link(self):
        # The links of the head, as (rel, href), and the answer; the page's domain is 127.0.0.1.
        cases = [
            ([("SHORTCUT Icon", "//cdn.example/icons/a.ico")], "cdn.example/icons/a.ico"),
            ([("icon", "/img/b.ico")], "127.0.0.1/img/b.ico"),
            ([("Icon", "http://other.example/c.ico")], "http://other.example/c.ico"),
            ([("icon", "relative/d.ico")], "relative/d.ico"),
            ([("icon", "//")], "127.0.0.1//"),
            ([], "127.0.0.1/favicon.ico"),
            ([("stylesheet", "/s.css"), ("apple-touch-icon", "/t.png")], "127.0.0.1/favicon.ico"),
            ([("alternate", "/feed"), ("icon", "/first.ico"), ("shortcut icon", "/second.ico")],
             "127.0.0.1/first.ico"),
            (None, ""),
        ]
        self.start("""
          var cases = %s, out = [];
          var head = document.getElementsByTagName('head')[0];
          for (var i = 0; i < cases.length; i++) {
            var links = head.getElementsByTagName('link');
            while (links.length) head.removeChild(links[0]);
            if (cases[i] === null) {
              head.parentNode.removeChild(head);
            } else {
              for (var j = 0; j < cases[i].length; j++) {
                var link = document.createElement('link');
                link.setAttribute('rel', cases[i][j][0]);
                link.setAttribute('href', cases[i][j][1]);
                head.appendChild(link);
              }
            }
            out.push(wispletsFaviconFinder.findFavicon());
          }
          send('icons', out);
        """ % json.dumps([links for links, _ in cases]))
        for (links, expected), answer in zip(cases, self.result("icons")):
            with self.subTest(links=links):
                self.assertEqual(answer, expected)

    # SSB.notify's defaults for `transparent` are not tested here: the native notify does
    # nothing yet and window.external cannot be wrapped by the page, so nothing of what
    # SSB.notify passes on can be seen (the Node tests of ssb.js cover the defaults).

    # --- the debug console --------------------------------------------------------------

    # Keeps the console window that wispletsbug.js opens, and reads its panes.
    CONSOLE_HELPERS = """
      var consoleWindows = [];
      var pageOpen = window.open;
      window.open = function (url, name, features) {
        var opened = pageOpen.call(window, url, name, features);
        consoleWindows.push({url: url, name: name, features: features});
        window.consoleWindow = opened;
        return opened;
      };
      function consoleDoc() { return window.consoleWindow.document; }
      function paneLines(id) {
        var pane = consoleDoc().getElementById(id), out = [];
        for (var i = 0; i < pane.childNodes.length; i++) out.push(pane.childNodes[i].textContent);
        return out;
      }
      function shown(id) {
        var element = consoleDoc().getElementById(id);
        return window.consoleWindow.getComputedStyle(element, null).display != 'none';
      }
      function key(code) {
        var field = consoleDoc().getElementById('commandLine');
        var event = consoleDoc().createEvent('Event');
        event.initEvent('keydown', true, true);
        Object.defineProperty(event, 'keyCode', {value: code});
        field.dispatchEvent(event);
        return field.value;
      }
      function command(text) {
        consoleDoc().getElementById('commandLine').value = text;
        var event = consoleDoc().createEvent('Event');
        event.initEvent('submit', true, true);
        consoleDoc().getElementById('commandLineForm').dispatchEvent(event);
      }
    """

    def test_console_levels_line_format_and_window(self):
        self.start(self.CONSOLE_HELPERS + """
          var out = {};
          SSB.console.debug('hidden');
          out.beforeLog = consoleWindows.length;
          SSB.console.log('first');
          SSB.console.error('not at log level');
          out.afterLog = {windows: consoleWindows.slice(0), lines: paneLines('logger'),
                          logger: shown('logger'), console: shown('console'),
                          level: wispletsBug.getLogLevel(), title: consoleDoc().title};
          SSB.console.init('info');
          SSB.console.error('an error');
          SSB.console.info('Tom\\'s "caf\u00e9" & <b>bold</b>');
          SSB.console.debug('too detailed');
          SSB.console.log('logged');
          out.info = {lines: paneLines('logger'), logger: shown('logger')};
          SSB.console.init('off');
          SSB.console.error('off error');
          SSB.console.log('still logged');
          out.off = {lines: paneLines('logger'), console: shown('console'),
                     logger: shown('logger'), form: shown('commandLineForm')};
          SSB.console.init('debug');
          SSB.prefs.setValue('k', [1, 'two']);
          SSB.console.printValues();
          out.debug = paneLines('logger');
          send('levels', out);
        """)
        out = self.result("levels")
        self.assertEqual(out["beforeLog"], 0)
        after_log = out["afterLog"]
        self.assertEqual(after_log["windows"], [{
            "url": "about:blank", "name": "WispletsBug",
            "features": "menubar=no,resizable=yes,scrollbars=no,height=600,width=800"}])
        self.assertRegex(after_log["lines"][0] if after_log["lines"] else "",
                         r"^LOG - \d+mSec: first$")
        self.assertEqual([len(after_log["lines"]), after_log["logger"], after_log["console"],
                          after_log["level"], after_log["title"]],
                         [1, True, False, "log", "WispletsBug"])
        # Opening again writes the console document anew: the earlier lines are gone.
        self.assertEqual([line.split(": ", 1)[1] for line in out["info"]["lines"]],
                         ["an error", 'Tom\'s "caf\u00e9" & <b>bold</b>', "logged"])
        self.assertEqual([line.split(" - ")[0] for line in out["info"]["lines"]],
                         ["ERROR", "INFO", "LOG"])
        # At level "off" the window opens on the Console tab and only `log` gets through.
        self.assertEqual([line.split(": ", 1)[1] for line in out["off"]["lines"]],
                         ["still logged"])
        self.assertEqual([out["off"]["console"], out["off"]["logger"], out["off"]["form"]],
                         [True, False, True])
        self.assertTrue(out["debug"] and out["debug"][-1].endswith('mSec: k : [1,"two"]'),
                        out["debug"])

    def test_console_commands_history_tree_and_inspector(self):
        body = ('<div id="holder"><p id="styled" class="note" title="">Hello &amp; '
                '"w\u00f6rld"</p><br><!-- a comment --></div>')
        head = "<style>.note { color: #ff0000; }</style>"
        self.start(self.CONSOLE_HELPERS + """
          var out = {};
          SSB.console.init('off');
          // One command at a time, as typed: each waits for the one before to have run.
          function lastLine() { var lines = paneLines('console'); return lines[lines.length - 1]; }
          command('1 + 2');
          waitUntil(function () { return lastLine() == '3'; }, function () {
          command("'it' + \\"'s\\" + ' 50%'");
          waitUntil(function () { return lastLine() == "it's 50%"; }, function () {
          command('var fromConsole = 7');
          command('');
          waitUntil(function () { return window.fromConsole; }, function () {
            out.console = paneLines('console');
            out.global = window.fromConsole;
            out.history = [key(38), key(38), key(38), key(38), key(40), key(40), key(40), key(40)];
            // The tree: the root row is unfolded; unfold the body, then the holder.
            consoleDoc().getElementById('htmlTabButton').click();
            var html = consoleDoc().getElementById('html');
            out.htmlShown = [shown('html'), shown('leftContainer'), shown('commandLineForm')];
            function rowOf(start) {
              var rows = html.getElementsByTagName('div');
              for (var i = 0; i < rows.length; i++) {
                if (rows[i].className == 'tagContainer' &&
                    rows[i].textContent.indexOf(start) == 0) return rows[i];
              }
              return null;
            }
            function fold(row) {
              var image = row.getElementsByTagName('img')[0];
              image.click();
              return image.alt;
            }
            out.rowsBefore = html.getElementsByTagName('div').length;
            out.unfoldBody = fold(rowOf('<body'));
            out.unfoldHolder = fold(rowOf('<div id="holder"'));
            var paragraph = rowOf('<p ');
            out.paragraph = paragraph.textContent;
            out.paragraphImages = paragraph.getElementsByTagName('img').length;
            out.br = rowOf('<br').textContent;
            out.holderRows = rowOf('<div id="holder"').getElementsByTagName('div').length;
            paragraph.getElementsByTagName('span')[0].click();
            out.inspector = consoleDoc().getElementById('leftContainer').innerHTML.split('<br>');
            out.foldHolder = fold(rowOf('<div id="holder"'));
            var holder = rowOf('<div id="holder"');
            out.holderChildShown = holder.getElementsByTagName('div')[0].style.display != 'none';
            send('console', out);
          });
          });
          });
        """, body=body, head=head)
        out = self.result("console")
        self.assertEqual(out["console"][:2], [">>> 1 + 2", "3"])
        self.assertIn(">>> 'it' + \"'s\" + ' 50%'", out["console"])
        self.assertIn("it's 50%", out["console"])
        self.assertIn(">>> var fromConsole = 7", out["console"])
        self.assertEqual(out["global"], 7)
        first, second, third = "1 + 2", "'it' + \"'s\" + ' 50%'", "var fromConsole = 7"
        self.assertEqual(out["history"], [third, second, first, first, second, third, "", ""])
        self.assertEqual(out["htmlShown"], [True, True, False])
        self.assertEqual([out["unfoldBody"], out["unfoldHolder"], out["foldHolder"]],
                         ["enfold", "enfold", "unfold"])
        self.assertEqual(out["paragraph"], '<p id="styled" class="note">Hello & "w\u00f6rld"</p>')
        self.assertEqual(out["paragraphImages"], 0)
        self.assertEqual(out["br"], "<br/>")
        self.assertFalse(out["holderChildShown"])
        lines = [line for line in out["inspector"] if line]
        self.assertIn("color: rgb(255, 0, 0)", lines)
        names = [line.split(":")[0] for line in lines]
        # Values equal to the defaults and properties outside the table are not listed.
        self.assertNotIn("position", names)
        self.assertNotIn("zIndex", names)

    def test_console_tree_of_a_huge_page_builds_rows_on_demand(self):
        # 100 blocks of 1,000 elements with a text each: 200,000 nodes below the body.
        body = """<div id="big"></div><script>
          var big = document.getElementById('big');
          for (var b = 0; b < 100; b++) {
            var block = document.createElement('div');
            for (var i = 0; i < 1000; i++) {
              var item = document.createElement('span');
              item.appendChild(document.createTextNode('item ' + i));
              block.appendChild(item);
            }
            big.appendChild(block);
          }
        </script>"""
        self.start(self.CONSOLE_HELPERS + """
          SSB.console.init('debug');
          consoleDoc().getElementById('htmlTabButton').click();
          var html = consoleDoc().getElementById('html');
          function rowCount() {
            var rows = html.getElementsByTagName('div'), count = 0;
            for (var i = 0; i < rows.length; i++) if (rows[i].className == 'tagContainer') count++;
            return count;
          }
          var counts = [rowCount()];
          function unfold(start) {
            var rows = html.getElementsByTagName('div');
            for (var i = 0; i < rows.length; i++) {
              if (rows[i].className == 'tagContainer' &&
                  rows[i].textContent.indexOf(start) == 0) {
                rows[i].getElementsByTagName('img')[0].click();
                return;
              }
            }
          }
          unfold('<body');
          counts.push(rowCount());
          unfold('<div id="big"');
          counts.push(rowCount());
          SSB.console.debug('still here');
          command('document.getElementsByTagName("span").length');
          waitUntil(function () { return paneLines('console').length >= 2; }, function () {
            send('huge', {counts: counts, console: paneLines('console'),
                          logger: paneLines('logger').length});
          });
        """, body=body)
        out = self.result("huge", timeout=60)
        # Only the unfolded levels have rows: the root's children, the body's, the 100 blocks.
        self.assertLess(out["counts"][0], 10)
        self.assertLess(out["counts"][1], 20)
        self.assertEqual(out["counts"][2] - out["counts"][1], 100)
        self.assertEqual(out["console"][1], "100000")
        self.assertEqual(out["logger"], 1)


if __name__ == "__main__":
    unittest.main()
