import QtQuick 2.15
import "../Controls"

// The shape tools section: one group of nine tools (two curve tools, the
// warp brushes and the bulge buster) with a size and a strength slider.
// Selecting a tool calls the tools mode's set_..._tool and hands it the
// tool's size; the sliders talk to the mode as they move. Repair and
// revert share one button place, as do drag and drag rigid: the mode's
// right button and Shift switch between them through the signal hub.
EditingSection {
    id: section

    section_title: qsTr("shape tools")
    section_handle: "shape tools"
    section_identifier_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    core_mode_object: typeof tools_mode !== "undefined" ? tools_mode : null
    core_mode_name: "EDIT_TOOLS"
    help_icon_base_name: "tools"
    enabled_in_lite_mode: true

    readonly property alias tool_group: toolGroup
    // The tools lite mode disables.
    readonly property var lite_disabled_tools: ["bulge_buster", "edit body", "edit body local"]
    readonly property var component_map: ({ "ToolGroup": toolGroup, "CoreMode": core_mode_object })

    function _tool_button(name) {
        var i = toolGroup.inq_brush_index(name)
        return i < 0 ? null : toolGroup.component_repeater_map["Repeater"].itemAt(i)
    }

    function apply_lite_mode() {
        for (var i = 0; i < lite_disabled_tools.length; ++i) {
            var b = _tool_button(lite_disabled_tools[i])
            if (b)
                b.disabled = section.liteMode
        }
    }

    // One button of a shared place shows, its partner hides.
    function show_tool_in_place(name) {
        var pairs = { "repair": "revert", "revert": "repair", "drag": "drag rigid", "drag rigid": "drag" }
        var partner = pairs[name]
        if (partner === undefined)
            return
        var shown = _tool_button(name)
        var hidden = _tool_button(partner)
        if (shown)
            shown.visible = true
        if (hidden)
            hidden.visible = false
    }

    function select_tool(name) {
        toolGroup.set_selected_brush_from_outside(name)
    }

    // The next tool in list order, passing those that cannot be chosen now.
    function next_tool() {
        var skipped = section.liteMode ? ["bulge_buster", "edit body", "edit body local", "revert", "drag rigid"]
                                       : ["revert", "drag rigid"]
        var model = toolGroup.brush_list_model
        var i = toolGroup.inq_brush_index(toolGroup.active_brush_identifier)
        for (var k = 0; k < model.count; ++k) {
            i = (i + 1) % model.count
            var name = model.get(i).identifier
            if (skipped.indexOf(name) < 0) {
                select_tool(name)
                return
            }
        }
    }

    function _tool_chosen(name, size) {
        var mode = section.core_mode_object
        var size_slider = toolGroup.component_map["SliderSize"]
        var strength_slider = toolGroup.component_map["SliderStrength"]
        size_slider.visible = true
        strength_slider.visible = true
        if (mode) {
            if (name === "edit body") {
                mode.set_curves_tool()
            } else if (name === "edit body local") {
                mode.set_curves_local_tool()
            } else if (name === "bulge_buster") {
                mode.set_bulge_buster_tool()
            } else if (name === "drag") {
                mode.set_drag_tool()
            } else if (name === "drag rigid") {
                mode.set_drag_rigid_tool()
            } else if (name === "expand") {
                mode.set_expand_tool()
            } else if (name === "contract") {
                mode.set_contract_tool()
            } else if (name === "repair") {
                mode.set_repair_tool()
            } else if (name === "revert") {
                mode.set_revert_tool()
            }
        }
        if (name === "edit body") {
            size_slider.visible = false
            strength_slider.visible = false
        } else if (name === "edit body local" || name === "bulge_buster") {
            strength_slider.visible = false
        }
        apply_lite_mode()
        if (mode)
            mode.set_brush_size_from_qml(size)
    }

    Connections {
        target: section.core_mode_object
        ignoreUnknownSignals: true
        function onSetCurrentToolRadius(value_from_core) {
            toolGroup.component_map["SliderSize"].slider_value = value_from_core
        }
        function onSetCurrentToolStrength(value_from_core) {
            toolGroup.component_map["SliderStrength"].slider_value = value_from_core
        }
        function onSetToolRadius(brush_name_from_core, brush_radius_from_core) {
            var b = section._tool_button(brush_name_from_core)
            if (b)
                b.brush_size = brush_radius_from_core
        }
        function onSetToolStrength(brush_name_from_core, brush_strength_from_core) {
            var b = section._tool_button(brush_name_from_core)
            if (b)
                b.brush_strength = brush_strength_from_core
        }
        function onSetCurrentTool(tool_name_from_core) { section.select_tool(tool_name_from_core) }
        function onNextTool() { section.next_tool() }
        function onUpdateLiteMode() {
            section.apply_lite_mode()
            if (section.liteMode)
                section.select_tool("drag")
        }
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onSetToolsModeTool(tool_name_from_core) {
            section.show_tool_in_place(tool_name_from_core)
            section.select_tool(tool_name_from_core)
        }
    }

    onLiteModeChanged: apply_lite_mode()

    ListModel {
        id: tools
        ListElement { identifier: "edit body"; handle: "ButtonEditBody"; tt_text: "edit body";
                      source_image: "icons-shape-tools/edit_body"; short_name: "edit body"; brush_strength: 1.0;
                      explanation_text: "Drag curves to reshape body. Shift-drag or right-drag makes local changes.";
                      icon_x: 0; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "edit body local"; handle: "ButtonEditBodyLocal"; tt_text: "edit body local";
                      source_image: "icons-shape-tools/edit_body_local"; short_name: "edit body local";
                      brush_strength: 1.0;
                      explanation_text: "Drag curves to reshape body. Shift-drag or right drag makes global changes.";
                      icon_x: 1; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "drag rigid"; handle: "ButtonDragRigid"; tt_text: "drag/repair";
                      source_image: "icons-shape-tools/drag_rigid"; short_name: "drag/repair"; brush_strength: 0.5;
                      explanation_text: "Click and drag to warp and then repair region.";
                      icon_x: 2; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "drag"; handle: "ButtonDrag"; tt_text: "drag";
                      source_image: "icons-shape-tools/drag"; short_name: "drag"; brush_strength: 0.5;
                      explanation_text: "Click and drag to warp region.";
                      icon_x: 2; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "expand"; handle: "ButtonExpand"; tt_text: "expand";
                      source_image: "icons-shape-tools/expand"; short_name: "expand"; brush_strength: 0.5;
                      explanation_text: "Click and hold to expand region. Shift-click or right click contracts region.";
                      icon_x: 3; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "contract"; handle: "ButtonContract"; tt_text: "contract";
                      source_image: "icons-shape-tools/contract"; short_name: "contract"; brush_strength: 0.5;
                      explanation_text: "Click and hold to contract region. Shift-click or right click expands region.";
                      icon_x: 4; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "revert"; handle: "ButtonRevert"; tt_text: "revert";
                      source_image: "icons-shape-tools/revert"; short_name: "revert"; brush_strength: 0.5;
                      explanation_text: "Click and hold to locally revert the shape to the original position.";
                      icon_x: 5; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "repair"; handle: "ButtonRepair"; tt_text: "repair";
                      source_image: "icons-shape-tools/repair"; short_name: "repair"; brush_strength: 0.5;
                      explanation_text: "Click and hold to repair tears. Shift-click or right click and hold to revert to original shape.";
                      icon_x: 5; icon_y: 0; use_svg: true; disabled: false }
        ListElement { identifier: "bulge_buster"; handle: "ButtonBulgeBuster"; tt_text: "fix bulges and pinches";
                      source_image: "icons-shape-tools/bulge_buster"; short_name: "fix bulges and pinches";
                      brush_strength: 0.5;
                      explanation_text: "Move over any small bulges or pinches, and click and hold to warp the red line towards the blue line.";
                      icon_x: 6; icon_y: 0; use_svg: true; disabled: false }
    }

    KYBodyBrushGroup {
        id: toolGroup
        objectName: "tools_group"
        width: parent ? parent.width : 0
        visible: section.state !== "CLOSED"
        brush_list_model: tools
        default_brush_index: 0
        no_icons_in_width: 7
        onSelectedBrushChanged: section._tool_chosen(selected_brush_name, brush_size)
        onBrushSizeChanged: {
            if (section.core_mode_object)
                section.core_mode_object.set_brush_size_from_qml(brush_size)
        }
        onBrushStrengthChanged: {
            if (section.core_mode_object)
                section.core_mode_object.set_tool_strength_from_qml(brush_strength)
        }
        Component.onCompleted: {
            // Each shared place starts with its first tool of use.
            section.show_tool_in_place("drag")
            section.show_tool_in_place("repair")
            section.apply_lite_mode()
        }
    }
}
