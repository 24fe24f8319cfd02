import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"

// The main item over recording stand-ins of the window, the controller,
// the hub and the view manager.
Item {
    id: top
    width: 1200
    height: 800

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: settings
        property bool showHelpWindow: true
        property int no_times_run: 20
    }
    QtObject {
        id: mainWindow
        property bool in_session: true
        property bool already_edited: false
        property bool home_page_visible: false
        property bool plugin_mode: false
        property bool in_tutorial: false
        property bool can_undo: false
        property bool can_redo: false
    }
    QtObject {
        id: ky_main
        property var calls: []
        function passKeyStrokeFromQML(key, pressed) { calls.push("key " + key + " " + pressed) }
        function nextButtonPressed() { calls.push("next") }
        function prevButtonPressed() { calls.push("previous") }
        function drawEditModeWarpedImage(draw) { calls.push("warped " + draw) }
        function gotoRightMode(name) { calls.push("mode " + name) }
    }
    QtObject {
        id: view_manager
        property var visibility: []
        signal changeCanvasVisibility(string canvasVisibility)
        function set_canvas_visibility(name) { visibility.push(name) }
        function trigger_animation() {}
    }
    QtObject {
        id: ky_signals
        signal returnKeyboardFocusToQML()
        signal setShowEnhanced(bool showing_enhanced_from_core)
        signal setNextPrevArrowsVisible(bool next_visible_from_core, bool prev_visible_from_core)
        signal configureInterface(bool lite_mode)
        signal setLeftRightCanvasTitleText(string new_left_text, string new_right_text)
        signal setLeftRightCanvasTitleBackgroundColor(string new_color)
        signal gotoQMLEditMode(string section_name_from_core)
    }

    KYBodyMainUI {
        id: ui
        anchors.fill: parent
    }

    // A main item of its own for the tests that need it as it starts.
    Component {
        id: fresh_ui
        KYBodyMainUI { width: 1200; height: 800 }
    }

    TestCase {
        name: "KYBodyMainUI"
        when: windowShown

        function init() {
            ky_main.calls = []
            view_manager.visibility = []
        }

        function test_keys_go_to_the_controller() {
            ui.forceActiveFocus()
            keyPress(Qt.Key_Shift)
            keyRelease(Qt.Key_Shift)
            compare(ky_main.calls.join(", "), "key " + Qt.Key_Shift + " true, key " + Qt.Key_Shift + " false")
            ky_main.calls = []
            top.forceActiveFocus()
            keyClick(Qt.Key_A)
            compare(ky_main.calls.length, 0)
            // The hub gives the focus back.
            ky_signals.returnKeyboardFocusToQML()
            keyPress(Qt.Key_A)
            compare(ky_main.calls.join(", "), "key " + Qt.Key_A + " true")
            keyRelease(Qt.Key_A)
        }

        function test_curve_set_arrows() {
            var next = findChild(ui, "button_next_curve_set")
            var prev = findChild(ui, "button_prev_curve_set")
            compare(next.visible, false)
            compare(prev.visible, false)
            ky_signals.setNextPrevArrowsVisible(true, false)
            compare(next.visible, true)
            compare(prev.visible, false)
            var container = findChild(ui, "right_canvas_container")
            fuzzyCompare(next.width, container.width / 25, 1e-9)
            fuzzyCompare(next.height, next.width * 126 / 71, 1e-9)
            fuzzyCompare(container.width - (next.x + next.width), container.width / 25, 1e-9)
            mouseClick(next, next.width / 2, next.height / 2)
            compare(ky_main.calls.join(", "), "next")
            ky_signals.setNextPrevArrowsVisible(false, true)
            mouseClick(prev, prev.width / 2, prev.height / 2)
            compare(ky_main.calls.join(", "), "next, previous")
            fuzzyCompare(prev.x, container.width / 25, 1e-9)
            ky_signals.setNextPrevArrowsVisible(false, false)
        }

        function test_enhanced_view_follows_the_hub() {
            ky_signals.setShowEnhanced(false)
            compare(ui.showing_enhanced, false)
            ky_signals.setShowEnhanced(true)
            compare(ky_main.calls.join(", "), "warped false, warped true")
        }

        function test_toggle_views_tells_the_view_manager() {
            compare(ui.canvasStates.state, "RIGHT_CANVAS_ONLY")
            ui.toggle_canvas_visibility()
            compare(ui.canvasStates.state, "BOTH_CANVASES")
            compare(ui.two_canvases_shown, true)
            ui.toggle_canvas_visibility()
            compare(ui.canvasStates.state, "RIGHT_CANVAS_ONLY")
            compare(view_manager.visibility.join(", "), "BOTH_CANVASES, RIGHT_CANVAS_ONLY")
            // The view manager's own change sets the state too.
            view_manager.changeCanvasVisibility("BOTH_CANVASES")
            compare(ui.canvasStates.state, "BOTH_CANVASES")
            ui.toggle_canvas_visibility()
            wait(1000)
        }

        // The labels over the two pictures read what the mode in force
        // names them, on its section's colour.
        // A colour from its name.
        function colour(name) { return Qt.tint(name, "transparent") }

        function test_picture_labels_follow_the_mode() {
            view_manager.changeCanvasVisibility("BOTH_CANVASES")
            try {
                check_picture_labels()
            } finally {
                ky_signals.setLeftRightCanvasTitleText("before", "after")
                ky_signals.setLeftRightCanvasTitleBackgroundColor(properties.get("SHAPE_SECTION_IDENTIFIER_COLOR"))
                view_manager.changeCanvasVisibility("RIGHT_CANVAS_ONLY")
                wait(1000)
            }
        }

        function check_picture_labels() {
            var before = findChild(ui, "label_before")
            var after = findChild(ui, "label_after")
            tryCompare(before, "visible", true)
            tryCompare(before.parent, "opacity", 1, 3000)
            tryCompare(after.parent, "opacity", 1, 3000)
            compare(before.text, "before")
            compare(after.text, "after")
            var shapeColour = colour(properties.get("SHAPE_SECTION_IDENTIFIER_COLOR"))
            var faceColour = colour(properties.get("FACE_SECTION_IDENTIFIER_COLOR"))
            var tests = [ { left: "Markup", right: "After", colour: faceColour },
                          { left: "Skin selection", right: "After", colour: colour("#63796b") },
                          { left: "before", right: "after", colour: shapeColour } ]
            for (var i = 0; i < tests.length; ++i) {
                var t = tests[i]
                var widthBefore = before.width
                ky_signals.setLeftRightCanvasTitleText(t.left, t.right)
                ky_signals.setLeftRightCanvasTitleBackgroundColor(t.colour.toString())
                compare(before.text, t.left)
                compare(after.text, t.right)
                // The label grows with its text and keeps to the corner.
                if (t.left.length > 6)
                    verify(before.width > widthBefore, t.left + " widens the label")
                var corner = before.mapToItem(before.parent, before.width, 0)
                fuzzyCompare(corner.x, before.parent.width - dpi.scaled_property("CANVAS_BORDER_WIDTH"), 1)
                verify(Qt.colorEqual(before.color, t.colour), t.left + ": " + before.color)
                verify(Qt.colorEqual(after.color, t.colour), t.right + ": " + after.color)
                compare(before.visible && after.visible, true)
            }
            verify(!Qt.colorEqual(faceColour, shapeColour), "the face and shape colours differ")
        }

        // The editing controls show only with a file open.
        function test_controls_need_a_session() {
            var controls = findChild(ui, "all_controls")
            compare(controls.visible, true)
            mainWindow.in_session = false
            compare(controls.visible, false)
            mainWindow.in_session = true
        }

        // The markup section's opening hides the tabs; its closing shows them.
        function test_markup_hides_the_tabs() {
            var section = ui.controlColumn.section_markup
            var two = findChild(ui, "toast_one_or_two_canvases")
            var flip = findChild(ui, "toast_flip_original")
            section.state = "OPEN"
            compare(ui.control_column_markup_open, true)
            compare(two.visible, false)
            compare(flip.visible, false)
            compare(findChild(ui, "help_panel").visible, true)
            section.state = "CLOSED"
            compare(two.visible, true)
            compare(flip.visible, true)
            compare(ui.toast_two_canvases_visible, true)
            compare(findChild(ui, "help_panel").visible, false)
        }

        // A project opens straight into its edit section: the markup section
        // never opens and closes, yet both tabs show once the section is
        // entered.
        function test_tabs_show_when_an_edit_section_is_entered_without_markup() {
            var fresh = createTemporaryObject(fresh_ui, top)
            verify(fresh !== null)
            var two = findChild(fresh, "toast_one_or_two_canvases")
            var flip = findChild(fresh, "toast_flip_original")
            compare(two.visible, false)
            compare(flip.visible, false)
            ky_signals.gotoQMLEditMode("EDIT_SKIN")
            compare(fresh.control_column_markup_open, false)
            compare(two.visible, true)
            compare(flip.visible, true)
            // Where they hang: the flip tab at the top middle of the right
            // view, the other at the views' left edge.
            var right = findChild(fresh, "right_canvas_container")
            compare(flip.parent, right)
            fuzzyCompare(flip.x + flip.width / 2, right.width / 2, 1)
            compare(two.parent, right)
            verify(two.x < 0 && two.x + two.width > 0)
        }

        // The toolbar's help button starts the moving help; a click on the
        // mask ends it.
        function test_moving_help() {
            var help = findChild(ui, "moving_help")
            compare(help.shown, false)
            var button = ui.toolbar.component_map["ButtonHelp"]
            mouseClick(button, button.width / 2, button.height / 2)
            compare(help.shown, true)
            tryCompare(findChild(ui, "moving_help_mask"), "opacity", 0.5, 2000)
            mouseClick(ui, ui.width - 5, ui.height - 5)
            compare(help.shown, false)
            tryCompare(help, "visible", false, 2000)
            mouseClick(button, button.width / 2, button.height / 2)
            ui.close_moving_help()
            compare(help.shown, false)
        }

        function test_lite_mode_reaches_the_column() {
            ky_signals.configureInterface(true)
            compare(ui.controlColumn.liteMode, true)
            compare(ui.controlColumn.navigator.liteMode, true)
            ky_signals.configureInterface(false)
        }
    }
}
