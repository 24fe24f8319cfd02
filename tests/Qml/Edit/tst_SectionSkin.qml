import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The skin section against a recording skin mode: the brushes set the
// tool, the radius and the detector size (add and remove skin, with the
// strength slider labelled so) or the strength; the mode's signals select
// brushes, set a named button and the sliders; the belly-button choice;
// lite mode disabling the tummy tuck and the belly-button box.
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

    QtObject {
        id: skin_mode
        property var calls: []
        property bool busy: false
        signal setSlider(string slider_name_from_core, real slider_value_from_core)
        signal setCombobox(int index_from_core)
        signal setCurrentToolRadius(real value_from_core)
        signal setCurrentToolStrength(real value_from_core)
        signal setCurrentTool(string tool_name_from_core)
        signal setToolRadius(string tool_name_from_core, real radius_from_core)
        signal setToolStrength(string tool_name_from_core, real strength_from_core)
        signal nextTool()
        function record(c) { if (!busy) calls.push(c) }
        function slider_changed(name, value) { record(["slider_changed", name, value]) }
        function set_section_on_from_qml(on) { record(["set_section_on_from_qml", on]) }
        function set_tool(name) { record(["set_tool", name]) }
        function set_tool_radius(name, r) { record(["set_tool_radius", name, r]) }
        function set_tool_strength(name, s) { record(["set_tool_strength", name, s]) }
        function set_tool_detector_size(name, d) { record(["set_tool_detector_size", name, d]) }
        function set_belly_button_combobox(i) { record(["set_belly_button_combobox", i]) }
        function revert_skin_brushes() { record(["revert_skin_brushes"]) }
    }

    SectionSkin {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionSkin"
        when: windowShown

        function find(name) { return findChild(section, name) }
        function calls_named(name) {
            var out = []
            for (var i = 0; i < skin_mode.calls.length; ++i)
                if (skin_mode.calls[i][0] === name)
                    out.push(skin_mode.calls[i])
            return out
        }

        function init() {
            section.liteMode = false
            section.open = true
            skin_mode.busy = true
            find("skin_select_slider").slider_value = 0.5
            find("smooth_skin").slider_value = 0.0
            find("tuck_belly").slider_value = 0.0
            find("belly_button").currentIndex = 0
            skin_mode.busy = false
            skin_mode.calls = []
        }

        function test_section_frame() {
            compare(section.section_title, "skin")
            compare(section.section_handle, "skin")
            compare(section.core_mode_name, "EDIT_SKIN")
            verify(section.enabled_in_lite_mode)
            compare(section.component_map["CoreMode"], skin_mode)
            compare(find("skin_select_slider").slider_value, 0.5)
            verify(find("skin_select_slider").slides_from_center)
            compare(find("smooth_skin").slider_value, 0.0)
            compare(find("tuck_belly").slider_value, 0.0)
            compare(find("belly_button").currentIndex, 0)
            compare(find("belly_button")._count, 6)
        }

        function test_brushes_set_tool_radius_and_strength_or_detector_size_data() {
            return [
                { tag: "add skin", detector: true, strength: 0.3, label: "detector size" },
                { tag: "remove skin", detector: true, strength: 0.3, label: "detector size" },
                { tag: "smooth skin", detector: false, strength: 0.5, label: "brush strength" },
                { tag: "remove blemish", detector: false, strength: 1.0, label: "brush strength" },
                { tag: "restore", detector: false, strength: 1.0, label: "brush strength" },
                { tag: "dodge", detector: false, strength: 0.5, label: "brush strength" },
                { tag: "burn", detector: false, strength: 0.5, label: "brush strength" }
            ]
        }
        function test_brushes_set_tool_radius_and_strength_or_detector_size(data) {
            var brushes = find("skin_brushes")
            // From another brush, so that the choice is a change.
            brushes.set_selected_brush_from_outside(data.tag === "burn" ? "dodge" : "burn")
            skin_mode.calls = []
            brushes.set_selected_brush_from_outside(data.tag)
            compare(skin_mode.calls.length, 3)
            compare(skin_mode.calls[0][0], "set_tool")
            compare(skin_mode.calls[0][1], data.tag)
            compare(skin_mode.calls[1][0], "set_tool_radius")
            compare(skin_mode.calls[1][1], data.tag)
            compare(skin_mode.calls[2][0], data.detector ? "set_tool_detector_size" : "set_tool_strength")
            fuzzyCompare(skin_mode.calls[2][2], data.strength, 1e-9)
            compare(brushes.component_map["SliderStrength"].slider_text, data.label)
            // Moving the size and the strength reaches the mode the same way.
            skin_mode.calls = []
            brushes.component_map["SliderStrength"].slider_value = 0.8
            compare(skin_mode.calls.length, 1)
            compare(skin_mode.calls[0][0], data.detector ? "set_tool_detector_size" : "set_tool_strength")
            fuzzyCompare(skin_mode.calls[0][2], 0.8, 1e-9)
            brushes.component_map["SliderSize"].slider_value = -0.4
            compare(skin_mode.calls[1][0], "set_tool_radius")
            fuzzyCompare(skin_mode.calls[1][2], -0.4, 1e-9)
        }

        function test_mode_signals_set_the_controls() {
            var brushes = find("skin_brushes")
            skin_mode.busy = true
            skin_mode.setCurrentTool("restore")
            compare(brushes.active_brush_identifier, "restore")
            skin_mode.setCurrentToolStrength(0.25)
            fuzzyCompare(brushes.component_map["SliderStrength"].slider_value, 0.25, 1e-9)
            skin_mode.setCurrentToolRadius(0.6)
            fuzzyCompare(brushes.component_map["SliderSize"].slider_value, 0.6, 1e-9)
            // A named button only: the active brush's sliders stay.
            skin_mode.setToolStrength("remove skin", 0.9)
            skin_mode.setToolRadius("remove skin", -0.7)
            fuzzyCompare(section.brush_button("remove skin").brush_strength, 0.9, 1e-9)
            fuzzyCompare(section.brush_button("remove skin").brush_size, -0.7, 1e-9)
            fuzzyCompare(brushes.component_map["SliderStrength"].slider_value, 0.25, 1e-9)
            skin_mode.nextTool()
            compare(brushes.active_brush_identifier, "dodge")
            skin_mode.setSlider("tuck_belly", 0.4)
            fuzzyCompare(find("tuck_belly").slider_value, 0.4, 1e-9)
            fuzzyCompare(find("smooth_skin").slider_value, 0.0, 1e-9)
            skin_mode.setCombobox(4)
            compare(find("belly_button").currentIndex, 4)
            skin_mode.busy = false
            compare(skin_mode.calls.length, 0)
            skin_mode.busy = true
            skin_mode.setSlider("tuck_belly", 0.0)
            skin_mode.busy = false
        }

        function test_sliders_and_choice_reach_the_mode() {
            find("smooth_skin").slider_value = 0.35
            find("belly_button").choose(2)
            section.component_map["Header"].section_on = false
            var sliders = calls_named("slider_changed")
            compare(sliders.length, 1)
            compare(sliders[0][1], "smooth_skin")
            fuzzyCompare(sliders[0][2], 0.35, 1e-9)
            compare(calls_named("set_belly_button_combobox")[0][1], 2)
            compare(calls_named("set_section_on_from_qml")[0][1], false)
            find("revert_skin_brushes").clicked()
            compare(calls_named("revert_skin_brushes").length, 1)
            skin_mode.busy = true
            find("smooth_skin").slider_value = 0.0
            find("belly_button").currentIndex = 0
            section.component_map["Header"].section_on = true
            skin_mode.busy = false
        }

        function test_lite_mode_disables_the_tummy_tuck_and_the_belly_button() {
            section.liteMode = true
            verify(find("tuck_belly").disabled)
            verify(find("belly_button").disabled)
            compare(find("tuck_belly").slider_tooltip, "This tool is disabled in lite mode")
            verify(!find("smooth_skin").disabled)
            verify(section.header_enabled)
            find("belly_button").open_list()
            verify(!find("belly_button").list_open)
            section.liteMode = false
            verify(!find("tuck_belly").disabled)
            verify(!find("belly_button").disabled)
        }
    }
}
