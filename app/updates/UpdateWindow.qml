// Placeholder until the update window lands.
import QtQuick

Item {
    objectName: "UpdateWindow"
}
