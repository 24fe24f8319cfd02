import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import com.nimbrel.kybody 1.0
import "../Controls"
import "../Markup"
import "../MovingHelp"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The navigator panel at the top of the control column: the whole picture
// with the view rectangle, the zoom buttons and the zoom slider, which runs
// opposite to the view manager's zoom value.
Item {
    id: navigator

    property bool open: true
    property bool liteMode: false
    // Reported by the signal hub: a face (and so a body) to zoom to.
    property bool zoom_to_face_enabled: true
    readonly property bool zoom_buttons_enabled: zoom_to_face_enabled && !liteMode
    readonly property string lite_mode_tooltip: "<center>" + qsTr("this tool is disabled<br/>in lite mode") + "</center>"

    property alias navigator_canvas: navigatorCanvas
    property alias navigator_image_canvas: navigatorImageCanvas
    property alias zoom_slider: slider
    property alias moving_help: movingHelp

    state: "OPEN"
    states: [
        State { name: "OPEN"; PropertyChanges { target: navigator; open: true } PropertyChanges { target: body; height: body.content_height } },
        State { name: "CLOSED"; PropertyChanges { target: navigator; open: false } PropertyChanges { target: body; height: 0 } }
    ]
    transitions: Transition {
        NumberAnimation { target: body; property: "height"; easing.type: Easing.InOutCubic; duration: 200 }
    }

    function set_navigator_receive_mouse_events(receive) {
        navigatorCanvas.set_receive_mouse_events(receive)
    }

    function view() {
        return typeof view_manager !== "undefined" ? view_manager : null
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onEnableZoomToFace(zoom_to_face_enabled) { navigator.zoom_to_face_enabled = zoom_to_face_enabled }
    }
    Connections {
        target: navigator.view()
        function onSetZoomSlider(slider_value) {
            if (!slider.pressed)
                slider.value = 100 - slider_value
        }
    }

    height: column.height

    NavigatorMovingHelp {
        id: movingHelp
        panel: navigator
    }

    Column {
    id: column
    width: navigator.width

    MarkupHeader {
        id: header
        objectName: "navigator_header"
        width: navigator.width
        title_text: qsTr("navigator")
        help_tooltip: qsTr("navigator help")
        title_tooltip: "<center>%1<br/>%2</center>".arg(navigator.open ? qsTr("click to close") : qsTr("click to open"))
                                                   .arg(qsTr("navigator"))
        section_open: navigator.open
        help_image_normal: "icons-help-onOff/help-nav-a.svg"
        help_image_rollover: "icons-help-onOff/help-nav-b.svg"
        help_image_disabled: "icons-help-onOff/help-nav-inactive.svg"
        help_image_pressed: "icons-help-onOff/help-nav-c.svg"
        onHeaderPressed: navigator.state = navigator.state === "OPEN" ? "CLOSED" : "OPEN"
        onHelpPressed: movingHelp.start_help()
    }

    Rectangle {
        id: body
        objectName: "navigator_body"
        readonly property real content_height: dpi.scaled_property("NAVIGATOR_SECTION_HEIGHT")
        width: navigator.width
        color: properties.get("SECTION_COLOR")
        clip: true

        Item {
            id: container
            objectName: "navigator_container"
            x: dpi.scaled_property("NAVIGATOR_BORDER_LEFT")
            width: parent.width - dpi.scaled_property("NAVIGATOR_BORDER_LEFT") - dpi.scaled_property("NAVIGATOR_BORDER_RIGHT")
            height: dpi.scaled_property("NAVIGATOR_MAX_HEIGHT")

            KYBodyImageCanvas {
                id: navigatorImageCanvas
                objectName: "navigator_image_canvas"
                anchors.fill: parent
                implicitHeight: 100
            }
            KYBodyCanvas {
                id: navigatorCanvas
                objectName: "navigator_canvas"
                anchors.fill: parent
                implicitHeight: 100
            }
            ToolTipArea {
                text: "<center><b>%1</b><br />%2</center>".arg(qsTr("navigator")).arg(qsTr("drag to pan canvas"))
            }
        }

        Repeater {
            model: [
                { name: "fit", icon: "navigator-everything", suffixes: ["_a", "_b", "_c", "_d"], tip: qsTr("zoom to fit"), voffset: "NAVIGATOR_ICON1_VOFFSET" },
                { name: "body", icon: "navigator-body", suffixes: ["_a", "_b", "_c", "_d"], tip: qsTr("zoom to body"), voffset: "NAVIGATOR_ICON2_VOFFSET" },
                { name: "face", icon: "navigator-face", suffixes: ["_a", "_b", "_c", "_d"], tip: qsTr("zoom to face"), voffset: "NAVIGATOR_ICON3_VOFFSET" }
            ]
            KYBodyImageButton {
                objectName: "navigator_zoom_" + modelData.name
                width: dpi.scaled_property("NAVIGATOR_ICON_WIDTH")
                height: width
                x: body.width - width - dpi.scaled_property("NAVIGATOR_ICONS_H_OFFSET")
                y: dpi.scaled_property(modelData.voffset)
                disabled: modelData.name !== "fit" && !navigator.zoom_buttons_enabled
                tt_text: modelData.name !== "fit" && navigator.liteMode ? navigator.lite_mode_tooltip : modelData.tip
                main_image_source: ImageUtils.image_path("icons-navigator/" + modelData.icon + "_a.svg")
                rollover_image_source: ImageUtils.image_path("icons-navigator/" + modelData.icon + "_b.svg")
                disabled_image_source: ImageUtils.image_path("icons-navigator/" + modelData.icon + "_c.svg")
                pressed_image_source: ImageUtils.image_path("icons-navigator/" + modelData.icon + "_d.svg")
                onPressedChanged: {
                    var v = navigator.view()
                    if (!pressed || !v)
                        return
                    if (modelData.name === "fit")
                        v.zoom_to_picture()
                    else if (modelData.name === "body")
                        v.zoom_to_body()
                    else
                        v.zoom_to_face()
                }
            }
        }

        Slider {
            id: slider
            objectName: "navigator_zoom_slider"
            x: container.x
            y: container.y + container.height + dpi.scaled_property("NAVIGATOR_SLIDER_VOFFSET_ABOVE")
            width: container.width * 0.75
            minimumValue: 0
            maximumValue: 100
            value: 50
            updateValueWhileDragging: true

            function send() {
                var v = navigator.view()
                if (v)
                    v.zoom_canvases(100 - value)
            }
            onValueChanged: if (pressed) send()
            onPressedChanged: send()

            style: SliderStyle {
                groove: Rectangle {
                    implicitHeight: Math.max(1, dpi.scaled_value(0.5))
                    color: properties.get("BACKGROUND_COLOR")
                    Rectangle {
                        width: styleData.handlePosition
                        height: parent.height
                        color: properties.get("NAVIGATOR_SLIDER_COLOR")
                    }
                }
                handle: Item {
                    implicitWidth: dpi.scaled_property("SLIDER_HANDLE_SIZE")
                    implicitHeight: implicitWidth
                    Rectangle {
                        y: dpi.scaled_value(1)
                        width: parent.width
                        height: width
                        radius: width / 2
                        color: "black"
                        opacity: 0.15
                    }
                    Rectangle {
                        width: parent.width
                        height: width
                        radius: width / 2
                        color: properties.get("SLIDER_TEXT_COLOR")
                    }
                }
            }

            // Wheel turns never move the slider; presses and clicks go on.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: wheel.accepted = true
                ToolTipArea {
                    text: "<center><b>" + qsTr("zoom slider") + "</b><br/>" + qsTr("drag to zoom") + "</center>"
                }
            }
        }
    }
    }
}
