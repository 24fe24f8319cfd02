import QtQuick 2.15

// A grid of tool buttons with the active tool's name, explanation and its
// size and strength sliders. Each tool keeps its own size and strength.
Item {
    id: root
    height: info.y + info.height

    // Elements {identifier, handle, tt_text, source_image, explanation_text,
    // short_name, brush_strength, icon_x, icon_y, use_svg, disabled}.
    property var brush_list_model: null
    property int no_icons_in_width: 7
    property int default_brush_index: 0
    property string active_brush_identifier: "none"

    readonly property var component_map: ({ "SliderSize": sizeSlider, "SliderStrength": strengthSlider })
    // The buttons by their handles, for the tutorial highlighter.
    readonly property var component_repeater_map: ({ "Repeater": repeater })

    signal selectedBrushChanged(string selected_brush_name, double brush_size, double brush_strength)
    signal brushSizeChanged(string selected_brush_name, double brush_size)
    signal brushStrengthChanged(string selected_brush_name, double brush_strength)

    property bool _syncing: false
    readonly property real _cell_width: no_icons_in_width > 0 ? width / no_icons_in_width : width
    readonly property real _cell_height: dpi.scaled_property("BRUSH_HEIGHT") + dpi.scaled_value(2)
    property int _rows: 1

    function _button(i) {
        return i >= 0 && i < repeater.count ? repeater.itemAt(i) : null
    }

    function inq_brush_index(name) {
        for (var i = 0; i < repeater.count; ++i) {
            var b = _button(i)
            if (b && b.unique_identifier === name)
                return i
        }
        return -1
    }

    function _active_button() {
        return _button(inq_brush_index(active_brush_identifier))
    }

    function inq_current_brush_name() {
        var b = _active_button()
        return b && b.selected ? b.unique_identifier : ""
    }

    function _select(i) {
        var chosen = _button(i)
        if (!chosen)
            return
        for (var k = 0; k < repeater.count; ++k) {
            var b = _button(k)
            if (b && k !== i)
                b.selected = false
        }
        chosen.selected = true
        active_brush_identifier = chosen.unique_identifier
        _syncing = true
        sizeSlider.slider_value = chosen.brush_size
        strengthSlider.slider_value = chosen.brush_strength
        _syncing = false
        nameText.text = chosen.short_name
        explanation.text = chosen.explanation_text
        selectedBrushChanged(chosen.unique_identifier, chosen.brush_size, chosen.brush_strength)
    }

    function set_selected_brush_from_outside(name) {
        _select(inq_brush_index(name))
    }

    function next_brush() {
        if (repeater.count === 0)
            return
        var i = inq_brush_index(active_brush_identifier)
        _select(i < 0 || i + 1 >= repeater.count ? 0 : i + 1)
    }

    function deselect_all() {
        var active = _active_button()
        if (active) {
            active.brush_size = sizeSlider.slider_value
            active.brush_strength = strengthSlider.slider_value
        }
        for (var k = 0; k < repeater.count; ++k) {
            var b = _button(k)
            if (b)
                b.selected = false
        }
        active_brush_identifier = "none"
        nameText.text = ""
        explanation.text = ""
    }

    onVisibleChanged: {
        var b = _active_button()
        if (visible && b)
            brushSizeChanged(b.unique_identifier, b.brush_size)
    }

    Item {
        id: grid
        width: root.width
        height: root._rows * root._cell_height

        Repeater {
            id: repeater
            model: root.brush_list_model
            delegate: KYBodyBrushButton {
                x: model.icon_x * root._cell_width + (root._cell_width - width) / 2
                y: model.icon_y * root._cell_height
                unique_identifier: model.identifier
                handle: model.handle !== undefined ? model.handle : ""
                source_image: model.source_image
                explanation_text: model.explanation_text !== undefined ? model.explanation_text : ""
                short_name: model.short_name !== undefined ? model.short_name : ""
                brush_strength: model.brush_strength !== undefined ? model.brush_strength : 1
                use_svg: model.use_svg !== undefined ? model.use_svg : true
                disabled: model.disabled !== undefined ? model.disabled : false
                tt_text: disabled ? "<center>this tool is disabled<br/>in lite mode</center>"
                                  : (model.tt_text !== undefined ? model.tt_text : "")
                onBrushButtonPressed: root._select(index)
                Component.onCompleted: root._rows = Math.max(root._rows, model.icon_y + 1)
            }
        }
    }

    Column {
        id: info
        y: grid.height + dpi.scaled_value(2)
        width: root.width

        Text {
            id: nameText
            objectName: "brush_short_name"
            x: dpi.scaled_value(10)
            text: ""
            font.bold: true
            color: properties.get("SLIDER_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT") * 1.2)
        }

        Item {
            width: root.width
            height: explanation.implicitHeight
            KYBodyControlText {
                id: explanation
                objectName: "brush_explanation"
                text: ""
            }
        }

        KYBodySlider {
            id: sizeSlider
            objectName: "brush_size_slider"
            width: root.width
            slider_text: qsTr("tool size")
            unique_slider_name: "ky_brush_slider"
            slider_minimum_value: -1
            slider_maximum_value: 1
            slider_value: Math.log(0.5) / Math.LN10
            slider_text_value: (slider_value + 1) * 50
            slider_tooltip: qsTr("set tool size")
            visible: root.active_brush_identifier !== "none" && root.active_brush_identifier !== "edit body"
            onValueChanged: {
                if (root._syncing)
                    return
                var b = root._active_button()
                if (!b)
                    return
                b.brush_size = slider_value
                root.brushSizeChanged(b.unique_identifier, slider_value)
            }
        }

        KYBodySlider {
            id: strengthSlider
            objectName: "brush_strength_slider"
            width: root.width
            slider_text: qsTr("tool strength")
            unique_slider_name: "ky_brush_slider"
            slider_minimum_value: 0
            slider_maximum_value: 1
            slider_value: 1
            slider_text_value: slider_value * 100
            slider_tooltip: qsTr("set tool strength")
            visible: root.active_brush_identifier !== "none" && root.active_brush_identifier !== "edit body"
                     && root.active_brush_identifier !== "bulge_buster"
            onValueChanged: {
                if (root._syncing)
                    return
                var b = root._active_button()
                if (!b)
                    return
                b.brush_strength = slider_value
                root.brushStrengthChanged(b.unique_identifier, slider_value)
            }
        }
    }

    Component.onCompleted: _select(default_brush_index)
}
