import QtQuick
import Vesh.Kit

// A system symbol by name, tinted; `size` is the symbol's point size.
Image {
    id: root
    property string name: ""
    property color color: Theme.current.ink
    property real size: 16

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    source: name === "" ? "" : Symbols.url(name, color)
}
