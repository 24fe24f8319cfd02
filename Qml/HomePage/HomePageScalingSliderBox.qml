import QtQuick 2.15
import QtQuick.Controls 1.4
import "../Controls"

// The interface scale. On the first run the box covers the page with its
// explanations until "done" moves it into the logo row's corner (then
// `moved_to_corner` is reported); later runs show it there at once. The
// slider writes the scale setting when moved and follows changes made
// elsewhere without writing back.
Item {
    id: box
    objectName: "home_page_scaling_box"
    property var store: null
    property bool first_run: false
    property Item page: parent
    property point corner: Qt.point(0, 0)
    readonly property alias slider: slider
    readonly property real corner_width: cornerColumn.width
    signal movedToCorner()

    // The slider and the box's own texts are sized once, from the scale at
    // creation, so they stay put under the pointer while the slider moves
    // the scale; the two sample lines follow the scale.
    property real slider_width: 1
    property real fixed_text_size: 1
    Component.onCompleted: {
        slider_width = dpi.scaled_property("HOME_SCREEN_SLIDER_WIDTH")
        fixed_text_size = Math.max(1, dpi.scaled_property("HOME_SCREEN_TITLE_TEXT_SIZE"))
    }

    // 0 centred over the page, 1 in the corner.
    property real placement: first_run ? 0 : 1
    readonly property bool in_corner: placement >= 1
    readonly property real page_width: page ? page.width : 0
    readonly property real page_height: page ? page.height : 0
    x: corner.x * placement
    y: corner.y * placement
    width: page_width + (cornerColumn.width - page_width) * placement
    height: page_height + (cornerColumn.height - page_height) * placement
    z: 20

    SequentialAnimation {
        id: moveAnimation
        NumberAnimation { target: box; property: "placement"; to: 1; duration: 500 }
        ScriptAction { script: box.movedToCorner() }
    }

    function done() {
        if (!in_corner && !moveAnimation.running)
            moveAnimation.start()
    }

    Rectangle {
        anchors.fill: parent
        visible: !box.in_corner
        color: properties.get("HOME_SCREEN_DARKEST_BG")
        MouseArea { anchors.fill: parent; hoverEnabled: true }
    }

    Column {
        id: cornerColumn
        // Placed by bindings, not by a centring anchor: an anchor that is
        // let go leaves the column where it was centred, outside the small
        // corner box (so the slider went off the page when the run count was
        // read after the page was made).
        x: box.in_corner ? 0 : Math.round((box.width - width) / 2)
        y: box.in_corner ? 0 : Math.round((box.height - height) / 2)
        spacing: dpi.scaled_property("HOME_SCREEN_SECTION_GAP")
        Text {
            objectName: "home_page_scaling_title"
            visible: !box.in_corner
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Use the slider to set the text size") + "\n(" + qsTr("smaller is better!") + ")"
            font.family: "Verdana"
            font.pixelSize: box.fixed_text_size
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
        }
        Slider {
            id: slider
            objectName: "home_page_scaling_slider"
            anchors.horizontalCenter: parent.horizontalCenter
            width: box.slider_width
            minimumValue: 0
            maximumValue: 1
            stepSize: 0.001
            property bool _following: false
            Component.onCompleted: {
                _following = true
                value = box.store ? dpi.scaling_to_slider_val(box.store.qmlScaling) : 0.5
                _following = false
            }
            onValueChanged: {
                if (!_following && box.store)
                    box.store.qmlScaling = dpi.slider_val_to_scaling(value)
            }
            Connections {
                target: box.store
                ignoreUnknownSignals: true
                function onQmlScalingChanged() {
                    slider._following = true
                    slider.value = dpi.scaling_to_slider_val(box.store.qmlScaling)
                    slider._following = false
                }
            }
        }
        Text {
            visible: box.in_corner
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("scaling")
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
            ToolTipArea {
                objectName: "home_page_scaling_tooltip"
                text: "<center>" + qsTr("move slider to change<br/>interface size") + "</center>"
            }
        }
        Text {
            objectName: "home_page_scaling_sample_large"
            visible: !box.in_corner
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("This text should be easy to read")
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("SECTION_HEADER_FONT_HEIGHT"))
            color: properties.get("FACE_SECTION_IDENTIFIER_COLOR")
        }
        Text {
            objectName: "home_page_scaling_sample_small"
            visible: !box.in_corner
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("This text should be very small, but legible")
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
            color: properties.get("SKIN_SECTION_IDENTIFIER_COLOR")
        }
        Text {
            objectName: "home_page_scaling_done"
            visible: !box.in_corner
            anchors.horizontalCenter: parent.horizontalCenter
            text: "[" + qsTr("done") + "]"
            font.family: "Verdana"
            font.pixelSize: box.fixed_text_size
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
            MouseArea { anchors.fill: parent; onClicked: box.done() }
        }
    }
}
