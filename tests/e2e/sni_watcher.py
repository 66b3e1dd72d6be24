"""A stand-in for a desktop panel's org.kde.StatusNotifierWatcher on the session bus, for the
tray tests: it owns the watcher's name, takes items and hosts as a panel's watcher does, and
registers a host of its own unless told not to (--no-host: a watcher that shows nothing).

It prints one line per event on standard output: "ready" once it owns the name, "item SERVICE"
for every item registered (SERVICE is the bus name and object path the item is reached at),
"gone SERVICE" when an item's connection ends. It runs until it is terminated.
"""

import argparse
import signal
import sys

try:
    import gi  # noqa: F401
except ImportError:
    # Debian's python3-gi, for a Python of the same version installed elsewhere.
    sys.path.append("/usr/lib/python3/dist-packages")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
</node>
"""

PATH = "/StatusNotifierWatcher"
INTERFACE = "org.kde.StatusNotifierWatcher"


def say(text):
    print(text, flush=True)


class Watcher:
    def __init__(self, connection, host):
        self.connection = connection
        self.items = []
        self.watches = {}
        self.host = host
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        connection.register_object(PATH, info, self.on_call, self.on_property, None)

    def emit(self, name, parameters=None):
        self.connection.emit_signal(None, PATH, INTERFACE, name, parameters)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        service = parameters.unpack()[0]
        if method == "RegisterStatusNotifierItem":
            # An item may name itself by an object path on its own connection.
            full = sender + service if service.startswith("/") else service
            if full not in self.items:
                self.items.append(full)
                owner = sender if service.startswith("/") else service
                self.watches[full] = Gio.bus_watch_name_on_connection(
                    connection, owner, Gio.BusNameWatcherFlags.NONE, None,
                    lambda c, n, full=full: self.on_item_vanished(full))
                say("item " + full)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (full,)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            self.host = True
            self.emit("StatusNotifierHostRegistered")
            invocation.return_value(None)

    def on_item_vanished(self, full):
        if full in self.items:
            self.items.remove(full)
            Gio.bus_unwatch_name(self.watches.pop(full))
            say("gone " + full)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (full,)))

    def on_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    arguments = parser.parse_args()
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection, host=not arguments.no_host)

    def acquired(*_):
        say("ready")

    def lost(*_):
        say("lost")
        loop.quit()

    Gio.bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher",
                                   Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del watcher
    return 0


if __name__ == "__main__":
    sys.exit(main())
