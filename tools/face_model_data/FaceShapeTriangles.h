// FaceShapeTriangles: the template triangles of a face model, the
// constrained Delaunay triangulation of its mean shape with the head
// outline forced in as edges. The triangles tile the points' convex hull;
// each is given as three point indices, counter-clockwise in the model's
// bottom-up frame (positive area with y up).
//
// Pure computation: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

namespace FaceModelData {

class FaceShapeTriangles
{
public:
    // The triangles of points, outline a closed chain of point indices
    // (last back to first; may be empty). False with a warning and no
    // triangles when there are fewer than three points, a point is unset
    // or not finite, two points lie within 1e-6 of each other, all points
    // are on one line, an outline index is out of range or repeats one
    // next to it, or the outline crosses itself.
    static bool s_triangulate(const HLXVisionLib::VPoint2DVec& points, const std::vector<int>& outline,
                              std::vector<int>* corners);
};

}  // namespace FaceModelData
