"""A stand-in for the desktop's settings portal (org.freedesktop.portal.Settings) on the session
bus, for the colour-scheme tests: it answers Read and ReadOne of
org.freedesktop.appearance color-scheme with the number given (0 no preference, 1 dark,
2 light), and for a line "set N" on standard input changes it and emits SettingChanged.

It prints "ready" once it owns the portal's name, and runs until it is terminated or its
standard input ends.
"""

import argparse
import sys

try:
    import gi  # noqa: F401
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
 <interface name="org.freedesktop.portal.Settings">
  <method name="Read">
   <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <method name="ReadOne">
   <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <signal name="SettingChanged">
   <arg name="namespace" type="s"/><arg name="key" type="s"/><arg name="value" type="v"/>
  </signal>
 </interface>
</node>
"""

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scheme", type=int)
    scheme = [parser.parse_args().scheme]
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        space, key = parameters.unpack()
        if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "not found")
            return
        value = GLib.Variant("u", scheme[0])
        # Read wraps the value once more, as the portal has always done.
        if method == "Read":
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "set":
            scheme[0] = int(words[1])
            connection.emit_signal(None, PATH, INTERFACE, "SettingChanged", GLib.Variant(
                "(ssv)", ("org.freedesktop.appearance", "color-scheme",
                          GLib.Variant("u", scheme[0]))))
            connection.flush_sync(None)
            print("set", flush=True)
        return True

    def on_acquired(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired,
                                   lambda *a: loop.quit())
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_line)
    loop.run()


if __name__ == "__main__":
    main()
