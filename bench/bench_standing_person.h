// The benchmarks' standing person: the test body's sixteen joints (a figure
// about 150 x 530 pixels at scale 1) scaled and moved right, with its curve
// sets laid out from their own statistics and every curve fully visible.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>
#include <vector>

namespace benchperson {

// Every joint at (left + scale x, scale y).
inline std::unique_ptr<BodySculpting::BodyModel> standing_person(double scale = 1.0, double left = 0.0)
{
    using HLXVisionLib::VPoint2D;
    std::vector<VPoint2D> standing = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    for (VPoint2D& p : standing)
        p = VPoint2D(left + scale * p.x, scale * p.y);
    auto m = std::make_unique<BodySculpting::BodyModel>(
        BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(standing)), nullptr);
    m->init_curve_sets();
    m->compute_curve_stats();
    m->update_curve_sets();
    for (BodySculpting::BodyCurve* c : m->inq_curves())
        c->reset_visibility_partition();
    return m;
}

}  // namespace benchperson
