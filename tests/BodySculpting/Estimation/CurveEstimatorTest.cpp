// The curve estimator's dynamic program against an exhaustive search over
// every path that moves at most one row between columns, its tie rules on
// hand-made tables, and the fit of a person's curves to curve maps whose
// ridges lie at known offsets from the bones.
#include "BodySculpting/Estimation/CurveEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

VArray table(const std::vector<std::vector<double>>& rows)
{
    VArray a(unsigned(rows.size()), unsigned(rows[0].size()));
    for (unsigned r = 0; r < rows.size(); ++r)
        for (unsigned c = 0; c < rows[r].size(); ++c)
            *a.inq_data_ptr(r, c) = rows[r][c];
    return a;
}

std::vector<int> rows_of(const VArray& path)
{
    std::vector<int> v;
    for (unsigned i = 0; i < path.inq_no_elements(); ++i)
        v.push_back(int(path.inq_data_ptr()[i]));
    return v;
}

// The best total over every path of single-row steps.
double brute_force_best(const VArray& a, double penalty)
{
    const int R = int(a.inq_no_rows()), X = int(a.inq_no_cols());
    double best = -std::numeric_limits<double>::infinity();
    std::function<void(int, int, double)> walk = [&](int x, int r, double total) {
        total += *a.inq_data_ptr(unsigned(r), unsigned(x));
        if (x == X - 1) {
            best = std::max(best, total);
            return;
        }
        for (int d = -1; d <= 1; ++d)
            if (r + d >= 0 && r + d < R)
                walk(x + 1, r + d, total + (d != 0 ? penalty : 0.0));
    };
    for (int r = 0; r < R; ++r)
        walk(0, r, 0.0);
    return best;
}

double path_total(const VArray& a, const std::vector<int>& rows, double penalty)
{
    double total = 0;
    for (size_t x = 0; x < rows.size(); ++x) {
        total += *a.inq_data_ptr(unsigned(rows[x]), unsigned(x));
        if (x > 0 && rows[x] != rows[x - 1])
            total += penalty;
    }
    return total;
}

}  // namespace

TEST(CurveEstimatorDynamicProgram, EqualsTheExhaustiveSearch)
{
    std::mt19937 gen(11);
    for (int trial = 0; trial < 200; ++trial) {
        const unsigned R = 1 + gen() % 5, X = 1 + gen() % 6;
        // Small integers, so that ties are frequent.
        VArray a(R, X);
        for (unsigned i = 0; i < R * X; ++i)
            a.inq_data_ptr()[i] = double(gen() % 4);
        const double penalty = (trial % 2) ? -1.0 : -0.5;
        VArray path;
        const VArray values = do_dp(path, a, penalty);
        ASSERT_EQ(path.inq_no_elements(), X);
        const std::vector<int> rows = rows_of(path);
        for (unsigned x = 0; x < X; ++x) {
            ASSERT_GE(rows[x], 0);
            ASSERT_LT(rows[x], int(R));
            if (x > 0) {
                EXPECT_LE(std::abs(rows[x] - rows[x - 1]), 1);
            }
            EXPECT_EQ(values.inq_data_ptr()[x], *a.inq_data_ptr(unsigned(rows[x]), x));
        }
        EXPECT_DOUBLE_EQ(path_total(a, rows, penalty), brute_force_best(a, penalty)) << "trial " << trial;
    }
}

TEST(CurveEstimatorDynamicProgram, TieRules)
{
    struct Case {
        const char* what;
        std::vector<std::vector<double>> a;
        double penalty;
        std::vector<int> path;
    } cases[] = {
        {"flat: row 0 throughout", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, -0.025, {0, 0, 0}},
        {"one column: its first maximum", {{1}, {3}, {3}}, -1, {1}},
        // Column 1 row 1 is reached from rows 0, 1 and 2 with equal scores:
        // the lower row number wins.
        {"middle row: the lower row wins", {{2, 0}, {1, 5}, {2, 0}}, 1, {0, 1}},
        {"middle row: the row itself beats the one above it", {{0, 0}, {2, 5}, {1, 0}}, 1, {1, 1}},
        // Row 0 reached from rows 0 and 1 with equal scores: row 1 wins.
        {"row 0: the row below wins", {{2, 5}, {1, 0}}, 1, {1, 0}},
        // The last row reached from itself and the row above equally: itself.
        {"last row: the row itself wins", {{1, 0}, {2, 5}}, 1, {1, 1}},
        {"steps of one row only", {{9, 0, 0}, {0, 0, 0}, {0, 0, 9}}, -0.025, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VArray path;
        do_dp(path, table(c.a), c.penalty);
        EXPECT_EQ(rows_of(path), c.path);
    }
    // More than 256 rows or an empty table: warnings and empty answers.
    VArray path;
    EXPECT_EQ(do_dp(path, VArray(257, 3), -0.025).inq_no_elements(), 0u);
    EXPECT_EQ(path.inq_no_elements(), 0u);
    EXPECT_EQ(do_dp(path, VArray(), -0.025).inq_no_elements(), 0u);
    // Cells that are not numbers count as the floor.
    VArray with_nan = table({{1, 1}, {0, 0}});
    *with_nan.inq_data_ptr(0, 1) = std::numeric_limits<double>::quiet_NaN();
    do_dp(path, with_nan, -0.025);
    EXPECT_EQ(rows_of(path), (std::vector<int>{0, 1}));
}

// Curve maps with a ridge along each curve's initial outline, moved out by a
// known offset: the fitted curves move towards the ridge. Maps of the wrong layer
// count keep the initial curves.
TEST(CurveEstimator, FollowsRidgesAtKnownOffsets)
{
    bodyfit::BuiltDataFolder data;
    CurveEstimator estimator(VString(kytest::data_dir().c_str()), 8, 0.0);
    const PersonPose person = bodyfit::standing_person(VPoint2D(20, 4, true), 6.0);
    VPoint2DVec joints;
    for (const VPoint2D& j : person.joints)
        joints.push_back(j);
    auto model = std::make_shared<BodyModel>();
    model->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
    model->inq_face()->set_female(false);
    estimator.initialise_curves(model);
    model->update_curve_sets();
    const unsigned curves = CurveEstimator::inq_no_curves(*model);
    ASSERT_GT(curves, 0u);

    // The initial outline points of every curve (cells), and maps whose
    // layer k peaks on curve k's points pushed 1.5 cells away from its bone.
    const unsigned W = 48, H = 56;
    VArray maps(H, W, curves);
    maps += -3;
    std::vector<VPoint2DVec> targets;
    unsigned k = 0;
    for (BodyCurveSet* set : model->inq_curve_sets())
        for (unsigned j = 0; j < set->inq_no_curves(); ++j, ++k) {
            BodyCurve* c = set->inq_curve(j);
            VPoint2DVec pts;
            const int n = c->inq_no_splines();
            for (double t = 0; t <= n; t += 0.05) {
                const VPoint2D on = c->inq_curve_posn_in_image(t);
                const VPoint2D bone = c->inq_bone_posn_in_image(t);
                const VPoint2D out = bone + (on - bone) * (1.0 + 1.5 / std::max(1e-9, on.inq_dist(bone)));
                pts.push_back(out);
            }
            targets.push_back(pts);
            for (unsigned r = 0; r < H; ++r)
                for (unsigned col = 0; col < W; ++col) {
                    // The map is read at the model point plus half a cell.
                    const VPoint2D cell(col - 0.5, r - 0.5);
                    double d = 1e9;
                    for (unsigned i = 0; i < pts.inq_no_points(); ++i)
                        d = std::min(d, cell.inq_dist(pts[i]));
                    *maps.inq_data_ptr(r, col, k) = std::max(-3.0, 3 - d * d);
                }
        }
    const VRect valid(VPoint2D(W * 4.0, H * 4.0, true), W * 8.0, H * 8.0, 0);
    estimator.estimate_curves(HLXVisionLib::VImage(H * 8, W * 8, 3), maps, valid, model);
    EXPECT_EQ(estimator.inq_map_scale(), 1.0);
    k = 0;
    int checked = 0;
    double total = 0;
    for (BodyCurveSet* set : model->inq_curve_sets())
        for (unsigned j = 0; j < set->inq_no_curves(); ++j, ++k) {
            BodyCurve* c = set->inq_curve(j);
            const int n = c->inq_no_splines();
            for (int t = 0; t <= n; t += 5) {
                const VPoint2D p = c->inq_curve_posn_in_image(t);
                double d = 1e9;
                for (unsigned i = 0; i < targets[k].inq_no_points(); ++i)
                    d = std::min(d, p.inq_dist(targets[k][i]));
                // The positioner's curve model blends the handed points with
                // its prior: every curve moves well towards the ridge 1.5
                // cells out.
                EXPECT_LT(d, 1.4) << "curve " << k << " at " << t;
                total += d;
                ++checked;
            }
        }
    EXPECT_GT(checked, 10);
    EXPECT_LT(total / checked, 1.25);

    // Wrong layer count: the curves as initialised (a warning).
    auto fresh = std::make_shared<BodyModel>();
    fresh->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
    fresh->inq_face()->set_female(false);
    estimator.estimate_curves(HLXVisionLib::VImage(H * 8, W * 8, 3), maps.inq_layers(0, 2), valid, fresh);
    auto initial = std::make_shared<BodyModel>();
    initial->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
    initial->inq_face()->set_female(false);
    estimator.initialise_curves(initial);
    ASSERT_EQ(fresh->inq_no_curve_sets(), initial->inq_no_curve_sets());
    for (unsigned s = 0; s < fresh->inq_no_curve_sets(); ++s)
        for (unsigned j = 0; j < fresh->inq_curve_set(s)->inq_no_curves(); ++j)
            EXPECT_LT(fresh->inq_curve_set(s)->inq_curve(j)->inq_curve_posn_in_image(0.5).inq_dist(
                          initial->inq_curve_set(s)->inq_curve(j)->inq_curve_posn_in_image(0.5)),
                      1e-9);
}

// A curve whose positioner has no mean for it has no search width to widen:
// it keeps its initial shape, with one warning, and the fit ends.
TEST(CurveEstimator, NoSearchWidthKeepsTheInitialCurves)
{
    bodyfit::BuiltDataFolder data;
    CurveEstimator estimator(VString(kytest::data_dir().c_str()), 8, 0.0);
    const PersonPose person = bodyfit::standing_person(VPoint2D(20, 4, true), 6.0);
    VPoint2DVec joints;
    for (const VPoint2D& j : person.joints)
        joints.push_back(j);
    auto model = std::make_shared<BodyModel>();
    model->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
    ASSERT_TRUE(model->init_curve_sets());  // no statistics: no curve model
    const unsigned curves = CurveEstimator::inq_no_curves(*model);
    ASSERT_GT(curves, 0u);
    std::vector<VPoint2D> before;
    for (BodyCurveSet* set : model->inq_curve_sets())
        for (unsigned j = 0; j < set->inq_no_curves(); ++j)
            before.push_back(set->inq_curve(j)->inq_curve_posn_in_image(0.5));
    VArray maps(40, 40, curves);
    maps += 1.0;
    estimator.update_estimates(maps, VRect(), model);
    size_t i = 0;
    for (BodyCurveSet* set : model->inq_curve_sets())
        for (unsigned j = 0; j < set->inq_no_curves(); ++j, ++i) {
            const VPoint2D p = set->inq_curve(j)->inq_curve_posn_in_image(0.5);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_LT(p.inq_dist(before[i]), 1e-9) << i;
        }
}
