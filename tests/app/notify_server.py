#!/usr/bin/python3
"""Recording org.freedesktop.Notifications for application tests.

    notify_server.py LOG READY_FILE

Appends one JSON line per Notify call to LOG:
    {"app_name", "replaces_id", "id", "icon", "summary", "body", "actions",
     "hints", "expire_timeout"}
Ids count up from 1; a replaces_id of a banner still shown is returned again,
one of a closed banner gets a new id. Creates READY_FILE once it owns the name.

Test control, interface org.vesh.TestNotifications on the same object:
    InvokeAction(u id, s action_key)  emits ActionInvoked(id, action_key)
    Close(u id, u reason)             closes the banner as the server would
                                      (1 expired, 2 dismissed): emits
                                      NotificationClosed(id, reason)
    SetCapabilities(as caps)          what GetCapabilities answers from now on
"""

import json
import sys

import dbus
import dbus.service

from fake_service import serve

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "org.vesh.TestNotifications"


def plain(value):
    """D-Bus values as JSON values."""
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    if isinstance(value, float):
        return float(value)
    if isinstance(value, (str, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return repr(value)


class Server(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, PATH)
        self.log = open(log_path, "a", encoding="utf-8")
        self.last_id = 0
        self.shown = set()
        self.capabilities = ["body", "body-markup", "actions"]

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, expire_timeout):
        if replaces_id in self.shown:
            nid = int(replaces_id)
        else:
            self.last_id += 1
            nid = self.last_id
        self.shown.add(nid)
        entry = {
            "app_name": str(app_name), "replaces_id": int(replaces_id), "id": nid,
            "icon": str(icon), "summary": str(summary), "body": str(body),
            "actions": plain(actions), "hints": plain(hints), "expire_timeout": int(expire_timeout),
        }
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()
        return nid

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.Close(nid, 3)

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("vesh-test-notifications", "vesh", "1", "1.2")

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action_key):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def InvokeAction(self, nid, action_key):
        self.ActionInvoked(nid, action_key)

    @dbus.service.method(CONTROL, in_signature="uu", out_signature="")
    def Close(self, nid, reason):
        self.shown.discard(int(nid))
        self.NotificationClosed(nid, reason)

    @dbus.service.method(CONTROL, in_signature="as", out_signature="")
    def SetCapabilities(self, caps):
        self.capabilities = [str(c) for c in caps]


def main():
    serve(NAME, lambda bus: Server(bus, sys.argv[1]))


if __name__ == "__main__":
    main()
