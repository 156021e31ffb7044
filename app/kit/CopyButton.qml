import QtQuick
import Vesh.Kit

// "Copy address": puts `address` on the clipboard, and says it did until the
// address changes.
SoftButton {
    id: root
    property string address
    property bool copied: false

    objectName: "copyAddress"
    text: copied ? "Copied" : "Copy address"
    onAddressChanged: copied = false
    onClicked: {
        Clipboard.copy(address)
        copied = true
    }
}
