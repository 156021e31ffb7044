// Placeholder until its page lands.
import QtQuick

Item {
    objectName: "VoicePage"
    implicitHeight: 400
}
