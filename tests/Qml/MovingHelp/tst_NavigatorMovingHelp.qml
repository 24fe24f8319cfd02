import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/MovingHelp"

// The navigator's moving help over a panel with the navigator's part
// names: it walks the parts in order under each one and ends after the
// last, or at a click on its bubble.
Item {
    id: root
    width: 300
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    Item {
        id: panel
        anchors.fill: parent
        Item { objectName: "navigator_container"; x: 10; y: 20; width: 200; height: 100 }
        Item { objectName: "navigator_zoom_fit"; x: 250; y: 20; width: 16; height: 16 }
        Item { objectName: "navigator_zoom_body"; x: 250; y: 40; width: 16; height: 16 }
        Item { objectName: "navigator_zoom_face"; x: 250; y: 60; width: 16; height: 16 }
        Item { objectName: "navigator_zoom_slider"; x: 10; y: 130; width: 150; height: 10 }
    }

    NavigatorMovingHelp { id: help; panel: panel; step_duration: 100 }

    TestCase {
        name: "NavigatorMovingHelp"
        when: windowShown

        function bubble() { return findChild(help, "moving_help_bubble") }

        function init() { help.stop_help() }

        function test_idle_until_started() {
            verify(!help.running)
            verify(!bubble().visible)
            compare(help.current_text, "")
        }

        function test_walks_every_part_then_ends() {
            help.start_help()
            verify(help.running)
            verify(bubble().visible)
            var seen = [help.step]
            var texts = [help.current_text]
            var expected_y = [120, 36, 56, 76, 140]
            for (var k = 1; k < 5; ++k) {
                tryCompare(help, "step", k, 2000)
                seen.push(help.step)
                verify(texts.indexOf(help.current_text) < 0, "a text of its own for step " + k)
                texts.push(help.current_text)
            }
            compare(seen, [0, 1, 2, 3, 4])
            // The bubble settles under the last part.
            tryCompare(bubble(), "y", expected_y[4], 2000)
            tryCompare(help, "running", false, 2000)
            compare(help.step, -1)
            verify(!bubble().visible)
        }

        function test_bubble_goes_under_its_part() {
            help.step_duration = 5000
            help.start_help()
            tryCompare(bubble(), "y", 120, 2000)
            // Under the part, kept inside the panel.
            tryCompare(bubble(), "x", Math.max(0, Math.min(root.width - bubble().width, 10)), 2000)
            verify(bubble().x + bubble().width <= root.width)
            help.step_duration = 100
        }

        function test_click_on_the_bubble_ends_it() {
            help.step_duration = 5000
            help.start_help()
            tryCompare(bubble(), "y", 120, 2000)
            mouseClick(bubble())
            verify(!help.running)
            help.step_duration = 100
        }
    }
}
