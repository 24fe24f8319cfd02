/*
 * Keeps a view as scale, rotation and centre and builds the canvas-to-widget transform from them.
 * The fits share one path: turned_box gives the extent of the turned bounds, the scale is the
 * widget's size over that extent, and accept stores all three values or none.
 */
#include "Source/Canvas/VQViewTransform.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

QRectF VQViewTransform::turned_box(const QRectF& bounds, double degrees, QPointF* c)
{
    *c = QPointF(bounds.x() + 0.5 * bounds.width(), bounds.y() + 0.5 * bounds.height());
    QTransform m;
    m.translate(c->x(), c->y());
    m.rotate(degrees);
    m.translate(-c->x(), -c->y());
    return m.mapRect(bounds);
}

bool VQViewTransform::accept(double s, const QPointF& c, double degrees)
{
    // A fit by width or height may divide by an extent of 0; the infinity or NaN that results is
    // refused here, before a member has changed.
    if (!std::isfinite(s) || s <= 0.0 || !std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(degrees))
        return false;
    scale = s;
    centre = c;
    rotation = degrees;
    return true;
}

bool VQViewTransform::fit_to_bounds(const QRectF& bounds, double degrees, int width, int height)
{
    QPointF c;
    const QRectF r = turned_box(bounds, degrees, &c);
    // Unturned bounds of 200 x 100 in a widget of 400 x 300 give 2 and 3; taking 2 keeps the whole
    // width in view.
    const double s = std::min(width / r.width(), height / r.height());
    return accept(s, c, degrees);
}

bool VQViewTransform::fit_to_bounds_width(const QRectF& bounds, double degrees, int width)
{
    QPointF c;
    const QRectF r = turned_box(bounds, degrees, &c);
    return accept(width / r.width(), c, degrees);
}

bool VQViewTransform::fit_to_bounds_height(const QRectF& bounds, double degrees, int height)
{
    QPointF c;
    const QRectF r = turned_box(bounds, degrees, &c);
    return accept(height / r.height(), c, degrees);
}

void VQViewTransform::get_qtransform(QTransform& out, int width, int height) const
{
    out.reset();
    // QTransform applies the last call first: a point is taken relative to the centre, turned,
    // scaled, then moved to the widget's middle. With scale 2, no rotation and centre (10, 10),
    // point (15, 10) lands at (60, 50) in a 100 x 100 widget.
    out.translate(width * 0.5, height * 0.5);
    out.scale(scale, scale);
    out.rotate(rotation);
    out.translate(-centre.x(), -centre.y());
}

QTransform VQViewTransform::inq_qtransform(int width, int height) const
{
    QTransform t;
    get_qtransform(t, width, height);
    return t;
}

VQViewTransform VQViewTransform::interpolate_to(const VQViewTransform& target, double t) const
{
    VQViewTransform out;
    out.scale = scale + (target.scale - scale) * t;
    out.centre = QPointF(centre.x() + (target.centre.x() - centre.x()) * t,
                         centre.y() + (target.centre.y() - centre.y()) * t);
    const double r0 = normalise_rotation(rotation);
    const double r1 = normalise_rotation(target.rotation);
    // Both angles lie in [0, 360), so one correction by 360 is enough. From 350 to 10 the
    // difference -340 becomes 20, and halfway gives 360.
    double d = r1 - r0;
    if (d < -180.0)
        d += 360.0;
    else if (d > 180.0)
        d -= 360.0;
    out.rotation = r0 + d * t;
    return out;
}

double VQViewTransform::normalise_rotation(double r)
{
    if (!std::isfinite(r)) {
        VWarn("VQViewTransform::normalise_rotation -- the angle is not finite\n");
        return 0.0;
    }
    if (r < 0.0) {
        // -90 gains one turn and becomes 270. An exact -360 gains two and lands on 360, which the
        // next test brings back to 0.
        r += (std::floor(r / -360.0) + 1.0) * 360.0;
        if (r == 360.0)
            r = 0.0;
    } else {
        r -= std::floor(r / 360.0) * 360.0;
    }
    return r;
}
