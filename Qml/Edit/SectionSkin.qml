import QtQuick 2.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The skin section: the select-skin, smooth-skin and tummy-tuck sliders,
// the belly-button choice and the seven skin brushes. Add and remove skin
// paint the selection on the left canvas (their strength slider is the
// detector size); the others retouch the right canvas. The skin mode sets
// the controls back through its own signals while it is busy, so those
// echoes push nothing. In lite mode the tummy tuck and the belly-button
// choice are disabled.
EditingSection {
    id: section

    section_title: qsTr("skin")
    section_handle: "skin"
    section_identifier_color: properties.get("SKIN_SECTION_IDENTIFIER_COLOR")
    core_mode_object: typeof skin_mode !== "undefined" ? skin_mode : null
    core_mode_name: "EDIT_SKIN"
    enabled_in_lite_mode: true
    help_icon_base_name: "skin"
    use_lite_mode_help: false

    readonly property var sliders: [s_select, s_smooth, s_tuck]
    readonly property string lite_mode_tooltip: qsTr("This tool is disabled in lite mode")
    // The brushes whose strength slider sets the detector size.
    readonly property var detector_brushes: ["add skin", "remove skin"]

    readonly property var component_map: ({
        "Header": section.header,
        "SliderSelectSkin": s_select,
        "SliderSmoothSkin": s_smooth,
        "SliderTuckBelly": s_tuck,
        "ComboBellyButton": belly_button,
        "BrushGroup": brushes,
        "CoreMode": core_mode_object
    })

    function tooltip(lines) {
        return "<center>" + lines.join("<br/>") + "</center>"
    }

    function slider_changed(slider) {
        if (section.core_mode_object)
            section.core_mode_object.slider_changed(slider.unique_slider_name, slider.slider_value)
    }

    function uses_detector_size(name) {
        return detector_brushes.indexOf(name) >= 0
    }

    // The strength slider's label follows the brush.
    function label_strength_slider(name) {
        var strength = brushes.component_map["SliderStrength"]
        if (strength)
            strength.slider_text = uses_detector_size(name) ? qsTr("detector size") : qsTr("brush strength")
    }

    function send_strength(name, strength) {
        if (!section.core_mode_object)
            return
        if (uses_detector_size(name))
            section.core_mode_object.set_tool_detector_size(name, strength)
        else
            section.core_mode_object.set_tool_strength(name, strength)
    }

    function brush_changed(name, size, strength) {
        label_strength_slider(name)
        if (!section.core_mode_object)
            return
        section.core_mode_object.set_tool(name)
        section.core_mode_object.set_tool_radius(name, size)
        send_strength(name, strength)
    }

    // The brush button of the name, or null.
    function brush_button(name) {
        var repeater = brushes.component_repeater_map["Repeater"]
        for (var i = 0; repeater && i < repeater.count; ++i) {
            var b = repeater.itemAt(i)
            if (b && b.unique_identifier === name)
                return b
        }
        return null
    }

    Connections {
        target: section.core_mode_object
        ignoreUnknownSignals: true
        function onSetSlider(slider_name_from_core, slider_value_from_core) {
            for (var i = 0; i < section.sliders.length; ++i)
                if (section.sliders[i].unique_slider_name === slider_name_from_core)
                    section.sliders[i].slider_value = slider_value_from_core
        }
        function onSetCombobox(index_from_core) { belly_button.currentIndex = index_from_core }
        function onSetCurrentToolRadius(value_from_core) {
            var size = brushes.component_map["SliderSize"]
            if (size)
                size.slider_value = value_from_core
        }
        function onSetCurrentToolStrength(value_from_core) {
            var strength = brushes.component_map["SliderStrength"]
            if (strength)
                strength.slider_value = value_from_core
        }
        function onSetCurrentTool(tool_name_from_core) { brushes.set_selected_brush_from_outside(tool_name_from_core) }
        function onSetToolRadius(tool_name_from_core, radius_from_core) {
            var b = section.brush_button(tool_name_from_core)
            if (b)
                b.brush_size = radius_from_core
        }
        function onSetToolStrength(tool_name_from_core, strength_from_core) {
            var b = section.brush_button(tool_name_from_core)
            if (b)
                b.brush_strength = strength_from_core
        }
        function onNextTool() { brushes.next_brush() }
    }

    Item {
        width: 1
        height: dpi.scaled_property("VSPACE_BEFORE_CONTROLS")
    }

    KYBodySlider {
        id: s_select
        objectName: "skin_select_slider"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("select skin area")
        unique_slider_name: "skin_select_slider"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("SKIN_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_skin.svg"
        slider_tooltip: section.tooltip([qsTr("select more/less skin"), qsTr("double-click to reset")])
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_select)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_smooth
        objectName: "smooth_skin"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.0
        visible: section.is_open()
        slider_text: qsTr("smooth skin")
        unique_slider_name: "smooth_skin"
        slider_value: start_value
        slides_from_center: false
        slider_text_value: Math.round(slider_value * 100)
        slider_color: properties.get("SKIN_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_skin.svg"
        slider_tooltip: section.tooltip([qsTr("drag to smooth skin")])
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_smooth)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_tuck
        objectName: "tuck_belly"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.0
        visible: section.is_open()
        slider_text: qsTr("tummy tuck")
        unique_slider_name: "tuck_belly"
        slider_value: start_value
        slides_from_center: false
        slider_text_value: Math.round(slider_value * 100)
        disabled: section.liteMode
        slider_color: properties.get("SKIN_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_skin.svg"
        slider_tooltip: section.liteMode ? section.lite_mode_tooltip
                                         : section.tooltip([qsTr("improve exposed<br/>stomach regions")])
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_tuck)
        onDoubleClick: slider_value = start_value
    }

    KYBodyComboBoxWithImages {
        id: belly_button
        objectName: "belly_button"
        width: parent ? parent.width : 0
        visible: section.is_open()
        combobox_text: qsTr("belly button")
        disabled: section.liteMode
        currentIndex: 0
        model: [
            { "text": qsTr("no change"), "img_url": ImageUtils.image_path("bellybuttons/bb_noChange.png") },
            { "text": qsTr("smaller"), "img_url": ImageUtils.image_path("bellybuttons/bb_small.png") },
            { "text": qsTr("larger"), "img_url": ImageUtils.image_path("bellybuttons/bb_large.png") },
            { "text": qsTr("belly button 1"), "img_url": ImageUtils.image_path("bellybuttons/bb1.png") },
            { "text": qsTr("belly button 2"), "img_url": ImageUtils.image_path("bellybuttons/bb2.png") },
            { "text": qsTr("belly button 3"), "img_url": ImageUtils.image_path("bellybuttons/bb3.png") }
        ]
        onActivated: {
            if (section.core_mode_object)
                section.core_mode_object.set_belly_button_combobox(index)
        }
        ToolTipArea {
            anchors.fill: parent
            visible: section.liteMode
            text: section.lite_mode_tooltip
        }
    }

    Item {
        width: 1
        height: dpi.scaled_value(3)
        visible: section.is_open()
    }

    KYBodyBrushGroup {
        id: brushes
        objectName: "skin_brushes"
        width: parent ? parent.width : 0
        visible: section.is_open()
        no_icons_in_width: 4
        default_brush_index: 0
        brush_list_model: ListModel {
            ListElement {
                identifier: "add skin"
                handle: "ButtonSkinAdd"
                short_name: "add skin"
                source_image: "SkinControls/skin_add"
                brush_strength: 0.3
                explanation_text: "mark skin on<br/>left canvas"
                tt_text: "add skin"
                icon_x: 0
                icon_y: 0
            }
            ListElement {
                identifier: "remove skin"
                handle: "ButtonSkinRemove"
                short_name: "remove skin"
                source_image: "SkinControls/skin_remove"
                brush_strength: 0.3
                explanation_text: "unmark skin on<br/>left canvas"
                tt_text: "remove skin"
                icon_x: 1
                icon_y: 0
            }
            ListElement {
                identifier: "smooth skin"
                handle: "ButtonSkinSmooth"
                short_name: "smooth skin"
                source_image: "SkinControls/skin_smooth"
                brush_strength: 0.5
                explanation_text: "brush to smooth skin"
                tt_text: "smooth skin"
                icon_x: 2
                icon_y: 0
            }
            ListElement {
                identifier: "remove blemish"
                handle: "ButtonRemoveBlemishes"
                short_name: "remove blemishes"
                source_image: "SkinControls/skin_blemish"
                brush_strength: 1.0
                explanation_text: "brush over blemishes"
                tt_text: "remove blemishes"
                icon_x: 3
                icon_y: 0
            }
            ListElement {
                identifier: "restore"
                handle: "ButtonRestore"
                short_name: "restore"
                source_image: "SkinControls/skin_restore"
                brush_strength: 1.0
                explanation_text: "brush to restore<br/>the original"
                tt_text: "restore"
                icon_x: 0
                icon_y: 1
            }
            ListElement {
                identifier: "dodge"
                handle: "ButtonDodge"
                short_name: "brighten skin"
                source_image: "SkinControls/skin_dodge"
                brush_strength: 0.5
                explanation_text: "brush to brighten skin"
                tt_text: "brighten skin"
                icon_x: 1
                icon_y: 1
            }
            ListElement {
                identifier: "burn"
                handle: "ButtonBurn"
                short_name: "darken skin"
                source_image: "SkinControls/skin_burn"
                brush_strength: 0.5
                explanation_text: "brush to darken skin"
                tt_text: "darken skin"
                icon_x: 2
                icon_y: 1
            }
        }
        onSelectedBrushChanged: section.brush_changed(selected_brush_name, brush_size, brush_strength)
        onBrushSizeChanged: {
            if (section.core_mode_object)
                section.core_mode_object.set_tool_radius(selected_brush_name, brush_size)
        }
        onBrushStrengthChanged: section.send_strength(selected_brush_name, brush_strength)
    }

    Item {
        width: 1
        height: dpi.scaled_value(2)
        visible: section.is_open()
    }

    KYBodyTextButton {
        id: revert
        objectName: "revert_skin_brushes"
        visible: section.is_open()
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        text: qsTr("revert brushes")
        onClicked: {
            if (section.core_mode_object)
                section.core_mode_object.revert_skin_brushes()
        }
    }
}
