import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

// The layout states over stand-ins of the main window's items: the
// containers' geometry of each state, the length of each change and one
// trigger_animation() at its end.
Item {
    id: main_ui
    width: 1000
    height: 500

    Item { id: control_column; width: 200; height: 500 }
    QtObject { id: help_panel; property real effective_width: 40 }
    Item { id: left_canvas_container; height: 500 }
    Item { id: right_canvas_container; height: 500 }
    QtObject { id: toast_one_or_two_canvases; property bool twoCanvases: true }
    QtObject {
        id: view_manager
        property int triggers: 0
        function trigger_animation() { triggers += 1 }
    }
    KYBodyCanvasStates { id: canvas_states }

    TestCase {
        name: "KYBodyCanvasStates"
        when: windowShown

        // A = 1000 - 200 - 40 = 760.
        function settle(state) {
            canvas_states.state = state
            tryCompare(view_manager, "triggers", 1, 3000)
            view_manager.triggers = 0
        }

        function test_geometry_data() {
            return [
                { tag: "left only", state: "LEFT_CANVAS_ONLY", lx: 200, lw: 760, lo: 1, rx: 800, rw: 380, ro: 0, cx: null, two: false },
                { tag: "right only", state: "RIGHT_CANVAS_ONLY", lx: -380, lw: 380, lo: 0, rx: 200, rw: 760, ro: 1, cx: 0, two: false },
                { tag: "both", state: "BOTH_CANVASES", lx: 0, lw: 380, lo: 1, rx: 580, rw: 380, ro: 1, cx: 380, two: true }
            ]
        }

        function test_geometry(data) {
            canvas_states.state = ""
            wait(50)
            view_manager.triggers = 0
            settle(data.state)
            compare(left_canvas_container.x, data.lx)
            compare(left_canvas_container.width, data.lw)
            compare(left_canvas_container.opacity, data.lo)
            compare(right_canvas_container.x, data.rx)
            compare(right_canvas_container.width, data.rw)
            compare(right_canvas_container.opacity, data.ro)
            if (data.cx !== null)
                compare(control_column.x, data.cx)
            compare(toast_one_or_two_canvases.twoCanvases, data.two)
        }

        function timed_change(from, to) {
            settle(from)
            var start = Date.now()
            canvas_states.state = to
            wait(250)
            var early = view_manager.triggers
            tryCompare(view_manager, "triggers", 1, 5000)
            var elapsed = Date.now() - start
            wait(100)
            compare(view_manager.triggers, 1, "one trigger per change")
            return { early: early, elapsed: elapsed }
        }

        function test_one_to_two_takes_400_ms() {
            var r = timed_change("RIGHT_CANVAS_ONLY", "BOTH_CANVASES")
            verify(r.elapsed >= 390, "took " + r.elapsed)
            compare(r.early, 0)
        }

        function test_left_right_swap_takes_800_ms() {
            var r = timed_change("LEFT_CANVAS_ONLY", "RIGHT_CANVAS_ONLY")
            verify(r.elapsed >= 790, "took " + r.elapsed)
            compare(r.early, 0)
            var back = timed_change("RIGHT_CANVAS_ONLY", "LEFT_CANVAS_ONLY")
            verify(back.elapsed >= 790, "took " + back.elapsed)
        }
    }
}
