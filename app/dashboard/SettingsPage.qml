// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "SettingsPage"
    implicitHeight: 400
}
