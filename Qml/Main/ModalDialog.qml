import QtQuick 2.15
import "../Controls"

// The overlay of long operations: a box with a line of text and, when a
// percentage is known, a progress bar. Driven by the native "modal" object;
// while it shows, the area swallows every click on what it covers.
MouseArea {
    id: root
    anchors.fill: parent
    enabled: showing
    hoverEnabled: showing
    acceptedButtons: Qt.AllButtons

    readonly property bool showing: box.visible
    property alias percentComplete: box.percentComplete
    property alias text: message.text

    function show_message(modalText, modalWidth, modalHeight, percent) {
        box.width = dpi.scaled_value(modalWidth)
        box.height = dpi.scaled_value(modalHeight)
        box.x = Qt.binding(function() { return (root.width - box.width) / 2 })
        box.percentComplete = percent
        box.visible = true
        message.text = modalText
    }

    function close_message() {
        message.text = ""
        box.visible = false
    }

    onWheel: wheel.accepted = true

    Connections {
        target: typeof modal !== "undefined" ? modal : null
        function onShowModalMessage(modalText, modalWidth, modalHeight, percentComplete) {
            root.show_message(modalText, modalWidth, modalHeight, percentComplete)
        }
        function onClose() { root.close_message() }
    }

    Rectangle {
        id: box
        objectName: "modal_box"
        color: properties.get("MODAL_COLOR")
        radius: 3
        z: 1001
        visible: false
        width: dpi.scaled_value(75)
        height: dpi.scaled_value(45)
        x: (root.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter

        property real percentComplete: -1
        readonly property bool bar_shown: percentComplete > 0
        readonly property real gap: height / 8

        onPercentCompleteChanged: bar.value = percentComplete

        Text {
            id: message
            objectName: "modal_text"
            anchors.horizontalCenter: parent.horizontalCenter
            y: box.bar_shown ? (box.height - (height + box.gap + bar.height)) / 2 : (box.height - height) / 2
            text: "default"
            color: properties.get("MODAL_TEXT_COLOR")
            font.pixelSize: Math.max(1, dpi.scaled_property("MODAL_TEXT_HEIGHT"))
            font.family: properties.font_family
            font.letterSpacing: 0.5
        }

        KYBodyProgressBar {
            id: bar
            objectName: "modal_progress"
            anchors.horizontalCenter: parent.horizontalCenter
            y: message.y + message.height + box.gap
            width: box.width * 3 / 4
            height: box.height / 6
            minimumValue: 0
            maximumValue: 100
            visible: box.bar_shown
        }
    }
}
