import QtQuick
import Vesh.Settings
import Vesh.Kit
import Vesh.Model

// The account pane in its three states: an account, a session whose account
// did not load, or signed out; the last account error under each, and the
// page its button could not open in a browser, to copy.
Column {
    id: root
    objectName: "accountPane"
    readonly property string state: AccountTexts.state(App.account, App.hasSession)

    width: parent ? parent.width : 600
    spacing: 16

    SettingsGroup {
        objectName: "accountGroup"
        visible: root.state === "account"
        caption: "1 credit = 1 spoken character · $19/month includes 150,000 credits."
        Repeater {
            model: root.state === "account" ? AccountTexts.rows(App.account) : []
            delegate: Column {
                id: line
                required property var modelData
                required property int index
                width: parent.width
                SettingsDivider { visible: line.index > 0 }
                SettingsRow {
                    id: row
                    objectName: "account-" + line.modelData.title
                    title: line.modelData.title
                    Tag {
                        objectName: "planTag"
                        visible: line.modelData.tag !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: line.modelData.tag
                        tint: line.modelData.tagGood ? Theme.current.green : Theme.red
                    }
                    SettingsValue {
                        maximumWidth: row.trailingRoom - (line.modelData.tag !== "" ? 90 : 0)
                        text: line.modelData.value
                    }
                }
            }
        }
    }
    Row {
        visible: root.state === "account"
        spacing: 8
        PrimaryButton {
            objectName: "planButton"
            text: AccountTexts.planButton(App.account)
            color: Theme.current.ink
            size: 32
            onClicked: App.openPricing()
        }
        SoftButton {
            objectName: "signOutButton"
            text: "Sign out"
            size: 32
            onClicked: App.signOut()
        }
    }

    SettingsGroup {
        visible: root.state === "session"
        Text {
            objectName: "sessionText"
            x: 14
            width: parent.width - 28
            topPadding: 14
            bottomPadding: 14
            text: "You're signed in, but your account didn't load from Vesh Agent's server."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.font(13)
            color: Theme.current.ink2
        }
    }
    Row {
        visible: root.state === "session"
        spacing: 8
        PrimaryButton {
            objectName: "retryButton"
            text: "Retry"
            color: Theme.current.ink
            size: 32
            onClicked: App.refreshAccount()
        }
        SoftButton {
            objectName: "signOutButton"
            text: "Sign out"
            size: 32
            onClicked: App.signOut()
        }
    }

    SettingsGroup {
        visible: root.state === "signedOut"
        Text {
            objectName: "signedOutText"
            x: 14
            width: parent.width - 28
            topPadding: 14
            bottomPadding: 14
            text: "Your account keeps your plan and voice credits. Your code and transcripts stay on this computer."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.font(13)
            color: Theme.current.ink2
        }
    }
    Text {
        objectName: "signingIn"
        visible: root.state === "signedOut" && App.isSigningIn
        text: "Finish signing in in your browser…"
        textFormat: Text.PlainText
        font: Theme.font(13, Font.Medium)
        color: Theme.current.muted
    }
    PrimaryButton {
        objectName: "signInButton"
        visible: root.state === "signedOut" && !App.isSigningIn
        text: "Sign in with Google"
        color: Theme.current.ink
        size: 32
        onClicked: App.signIn()
    }

    Row {
        objectName: "accountError"
        visible: App.accountError !== ""
        width: parent.width
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 12
            color: Theme.orange
        }
        Text {
            objectName: "accountErrorText"
            width: parent.width - 18
            anchors.verticalCenter: parent.verticalCenter
            text: App.accountError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.font(12)
            color: Theme.orange
        }
    }
    Row {
        objectName: "planError"
        visible: root.state === "account" && App.planError !== ""
        width: parent.width
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 12
            color: Theme.orange
        }
        Text {
            objectName: "planErrorText"
            width: parent.width - 18
            anchors.verticalCenter: parent.verticalCenter
            text: App.planError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.font(12)
            color: Theme.orange
        }
    }
    CopyButton {
        visible: address !== ""
        address: AccountTexts.copyAddress(App.account, App.hasSession, App.signInAddress, App.planAddress)
    }
}
