import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Markup"

// The overlap list of markup stage 5 and the two canvas titles against a
// recording stand-in of the overlap stage: rows shown for the first 15
// overlaps only, the no-overlap text, the rows' walk through their states
// and colours, clicks and hovers per state, and titles that act only on
// their own name.
Item {
    id: root
    width: 400
    height: 900

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 1.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: occlusion_mode
        signal setNoOcclusions(int total_number_occlusions_from_cpp)
        signal setCurrentOcclusion(int current_occlusion_from_cpp, bool after_all_resolved_from_cpp)
        signal setOcclusionText(string occlusion_text_from_cpp, int occlusion_index_from_cpp, int solved_state_from_cpp)
        signal moveToPreview()
        signal setOcclusionDisabled(int occlusion_index_from_cpp)
        signal setCanvasTitleVisibility(string canvas_title_id_from_cpp, bool visible_from_cpp)
        signal highlightCanvasTitle(string canvas_title_id_from_cpp, bool highlight_from_cpp)
        signal setCanvasTitleText(string canvas_title_id_from_cpp, string canvas_text_from_cpp)
        property var calls: []
        function toggle_occlusion(i) { calls.push("toggle " + i); calls = calls }
        function preview_occlusion(i, entered) { calls.push("preview " + i + " " + entered); calls = calls }
    }

    Component {
        id: controlsComponent
        Column {
            width: 360
            property alias stage: stage
            KYBodyMarkupStage5Controls { id: stage; section_on: true; open: true }
        }
    }
    Component {
        id: titlesComponent
        Item {
            width: 400
            height: 300
            property alias left_title: leftTitle
            property alias right_title: rightTitle
            OcclusionCanvasTitle { id: leftTitle; name: "left_canvas_occlusion_title"; width: 200; height: 300 }
            OcclusionCanvasTitle { id: rightTitle; x: 200; name: "right_canvas_occlusion_title"; width: 200; height: 300 }
        }
    }

    TestCase {
        id: testCase
        name: "KYBodyMarkupStage5Controls"
        when: windowShown

        property var holder: null
        property var stage: null

        function init() {
            occlusion_mode.calls = []
            holder = createTemporaryObject(controlsComponent, root)
            verify(holder !== null)
            stage = holder.stage
        }

        function find(item, name) {
            var child = findChild(item, name)
            verify(child !== null, name)
            return child
        }
        function row(i) { return find(stage, "occlusion_row_" + i) }
        function same_colour(a, b) { return Qt.colorEqual(a, b) }

        function test_no_overlaps_hides_every_row() {
            occlusion_mode.setNoOcclusions(0)
            for (var i = 0; i < 15; ++i)
                verify(!row(i).visible, "row " + i)
            verify(find(stage, "stage5_no_occlusions").visible)
            compare(find(stage, "stage5_no_occlusions").text, "No overlaps found on this image")
            // Closed: nothing below the header shows.
            stage.open = false
            verify(!find(stage, "stage5_no_occlusions").visible)
            verify(!find(stage, "stage5_list").visible)
        }

        function test_only_fifteen_rows() {
            occlusion_mode.setNoOcclusions(20)
            for (var i = 0; i < 15; ++i) {
                verify(row(i).visible, "row " + i)
                compare(row(i).state, "BEFORE_PROCESSING")
            }
            compare(findChild(stage, "occlusion_row_15"), null)
            verify(!find(stage, "stage5_no_occlusions").visible)
            // Signals about overlaps without a row change nothing.
            occlusion_mode.setOcclusionText("late", 17, -1)
            occlusion_mode.setOcclusionDisabled(16)
            occlusion_mode.setOcclusionDisabled(-1)
            for (var k = 0; k < 15; ++k) {
                compare(row(k).text, "default")
                compare(row(k).state, "BEFORE_PROCESSING")
            }
            occlusion_mode.setNoOcclusions(3)
            verify(row(2).visible)
            verify(!row(3).visible)
        }

        function test_rows_walk_their_states() {
            occlusion_mode.setNoOcclusions(4)
            occlusion_mode.setOcclusionText("torso in front of left lower arm", 1, -1)
            compare(row(1).text, "torso in front of left lower arm")
            compare(row(1).solved_state, -1)
            verify(find(row(1), "occlusion_check_centre").visible)
            verify(!find(row(0), "occlusion_check_centre").visible)
            occlusion_mode.setCurrentOcclusion(2, false)
            compare(row(0).state, "AFTER_PROCESSING")
            compare(row(1).state, "AFTER_PROCESSING")
            compare(row(2).state, "WHILE_PROCESSING")
            compare(row(3).state, "BEFORE_PROCESSING")
            verify(same_colour(find(row(2), "occlusion_text").color, properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")))
            verify(same_colour(find(row(2), "occlusion_check_box").color, properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")))
            verify(same_colour(find(row(3), "occlusion_check_box").color, properties.get("SLIDER_TEXT_COLOR")))
            verify(same_colour(find(row(3), "occlusion_text").color, properties.get("SECTION_HEADER_TEXT_COLOR")))
            // Completed before: the rows ahead count as processed.
            occlusion_mode.setCurrentOcclusion(0, true)
            compare(row(0).state, "WHILE_PROCESSING")
            compare(row(3).state, "AFTER_PROCESSING")
            verify(same_colour(find(row(3), "occlusion_check_box").color, properties.get("SECTION_COLOR")))
            verify(!stage.preview_mode)
            occlusion_mode.moveToPreview()
            verify(stage.preview_mode)
            for (var i = 0; i < 4; ++i)
                compare(row(i).state, "PREVIEW")
            occlusion_mode.setOcclusionDisabled(3)
            compare(row(3).state, "DISABLED")
            verify(same_colour(find(row(3), "occlusion_text").color, properties.get("SLIDER_TEXT_COLOR_DISABLED")))
            verify(same_colour(find(row(3), "occlusion_check_box").color, properties.get("SLIDER_TEXT_COLOR_DISABLED")))
            // A new run leaves the preview.
            occlusion_mode.setNoOcclusions(2)
            verify(!stage.preview_mode)
            compare(row(0).state, "BEFORE_PROCESSING")
        }

        function test_clicks_and_hovers_by_state() {
            occlusion_mode.setNoOcclusions(3)
            occlusion_mode.setCurrentOcclusion(0, false)
            // Before the preview rows ignore the mouse.
            mouseMove(row(0), 20, 5)
            mouseClick(row(0), 20, 5)
            mouseMove(root, 399, 899)
            compare(occlusion_mode.calls, [])
            occlusion_mode.moveToPreview()
            occlusion_mode.setOcclusionDisabled(2)
            mouseMove(row(1), 20, 5)
            verify(same_colour(find(row(1), "occlusion_text").color, properties.get("MARKUP_SECTION_IDENTIFIER_COLOR")))
            mouseClick(row(1), 20, 5)
            mouseMove(root, 399, 899)
            verify(same_colour(find(row(1), "occlusion_text").color, properties.get("SECTION_HEADER_TEXT_COLOR")))
            // The disabled row previews on hover and ignores the click.
            mouseMove(row(2), 20, 5)
            mouseClick(row(2), 20, 5)
            mouseMove(root, 399, 899)
            compare(occlusion_mode.calls, ["preview 1 true", "toggle 1", "preview 1 false",
                                           "preview 2 true", "preview 2 false"])
        }

        function test_titles_act_on_their_own_name() {
            var titles = createTemporaryObject(titlesComponent, root)
            verify(titles !== null)
            verify(!titles.left_title.visible)
            verify(!titles.right_title.visible)
            compare(find(titles.left_title, "canvas_title_band").height, 100)
            occlusion_mode.setCanvasTitleVisibility("left_canvas_occlusion_title", true)
            verify(titles.left_title.visible)
            verify(!titles.right_title.visible)
            occlusion_mode.setCanvasTitleText("right_canvas_occlusion_title", "torso in front of person 2")
            compare(titles.right_title.text, "torso in front of person 2")
            compare(titles.left_title.text, "something")
            occlusion_mode.highlightCanvasTitle("left_canvas_occlusion_title", true)
            compare(titles.left_title.state, "HIGHLIGHTED")
            compare(titles.right_title.state, "NORMAL")
            verify(find(titles.left_title, "canvas_title_frame").visible)
            verify(!find(titles.right_title, "canvas_title_frame").visible)
            verify(same_colour(find(titles.left_title, "canvas_title_text").color, "white"))
            // Other names, and the default one, are ignored.
            occlusion_mode.setCanvasTitleVisibility("default_canvas_title_name", true)
            occlusion_mode.setCanvasTitleText("navigator", "x")
            occlusion_mode.highlightCanvasTitle("right", true)
            verify(!titles.right_title.visible)
            compare(titles.right_title.state, "NORMAL")
            compare(titles.left_title.text, "something")
            occlusion_mode.highlightCanvasTitle("left_canvas_occlusion_title", false)
            compare(titles.left_title.state, "NORMAL")
            verify(!find(titles.left_title, "canvas_title_frame").visible)
            verify(same_colour(find(titles.left_title, "canvas_title_text").color, properties.get("SECTION_HEADER_TEXT_COLOR")))
            // Hidden again, it keeps its text.
            occlusion_mode.setCanvasTitleVisibility("right_canvas_occlusion_title", true)
            occlusion_mode.setCanvasTitleVisibility("right_canvas_occlusion_title", false)
            verify(!titles.right_title.visible)
            compare(titles.right_title.text, "torso in front of person 2")
        }
    }
}
