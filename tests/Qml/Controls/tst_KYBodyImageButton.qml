import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"
import "../../../Qml/Controls"

Item {
    width: 300
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    KYBodyImageButton {
        id: button
        x: 10
        y: 10
        tt_text: "open a<br/>photograph"
        main_image_source: "main.svg"
        rollover_image_source: "rollover.svg"
        disabled_image_source: "disabled.svg"
        selected_image_source: "selected.svg"
        pressed_image_source: "pressed.svg"
    }

    KYBodyImageButton {
        id: plain
        x: 100
        y: 10
        main_image_source: "only.svg"
    }

    SignalSpy { id: clickedSpy; target: button; signalName: "clicked" }
    SignalSpy { id: doubleSpy; target: button; signalName: "doubleClicked" }

    TestCase {
        name: "KYBodyImageButton"
        when: windowShown

        function init() {
            button.disabled = false
            button.selected = false
            button.pressed = false
            clickedSpy.clear()
            doubleSpy.clear()
            // Onto the button and off again: a press that came without a
            // move before it leaves the hover state to the next move over it.
            mouseMove(button, 5, 5)
            mouseMove(button.parent, 290, 290)
        }

        function shown(b) {
            var s = "" + b.current_image_source
            return s.substring(s.lastIndexOf("/") + 1)
        }

        function test_default_size_and_colour() {
            compare(button.width, 32)   // 8 units × 4 px
            compare(button.height, 32)
            compare("" + button.color, "#3d3d3d")
        }

        // The state's order of precedence: disabled, pressed, selected,
        // under the pointer, main.
        function test_picture_precedence_data() {
            return [
                { tag: "main", disabled: false, pressed: false, selected: false, hover: false, expected: "main.svg" },
                { tag: "hover", disabled: false, pressed: false, selected: false, hover: true, expected: "rollover.svg" },
                { tag: "selected over hover", disabled: false, pressed: false, selected: true, hover: true, expected: "selected.svg" },
                { tag: "pressed over selected", disabled: false, pressed: true, selected: true, hover: true, expected: "pressed.svg" },
                { tag: "disabled over all", disabled: true, pressed: true, selected: true, hover: true, expected: "disabled.svg" }
            ]
        }

        function test_picture_precedence(data) {
            if (data.hover)
                mouseMove(button, 5, 5)
            compare(button.containsMouse, data.hover)
            button.disabled = data.disabled
            button.selected = data.selected
            button.pressed = data.pressed
            compare(shown(button), data.expected)
        }

        function test_pictures_default_to_the_main_one() {
            mouseMove(plain, 5, 5)
            compare(shown(plain), "only.svg")
            plain.disabled = true
            compare(shown(plain), "only.svg")
            plain.disabled = false
        }

        function test_press_release_click() {
            mousePress(button, 5, 5)
            compare(button.pressed, true)
            compare(shown(button), "pressed.svg")
            mouseRelease(button, 5, 5)
            compare(button.pressed, false)
            compare(clickedSpy.count, 1)
        }

        // Disabled: no pressed state, but the click is still reported.
        function test_disabled_press() {
            button.disabled = true
            mousePress(button, 5, 5)
            compare(button.pressed, false)
            mouseRelease(button, 5, 5)
            compare(clickedSpy.count, 1)
        }

        // The tooltip waits for the pointer to rest 1000 ms, leaving cancels
        // the wait, and presses go through to the button.
        function test_tooltip_waits_for_the_pointer() {
            var tooltip = null
            var stack = [button]
            while (stack.length > 0 && !tooltip) {
                var item = stack.pop()
                if (item.tooltip_pending !== undefined)
                    tooltip = item
                for (var i = 0; i < item.children.length; ++i)
                    stack.push(item.children[i])
            }
            verify(tooltip !== null)
            compare(tooltip.text, "open a<br/>photograph")
            compare(tooltip.delay, 1000)
            mouseMove(button, 5, 5)
            compare(tooltip.tooltip_pending, true)
            mouseMove(button.parent, 290, 290)
            compare(tooltip.tooltip_pending, false)
            // A press goes on to the button below the tooltip area.
            mousePress(button, 5, 5)
            compare(button.pressed, true)
            mouseRelease(button, 5, 5)
            compare(clickedSpy.count, 1)
        }

        function test_double_click() {
            mouseDoubleClickSequence(button, 5, 5)
            compare(doubleSpy.count, 1)
        }
    }
}
