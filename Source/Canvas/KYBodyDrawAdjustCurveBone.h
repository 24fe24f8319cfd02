// KYBodyDrawAdjustCurveBone: the bones of the limb whose curves are being
// adjusted, drawn as a guide: its two bones as lines (dashed when a bone is
// invalid) stopping short of the joints, and the joints of its valid bones
// as dots, in the skeleton markup's joint colours. It only paints: it is
// never the nearest drawable and never dragged. Its bounds are the shown
// joints (chest and pelvis for the spine, which paints nothing), what the
// curve markup zooms to. The owner copies the skeleton in and sets
// curve_set before each repaint. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "BodySculpting/Skeleton/Skeleton.h"

#include <QPen>
#include <QRect>

#include <vector>

class KYBodyDrawAdjustCurveBone : public VQDraw
{
public:
    KYBodyDrawAdjustCurveBone() = default;

    void set_skeleton(const BodySculpting::Skeleton& other);
    // The shown joints' box in picture coordinates, grown by 6 s; empty
    // without joints.
    QRect inq_bounds() const;
    QRect inq_bounds(const QTransform& transform) const;
    // The joints whose positions bound the curve set.
    static std::vector<int> inq_bound_joints(int curve_set);

    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform&) override {}
    void drag(const QTransform&, const QPointF&, bool) override {}
    void end_drag(const QTransform&) override {}
    void abort_drag(const QTransform&) override {}
    int inq_type() override { return 19; }

    BodySculpting::Skeleton skeleton;
    QPen pen;
    int curve_set = 0;
    int alpha = 255;

private:
    bool inq_bone_valid(int bone) const;
    void draw_bone(QPainter& painter, const QTransform& transform, int from, int to, bool valid);
    void draw_joint(QPainter& painter, const QTransform& transform, int joint);
};
