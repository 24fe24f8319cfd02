import QtQuick 2.15

// A dial for the direction of a stretch patch: a diameter with a handle at
// each end through a coloured centre. Pressing or dragging points the dial
// from the centre to the pointer; `angle` is in radians, in [0, 2 pi) when
// set by the pointer, and every change of it, by code or by the user,
// emits directionUpdated. While hovered, four curved arrows show that the
// dial turns; any change of the angle hides them until the next hover.
Item {
    id: root

    property color centralColor: "blue"
    property color enabledColor: "#ddd"
    property color disabledColor: "#333"
    property real angle: 0
    // The arrows are shown while this is set.
    property bool show_arrows: false
    readonly property real dial_size: Math.max(Math.min(width, height) - 10, 0)

    signal directionUpdated(double angle)

    onAngleChanged: {
        show_arrows = false
        directionUpdated(angle)
        canvas.requestPaint()
    }
    onEnabledChanged: canvas.requestPaint()
    onCentralColorChanged: canvas.requestPaint()

    // The direction from the centre to (x, y) of this item: degrees brought
    // into [0, 360), returned in radians.
    function angle_at(x, y) {
        var degrees = Math.atan2(y - height / 2, x - width / 2) * 180 / Math.PI
        degrees = degrees % 360
        if (degrees < 0)
            degrees += 360
        if (degrees >= 360)
            degrees -= 360
        return degrees * Math.PI / 180
    }

    // The centres of the two handles: the ends of the diameter of radius
    // (dial_size - 8) / 2 in direction angle and angle + pi.
    function handle_positions() {
        var r = (dial_size - 8) / 2
        var dx = Math.cos(angle) * r
        var dy = Math.sin(angle) * r
        return [[width / 2 + dx, height / 2 + dy], [width / 2 - dx, height / 2 - dy]]
    }

    function point_to(x, y) {
        if (root.enabled)
            angle = angle_at(x, y)
    }

    Canvas {
        id: canvas
        objectName: "direction_canvas"
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var size = root.dial_size
            var cx = width / 2
            var cy = height / 2
            var r = (size - 8) / 2
            var line_colour = root.enabled ? root.enabledColor : root.disabledColor
            if (size <= 0)
                return
            var ends = root.handle_positions()
            ctx.strokeStyle = line_colour
            ctx.fillStyle = line_colour
            ctx.lineWidth = 3
            ctx.beginPath()
            ctx.moveTo(ends[1][0], ends[1][1])
            ctx.lineTo(ends[0][0], ends[0][1])
            ctx.stroke()
            for (var e = 0; e < 2; ++e) {
                ctx.beginPath()
                ctx.arc(ends[e][0], ends[e][1], 4, 0, 2 * Math.PI)
                ctx.fill()
            }
            ctx.beginPath()
            ctx.arc(cx, cy, 14, 0, 2 * Math.PI)
            ctx.fill()
            ctx.fillStyle = root.centralColor
            ctx.beginPath()
            ctx.arc(cx, cy, 10, 0, 2 * Math.PI)
            ctx.fill()
            if (!root.show_arrows)
                return
            // Arcs of 30 degrees starting 15 degrees from each handle, both
            // ways, with heads 10 long at 30 degrees.
            ctx.lineWidth = 2
            var step = Math.PI / 12
            var span = Math.PI / 6
            for (var h = 0; h < 2; ++h) {
                var base = root.angle + h * Math.PI
                for (var side = -1; side <= 1; side += 2) {
                    var a0 = base + side * step
                    var a1 = base + side * (step + span)
                    ctx.beginPath()
                    if (side > 0)
                        ctx.arc(cx, cy, r, a0, a1, false)
                    else
                        ctx.arc(cx, cy, r, a1, a0, false)
                    ctx.stroke()
                    var tx = cx + Math.cos(a1) * r
                    var ty = cy + Math.sin(a1) * r
                    var tangent = a1 + side * Math.PI / 2
                    for (var w = -1; w <= 1; w += 2) {
                        var back = tangent + Math.PI + w * Math.PI / 6
                        ctx.beginPath()
                        ctx.moveTo(tx, ty)
                        ctx.lineTo(tx + Math.cos(back) * 10, ty + Math.sin(back) * 10)
                        ctx.stroke()
                    }
                }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onEntered: {
            root.show_arrows = true
            canvas.requestPaint()
        }
        onExited: {
            root.show_arrows = false
            canvas.requestPaint()
        }
        onPressed: root.point_to(mouse.x, mouse.y)
        onPositionChanged: {
            if (pressed)
                root.point_to(mouse.x, mouse.y)
        }
    }
}
