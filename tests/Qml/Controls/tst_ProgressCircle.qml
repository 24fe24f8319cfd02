import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Controls"

Item {
    width: 240
    height: 240

    ProgressCircle {
        id: circle
        width: 200
        height: 200
        circleLineWidth: 30
        circleOutlineWidth: 0
        filledColor: "#00ff00"
        completeColor: "#0000ff"
        emptyColor: "#808080"
        textColor: "black"
        font.pixelSize: 12
    }

    TestCase {
        name: "ProgressCircle"
        when: windowShown

        SignalSpy { id: paintedSpy; target: circle; signalName: "painted" }

        // The ring's colour at an angle measured clockwise from the top,
        // halfway through the ring, read back from the canvas's own pixels.
        function ring_pixel(image, degrees) {
            var mid = (circle.outer_radius + circle.inner_radius) / 2
            var a = degrees * Math.PI / 180
            var x = Math.round(100 + mid * Math.sin(a))
            var y = Math.round(100 - mid * Math.cos(a))
            var d = image.getImageData(x, y, 1, 1).data
            return Qt.rgba(d[0] / 255, d[1] / 255, d[2] / 255, d[3] / 255)
        }

        function same_colour(actual, expected, tag) {
            verify(Math.abs(actual.r - expected.r) < 0.05 && Math.abs(actual.g - expected.g) < 0.05
                   && Math.abs(actual.b - expected.b) < 0.05 && actual.a > 0.95,
                   tag + ": " + actual + " vs " + expected)
        }

        function settle(progress) {
            circle.progress = progress
            // The drawn progress follows over 500 ms.
            tryCompare(circle, "shown_progress", progress, 3000)
            paintedSpy.clear()
            circle.requestPaint()
            paintedSpy.wait(3000)
            return circle.getContext("2d")
        }

        function test_quarter_clockwise_from_top() {
            var image = settle(0.25)
            same_colour(ring_pixel(image, 45), Qt.rgba(0, 1, 0, 1), "filled at 45°")
            same_colour(ring_pixel(image, 135), Qt.rgba(0.5, 0.5, 0.5, 1), "empty at 135°")
            same_colour(ring_pixel(image, 315), Qt.rgba(0.5, 0.5, 0.5, 1), "empty at 315°")
        }

        function test_complete_ring_in_the_complete_colour() {
            var image = settle(1.0)
            for (var d = 0; d < 360; d += 30)
                same_colour(ring_pixel(image, d), Qt.rgba(0, 0, 1, 1), "at " + d + "°")
        }

        function test_radii_and_label() {
            settle(0.5)
            compare(circle.outer_radius, 100)
            compare(circle.inner_radius, 70)
            var label = circle.children[0]
            compare(label.text, "50%")
            circle.progress = 1.7   // drawn clamped
            tryCompare(circle, "shown_progress", 1.7, 3000)
            compare(label.text, "100%")
            // A line wider than the circle: the inner radius stays at least
            // half the label's diagonal.
            circle.circleLineWidth = 500
            var half_diagonal = Math.sqrt(label.width * label.width + label.height * label.height) / 2
            fuzzyCompare(circle.inner_radius, half_diagonal, 1e-9)
            circle.circleLineWidth = 30
        }

        function test_outline_narrows_the_outer_radius() {
            circle.circleOutlineWidth = 4
            compare(circle.outer_radius, 98)
            circle.circleOutlineWidth = 0
        }
    }
}
