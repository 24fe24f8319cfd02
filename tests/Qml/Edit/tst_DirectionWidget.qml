import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Edit"

// The direction dial: a pointer position becomes the angle from the centre
// (degrees brought into [0, 360), then radians), every change emits
// directionUpdated, a disabled dial ignores the pointer, and the drawing
// puts the handles on the diameter in the angle's direction.
Item {
    id: top
    width: 200
    height: 200

    DirectionWidget {
        id: dial
        width: 100
        height: 100
    }

    SignalSpy { id: updates; target: dial; signalName: "directionUpdated" }

    TestCase {
        name: "DirectionWidget"
        when: windowShown

        function init() {
            dial.enabled = true
            dial.angle = 0
            updates.clear()
        }

        function test_pointer_positions_data() {
            // Expected angles: atan2(dy, dx) in degrees, wrapped into
            // [0, 360) and turned into radians (Python: math.radians(
            // math.degrees(math.atan2(dy, dx)) % 360)).
            return [
                { tag: "right", x: 90, y: 50, expected: 0.0 },
                { tag: "below", x: 50, y: 90, expected: 1.5707963267948966 },
                { tag: "left", x: 10, y: 50, expected: 3.141592653589793 },
                { tag: "above", x: 50, y: 10, expected: 4.71238898038469 },
                { tag: "up right", x: 80, y: 20, expected: 5.497787143782138 },
                { tag: "down left", x: 20, y: 80, expected: 2.356194490192345 }
            ]
        }
        function test_pointer_positions(data) {
            mousePress(dial, data.x, data.y)
            mouseRelease(dial, data.x, data.y)
            fuzzyCompare(dial.angle, data.expected, 1e-9)
            verify(dial.angle >= 0 && dial.angle < 2 * Math.PI)
            if (data.expected !== 0.0) {
                compare(updates.count, 1)
                fuzzyCompare(updates.signalArguments[0][0], data.expected, 1e-9)
            }
        }

        function test_drag_emits_on_every_change() {
            mousePress(dial, 90, 50)
            mouseMove(dial, 50, 90)
            mouseMove(dial, 10, 50)
            mouseRelease(dial, 10, 50)
            compare(updates.count, 2)
            fuzzyCompare(dial.angle, Math.PI, 1e-9)
        }

        function test_code_changes_emit_too() {
            dial.angle = 1.25
            compare(updates.count, 1)
            compare(updates.signalArguments[0][0], 1.25)
            dial.angle = 1.25
            compare(updates.count, 1)
        }

        function test_disabled_dial_ignores_the_pointer() {
            dial.enabled = false
            mousePress(dial, 50, 90)
            mouseRelease(dial, 50, 90)
            compare(dial.angle, 0)
            compare(updates.count, 0)
        }

        function test_handles_follow_the_angle() {
            // Handles at the ends of a diameter of radius (size - 8) / 2 = 41
            // with size = 100 - 10, about the centre (50, 50).
            dial.angle = Math.PI / 2
            var ends = dial.handle_positions()
            fuzzyCompare(ends[0][0], 50, 1e-9)
            fuzzyCompare(ends[0][1], 91, 1e-9)
            fuzzyCompare(ends[1][1], 9, 1e-9)
            dial.angle = 0
            ends = dial.handle_positions()
            fuzzyCompare(ends[0][0], 91, 1e-9)
            fuzzyCompare(ends[1][0], 9, 1e-9)
            // A widget too small for a dial draws nothing of size.
            dial.width = 8
            compare(dial.dial_size, 0)
            dial.width = 100
        }

        function test_an_angle_change_hides_the_arrows() {
            dial.show_arrows = true   // as a hover shows them
            dial.angle = 2.0
            verify(!dial.show_arrows)
        }
    }
}
