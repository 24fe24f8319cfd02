// FaceShapeProcrustes: the generalised Procrustes alignment of face shapes
// (one point set, P points each, picture pixels with y down) and their mean,
// put into the face model's frame: bottom-up pixels of a width x height
// picture (the cheek map's 768 x 960), the mean shape's bounding box
// centred in it and filling the given fraction of it.
//
// Each shape is centred on its centroid and scaled to unit size (root of
// the summed squared coordinates); the mean starts as the first shape. Each
// pass turns every shape onto the mean (the least-squares rotation, no
// reflection, no scaling), takes their average, scales it to unit size and
// turns it onto the first shape, so that the first face fixes the
// orientation. The passes stop when the mean moves less than 1e-13 (or
// after 200). The aligned shapes and the mean then go through the same
// frame map: flip y, scale, shift.
//
// Pure computation: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

namespace FaceModelData {

class FaceShapeProcrustes
{
public:
    struct Frame {
        double width = 768.0;
        double height = 960.0;
        // Share of the frame's width and height the mean shape's bounding
        // box may fill at most.
        double fill = 0.8;
    };

    // A map of picture pixels into the frame: (a x + b y + tx, c x + d y + ty).
    struct Similarity {
        double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;
        HLXVisionLib::VPoint2D apply(const HLXVisionLib::VPoint2D& p) const
        {
            return HLXVisionLib::VPoint2D(a * p.x + b * p.y + tx, c * p.x + d * p.y + ty);
        }
    };

    // Aligns the shapes; false with a warning (and nothing kept) when there
    // are none, they differ in length, hold fewer than two points, an unset
    // or non-finite point, all points of a shape coincide, or the frame is
    // not positive with a fill in (0, 1].
    bool align(const std::vector<HLXVisionLib::VPoint2DVec>& shapes, const Frame& frame);

    // The mean shape (E14) in the frame; empty before a successful align.
    const HLXVisionLib::VPoint2DVec& inq_mean() const { return mean; }
    // The aligned shapes in the frame, in input order.
    const std::vector<HLXVisionLib::VPoint2DVec>& inq_aligned() const { return aligned; }
    // Per shape, in input order, the map of its picture into the frame that
    // takes it onto its aligned shape (for carrying the face's masks into
    // the frame): a rotation, a uniform scale and the flip of y.
    const std::vector<Similarity>& inq_transforms() const { return transforms; }
    // Passes the last align took.
    int inq_no_passes() const { return passes; }

private:
    HLXVisionLib::VPoint2DVec mean;
    std::vector<HLXVisionLib::VPoint2DVec> aligned;
    std::vector<Similarity> transforms;
    int passes = 0;
};

}  // namespace FaceModelData
