import QtQuick 2.15
import com.nimbrel.kybody 1.0
import "../Controls"
import "../Dialogs"
import "../Edit"
import "../HelpPanel"
import "../MovingHelp"
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The main user-interface item below the menu bar: the two picture views
// with the control column between them, the help panel, the progress
// overlay over everything. Key presses go to the controller while it has
// the focus.
Rectangle {
    id: main_ui
    objectName: "main_ui"
    color: properties.get("BACKGROUND_COLOR")
    focus: true

    property bool showing_enhanced: true
    property alias toast_two_canvases: toast_one_or_two_canvases
    property alias toast_two_canvases_visible: toast_one_or_two_canvases.visible
    readonly property bool two_canvases_shown: canvas_states.state === "BOTH_CANVASES"
    readonly property alias control_column_markup_open: control_column.markupOpen
    readonly property alias modalDialogShowing: modalDialog.showing
    readonly property alias canvasStates: canvas_states
    property var root_object: null
    property alias toolbar: control_column.toolbar
    property alias controlColumn: control_column

    readonly property alias moving_help: moving_help
    readonly property var component_map: ({
        "ControlColumn": control_column, "HelpPanel": help_panel, "ToastFlipToOriginal": toast_flip_original,
        "MaleFemaleDialog": male_female_dialog, "FinishMarkupDialog": finish_markup_dialog,
        "KYBodySignals": typeof ky_signals !== "undefined" ? ky_signals : null,
        "ButtonPrevCurveSet": prevButton, "ButtonNextCurveSet": nextButton
    })

    function set_canvas_visibility(name) {
        canvas_states.state = name
        if (typeof view_manager !== "undefined" && view_manager)
            view_manager.set_canvas_visibility(name)
    }

    function toggle_canvas_visibility() {
        set_canvas_visibility(two_canvases_shown ? "RIGHT_CANVAS_ONLY" : "BOTH_CANVASES")
    }

    function close_moving_help() {
        moving_help.close_help()
    }

    function close_male_female_dialog() {
        male_female_dialog.shown = false
    }

    onShowing_enhancedChanged: ky_main.drawEditModeWarpedImage(showing_enhanced)

    Keys.onPressed: {
        ky_main.passKeyStrokeFromQML(event.key, true)
        event.accepted = true
    }
    Keys.onReleased: {
        ky_main.passKeyStrokeFromQML(event.key, false)
        event.accepted = true
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onReturnKeyboardFocusToQML() { main_ui.forceActiveFocus() }
        function onSetShowEnhanced(showing_enhanced_from_core) { main_ui.showing_enhanced = showing_enhanced_from_core }
        function onSetNextPrevArrowsVisible(next_visible_from_core, prev_visible_from_core) {
            nextButton.visible = next_visible_from_core
            prevButton.visible = prev_visible_from_core
        }
        // An edit section entered means markup is over, also for a project
        // that opens straight into its section without showing the markup:
        // the tabs come back.
        function onGotoQMLEditMode(section_name_from_core) {
            control_column.section_markup.state = "CLOSED"
            control_column.open_section(section_name_from_core)
            toast_one_or_two_canvases.visible = true
            toast_flip_original.visible = true
        }
        function onCloseAllEditSections() { control_column.close_all_sections() }
        // Each mode names the two pictures and colours their labels as its
        // section ("Markup" over the face points, "Skin selection", ...).
        function onSetLeftRightCanvasTitleText(new_left_text, new_right_text) {
            label_before.text = new_left_text
            label_after.text = new_right_text
        }
        function onSetLeftRightCanvasTitleBackgroundColor(new_color) {
            label_before.color = new_color
            label_after.color = new_color
        }
        function onConfigureInterface(lite_mode) { control_column.liteMode = lite_mode }
    }

    Connections {
        target: typeof view_manager !== "undefined" ? view_manager : null
        function onChangeCanvasVisibility(canvasVisibility) { main_ui.set_canvas_visibility(canvasVisibility) }
    }

    // The first layout applies without its animation.
    KYBodyCanvasStates {
        id: canvas_states
        objectName: "canvas_states"
        state: "RIGHT_CANVAS_ONLY"
    }

    // The label in a view's top right corner while both views show.
    component CornerLabel: Rectangle {
        property alias text: labelText.text
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
        width: labelText.implicitWidth + dpi.scaled_value(3)
        height: labelText.implicitHeight + dpi.scaled_value(1)
        color: properties.get("SHAPE_SECTION_IDENTIFIER_COLOR")
        visible: main_ui.two_canvases_shown
        z: 10
        Text {
            id: labelText
            anchors.centerIn: parent
            color: "black"
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("IMAGE_LABEL_TEXT_HEIGHT"))
        }
    }

    Item {
        id: all_controls
        objectName: "all_controls"
        anchors.fill: parent
        visible: mainWindow.in_session

        Rectangle {
            id: left_canvas_container
            objectName: "left_canvas_container"
            x: 0
            width: (all_controls.width - control_column.width - help_panel.effective_width) / 2
            height: parent.height
            color: properties.get("CANVAS_BORDER_COLOR")
            radius: 5
            clip: true
            opacity: 0
            visible: opacity > 0

            KYBodyImageCanvas {
                id: left_image_canvas
                objectName: "left_image_canvas"
                anchors.fill: parent
                anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
            }
            KYBodyCanvas {
                id: left_canvas
                objectName: "left_canvas"
                anchors.fill: left_image_canvas
            }
            CornerLabel { id: label_before; objectName: "label_before"; text: qsTr("before") }
            // The overlap stage's question over this picture.
            OcclusionCanvasTitle {
                id: left_canvas_occlusion_title
                objectName: "left_canvas_occlusion_title"
                name: "left_canvas_occlusion_title"
                anchors.fill: parent
                anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
                z: 11
            }

            // The face markup's message over the left picture.
            FaceMessageBox {
                z: 10
            }
        }

        KYBodyControlColumn {
            id: control_column
            height: parent.height
            onHelpRequested: moving_help.start_help()
            // The markup section hides the toasts while it is open.
            onInMarkupChanged: {
                toast_one_or_two_canvases.visible = !inMarkup
                toast_flip_original.visible = !inMarkup
            }
        }

        Rectangle {
            id: right_canvas_container
            objectName: "right_canvas_container"
            x: control_column.width
            width: all_controls.width - control_column.width - help_panel.effective_width
            height: parent.height
            color: properties.get("CANVAS_BORDER_COLOR")
            radius: 2
            clip: true

            KYBodyImageCanvas {
                id: right_image_canvas
                objectName: "right_image_canvas"
                anchors.fill: parent
                anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
            }
            KYBodyCanvas {
                id: right_canvas
                objectName: "right_canvas"
                anchors.fill: right_image_canvas
            }
            CornerLabel { id: label_after; objectName: "label_after"; text: qsTr("after") }
            OcclusionCanvasTitle {
                id: right_canvas_occlusion_title
                objectName: "right_canvas_occlusion_title"
                name: "right_canvas_occlusion_title"
                anchors.fill: parent
                anchors.margins: dpi.scaled_property("CANVAS_BORDER_WIDTH")
                z: 11
            }

            // Shown while the face section is entered.
            SectionFaceNotFrontalCheckbox {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: parent.height / 10
                z: 10
            }

            ToastFlipOriginal {
                id: toast_flip_original
                objectName: "toast_flip_original"
                visible: false
                z: 10
            }

            // The body-shape choice of the face markup.
            MaleFemaleDlg {
                id: male_female_dialog
                z: 20
            }

            // Between one view and two: at the left edge of the views.
            ToastTwoCanvases {
                id: toast_one_or_two_canvases
                objectName: "toast_one_or_two_canvases"
                visible: false
                z: 10
                onClicked: main_ui.toggle_canvas_visibility()
            }

            KYBodyImageButton {
                id: nextButton
                objectName: "button_next_curve_set"
                visible: false
                color: "transparent"
                width: right_canvas_container.width / 25
                height: width * 126 / 71
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: right_canvas_container.width / 25
                main_image_source: ImageUtils.image_path("next_icon.svg")
                rollover_image_source: ImageUtils.image_path("next_icon_selected.svg")
                pressed_image_source: ImageUtils.image_path("next_icon_selected.svg")
                tt_text: qsTr("next")
                onClicked: ky_main.nextButtonPressed()
            }

            KYBodyImageButton {
                id: prevButton
                objectName: "button_prev_curve_set"
                visible: false
                color: "transparent"
                width: right_canvas_container.width / 25
                height: width * 126 / 71
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: right_canvas_container.width / 25
                main_image_source: ImageUtils.image_path("prev_icon.svg")
                rollover_image_source: ImageUtils.image_path("prev_icon_selected.svg")
                pressed_image_source: ImageUtils.image_path("prev_icon_selected.svg")
                tt_text: qsTr("previous")
                onClicked: ky_main.prevButtonPressed()
            }
        }

        KYBodyHelpPanel {
            id: help_panel
            anchors.right: parent.right
            height: parent.height
            markup_mode: control_column.inMarkup
        }

        // Centred over the controls; docked at the bottom right of the
        // column's markup area.
        FinishMarkupDialog {
            id: finish_markup_dialog
            z: 30
            dock_right: control_column.x + control_column.width
            dock_y: control_column.markup_bottom
            been_in_edit_mode: mainWindow.already_edited
        }
    }

    // Over everything but the progress overlay: the main moving help.
    KYBodyMainMovingHelp {
        id: moving_help
    }

    // The progress overlay: the window less the control column while the
    // column shows.
    ModalDialog {
        id: modalDialog
        anchors.fill: undefined
        x: all_controls.visible && control_column.x === 0 ? control_column.width : 0
        width: all_controls.visible ? main_ui.width - control_column.width : main_ui.width
        height: main_ui.height
        z: 1000
    }

    // While the overlay shows, the navigator takes no mouse input.
    Item {
        id: modalBlocker
        anchors.fill: parent
        visible: modalDialog.showing
        z: 999
        onVisibleChanged: control_column.set_navigator_receive_mouse_events(!visible)
    }
}
