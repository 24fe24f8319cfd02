// SkeletonRepresentationRotatedXY ("rotated_x_y"): the joints in the frame
// of the head: the reference joint (the chin) at the origin, the forehead
// on the negative x axis, lengths in whole pixels of the forehead-chin
// distance d (truncated). Then the globals c.x / w, c.y / h, d / max(w, h)
// (modelled), w / h and the head angle (carried). 37 rows.
//
// The conversion back recomputes the whole-pixel distance from the stored
// fraction, which can come out one less than on the way in (300 x (55 /
// 300) is just below 55): the joints then return scaled by (d - 1) / d
// about the chin.
#pragma once

#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

namespace BodySculpting {

class SkeletonRepresentationRotatedXY : public SkeletonRepresentationBase
{
public:
    explicit SkeletonRepresentationRotatedXY(const HLXVisionLib::VString& reference_vertex_name);
    ~SkeletonRepresentationRotatedXY() override;

    HLXVisionLib::VArray convert_vertex_data_to_representation(const HLXVisionLib::VPoint2DVec& points,
                                                                unsigned int width,
                                                                unsigned int height) const override;
    HLXVisionLib::VPoint2DVec convert_representation_to_vertex_data(const HLXVisionLib::VArray& column,
                                                                    unsigned int width,
                                                                    unsigned int height) const override;
    unsigned int inq_column_length() const override { return 37; }

    // p' = R(-angle)(p - centre) / distance, built as Sim(-angle,
    // max(w, h) / distance, 0) after Sim(0, 1 / max(w, h), -centre / max(w,
    // h)).
    static HLXVisionLib::VTransform2DSim calculate_normalise_transform(unsigned int width, unsigned int height,
                                                                       const HLXVisionLib::VPoint2D& centre,
                                                                       unsigned int distance, double angle);
    using SkeletonRepresentationBase::calculate_normalise_transform;

    const HLXVisionLib::VString& inq_reference_vertex_name() const { return reference_vertex_name; }

private:
    HLXVisionLib::VString reference_vertex_name;
};

}  // namespace BodySculpting
