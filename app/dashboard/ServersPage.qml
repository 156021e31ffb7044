// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "ServersPage"
    implicitHeight: 400
}
