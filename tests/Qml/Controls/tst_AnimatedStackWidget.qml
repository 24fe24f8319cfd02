import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Controls"

Item {
    width: 300
    height: 200

    AnimatedStackWidget {
        id: stack
        width: 300
        height: 200
        animationDuration: 100
        skipLastChild: true
        Rectangle { objectName: "p0"; width: 300; height: 200; color: "red" }
        Rectangle { objectName: "p1"; width: 300; height: 200; color: "green" }
        Rectangle { objectName: "p2"; width: 300; height: 200; color: "blue" }
        Repeater { model: 0 }
    }

    TestCase {
        name: "AnimatedStackWidget"
        when: windowShown

        function init() {
            stack.setIndex(0)
        }

        function visible_pages() {
            var names = []
            for (var i = 0; i < 3; ++i)
                if (stack.children[i].visible)
                    names.push(stack.children[i].objectName)
            return names.join(",")
        }

        function test_starts_with_the_initial_child() {
            compare(stack.activeIndex, 0)
            compare(stack.activeItem.objectName, "p0")
            compare(visible_pages(), "p0")
        }

        function test_next_slides_in_from_the_right() {
            stack.next()
            verify(stack.isAnimating(stack.children[0]))
            verify(stack.isAnimating(stack.children[1]))
            // The active page changes only when the slide ends.
            compare(stack.activeIndex, 0)
            tryCompare(stack, "activeIndex", 1, 2000)
            compare(stack.activeItem.objectName, "p1")
            compare(stack.children[1].x, 0)
            compare(visible_pages(), "p1")
        }

        // Cyclic both ways over the three pages; the repeater is no page.
        function test_previous_wraps_to_the_last_page() {
            stack.previous()
            tryCompare(stack, "activeIndex", 2, 2000)
            stack.next()
            tryCompare(stack, "activeIndex", 0, 2000)
        }

        function test_no_second_slide_while_one_runs() {
            stack.next()
            stack.next()
            tryCompare(stack, "activeIndex", 1, 2000)
            wait(200)
            compare(stack.activeIndex, 1)
        }

        function test_set_index_stops_the_slide() {
            stack.next()
            stack.setIndex(2)
            compare(stack.activeIndex, 2)
            compare(visible_pages(), "p2")
            wait(200)
            compare(stack.activeIndex, 2)
            compare(visible_pages(), "p2")
        }
    }
}
