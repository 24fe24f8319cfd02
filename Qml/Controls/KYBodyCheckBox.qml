import QtQuick 2.15

// A labelled check box: a click on the label or the box toggles `checked`
// and reports the new state.
Item {
    id: root
    height: dpi.scaled_property("SLIDER_HEIGHT")

    property string checkbox_text: ""
    property int offset_level: 0
    property real checkbox_left_margin: dpi.scaled_property("HSPACE_BEFORE_SLIDER")
    property color checkbox_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    property bool checked: true
    property string tt_text: ""

    signal checkboxClicked(bool value)

    function toggle() {
        checked = !checked
        checkboxClicked(checked)
    }

    Text {
        id: label
        x: dpi.scaled_property("SLIDER_LEVEL_OFFSET") * root.offset_level + dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        anchors.verticalCenter: parent.verticalCenter
        text: root.checkbox_text
        color: properties.get("SLIDER_TEXT_COLOR")
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))

        MouseArea {
            anchors.fill: parent
            onClicked: root.toggle()
        }
    }

    Rectangle {
        id: box
        objectName: "checkbox_box"
        x: root.checkbox_left_margin
        anchors.verticalCenter: parent.verticalCenter
        width: dpi.scaled_property("CHECKBOX_WIDTH")
        height: width
        radius: 3
        color: "transparent"
        border.width: 1
        border.color: properties.get("SLIDER_TEXT_COLOR")

        Rectangle {
            objectName: "checkbox_mark"
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 6)
            height: width
            color: root.checkbox_color
            visible: root.checked
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.toggle()

            ToolTipArea {
                text: root.tt_text
            }
        }
    }
}
