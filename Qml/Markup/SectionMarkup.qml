import QtQuick 2.15
import QtQuick.Dialogs 1.3

// The markup section of the control column: its header and the five stage
// blocks. It mirrors the native markup stage (ky_signals) and sends the
// user's stage changes to the main controller, except while block_callback
// is raised (a stage the native side has entered itself).
Item {
    id: section

    property bool open: true
    property int markup_stage: 1
    property int cumulative_markup_stage: 1
    property bool block_callback: false
    property bool block_close: false
    property bool already_edited: false
    property bool liteMode: false
    property var component_map: ({
        "ModeFace": typeof markup_face_mode !== "undefined" ? markup_face_mode : null,
        "ModeSkeleton": typeof markup_skeleton_mode !== "undefined" ? markup_skeleton_mode : null,
        "ModeAdjustCurve": typeof markup_adjust_curve_mode !== "undefined" ? markup_adjust_curve_mode : null
    })

    // The blocks by stage number, for the handlers.
    readonly property var blocks: [null, stage1, stage2, stage3, stage4, stage5]
    // Whether the overlap stage shows its preview (right canvas alone).
    property bool overlap_preview: stage5.preview_mode

    width: parent ? parent.width : 0
    height: header.height + controls.height
    state: "CLOSED"

    states: [
        State {
            name: "OPEN"
            PropertyChanges { target: section; open: true }
            PropertyChanges { target: controls; height: column.height }
        },
        State {
            name: "CLOSED"
            PropertyChanges { target: section; open: false }
            PropertyChanges { target: controls; height: 0 }
        }
    ]
    transitions: Transition {
        NumberAnimation { target: controls; property: "height"; easing.type: Easing.InOutCubic; duration: 200 }
    }

    function set_canvas_state(name) {
        if (typeof canvas_states !== "undefined" && canvas_states)
            canvas_states.state = name
    }

    function close_all_except(n) {
        if (!block_close) {
            for (var k = 1; k <= 5; ++k)
                if (k !== n)
                    blocks[k].open = false
        }
        block_close = false
    }

    // A block opened by the user or by a handler.
    function block_opened(n) {
        if (n === 4) {
            close_all_except(4)
            return
        }
        close_all_except(n)
        markup_stage = n
        set_canvas_state(n === 5 && !overlap_preview ? "BOTH_CANVASES" : "RIGHT_CANVAS_ONLY")
    }

    onMarkup_stageChanged: {
        cumulative_markup_stage = Math.max(cumulative_markup_stage, markup_stage)
        if (markup_stage !== 2)
            ky_signals.showMaleFemaleDialog(false)
        if (!block_callback)
            ky_main.gotoCoreMarkupStage(markup_stage)
        block_callback = false
    }

    Connections {
        target: typeof ky_signals !== "undefined" ? ky_signals : null
        function onGotoQMLMarkupStage(new_markup_stage) {
            section.state = "OPEN"
            section.block_callback = true
            if (new_markup_stage === 1)
                stage1.open = true
            for (var k = 2; k <= 5; ++k) {
                if (new_markup_stage === k) {
                    section.blocks[k - 1].been_on = true
                    section.blocks[k].open = true
                }
            }
            section.markup_stage = new_markup_stage
            section.block_callback = false
            section.cumulative_markup_stage = Math.max(new_markup_stage, section.cumulative_markup_stage)
        }
        function onSetStage2ControlsBeenOn() { stage2.been_on = true }
        function onAllowQMLMarkupStage(new_markup_stage) {
            section.block_callback = true
            section.block_close = true
            section.state = "OPEN"
            section.cumulative_markup_stage = Math.max(section.cumulative_markup_stage, new_markup_stage)
            section.block_callback = false
            section.block_close = false
        }
        function onSetAlreadyEditedFlag(already_edited_flag) {
            section.already_edited = already_edited_flag
            if (already_edited_flag) {
                for (var k = 1; k <= 5; ++k)
                    section.blocks[k].been_on = true
                section.cumulative_markup_stage = 5
            }
        }
        function onResetQMLCumulativeMarkupStage(new_cumulative_markup_stage) {
            section.cumulative_markup_stage = new_cumulative_markup_stage
            section.block_callback = true
            section.markup_stage = Math.min(section.markup_stage, section.cumulative_markup_stage)
            for (var k = 1; k <= 5; ++k)
                section.blocks[k].been_on = section.cumulative_markup_stage > k
        }
    }

    MessageDialog {
        id: loseEditsDialog
        objectName: "lose_edits_dialog"
        title: qsTr("Lose edits?")
        icon: StandardIcon.Question
        standardButtons: StandardButton.Yes | StandardButton.No
        text: section.liteMode
              ? qsTr("Are you sure? Marking up will erase any edits you have made to the image, but will enable full functionality.")
              : qsTr("Are you sure? Going back to edit the markup will erase any edits you have made to the image.")
        onYes: {
            section.asking_lose_edits = false
            section.lose_edits_accepted()
        }
        onNo: section.asking_lose_edits = false
        onRejected: section.asking_lose_edits = false
    }

    // The "Lose edits?" question is waiting for its answer.
    property bool asking_lose_edits: false

    function lose_edits_accepted() {
        if (liteMode) {
            session.newFromLiteMode()
            return
        }
        if (typeof control_column !== "undefined" && control_column)
            control_column.all_sections_on()
        state = "OPEN"
        block_callback = false
        markup_stage = 3
        close_all_except(3)
        stage3.open = true
        ky_main.gotoCoreMarkupStage(3)
        progress.reset_changed_flags()
    }

    MarkupHeader {
        id: header
        objectName: "markup_header"
        width: parent.width
        title_text: qsTr("markup")
        help_tooltip: qsTr("markup help")
        help_available: false
        section_open: section.open
        title_tooltip: section.open ? "" : "<center>" + qsTr("click to open<br/>markup") + "</center>"
        onHeaderPressed: {
            if (section.state === "CLOSED") {
                section.asking_lose_edits = true
                loseEditsDialog.open()
            }
        }
    }

    Rectangle {
        id: controls
        objectName: "markup_controls"
        y: header.height
        width: parent.width
        color: properties.get("SECTION_COLOR")
        clip: true

        Rectangle {
            width: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
            height: parent.height
            color: properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")
        }

        Column {
            id: column
            width: parent.width

            KYBodyMarkupStage1Controls {
                id: stage1
                objectName: "markup_stage1"
                section_on: true
                onOpenChanged: if (open) section.block_opened(1)
            }
            Rectangle { width: parent.width; height: dpi.scaled_property("MARKUP_PANEL_BETWEEN_SECTIONS_HEIGHT"); color: properties.get("BACKGROUND_COLOR") }
            KYBodyMarkupStage2Controls {
                id: stage2
                objectName: "markup_stage2"
                open: false
                section_on: section.cumulative_markup_stage >= 2
                onOpenChanged: if (open) section.block_opened(2)
            }
            Rectangle { width: parent.width; height: dpi.scaled_property("MARKUP_PANEL_BETWEEN_SECTIONS_HEIGHT"); color: properties.get("BACKGROUND_COLOR") }
            KYBodyMarkupStage3Controls {
                id: stage3
                objectName: "markup_stage3"
                open: false
                section_on: section.cumulative_markup_stage >= 3
                onOpenChanged: if (open) section.block_opened(3)
            }
            Rectangle { width: parent.width; height: dpi.scaled_property("MARKUP_PANEL_BETWEEN_SECTIONS_HEIGHT"); color: properties.get("BACKGROUND_COLOR") }
            KYBodyMarkupStage4Controls {
                id: stage4
                objectName: "markup_stage4"
                open: false
                section_on: section.cumulative_markup_stage >= 4
                onOpenChanged: {
                    if (open)
                        section.close_all_except(4)
                    section.markup_stage = 4
                    section.set_canvas_state("RIGHT_CANVAS_ONLY")
                }
            }
            Rectangle { width: parent.width; height: dpi.scaled_property("MARKUP_PANEL_BETWEEN_SECTIONS_HEIGHT"); color: properties.get("BACKGROUND_COLOR") }
            KYBodyMarkupStage5Controls {
                id: stage5
                objectName: "markup_stage5"
                open: false
                section_on: section.cumulative_markup_stage >= 5
                onOpenChanged: if (open) section.block_opened(5)
            }
        }
    }
}
