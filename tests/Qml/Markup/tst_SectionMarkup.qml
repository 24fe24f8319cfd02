import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Markup"

// The markup section against recording stand-ins of the native objects:
// stage signals open their blocks without calling back, disabled headers
// ignore clicks, the "Lose edits?" answers.
Item {
    id: root
    width: 400
    height: 600

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: ky_main
        property var calls: []
        function gotoCoreMarkupStage(stage) { calls.push(stage); calls = calls }
    }
    QtObject {
        id: ky_signals
        signal gotoQMLMarkupStage(int new_markup_stage)
        signal setStage2ControlsBeenOn()
        signal allowQMLMarkupStage(int new_markup_stage)
        signal setAlreadyEditedFlag(bool already_edited_flag)
        signal resetQMLCumulativeMarkupStage(int new_cumulative_markup_stage)
        property var gender_dialog: []
        function showMaleFemaleDialog(visible) { gender_dialog.push(visible); gender_dialog = gender_dialog }
    }
    QtObject {
        id: progress
        property int resets: 0
        function reset_changed_flags() { resets += 1 }
    }
    QtObject {
        id: session
        property int lite_news: 0
        function newFromLiteMode() { lite_news += 1 }
    }
    QtObject {
        id: control_column
        property int all_on: 0
        function all_sections_on() { all_on += 1 }
    }
    Item { id: canvas_states }

    Component {
        id: sectionComponent
        SectionMarkup { width: 300 }
    }

    TestCase {
        id: testCase
        name: "SectionMarkup"
        when: windowShown

        property var section: null

        function init() {
            ky_main.calls = []
            ky_signals.gender_dialog = []
            progress.resets = 0
            session.lite_news = 0
            control_column.all_on = 0
            canvas_states.state = ""
            section = createTemporaryObject(sectionComponent, root)
            verify(section !== null)
        }

        function find(name) {
            var item = findChild(section, name)
            verify(item !== null, name)
            return item
        }

        function test_starts_closed() {
            compare(section.state, "CLOSED")
            compare(section.open, false)
            compare(find("markup_controls").height, 0)
            compare(section.markup_stage, 1)
            compare(section.cumulative_markup_stage, 1)
        }

        function test_stage_signal_opens_block_without_calling_back_data() {
            return [ { tag: "stage 2", stage: 2 }, { tag: "stage 3", stage: 3 }, { tag: "stage 5", stage: 5 } ]
        }

        function test_stage_signal_opens_block_without_calling_back(data) {
            ky_signals.gotoQMLMarkupStage(data.stage)
            compare(section.state, "OPEN")
            compare(section.markup_stage, data.stage)
            compare(section.cumulative_markup_stage, data.stage)
            verify(find("markup_stage" + data.stage).open)
            verify(find("markup_stage" + (data.stage - 1)).been_on)
            verify(!find("markup_stage1").open || data.stage === 1)
            compare(ky_main.calls.length, 0)
            compare(section.block_callback, false)
            // The next change by the user goes to the native side again.
            section.markup_stage = 1
            compare(ky_main.calls, [1])
        }

        function test_stage_six_opens_no_block() {
            ky_signals.gotoQMLMarkupStage(6)
            compare(section.markup_stage, 6)
            compare(section.cumulative_markup_stage, 6)
            compare(ky_main.calls.length, 0)
            for (var k = 2; k <= 5; ++k)
                verify(!find("markup_stage" + k).open, "block " + k)
        }

        function test_disabled_sub_header_ignores_clicks() {
            section.state = "OPEN"
            wait(300)
            var stage3 = find("markup_stage3")
            verify(!stage3.section_on)
            mouseClick(stage3)
            verify(!stage3.open)
            compare(ky_main.calls.length, 0)
            // Once reachable, a click switches the native stage.
            ky_signals.allowQMLMarkupStage(3)
            compare(section.markup_stage, 1)
            verify(stage3.section_on)
            mouseClick(stage3, stage3.width / 2, stage3.height / 2)
            verify(stage3.open, "y " + stage3.mapToItem(root, 0, 0).y + " h " + stage3.height + " controls " + find("markup_controls").height)
            compare(ky_main.calls, [3])
            compare(canvas_states.state, "RIGHT_CANVAS_ONLY")
            verify(!find("markup_stage1").open)
        }

        function test_leaving_stage_two_hides_gender_dialog() {
            ky_signals.gotoQMLMarkupStage(2)
            compare(ky_signals.gender_dialog.length, 0)
            section.markup_stage = 3
            compare(ky_signals.gender_dialog, [false])
        }

        function test_stage2_been_on_and_already_edited() {
            ky_signals.setStage2ControlsBeenOn()
            verify(find("markup_stage2").been_on)
            // The tick of a passed stage is the project's picture, loaded.
            var tick = findChild(find("markup_stage2"), "tick")
            verify(tick.visible)
            tryCompare(tick, "status", Image.Ready)
            ky_signals.setAlreadyEditedFlag(true)
            compare(section.already_edited, true)
            compare(section.cumulative_markup_stage, 5)
            for (var k = 1; k <= 5; ++k)
                verify(find("markup_stage" + k).been_on)
        }

        function test_reset_cumulative_stage() {
            ky_signals.gotoQMLMarkupStage(5)
            ky_signals.resetQMLCumulativeMarkupStage(3)
            compare(section.cumulative_markup_stage, 3)
            compare(section.markup_stage, 3)
            compare(ky_main.calls.length, 0)
            verify(find("markup_stage1").been_on)
            verify(find("markup_stage2").been_on)
            verify(!find("markup_stage3").been_on)
        }

        function test_lose_edits_no_changes_nothing() {
            mousePress(find("markup_header"))
            var dialog = find("lose_edits_dialog")
            verify(section.asking_lose_edits)
            compare(dialog.title, "Lose edits?")
            verify(dialog.text.indexOf("Going back to edit the markup") >= 0)
            dialog.no()
            verify(!section.asking_lose_edits)
            compare(section.state, "CLOSED")
            compare(ky_main.calls.length, 0)
            compare(progress.resets, 0)
            compare(control_column.all_on, 0)
        }

        function test_lose_edits_yes_goes_to_stage_three() {
            mousePress(find("markup_header"))
            verify(section.asking_lose_edits)
            find("lose_edits_dialog").yes()
            compare(section.state, "OPEN")
            compare(section.markup_stage, 3)
            verify(find("markup_stage3").open)
            verify(ky_main.calls.indexOf(3) >= 0)
            compare(ky_main.calls[ky_main.calls.length - 1], 3)
            compare(progress.resets, 1)
            compare(control_column.all_on, 1)
            compare(session.lite_news, 0)
        }

        function test_lose_edits_yes_in_lite_mode() {
            section.liteMode = true
            var dialog = find("lose_edits_dialog")
            verify(dialog.text.indexOf("enable full functionality") >= 0)
            mousePress(find("markup_header"))
            dialog.yes()
            compare(session.lite_news, 1)
            compare(section.state, "CLOSED")
            compare(ky_main.calls.length, 0)
        }

    }
}
