"""End-to-end tests of files dropped on a site window: a real XDND drag from another X client
(a small GTK drag source driven by xdotool) onto the real program's window; the page's drop
handler builds the post body and sends it to a loopback server, which reads it back with
Python's multipart parser."""

import json
import os
import shutil
import subprocess
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness
import multipart
from harness import stays, wait_for

from harness import tearDownModule  # noqa: F401  (the module's desktop)

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES_DIR = os.path.join(HERE, "pages")
# The drag source needs PyGObject, which Debian installs for its own Python.
SYSTEM_PYTHON = "/usr/bin/python3"


def setUpModule():
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import gi"], capture_output=True)
    if probe.returncode != 0:
        raise unittest.SkipTest("no PyGObject for the drag source (python3-gi)")
    harness.module_desktop()


class UploadServer:
    """A loopback server that takes the pages' uploads (cross-origin, so it answers the
    preflight too) and keeps each body's parts as the parser read them."""

    def __init__(self):
        self.uploads = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, format, *args):  # noqa: A002
                pass

            def cors(self):
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "content-type")
                self.send_header("Access-Control-Allow-Methods", "POST")
                self.send_header("Content-Length", "0")

            def do_OPTIONS(self):  # noqa: N802
                self.send_response(204)
                self.cors()
                self.end_headers()

            def do_POST(self):  # noqa: N802
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                content_type = self.headers.get("Content-Type", "")
                entry = {"type": content_type, "size": len(body)}
                try:
                    entry["parts"] = multipart.parse(body)
                except ValueError as error:
                    entry["error"] = str(error)
                server.uploads.append(entry)
                self.send_response(200)
                self.cors()
                self.end_headers()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/upload" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


class DropTest(harness.WispletTestCase):
    def setUp(self):
        super().setUp()
        self.upload = UploadServer()
        self.addCleanup(self.upload.stop)

    def drag(self, run, uris, target):
        """Drags `uris` from a drag source window onto the middle of `target`, with the
        pointer, as a user does."""
        title = "drag-source-%d" % os.getpid()
        source = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "drag_source.py"), title]
                                  + uris, env=run.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(source.stdout.close)
        self.addCleanup(harness.kill_tree, source)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        found = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", title], env=run.env,
            capture_output=True, text=True).stdout.split(), what="the drag source window")
        source_window = harness.Window(run.env, found[0])
        left, top, right, bottom = source_window.outer_rect()
        sx, sy = (left + right) // 2, (top + bottom) // 2
        left, top, right, bottom = target.outer_rect()
        tx, ty = (left + right) // 2, (top + bottom) // 2

        def xdotool(*arguments):
            subprocess.run(["xdotool"] + [str(a) for a in arguments], env=run.env,
                           capture_output=True, timeout=30, check=True)

        xdotool("mousemove", sx, sy)
        time.sleep(0.2)
        xdotool("mousedown", 1)
        # The drag starts once the pointer has moved past GTK's threshold with the button down;
        # then the pointer travels to the target in steps, so each side sees the motion.
        steps = 12
        for i in range(1, steps + 1):
            xdotool("mousemove", sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
            time.sleep(0.08)
        time.sleep(0.5)
        xdotool("mouseup", 1)
        wait_for(lambda: source.poll() is not None, timeout=30, what="the drag to end")

    def test_a_real_drag_of_files_reaches_the_page_as_a_post_body(self):
        files = os.path.join(self.folder, "files")
        os.makedirs(files)
        contents = {
            "report.pdf": b"%PDF-1.4\n\x00\xff binary\r\n",
            "n\u00e4me with spaces.txt": "caf\u00e9\r\n".encode("utf-8"),
            "third.bin": b"not sent: only two names",
        }
        paths = []
        for name, data in contents.items():
            path = os.path.join(files, name)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        # A web address in the same drop is no file: it is left out.
        uris = [file_uri(p) for p in paths] + ["http://127.0.0.1:1/not-a-file"]

        run = self.start_run("drops.html?upload=" + urllib.parse.quote(self.upload.url, safe=""))
        window = run.main_window()
        self.site.wait_report("ready")
        self.drag(run, uris, window)

        upload = wait_for(lambda: self.upload.uploads, what="the upload")[-1]
        self.assertEqual(upload["type"], "multipart/form-data; boundary=" + multipart.BOUNDARY)
        self.assertNotIn("error", upload)
        parts = upload["parts"]
        # Text values by name (the number is no text), then one part per file name.
        self.assertEqual([p["name"] for p in parts], ["a", "note", "first", "second"])
        self.assertEqual(bytes.fromhex(parts[1]["hex"]).decode("utf-8"), "dropped \u00fc")
        self.assertEqual(parts[2]["filename"], "report.pdf")
        self.assertEqual(parts[2]["type"], "application/pdf")
        self.assertEqual(bytes.fromhex(parts[2]["hex"]), contents["report.pdf"])
        self.assertEqual(parts[3]["filename"], "n\u00e4me with spaces.txt")
        self.assertEqual(bytes.fromhex(parts[3]["hex"]), contents["n\u00e4me with spaces.txt"])
        self.assertEqual(self.site.wait_report("dropped"), "Uint8Array:%d" % upload["size"])

        # The page's own drop listener saw the drop too, and the window did not open the file.
        self.site.wait_report("pagedrop")
        stays(lambda: len(self.site.reports("ready")) == 1, what="the page stays")
        self.assertIn("Drops", window.name())
        self.exit_by_keyboard(run, window)

    def test_a_body_larger_than_a_frame_reaches_the_page_and_one_above_the_maximum_fails(self):
        files = os.path.join(self.folder, "files")
        os.makedirs(files)
        # Sparse files: their size costs no disk. The first ends with a marker.
        big = os.path.join(files, "big.bin")
        huge = os.path.join(files, "huge.bin")
        big_size = 300 << 20
        with open(big, "wb") as f:
            f.truncate(big_size - 4)
            f.seek(big_size - 4)
            f.write(b"END!")
        with open(huge, "wb") as f:
            f.truncate(2 << 30)

        run = self.start_run("drops-large.html")
        window = run.main_window()
        self.site.wait_report("ready")
        self.drag(run, [file_uri(big), file_uri(huge)], window)

        header = len("--" + multipart.BOUNDARY + "\r\n"
                     'Content-Disposition: form-data; name="big"; filename="big.bin"\r\n'
                     "Content-Type: application/octet-stream\r\n\r\n")
        result = self.site.wait_report("large", timeout=60).split(",")
        kind, length, tail = result[0].split(":")
        self.assertEqual((kind, tail), ("Uint8Array", "END!"))
        # The content type of .bin is the system's; the rest of the length is fixed.
        closing = len("\r\n--" + multipart.BOUNDARY + "--\r\n")
        self.assertGreater(int(length), big_size + closing)
        self.assertLess(abs(int(length) - (header + big_size + closing)), 64)
        self.assertEqual(result[1], "threw Error")
        self.exit_by_keyboard(run, window)

    def test_a_drop_the_page_does_not_take_leaves_the_page_where_it_is(self):
        # WebKit would open the dropped file in the window. A web page may not load a local
        # file anyway; a local page may, so the window itself must refuse it.
        note = os.path.join(self.folder, "note.txt")
        with open(note, "w", encoding="utf-8") as f:
            f.write("a note")
        # The local copy reports to the site by its full address.
        with open(os.path.join(PAGES_DIR, "report.js"), encoding="utf-8") as f:
            reporter = f.read().replace("'/report/'", "'%s'" % self.site.url("report/"))
        with open(os.path.join(PAGES_DIR, "drops-untaken.html"), encoding="utf-8") as f:
            page = f.read().replace('<script src="report.js"></script>',
                                    "<script>%s</script>" % reporter)
        local = os.path.join(self.folder, "untaken.html")
        with open(local, "w", encoding="utf-8") as f:
            f.write(page)
        for address in (self.site.url("drops-untaken.html"), "file://" + local):
            with self.subTest(address=address):
                count = len(self.site.reports("dropped"))
                run = self.start_run(address)
                window = run.main_window()
                wait_for(lambda: len(self.site.reports("ready")) > count, what="ready")
                self.drag(run, [file_uri(note)], window)
                wait_for(lambda: len(self.site.reports("dropped")) > count, what="the drop")
                stays(lambda: window.name().startswith("Untaken Drops"), seconds=2,
                      what="the page stays, the window is %r" % window.name())
                self.exit_by_keyboard(run, window)


if __name__ == "__main__":
    unittest.main()
