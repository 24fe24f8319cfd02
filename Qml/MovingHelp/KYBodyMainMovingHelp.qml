import QtQuick 2.15

// The main moving help over the whole window, started from the toolbar's
// help button: a half-opaque black mask fading in over 500 ms and the help
// panel in its frame. A click on the mask or the close mark ends it; so do
// moving or resizing the window and the home page showing.
Item {
    id: help
    objectName: "moving_help"
    anchors.fill: parent
    visible: mask.opacity > 0
    z: 2000

    property bool shown: false

    function start_help() { shown = true }
    function close_help() { shown = false }

    Rectangle {
        id: mask
        objectName: "moving_help_mask"
        anchors.fill: parent
        color: "black"
        opacity: help.shown ? 0.5 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
        MouseArea {
            anchors.fill: parent
            enabled: help.shown
            onClicked: help.close_help()
        }
    }

    Rectangle {
        id: panel
        objectName: "moving_help_panel"
        visible: help.shown
        width: dpi.scaled_property("MOVING_HELP_WIDTH")
        height: title.y + title.height + dpi.scaled_property("MOVING_HELP_TEXT_HEIGHT_MIN")
                + dpi.scaled_property("MOVING_HELP_BOTTOM_MARGIN")
        x: dpi.scaled_property("MOVING_HELP_HORZ_MARGIN")
        y: dpi.scaled_property("MOVING_HELP_TOP_MARGIN")
        radius: 6
        color: properties.get("MOVING_HELP_BACKGROUND_COLOR")

        // Clicks on the panel stay on it.
        MouseArea { anchors.fill: parent }

        Text {
            id: title
            objectName: "moving_help_title"
            x: dpi.scaled_property("MOVING_HELP_HORZ_MARGIN")
            y: dpi.scaled_property("MOVING_HELP_TOP_MARGIN")
            text: qsTr("help")
            color: properties.get("MOVING_HELP_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("MOVING_HELP_TITLE_TEXT_SIZE"))
        }

        Text {
            id: closeMark
            objectName: "moving_help_close"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: dpi.scaled_property("MOVING_HELP_CLOSE_OFFSET")
            text: "\u00d7"
            color: closeArea.containsMouse ? properties.get("MOVING_HELP_TEXT_COLOR_HIGHLIT")
                                           : properties.get("MOVING_HELP_TEXT_COLOR")
            font.family: properties.font_family
            font.pixelSize: Math.max(1, dpi.scaled_property("MOVING_HELP_TITLE_TEXT_SIZE"))
            MouseArea {
                id: closeArea
                anchors.fill: parent
                anchors.margins: -dpi.scaled_value(1)
                hoverEnabled: true
                onClicked: help.close_help()
            }
        }
    }
}
