import QtQuick 2.15
import "../Controls"

// The face section: ten face controls of the current person, in three
// boxes (shape, skin, relighting). "shape" opens and closes "jaw" and
// "forehead" below it. Every slider talks to the face mode by its
// untranslated name and follows the mode's setSlider announcements; the
// mode drops the echoes of those while it sets them.
//
// Under the sliders a box lists the person's presets ("Reset to Original"
// and the global presets the face editor shows for the face), one button
// each; a click asks the mode for the preset (one undo step). The list is
// asked for again after each round of the mode's slider announcements,
// which follow a change of person, a preset and an undo.
EditingSection {
    id: section

    readonly property color face_color: properties.get("FACE_SECTION_IDENTIFIER_COLOR")
    readonly property var sliders: [s_shape, s_jaw, s_forehead, s_widen_eyes, s_smile, s_smooth_skin,
                                    s_around_eyes, s_lighting_contrast, s_modeling_light, s_smokey_eyes]

    section_title: qsTr("face")
    section_handle: "face"
    section_identifier_color: face_color
    core_mode_object: typeof face_mode !== "undefined" ? face_mode : null
    core_mode_name: "EDIT_FACE"
    help_icon_base_name: "face"
    use_lite_mode_help: true
    enabled_in_lite_mode: false

    readonly property var component_map: ({
        "Header": section.header,
        "SliderGroupShape": s_shape,
        "SliderJawShape": s_jaw,
        "SliderForeheadShape": s_forehead,
        "SliderWidenEyes": s_widen_eyes,
        "SliderSmile": s_smile,
        "SliderSmoothSkin": s_smooth_skin,
        "SliderEyeTexture": s_around_eyes,
        "SliderLightingContrast": s_lighting_contrast,
        "SliderModelingLight": s_modeling_light,
        "SliderSmokeyEyes": s_smokey_eyes,
        "CoreMode": core_mode_object
    })

    // The tooltip of a slider: its text (if any) over the reset hint.
    function tooltip(text) {
        return "<center>" + (text !== "" ? text + "<br/>" : "") + qsTr("double-click to reset") + "</center>"
    }

    // The person's preset names, as the mode gives them.
    property var preset_names: []
    function refresh_presets() {
        var mode = section.core_mode_object
        section.preset_names = mode && typeof mode.inq_preset_names === "function" ? mode.inq_preset_names() : []
    }
    Component.onCompleted: refresh_presets()

    Connections {
        target: section.core_mode_object
        ignoreUnknownSignals: true
        function onSetSlider(slider_name_from_core, slider_value_from_core) {
            for (var i = 0; i < section.sliders.length; ++i)
                if (section.sliders[i].unique_slider_name === slider_name_from_core)
                    section.sliders[i].slider_value = slider_value_from_core
            Qt.callLater(section.refresh_presets)
        }
    }

    // A face slider: each value change goes to the face mode; a double
    // click puts it back to its reset value and sends that.
    component FaceSlider: KYBodySlider {
        id: face_slider
        property real reset_value: 0.0
        property string tooltip_text: ""
        width: parent ? parent.width : 0
        slider_value: reset_value
        slider_color: section.face_color
        sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
        slider_tooltip: section.tooltip(tooltip_text)
        slider_text_value: slides_from_center ? Math.round((slider_value - 0.5) * 200) : Math.round(slider_value * 100)
        offset_level: 1
        onValueChanged: {
            if (section.core_mode_object)
                section.core_mode_object.slider_changed(unique_slider_name, slider_value)
        }
        onDoubleClick: {
            slider_value = reset_value
            if (section.core_mode_object)
                section.core_mode_object.slider_changed(unique_slider_name, slider_value)
        }
    }

    // A translucent box behind a group of sliders.
    component SliderBox: Rectangle {
        default property alias content: box_column.data
        width: parent ? parent.width : 0
        height: box_column.height + 2 * radius
        radius: dpi.scaled_value(0.5)
        color: Qt.rgba(1, 1, 1, 0.04)
        Column {
            id: box_column
            y: parent.radius
            width: parent.width
        }
    }

    SliderBox {
        objectName: "box_shape"
        FaceSlider {
            id: s_shape
            objectName: "shape"
            slider_text: qsTr("shape")
            unique_slider_name: "shape"
            tooltip_text: qsTr("drag to improve face")
            has_children: true
            open_flag: false
            section_on_tooltip: "<center>" + qsTr("click for more") + "<br/>" + qsTr("sliders") + "</center>"
            section_off_tooltip: "<center>" + qsTr("click for fewer") + "<br/>" + qsTr("sliders") + "</center>"
        }
        FaceSlider {
            id: s_jaw
            objectName: "jaw"
            slider_text: qsTr("jaw")
            unique_slider_name: "jaw"
            offset_level: 2
            visible: s_shape.open
        }
        FaceSlider {
            id: s_forehead
            objectName: "forehead"
            slider_text: qsTr("forehead")
            unique_slider_name: "forehead"
            tooltip_text: qsTr("change forehead shape")
            offset_level: 2
            visible: s_shape.open
        }
        FaceSlider {
            id: s_widen_eyes
            objectName: "widen eyes"
            slider_text: qsTr("widen eyes")
            unique_slider_name: "widen eyes"
            tooltip_text: qsTr("widen eyes")
            reset_value: 0.5
            slides_from_center: true
        }
        FaceSlider {
            id: s_smile
            objectName: "smile"
            slider_text: qsTr("smile")
            unique_slider_name: "smile"
            tooltip_text: qsTr("smile")
        }
    }

    SliderBox {
        objectName: "box_skin"
        FaceSlider {
            id: s_smooth_skin
            objectName: "smooth skin"
            slider_text: qsTr("smooth skin")
            unique_slider_name: "smooth skin"
            tooltip_text: qsTr("smooth face skin")
        }
        FaceSlider {
            id: s_around_eyes
            objectName: "around eyes"
            slider_text: qsTr("around eyes")
            unique_slider_name: "around eyes"
            tooltip_text: qsTr("smooth around the eyes")
        }
    }

    SliderBox {
        objectName: "box_relighting"
        FaceSlider {
            id: s_lighting_contrast
            objectName: "lighting contrast"
            slider_text: qsTr("lighting contrast")
            unique_slider_name: "lighting contrast"
            tooltip_text: qsTr("adjust light contrast")
            reset_value: 0.5
            slides_from_center: true
        }
        FaceSlider {
            id: s_modeling_light
            objectName: "modeling light"
            slider_text: qsTr("modeling light")
            unique_slider_name: "modeling light"
            tooltip_text: qsTr("modeling light")
        }
        FaceSlider {
            id: s_smokey_eyes
            objectName: "smokey eyes"
            slider_text: qsTr("smokey eyes")
            unique_slider_name: "smokey eyes"
            tooltip_text: qsTr("smokey eyes")
        }
    }

    SliderBox {
        objectName: "box_presets"
        visible: section.preset_names.length > 0
        Text {
            objectName: "presets_title"
            x: dpi.scaled_value(2)
            text: qsTr("presets")
            color: section.face_color
            font.family: properties.font_family
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
        }
        Flow {
            objectName: "presets_flow"
            x: dpi.scaled_value(2)
            width: parent.width - 2 * x
            spacing: dpi.scaled_value(1)
            Repeater {
                model: section.preset_names
                KYBodyTextButton {
                    objectName: "preset " + modelData
                    text: modelData
                    color: section.face_color
                    onClicked: {
                        if (section.core_mode_object && typeof section.core_mode_object.preset_chosen === "function")
                            section.core_mode_object.preset_chosen(modelData)
                    }
                }
            }
        }
    }
}
