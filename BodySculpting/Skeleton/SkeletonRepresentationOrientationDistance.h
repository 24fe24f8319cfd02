// SkeletonRepresentationOrientationDistance ("orientation_distance"): in the
// normalised frame, the head turned upright and scaled to unit length about
// a point O beyond the chin (as far from it as the forehead); each joint
// then as the cosine and sine of its direction from O and its distance. The
// globals: the head length r0 and w / h (modelled), then O and the head
// angle (carried). 53 rows.
#pragma once

#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

namespace BodySculpting {

class SkeletonRepresentationOrientationDistance : public SkeletonRepresentationBase
{
public:
    SkeletonRepresentationOrientationDistance();
    ~SkeletonRepresentationOrientationDistance() override;

    HLXVisionLib::VArray convert_vertex_data_to_representation(const HLXVisionLib::VPoint2DVec& points,
                                                                unsigned int width,
                                                                unsigned int height) const override;
    HLXVisionLib::VPoint2DVec convert_representation_to_vertex_data(const HLXVisionLib::VArray& column,
                                                                    unsigned int width,
                                                                    unsigned int height) const override;
    unsigned int inq_column_length() const override { return 53; }
};

}  // namespace BodySculpting
