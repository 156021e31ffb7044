// Each coding agent's configuration routes as tiles: an existing one opens
// (a folder) or is shown in the file manager (a file); a missing one says
// "Not created" and ignores clicks. Every showing checks the paths anew.
import QtQuick
import Vesh.Workspace
import Vesh.Kit
import Vesh.Model

Item {
    id: page
    objectName: "RoutesPage"
    // Read again each time the page is built, which is each time it is shown.
    property var agents: RouteChecks.agents()

    implicitWidth: 900
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: page.width
        spacing: 16
        Repeater {
            model: page.agents
            delegate: Card {
                id: agentCard
                required property var modelData
                objectName: "agent-" + modelData.id
                width: column.width

                Column {
                    width: parent.width
                    spacing: 16
                    Row {
                        spacing: 10
                        AgentMark {
                            anchors.verticalCenter: parent.verticalCenter
                            brand: agentCard.modelData.brand
                            size: 24
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: agentCard.modelData.id
                            textFormat: Text.PlainText
                            font: Theme.font(15, Font.DemiBold)
                            color: Theme.current.ink
                        }
                    }
                    Row {
                        id: tiles
                        readonly property real slot: (width - 5 * spacing) / 6
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: agentCard.modelData.routes
                            delegate: RoutesTile {
                                required property var modelData
                                width: tiles.slot
                                route: modelData
                                color: Brands.color(agentCard.modelData.brand)
                            }
                        }
                    }
                }
            }
        }
    }
}
