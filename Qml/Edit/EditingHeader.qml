import QtQuick 2.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The header of an edit section: identifier strip, title, and while the
// section is open its on/off and help buttons. A press anywhere on an
// enabled header reports headerPressed; a disabled one ignores presses.
Rectangle {
    id: header

    property string title_text: "default"
    property string handle: ""
    property bool liteMode: true
    property bool section_open: false
    property bool section_on: true
    property bool show_section_on_off: true
    property bool section_enabled: true
    property color identifier_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    property string title_tooltip: ""
    property string help_tooltip: ""
    property string edit_off_tooltip: ""
    property string edit_on_tooltip: ""
    property string help_base_name: "shape"
    property bool section_on_off_enabled: true
    readonly property var component_map: ({ "ButtonHelp": helpButton, "ButtonSectionToggle": onOffButton })
    readonly property alias help_button: helpButton
    readonly property alias on_off_button: onOffButton
    readonly property alias title_item: title
    // Hovering a disabled header in lite mode shows its help at once.
    readonly property bool lite_mode_hover: !section_enabled && liteMode && headerArea.containsMouse

    signal headerPressed()
    signal helpPressed()

    height: dpi.scaled_property("SECTION_HEIGHT")
    color: properties.get("SECTION_COLOR")

    Rectangle {
        width: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
        height: parent.height
        color: header.identifier_color
    }

    Text {
        id: title
        objectName: "header_title"
        anchors.verticalCenter: parent.verticalCenter
        x: dpi.scaled_property("HSPACE_BEFORE_TEXT1")
        text: header.title_text
        opacity: header.section_on && header.section_enabled ? 1.0 : 0.5
        font.family: "Verdana"
        font.pixelSize: Math.max(1, dpi.scaled_property("SECTION_HEADER_FONT_HEIGHT"))
        font.letterSpacing: 0.5
        color: properties.get("SECTION_HEADER_TEXT_COLOR")
    }

    MouseArea {
        id: headerArea
        objectName: "header_area"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            if (header.section_enabled)
                header.headerPressed()
        }
        ToolTipArea {
            text: header.lite_mode_hover ? qsTr("Not available in lite mode") : header.title_tooltip
        }
    }

    function _on_off_image(state_suffix) {
        return ImageUtils.image_path("icons-help-onOff/" + (header.section_on ? "on-off" : "off-on")
                                     + state_suffix + ".svg")
    }

    Image {
        id: onOffButton
        objectName: "on_off_button"
        visible: header.section_open && header.show_section_on_off
        enabled: header.section_on_off_enabled
        width: dpi.scaled_property("HELP_ICON_HEIGHT")
        height: width
        anchors.right: helpButton.left
        anchors.rightMargin: dpi.scaled_property("NAVIGATOR_ICONS_H_OFFSET")
        anchors.verticalCenter: parent.verticalCenter
        sourceSize.width: width
        sourceSize.height: height
        source: !enabled ? header._on_off_image("_inactive")
                         : onOffArea.pressed ? header._on_off_image("_c")
                         : onOffArea.containsMouse ? header._on_off_image("_b")
                         : header._on_off_image("_a")
        MouseArea {
            id: onOffArea
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                if (header.section_on_off_enabled)
                    header.section_on = !header.section_on
            }
            ToolTipArea {
                text: header.section_on ? header.edit_off_tooltip : header.edit_on_tooltip
            }
        }
    }

    Image {
        id: helpButton
        objectName: "help_button"
        visible: header.section_open || header.lite_mode_hover
        width: dpi.scaled_property("HELP_ICON_HEIGHT")
        height: width
        anchors.right: parent.right
        anchors.rightMargin: dpi.scaled_property("NAVIGATOR_ICONS_H_OFFSET")
        anchors.verticalCenter: parent.verticalCenter
        sourceSize.width: width
        sourceSize.height: height
        readonly property string _base: "icons-help-onOff/help-" + header.help_base_name
        source: ImageUtils.image_path(!enabled ? _base + "-inactive.svg"
                                                : helpArea.pressed ? _base + "-c.svg"
                                                : helpArea.containsMouse ? _base + "-b.svg"
                                                : _base + "-a.svg")
        MouseArea {
            id: helpArea
            anchors.fill: parent
            hoverEnabled: true
            onPressed: header.helpPressed()
            ToolTipArea {
                text: header.help_tooltip
            }
        }
    }

    Component.onCompleted: {
        if (handle === "")
            console.log("Warning: handle not specified for: " + title_text)
    }
}
