// Placeholder until its view lands.
import QtQuick

Item {
    objectName: "NotchHeader"
}
