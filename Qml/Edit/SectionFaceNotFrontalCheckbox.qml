import QtQuick 2.15
import "../Controls"

// The "Face not frontal" box the main window shows at the bottom centre of
// the pictures while the face section is entered. Checking it switches the
// face section off; the section's state, announced by the native side,
// shows as the box's negation.
Rectangle {
    id: root
    objectName: "face_not_frontal_box"

    readonly property alias checked: checkbox.checked
    readonly property alias checkbox: checkbox

    width: dpi.scaled_value(60)
    height: dpi.scaled_value(10)
    visible: false
    border.width: 3
    border.color: properties.get("FACE_SECTION_IDENTIFIER_COLOR")
    radius: 5
    color: properties.get("SECTION_COLOR")

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        ignoreUnknownSignals: true
        function onShowFaceNotFrontalCheckbox(show_dialog_from_core) { root.visible = show_dialog_from_core }
        function onSetSectionOn(section_name_from_core, section_on_from_core) {
            if (section_name_from_core === "face")
                checkbox.checked = !section_on_from_core
        }
    }

    KYBodyCheckBox {
        id: checkbox
        objectName: "face_not_frontal_checkbox"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        checkbox_text: qsTr("Face not frontal")
        checked: false
        checkbox_color: properties.get("FACE_SECTION_IDENTIFIER_COLOR")
        onCheckboxClicked: {
            if (typeof face_mode !== "undefined" && face_mode)
                face_mode.set_section_on_from_qml(!value)
        }
    }
}
