import QtQuick 2.15

// The recent files, shown only while there is at least one.
HomePageSection {
    id: recentFiles
    objectName: "home_page_recent_files"
    property var model: null
    property int reload: 0
    signal openFile(string full_path)
    signal removeRequested(int index)

    title: qsTr("recent files")
    tooltip: qsTr("click on the icon<br/>to load a recent file")
    visible: model !== null && model.count > 0
    body_height: instruction.height + flow.height + dpi.scaled_property("HOME_SCREEN_ITEM_VSPACE")

    Text {
        id: instruction
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        text: qsTr("go back to a recent project")
        font.family: "Verdana"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
    Flow {
        id: flow
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        anchors.top: instruction.bottom
        width: recentFiles.width - 2 * x
        spacing: 1.5 * dpi.scaled_property("HOME_SCREEN_ARROW_WIDTH")
        Repeater {
            id: repeater
            model: recentFiles.model
            HomePageRecentFile {
                name: model.name
                full_path: model.full_path
                icon_file: model.icon_file
                reload: recentFiles.reload
                onOpen: recentFiles.openFile(model.full_path)
                onRemoveRequested: recentFiles.removeRequested(index)
            }
        }
    }
    Connections {
        target: recentFiles.model
        ignoreUnknownSignals: true
        function onItemMoved() { flow.forceLayout() }
    }
}
