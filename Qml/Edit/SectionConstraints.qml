import QtQuick 2.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The warp fixer's section: the patch tools (line, brush, eraser) with
// their size, the type choice and direction row (hidden with the
// application's single type), the select, delete, group and ungroup
// buttons, the selected patch's properties, the threshold of the automatic
// patches along straight lines, and the borders' strength and stickiness.
// Its header's switch does not toggle the section.
EditingSection {
    id: section

    readonly property var cwi: typeof constrained_warping_interface !== "undefined" ? constrained_warping_interface
                                                                                       : null
    readonly property var cwi_config: cwi ? cwi.inq_config() : null
    // Region selection as last counted.
    property int selected_count: 0

    section_title: qsTr("warp fixer")
    section_handle: "constraints"
    section_identifier_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
    core_mode_object: typeof constraints_mode !== "undefined" ? constraints_mode : null
    core_mode_name: "EDIT_CONSTRAINTS"
    help_icon_base_name: "bg"
    use_lite_mode_help: true
    enabled_in_lite_mode: false
    section_on_off_enabled: false

    readonly property var component_map: ({
        "Header": section.header,
        "ModeSelect": select_button,
        "ButtonDelete": delete_button,
        "ButtonGroup": group_button,
        "ButtonUngroup": ungroup_button,
        "BrushGroup": brush_group,
        "CoreMode": core_mode_object,
        "CWI": cwi
    })

    // The size slider's value in [-1, 1] as a radius between the
    // configuration's limits, and back.
    function radius_of(v) {
        var lo = cwi_config ? cwi_config.inq_minimum_brush_radius() : 10
        var hi = cwi_config ? cwi_config.inq_maximum_brush_radius() : 100
        return lo + ((v + 1) / 2) * (hi - lo)
    }
    function slider_of(r) {
        var lo = cwi_config ? cwi_config.inq_minimum_brush_radius() : 10
        var hi = cwi_config ? cwi_config.inq_maximum_brush_radius() : 100
        return hi > lo ? ((r - lo) / (hi - lo)) * 2 - 1 : 0
    }

    function send_radius(tool, v) {
        if (!cwi)
            return
        var r = radius_of(v)
        if (tool === "brush")
            cwi.set_brush_radius(r)
        else if (tool === "subtract")
            cwi.set_eraser_radius(r)
    }

    function update_size_visibility(tool) {
        brush_group.component_map.SliderSize.visible = tool !== "select" && tool !== "line" && tool !== "none"
    }

    function selected_indices() {
        return cwi ? cwi.inq_selected_region_indices() : []
    }

    function update_buttons() {
        selected_count = selected_indices().length
    }

    function update_rotation() {
        var selected = selected_indices()
        var region = selected.length === 1 && cwi ? cwi.inq_region(selected[0]) : null
        var rotational = region !== null && region !== undefined && region.is_rotational()
        if (rotational) {
            direction_widget.angle = cwi.inq_direction(selected[0])
            direction_widget.centralColor = region.inq_constraint_color_string()
        }
        rotation_row.visible = rotational
        direction_widget.enabled = rotational
    }

    Connections {
        target: section.cwi
        ignoreUnknownSignals: true
        // The controller's own tool changes (Escape, a finished line); the
        // group's choice coming back is already shown.
        function onConstraint_mode_changed(mode_name) {
            if (mode_name !== brush_group.active_brush_identifier)
                brush_group.set_selected_brush_from_outside(mode_name)
        }
        function onNext_tool() { brush_group.next_brush() }
        function onBrush_radius_changed(radius) { brush_group.component_map.SliderSize.slider_value = section.slider_of(radius) }
        function onEraser_radius_changed(radius) { brush_group.component_map.SliderSize.slider_value = section.slider_of(radius) }
        function onRegion_selection_changed() { section.update_buttons() }
        function onConstraint_selected_count_changed() { section.update_rotation() }
    }

    Connections {
        target: section.core_mode_object
        ignoreUnknownSignals: true
        function onSetCurrentToolRadius(value_from_core) { brush_group.component_map.SliderSize.slider_value = value_from_core }
        function onSetAutoConstraintThreshold(slider_value_from_core) {
            straight_lines.slider_value = slider_value_from_core
        }
        function onSetControlValue(control_name, value_from_core) {
            if (control_name === border_strength.unique_slider_name)
                border_strength.slider_value = value_from_core
            else if (control_name === border_stickiness.unique_slider_name)
                border_stickiness.slider_value = value_from_core
        }
    }

    // Where the help points before the tool buttons exist.
    Item { width: 1; height: 1 }
    Item { width: 1; height: dpi.scaled_property("VSPACE_BEFORE_CONTROLS") }
    Item { width: 1; height: dpi.scaled_property("VSPACE_BEFORE_TOOLS") }

    KYBodyBrushGroup {
        id: brush_group
        objectName: "constraints_brush_group"
        width: parent.width
        default_brush_index: 0
        brush_list_model: ListModel {
            ListElement {
                identifier: "line"; handle: "ButtonModeLine"
                tt_text: "Create a patch using a line."
                source_image: "WarpControls/line_area"
                explanation_text: "Paint a patch over a line that has become distorted. Hold Shift to pause painting. Use Escape to cancel while painting."
                short_name: "line patch"; brush_strength: 1.0; icon_x: 0; icon_y: 0; use_svg: true
            }
            ListElement {
                identifier: "brush"; handle: "ButtonModeBrush"
                tt_text: "Create a patch using a brush."
                source_image: "WarpControls/area_add"
                explanation_text: "Paint a patch over a small area that has become distorted. Hold Shift to pause painting. Use Escape to cancel while painting."
                short_name: "brush patch"; brush_strength: 1.0; icon_x: 1; icon_y: 0; use_svg: true
            }
            ListElement {
                identifier: "subtract"; handle: "ButtonModeSubtract"
                tt_text: "Reduce the area covered by a patch."
                source_image: "WarpControls/area_subtract"
                explanation_text: "Use a brush to reduce the area covered by a patch. Use Escape to cancel while erasing."
                short_name: "patch eraser"; brush_strength: 1.0; icon_x: 2; icon_y: 0; use_svg: true
            }
        }
        onSelectedBrushChanged: {
            if (section.cwi)
                section.cwi.set_constraint_mode(selected_brush_name)
            section.send_radius(selected_brush_name, brush_size)
            section.update_size_visibility(selected_brush_name)
        }
        onBrushSizeChanged: section.send_radius(selected_brush_name, brush_size)
        Component.onCompleted: {
            component_map.SliderSize.slider_color = properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
            component_map.SliderSize.sliderValueBG_source = "Slider value bgs/sliderValueBG_constraints.svg"
            component_map.SliderStrength.visible = false
            section.update_size_visibility(active_brush_identifier)
        }
    }

    ConstraintTypeDropdown {
        id: type_dropdown
        objectName: "constraint_type_dropdown"
        width: parent.width
    }

    Row {
        id: rotation_row
        objectName: "rotation_row"
        visible: false
        height: dpi.scaled_value(30)
        width: parent.width
        Item {
            width: rotation_row.width - rotation_row.height
            height: rotation_row.height
            KYBodyControlText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("use the mouse to adjust the<br/>direction of the stretch")
            }
        }
        DirectionWidget {
            id: direction_widget
            objectName: "direction_widget"
            width: parent.height
            height: parent.height
            enabled: false
            onDirectionUpdated: {
                var selected = section.selected_indices()
                if (section.cwi && selected.length === 1)
                    section.cwi.set_direction(selected[0], angle)
            }
        }
    }
    Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS"); visible: rotation_row.visible }

    Text {
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        text: qsTr("patch controls")
        font.bold: true
        color: properties.get("SLIDER_TEXT_COLOR")
        font.family: "DejaVu Sans"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT") * 1.2)
    }
    Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS") }

    Row {
        id: patch_buttons
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        spacing: dpi.scaled_value(5)

        KYBodyBrushButton {
            id: select_button
            objectName: "select_button"
            unique_identifier: "select"
            tt_text: "select patches"
            source_image: "WarpControls/select"
            explanation_text: "Click to select/deselect patches or drag to select several patches at the same time."
            short_name: "select"
            onBrushButtonPressed: {
                brush_group.deselect_all()
                if (section.cwi)
                    section.cwi.set_constraint_mode("select")
                section.update_size_visibility("select")
            }
            Connections {
                target: section.cwi
                ignoreUnknownSignals: true
                function onConstraint_mode_changed(mode_name) { select_button.selected = mode_name === "select" }
            }
        }
        Item { width: select_button.width / 4; height: 1 }
        KYBodyImageButton {
            id: delete_button
            objectName: "delete_button"
            width: select_button.width; height: select_button.height
            tt_text: "<center>" + qsTr("Delete selected patches") + "</center>"
            disabled: section.selected_count === 0
            main_image_source: ImageUtils.image_path("WarpControls/delete_a.svg")
            rollover_image_source: ImageUtils.image_path("WarpControls/delete_b.svg")
            disabled_image_source: ImageUtils.image_path("WarpControls/delete_c.svg")
            pressed_image_source: ImageUtils.image_path("WarpControls/delete_d.svg")
            onClicked: if (!disabled && section.cwi) section.cwi.delete_selected_patches()
        }
        KYBodyImageButton {
            id: group_button
            objectName: "group_button"
            width: select_button.width; height: select_button.height
            tt_text: "<center>" + qsTr("Group selected patches so that they move in the same way") + "</center>"
            disabled: section.selected_count <= 1
            main_image_source: ImageUtils.image_path("WarpControls/group_a.svg")
            rollover_image_source: ImageUtils.image_path("WarpControls/group_b.svg")
            disabled_image_source: ImageUtils.image_path("WarpControls/group_c.svg")
            pressed_image_source: ImageUtils.image_path("WarpControls/group_d.svg")
            onClicked: if (!disabled && section.cwi) section.cwi.group_selected_composite_patches()
        }
        KYBodyImageButton {
            id: ungroup_button
            objectName: "ungroup_button"
            width: select_button.width; height: select_button.height
            tt_text: "<center>" + qsTr("Ungroup selected patches so that they can move in different ways") + "</center>"
            disabled: section.selected_count === 0
            main_image_source: ImageUtils.image_path("WarpControls/ungroup_a.svg")
            rollover_image_source: ImageUtils.image_path("WarpControls/ungroup_b.svg")
            disabled_image_source: ImageUtils.image_path("WarpControls/ungroup_c.svg")
            pressed_image_source: ImageUtils.image_path("WarpControls/ungroup_d.svg")
            onClicked: if (!disabled && section.cwi) section.cwi.split_selected_composite_patches()
        }
    }

    Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS"); visible: patch_properties.visible }
    PatchProperties {
        id: patch_properties
        objectName: "patch_properties"
        width: parent.width
        Connections {
            target: typeof moving_help !== "undefined" ? moving_help : null
            ignoreUnknownSignals: true
            function onHelpStarted() { patch_properties.open_for_help = true }
            function onHelpEnded() { patch_properties.open_for_help = false }
        }
    }

    Item { width: 1; height: 2 * dpi.scaled_property("VSPACE_AFTER_CONTROLS") }
    Text {
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        text: qsTr("straight lines")
        font.bold: true
        color: properties.get("SLIDER_TEXT_COLOR")
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT") * 1.2)
    }

    // 0 holds no line; further right holds lines the reshaping bends less.
    // Each change is one undo step of the mode (equal values push none).
    KYBodySlider {
        id: straight_lines
        objectName: "auto_constraint_threshold_slider"
        width: parent.width
        slider_text: qsTr("hold lines")
        unique_slider_name: "auto_constraint_threshold_slider"
        slides_from_center: false
        slider_value: 0
        slider_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
        slider_tooltip: "<center>" + qsTr("Keep the straight lines of the background straight:")
                        + "<br/>" + qsTr("further right holds lines that bend less")
                        + "<br/>" + qsTr("double-click to hold none") + "</center>"
        onValueChanged: if (section.core_mode_object) section.core_mode_object.set_auto_constraint_threshold(slider_value)
        onDoubleClick: slider_value = 0
    }

    Item { width: 1; height: 2 * dpi.scaled_property("VSPACE_AFTER_CONTROLS") }
    Text {
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        text: qsTr("border properties")
        font.bold: true
        color: properties.get("SLIDER_TEXT_COLOR")
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT") * 1.2)
    }

    KYBodySlider {
        id: border_strength
        objectName: "borders_constraint_strength_slider"
        width: parent.width
        slider_text: qsTr("strength")
        unique_slider_name: "borders_constraint_strength_slider"
        slides_from_center: true
        slider_value: 0.5
        slider_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
        slider_tooltip: "<center>" + qsTr("Modify strength of the borders") + "<br/>" + qsTr("double-click to reset")
                        + "</center>"
        onValueChanged: if (section.core_mode_object) section.core_mode_object.set_control_value(unique_slider_name, slider_value)
        onDoubleClick: {
            slider_value = 0.5
            if (section.core_mode_object)
                section.core_mode_object.set_control_value(unique_slider_name, 0.5)
        }
        onVisibleChanged: if (visible && section.core_mode_object) slider_value = section.core_mode_object.inq_control_value(unique_slider_name)
    }

    KYBodySlider {
        id: border_stickiness
        objectName: "borders_constraint_stickiness_slider"
        width: parent.width
        slider_text: qsTr("stickiness")
        unique_slider_name: "borders_constraint_stickiness_slider"
        slides_from_center: true
        slider_value: 0.5
        slider_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
        slider_tooltip: "<center>" + qsTr("Modify stickiness of the borders") + "<br/>" + qsTr("double-click to reset")
                        + "</center>"
        onValueChanged: if (section.core_mode_object) section.core_mode_object.set_control_value(unique_slider_name, slider_value)
        onDoubleClick: {
            slider_value = 0.5
            if (section.core_mode_object)
                section.core_mode_object.set_control_value(unique_slider_name, 0.5)
        }
        onVisibleChanged: if (visible && section.core_mode_object) slider_value = section.core_mode_object.inq_control_value(unique_slider_name)
    }

    Item { width: 1; height: dpi.scaled_property("VSPACE_AFTER_CONTROLS") }

    Component.onCompleted: update_buttons()
}
