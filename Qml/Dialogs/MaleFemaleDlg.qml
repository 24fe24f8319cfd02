import QtQuick 2.15
import "../Controls"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The body-shape choice of the face markup: a small panel with a male and a
// female button over a full-window area that takes every click while it is
// shown. The native stage shows and hides it (showMaleFemaleDialog) and
// reads is_male when a button calls set_gender_and_goto_model_fitting.
Item {
    id: dialog
    objectName: "maleFemaleDialog"

    property bool is_male: false
    property bool shown: false
    property var component_map: ({ "ButtonMale": maleButton, "ButtonFemale": femaleButton })
    readonly property alias panel: panel

    anchors.fill: parent
    z: background.z

    function show_from_core(visible) { shown = visible }

    // A button's press or double click: the choice is made once per showing.
    function choose(male) {
        if (!shown)
            return
        is_male = male
        shown = false
        if (typeof markup_face_mode !== "undefined" && markup_face_mode)
            markup_face_mode.set_gender_and_goto_model_fitting()
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onShowMaleFemaleDialog(male_female_visible) { dialog.show_from_core(male_female_visible) }
        function onProjectOpenedOrClosed() { dialog.shown = false }
    }

    MouseArea {
        id: background
        objectName: "male_female_background"
        anchors.fill: parent
        z: dialog.shown ? 5 : -10
        enabled: dialog.shown
        hoverEnabled: enabled
    }

    Rectangle {
        id: panel
        objectName: "male_female_panel"
        z: 6
        width: dpi.scaled_value(70)
        height: dpi.scaled_value(80)
        x: (dialog.width - width) / 2
        y: dialog.shown ? (dialog.height - height) / 2 : dialog.height
        opacity: dialog.shown ? 1 : 0
        radius: dpi.scaled_value(2)
        color: properties.get("SECTION_COLOR")
        border.color: properties.get("TOAST_COLOR")
        border.width: 2

        Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutCubic } }

        Column {
            anchors.centerIn: parent
            spacing: dpi.scaled_value(4)

            Text {
                objectName: "male_female_title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Select body shape:")
                color: properties.get("SLIDER_TEXT_COLOR")
                font.family: properties.font_family
                font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: dpi.scaled_value(4)

                KYBodyImageButton {
                    id: maleButton
                    objectName: "male_button"
                    width: dpi.scaled_value(25)
                    height: dpi.scaled_value(30)
                    tt_text: qsTr("select male body shape")
                    main_image_source: ImageUtils.image_path("mark-up images/male.svg")
                    rollover_image_source: ImageUtils.image_path("mark-up images/male-hover.svg")
                    pressed_image_source: ImageUtils.image_path("mark-up images/male-press.png")
                    onPressedChanged: if (pressed) dialog.choose(true)
                    onDoubleClicked: dialog.choose(true)
                }
                KYBodyImageButton {
                    id: femaleButton
                    objectName: "female_button"
                    width: dpi.scaled_value(25)
                    height: dpi.scaled_value(30)
                    tt_text: qsTr("select female body shape")
                    main_image_source: ImageUtils.image_path("mark-up images/female.svg")
                    rollover_image_source: ImageUtils.image_path("mark-up images/female-hover.svg")
                    pressed_image_source: ImageUtils.image_path("mark-up images/female-press.png")
                    onPressedChanged: if (pressed) dialog.choose(false)
                    onDoubleClicked: dialog.choose(false)
                }
            }
        }
    }
}
