// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "BoardPage"
    implicitHeight: 400
}
