"""Runs one recording fake of a desktop service on the session bus.

Usage from a fake: serve(NAME, lambda bus: Server(bus, log_path)); the fake is
started as `python3 <fake>.py LOG READY` and creates READY once it owns NAME.
"""
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib


def serve(name, make_server):
    ready_path = sys.argv[2]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = make_server(bus)
    if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("%s: the name %s is taken" % (sys.argv[0], name))
    open(ready_path, "w").close()
    server.loop = GLib.MainLoop()
    server.loop.run()
