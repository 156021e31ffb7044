// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "OverviewPage"
    implicitHeight: 400
}
