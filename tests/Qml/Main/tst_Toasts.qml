import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

// The two toasts over stand-ins of the main window: expanded during the
// first ten runs, until the pointer has once left them, and while it is
// over them; the flip toast's press, release and shift press.
Item {
    id: main_ui
    width: 400
    height: 300
    property bool showing_enhanced: true

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }
    QtObject { id: settings; property int no_times_run: 0 }
    QtObject {
        id: ky_main
        property int animations: 0
        function startOrStopAnimation() { animations += 1 }
    }

    Item {
        id: view
        y: 50
        width: 300
        height: 200
        ToastFlipOriginal { id: flip }
        ToastTwoCanvases { id: two; min_y: 10 }
    }

    TestCase {
        name: "Toasts"
        when: windowShown

        function init() {
            flip.first_time = true
            two.first_time = true
            settings.no_times_run = 0
            ky_main.animations = 0
            main_ui.showing_enhanced = true
            // Over each toast and off again: a press without a move before
            // it leaves the hover state to the next move.
            mouseMove(two, two.width - 3, two.height / 2)
            mouseMove(main_ui, 399, 299)
            mouseMove(flip, flip.width / 2, flip.height - 3)
            mouseMove(main_ui, 399, 299)
            flip.first_time = true
            two.first_time = true
        }

        function test_expanded_during_the_first_ten_runs() {
            for (var run = 0; run < 10; ++run) {
                settings.no_times_run = run
                flip.first_time = false
                two.first_time = false
                verify(flip.expanded, "run " + run)
                verify(two.expanded, "run " + run)
            }
            settings.no_times_run = 10
            verify(!flip.expanded)
            verify(!two.expanded)
        }

        function test_expanded_until_the_pointer_first_leaves() {
            settings.no_times_run = 50
            verify(flip.expanded)
            mouseMove(flip, flip.width / 2, flip.height - 3)
            verify(flip.contains)
            mouseMove(main_ui, 399, 299)
            verify(!flip.first_time)
            verify(!flip.expanded)
            // Over it again: expanded while there.
            tryCompare(flip, "y", dpi.scaled_property("TOAST_WIDTH_SMALL") - dpi.scaled_property("TOAST_WIDTH_EXPANDED") - 12, 3000)
            flip.highlighted = true
            verify(flip.expanded)
            flip.highlighted = false
            tryCompare(flip, "y", dpi.scaled_property("TOAST_WIDTH_SMALL") - dpi.scaled_property("TOAST_WIDTH_EXPANDED") - 12, 3000)
            flip.force_expanded = true
            tryCompare(flip, "y", -12, 3000)
            flip.force_expanded = false
        }

        function test_two_canvases_width_follows_expansion() {
            settings.no_times_run = 50
            two.first_time = false
            // round((1.5 + 10 × 2) × 2) and round((7.5 + 20) × 2).
            verify(!two.expanded, "contains " + two.contains + " first " + two.first_time + " runs " + settings.no_times_run)
            tryCompare(two, "width", Math.round((1.5 + two.off_screen) * dpi.scaling), 3000)
            two.force_expanded = true
            tryCompare(two, "width", Math.round((7.5 + two.off_screen) * dpi.scaling), 3000)
            two.force_expanded = false
            compare(two.x, -two.off_screen)
            verify(two.y >= two.min_y)
        }

        function test_flip_press_shows_the_original() {
            var spy = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"pressed\" }", main_ui)
            spy.target = flip
            mousePress(flip, flip.width / 2, flip.height - 3)
            compare(main_ui.showing_enhanced, false)
            compare(spy.count, 1)
            mouseRelease(flip, flip.width / 2, flip.height - 3)
            compare(main_ui.showing_enhanced, true)
            mousePress(flip, flip.width / 2, flip.height - 3, Qt.LeftButton, Qt.ShiftModifier)
            compare(ky_main.animations, 1)
            compare(spy.count, 1)
            mouseRelease(flip, flip.width / 2, flip.height - 3, Qt.LeftButton, Qt.ShiftModifier)
        }

        function test_two_canvases_texts_and_click() {
            var spy = createTemporaryQmlObject("import QtTest 1.15; SignalSpy { signalName: \"clicked\" }", main_ui)
            spy.target = two
            two.twoCanvases = true
            mouseClick(two, two.width - 3, two.height / 2)
            compare(spy.count, 1)
        }
    }
}
