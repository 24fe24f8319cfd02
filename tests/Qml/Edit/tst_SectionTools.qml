import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Edit"

// The shape tools section against a recording tools mode: what selecting
// each tool calls and which sliders it shows, the sliders' calls, the
// mode's signals (sizes and strengths of the current and of named tools,
// the tool chosen from the native side, Tab's next tool, lite mode) and the
// hub's choice of a tool that shares its button place.
Item {
    id: top
    width: 400
    height: 900

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: ky_signals
        signal setSectionOn(string section_name_from_core, bool section_on_from_core)
        signal setSectionEnabled(string section_name_from_core, bool section_enabled_from_core)
        signal resetQMLAfterProjectClose()
        signal setToolsModeTool(string tool_name_from_core)
    }

    QtObject {
        id: tools_mode
        property var calls: []
        signal setCurrentToolRadius(real value_from_core)
        signal setCurrentToolStrength(real value_from_core)
        signal setToolStrength(string brush_name_from_core, real brush_strength_from_core)
        signal setToolRadius(string brush_name_from_core, real brush_radius_from_core)
        signal nextTool()
        signal updateLiteMode()
        signal setCurrentTool(string tool_name_from_core)
        function set_curves_tool() { calls.push(["set_curves_tool"]) }
        function set_curves_local_tool() { calls.push(["set_curves_local_tool"]) }
        function set_drag_tool() { calls.push(["set_drag_tool"]) }
        function set_expand_tool() { calls.push(["set_expand_tool"]) }
        function set_contract_tool() { calls.push(["set_contract_tool"]) }
        function set_repair_tool() { calls.push(["set_repair_tool"]) }
        function set_revert_tool() { calls.push(["set_revert_tool"]) }
        function set_bulge_buster_tool() { calls.push(["set_bulge_buster_tool"]) }
        function set_drag_rigid_tool() { calls.push(["set_drag_rigid_tool"]) }
        function set_section_on_from_qml(on) { calls.push(["set_section_on_from_qml", on]) }
        function set_brush_size_from_qml(v) { calls.push(["set_brush_size_from_qml", v]) }
        function set_tool_strength_from_qml(v) { calls.push(["set_tool_strength_from_qml", v]) }
    }

    SectionTools {
        id: section
        width: 400
    }

    TestCase {
        name: "SectionTools"
        when: windowShown

        function group() { return section.tool_group }
        function size_slider() { return findChild(group(), "brush_size_slider") }
        function strength_slider() { return findChild(group(), "brush_strength_slider") }
        function button(name) { return section._tool_button(name) }
        function names_of(calls) { return calls.map(function(c) { return c[0] }) }

        function init() {
            section.liteMode = false
            section.open = true
            section.show_tool_in_place("drag")
            section.show_tool_in_place("repair")
            section.select_tool("edit body")
            tools_mode.calls = []
        }

        function test_title_and_mode() {
            compare(section.section_title, "shape tools")
            compare(section.section_handle, "shape tools")
            compare(section.core_mode_name, "EDIT_TOOLS")
            verify(section.enabled_in_lite_mode)
            compare(group().brush_list_model.count, 9)
            compare(group().brush_list_model.get(0).identifier, "edit body")
            verify(("" + button("drag").main_image_source).indexOf("icons-shape-tools/drag_a.svg") >= 0)
        }

        function test_selecting_a_tool_data() {
            return [
                { tag: "edit body", call: "set_curves_tool", size: false, strength: false },
                { tag: "edit body local", call: "set_curves_local_tool", size: true, strength: false },
                { tag: "drag", call: "set_drag_tool", size: true, strength: true },
                { tag: "drag rigid", call: "set_drag_rigid_tool", size: true, strength: true },
                { tag: "expand", call: "set_expand_tool", size: true, strength: true },
                { tag: "contract", call: "set_contract_tool", size: true, strength: true },
                { tag: "repair", call: "set_repair_tool", size: true, strength: true },
                { tag: "revert", call: "set_revert_tool", size: true, strength: true },
                { tag: "bulge_buster", call: "set_bulge_buster_tool", size: true, strength: false }
            ]
        }
        function test_selecting_a_tool(data) {
            if (data.tag === "edit body")
                section.select_tool("drag")
            tools_mode.calls = []
            button(data.tag).brush_size = -0.25
            section.select_tool(data.tag)
            compare(names_of(tools_mode.calls), [data.call, "set_brush_size_from_qml"])
            compare(tools_mode.calls[1][1], -0.25)
            compare(size_slider().visible, data.size)
            compare(strength_slider().visible, data.strength)
            button(data.tag).brush_size = Math.log(0.5) / Math.LN10
        }

        function test_sliders_reach_the_mode() {
            section.select_tool("expand")
            tools_mode.calls = []
            size_slider().slider_value = 0.3
            strength_slider().slider_value = 0.8
            compare(names_of(tools_mode.calls), ["set_brush_size_from_qml", "set_tool_strength_from_qml"])
            fuzzyCompare(tools_mode.calls[0][1], 0.3, 1e-12)
            fuzzyCompare(tools_mode.calls[1][1], 0.8, 1e-12)
        }

        function test_mode_signals_set_the_sliders_and_stored_values() {
            section.select_tool("expand")
            tools_mode.setCurrentToolRadius(0.1)
            fuzzyCompare(size_slider().slider_value, 0.1, 1e-12)
            tools_mode.setCurrentToolStrength(0.35)
            fuzzyCompare(strength_slider().slider_value, 0.35, 1e-12)
            // A named tool's stored size: the contract button shows the
            // expand size the mode gave it.
            tools_mode.setToolRadius("contract", 0.1)
            tools_mode.setToolStrength("contract", 0.35)
            tools_mode.calls = []
            section.select_tool("contract")
            fuzzyCompare(size_slider().slider_value, 0.1, 1e-12)
            fuzzyCompare(strength_slider().slider_value, 0.35, 1e-12)
            fuzzyCompare(tools_mode.calls[1][1], 0.1, 1e-12)
            tools_mode.setCurrentTool("drag")
            compare(group().active_brush_identifier, "drag")
        }

        function test_shared_places() {
            verify(button("repair").visible)
            verify(!button("revert").visible)
            verify(button("drag").visible)
            verify(!button("drag rigid").visible)
            ky_signals.setToolsModeTool("revert")
            verify(!button("repair").visible)
            verify(button("revert").visible)
            compare(group().active_brush_identifier, "revert")
            compare(tools_mode.calls[0][0], "set_revert_tool")
            ky_signals.setToolsModeTool("drag rigid")
            verify(!button("drag").visible)
            verify(button("drag rigid").visible)
            ky_signals.setToolsModeTool("repair")
            verify(button("repair").visible)
            verify(!button("revert").visible)
            ky_signals.setToolsModeTool("drag")
            verify(button("drag").visible)
            verify(!button("drag rigid").visible)
            // Tools without a partner are just selected.
            ky_signals.setToolsModeTool("edit body local")
            compare(group().active_brush_identifier, "edit body local")
        }

        function test_next_tool() {
            var order = []
            section.select_tool("edit body")
            for (var i = 0; i < 8; ++i) {
                tools_mode.nextTool()
                order.push(group().active_brush_identifier)
            }
            compare(order, ["edit body local", "drag", "expand", "contract", "repair", "bulge_buster",
                            "edit body", "edit body local"])
            section.liteMode = true
            order = []
            for (i = 0; i < 5; ++i) {
                tools_mode.nextTool()
                order.push(group().active_brush_identifier)
            }
            compare(order, ["drag", "expand", "contract", "repair", "drag"])
        }

        function test_lite_mode() {
            section.liteMode = true
            tools_mode.updateLiteMode()
            compare(group().active_brush_identifier, "drag")
            verify(button("bulge_buster").disabled)
            verify(button("edit body").disabled)
            verify(button("edit body local").disabled)
            verify(!button("drag").disabled)
            verify(!button("repair").disabled)
            compare(button("edit body").tt_text, "<center>this tool is disabled<br/>in lite mode</center>")
            section.liteMode = false
            verify(!button("bulge_buster").disabled)
            tools_mode.updateLiteMode()
            compare(group().active_brush_identifier, "drag")
        }

        function test_section_switch_reaches_the_mode() {
            section.section_on = false
            compare(tools_mode.calls[tools_mode.calls.length - 1][0], "set_section_on_from_qml")
            compare(tools_mode.calls[tools_mode.calls.length - 1][1], false)
            section.section_on = true
        }
    }
}
