import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A labelled slider of an edit section. Native code addresses it by
// `unique_slider_name` through the signal hub.
Item {
    id: root
    height: dpi.scaled_property("SLIDER_HEIGHT")

    property string slider_text: ""
    property real slider_value: 0.5
    property real slider_minimum_value: 0
    property real slider_maximum_value: 1
    readonly property bool slider_pressed: bar.pressed
    property real slider_text_value: Math.round((slider_value - 0.5) * 200)
    property string slider_tooltip: "<center>drag to change shape<br/>double-click to reset</center>"
    property color slider_color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
    property string sliderValueBG_source: "Slider value bgs/sliderValueBG_shape.svg"
    property string unique_slider_name: ""
    property bool has_children: false
    property bool has_slider: true
    property bool has_on_off: false
    property bool section_on: true
    property bool slides_from_center: false
    property bool disabled: false
    property int offset_level: 0
    property bool open_flag: true
    property bool highlighted_descendant: false
    readonly property bool open: open_flag || highlighted_descendant
    property bool preview: false
    property bool slider_tracking: true
    property string text_tooltip: "<center>click to preview<br/>slider</center>"
    property string section_on_tooltip: "<center>click for more<br/>sliders</center>"
    property string section_off_tooltip: "<center>click for fewer<br/>sliders</center>"
    readonly property real bottom_posn: y + height

    // The value as the bubble shows it.
    readonly property int shown_text_value: Math.round(slider_text_value)
    readonly property bool bubble_visible: has_slider && (handleArea.containsMouse || bar.pressed || bubbleTimer.running)
    property alias slider_bar: bar

    signal valueChanged()
    signal valueChangedByUser()
    signal doubleClick()

    readonly property color _text_color: disabled ? properties.get("SLIDER_TEXT_COLOR_DISABLED")
                                                  : properties.get("SLIDER_TEXT_COLOR")
    readonly property real _indent: dpi.scaled_property("SLIDER_LEVEL_OFFSET") * offset_level

    function _clamp(v) {
        return Math.max(slider_minimum_value, Math.min(slider_maximum_value, v))
    }

    // A wheel step of 120 units moves the value by 0.01.
    function wheel_step(angle_delta) {
        if (disabled || !has_slider)
            return
        slider_value = _clamp(slider_value + 0.01 * angle_delta / 120.0)
        valueChangedByUser()
    }

    // Two releases within the timer's 500 ms make a double click.
    property int _counted_releases: 0
    function _bar_pressed() {
        if (!doubleClickTimer.running) {
            _counted_releases = 0
            doubleClickTimer.start()
        }
    }
    function _bar_released() {
        if (!doubleClickTimer.running)
            return
        _counted_releases += 1
        if (_counted_releases >= 2) {
            doubleClickTimer.stop()
            _counted_releases = 0
            doubleClick()
        }
    }

    onSlider_valueChanged: {
        if (bar.value !== slider_value)
            bar.value = slider_value
        bubbleTimer.restart()
    }

    Timer {
        id: doubleClickTimer
        interval: 500
        onTriggered: root._counted_releases = 0
    }

    Timer {
        id: bubbleTimer
        interval: 500
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onSetSlider(slider_name_from_core, slider_value_from_core, slider_disabled_from_core) {
            if (slider_name_from_core !== root.unique_slider_name || root.unique_slider_name === "")
                return
            root.slider_value = slider_value_from_core
            root.disabled = slider_disabled_from_core
        }
        function onSetSliderEnabled(slider_name_from_core, slider_enabled_from_core) {
            if (slider_name_from_core !== root.unique_slider_name || root.unique_slider_name === "")
                return
            root.disabled = !slider_enabled_from_core
        }
        function onCloseSliderHierarchy() { root.open_flag = false }
    }

    Image {
        id: foldArrow
        objectName: "fold_arrow"
        visible: root.has_children
        x: root._indent
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(1, root.height / 3.5)
        width: height
        sourceSize.width: width
        sourceSize.height: height
        source: ImageUtils.image_path(root.open ? "arrow-open.svg" : "arrow-closed.svg")

        MouseArea {
            anchors.fill: parent
            onClicked: root.open_flag = !root.open_flag
            ToolTipArea {
                text: root.open ? root.section_off_tooltip : root.section_on_tooltip
            }
        }
    }

    Text {
        id: label
        objectName: "slider_label"
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT") + root._indent
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, (root.has_slider ? bar.x : root.width) - x)
        elide: Text.ElideRight
        text: root.slider_text
        color: root._text_color
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPressed: {
                if (!root.disabled)
                    root.preview = true
            }
            onReleased: root.preview = false
            onExited: root.preview = false
            onCanceled: root.preview = false
            onClicked: root.open_flag = !root.open_flag
            ToolTipArea {
                text: root.has_slider ? root.text_tooltip : ""
            }
        }
    }

    Slider {
        id: bar
        objectName: "slider_bar"
        visible: root.has_slider
        enabled: !root.disabled
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER")
        width: Math.max(0, root.width - x - dpi.scaled_property("HSPACE_BETWEEN_SLIDER_AND_RHS"))
        anchors.verticalCenter: parent.verticalCenter
        height: root.height
        minimumValue: root.slider_minimum_value
        maximumValue: root.slider_maximum_value
        stepSize: 0
        updateValueWhileDragging: root.slider_tracking
        value: 0.5

        property real _last_value: value
        onValueChanged: {
            if (root.slider_value !== value)
                root.slider_value = value
            if (pressed && value !== _last_value)
                root.valueChangedByUser()
            _last_value = value
        }
        onPressedChanged: {
            if (pressed)
                root._bar_pressed()
            else
                root._bar_released()
        }

        style: SliderStyle {
            groove: Item {
                implicitWidth: 200
                implicitHeight: Math.max(1, dpi.scaled_value(0.55))
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: properties.get("BACKGROUND_COLOR")
                }
                Rectangle {
                    objectName: "slider_fill"
                    readonly property real _span: control.maximumValue - control.minimumValue
                    readonly property real _pos: _span > 0 ? (control.value - control.minimumValue) / _span : 0
                    x: root.slides_from_center ? parent.width * Math.min(0.5, _pos) : 0
                    width: root.slides_from_center ? parent.width * Math.abs(_pos - 0.5) : parent.width * _pos
                    height: parent.height
                    radius: 8
                    color: root.slider_color
                }
            }
            handle: Item {
                implicitWidth: dpi.scaled_property("SLIDER_HANDLE_SIZE")
                implicitHeight: dpi.scaled_property("SLIDER_HANDLE_SIZE")
                Rectangle {
                    width: parent.width
                    height: parent.height
                    y: dpi.scaled_value(1)
                    radius: width / 2
                    color: "black"
                    opacity: 0.15
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: root._text_color
                }
            }
        }

        // Where the handle is drawn.
        Item {
            id: handleArea
            readonly property real _span: bar.maximumValue - bar.minimumValue
            readonly property real _pos: _span > 0 ? (bar.value - bar.minimumValue) / _span : 0
            readonly property real _size: dpi.scaled_property("SLIDER_HANDLE_SIZE")
            readonly property bool containsMouse: wheelArea.containsMouse
                                                 && wheelArea.mouseX >= x && wheelArea.mouseX <= x + width
            x: _pos * Math.max(0, bar.width - _size)
            anchors.verticalCenter: parent.verticalCenter
            width: _size
            height: _size
        }

        // The wheel moves the value in small steps and stops here, so the
        // scroll view around does not scroll. Hovering over the handle
        // shows the value bubble.
        MouseArea {
            id: wheelArea
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
            onWheel: {
                root.wheel_step(wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x)
                wheel.accepted = true
            }
            ToolTipArea {
                text: root.slider_tooltip
            }
        }

        Item {
            id: bubble
            objectName: "slider_bubble"
            visible: root.bubble_visible
            height: dpi.scaled_property("SLIDER_VALUE_BUBBLE_HEIGHT")
            width: height + dpi.scaled_value(1.5)
            x: handleArea.x + handleArea.width / 2 - width / 2
            y: handleArea.y - height
            Image {
                anchors.fill: parent
                source: ImageUtils.image_path(root.sliderValueBG_source)
                sourceSize.width: width
                sourceSize.height: height
            }
            Text {
                objectName: "slider_bubble_text"
                anchors.centerIn: parent
                text: root.shown_text_value
                color: properties.get("BACKGROUND_COLOR")
                font.family: properties.font_family
                font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_VALUE_FONT_HEIGHT"))
            }
        }
    }

    Component.onCompleted: {
        bar.value = slider_value
        bar._last_value = bar.value
        bar.valueChanged.connect(root.valueChanged)
        if (has_slider && unique_slider_name === "")
            console.log("Warning: unique_slider_name empty for '" + slider_text + "'")
    }
}
