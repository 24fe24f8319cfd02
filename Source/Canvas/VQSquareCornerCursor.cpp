/*
 * Paints the corner marks of a square brush in widget pixels. inq_view_radius supplies the mapped
 * centre and the half side, corner_marks builds the path for one square from two opposite corners,
 * and paint strokes such paths from the outside inwards.
 */
#include "Source/Canvas/VQSquareCornerCursor.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using HLXVisionLib::VRect;

namespace {

// One mark per corner: from along the edge towards the previous corner, to
// the corner, to along the edge towards the next corner.
QPainterPath corner_marks(const QPointF& tl, const QPointF& br, double f)
{
    // The other two corners mix the coordinates of the given ones, so the square stays aligned
    // with the widget even in a turned view.
    const QPointF bl(tl.x(), br.y()), tr(br.x(), tl.y());
    QPainterPath path;
    auto mark = [&](const QPointF& corner, const QPointF& from, const QPointF& to) {
        // With f = 0.2 and a side of 100 each arm is 20 long; at 0.5 the arms of neighbouring
        // corners meet.
        path.moveTo(corner + f * (from - corner));
        path.lineTo(corner);
        path.lineTo(corner + f * (to - corner));
    };
    mark(tl, bl, tr);
    mark(tr, tl, br);
    mark(br, tr, bl);
    mark(bl, br, tl);
    return path;
}

}  // namespace

VQSquareCornerCursor::VQSquareCornerCursor(const HLXVisionLib::VRgb& c, double r) : VQCursorDraw(c, r) {}

VRect VQSquareCornerCursor::inq_canvas_rect() const
{
    VRect r;
    r.set_by_center(position, 2.0 * radius, 2.0 * radius, 0.0);
    return r;
}

void VQSquareCornerCursor::paint(QPainter& painter, const QTransform& view)
{
    QPointF c;
    const double e = inq_view_radius(view, &c);
    const double side = 2.0 * e;
    // Written as a negation so that NaN is turned away along with zero and negative sides.
    if (!(side > 0.0) || !std::isfinite(side))
        return;
    QColor mark = color.to_q_color();
    mark.setAlpha(alpha);
    const int width = scaled_width(line_width);
    painter.setBrush(Qt::NoBrush);
    const QPointF tl = c - QPointF(e, e), br = c + QPointF(e, e);
    const double f = corner_fraction;
    painter.setPen(QPen(QBrush(mark), width));
    painter.drawPath(corner_marks(tl, br, f));
    painter.setPen(QPen(QBrush(QColor(255, 255, 255, alpha)), width));
    painter.drawPath(corner_marks(tl + QPointF(2.0, 2.0), br - QPointF(2.0, 2.0), f));
    if (show_inner_square) {
        // Half the inner side: a side of 100 with inner_ratio 0.5 gives 25.
        const double d = side * inner_ratio / 2.0;
        painter.setPen(QPen(QBrush(mark), width));
        painter.drawPath(corner_marks(c - QPointF(d, d), c + QPointF(d, d), f));
    }
}
