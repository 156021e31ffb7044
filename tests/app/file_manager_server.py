#!/usr/bin/python3
"""Recording org.freedesktop.FileManager1 for application tests.

    file_manager_server.py LOG READY_FILE

Appends one JSON line per ShowItems or ShowFolders call to LOG:
    {"method": "ShowItems", "uris": [...], "startup_id": "..."}
Opens nothing. Creates READY_FILE once it owns the name.
"""

import json
import sys

import dbus
import dbus.service

from fake_service import serve

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"


class Server(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, PATH)
        self.log = open(log_path, "a", encoding="utf-8")

    def record(self, method, uris, startup_id):
        entry = {"method": method, "uris": [str(u) for u in uris], "startup_id": str(startup_id)}
        self.log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.log.flush()

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self.record("ShowItems", uris, startup_id)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self.record("ShowFolders", uris, startup_id)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup_id):
        self.record("ShowItemProperties", uris, startup_id)


def main():
    serve(NAME, lambda bus: Server(bus, sys.argv[1]))


if __name__ == "__main__":
    main()
