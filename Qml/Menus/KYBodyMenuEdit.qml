import QtQuick 2.15
import QtQuick.Controls 1.4

Menu {
    id: root
    title: qsTr("&Edit")

    property var component_map: ({ "MenuItemEditUndo": undoItem, "MenuItemEditRedo": redoItem })

    MenuItem {
        id: undoItem
        text: qsTr("Undo")
        shortcut: "Ctrl+Z"
        enabled: mainWindow.can_undo
        onTriggered: ky_main.undo()
    }

    MenuItem {
        id: redoItem
        text: qsTr("Redo")
        shortcut: "Ctrl+Y"
        enabled: mainWindow.can_redo
        onTriggered: ky_main.redo()
    }
}
