/*
 * Paints the two bones and three joints of the limb selected by curve_set, using a skeleton held
 * by this object. One table links a curve set to its joint and bone numbers, and both painting and
 * bounds read it. Bounds are computed in skeleton coordinates and mapped afterwards, while line
 * widths, gaps and radii are screen sizes applied after mapping.
 */
#include "Source/Canvas/KYBodyDrawAdjustCurveBone.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

using HLXVisionLib::VPoint2D;

namespace {

// Per limb curve set: the upper bone's joints and index, then the lower's.
struct Limb {
    int upper_from, upper_to, upper_bone, lower_to, lower_bone;
};

bool limb_of(int curve_set, Limb* limb)
{
    switch (curve_set) {
    // Read as bone 5 from joint 6 to joint 7, then bone 7 from joint 7 to joint 8; the middle
    // joint belongs to both bones.
    case 0: *limb = {6, 7, 5, 8, 7}; return true;
    case 1: *limb = {3, 4, 4, 5, 6}; return true;
    case 3: *limb = {13, 14, 12, 15, 14}; return true;
    case 4: *limb = {10, 11, 11, 12, 13}; return true;
    default: return false;
    }
}

}  // namespace

void KYBodyDrawAdjustCurveBone::set_skeleton(const BodySculpting::Skeleton& other)
{
    if (&other != &skeleton)
        skeleton = other;
}

std::vector<int> KYBodyDrawAdjustCurveBone::inq_bound_joints(int curve_set)
{
    // Set 2 has joints for its bounds but no row in limb_of, so paint draws nothing for it.
    if (curve_set == 2)
        return {2, 9};
    Limb l;
    if (!limb_of(curve_set, &l))
        return {};
    return {l.upper_from, l.upper_to, l.lower_to};
}

QRect KYBodyDrawAdjustCurveBone::inq_bounds() const
{
    const std::vector<int> joints = inq_bound_joints(curve_set);
    if (skeleton.inq_vertices().size() == 0 || joints.empty())
        return QRect();
    // Starting from the extremes lets the first joint set all four limits.
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (int j : joints) {
        // One joint number past the end makes the whole result empty, not just smaller.
        if (j >= static_cast<int>(skeleton.inq_vertices().size()))
            return QRect();
        const VPoint2D p = skeleton.inq_vertex_position(j);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const double border = inq_screen_scale() * 6.0;
    return QRectF(QPointF(x0 - border, y0 - border), QPointF(x1 + border, y1 + border)).toAlignedRect();
}

QRect KYBodyDrawAdjustCurveBone::inq_bounds(const QTransform& transform) const
{
    return KYBodyDrawSkeleton::inq_mapped_bounds(inq_bounds(), transform);
}

bool KYBodyDrawAdjustCurveBone::inq_bone_valid(int bone) const
{
    // A bone number past the end counts as not valid instead of being looked up.
    const BodySculpting::SkeletonEdge* e =
        bone < static_cast<int>(skeleton.inq_edges().size()) ? skeleton.inq_edge(static_cast<unsigned int>(bone)) : nullptr;
    return e && e->valid;
}

void KYBodyDrawAdjustCurveBone::paint(QPainter& painter, const QTransform& transform)
{
    Limb l;
    // The table's highest numbers are joint 15 and bone 14, hence at least 16 vertices and 15
    // edges.
    if (skeleton.inq_vertices().size() < 16 || skeleton.inq_edges().size() < 15 || !limb_of(curve_set, &l))
        return;
    const bool upper = inq_bone_valid(l.upper_bone), lower = inq_bone_valid(l.lower_bone);
    draw_bone(painter, transform, l.upper_from, l.upper_to, upper);
    draw_bone(painter, transform, l.upper_to, l.lower_to, lower);
    // A bone that is not valid is still drawn, dashed, but joints appear only at the ends of valid
    // bones. The shared middle joint is drawn once, which matters because a translucent fill
    // painted twice would look denser.
    if (upper) {
        draw_joint(painter, transform, l.upper_from);
        draw_joint(painter, transform, l.upper_to);
        if (lower)
            draw_joint(painter, transform, l.lower_to);
    } else if (lower) {
        draw_joint(painter, transform, l.upper_to);
        draw_joint(painter, transform, l.lower_to);
    }
}

void KYBodyDrawAdjustCurveBone::draw_bone(QPainter& painter, const QTransform& transform, int from, int to, bool valid)
{
    const double s = inq_screen_scale();
    QColor c = KYBodyColorDefs().inq_vertex_color(to);
    c.setAlpha(alpha);
    pen = QPen(QBrush(c), static_cast<int>(s * 7.0), valid ? Qt::SolidLine : Qt::DashLine);
    const VPoint2D a = skeleton.inq_vertex_position(from), b = skeleton.inq_vertex_position(to);
    // Coinciding joints give the bone no direction.
    if (a.x == b.x && a.y == b.y)
        return;
    const QPointF pa = transform.map(a.to_qpointf()), pb = transform.map(b.to_qpointf());
    const double len = std::hypot(pb.x() - pa.x(), pb.y() - pa.y());
    // The transform can also collapse the bone, and len is a divisor below; NaN is turned away as
    // well.
    if (!(len > 0.0))
        return;
    const QPointF u = (pb - pa) / len;
    // Leaves a gap at both ends, beyond the joint circle's radius of 6 s: at s = 2 a bone 200
    // pixels long is drawn over its middle 104.
    const double stop = s * 24.0;
    painter.setPen(pen);
    painter.drawLine(QLineF(pa + stop * u, pb - stop * u));
}

void KYBodyDrawAdjustCurveBone::draw_joint(QPainter& painter, const QTransform& transform, int joint)
{
    const double s = inq_screen_scale();
    QColor c = KYBodyColorDefs().inq_vertex_color(joint);
    QColor outline = c;
    // A fully transparent pen leaves only the filled circle visible, 24 pixels across at s = 2.
    outline.setAlpha(0);
    c.setAlpha(alpha);
    pen = QPen(QBrush(outline), static_cast<int>(s * 6.0));
    painter.setPen(pen);
    painter.setBrush(QBrush(c, Qt::SolidPattern));
    const QPointF p = transform.map(skeleton.inq_vertex_position(joint).to_qpointf());
    const double r = s * 6.0;
    painter.drawEllipse(QRectF(p.x() - r, p.y() - r, 2.0 * r, 2.0 * r));
}

double KYBodyDrawAdjustCurveBone::inq_distance(const QPointF&)
{
    // Every point gets the largest distance, so this drawing never reports itself as near.
    return std::numeric_limits<double>::max();
}

void KYBodyDrawAdjustCurveBone::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawAdjustCurveBone::hit(const QTransform& transform)
{
    // Being hit or released changes no state here; both only request a repaint of the limb's area.
    update(transform);
}

void KYBodyDrawAdjustCurveBone::unhit(const QTransform& transform)
{
    update(transform);
}
