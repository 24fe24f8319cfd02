import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Dialogs"

// The body-shape dialog over stand-ins of the hub and the face stage: its
// hidden and shown states (panel below the window and transparent, or
// centred and opaque with the background taking every click), the choice
// of either button setting is_male and calling the stage once, and the
// project change hiding it.
Item {
    id: root
    width: 800
    height: 600

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }
    QtObject {
        id: ky_signals
        signal showMaleFemaleDialog(bool male_female_visible)
        signal projectOpenedOrClosed()
    }
    QtObject {
        id: markup_face_mode
        property int calls: 0
        property var seen: []
        function set_gender_and_goto_model_fitting() {
            calls += 1
            seen.push(dialog.is_male)
        }
    }

    // Counts the clicks that reach the window under the dialog.
    MouseArea { id: below; anchors.fill: parent; property int clicks: 0; onClicked: clicks += 1 }

    MaleFemaleDlg { id: dialog }

    TestCase {
        name: "MaleFemaleDlg"
        when: windowShown

        function button(name) { return findChild(dialog, name) }

        function init() {
            ky_signals.projectOpenedOrClosed()
            tryVerify(function() { return dialog.panel.y === root.height && dialog.panel.opacity === 0 }, 2000)
            markup_face_mode.calls = 0
            markup_face_mode.seen = []
            below.clicks = 0
        }

        function show() {
            ky_signals.showMaleFemaleDialog(true)
            verify(dialog.shown)
            tryVerify(function() { return dialog.panel.y === (root.height - dialog.panel.height) / 2 }, 2000)
            tryCompare(dialog.panel, "opacity", 1, 2000)
        }

        function press_button(name) {
            var b = button(name)
            verify(b !== null, name)
            var p = b.mapToItem(root, b.width / 2, b.height / 2)
            mousePress(root, p.x, p.y)
            mouseRelease(root, p.x, p.y)
        }

        function test_hidden_lets_clicks_through() {
            verify(!dialog.shown)
            compare(findChild(dialog, "male_female_background").z, -10)
            mouseClick(root, 400, 300)
            compare(below.clicks, 1)
            compare(markup_face_mode.calls, 0)
        }

        function test_shown_is_centred_and_modal() {
            show()
            compare(findChild(dialog, "male_female_background").z, 5)
            compare(dialog.panel.width, dpi.scaled_value(70))
            compare(dialog.panel.height, dpi.scaled_value(80))
            compare(dialog.panel.x, (root.width - dialog.panel.width) / 2)
            mouseClick(root, 20, 20)
            compare(below.clicks, 0)
            compare(findChild(dialog, "male_female_title").text, "Select body shape:")
            compare(button("male_button").tt_text, "select male body shape")
            compare(button("female_button").tt_text, "select female body shape")
            verify(String(button("male_button").main_image_source).indexOf("mark-up images/male.svg") >= 0)
            verify(String(button("female_button").pressed_image_source).indexOf("mark-up images/female-press.png") >= 0)
            verify(dialog.component_map["ButtonMale"] === button("male_button"))
            verify(dialog.component_map["ButtonFemale"] === button("female_button"))
        }

        function test_male_choice() {
            dialog.is_male = false
            show()
            press_button("male_button")
            compare(markup_face_mode.calls, 1)
            compare(markup_face_mode.seen[0], true)
            verify(dialog.is_male)
            verify(!dialog.shown)
            tryVerify(function() { return dialog.panel.y === root.height }, 2000)
        }

        function test_female_choice_once() {
            dialog.is_male = true
            show()
            var b = button("female_button")
            var p = b.mapToItem(root, b.width / 2, b.height / 2)
            mouseDoubleClickSequence(root, p.x, p.y)
            compare(markup_face_mode.calls, 1)
            compare(markup_face_mode.seen[0], false)
            verify(!dialog.is_male)
        }

        function test_project_change_hides() {
            show()
            ky_signals.projectOpenedOrClosed()
            verify(!dialog.shown)
            ky_signals.showMaleFemaleDialog(false)
            verify(!dialog.shown)
            compare(markup_face_mode.calls, 0)
        }
    }
}
