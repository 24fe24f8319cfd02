// KYBodyDrawSkeletonEdit: the joints of the body skeleton as small
// draggable discs once the markup is done (the markup review and the edit
// modes). Joints only, no bones or labels, and only the joints of limbs
// with a visible bone: a shoulder or hip shows with its upper bone, an
// elbow or knee with either bone of its limb, a wrist or ankle with its
// lower bone; forehead, chin, chest and pelvis never show.
//
// The owner copies the current skeleton in with set_skeleton on each
// redraw and, after a drag, reads dragging, hit_vertex and the joint's
// position in skeleton. Once added to a canvas the overlay belongs to it.
// GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "BodySculpting/Skeleton/Skeleton.h"

#include <QPen>
#include <QRect>

class KYBodyDrawSkeletonEdit : public VQDraw
{
public:
    KYBodyDrawSkeletonEdit() = default;

    // A deep copy of other. No repaint.
    BodySculpting::Skeleton& set_skeleton(const BodySculpting::Skeleton& other);
    bool inq_highlit() const { return highlit; }
    // Skeleton::inq_bounds(false) grown by 12 s on every side (picture).
    QRect inq_bounds() const;
    // The screen box around the four mapped corners of inq_bounds().
    QRect inq_bounds(const QTransform& transform) const;
    // The joint is drawn and hit-testable: a bone of its limb is valid.
    bool inq_joint_shown(int joint) const;

    void draw_vertex(int joint, QPainter& painter, const QTransform& transform);
    // |point - joint| - 6 s (0 inside the disc) when below best, else best;
    // a closer joint becomes hit_vertex.
    double test_closest_dist(const QPointF& point, double best, int joint);

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 19; }

    BodySculpting::Skeleton skeleton;
    BodySculpting::Skeleton saved_skeleton;
    int hit_vertex = -1;
    bool dragging = false;
    bool highlit = false;
    QPen pen;

private:
    bool inq_has_joints() const;
    bool inq_bone_valid(int bone) const;
};
