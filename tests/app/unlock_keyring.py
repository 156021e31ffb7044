#!/usr/bin/python3
"""Unlocks the login keyring of desktop.sh's gnome-keyring with its password
(VESH_TEST_KEYRING_PASSWORD), without a prompt. Lock it with
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets
org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login
"""

import os

import dbus

bus = dbus.SessionBus()
service = bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets")
session = dbus.Interface(service, "org.freedesktop.Secret.Service").OpenSession("plain", dbus.String("", variant_level=1))[1]
password = os.environ["VESH_TEST_KEYRING_PASSWORD"].encode()
dbus.Interface(service, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface").UnlockWithMasterPassword(
    dbus.ObjectPath("/org/freedesktop/secrets/collection/login"),
    (dbus.ObjectPath(session), dbus.ByteArray(b""), dbus.ByteArray(password), "text/plain"))
