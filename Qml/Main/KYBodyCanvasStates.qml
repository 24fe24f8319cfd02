import QtQuick 2.15

// The three layouts of the picture views and the animated changes between
// them; each change ends by starting the view animation the view manager
// holds back for it. Acts on the main window's items by their ids.
Item {
    id: canvasStates

    readonly property real available_width: main_ui.width - control_column.width - help_panel.effective_width

    function trigger_view_animation() {
        if (typeof view_manager !== "undefined" && view_manager)
            view_manager.trigger_animation()
    }

    states: [
        State {
            name: "LEFT_CANVAS_ONLY"
            PropertyChanges { target: left_canvas_container; opacity: 1.0; x: control_column.width; width: canvasStates.available_width }
            PropertyChanges { target: right_canvas_container; opacity: 0.0; x: main_ui.width - control_column.width; width: canvasStates.available_width / 2.0 }
            PropertyChanges { target: toast_one_or_two_canvases; twoCanvases: false }
        },
        State {
            name: "RIGHT_CANVAS_ONLY"
            PropertyChanges { target: left_canvas_container; opacity: 0.0; x: -canvasStates.available_width / 2.0; width: canvasStates.available_width / 2.0 }
            PropertyChanges { target: right_canvas_container; opacity: 1.0; x: control_column.width; width: canvasStates.available_width }
            PropertyChanges { target: control_column; x: 0 }
            PropertyChanges { target: toast_one_or_two_canvases; twoCanvases: false }
        },
        State {
            name: "BOTH_CANVASES"
            PropertyChanges { target: left_canvas_container; opacity: 1.0; x: 0; width: Math.round(canvasStates.available_width / 2.0) }
            PropertyChanges { target: right_canvas_container; opacity: 1.0; x: Math.round(canvasStates.available_width / 2.0) + control_column.width; width: Math.round(canvasStates.available_width / 2.0) }
            PropertyChanges { target: control_column; x: left_canvas_container.width }
            PropertyChanges { target: toast_one_or_two_canvases; twoCanvases: true }
        }
    ]

    transitions: [
        Transition {
            from: "LEFT_CANVAS_ONLY"; to: "RIGHT_CANVAS_ONLY"
            SequentialAnimation {
                NumberAnimation { target: left_canvas_container; properties: "width,x"; duration: 200 }
                NumberAnimation { target: left_canvas_container; property: "opacity"; duration: 200 }
                NumberAnimation { target: right_canvas_container; property: "opacity"; duration: 200 }
                NumberAnimation { target: right_canvas_container; properties: "width,x"; duration: 200 }
                ScriptAction { script: canvasStates.trigger_view_animation() }
            }
        },
        Transition {
            from: "RIGHT_CANVAS_ONLY"; to: "LEFT_CANVAS_ONLY"
            SequentialAnimation {
                NumberAnimation { target: right_canvas_container; properties: "width,x"; duration: 200 }
                NumberAnimation { target: right_canvas_container; property: "opacity"; duration: 200 }
                NumberAnimation { target: left_canvas_container; property: "opacity"; duration: 200 }
                NumberAnimation { target: left_canvas_container; properties: "width,x"; duration: 200 }
                ScriptAction { script: canvasStates.trigger_view_animation() }
            }
        },
        Transition {
            // From both views to one, and from anywhere to both.
            SequentialAnimation {
                NumberAnimation { targets: [left_canvas_container, right_canvas_container]; property: "opacity"; duration: 200 }
                NumberAnimation { targets: [left_canvas_container, right_canvas_container, control_column]; properties: "x,width"; duration: 200 }
                ScriptAction { script: canvasStates.trigger_view_animation() }
            }
        }
    ]
}
