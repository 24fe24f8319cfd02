// KYBodySliderSkeleton: the shape slider that moves the skeleton itself
// (kind 2). The bone vectors are interpolated linearly between the origin
// skeleton's, O, and the target's, T (one unit vector is D = T - O), and
// the joints are rebuilt from the moved bone vectors around the anchor
// joint, which stays in place. Only the leading joint coordinates of the
// shape vector change; the body curves follow their bones.
//
// Widget position p maps onto lo + p (hi - lo) unit vectors: a straight
// line, without floor or offset. The disabled flag does not stop a move,
// except for a slider whose origin and target have equal bone vectors
// (|D| = 0): it is disabled by set as a curve slider of too small a norm
// is, never moves the shape and reports -lo / (hi - lo) (0.5 when
// lo = hi).
//
// Kind fields of the stored record, in this order: origin_skeleton (the
// skeleton's stream record), origin_edge_vectors, target_edge_vectors
// (VArray each), anchor_vertex (int32), min_no_unit_vectors,
// max_no_unit_vectors (float32 each).
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "Source/Sliders/KYBodySliderBase.h"

#include <utility>
#include <vector>

class KYBodySliderSkeleton : public KYBodySliderBase
{
public:
    using KYBodySliderBase::KYBodySliderBase;
    using KYBodySliderBase::update_slider_from_shape_vector;

    // Takes both skeletons' bone vectors and a copy of origin; the anchor is
    // the first joint that moves least between them (-1 for a target
    // without joints). The offset, masks and value are left as they are.
    void set(const BodySculpting::Skeleton& origin, const BodySculpting::Skeleton& target, double lo, double hi);

    // ((E - O) . D) / |D|^2 for the bone vectors E of the shape's skeleton;
    // 0 when D has no length, the sizes do not fit or the quotient
    // overflows.
    double project_onto_mean_target_axis(const HLXVisionLib::VArray& shape) const;
    // -lo / (hi - lo), or 0.5 when lo = hi.
    double inq_reset_position() const;

    SliderKind inq_kind() const override { return SLIDER_KIND_SKELETON; }
    // The value becomes (t - lo) / (hi - lo) clipped to [0, 1]; mask and
    // offset are not used. Then the children.
    void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask) override;
    // Records the value and moves the skeleton to lo + value (hi - lo) unit
    // vectors.
    HLXVisionLib::VArray update_shape_vector_from_slider(const HLXVisionLib::VArray& shape, double value) override;
    // target_edge_vectors - origin_edge_vectors.
    HLXVisionLib::VArray inq_direction_vector() const override;
    // lo and hi times factor; children are left alone.
    void moderate(double factor) override;
    void reset_slider() override;
    void write_to_stream(ZWStream& stream) const override;
    void read_from_stream(ZRStream& stream) override;

    HLXVisionLib::VArray inq_shape_vector_at(const HLXVisionLib::VArray& shape, double value) const override;
    double inq_slider_value_from_shape_vector(const HLXVisionLib::VArray& shape) const override;

    BodySculpting::Skeleton origin_skeleton;
    HLXVisionLib::VArray origin_edge_vectors;
    HLXVisionLib::VArray target_edge_vectors;
    int anchor_vertex = -1;
    double min_no_unit_vectors = -1.0;
    double max_no_unit_vectors = 1.0;

private:
    // The joint indices of each bone of origin_skeleton, from and to.
    void index_bones();
    // D's squared length; 0 when O and T do not have one value per bone
    // coordinate.
    double inq_direction_norm_squared() const;
    // The shape's bone vectors, flat x, y; false when the shape is too short
    // for the skeleton's joints.
    bool shape_edge_vectors(const HLXVisionLib::VArray& shape, std::vector<double>* e) const;
    bool inq_moves(const HLXVisionLib::VArray& shape) const;

    std::vector<std::pair<int, int>> bone_joints;
};

// A new skeleton slider made by name, or null when names is not empty and
// lacks the name. The caller owns it.
KYBodySliderSkeleton* create_skeleton_slider(const HLXVisionLib::VString& name,
                                             const HLXVisionLib::VStringVector& names,
                                             KYBodySliderControlBase* control);
