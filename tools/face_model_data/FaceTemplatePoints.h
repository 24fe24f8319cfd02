// FaceTemplatePoints: template geometry a face model derives from its mean
// shape in the model's bottom-up frame (y up).
//
// The head top: the shape model measures one centimetre as a twenty-fifth
// of the distance from the chin to the top of the head, so the head top is
// put on the line from the chin through the forehead where that centimetre
// makes the mean distance between the irises 6.3 cm (an adult's typical
// interpupillary distance).
//
// Outline directions: each point of the head outline (a closed chain of
// point indices) gets its outward normal, the chord from the point before
// it to the point after it turned a quarter away from the enclosed area,
// of length 16; every other point gets (0, 0).
//
// Pure functions: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

namespace FaceModelData {

class FaceTemplatePoints
{
public:
    static constexpr double head_length_cm = 25.0;
    static constexpr double iris_distance_cm = 6.3;
    static constexpr double direction_length = 16.0;

    // The head top; an unset point with a warning when a point is unset or
    // not finite, the chin and forehead or the two irises coincide.
    static HLXVisionLib::VPoint2D s_head_top(const HLXVisionLib::VPoint2D& chin,
                                             const HLXVisionLib::VPoint2D& forehead,
                                             const HLXVisionLib::VPoint2D& iris_a,
                                             const HLXVisionLib::VPoint2D& iris_b);

    // x0 y0 x1 y1 ... for all points; all zero with a warning when the
    // outline has fewer than three points, an index out of range, a point
    // that is unset or not finite, encloses no area, or a point whose
    // neighbours coincide.
    static std::vector<double> s_outline_directions(const HLXVisionLib::VPoint2DVec& points,
                                                    const std::vector<int>& outline);
};

}  // namespace FaceModelData
