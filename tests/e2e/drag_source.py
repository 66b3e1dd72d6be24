"""A drag source for the drop tests: a small GTK window whose whole area can be dragged,
offering the URIs given on the command line as text/uri-list, as a file manager does. It
prints "ready" once its window is shown and ends when the drag has finished (or after a
minute without one).

Run it with a Python that has PyGObject (Debian's python3-gi): /usr/bin/python3.
Usage: drag_source.py TITLE URI...
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def main():
    title, uris = sys.argv[1], sys.argv[2:]
    window = Gtk.Window(title=title)
    window.set_default_size(160, 160)
    window.move(0, 0)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                         [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)

    def on_end(_widget, _context):
        print("ended", flush=True)
        GLib.timeout_add(200, Gtk.main_quit)

    area.connect("drag-data-get", on_get)
    area.connect("drag-end", on_end)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("ready", flush=True))
    GLib.timeout_add_seconds(60, Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
