// Body models for the tests: the standing person (or any skeleton) with the
// curve table's five sets, optionally laid out under the unit prior.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"

#include <gtest/gtest.h>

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

// The standing person with every set under a smooth prior of its own (so
// that no two curves are alike), a belly button, a bone order, bulges,
// hands and feet and a face flag.
inline std::unique_ptr<BodyModel> shaped_model()
{
    auto m = standing_model();
    for (unsigned int s = 0; s < 5; ++s) {
        BodySculpting::BodyCurveSet* set = m->inq_curve_set(s);
        std::vector<int> segments;
        for (BodySculpting::BodyCurve* c : set->inq_curves())
            segments.push_back(c->params.no_splines);
        HLXVisionLib::VProbModelMVarGauss g = smooth_prior(segments);
        HLXVisionLib::VArray mean = g.inq_mean() + (0.05 * s);
        g.set_mean(mean);
        set->inq_curve_positioner()->set_gaussian(g);
        set->inq_curve_positioner()->copy_gaussian_to_original();
        set->inq_curve_positioner()->update_curve_set();
    }
    m->set_belly_button(VPoint2D(207.5, 341.25), true);
    std::vector<double> order;
    for (int i = 14; i >= 0; --i)
        order.push_back(i);
    m->set_bone_priorities(HLXVisionLib::VPriority(HLXVisionLib::VArray(order)));
    *m->inq_bulges() = two_bulges();
    HLXVisionLib::VContourVec limbs;
    for (int i = 0; i < 4; ++i)
        limbs.push_back(
            HLXVisionLib::VContour(VPoint2D(10.0 * i, 0), VPoint2D(10.0 * i + 5, 0), VPoint2D(10.0 * i, 5), true));
    *m->inq_hands_feet() = BodySculpting::HandsFeet(limbs);
    m->inq_face()->set_female(true);
    return m;
}

// The curves of a and b are the same curves: count, bones, sides, validity
// and knot counts, whatever their positions. The fuzz seeds are checked so:
// they were written from the test models, whose curves the fits lay and may
// lay a little differently after a change of solver.
inline void expect_same_curve_layout(const BodyModel& a, const BodyModel& b)
{
    const std::vector<BodySculpting::BodyCurve*> ca = a.inq_curves(), cb = b.inq_curves();
    ASSERT_EQ(ca.size(), cb.size());
    for (size_t i = 0; i < ca.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ca[i]->params.bone_name, cb[i]->params.bone_name);
        EXPECT_EQ(ca[i]->params.left_of_bone, cb[i]->params.left_of_bone);
        EXPECT_EQ(ca[i]->params.no_splines, cb[i]->params.no_splines);
        EXPECT_EQ(ca[i]->curve_valid, cb[i]->curve_valid);
        EXPECT_EQ(ca[i]->spline.inq_points().size(), cb[i]->spline.inq_points().size());
    }
}

// Same curve layout and shapes (knots within tol; curves not laid out have
// none), unit distances and validity.
inline void expect_same_curves(const BodyModel& a, const BodyModel& b, double tol)
{
    expect_same_curve_layout(a, b);
    const std::vector<BodySculpting::BodyCurve*> ca = a.inq_curves(), cb = b.inq_curves();
    if (ca.size() != cb.size())
        return;
    for (size_t i = 0; i < ca.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ca[i]->params.start_parameter, cb[i]->params.start_parameter, 1e-6);
        EXPECT_NEAR(ca[i]->inq_unit_distance_from_bone(), cb[i]->inq_unit_distance_from_bone(), 1e-4);
        const std::vector<HLXVisionLib::VPoint2D> ka = ca[i]->spline.inq_points(), kb = cb[i]->spline.inq_points();
        if (ka.size() != kb.size())
            continue;
        if (!ka.empty()) {
            ASSERT_EQ(static_cast<int>(ka.size()), ca[i]->params.no_splines + 1);
        }
        for (size_t k = 0; k < ka.size(); ++k) {
            EXPECT_NEAR(ka[k].x, kb[k].x, tol);
            EXPECT_NEAR(ka[k].y, kb[k].y, tol);
        }
    }
}

}  // namespace bodytest
