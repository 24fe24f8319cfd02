import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Dialogs"

// The finish-markup dialog over stand-ins of the hub, the controller and
// the fitting stage: shown centred and modal, accept, modify in and out of
// the edit sections, docked, dragged within its limits.
Item {
    id: root
    width: 800
    height: 600

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }
    QtObject {
        id: ky_signals
        signal showFinishMarkupDialog(bool show_dialog_from_core)
        signal projectOpenedOrClosed()
    }
    QtObject {
        id: ky_main
        property int skeleton_calls: 0
        function gotoSkeletonMode() { skeleton_calls += 1 }
    }
    QtObject {
        id: view_maybe_adjust_mode
        property int accepts: 0
        function go_to_next_mode() { accepts += 1 }
    }

    // Something under the dialog that counts the clicks that reach it.
    MouseArea { id: below; anchors.fill: parent; property int clicks: 0; onClicked: clicks += 1 }

    FinishMarkupDialog { id: dialog; dock_right: 200; dock_y: 150 }

    TestCase {
        name: "FinishMarkupDialog"
        when: windowShown

        function button(name) { return findChild(dialog, name) }

        function init() {
            dialog.been_in_edit_mode = false
            ky_signals.projectOpenedOrClosed()
            ky_main.skeleton_calls = 0
            view_maybe_adjust_mode.accepts = 0
            below.clicks = 0
        }

        function centre() {
            ky_signals.showFinishMarkupDialog(true)
            compare(dialog.state, "CENTERED")
            tryVerify(function() { return dialog.panel.y === (root.height - dialog.panel.height) / 2 }, 2000)
        }

        function test_off_screen_passes_clicks_through() {
            compare(dialog.state, "OFF_SCREEN")
            verify(dialog.panel.y >= root.height)
            mouseClick(root, 400, 300)
            compare(below.clicks, 1)
        }

        function test_centred_is_modal_and_centred() {
            centre()
            compare(dialog.panel.x, (root.width - dialog.panel.width) / 2)
            mouseClick(root, 5, 5)
            compare(below.clicks, 0)
            verify(button("modify_markup_button").visible)
            ky_signals.showFinishMarkupDialog(false)
            compare(dialog.state, "OFF_SCREEN")
        }

        function test_modify_button_is_smaller() {
            var a = button("accept_markup_button"), m = button("modify_markup_button")
            compare(m.height, a.height * 0.9)
            compare(m.size, a.size * 0.9)
        }

        function test_accept() {
            centre()
            mouseClick(button("accept_markup_button"))
            compare(view_maybe_adjust_mode.accepts, 1)
            compare(dialog.state, "OFF_SCREEN")
        }

        function test_modify_docks_and_goes_to_the_skeleton_stage() {
            centre()
            mouseClick(button("modify_markup_button"))
            compare(dialog.state, "IN_CONTROL_PANEL")
            compare(ky_main.skeleton_calls, 1)
            verify(!button("modify_markup_button").visible)
            tryCompare(dialog.panel, "y", 150, 2000)
            compare(dialog.panel.x + dialog.panel.width, 200)
            // Docked: clicks elsewhere pass, a new show is ignored, accept works.
            mouseClick(root, 700, 500)
            compare(below.clicks, 1)
            ky_signals.showFinishMarkupDialog(true)
            compare(dialog.state, "IN_CONTROL_PANEL")
            mouseClick(button("accept_markup_button"))
            compare(view_maybe_adjust_mode.accepts, 1)
            compare(dialog.state, "OFF_SCREEN")
        }

        function test_modify_with_the_edit_section_open_only_hides() {
            dialog.been_in_edit_mode = true
            centre()
            mouseClick(button("modify_markup_button"))
            compare(dialog.state, "OFF_SCREEN")
            compare(ky_main.skeleton_calls, 0)
            verify(dialog.modify_visible)
        }

        function test_drag_is_limited_to_500_pixels() {
            centre()
            var x0 = dialog.panel.x, y0 = dialog.panel.y
            var px = x0 + 3, py = y0 + 3
            mousePress(root, px, py)
            for (var d = 10; d <= 700; d += 10)
                mouseMove(root, px + d, py + d / 2)
            mouseRelease(root, px + 700, py + 350)
            compare(dialog.panel.x, x0 + 500)
            verify(dialog.panel.y > y0 + 300)
            // Docking and showing again put it back in the centre.
            ky_signals.showFinishMarkupDialog(false)
            centre()
            compare(dialog.panel.x, x0)
        }

        function test_project_change_hides_it() {
            centre()
            ky_signals.projectOpenedOrClosed()
            compare(dialog.state, "OFF_SCREEN")
        }
    }
}
