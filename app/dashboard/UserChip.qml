// Who is signed in, on which computer, and the account's state at a glance,
// with why the last sign-in did not start or failed (and the page to copy
// when no browser opened it); a click opens the account menu.
import QtQuick
import QtQuick.Shapes
import Vesh.Dashboard
import Vesh.Kit
import Vesh.Model

Item {
    id: root
    // "Account and plan" chose the settings page (the window sets App.page).
    signal chosen(int page)

    readonly property url avatarSource: UserChipRules.avatar(App.avatarURL)
    readonly property string dotColor: UserChipRules.statusColor(App.accountState)
    // The account menu, made on the first click: it costs more to build than
    // the chip itself, which is on screen from the first frame.
    property var menu: null

    implicitHeight: row.implicitHeight + 20 + (problem.visible ? problem.height + 8 : 0)
                    + (copy.visible ? copy.height + 8 : 0)

    SoftShadow {
        anchors.fill: ground
        anchors.margins: -spread
        cornerRadius: 15
        blur: 6
        offsetY: 2
        color: Qt.rgba(0, 0, 0, 0.05)
    }
    Rectangle {
        id: ground
        anchors.fill: parent
        radius: 15
        color: Theme.card
    }

    Row {
        id: row
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 11

        Item {
            id: avatar
            objectName: "avatar"
            width: 38
            height: 38
            Rectangle {
                anchors.fill: parent
                radius: 19
                color: Theme.current.track
                Text {
                    objectName: "initials"
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    text: UserChipRules.initials(App.account)
                    textFormat: Text.PlainText
                    font: Theme.font(13, Font.Bold)
                    color: Theme.current.ink
                }
            }
            Image {
                id: picture
                objectName: "picture"
                anchors.fill: parent
                source: root.avatarSource
                sourceSize: Qt.size(76, 76)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                visible: status === Image.Ready
            }
            // The corners outside the circle, in the chip's colour.
            Shape {
                anchors.fill: parent
                visible: picture.visible
                ShapePath {
                    fillRule: ShapePath.OddEvenFill
                    fillColor: Theme.card
                    strokeColor: "transparent"
                    startX: 0; startY: 0
                    PathLine { x: 38; y: 0 }
                    PathLine { x: 38; y: 38 }
                    PathLine { x: 0; y: 38 }
                    PathLine { x: 0; y: 0 }
                    PathMove { x: 0; y: 19 }
                    PathArc { x: 38; y: 19; radiusX: 19; radiusY: 19 }
                    PathArc { x: 0; y: 19; radiusX: 19; radiusY: 19 }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 19
                color: "transparent"
                border.width: 0.5
                border.color: Qt.rgba(0, 0, 0, 0.06)
            }
            Rectangle {
                objectName: "statusDot"
                x: 27
                y: parent.height - height + 1
                width: 11
                height: 11
                radius: 5.5
                color: root.dotColor === "green" ? Theme.current.green
                     : root.dotColor === "red" ? Theme.red
                     : root.dotColor === "amber" ? Theme.amber : Theme.current.faint
                border.width: 2
                border.color: "white"
            }
        }

        Column {
            width: parent.width - avatar.width - more.width - 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "chipName"
                width: parent.width
                text: UserChipRules.name(App.account, App.hasSession)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.font(14, Font.DemiBold)
                color: Theme.current.ink
            }
            Text {
                objectName: "computerName"
                width: parent.width
                text: Format.macName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.font(12)
                color: Theme.current.muted
            }
        }

        SymbolIcon {
            id: more
            anchors.verticalCenter: parent.verticalCenter
            name: "ellipsis"
            size: 13
            color: Theme.current.ink2
        }
    }

    // Why "Sign in with Google" did nothing, under the chip it was chosen from.
    Text {
        id: problem
        objectName: "signInError"
        visible: text !== ""
        x: 10
        y: row.y + row.height + 8
        width: parent.width - 20
        text: UserChipRules.signInError(App.account, App.signInError)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.font(12, Font.Medium)
        color: Theme.orange
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (!root.menu) root.menu = menuComponent.createObject(root)
            root.menu.toggle()
        }
    }

    // Above the chip's own click.
    CopyButton {
        id: copy
        visible: address !== ""
        x: 10
        y: problem.y + problem.height + 8
        address: UserChipRules.signInAddress(App.account, App.signInAddress)
    }

    Component {
        id: menuComponent
        // Above the chip, which sits at the sidebar's foot, clear of it.
        KitMenu {
            objectName: "chipMenu"
            x: 0
            y: -height - 6
            KitMenuItem {
                objectName: "accountAndPlan"
                text: "Account and plan"
                onTriggered: {
                    App.settingsPane = Vesh.Account
                    root.chosen(Vesh.Settings)
                }
            }
            KitMenuSeparator {
                visible: App.account !== null && App.account !== undefined
            }
            KitMenuItem {
                objectName: "signOut"
                text: "Sign out"
                visible: App.account !== null && App.account !== undefined
                onTriggered: App.signOut()
            }
            KitMenuItem {
                objectName: "signIn"
                text: "Sign in with Google"
                visible: App.account === null || App.account === undefined
                onTriggered: App.signIn()
            }
        }
    }
}
