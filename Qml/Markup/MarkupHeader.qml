import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A section header of the control column (the markup section, the
// navigator panel): identifier strip, title with its tooltip, a help button
// shown while the section is open.
Rectangle {
    id: header

    property alias title_text: title.text
    property string title_tooltip: ""
    property string help_tooltip: ""
    property bool section_open: false
    property bool show_identifier: true
    property bool help_available: true
    property string help_image_normal: "icons-help-onOff/help-markup-a.svg"
    property string help_image_rollover: "icons-help-onOff/help-markup-b.svg"
    property string help_image_disabled: "icons-help-onOff/help-markup-inactive.svg"
    property string help_image_pressed: "icons-help-onOff/help-markup-c.svg"

    signal headerPressed()
    signal helpPressed()

    height: dpi.scaled_property("SECTION_HEIGHT")
    color: properties.get("SECTION_COLOR")

    Rectangle {
        id: identifier
        visible: header.show_identifier
        width: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
        height: parent.height
        color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")
    }

    Text {
        id: title
        anchors.verticalCenter: parent.verticalCenter
        x: dpi.scaled_property("HSPACE_BEFORE_TEXT1")
        font.family: "Verdana"
        font.pixelSize: Math.max(1, dpi.scaled_property("SECTION_HEADER_FONT_HEIGHT"))
        font.letterSpacing: 0.5
        color: properties.get("SECTION_HEADER_TEXT_COLOR")
    }

    MouseArea {
        id: headerArea
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: true
        onPressed: {
            header.headerPressed()
            mouse.accepted = false
        }
    }

    Image {
        id: helpButton
        objectName: "help_button"
        visible: header.help_available && header.section_open
        width: dpi.scaled_property("HELP_ICON_HEIGHT")
        height: width
        anchors.right: parent.right
        anchors.rightMargin: dpi.scaled_property("NAVIGATOR_ICONS_H_OFFSET")
        anchors.verticalCenter: parent.verticalCenter
        sourceSize.width: width
        sourceSize.height: height
        source: ImageUtils.image_path(!enabled ? header.help_image_disabled
                                                : helpArea.pressed ? header.help_image_pressed
                                                : helpArea.containsMouse ? header.help_image_rollover
                                                : header.help_image_normal)
        MouseArea {
            id: helpArea
            anchors.fill: parent
            hoverEnabled: true
            onPressed: header.helpPressed()
        }
    }
}
