import QtQuick 2.15

// A numbered colour box: a rounded square of the colour showing the number,
// outlined in the colour while the pointer is over it.
Item {
    id: box

    property alias checked: inner.checked_flag
    property string color: "white"
    property int value: 1

    signal clicked()

    width: dpi.scaled_property("MARKUP_COLORBOX_WIDTH")
    height: width

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: box.color
        visible: area.containsMouse
    }

    Rectangle {
        id: inner
        property bool checked_flag: true
        anchors.centerIn: parent
        width: parent.width - 6
        height: width
        radius: 2
        color: box.color
        Text {
            anchors.centerIn: parent
            text: box.value
            font.pixelSize: Math.max(1, inner.height - 6)
            color: properties.get("SECTION_COLOR")
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: box.clicked()
    }
}
