import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The shape section against a recording shape mode: what each slider
// sends, the shown values, the wheel step, double clicks, previews, the
// groups closing each other and the gender's top slider.
Item {
    id: top
    width: 400
    height: 1400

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
        signal setShapeModeGender(bool genderFemale)
    }

    // Records every call the section makes; busy drops the slider calls
    // the way the native mode does while it sets the sliders itself.
    QtObject {
        id: shape_mode
        property var calls: []
        property bool busy: false
        function slider_changed(name, value) { if (!busy) calls.push(["slider_changed", name, value]) }
        function preview_slider(name) { calls.push(["preview_slider", name]) }
        function reset_slider(name) { calls.push(["reset_slider", name]) }
        function set_section_on_from_qml(on) { calls.push(["set_section_on_from_qml", on]) }
    }

    SectionShape {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionShape"
        when: windowShown

        function slider(name) { return findChild(section, name) }

        function init() {
            section.open = true
            section.female = true
            for (var i = 0; i < section.groups.length; ++i)
                section.groups[i].open_flag = false
            shape_mode.busy = false
            shape_mode.calls = []
            wait(600)   // the double-click window of the last case closes
            shape_mode.calls = []
        }

        function test_names_and_indents_of_the_table_data() {
            return [
                { tag: "slim", name: "slim", indent: 0 },
                { tag: "master torso", name: "master torso", indent: 0 },
                { tag: "abdomen", name: "tummy", indent: 1 },
                { tag: "left arm", name: "left arm", indent: 1 },
                { tag: "left wrist", name: "left wrist", indent: 2 },
                { tag: "right ankle", name: "right ankle", indent: 2 },
                { tag: "neck", name: "stretch neck", indent: 1 },
                { tag: "leg length", name: "leg length", indent: 1 }
            ]
        }
        function test_names_and_indents_of_the_table(data) {
            var s = slider(data.name)
            verify(s !== null, data.name)
            compare(s.unique_slider_name, data.name)
            compare(s.offset_level, data.indent)
            verify(s.slides_from_center)
        }

        function test_value_change_reaches_the_mode() {
            var s = slider("slim")
            s.slider_value = 0.8
            compare(shape_mode.calls.length, 1)
            compare(shape_mode.calls[0][0], "slider_changed")
            compare(shape_mode.calls[0][1], "slim")
            fuzzyCompare(shape_mode.calls[0][2], 0.8, 1e-9)
            s.slider_value = 0.25
            compare(s.shown_text_value, -50)
        }

        function test_native_echo_while_busy_pushes_nothing() {
            shape_mode.busy = true
            ky_signals.setSlider("waist", 0.7, false)
            compare(slider("waist").slider_value, 0.7)
            shape_mode.busy = false
            compare(shape_mode.calls.length, 0)
        }

        function test_wheel_notch() {
            var s = slider("tall")
            var bar = findChild(s, "slider_bar")
            mouseWheel(bar, bar.width / 2, bar.height / 2, 0, 120)
            fuzzyCompare(s.slider_value, 0.51, 1e-9)
            compare(shape_mode.calls.length, 1)
            fuzzyCompare(shape_mode.calls[0][2], 0.51, 1e-9)
        }

        function double_click(s, gap) {
            var bar = findChild(s, "slider_bar")
            var x = bar.width / 2
            mousePress(bar, x, bar.height / 2)
            mouseRelease(bar, x, bar.height / 2)
            wait(gap)
            mousePress(bar, x, bar.height / 2)
            mouseRelease(bar, x, bar.height / 2)
        }

        function test_double_click_of_a_top_slider_centres_it() {
            var s = slider("slim")
            s.slider_value = 0.8
            shape_mode.calls = []
            double_click(s, 50)
            compare(s.slider_value, 0.5)
            var last = shape_mode.calls[shape_mode.calls.length - 1]
            compare(last[0], "slider_changed")
            compare(last[1], "slim")
            compare(last[2], 0.5)
            for (var i = 0; i < shape_mode.calls.length; ++i)
                verify(shape_mode.calls[i][0] !== "reset_slider")
        }

        function test_double_click_of_another_slider_resets_it_in_the_mode() {
            section.groups[0].open_flag = true
            wait(300)   // the column lays the opened group out
            double_click(slider("waist"), 50)
            var resets = shape_mode.calls.filter(function(c) { return c[0] === "reset_slider" })
            compare(resets.length, 1)
            compare(resets[0][1], "waist")
        }

        function test_slow_second_click_is_no_double_click() {
            section.groups[0].open_flag = true
            wait(300)
            double_click(slider("waist"), 650)
            var resets = shape_mode.calls.filter(function(c) { return c[0] === "reset_slider" })
            compare(resets.length, 0)
        }

        function test_label_press_previews() {
            var s = slider("translate face")
            section.groups[3].open_flag = true
            wait(300)
            var label = findChild(s, "slider_label")
            mousePress(label, 2, label.height / 2)
            mouseRelease(label, 2, label.height / 2)
            compare(shape_mode.calls[0][0], "preview_slider")
            compare(shape_mode.calls[0][1], "translate face")
            compare(shape_mode.calls[1][1], "exited")
        }

        function test_opening_legs_closes_the_other_groups() {
            for (var i = 0; i < 4; ++i)
                section.groups[i].open_flag = true
            // Each opening closed the ones before; legs now.
            section.groups[2].open_flag = false
            section.groups[2].open_flag = true
            verify(section.groups[2].open)
            verify(!section.groups[0].open)
            verify(!section.groups[1].open)
            verify(!section.groups[3].open)
            verify(slider("master legs").visible)
            verify(!slider("master torso").visible)
            verify(!slider("left thigh").visible)
            slider("left leg").open_flag = true
            verify(slider("left thigh").visible)
        }

        function test_gender_picks_the_top_slider() {
            ky_signals.setShapeModeGender(false)
            verify(slider("built").visible)
            verify(!slider("curvy").visible)
            ky_signals.setShapeModeGender(true)
            verify(!slider("built").visible)
            verify(slider("curvy").visible)
        }

        function test_closed_section_shows_no_slider() {
            section.open = false
            verify(!slider("slim").visible)
            wait(300)
            compare(section.body.height, 0)
        }
    }
}
