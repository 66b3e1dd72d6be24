"""A stand-in for the desktop's file manager on the session bus, for the download tests: it owns
org.freedesktop.FileManager1 and prints "ready" once it does, then "show URI" for every item a
ShowItems call names. It runs until it is terminated.
"""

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
 <interface name="org.freedesktop.FileManager1">
  <method name="ShowItems">
   <arg name="uris" type="as" direction="in"/><arg name="startup_id" type="s" direction="in"/>
  </method>
 </interface>
</node>
"""


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        uris, _ = parameters.unpack()
        for uri in uris:
            print("show " + uri, flush=True)
        invocation.return_value(None)

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)
    Gio.bus_own_name_on_connection(connection, "org.freedesktop.FileManager1",
                                   Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print("ready", flush=True), lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
