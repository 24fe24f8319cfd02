import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The warp fixer's section against a recording mode and controller: the
// tools and their radius through the size slider (and back), the size
// slider's visibility per tool, Tab's next tool, the patch buttons'
// enabling and calls, the one-type dropdown hidden, the rotation row, the
// straight lines' threshold slider, and the border sliders by name.
Item {
    id: top
    width: 400
    height: 1400

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: ky_signals
        signal setSectionOn(string section_name_from_core, bool section_on_from_core)
        signal setSectionEnabled(string section_name_from_core, bool section_enabled_from_core)
        signal resetQMLAfterProjectClose()
        signal setSlider(string slider_name_from_core, real slider_value_from_core, bool slider_disabled_from_core)
        signal setSliderEnabled(string slider_name_from_core, bool slider_enabled_from_core)
        signal closeSliderHierarchy()
    }

    QtObject {
        id: config
        function inq_minimum_brush_radius() { return 10 }
        function inq_maximum_brush_radius() { return 50 }
    }

    QtObject {
        id: constrained_warping_interface
        property var calls: []
        property var selected: []
        property string mode: ""
        signal constraint_mode_changed(string mode_name)
        signal next_tool()
        signal brush_radius_changed(real radius)
        signal eraser_radius_changed(real radius)
        signal region_selection_changed()
        signal constraint_selected_count_changed()
        function inq_config() { return config }
        function inq_constraint_types() { return ["Translation"] }
        function inq_constraint_names() { return ["uniform", "uniform stretch", "variable stretch"] }
        function inq_constraint_colors() { return ["#1c8e04"] }
        function inq_selected_region_indices() { return selected }
        function inq_region(i) {
            return { is_rotational: function () { return false },
                     inq_constraint_type: function () { return "Translation" },
                     inq_constraint_color_string: function () { return "#1c8e04" } }
        }
        function inq_constraint_strength(i) { return 0.5 }
        function inq_constraint_stickiness(i) { return 0.5 }
        // As the controller: a signal only when the tool changes.
        function set_constraint_mode(name) {
            calls.push(["set_constraint_mode", name])
            if (name !== mode) {
                mode = name
                constraint_mode_changed(name)
            }
        }
        function set_brush_radius(r) { calls.push(["set_brush_radius", r]) }
        function set_eraser_radius(r) { calls.push(["set_eraser_radius", r]) }
        function delete_selected_patches() { calls.push(["delete"]) }
        function group_selected_composite_patches() { calls.push(["group"]) }
        function split_selected_composite_patches() { calls.push(["split"]) }
    }

    QtObject {
        id: constraints_mode
        property var calls: []
        property var values: ({ "borders_constraint_strength_slider": 0.3, "borders_constraint_stickiness_slider": 0.6 })
        signal setControlValue(string control_name, real value_from_core)
        signal setCurrentToolRadius(real value_from_core)
        signal setAutoConstraintThreshold(real slider_value_from_core)
        function set_auto_constraint_threshold(v) { calls.push(["set_auto_constraint_threshold", v]) }
        function set_section_on_from_qml(on) { calls.push(["set_section_on_from_qml", on]) }
        function set_control_value(name, v) { calls.push(["set_control_value", name, v]) }
        function inq_control_value(name) { return values[name] !== undefined ? values[name] : 0 }
    }

    SectionConstraints {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionConstraints"
        when: windowShown

        function child(name) { return findChild(section, name) }
        function group() { return child("constraints_brush_group") }
        function size_slider() { return group().component_map.SliderSize }
        function calls_named(list, name) {
            return list.filter(function (c) { return c[0] === name })
        }

        function init() {
            section.open = true
            wait(250)
            constrained_warping_interface.selected = []
            constrained_warping_interface.region_selection_changed()
            group().set_selected_brush_from_outside("line")
            constrained_warping_interface.calls = []
            constraints_mode.calls = []
        }

        function test_section_settings() {
            compare(section.section_handle, "constraints")
            compare(section.core_mode_name, "EDIT_CONSTRAINTS")
            compare(section.section_on_off_enabled, false)
            compare(section.help_icon_base_name, "bg")
            compare(child("constraint_type_dropdown").visible, false)
            compare(child("rotation_row").visible, false)
            compare(group().component_map.SliderStrength.visible, false)
        }

        function test_tools_and_radius_data() {
            // radius = lo + ((v + 1) / 2) (hi - lo) with lo 10, hi 50.
            return [
                { tag: "brush at -1", tool: "brush", v: -1, radius: 10, setter: "set_brush_radius", size_shown: true },
                { tag: "brush at 0.5", tool: "brush", v: 0.5, radius: 40, setter: "set_brush_radius", size_shown: true },
                { tag: "eraser at 0", tool: "subtract", v: 0, radius: 30, setter: "set_eraser_radius", size_shown: true },
                { tag: "line", tool: "line", v: 0.2, radius: -1, setter: "", size_shown: false }
            ]
        }
        function test_tools_and_radius(data) {
            group().set_selected_brush_from_outside(data.tool)
            compare(calls_named(constrained_warping_interface.calls, "set_constraint_mode").pop()[1], data.tool)
            compare(size_slider().visible, data.size_shown)
            constrained_warping_interface.calls = []
            size_slider().slider_value = data.v
            var sent = calls_named(constrained_warping_interface.calls, data.setter)
            if (data.setter === "") {
                compare(calls_named(constrained_warping_interface.calls, "set_brush_radius").length, 0)
                compare(calls_named(constrained_warping_interface.calls, "set_eraser_radius").length, 0)
                return
            }
            compare(sent.length, 1)
            fuzzyCompare(sent[0][1], data.radius, 1e-9)
        }

        function test_radius_from_the_controller_moves_the_slider() {
            group().set_selected_brush_from_outside("brush")
            constrained_warping_interface.brush_radius_changed(20)
            fuzzyCompare(size_slider().slider_value, -0.5, 1e-9)   // (20 - 10) / 40 * 2 - 1
            constrained_warping_interface.eraser_radius_changed(50)
            fuzzyCompare(size_slider().slider_value, 1, 1e-9)
            constraints_mode.setCurrentToolRadius(0.25)
            fuzzyCompare(size_slider().slider_value, 0.25, 1e-9)
        }

        function test_tab_and_the_select_button() {
            constrained_warping_interface.next_tool()
            compare(group().active_brush_identifier, "brush")
            constrained_warping_interface.next_tool()
            constrained_warping_interface.next_tool()
            compare(group().active_brush_identifier, "line")
            var select = child("select_button")
            select.pressed = true
            select.pressed = false
            compare(group().active_brush_identifier, "none")
            compare(calls_named(constrained_warping_interface.calls, "set_constraint_mode").pop()[1], "select")
            verify(select.selected)
            compare(size_slider().visible, false)
            group().set_selected_brush_from_outside("brush")
            verify(!select.selected)
        }

        function test_patch_buttons_follow_the_selection_data() {
            return [
                { tag: "none", selected: [], del: false, grp: false, ungrp: false },
                { tag: "one", selected: [2], del: true, grp: false, ungrp: true },
                { tag: "two", selected: [1, 2], del: true, grp: true, ungrp: true }
            ]
        }
        function test_patch_buttons_follow_the_selection(data) {
            constrained_warping_interface.selected = data.selected
            constrained_warping_interface.region_selection_changed()
            compare(!child("delete_button").disabled, data.del)
            compare(!child("group_button").disabled, data.grp)
            compare(!child("ungroup_button").disabled, data.ungrp)
            var names = [["delete_button", "delete", data.del], ["group_button", "group", data.grp],
                         ["ungroup_button", "split", data.ungrp]]
            for (var i = 0; i < names.length; ++i) {
                constrained_warping_interface.calls = []
                child(names[i][0]).clicked()
                compare(calls_named(constrained_warping_interface.calls, names[i][1]).length, names[i][2] ? 1 : 0,
                        names[i][0])
            }
        }

        function test_border_sliders_by_name() {
            var strength = child("borders_constraint_strength_slider")
            strength.slider_value = 0.8
            var sent = calls_named(constraints_mode.calls, "set_control_value")
            compare(sent.length, 1)
            compare(sent[0][1], "borders_constraint_strength_slider")
            fuzzyCompare(sent[0][2], 0.8, 1e-9)
            constraints_mode.setControlValue("borders_constraint_stickiness_slider", 0.65)
            fuzzyCompare(child("borders_constraint_stickiness_slider").slider_value, 0.65, 1e-9)
            constraints_mode.setControlValue("other", 0.1)
            fuzzyCompare(strength.slider_value, 0.8, 1e-9)
            // Shown again: the mode's value.
            strength.visible = false
            strength.visible = true
            fuzzyCompare(strength.slider_value, 0.3, 1e-9)
        }

        function test_straight_lines_threshold_slider() {
            var lines = child("auto_constraint_threshold_slider")
            verify(lines !== null)
            verify(lines.visible)
            compare(lines.slider_text, "hold lines")
            verify(lines.slider_tooltip.indexOf("straight lines") >= 0)
            compare(lines.slides_from_center, false)
            // The section's own order: the threshold above the borders.
            var border = child("borders_constraint_strength_slider")
            verify(lines.mapToItem(section, 0, 0).y < border.mapToItem(section, 0, 0).y)
            // Moved by the user: one call with the value.
            lines.slider_value = 0.7
            var sent = calls_named(constraints_mode.calls, "set_auto_constraint_threshold")
            compare(sent.length, 1)
            fuzzyCompare(sent[0][1], 0.7, 1e-9)
            // The mode's value (an undo step) moves it; the echo carries the same value.
            constraints_mode.calls = []
            constraints_mode.setAutoConstraintThreshold(0.25)
            fuzzyCompare(lines.slider_value, 0.25, 1e-9)
            sent = calls_named(constraints_mode.calls, "set_auto_constraint_threshold")
            verify(sent.length <= 1)
            if (sent.length === 1)
                fuzzyCompare(sent[0][1], 0.25, 1e-9)
            // A double click holds no line.
            constraints_mode.calls = []
            lines.doubleClick()
            compare(lines.slider_value, 0)
            sent = calls_named(constraints_mode.calls, "set_auto_constraint_threshold")
            compare(sent.length, 1)
            compare(sent[0][1], 0)
            // Nothing else of the mode was called.
            compare(calls_named(constraints_mode.calls, "set_control_value").length, 0)
        }

        function test_patch_properties_open_for_one_region() {
            var patch = child("patch_properties")
            constrained_warping_interface.selected = [4]
            constrained_warping_interface.region_selection_changed()
            compare(patch.state, "OPEN")
            constrained_warping_interface.selected = [4, 5]
            constrained_warping_interface.region_selection_changed()
            compare(patch.state, "CLOSED")
        }
    }
}
