import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A stage sub-header of the markup section: its text, a tick once the stage
// was passed, an outline while the pointer is over an active header. A click
// opens it while it is enabled and closed.
Item {
    id: subHeader

    property alias control_text: label.text
    property bool open: true
    property bool has_children: false
    property bool section_on: false
    property int offset_level: 0
    property bool show_mouse_area: false
    property bool been_on: false

    signal clicked()

    x: (properties.get("SECTION_IDENTIFIER_WIDTH") + 1) * dpi.scaling
    width: parent ? Math.round(parent.width - (properties.get("SECTION_IDENTIFIER_WIDTH") + 1) * dpi.scaling) : 0
    height: dpi.scaled_property("CONTROL_HEADER_HEIGHT")

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 2
        border.width: 2
        border.color: properties.get("SLIDER_TEXT_COLOR")
        visible: subHeader.show_mouse_area && mouseArea.containsMouse
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: (properties.get("SLIDER_LEVEL_OFFSET") * subHeader.offset_level
            + properties.get("HSPACE_BEFORE_SLIDER_TEXT")) * dpi.scaling
        spacing: dpi.scaled_value(2)
        opacity: subHeader.section_on ? 1.0 : 0.6

        Text {
            id: label
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
            font.letterSpacing: 0.5
            color: properties.get("SLIDER_TEXT_COLOR")
        }
        Image {
            id: tick
            objectName: "tick"
            visible: subHeader.been_on
            source: ImageUtils.image_path("tick.png")
            height: label.font.pixelSize * 1.5
            fillMode: Image.PreserveAspectFit
            anchors.verticalCenter: label.verticalCenter
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (subHeader.section_on && !subHeader.open) {
                subHeader.open = true
                subHeader.clicked()
            }
        }
    }
}
