import QtQuick 2.15
import "../Controls"

// The picture section: twelve whole-picture adjustments. Each slider talks
// to the picture mode by its untranslated name; the mode sets them back
// through its own setSlider signal (while it is busy, so the echo pushes
// nothing). Black & white, sepia and auto levels fill from the left end
// and start at 0, the others slide from the centre; a double click puts a
// slider back at its start value, which is a change like any other.
EditingSection {
    id: section

    section_title: qsTr("picture")
    section_handle: "picture"
    section_identifier_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
    core_mode_object: typeof picture_mode !== "undefined" ? picture_mode : null
    core_mode_name: "EDIT_PICTURE"
    enabled_in_lite_mode: true
    help_icon_base_name: "pic"
    use_lite_mode_help: false

    // The sliders in their order down the section.
    readonly property var sliders: [s_grayscale, s_sepia, s_auto_levels, s_contrast, s_exposure, s_temperature, s_tint, s_vibrance, s_saturation, s_exposure_recovery, s_fill_light, s_blacks]

    readonly property var component_map: ({
        "Header": section.header,
        "SliderGrayscale": s_grayscale,
        "SliderSepia": s_sepia,
        "SliderAutoLevels": s_auto_levels,
        "SliderContrast": s_contrast,
        "SliderExposure": s_exposure,
        "SliderTemperature": s_temperature,
        "SliderTint": s_tint,
        "SliderVibrance": s_vibrance,
        "SliderSaturation": s_saturation,
        "SliderExposureRecovery": s_exposure_recovery,
        "SliderFillLight": s_fill_light,
        "SliderBlacks": s_blacks,
        "CoreMode": core_mode_object
    })

    // The two centred lines of a slider's tooltips.
    function tooltip(own_text) {
        return "<center>" + own_text + "<br/>" + qsTr("double-click to reset") + "</center>"
    }

    function slider_changed(slider) {
        if (section.core_mode_object)
            section.core_mode_object.slider_changed(slider.unique_slider_name, slider.slider_value)
    }

    Item {
        width: 1
        height: dpi.scaled_property("VSPACE_BEFORE_CONTROLS")
    }

    Connections {
        target: section.core_mode_object
        ignoreUnknownSignals: true
        function onSetSlider(slider_name_from_core, slider_value_from_core) {
            for (var i = 0; i < section.sliders.length; ++i)
                if (section.sliders[i].unique_slider_name === slider_name_from_core)
                    section.sliders[i].slider_value = slider_value_from_core
        }
    }

    KYBodySlider {
        id: s_grayscale
        objectName: "grayscale"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.0
        visible: section.is_open()
        slider_text: qsTr("black & white")
        unique_slider_name: "grayscale"
        slider_value: start_value
        slides_from_center: false
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to convert to black and white"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_grayscale)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_sepia
        objectName: "sepia"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.0
        visible: section.is_open()
        slider_text: qsTr("sepia")
        unique_slider_name: "sepia"
        slider_value: start_value
        slides_from_center: false
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to convert to sepia"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_sepia)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_auto_levels
        objectName: "auto_levels"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.0
        visible: section.is_open()
        slider_text: qsTr("auto levels")
        unique_slider_name: "auto_levels"
        slider_value: start_value
        slides_from_center: false
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("increase to set levels"))
        text_tooltip: slider_tooltip
        // Shown from 0 to 100.
        slider_text_value: Math.round(slider_value * 100)
        onValueChanged: section.slider_changed(s_auto_levels)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_contrast
        objectName: "contrast"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("contrast")
        unique_slider_name: "contrast"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change contrast"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_contrast)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_exposure
        objectName: "exposure"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("exposure")
        unique_slider_name: "exposure"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change exposure"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_exposure)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_temperature
        objectName: "temperature"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("temperature")
        unique_slider_name: "temperature"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change temperature"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_temperature)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_tint
        objectName: "tint"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("tint")
        unique_slider_name: "tint"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change tint"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_tint)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_vibrance
        objectName: "vibrance"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("vibrance")
        unique_slider_name: "vibrance"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change vibrance"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_vibrance)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_saturation
        objectName: "saturation"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("saturation")
        unique_slider_name: "saturation"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to change saturation"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_saturation)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_exposure_recovery
        objectName: "exposure_recovery"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("recover exposure")
        unique_slider_name: "exposure_recovery"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to recover over exposed areas"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_exposure_recovery)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_fill_light
        objectName: "fill_light"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("fill light")
        unique_slider_name: "fill_light"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to fill in shadows"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_fill_light)
        onDoubleClick: slider_value = start_value
    }

    KYBodySlider {
        id: s_blacks
        objectName: "blacks"
        width: parent ? parent.width : 0
        readonly property real start_value: 0.5
        visible: section.is_open()
        slider_text: qsTr("blacks")
        unique_slider_name: "blacks"
        slider_value: start_value
        slides_from_center: true
        slider_color: properties.get("PICTURE_SECTION_IDENTIFIER_COLOR")
        sliderValueBG_source: "Slider value bgs/sliderValueBG_pic.svg"
        slider_tooltip: section.tooltip(qsTr("slide to darken blacks"))
        text_tooltip: slider_tooltip
        onValueChanged: section.slider_changed(s_blacks)
        onDoubleClick: slider_value = start_value
    }

    Item {
        width: 1
        height: dpi.scaled_property("VSPACE_AFTER_CONTROLS")
    }
}
