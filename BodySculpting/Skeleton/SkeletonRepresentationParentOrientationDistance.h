// SkeletonRepresentationParentOrientationDistance
// ("parent_orientation_distance"): along the bone tree from the forehead,
// each joint as the turn of its bone from its parent bone and the bone's
// length, in the normalised frame; the forehead as its own normalised
// position. The globals w / h and the reference angle, from the normalised
// forehead to the chin as given in image pixels (both modelled). 34 rows.
#pragma once

#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

#include <vector>

namespace BodySculpting {

class SkeletonRepresentationParentOrientationDistance : public SkeletonRepresentationBase
{
public:
    SkeletonRepresentationParentOrientationDistance();
    ~SkeletonRepresentationParentOrientationDistance() override;

    HLXVisionLib::VArray convert_vertex_data_to_representation(const HLXVisionLib::VPoint2DVec& points,
                                                                unsigned int width,
                                                                unsigned int height) const override;
    HLXVisionLib::VPoint2DVec convert_representation_to_vertex_data(const HLXVisionLib::VArray& column,
                                                                    unsigned int width,
                                                                    unsigned int height) const override;
    unsigned int inq_column_length() const override { return 34; }

    // For each child c of joint i (the skeleton's child order) whose two
    // rows are both still exactly 0: its angle from the parent bone and its
    // length, then the same below c. A joint
    // out of range, or a column or point list too short, warns (false).
    bool update_children_points_to_representation(HLXVisionLib::VArray& column, unsigned int i,
                                                  const HLXVisionLib::VPoint2DVec& points,
                                                  double parent_angle) const;
    // For each child c of joint i whose point is still unset: its position
    // from joint i, marked set, then the same below c; false as above.
    bool update_children_representation_to_points(std::vector<HLXVisionLib::VPoint2D>& points, unsigned int i,
                                                  const HLXVisionLib::VArray& column, double parent_angle) const;
};

}  // namespace BodySculpting
