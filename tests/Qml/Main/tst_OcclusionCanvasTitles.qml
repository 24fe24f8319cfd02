import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"

// The overlap stage's two canvas titles in the main item: one over each
// canvas, inside the canvas border, hidden until the stage shows them and
// each following only the stage's signals that carry its own name.
Item {
    id: top
    width: 1200
    height: 800

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: settings
        property bool showHelpWindow: true
        property int no_times_run: 20
    }
    QtObject {
        id: mainWindow
        property bool in_session: true
        property bool already_edited: false
        property bool home_page_visible: false
        property bool plugin_mode: false
        property bool in_tutorial: false
        property bool can_undo: false
        property bool can_redo: false
    }
    QtObject {
        id: ky_main
        function passKeyStrokeFromQML(key, pressed) {}
        function nextButtonPressed() {}
        function prevButtonPressed() {}
        function drawEditModeWarpedImage(draw) {}
        function gotoRightMode(name) {}
    }
    QtObject {
        id: view_manager
        signal changeCanvasVisibility(string canvasVisibility)
        function set_canvas_visibility(name) {}
        function trigger_animation() {}
    }
    QtObject {
        id: ky_signals
        signal returnKeyboardFocusToQML()
        signal setShowEnhanced(bool showing_enhanced_from_core)
        signal setNextPrevArrowsVisible(bool next_visible_from_core, bool prev_visible_from_core)
        signal configureInterface(bool lite_mode)
    }
    // The overlap stage as the native side announces it.
    QtObject {
        id: occlusion_mode
        signal setCanvasTitleVisibility(string canvas_title_id_from_cpp, bool visible_from_cpp)
        signal highlightCanvasTitle(string canvas_title_id_from_cpp, bool highlight_from_cpp)
        signal setCanvasTitleText(string canvas_title_id_from_cpp, string canvas_text_from_cpp)
    }

    KYBodyMainUI {
        id: ui
        anchors.fill: parent
    }

    TestCase {
        name: "OcclusionCanvasTitles"
        when: windowShown

        function find(name) {
            var item = findChild(ui, name)
            verify(item !== null, name)
            return item
        }
        function text_of(title) { return findChild(title, "canvas_title_text").text }

        function test_one_title_over_each_canvas_inside_its_border() {
            var border = dpi.scaled_property("CANVAS_BORDER_WIDTH")
            verify(border > 0)
            var pairs = [["left_canvas_occlusion_title", "left_canvas_container"],
                         ["right_canvas_occlusion_title", "right_canvas_container"]]
            for (var i = 0; i < pairs.length; ++i) {
                var title = find(pairs[i][0])
                var container = find(pairs[i][1])
                compare(title.name, pairs[i][0])
                compare(title.parent, container)
                compare(title.x, border)
                compare(title.y, border)
                compare(title.width, container.width - 2 * border)
                compare(title.height, container.height - 2 * border)
                verify(!title.visible)
            }
        }

        function test_titles_follow_their_own_signals() {
            var left = find("left_canvas_occlusion_title")
            var right = find("right_canvas_occlusion_title")
            findChild(ui, "left_canvas_container").opacity = 1
            occlusion_mode.setCanvasTitleVisibility("left_canvas_occlusion_title", true)
            occlusion_mode.setCanvasTitleVisibility("right_canvas_occlusion_title", true)
            verify(left.visible)
            verify(right.visible)
            occlusion_mode.setCanvasTitleText("left_canvas_occlusion_title",
                                              "Click on this image if <b>torso</b> is in front of <b>left lower arm</b>")
            occlusion_mode.setCanvasTitleText("right_canvas_occlusion_title",
                                              "Click on this image if <b>left lower arm</b> is in front of <b>torso</b>")
            compare(text_of(left), "Click on this image if <b>torso</b> is in front of <b>left lower arm</b>")
            compare(text_of(right), "Click on this image if <b>left lower arm</b> is in front of <b>torso</b>")
            occlusion_mode.highlightCanvasTitle("right_canvas_occlusion_title", true)
            compare(right.state, "HIGHLIGHTED")
            compare(left.state, "NORMAL")
            occlusion_mode.highlightCanvasTitle("right_canvas_occlusion_title", false)
            compare(right.state, "NORMAL")
            // Other names change nothing.
            occlusion_mode.setCanvasTitleVisibility("navigator", false)
            occlusion_mode.setCanvasTitleText("left", "x")
            verify(left.visible && right.visible)
            compare(text_of(left), "Click on this image if <b>torso</b> is in front of <b>left lower arm</b>")
            occlusion_mode.setCanvasTitleVisibility("left_canvas_occlusion_title", false)
            occlusion_mode.setCanvasTitleVisibility("right_canvas_occlusion_title", false)
            verify(!left.visible && !right.visible)
        }
    }
}
