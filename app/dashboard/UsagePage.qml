// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "UsagePage"
    implicitHeight: 400
}
