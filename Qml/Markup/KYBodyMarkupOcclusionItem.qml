import QtQuick 2.15

// One row of the overlap list: a check box filled while the overlap's order
// holds as written, and the overlap's text. Rows walk from BEFORE through
// WHILE to AFTER_PROCESSING as the stage asks about them; in PREVIEW a
// click swaps the order and hovering shows the overlap, in DISABLED (the
// order is forced) hovering still shows it but clicks do nothing.
Item {
    id: row

    property int value: 0
    property alias text: label.text
    property int solved_state: 0

    signal clicked()
    signal entered()
    signal exited()

    state: "BEFORE_PROCESSING"
    width: parent ? parent.width : 0
    height: Math.max(box.height, label.implicitHeight)

    function set_no_occlusions(total) {
        if (total <= value) {
            visible = false
        } else {
            visible = true
            state = "BEFORE_PROCESSING"
        }
    }
    function set_current_occlusion(current, after_all_resolved) {
        if (current === value)
            state = "WHILE_PROCESSING"
        else if (current > value)
            state = "AFTER_PROCESSING"
        else
            state = after_all_resolved ? "AFTER_PROCESSING" : "BEFORE_PROCESSING"
    }
    function set_occlusion_text(new_text, new_solved_state) {
        text = new_text
        solved_state = new_solved_state
    }

    Rectangle {
        id: box
        objectName: "occlusion_check_box"
        x: 2 * dpi.scaled_property("HSPACE_BEFORE_TEXT1")
        anchors.verticalCenter: parent.verticalCenter
        width: dpi.scaled_property("CHECKBOX_WIDTH")
        height: width
        radius: 3
        color: properties.get("SECTION_COLOR")
        border.width: 1
        border.color: properties.get("SLIDER_TEXT_COLOR")

        Rectangle {
            id: centre
            objectName: "occlusion_check_centre"
            anchors.centerIn: parent
            width: parent.width - 6
            height: parent.height - 6
            radius: 3
            color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")
            visible: row.solved_state === -1
        }
    }

    Text {
        id: label
        objectName: "occlusion_text"
        anchors.left: box.right
        anchors.leftMargin: dpi.scaled_property("HSPACE_BEFORE_TEXT1")
        anchors.right: parent.right
        anchors.rightMargin: dpi.scaled_value(2.0)
        anchors.verticalCenter: parent.verticalCenter
        text: "default"
        color: properties.get("MENU_TEXT_COLOR")
        font.pixelSize: dpi.scaled_property("SLIDER_TEXT_HEIGHT")
        font.family: "Verdana"
        font.letterSpacing: 0.5
        wrapMode: Text.WordWrap
    }

    MouseArea {
        id: mouseArea
        objectName: "occlusion_mouse_area"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (row.state === "PREVIEW")
                row.clicked()
        }
        onEntered: {
            if (row.state === "PREVIEW") {
                label.color = properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")
                row.entered()
            } else if (row.state === "DISABLED") {
                row.entered()
            }
        }
        onExited: {
            if (row.state === "PREVIEW") {
                label.color = properties.get("SECTION_HEADER_TEXT_COLOR")
                row.exited()
            } else if (row.state === "DISABLED") {
                row.exited()
            }
        }
    }

    states: [
        State {
            name: "BEFORE_PROCESSING"
            PropertyChanges { target: box; color: properties.get("SLIDER_TEXT_COLOR") }
            PropertyChanges { target: label; color: properties.get("SECTION_HEADER_TEXT_COLOR") }
        },
        State {
            name: "AFTER_PROCESSING"
            PropertyChanges { target: label; color: properties.get("SECTION_HEADER_TEXT_COLOR") }
        },
        State {
            name: "WHILE_PROCESSING"
            PropertyChanges { target: box; color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR") }
            PropertyChanges { target: label; color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR") }
        },
        State {
            name: "PREVIEW"
            PropertyChanges { target: box; color: properties.get("SECTION_COLOR") }
            PropertyChanges { target: centre; color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR") }
            PropertyChanges { target: label; color: properties.get("SECTION_HEADER_TEXT_COLOR") }
        },
        State {
            name: "DISABLED"
            PropertyChanges { target: box; color: properties.get("SLIDER_TEXT_COLOR_DISABLED") }
            PropertyChanges { target: centre; color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR") }
            PropertyChanges { target: label; color: properties.get("SLIDER_TEXT_COLOR_DISABLED") }
        }
    ]
}
