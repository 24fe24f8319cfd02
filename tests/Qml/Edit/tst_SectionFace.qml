import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The face section, its "Face not frontal" box and the face message box
// against a recording face mode: what the sliders send, the shown values,
// the double-click resets, the mode's announcements, "jaw" and "forehead"
// under "shape", the box as the negation of the section state, and the
// message's text kept or replaced, and the preset buttons.
Item {
    id: top
    width: 400
    height: 900

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: ky_signals
        signal setSlider(string slider_name_from_core, real slider_value_from_core, bool slider_disabled_from_core)
        signal setSliderEnabled(string slider_name_from_core, bool slider_enabled_from_core)
        signal closeSliderHierarchy()
        signal setSectionOn(string section_name_from_core, bool section_on_from_core)
        signal setSectionEnabled(string section_name_from_core, bool section_enabled_from_core)
        signal resetQMLAfterProjectClose()
        signal showFaceNotFrontalCheckbox(bool show_dialog_from_core)
        signal showFaceMessageDialog(string text_from_core, bool visibility_from_core)
    }

    // Records every call; busy drops the slider calls the way the native
    // mode does while it announces the values itself.
    QtObject {
        id: face_mode
        property var calls: []
        property bool busy: false
        signal setSlider(string slider_name_from_core, real slider_value_from_core)
        function slider_changed(name, value) { if (!busy) calls.push(["slider_changed", name, value]) }
        function set_section_on_from_qml(on) { calls.push(["set_section_on_from_qml", on]) }
        property var presets: ["Reset to Original", "Natural"]
        function inq_preset_names() { return presets }
        function preset_chosen(name) { calls.push(["preset_chosen", name]) }
    }

    SectionFace {
        id: section
        width: 400
    }

    Item {
        id: canvases
        y: 600
        width: 400
        height: 300
        SectionFaceNotFrontalCheckbox {
            id: not_frontal
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: parent.height / 10
        }
        FaceMessageBox { id: message_box }
    }

    TestCase {
        name: "SectionFace"
        when: windowShown

        function slider(name) { return findChild(section, name) }

        function init() {
            section.open = true
            slider("shape").open_flag = false
            face_mode.busy = false
            ky_signals.setSectionOn("face", true)
            face_mode.calls = []
        }

        function test_sliders_of_the_table_data() {
            return [
                { tag: "shape", name: "shape", start: 0.0, centred: false },
                { tag: "jaw", name: "jaw", start: 0.0, centred: false },
                { tag: "forehead", name: "forehead", start: 0.0, centred: false },
                { tag: "widen eyes", name: "widen eyes", start: 0.5, centred: true },
                { tag: "smile", name: "smile", start: 0.0, centred: false },
                { tag: "smooth skin", name: "smooth skin", start: 0.0, centred: false },
                { tag: "around eyes", name: "around eyes", start: 0.0, centred: false },
                { tag: "lighting contrast", name: "lighting contrast", start: 0.5, centred: true },
                { tag: "modeling light", name: "modeling light", start: 0.0, centred: false },
                { tag: "smokey eyes", name: "smokey eyes", start: 0.0, centred: false }
            ]
        }
        function test_sliders_of_the_table(data) {
            slider("shape").open_flag = true
            wait(300)   // the column lays out jaw and forehead
            var s = slider(data.name)
            verify(s !== null, data.name)
            compare(s.unique_slider_name, data.name)
            compare(s.reset_value, data.start)
            compare(s.slides_from_center, data.centred)
            compare(String(s.sliderValueBG_source), "Slider value bgs/sliderValueBG_face.svg")
            verify(String(s.slider_tooltip).indexOf("double-click to reset") >= 0)
            // The bubble reads 0 to 100, or -100 to 100 from the centre.
            s.slider_value = 1.0
            compare(s.shown_text_value, 100)
            s.slider_value = 0.25
            compare(s.shown_text_value, data.centred ? -50 : 25)
            // A double click goes back to the start value and sends it.
            face_mode.calls = []
            wait(600)   // the double-click window of the last press closes
            double_click(s)
            compare(s.slider_value, data.start)
            var last = face_mode.calls[face_mode.calls.length - 1]
            compare(last[0], "slider_changed")
            compare(last[1], data.name)
            compare(last[2], data.start)
        }

        function double_click(s) {
            var bar = findChild(s, "slider_bar")
            var x = bar.width / 2
            mousePress(bar, x, bar.height / 2)
            mouseRelease(bar, x, bar.height / 2)
            wait(50)
            mousePress(bar, x, bar.height / 2)
            mouseRelease(bar, x, bar.height / 2)
        }

        function test_value_change_reaches_the_mode() {
            slider("smile").slider_value = 0.7
            compare(face_mode.calls.length, 1)
            compare(face_mode.calls[0][1], "smile")
            fuzzyCompare(face_mode.calls[0][2], 0.7, 1e-9)
        }

        function test_announced_values_move_the_sliders() {
            face_mode.busy = true
            face_mode.setSlider("smooth skin", 0.35)
            face_mode.setSlider("no such control", 0.9)
            face_mode.busy = false
            fuzzyCompare(slider("smooth skin").slider_value, 0.35, 1e-9)
            compare(face_mode.calls.length, 0)
            // The hub's own slider announcements are not the face mode's.
            ky_signals.setSlider("slim", 0.9, false)
            fuzzyCompare(slider("smooth skin").slider_value, 0.35, 1e-9)
        }

        function test_jaw_and_forehead_only_under_an_open_shape() {
            verify(slider("shape").visible)
            verify(slider("shape").has_children)
            verify(!slider("jaw").visible)
            verify(!slider("forehead").visible)
            slider("shape").open_flag = true
            verify(slider("jaw").visible)
            verify(slider("forehead").visible)
            compare(slider("jaw").offset_level, 2)
            compare(slider("shape").offset_level, 1)
        }

        function test_header_switch_reaches_the_mode() {
            section.header.section_on = false
            compare(face_mode.calls.length, 1)
            compare(face_mode.calls[0][0], "set_section_on_from_qml")
            compare(face_mode.calls[0][1], false)
            ky_signals.setSectionOn("face", true)
            verify(section.header.section_on)
            ky_signals.setSectionEnabled("face", false)
            verify(!section.header_enabled)
            ky_signals.setSectionEnabled("face", true)
            verify(section.header_enabled)
        }

        function test_not_frontal_box_is_the_negated_section_state() {
            verify(!not_frontal.visible)
            ky_signals.showFaceNotFrontalCheckbox(true)
            verify(not_frontal.visible)
            verify(!not_frontal.checked)
            face_mode.calls = []
            var box = findChild(not_frontal, "checkbox_box")
            mouseClick(box, box.width / 2, box.height / 2)
            verify(not_frontal.checked)
            compare(face_mode.calls.length, 1)
            compare(face_mode.calls[0][0], "set_section_on_from_qml")
            compare(face_mode.calls[0][1], false)
            ky_signals.setSectionOn("face", true)
            verify(!not_frontal.checked)
            ky_signals.setSectionOn("shape sliders", false)
            verify(!not_frontal.checked)
            ky_signals.setSectionOn("face", false)
            verify(not_frontal.checked)
            ky_signals.showFaceNotFrontalCheckbox(false)
            verify(!not_frontal.visible)
        }

        function test_presets_list_and_choice() {
            // One button per name of the mode's list; a click asks for it.
            section.refresh_presets()
            wait(50)
            var natural = findChild(section, "preset Natural")
            verify(natural !== null)
            verify(findChild(section, "preset Reset to Original") !== null)
            natural.clicked()
            compare(face_mode.calls.length, 1)
            compare(face_mode.calls[0][0], "preset_chosen")
            compare(face_mode.calls[0][1], "Natural")
            // The list follows the mode after its announcements.
            face_mode.presets = ["Reset to Original", "Groomed"]
            face_mode.busy = true
            face_mode.setSlider("smooth skin", 0.2)
            face_mode.busy = false
            wait(50)
            verify(findChild(section, "preset Groomed") !== null)
            tryVerify(function() { return findChild(section, "preset Natural") === null })
            // No list: no box.
            face_mode.presets = []
            section.refresh_presets()
            verify(!findChild(section, "box_presets").visible)
            face_mode.presets = ["Reset to Original", "Natural"]
            section.refresh_presets()
        }

        function test_message_box_keeps_its_text_for_an_empty_one() {
            verify(!message_box.visible)
            compare(message_box.text, "default")
            ky_signals.showFaceMessageDialog("Estimated face feature points", true)
            verify(message_box.visible)
            compare(message_box.text, "Estimated face feature points")
            ky_signals.showFaceMessageDialog("", false)
            verify(!message_box.visible)
            compare(message_box.text, "Estimated face feature points")
            var frame = findChild(message_box, "face_message_frame")
            compare(frame.y, message_box.height / 20)
        }

        // The message names the face points: switching the face section off
        // hides the points and the message with them; switching it on again
        // brings the message back while the native side still asks for it,
        // and a message dismissed meanwhile stays away. Other sections'
        // switches leave it alone. (Empty texts, so the box keeps the text
        // the test below starts from.)
        function test_message_box_follows_the_face_section_switch() {
            ky_signals.showFaceMessageDialog("", true)
            verify(message_box.visible)
            ky_signals.setSectionOn("skin", false)
            verify(message_box.visible)
            ky_signals.setSectionOn("face", false)
            verify(!message_box.visible)
            ky_signals.setSectionOn("face", true)
            verify(message_box.visible)
            ky_signals.setSectionOn("face", false)
            ky_signals.showFaceMessageDialog("", false)
            ky_signals.setSectionOn("face", true)
            verify(!message_box.visible)
            // Asked for while the section is off: shown once it is on.
            ky_signals.setSectionOn("face", false)
            ky_signals.showFaceMessageDialog("", true)
            verify(!message_box.visible)
            ky_signals.setSectionOn("face", true)
            verify(message_box.visible)
            compare(message_box.text, "default")
            ky_signals.showFaceMessageDialog("", false)
            ky_signals.setSectionOn("skin", true)
        }
    }
}
