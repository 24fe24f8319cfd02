import QtQuick 2.15

// A picture button: one picture shows, chosen by the state (disabled, then
// pressed, then selected, then under the pointer, else the main picture).
Rectangle {
    id: root
    color: properties.get("SECTION_COLOR")
    width: dpi.scaled_value(8)
    height: dpi.scaled_value(8)

    property bool selectable: false
    property bool selected: false
    property bool disabled: false
    property bool pressed: false
    readonly property bool containsMouse: area.containsMouse
    property string tt_text: ""

    property url main_image_source: ""
    property url rollover_image_source: main_image_source
    property url disabled_image_source: main_image_source
    property url selected_image_source: main_image_source
    property url pressed_image_source: main_image_source

    readonly property url current_image_source: disabled ? disabled_image_source
                                               : pressed ? pressed_image_source
                                               : selected ? selected_image_source
                                               : containsMouse ? rollover_image_source
                                               : main_image_source

    signal clicked()
    signal doubleClicked()

    Image {
        id: picture
        anchors.fill: parent
        source: root.current_image_source
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            if (!root.disabled)
                root.pressed = true
        }
        // Emitted also when disabled: users check `disabled` themselves.
        onReleased: {
            root.pressed = false
            root.clicked()
        }
        onCanceled: root.pressed = false
        onDoubleClicked: root.doubleClicked()

        ToolTipArea {
            text: root.tt_text
        }
    }
}
