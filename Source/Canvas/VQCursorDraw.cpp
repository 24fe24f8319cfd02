/*
 * Works out the extent of a brush outline, in canvas units for its bounds and in widget pixels for
 * painting.
 */
#include "Source/Canvas/VQCursorDraw.h"

#include <QTransform>

#include <cmath>

using HLXVisionLib::VPoint2D;

VQCursorDraw::VQCursorDraw(const HLXVisionLib::VRgb& c, double r) : radius(r), color(c) {}

QRect VQCursorDraw::inq_bounds() const
{
    // Position x 10 with radius 3 gives left 6 and right 14.
    const int left = static_cast<int>(std::floor(position.x - radius)) - 1;
    const int top = static_cast<int>(std::floor(position.y - radius)) - 1;
    const int right = static_cast<int>(std::ceil(position.x + radius)) + 1;
    const int bottom = static_cast<int>(std::ceil(position.y + radius)) + 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

double VQCursorDraw::inq_view_radius(const QTransform& view, QPointF* centre) const
{
    // *centre is not written in this case, so callers have to test the radius first.
    if (!position.inq_is_set())
        return 0.0;
    const QPointF c = view.map(position.to_qpointf());
    // Measuring to a mapped edge point also holds for a rotated view: radius 5 at zoom 2 gives 10.
    const QPointF edge = view.map((position + VPoint2D(radius, 0.0)).to_qpointf());
    *centre = c;
    return std::hypot(edge.x() - c.x(), edge.y() - c.y());
}
