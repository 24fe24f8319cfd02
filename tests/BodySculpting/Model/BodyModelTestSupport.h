// Body models for the tests: the standing person (or any skeleton) with the
// curve table's five sets, optionally laid out under the unit prior.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/Skeleton.h"
#include "BodySculpting/Model/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/BodySculpting/Model/SkeletonTestSupport.h"

#include <memory>
#include <vector>

namespace bodytest {

using BodySculpting::BodyModel;

inline std::unique_ptr<BodyModel> table_model(const Skeleton& s, bool laid_out = true)
{
    auto m = std::make_unique<BodyModel>(s, nullptr);
    m->init_curve_sets();
    if (laid_out) {
        m->compute_curve_stats();
        m->update_curve_sets();
    }
    return m;
}

inline std::unique_ptr<BodyModel> standing_model(bool laid_out = true)
{
    return table_model(standing_skeleton(), laid_out);
}

// The standing person's points with the named joints moved.
inline Skeleton skeleton_with(const std::vector<std::pair<unsigned int, VPoint2D>>& moves)
{
    std::vector<VPoint2D> p = standing_points();
    for (const auto& m : moves)
        p[m.first] = m.second;
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

// A scale estimate that is not refitted: scale 100, equal proportions, the
// given foreshortening for every bone and those given for the named bones.
inline void set_foreshortening(Skeleton* s, double all, const std::vector<std::pair<int, double>>& bones)
{
    BodySculpting::SkeletonScaleEstimate est;
    est.scale = 100.0;
    est.props = HLXVisionLib::VArray::ones_array(15, 1, 1) * (1.0 / 15.0);
    est.foreshortening = HLXVisionLib::VArray::ones_array(15, 1, 1) * all;
    for (const auto& b : bones)
        est.foreshortening.inq_data_ptr()[b.first] = b.second;
    s->scale_estimate = est;
}

}  // namespace bodytest
