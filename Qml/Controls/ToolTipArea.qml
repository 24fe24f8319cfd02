import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Private 1.0

// Shows `text` as a tooltip once the pointer has rested `delay` ms over
// the parent; every press, release, click, double click and move goes on
// to the items below.
MouseArea {
    id: root
    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    propagateComposedEvents: true

    property string text: ""
    property int delay: 1000
    readonly property bool tooltip_pending: timer.running

    function hide() {
        timer.stop()
        Tooltip.hideText()
    }

    onPressed: { mouse.accepted = false }
    onReleased: { mouse.accepted = false }
    onClicked: { mouse.accepted = false }
    onDoubleClicked: { mouse.accepted = false }
    onPositionChanged: {
        mouse.accepted = false
        if (root.text !== "")
            timer.restart()
    }
    onEntered: {
        if (root.text !== "")
            timer.restart()
    }
    onExited: root.hide()
    onCanceled: root.hide()

    Timer {
        id: timer
        interval: root.delay
        onTriggered: Tooltip.showText(root, Qt.point(root.mouseX, root.mouseY), root.text)
    }
}
