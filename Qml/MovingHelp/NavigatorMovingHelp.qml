import QtQuick 2.15

// The navigator's moving help: a hint bubble that walks over the panel's
// parts one after the other (the picture, the zoom buttons, the slider),
// each shown for step_duration ms. start_help() starts it from the first
// part; a click on the bubble or stop_help() ends it.
Item {
    id: help

    // The navigator panel whose parts are shown.
    property Item panel: null
    property int step_duration: 3000
    property bool running: false
    property int step: -1
    readonly property var steps: [
        { part: "navigator_container", text: qsTr("The whole picture: the rectangle is the part the views show. Drag it to pan.") },
        { part: "navigator_zoom_fit", text: qsTr("Zoom to fit the whole picture.") },
        { part: "navigator_zoom_body", text: qsTr("Zoom to the body.") },
        { part: "navigator_zoom_face", text: qsTr("Zoom to the face.") },
        { part: "navigator_zoom_slider", text: qsTr("Drag to zoom in and out.") }
    ]
    readonly property string current_text: running && step >= 0 ? steps[step].text : ""

    parent: panel
    anchors.fill: parent
    z: 100

    function find_part(name, item) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find_part(name, item.children[i])
            if (found)
                return found
        }
        return null
    }

    function show_step(k) {
        step = k
        var part = find_part(steps[k].part, panel)
        if (part) {
            var p = part.mapToItem(help, 0, part.height)
            bubble.x = Math.max(0, Math.min(help.width - bubble.width, p.x))
            bubble.y = p.y
        }
    }

    function start_help() {
        if (!panel)
            return
        running = true
        show_step(0)
        timer.restart()
    }

    function stop_help() {
        timer.stop()
        running = false
        step = -1
    }

    Timer {
        id: timer
        interval: help.step_duration
        repeat: true
        onTriggered: {
            if (help.step + 1 < help.steps.length)
                help.show_step(help.step + 1)
            else
                help.stop_help()
        }
    }

    Rectangle {
        id: bubble
        objectName: "moving_help_bubble"
        visible: help.running
        width: Math.min(help.width, label.implicitWidth + 2 * dpi.scaled_value(3))
        height: label.implicitHeight + 2 * dpi.scaled_value(2)
        radius: dpi.scaled_value(2)
        color: properties.get("BACKGROUND_COLOR")
        border.color: properties.get("TOAST_COLOR")
        border.width: 2
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }
        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }

        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, help.width - 2 * dpi.scaled_value(3))
            wrapMode: Text.WordWrap
            text: help.current_text
            color: properties.get("TOAST_TEXT_COLOR")
            font.pixelSize: Math.max(1, dpi.scaled_property("TOAST_TEXT_HEIGHT"))
        }
        MouseArea {
            anchors.fill: parent
            onClicked: help.stop_help()
        }
    }
}
