import QtQuick 2.15
import "../Controls"

// The strength and stickiness of the selected patch: open while exactly
// one region is selected (or while the help shows it), closed otherwise.
// The sliders send every change to each selected region; they are not
// undo steps. Selecting a region puts its values on the sliders.
Item {
    id: root

    property var cwi: typeof constrained_warping_interface !== "undefined" ? constrained_warping_interface : null
    property bool open_for_help: false
    property bool one_region_selected: false
    readonly property alias patch_strength_slider_item: strength
    readonly property alias patch_stickiness_slider_item: stickiness
    // Set while the sliders take the selected region's values.
    property bool _syncing: false

    width: parent ? parent.width : 0
    state: one_region_selected || open_for_help ? "OPEN" : "CLOSED"
    states: [
        State { name: "OPEN"; PropertyChanges { target: root; height: content.height; visible: true } },
        State { name: "CLOSED"; PropertyChanges { target: root; height: 0; visible: false } }
    ]
    transitions: Transition {
        NumberAnimation { properties: "height"; easing.type: Easing.InOutCubic; duration: 200 }
    }
    clip: true

    function _selected() {
        return cwi ? cwi.inq_selected_region_indices() : []
    }

    function _send(setter, value) {
        if (!cwi || _syncing)
            return
        var selected = _selected()
        for (var k = 0; k < selected.length; ++k)
            cwi[setter](selected[k], value)
    }

    function refresh() {
        var selected = _selected()
        one_region_selected = selected.length === 1
        if (!one_region_selected)
            return
        _syncing = true
        strength.slider_value = cwi.inq_constraint_strength(selected[0])
        stickiness.slider_value = cwi.inq_constraint_stickiness(selected[0])
        _syncing = false
    }

    Connections {
        target: root.cwi
        ignoreUnknownSignals: true
        function onRegion_selection_changed() { root.refresh() }
    }

    Column {
        id: content
        width: root.width

        Text {
            objectName: "patch_properties_label"
            x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
            text: qsTr("patch properties")
            font.bold: true
            color: properties.get("SLIDER_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT") * 1.2)
        }

        KYBodySlider {
            id: strength
            objectName: "constraints_strength_slider"
            width: root.width
            slider_text: qsTr("strength")
            unique_slider_name: "constraints_strength_slider"
            slides_from_center: true
            slider_value: 0.5
            slider_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
            sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
            slider_tooltip: "<center>" + qsTr("The degree to which the patch can affect the region around it.")
                            + "<br/>" + qsTr("double-click to reset") + "</center>"
            onValueChanged: root._send("set_constraint_strength", slider_value)
            onDoubleClick: slider_value = 0.5
        }

        KYBodySlider {
            id: stickiness
            objectName: "constraints_stickiness_slider"
            width: root.width
            slider_text: qsTr("stickiness")
            unique_slider_name: "constraints_stickiness_slider"
            slides_from_center: true
            slider_value: 0.5
            slider_color: properties.get("CONSTRAINTS_SECTION_IDENTIFIER_COLOR")
            sliderValueBG_source: "Slider value bgs/sliderValueBG_face.svg"
            slider_tooltip: "<center>" + qsTr("The degree to which the patch will stay in the same place.")
                            + "<br/>" + qsTr("double-click to reset") + "</center>"
            onValueChanged: root._send("set_constraint_stickiness", slider_value)
            onDoubleClick: slider_value = 0.5
        }
    }
}
