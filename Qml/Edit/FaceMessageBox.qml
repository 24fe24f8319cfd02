import QtQuick 2.15

// The face markup's message over the picture: a framed text at the top
// centre. The native side shows or hides it; an empty text keeps the one
// shown. It speaks of the face points, so it stays hidden while the face
// section is switched off (the points are hidden then) and comes back with
// them when it was still asked for.
Item {
    id: root
    objectName: "face_message_box"

    readonly property alias text: message.text
    property bool requested: false
    property bool face_section_on: true

    anchors.fill: parent
    visible: requested && face_section_on

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onShowFaceMessageDialog(text_from_core, visibility_from_core) {
            if (text_from_core !== "")
                message.text = text_from_core
            root.requested = visibility_from_core
        }
        function onSetSectionOn(section_name_from_core, section_on_from_core) {
            if (section_name_from_core === "face")
                root.face_section_on = section_on_from_core
        }
    }

    Rectangle {
        id: frame
        objectName: "face_message_frame"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.height / 20
        width: message.implicitWidth + dpi.scaled_value(6)
        height: message.implicitHeight + dpi.scaled_value(6)
        border.width: 3
        border.color: properties.get("FACE_SECTION_IDENTIFIER_COLOR")
        radius: 5
        color: properties.get("SECTION_COLOR")

        Text {
            id: message
            objectName: "face_message_text"
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("default")
            color: properties.get("MODAL_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
        }
    }
}
