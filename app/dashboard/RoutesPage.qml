// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "RoutesPage"
    implicitHeight: 400
}
