/*
 * Draws the shown joints as discs and lets one be dragged, with hit_vertex linking the steps.
 * inq_distance picks the nearest shown joint and stores it there; paint, draw_vertex and drag then
 * act on that index, so a distance query has to come before hit and start_drag. Bone validity and
 * bounds come from the static helpers of KYBodyDrawSkeleton.
 */
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"

#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"

#include <QPainter>

#include <cmath>
#include <limits>

using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Order of painting and hit testing. When two joints are equally near, the earlier entry wins,
// since only a strictly smaller distance replaces the best.
constexpr int joint_order[] = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

// The bones whose validity shows a joint; -1 where there is no second one.
struct ShownBy {
    int joint, bone_a, bone_b;
};
// Joint 4 shows when bone 4 or bone 6 is valid, while joint 3 depends on bone 4 alone. A -1 names
// no existing bone and so counts as not valid.
constexpr ShownBy shown_by[] = {{3, 4, -1},  {4, 4, 6},   {5, 6, -1},   {6, 5, -1},
                                {7, 5, 7},   {8, 7, -1},  {10, 11, -1}, {11, 11, 13},
                                {12, 13, -1}, {13, 12, -1}, {14, 12, 14}, {15, 14, -1}};

}  // namespace

Skeleton& KYBodyDrawSkeletonEdit::set_skeleton(const Skeleton& other)
{
    if (&other != &skeleton)
        skeleton = other;
    return skeleton;
}

bool KYBodyDrawSkeletonEdit::inq_joint_shown(int joint) const
{
    if (!inq_has_joints())
        return false;
    for (const ShownBy& s : shown_by)
        if (s.joint == joint)
            return inq_bone_valid(s.bone_a) || inq_bone_valid(s.bone_b);
    // Joints without a row, such as 0 or the -1 of no hit, end here, which lets paint pass
    // hit_vertex unchecked.
    return false;
}

QRect KYBodyDrawSkeletonEdit::inq_bounds() const
{
    return KYBodyDrawSkeleton::inq_grown_bounds(skeleton, 12.0 * inq_screen_scale());
}

QRect KYBodyDrawSkeletonEdit::inq_bounds(const QTransform& transform) const
{
    return KYBodyDrawSkeleton::inq_mapped_bounds(inq_bounds(), transform);
}

void KYBodyDrawSkeletonEdit::paint(QPainter& painter, const QTransform& transform)
{
    if (!m_visible || !inq_has_joints())
        return;
    // The hit joint is held back and painted last, so its ring lies over neighbouring discs.
    for (int joint : joint_order)
        if (joint != hit_vertex && inq_joint_shown(joint))
            draw_vertex(joint, painter, transform);
    if (inq_joint_shown(hit_vertex))
        draw_vertex(hit_vertex, painter, transform);
}

void KYBodyDrawSkeletonEdit::draw_vertex(int joint, QPainter& painter, const QTransform& transform)
{
    const double s = inq_screen_scale();
    const bool active = highlit && hit_vertex == joint;
    const double r = (active ? 12.0 : 6.0) * s;
    const VPoint2D p = skeleton.inq_vertex_position(joint);
    const QPointF q = transform.map(p.to_qpointf());
    const QPoint qi = transform.map(QPoint(static_cast<int>(std::floor(p.x + 0.5)), static_cast<int>(std::floor(p.y + 0.5))));
    QColor c = KYBodyColorDefs().inq_vertex_color(joint);
    QColor outline = c;
    if (!active)
        outline.setAlpha(0);
    // The width is cut to a whole number: s = 1.25 gives 7, and s below 1/6 gives 0, which Qt
    // draws as a one-pixel line.
    pen = QPen(QBrush(outline), static_cast<int>(6.0 * s));
    painter.setPen(pen);
    if (active) {
        QColor clear = c;
        clear.setAlpha(0);
        painter.setBrush(QBrush(clear, Qt::SolidPattern));
        painter.drawEllipse(QRectF(q.x() - r, q.y() - r, 2.0 * r, 2.0 * r));
        return;
    }
    // The shadow is shifted by half the radius, 3 right and 3 down at s = 1, and is painted first
    // so the disc covers part of it.
    const QPointF shadow(qi.x() + r / 2.0, qi.y() + r / 2.0);
    painter.setBrush(QBrush(QColor(0, 0, 0, 100), Qt::SolidPattern));
    painter.drawEllipse(QRectF(shadow.x() - r, shadow.y() - r, 2.0 * r, 2.0 * r));
    c.setAlpha(255);
    painter.setBrush(QBrush(c, Qt::SolidPattern));
    painter.drawEllipse(QRectF(q.x() - r, q.y() - r, 2.0 * r, 2.0 * r));
}

double KYBodyDrawSkeletonEdit::test_closest_dist(const QPointF& point, double best, int joint)
{
    const VPoint2D q = skeleton.inq_vertex_position(joint);
    // Measured from the edge of the disc: at s = 1 a point 10 away gives 4, and one 5 away is
    // inside and gives 0.
    double d = std::hypot(point.x() - q.x, point.y() - q.y) - 6.0 * inq_screen_scale();
    if (!(d > 0.0))
        d = 0.0;
    if (d < best) {
        hit_vertex = joint;
        return d;
    }
    return best;
}

double KYBodyDrawSkeletonEdit::inq_distance(const QPointF& point)
{
    hit_vertex = -1;
    double best = std::numeric_limits<double>::max();
    if (!inq_has_joints())
        return best;
    for (int joint : joint_order)
        if (inq_joint_shown(joint))
            best = test_closest_dist(point, best, joint);
    return best;
}

void KYBodyDrawSkeletonEdit::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawSkeletonEdit::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawSkeletonEdit::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawSkeletonEdit::start_drag(const QTransform&)
{
    saved_skeleton = skeleton;
    dragging = true;
}

void KYBodyDrawSkeletonEdit::drag(const QTransform& transform, const QPointF& point, bool)
{
    // With no joint hit, or an index beyond the current skeleton, the drag moves nothing.
    if (hit_vertex >= 0 && hit_vertex < static_cast<int>(skeleton.inq_no_vertices()))
        skeleton.set_vertex_position(hit_vertex, VPoint2D(point));
    update(transform);
}

void KYBodyDrawSkeletonEdit::end_drag(const QTransform&)
{
    dragging = false;
}

void KYBodyDrawSkeletonEdit::abort_drag(const QTransform& transform)
{
    // The first repaint covers the box that holds the dragged joint, the second the box after the
    // restore; the two can differ.
    update(transform);
    skeleton = saved_skeleton;
    dragging = false;
    highlit = false;
    update(transform);
}

bool KYBodyDrawSkeletonEdit::inq_has_joints() const
{
    return KYBodyDrawSkeleton::inq_has_standard_joints(skeleton);
}

bool KYBodyDrawSkeletonEdit::inq_bone_valid(int bone) const
{
    return KYBodyDrawSkeleton::inq_bone_valid(skeleton, bone);
}
