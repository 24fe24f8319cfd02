import QtQuick 2.15
import "../Controls"

// The tab at the left edge of the views, partly off screen, that switches
// between one view and two.
Rectangle {
    id: toast

    property bool first_time: true
    readonly property bool contains: area.containsMouse
    property bool force_expanded: false
    readonly property bool expanded: settings.no_times_run < 10 || first_time || contains
    property bool twoCanvases: true
    property real off_screen: dpi.scaled_value(10)
    property real min_y: 0

    signal clicked()

    radius: 10
    border.width: 2
    border.color: properties.get("TOAST_COLOR")
    color: properties.get("BACKGROUND_COLOR")
    x: -off_screen
    width: Math.round(((expanded || force_expanded ? properties.get("TOAST_WIDTH_EXPANDED")
                                                   : properties.get("TOAST_WIDTH_SMALL")) + off_screen) * dpi.scaling)
    Behavior on width { NumberAnimation { easing.type: Easing.OutBounce; duration: 600 } }
    height: label.width + 2 * dpi.scaled_property("TOAST_SIDE_PADDING")
    y: parent ? Math.max(min_y, (parent.height - height) / 2) : min_y

    Text {
        id: label
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: toast.off_screen / 2
        rotation: 90
        text: toast.twoCanvases ? qsTr("hide original") : qsTr("side by side")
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
        onClicked: toast.clicked()
        ToolTipArea {
            text: "<center>%1<br/>%2</center>".arg(toast.twoCanvases ? qsTr("click to hide") : qsTr("click to show"))
                                               .arg(qsTr("original image"))
        }
    }
}
