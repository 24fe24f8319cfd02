// SkeletonRepresentationXY ("x_y"): the normalised x and y of every joint,
// then the aspect ratio w / h (modelled). 33 rows.
#pragma once

#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

namespace BodySculpting {

class SkeletonRepresentationXY : public SkeletonRepresentationBase
{
public:
    SkeletonRepresentationXY();
    ~SkeletonRepresentationXY() override;

    HLXVisionLib::VArray convert_vertex_data_to_representation(const HLXVisionLib::VPoint2DVec& points,
                                                                unsigned int width,
                                                                unsigned int height) const override;
    // The rows before the modelled globals, as (x, y) pairs.
    HLXVisionLib::VPoint2DVec convert_representation_to_vertex_data(const HLXVisionLib::VArray& column,
                                                                    unsigned int width,
                                                                    unsigned int height) const override;
    unsigned int inq_column_length() const override { return 33; }
};

}  // namespace BodySculpting
