import QtQuick 2.15

// A button of one line of text on a rounded rectangle.
Rectangle {
    id: root

    property string text: ""
    property real size: dpi.scaled_property("BUTTON_TEXT_HEIGHT")
    property color text_color: properties.get("BACKGROUND_COLOR")
    property color highlit_text_color: properties.get("BACKGROUND_COLOR")
    property int text_weight: Font.Normal
    readonly property real text_width: label.implicitWidth
    readonly property real text_height: label.implicitHeight
    property string tooltip_string: ""
    property real padding: dpi.scaled_value(4)
    property real opacity_unpressed: 1.0
    property real opacity_pressed: 0.8
    readonly property bool pressed: area.pressed

    signal clicked()

    width: Math.max(text_width + padding, dpi.scaled_value(1.5))
    height: text_height + padding
    radius: 2
    border.width: 2
    border.color: color
    opacity: pressed ? opacity_pressed : opacity_unpressed

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        color: area.containsMouse ? root.highlit_text_color : root.text_color
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, root.size)
        font.weight: root.text_weight
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()

        ToolTipArea {
            text: root.tooltip_string
        }
    }
}
