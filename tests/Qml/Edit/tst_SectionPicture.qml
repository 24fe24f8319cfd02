import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The picture section against a recording picture mode: the twelve
// sliders in their order with their start values and fills, the values
// their bubbles read, double clicks back to the start values, the mode's
// setSlider reaching only the named slider, the tooltips and the bubble
// picture.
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
    }

    // Records every call; busy drops them the way the native mode does
    // while it sets the sliders itself.
    QtObject {
        id: picture_mode
        property var calls: []
        property bool busy: false
        signal setSlider(string slider_name_from_core, real slider_value_from_core)
        function slider_changed(name, value) { if (!busy) calls.push(["slider_changed", name, value]) }
        function set_section_on_from_qml(on) { if (!busy) calls.push(["set_section_on_from_qml", on]) }
    }

    SectionPicture {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionPicture"
        when: windowShown

        readonly property var order: ["grayscale", "sepia", "auto_levels", "contrast", "exposure", "temperature",
                                      "tint", "vibrance", "saturation", "exposure_recovery", "fill_light", "blacks"]

        function slider(name) { return findChild(section, name) }

        function init() {
            section.open = true
            picture_mode.busy = true
            for (var i = 0; i < order.length; ++i)
                slider(order[i]).slider_value = slider(order[i]).start_value
            picture_mode.busy = false
            wait(600)   // the double-click window of the last case closes
            picture_mode.calls = []
        }

        function test_section_frame() {
            compare(section.section_handle, "picture")
            compare(section.core_mode_name, "EDIT_PICTURE")
            compare(section.help_icon_base_name, "pic")
            verify(section.enabled_in_lite_mode)
            verify(!section.use_lite_mode_help)
            compare(section.core_mode_object, picture_mode)
            compare(section.component_map["CoreMode"], picture_mode)
            compare(section.component_map["SliderExposureRecovery"], slider("exposure_recovery"))
            compare(section.component_map["Header"], section.header)
        }

        function test_sliders_of_the_table_data() {
            return [
                { tag: "grayscale", label: "black & white", start: 0.0, centre: false, shown: -100 },
                { tag: "sepia", label: "sepia", start: 0.0, centre: false, shown: -100 },
                { tag: "auto_levels", label: "auto levels", start: 0.0, centre: false, shown: 0 },
                { tag: "contrast", label: "contrast", start: 0.5, centre: true, shown: 0 },
                { tag: "exposure_recovery", label: "recover exposure", start: 0.5, centre: true, shown: 0 },
                { tag: "fill_light", label: "fill light", start: 0.5, centre: true, shown: 0 },
                { tag: "blacks", label: "blacks", start: 0.5, centre: true, shown: 0 }
            ]
        }
        function test_sliders_of_the_table(data) {
            var s = slider(data.tag)
            verify(s !== null, data.tag)
            compare(s.unique_slider_name, data.tag)
            compare(s.slider_text, data.label)
            compare(s.slider_value, data.start)
            compare(s.slides_from_center, data.centre)
            compare(s.shown_text_value, data.shown)
            verify(Qt.colorEqual(s.slider_color, properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")))
        }

        function test_sliders_run_down_the_section_in_order() {
            for (var i = 1; i < order.length; ++i)
                verify(slider(order[i]).y > slider(order[i - 1]).y, order[i])
        }

        function test_auto_levels_bubble_reads_0_to_100() {
            var s = slider("auto_levels")
            var cases = [[0.0, 0], [0.37, 37], [1.0, 100]]
            for (var i = 0; i < cases.length; ++i) {
                s.slider_value = cases[i][0]
                compare(s.shown_text_value, cases[i][1])
            }
            // The others keep the centred scale.
            slider("grayscale").slider_value = 1.0
            compare(slider("grayscale").shown_text_value, 100)
            slider("contrast").slider_value = 0.25
            compare(slider("contrast").shown_text_value, -50)
        }

        function test_value_change_reaches_the_mode() {
            slider("exposure").slider_value = 0.8
            compare(picture_mode.calls.length, 1)
            compare(picture_mode.calls[0][0], "slider_changed")
            compare(picture_mode.calls[0][1], "exposure")
            fuzzyCompare(picture_mode.calls[0][2], 0.8, 1e-9)
        }

        function test_mode_sets_only_the_named_slider() {
            picture_mode.busy = true
            picture_mode.setSlider("sepia", 0.3)
            picture_mode.busy = false
            fuzzyCompare(slider("sepia").slider_value, 0.3, 1e-9)
            compare(slider("grayscale").slider_value, 0.0)
            compare(picture_mode.calls.length, 0)
            // The hub's setSlider of another section does not reach them.
            ky_signals.setSlider("slim", 0.9, false)
            fuzzyCompare(slider("sepia").slider_value, 0.3, 1e-9)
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

        function test_double_click_resets_to_the_start_value_data() {
            return [
                { tag: "grayscale", start: 0.0, moved: 0.2 },
                { tag: "sepia", start: 0.0, moved: 0.9 },
                { tag: "auto_levels", start: 0.0, moved: 0.1 },
                { tag: "tint", start: 0.5, moved: 0.9 }
            ]
        }
        function test_double_click_resets_to_the_start_value(data) {
            var s = slider(data.tag)
            // Away from where the clicks land, so the reset is seen.
            s.slider_value = data.moved
            picture_mode.calls = []
            double_click(s)
            compare(s.slider_value, data.start)
            var last = picture_mode.calls[picture_mode.calls.length - 1]
            compare(last[0], "slider_changed")
            compare(last[1], data.tag)
            compare(last[2], data.start)
        }

        function test_tooltips_are_two_centred_lines() {
            compare(slider("exposure_recovery").slider_tooltip,
                    "<center>slide to recover over exposed areas<br/>double-click to reset</center>")
            compare(slider("exposure_recovery").text_tooltip, slider("exposure_recovery").slider_tooltip)
            compare(slider("grayscale").slider_tooltip,
                    "<center>slide to convert to black and white<br/>double-click to reset</center>")
        }

        function test_bubble_shows_the_sections_picture() {
            var s = slider("vibrance")
            compare(s.sliderValueBG_source, "Slider value bgs/sliderValueBG_pic.svg")
            s.slider_value = 0.6   // the bubble shows for a moment
            var bubble = findChild(s, "slider_bubble")
            verify(bubble.visible)
            var picture = bubble.children[0]
            tryCompare(picture, "status", Image.Ready)
            compare(findChild(s, "slider_bubble_text").text, "20")
        }

        function test_closed_section_shows_no_slider() {
            section.open = false
            for (var i = 0; i < order.length; ++i)
                verify(!slider(order[i]).visible, order[i])
            wait(300)
            compare(section.body.height, 0)
        }
    }
}
