#include "Source/Canvas/VQSquareCornerCursor.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// One mark per corner: from along the edge towards the previous corner, to
// the corner, to along the edge towards the next corner.
QPainterPath corner_marks(const QPointF& tl, const QPointF& br, double f)
{
    const QPointF bl(tl.x(), br.y()), tr(br.x(), tl.y());
    QPainterPath path;
    auto mark = [&](const QPointF& corner, const QPointF& from, const QPointF& to) {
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

// The same marks for corners moved inwards by d pixels.
QPainterPath inset_marks(const QPointF& tl, const QPointF& br, double f, double d)
{
    const QPointF itl = tl + QPointF(d, d), itr = QPointF(br.x(), tl.y()) + QPointF(-d, d);
    const QPointF ibr = br + QPointF(-d, -d), ibl = QPointF(tl.x(), br.y()) + QPointF(d, -d);
    QPainterPath path;
    auto mark = [&](const QPointF& corner, const QPointF& from, const QPointF& to) {
        path.moveTo(corner + f * (from - corner));
        path.lineTo(corner);
        path.lineTo(corner + f * (to - corner));
    };
    mark(itl, ibl, itr);
    mark(itr, itl, ibr);
    mark(ibr, itr, ibl);
    mark(ibl, ibr, itl);
    return path;
}

}  // namespace

VQSquareCornerCursor::VQSquareCornerCursor(const HLXVisionLib::VRgb& c, double r) : radius(r), color(c) {}

VRect VQSquareCornerCursor::inq_canvas_rect() const
{
    VRect r;
    r.set_by_center(position, 2.0 * radius, 2.0 * radius, 0.0);
    return r;
}

QRect VQSquareCornerCursor::inq_bounds() const
{
    const int left = static_cast<int>(std::floor(position.x - radius)) - 1;
    const int top = static_cast<int>(std::floor(position.y - radius)) - 1;
    const int right = static_cast<int>(std::ceil(position.x + radius)) + 1;
    const int bottom = static_cast<int>(std::ceil(position.y + radius)) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void VQSquareCornerCursor::paint(QPainter& painter, const QTransform& view)
{
    if (!position.inq_is_set())
        return;
    const QPointF c = view.map(position.to_qpointf());
    const QPointF edge = view.map((position + VPoint2D(radius, 0.0)).to_qpointf());
    const double e = std::hypot(edge.x() - c.x(), edge.y() - c.y());
    const double side = 2.0 * e;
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
    painter.drawPath(inset_marks(tl, br, f, 2.0));
    if (show_inner_square) {
        const double d = side * inner_ratio / 2.0;
        painter.setPen(QPen(QBrush(mark), width));
        painter.drawPath(corner_marks(c - QPointF(d, d), c + QPointF(d, d), f));
    }
}
