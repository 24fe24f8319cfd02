import QtQuick 2.15
import "../Controls"

// The finish-markup dialog: accept the fitted markup and edit the body, or
// correct it in the skeleton stage. Centred it is modal and may be dragged
// about; docked under the markup section it stays available while the user
// corrects the markup; off screen it lets every click through.
Item {
    id: dialog

    // Bound by the main window to the control column's editOpen.
    property bool been_in_edit_mode: false
    // Where the panel docks: the right edge of the control column, under
    // its markup section (set by the main window).
    property real dock_right: 0
    property real dock_y: 0
    property bool modify_visible: true
    property real max_drag: 500
    property var component_map: ({ "ButtonAcceptMarkup": acceptButton, "ButtonModifyMarkup": modifyButton })
    readonly property alias panel: panel

    anchors.fill: parent
    state: "OFF_SCREEN"

    readonly property real centre_x: (width - panel.width) / 2
    readonly property real centre_y: (height - panel.height) / 2

    function show_from_core(show) {
        if (state === "IN_CONTROL_PANEL" && show)
            return
        modify_visible = true
        state = show ? "CENTERED" : "OFF_SCREEN"
    }

    function accept() {
        if (typeof view_maybe_adjust_mode !== "undefined" && view_maybe_adjust_mode)
            view_maybe_adjust_mode.go_to_next_mode()
        state = "OFF_SCREEN"
    }

    function modify() {
        if (been_in_edit_mode) {
            state = "OFF_SCREEN"
            modify_visible = true
            return
        }
        state = "IN_CONTROL_PANEL"
        modify_visible = false
        ky_main.gotoSkeletonMode()
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onShowFinishMarkupDialog(show_dialog_from_core) { dialog.show_from_core(show_dialog_from_core) }
        function onProjectOpenedOrClosed() { dialog.state = "OFF_SCREEN" }
    }

    // Catches every click while the panel is centred.
    MouseArea {
        id: blocker
        objectName: "finish_markup_blocker"
        anchors.fill: parent
        enabled: dialog.state === "CENTERED"
        hoverEnabled: enabled
    }

    Rectangle {
        id: panel
        objectName: "finish_markup_panel"
        width: column.width + 2 * dpi.scaled_value(4)
        height: column.height + 2 * dpi.scaled_value(4)
        radius: dpi.scaled_value(2)
        color: properties.get("SECTION_COLOR")
        border.color: properties.get("TOAST_COLOR")
        border.width: 2

        MouseArea {
            id: dragArea
            anchors.fill: parent
            enabled: dialog.state === "CENTERED"
            drag.target: panel
            drag.minimumX: dialog.centre_x - dialog.max_drag
            drag.maximumX: dialog.centre_x + dialog.max_drag
            drag.minimumY: dialog.centre_y - dialog.max_drag
            drag.maximumY: dialog.centre_y + dialog.max_drag
        }

        Column {
            id: column
            anchors.centerIn: parent
            spacing: dpi.scaled_value(2)

            KYBodyTextButton {
                id: acceptButton
                objectName: "accept_markup_button"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("accept markup and edit body")
                color: properties.get("TOAST_COLOR")
                onClicked: dialog.accept()
            }
            KYBodyTextButton {
                id: modifyButton
                objectName: "modify_markup_button"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: dialog.modify_visible
                text: qsTr("(modify markup)")
                size: acceptButton.size * 0.9
                height: acceptButton.height * 0.9
                color: properties.get("SLIDER_TEXT_COLOR")
                onClicked: dialog.modify()
            }
        }
    }

    states: [
        State {
            name: "OFF_SCREEN"
            PropertyChanges { target: panel; x: dialog.centre_x; y: dialog.height + dpi.scaled_value(10) }
        },
        State {
            name: "CENTERED"
            PropertyChanges { target: panel; x: dialog.centre_x; y: dialog.centre_y }
        },
        State {
            name: "IN_CONTROL_PANEL"
            PropertyChanges { target: panel; x: dialog.dock_right - panel.width; y: dialog.dock_y }
        }
    ]
    transitions: [
        Transition {
            from: "OFF_SCREEN"; to: "CENTERED"
            NumberAnimation { target: panel; properties: "x,y"; duration: 200 }
        },
        Transition {
            from: "CENTERED"; to: "IN_CONTROL_PANEL"
            NumberAnimation { target: panel; properties: "x,y"; duration: 200 }
        }
    ]
}
