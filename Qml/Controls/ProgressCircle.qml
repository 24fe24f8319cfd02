import QtQuick 2.15

// A ring drawn clockwise from the top: the filled arc for the progress, the
// empty arc for the rest, the rounded percentage in the centre.
Canvas {
    id: root

    property real progress: 0.75
    property real circleLineWidth: 25
    property real circleOutlineWidth: 2
    property color filledColor: "green"
    property color completeColor: "blue"
    property color emptyColor: "grey"
    property color outlineColor: "black"
    property font font
    property color textColor: "black"

    // The progress as drawn: animated over 500 ms, whatever the change.
    property real shown_progress: progress
    Behavior on shown_progress { NumberAnimation { duration: 500 } }

    readonly property real clamped_progress: Math.max(0, Math.min(1, shown_progress))
    readonly property real outer_radius: Math.min(width, height) / 2 - circleOutlineWidth / 2
    readonly property real inner_radius: Math.min(outer_radius - 2,
                                                  Math.max(outer_radius - circleLineWidth,
                                                           Math.sqrt(label.width * label.width
                                                                     + label.height * label.height) / 2))

    onShown_progressChanged: requestPaint()
    onCircleLineWidthChanged: requestPaint()
    onCircleOutlineWidthChanged: requestPaint()
    onFilledColorChanged: requestPaint()
    onCompleteColorChanged: requestPaint()
    onEmptyColorChanged: requestPaint()
    onOutlineColorChanged: requestPaint()
    onFontChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var cx = width / 2
        var cy = height / 2
        var outer = outer_radius
        var inner = inner_radius
        if (outer <= 0)
            return
        var mid = (outer + inner) / 2
        var ring = Math.max(0, outer - inner)
        var top = -Math.PI / 2
        var end = top + 2 * Math.PI * clamped_progress
        var complete = (progress === 1)

        ctx.lineWidth = ring
        if (clamped_progress > 0) {
            ctx.beginPath()
            ctx.strokeStyle = complete ? completeColor : filledColor
            ctx.arc(cx, cy, mid, top, end, false)
            ctx.stroke()
        }
        if (clamped_progress < 1) {
            ctx.beginPath()
            ctx.strokeStyle = emptyColor
            ctx.arc(cx, cy, mid, end, top + 2 * Math.PI, false)
            ctx.stroke()
        }
        if (circleOutlineWidth !== 0) {
            ctx.lineWidth = circleOutlineWidth
            ctx.strokeStyle = outlineColor
            ctx.beginPath()
            ctx.arc(cx, cy, outer, 0, 2 * Math.PI, false)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(cx, cy, inner, 0, 2 * Math.PI, false)
            ctx.stroke()
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: Math.round(root.clamped_progress * 100) + "%"
        font: root.font
        color: root.textColor
    }
}
