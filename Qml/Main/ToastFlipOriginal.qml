import QtQuick 2.15
import "../Controls"

// The tab at the top of the right view: held, it shows the original
// picture; shift-clicked, it starts or stops the before/after animation.
Rectangle {
    id: toast

    property bool first_time: true
    readonly property bool contains: area.containsMouse
    property bool force_expanded: false
    property bool highlighted: false
    readonly property bool expanded: settings.no_times_run < 10 || first_time || contains || highlighted
    property alias help_object: helpObject

    signal pressed()

    radius: 10
    border.width: 2
    border.color: properties.get("TOAST_COLOR")
    color: properties.get("BACKGROUND_COLOR")
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: label.width + 2 * dpi.scaled_property("TOAST_SIDE_PADDING")
    height: label.height + 2 * (radius + border.width)
    y: expanded || force_expanded ? -(radius + border.width)
                                  : dpi.scaled_property("TOAST_WIDTH_SMALL") - dpi.scaled_property("TOAST_WIDTH_EXPANDED") - (radius + border.width)
    Behavior on y { NumberAnimation { easing.type: Easing.OutBounce; duration: 600 } }

    Item {
        id: helpObject
        anchors.fill: parent
    }

    Text {
        id: label
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: toast.radius / 2
        text: main_ui.showing_enhanced ? qsTr("hold for original") : qsTr("release for enhanced")
        font.family: "Verdana"
        font.pixelSize: Math.max(1, dpi.scaled_property("TOAST_TEXT_HEIGHT"))
        font.letterSpacing: 0.5
        color: properties.get("TOAST_TEXT_COLOR")
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onExited: toast.first_time = false
        onPressed: {
            if (mouse.modifiers & Qt.ShiftModifier) {
                ky_main.startOrStopAnimation()
                return
            }
            main_ui.showing_enhanced = false
            toast.pressed()
        }
        onReleased: main_ui.showing_enhanced = true
        ToolTipArea {
            text: "<center>%1<br/>%2</center>".arg(qsTr("click to flip")).arg(qsTr("shift + click to animate"))
        }
    }
}
