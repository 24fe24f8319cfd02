// The automatic line constraints: the transformation distance against
// scipy.linalg.expm with numpy.linalg.eigvals, the local transformation
// against a numpy weighted mean of the vertex logarithms, cutting bent
// lines into pieces outside the exclusion mask, the regions the pieces
// join, merge or found (and still hold once touching regions merge), the
// line lists, the file form against fixtures
// written with Python's struct, and real lines of OpenCV's fast line
// detector on opencv-doc's building.jpg and chessboard.png under a body
// warp, at one thread and at many; the samples interpolated side by side
// against one at a time to the bit, and on messi5.jpg the three rounds
// against rounds written out with every line's full deviation, at one
// thread and at four.
#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Processing/VLineDetection.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "fuzz/fuzz_auto_line_estimator.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

VArray mat2(double a, double b, double c, double d)
{
    VArray m(2, 2);
    m.inq_data_ptr()[0] = a;
    m.inq_data_ptr()[1] = b;
    m.inq_data_ptr()[2] = c;
    m.inq_data_ptr()[3] = d;
    return m;
}

VLineSegment2D seg(double x1, double y1, double x2, double y2)
{
    return VLineSegment2D(VPoint2D(x1, y1), VPoint2D(x2, y2));
}

VLineSegment2DVec segs(std::initializer_list<VLineSegment2D> s)
{
    VLineSegment2DVec v;
    for (const VLineSegment2D& x : s)
        v.add(x);
    return v;
}

// A body in the middle of a w x h picture: 48 outline points widened by
// the push factor, and the picture's corners and edge middles held.
struct BodyScene {
    int w, h;
    VPoint2DVec mesh, cps, moved;
    std::shared_ptr<VWarpConstraintManager> manager = std::make_shared<VWarpConstraintManager>();
    std::shared_ptr<VTransform2DConstrainedMLSAff> mls;

    BodyScene(int width, int height, double spacing, double push) : w(width), h(height)
    {
        const int nx = static_cast<int>(std::floor((w - 1) / spacing)) + 1;
        const int ny = static_cast<int>(std::floor((h - 1) / spacing)) + 1;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                mesh.push_back(VPoint2D(i * spacing, j * spacing));
        const double cx = w / 2.0, cy = h / 2.0;
        for (int k = 0; k < 48; ++k) {
            const double t = 2.0 * M_PI * k / 48.0;
            const VPoint2D p(cx + 0.16 * w * std::cos(t), cy + 0.32 * h * std::sin(t));
            cps.push_back(p);
            moved.push_back(VPoint2D(cx + (p.x - cx) * (1.0 + push), p.y));
        }
        for (double fx : {0.0, 0.5, 1.0})
            for (double fy : {0.0, 0.5, 1.0})
                if (fx != 0.5 || fy != 0.5) {
                    cps.push_back(VPoint2D(fx * (w - 1), fy * (h - 1)));
                    moved.push_back(VPoint2D(fx * (w - 1), fy * (h - 1)));
                }
        mls = std::make_shared<VTransform2DConstrainedMLSAff>(manager);
        mls->set_input_control_points(cps);
        mls->set_input_mesh_points(mesh);
        mls->preprocess();
        mls->set_output_control_points(moved);
    }
};

VArray zero_mask(int w, int h)
{
    return VArray(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
}

void mask_columns(VArray* mask, int x0, int x1)
{
    for (unsigned int r = 0; r < mask->inq_no_rows(); ++r)
        for (int c = x0; c < x1; ++c)
            *mask->inq_data_ptr(r, static_cast<unsigned int>(c)) = 1.0;
}

// An estimator over the scene that treats every line as bent.
VAutomaticWarpConstraintEstimator cutting(const BodyScene& s, const VArray& mask, const VLineSegment2DVec& lines)
{
    VAutomaticWarpConstraintEstimator e(lines, mask, s.mls);
    e.deviation_threshold = -1.0;
    return e;
}

}  // namespace

TEST(VAutomaticWarpConstraintEstimatorTest, TransformationDistanceMatchesExpmAndEigvals)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const double r = 0.4, l = std::log(1.3);
    // Pairs of log matrices: stretches, shears, rotations and mixes.
    const std::vector<std::pair<VArray, VArray>> pairs{
        {mat2(l, 0, 0, 0), mat2(0, 0, 0, 0)},
        {mat2(0, 0, 0, 0), mat2(0, 0, 0, -0.7)},
        {mat2(0.2, 0.5, 0, -0.1), mat2(0, 0, 0, 0)},
        {mat2(0, -r, r, 0), mat2(0, 0, 0, 0)},
        {mat2(0.1, -r, r, 0.1), mat2(-0.05, 0, 0, 0.02)},
        {mat2(0.3, 0.2, -0.1, -0.2), mat2(0.05, -0.4, 0.3, 0.1)},
        {mat2(0.9, 1.1, 0.2, -0.6), mat2(-0.3, 0.4, 0.8, 0.5)},
        {mat2(0.25, 0.05, 0.05, 0.25), mat2(0.25, 0.05, 0.05, 0.25)},
        {mat2(0.0, 1.5, -1.5, 0.0), mat2(0.0, -1.0, 1.0, 0.3)},
        {mat2(-1.2, 0.3, 0.7, 0.4), mat2(0.6, -0.2, -0.9, 1.1)},
    };
    std::vector<VArray> arrays;
    for (const auto& p : pairs) {
        arrays.push_back(p.first);
        arrays.push_back(p.second);
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import scipy.linalg
for k in range(0, len(A), 2):
    ev = np.linalg.eigvals(scipy.linalg.expm(A[k] - A[k + 1]))
    real = [e.real for e in ev if abs(e.imag) <= 1e-12 * max(1.0, abs(e)) and e.real > 0]
    out(100.0 * sum(np.log(x) ** 2 for x in real))
)",
                                                            arrays);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), pairs.size());
    VAutomaticWarpConstraintEstimator e;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const double d = e.calculate_transformation_distance(pairs[k].first, pairs[k].second);
        EXPECT_NEAR(d, ref.rows[k][0], 1e-9 * std::max(1.0, ref.rows[k][0])) << k;
    }
    // The closed forms of the simple cases.
    EXPECT_NEAR(e.calculate_transformation_distance(pairs[0].first, pairs[0].second), 100.0 * l * l, 1e-12);
    EXPECT_EQ(e.calculate_transformation_distance(pairs[7].first, pairs[7].second), 0.0);
    // A relative rotation is no bending: its eigenvalues are complex.
    EXPECT_EQ(e.calculate_transformation_distance(pairs[3].first, pairs[3].second), 0.0);
    visiontest::Messages messages;
    EXPECT_EQ(e.calculate_transformation_distance(VArray(3, 3), mat2(0, 0, 0, 0)), 0.0);
    EXPECT_TRUE(said(messages, "both matrices must be 2 x 2"));
}

TEST(VAutomaticWarpConstraintEstimatorTest, LocalTransformationIsTheNumpyWeightedMeanOfTheVertexLogs)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    BodyScene s(200, 150, 10.0, 0.3);
    ASSERT_EQ(s.mls->inq_output_mesh_points().inq_no_points(), s.mesh.inq_no_points());
    const std::vector<VArray>& G = *s.mls->inq_p_vertex_transformations();
    const unsigned int V = s.mesh.inq_no_points();
    VArray mesh(2, V), logs(V, 4);
    for (unsigned int j = 0; j < V; ++j) {
        *mesh.inq_data_ptr(0, j) = s.mesh.inq(j).x;
        *mesh.inq_data_ptr(1, j) = s.mesh.inq(j).y;
        for (unsigned int k = 0; k < 4; ++k)
            *logs.inq_data_ptr(j, k) = G[j].inq_data_ptr()[k];
    }
    const std::vector<VPoint2D> points{VPoint2D(100, 75), VPoint2D(37.3, 12.9), VPoint2D(150, 140.5),
                                       VPoint2D(60, 70), VPoint2D(0, 0)};
    VArray P(2, static_cast<unsigned int>(points.size()));
    for (unsigned int i = 0; i < points.size(); ++i) {
        *P.inq_data_ptr(0, i) = points[i].x;
        *P.inq_data_ptr(1, i) = points[i].y;
    }
    // The manager's weight at its defaults: min(1 / d^2, 10), 10 at d = 0.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
M, G, P = A
for i in range(P.shape[1]):
    d = np.hypot(M[0] - P[0, i], M[1] - P[1, i])
    w = np.full(d.shape, 10.0)
    w[d > 0] = np.minimum(1.0 / d[d > 0] ** 2, 10.0)
    out((w[:, None] * G).sum(axis=0) / w.sum())
)",
                                                            {mesh, logs, P});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), points.size());
    VAutomaticWarpConstraintEstimator e(VLineSegment2DVec(), zero_mask(200, 150), s.mls);
    double largest = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const VArray T = e.interpolate_transformation_at_point(points[i]);
        ASSERT_EQ(T.inq_no_rows(), 2u);
        ASSERT_EQ(T.inq_no_cols(), 2u);
        for (unsigned int k = 0; k < 4; ++k) {
            EXPECT_NEAR(T.inq_data_ptr()[k], ref.rows[i][k], 1e-12) << i << " " << k;
            largest = std::max(largest, std::fabs(T.inq_data_ptr()[k]));
        }
    }
    EXPECT_GT(largest, 0.01);

    // No vertex within the cut-off: the identity's logarithm, not NaN.
    s.manager->set_weight_cut_off_distance(1e-3);
    const VArray T = e.interpolate_transformation_at_point(VPoint2D(33.3, 44.4));
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_EQ(T.inq_data_ptr()[k], 0.0);
}

// The field the deviations read: after a region is added and the warp
// redone, the vertices the region holds report the region's linear part,
// not what they had before.
TEST(VAutomaticWarpConstraintEstimatorTest, HeldVerticesReportTheirRegionsLinearPart)
{
    for (const char* type : {"Translation", "Rigid"}) {
        SCOPED_TRACE(type);
        BodyScene s(200, 150, 10.0, 0.3);
        s.mls->inq_output_mesh_points();
        const std::vector<VArray> free_logs = *s.mls->inq_p_vertex_transformations();
        auto region = box_region(200, 150, cv::Rect(50, 30, 40, 40), type);
        s.manager->add_new_constraint(region);
        s.mls->delete_null_output_mesh();
        s.mls->delete_null_output_cp_weights();
        s.mls->inq_output_mesh_points();
        const std::vector<VArray>& logs = *s.mls->inq_p_vertex_transformations();
        const VArray& mask = s.manager->inq_unconstrained_mesh_vertex_mask(s.mesh);
        double expected[4] = {0, 0, 0, 0};
        const VArray M = std::dynamic_pointer_cast<VConstrainedWarpRegionLinear>(region)->inq_M();
        ASSERT_TRUE(VArray::matrix_log_2x2(M.inq_data_ptr(), expected));
        int held = 0;
        double moved = 0.0;
        for (unsigned int i = 0; i < s.mesh.inq_no_points(); ++i) {
            if (mask.inq_data_ptr()[i] != 0.0)
                continue;
            ++held;
            for (unsigned int k = 0; k < 4; ++k) {
                EXPECT_NEAR(logs[i].inq_data_ptr()[k], expected[k], 1e-12) << i;
                moved = std::max(moved, std::fabs(free_logs[i].inq_data_ptr()[k] - expected[k]));
            }
        }
        EXPECT_GT(held, 10);
        // Before the region they were bent by the warp.
        EXPECT_GT(moved, 1e-3);
    }
}

TEST(VAutomaticWarpConstraintEstimatorTest, BentLinesBecomePiecesLongerThanTenPixels)
{
    BodyScene s(200, 150, 10.0, 0.3);
    s.mls->inq_output_mesh_points();
    struct Case {
        const char* name;
        VLineSegment2D line;
        int band_from, band_to;
        std::vector<VLineSegment2D> pieces;
    };
    const std::vector<Case> cases{
        {"twelve pixels", seg(20, 30, 32, 30), 0, 0, {seg(20, 30, 31, 30)}},
        {"ten and a half", seg(20, 30, 30.5, 30), 0, 0, {}},
        {"band in the middle", seg(20, 50, 120, 50), 55, 85, {seg(20, 50, 54, 50), seg(85, 50, 119, 50)}},
        {"short left piece", seg(50, 50, 120, 50), 59, 85, {seg(85, 50, 119, 50)}},
        {"starting outside", seg(-20, 70, 30, 70), 0, 0, {seg(0, 70, 29, 70)}},
        {"ending on the far edge", seg(180, 60, 200, 60), 0, 0, {seg(180, 60, 199, 60)}},
        {"all masked", seg(60, 50, 80, 50), 55, 85, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VArray mask = zero_mask(200, 150);
        mask_columns(&mask, c.band_from, c.band_to);
        VAutomaticWarpConstraintEstimator e = cutting(s, mask, segs({c.line}));
        const int before = s.manager->inq_no_constraints();
        e.constrain_distorted_lines();
        // Found bent, the line leaves the detected lines with or without pieces.
        EXPECT_EQ(e.inq_detected_lines().inq_size(), 0u);
        const std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
        if (c.pieces.empty()) {
            EXPECT_TRUE(groups.empty());
            EXPECT_EQ(s.manager->inq_no_constraints(), before);
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].inq_size(), c.pieces.size());
        for (size_t k = 0; k < c.pieces.size(); ++k) {
            EXPECT_NEAR(groups[0][k].point_1.x, c.pieces[k].point_1.x, 1e-9);
            EXPECT_NEAR(groups[0][k].point_1.y, c.pieces[k].point_1.y, 1e-9);
            EXPECT_NEAR(groups[0][k].point_2.x, c.pieces[k].point_2.x, 1e-9);
            EXPECT_NEAR(groups[0][k].point_2.y, c.pieces[k].point_2.y, 1e-9);
        }
        ASSERT_EQ(s.manager->inq_no_constraints(), before + 1);
        const auto region = s.manager->inq_constraint(before);
        EXPECT_FALSE(region->inq_manual_constraint_flag());
        EXPECT_TRUE(region->inq_transformation_type() == VString("Translation"));
        EXPECT_EQ(region->inq_width(), 200);
        EXPECT_EQ(region->inq_height(), 150);
        EXPECT_TRUE(region->inq_constraint_lines() == groups[0]);
        s.manager->remove_all_automatic_constraints();
    }
}

TEST(VAutomaticWarpConstraintEstimatorTest, ADeviationEqualToTheThresholdLeavesTheLine)
{
    BodyScene s(200, 150, 10.0, 0.3);
    s.mls->inq_output_mesh_points();
    const VLineSegment2D line = seg(40, 20, 160, 130);
    VAutomaticWarpConstraintEstimator e(segs({line}), zero_mask(200, 150), s.mls);
    const double d = e.calculate_maximum_transformation_deviation_along_line(line);
    ASSERT_GT(d, 0.0);
    e.deviation_threshold = d;
    e.constrain_distorted_lines();
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 1u);
    EXPECT_TRUE(e.inq_constrained_lines().empty());
    e.deviation_threshold = std::nextafter(d, 0.0);
    e.constrain_distorted_lines();
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 0u);
    EXPECT_EQ(e.inq_constrained_lines().size(), 1u);
    // Outside the picture nothing is sampled: no deviation.
    EXPECT_EQ(e.calculate_maximum_transformation_deviation_along_line(seg(300, 10, 400, 90)), 0.0);
    EXPECT_EQ(e.calculate_maximum_transformation_deviation_along_line(seg(1e300, 0, -1e300, 5)), 0.0);
}

TEST(VAutomaticWarpConstraintEstimatorTest, LineSetDistancesScoreGapAndTurn)
{
    VAutomaticWarpConstraintEstimator e;
    const VLineSegment2DVec a = segs({seg(0, 0, 100, 0)});
    const double c3 = std::cos(3.0 * M_PI / 180.0), s3 = std::sin(3.0 * M_PI / 180.0);
    EXPECT_NEAR(e.calculate_distance_between_line_segment_vecs(a, segs({seg(0, 20, 100, 20)})), 20.0, 1e-12);
    const double turned = e.calculate_distance_between_line_segment_vecs(a, segs({seg(0, 20, 100 * c3, 20 + 100 * s3)}));
    EXPECT_NEAR(turned, 20.0 + 10000.0 * (1.0 - c3) * (1.0 - c3), 1e-9);
    EXPECT_NEAR(turned, 20.02, 0.005);
    EXPECT_NEAR(e.calculate_distance_between_line_segment_vecs(a, segs({seg(50, 20, 50, 120)})), 10020.0, 1e-9);
    EXPECT_EQ(e.calculate_distance_between_line_segment_vecs(a, segs({seg(50, -5, 50, 5)})), 0.0);
    // The nearest pair wins; nothing to compare scores the far value.
    EXPECT_NEAR(e.calculate_distance_between_line_segment_vecs(a, segs({seg(50, 200, 50, 300), seg(0, 30, 100, 30)})),
                30.0, 1e-12);
    EXPECT_EQ(e.calculate_distance_between_line_segment_vecs(a, VLineSegment2DVec()),
              VAutomaticWarpConstraintEstimator::NO_METRIC);
    e.set_angle_penalty(0.0);
    EXPECT_NEAR(e.calculate_distance_between_line_segment_vecs(a, segs({seg(50, 20, 50, 120)})), 20.0, 1e-12);
}

TEST(VAutomaticWarpConstraintEstimatorTest, PiecesJoinCrossedBrushesNearLinesOrMergeNearRegions)
{
    BodyScene s(200, 150, 10.0, 0.3);
    VAutomaticWarpConstraintEstimator e(VLineSegment2DVec(), zero_mask(200, 150), s.mls);
    auto brushed = box_region(200, 150, cv::Rect(80, 60, 20, 20), "Rigid");
    auto near_a = line_region(200, 150, VPoint2D(10, 10), VPoint2D(60, 10), "Translation");
    auto near_b = line_region(200, 150, VPoint2D(10, 40), VPoint2D(60, 40), "Translation");
    near_b->set_manual_constraint_flag(false);
    s.manager->add_new_constraint(brushed);
    s.manager->add_new_constraint(near_a);
    s.manager->add_new_constraint(near_b);

    // Crossing a brushed pixel: 0, whatever the direction.
    const VLineSegment2DVec across = segs({seg(90, 20, 90, 140)});
    EXPECT_EQ(e.calculate_metric_between_lines_and_constraint(brushed, across), 0.0);
    EXPECT_EQ(e.calculate_metric_between_lines_and_constraint(brushed, segs({seg(95, 65, 140, 140)})), 0.0);
    // Passing by: the line distance (a brush without lines: nothing near).
    EXPECT_EQ(e.calculate_metric_between_lines_and_constraint(brushed, segs({seg(150, 20, 150, 140)})),
              VAutomaticWarpConstraintEstimator::NO_METRIC);
    EXPECT_NEAR(e.calculate_metric_between_lines_and_constraint(near_a, segs({seg(10, 25, 60, 25)})), 15.0, 1e-12);

    e.add_constrained_line_segments(across);
    EXPECT_EQ(s.manager->inq_no_constraints(), 3);
    EXPECT_TRUE(brushed->inq_constraint_lines() == across);

    // Between the two line regions: both merge, with all their lines.
    const VLineSegment2DVec between = segs({seg(12, 25, 58, 25)});
    e.add_constrained_line_segments(between);
    ASSERT_EQ(s.manager->inq_no_constraints(), 2);
    EXPECT_EQ(s.manager->inq_constraint(0), brushed);
    const auto merged = s.manager->inq_constraint(1);
    EXPECT_NE(merged, near_a);
    EXPECT_NE(merged, near_b);
    EXPECT_TRUE(merged->inq_constraint_lines() ==
                near_a->inq_constraint_lines() + near_b->inq_constraint_lines() + between);
    EXPECT_TRUE(merged->inq_manual_constraint_flag());

    // Near the merged region only: its lines grow.
    const VLineSegment2DVec below = segs({seg(10, 55, 60, 55)});
    e.add_constrained_line_segments(below);
    ASSERT_EQ(s.manager->inq_no_constraints(), 2);
    EXPECT_EQ(s.manager->inq_constraint(1)->inq_constraint_lines().inq_size(), 4u);

    // Far from everything: a new automatic region.
    const VLineSegment2DVec far = segs({seg(150, 130, 190, 131)});
    e.add_constrained_line_segments(far);
    ASSERT_EQ(s.manager->inq_no_constraints(), 3);
    EXPECT_FALSE(s.manager->inq_constraint(2)->inq_manual_constraint_flag());
    EXPECT_TRUE(s.manager->inq_constraint(2)->inq_constraint_lines() == far);
    const std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_TRUE(groups[1] == between);
    EXPECT_TRUE(groups[3] == far);
}

// The program merges touching regions after every estimate. Two pieces a
// pixel apart but at right angles found regions of their own (the angle
// term keeps them apart), which then touch and merge: the merged region
// must still hold both, and every piece the estimator counts as
// constrained must be held by some region, or the line it came from stays
// bent and is never looked at again.
TEST(VAutomaticWarpConstraintEstimatorTest, RegionsMergedAfterTheRoundKeepEveryPieceHeld)
{
    BodyScene s(200, 150, 10.0, 0.3);
    s.mls->inq_output_mesh_points();
    // Pieces end a pixel before their line's end: across's at (80, 20).
    const VLineSegment2D across = seg(20, 20, 81, 20), down = seg(81, 10, 81, 60), far = seg(20, 130, 90, 131);
    const VLineSegment2D beside = seg(150, 40, 150, 110), next = seg(151, 109, 190, 109);
    VAutomaticWarpConstraintEstimator e = cutting(s, zero_mask(200, 150), segs({across, down, far, beside, next}));
    e.constrain_distorted_lines();
    ASSERT_EQ(e.inq_constrained_lines().size(), 5u);
    ASSERT_EQ(s.manager->inq_no_constraints(), 5) << "each piece should found a region of its own";
    s.manager->merge_overlapping_constraints();
    // across and down touch, beside and next touch, far stands alone.
    ASSERT_EQ(s.manager->inq_no_constraints(), 3);
    std::vector<VLineSegment2D> held;
    for (const auto& region : s.manager->inq_constraints()) {
        for (const VLineSegment2D& l : region->inq_constraint_lines())
            held.push_back(l);
        EXPECT_FALSE(region->inq_manual_constraint_flag());
    }
    size_t pieces = 0;
    for (const VLineSegment2DVec& group : e.inq_constrained_lines())
        for (const VLineSegment2D& piece : group) {
            ++pieces;
            EXPECT_EQ(std::count(held.begin(), held.end(), piece), 1)
                << "piece (" << piece.point_1.x << ", " << piece.point_1.y << ") - (" << piece.point_2.x << ", "
                << piece.point_2.y << ") is held by " << std::count(held.begin(), held.end(), piece) << " regions";
        }
    EXPECT_EQ(pieces, 5u);
    EXPECT_EQ(held.size(), pieces);
    // The members' lines in their order: the first member's, then the other's.
    bool pair_found = false;
    for (const auto& region : s.manager->inq_constraints())
        if (region->inq_constraint_lines().inq_size() == 2 && region->inq_constraint_lines()[1].point_1.x == 81.0) {
            pair_found = true;
            EXPECT_EQ(region->inq_constraint_lines()[0].point_1.x, 20.0);
        }
    EXPECT_TRUE(pair_found);
}

TEST(VAutomaticWarpConstraintEstimatorTest, LineListsAddRemoveAndReset)
{
    VAutomaticWarpConstraintEstimator e;
    e.set_detected_lines(segs({seg(0, 0, 10, 10)}));
    e.add_lines(segs({seg(1, 1, 2, 2), seg(3, 3, 4, 4)}));
    ASSERT_EQ(e.inq_constrained_lines().size(), 2u);
    BodyScene s(120, 90, 10.0, 0.2);
    e.set_transform(s.mls);
    e.set_exclusion_mask(zero_mask(120, 90));
    e.add_constrained_line_segments(segs({seg(20, 20, 40, 20), seg(50, 20, 80, 20)}));
    e.add_constrained_line_segments(segs({seg(3, 3, 4, 4), seg(20, 60, 90, 62)}));
    ASSERT_EQ(e.inq_constrained_lines().size(), 4u);
    // A line in two groups leaves both; a group left empty goes.
    e.remove_lines(segs({seg(3, 3, 4, 4), seg(7, 7, 8, 8)}));
    std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[0] == segs({seg(1, 1, 2, 2)}));
    EXPECT_TRUE(groups[2] == segs({seg(20, 60, 90, 62)}));
    // Groups come back as whole lines, first point to last point.
    e.reset_constrained_lines();
    EXPECT_TRUE(e.inq_constrained_lines().empty());
    EXPECT_TRUE(e.inq_detected_lines() ==
                segs({seg(0, 0, 10, 10), seg(1, 1, 2, 2), seg(20, 20, 80, 20), seg(20, 60, 90, 62)}));
    e.add_lines(segs({seg(5, 5, 6, 6)}));
    e.set_detected_lines(segs({seg(9, 9, 1, 1)}));
    EXPECT_TRUE(e.inq_constrained_lines().empty());
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 1u);
    EXPECT_EQ(e.inq_transformation_pointer(), s.mls);
}

TEST(VAutomaticWarpConstraintEstimatorTest, SmallHelpersAndTheImageField)
{
    VAutomaticWarpConstraintEstimator e;
    // Points further than 0.7 of the largest distance from the segment.
    const VPoint2DVec points(VPoint2D(0, 1), VPoint2D(5, 10), VPoint2D(5, 8), VPoint2D(20, 2));
    const VArray w = e.calculate_weight_points_to_line(seg(0, 0, 20, 0), points);
    ASSERT_EQ(w.inq_no_rows(), 4u);
    EXPECT_EQ(w.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(w.inq_data_ptr()[1], 1.0);
    EXPECT_EQ(w.inq_data_ptr()[2], 1.0);
    EXPECT_EQ(w.inq_data_ptr()[3], 0.0);
    // Anti-parallel neighbours are joined end to end; parallel ones are not.
    const VLineSegment2DVec joined =
        e.calculate_connecting_segments(segs({seg(0, 0, 50, 0)}), segs({seg(60, 5, 10, 5), seg(0, 9, 50, 9)}));
    EXPECT_TRUE(joined == segs({seg(0, 0, 10, 5), seg(50, 0, 60, 5)}));
    EXPECT_EQ(e.calculate_connecting_segments(segs({seg(0, 0, 50, 0)}), segs({seg(10, 5, 60, 5)})).inq_size(), 0u);
    EXPECT_EQ(e.calculate_connecting_segments(segs({seg(0, 0, 50, 0)}), segs({seg(60, 40, 10, 40)})).inq_size(), 0u);

    // More vertices than one block of the vertex loop (2048).
    BodyScene s(120, 100, 2.0, 0.3);
    ASSERT_GT(s.mesh.inq_no_points(), 2048u);
    s.mls->inq_output_mesh_points();
    e.set_transform(s.mls);
    e.set_exclusion_mask(zero_mask(120, 100));
    const VArray field = e.interpolate_transformation_across_image();
    ASSERT_EQ(field.inq_no_rows(), 100u);
    ASSERT_EQ(field.inq_no_cols(), 120u);
    ASSERT_EQ(field.inq_no_layers(), 4u);
    for (const VPoint2D& p : {VPoint2D(7, 5), VPoint2D(0, 0), VPoint2D(119, 99), VPoint2D(60, 44)}) {
        const VArray T = e.interpolate_transformation_at_point(p);
        for (unsigned int k = 0; k < 4; ++k)
            EXPECT_EQ(*field.inq_data_ptr(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x), k),
                      T.inq_data_ptr()[k]);
    }
}

TEST(VAutomaticWarpConstraintEstimatorTest, WithoutAWarpNothingHappens)
{
    visiontest::Messages messages;
    VAutomaticWarpConstraintEstimator e(segs({seg(0, 0, 50, 50)}), zero_mask(60, 60), nullptr);
    e.deviation_threshold = -1.0;
    EXPECT_EQ(e.add_constraints().inq_no_points(), 0u);
    e.constrain_distorted_lines();
    e.add_constrained_line_segments(segs({seg(0, 0, 50, 50)}));
    EXPECT_EQ(e.calculate_maximum_transformation_deviation_along_line(seg(0, 0, 50, 50)), 0.0);
    EXPECT_EQ(e.interpolate_transformation_at_point(VPoint2D(3, 3)).inq_sum_all(), 0.0);
    EXPECT_EQ(e.interpolate_transformation_across_image().inq_no_elements(), 0u);
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 1u);
    EXPECT_TRUE(e.inq_constrained_lines().empty());
    EXPECT_TRUE(said(messages, "there is no constrained warp with a constraint manager"));
    // A warp whose output was never computed has no per-vertex field yet.
    BodyScene s(60, 60, 10.0, 0.2);
    e.set_transform(s.mls);
    e.constrain_distorted_lines();
    EXPECT_TRUE(said(messages, "the warp has no per-vertex transformations of its mesh"));
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 1u);
}

namespace {

// Bytes of a little-endian estimator record written by Python's struct.
QByteArray python_fixture()
{
    const std::string script = R"(
import struct, sys
def point(x, y): return struct.pack('<ddi', x, y, 1)
def segs(s): return struct.pack('<i', len(s)) + b''.join(point(*a) + point(*b) for a, b in s)
mask = [[0, 1, 0, 0], [0, 0, 2.5, 0], [1, 0, 0, 0]]
out = struct.pack('<i', 5) + struct.pack('<5i', 4, 3, 1, 1, 1)
out += b''.join(struct.pack('<d', v) for row in mask for v in row)
groups = [[((1, 2), (3, 4))], [((5, 6), (7, 8)), ((7, 8), (9, 10.5))]]
out += struct.pack('<i', len(groups)) + b''.join(segs(g) for g in groups)
out += segs([((-1.5, 0), (20, 30.25))])
out += struct.pack('<d', 12.5)
sys.stdout.write(out.hex())
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {"-c", QString::fromStdString(script)});
    if (r.code != 0)
        return QByteArray();
    return QByteArray::fromHex(QByteArray::fromStdString(r.out));
}

}  // namespace

TEST(VAutomaticWarpConstraintEstimatorTest, FileFormMatchesAStructWrittenFixture)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python");
    const QByteArray fixture = python_fixture();
    ASSERT_EQ(fixture.size(), 4 + 20 + 96 + 4 + (4 + 40) + (4 + 80) + (4 + 40) + 8);
    kytest::ScratchDir dir;
    const std::string in = dir.file("in.bin"), out = dir.file("out.bin");
    ASSERT_TRUE(visiontest::put_file_bytes(in, fixture));
    VAutomaticWarpConstraintEstimator e;
    {
        VFile f(VString(in.c_str()), VFile::READ);
        ASSERT_TRUE(e.read(&f));
    }
    const VArray mask = e.inq_exclusion_mask();
    ASSERT_EQ(mask.inq_no_rows(), 3u);
    ASSERT_EQ(mask.inq_no_cols(), 4u);
    EXPECT_EQ(*mask.inq_data_ptr(0, 1), 1.0);
    EXPECT_EQ(*mask.inq_data_ptr(1, 2), 2.5);
    EXPECT_EQ(*mask.inq_data_ptr(2, 0), 1.0);
    EXPECT_EQ(mask.inq_sum_all(), 4.5);
    const std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0] == segs({seg(1, 2, 3, 4)}));
    EXPECT_TRUE(groups[1] == segs({seg(5, 6, 7, 8), seg(7, 8, 9, 10.5)}));
    EXPECT_TRUE(e.inq_detected_lines() == segs({seg(-1.5, 0, 20, 30.25)}));
    EXPECT_EQ(e.deviation_threshold, 12.5);
    {
        VFile f(VString(out.c_str()), VFile::WRITE);
        ASSERT_TRUE(e.write(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(out), fixture);
}

TEST(VAutomaticWarpConstraintEstimatorTest, ShortOrOversizedFilesKeepWhatWasReadBefore)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python");
    const QByteArray fixture = python_fixture();
    ASSERT_FALSE(fixture.isEmpty());
    kytest::ScratchDir dir;
    const std::string path = dir.file("cut.bin");
    const int after_mask = 4 + 20 + 96, after_groups = after_mask + 4 + 44 + 84, after_lines = after_groups + 44;
    visiontest::Messages quiet;
    for (int n = 0; n < fixture.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(visiontest::put_file_bytes(path, fixture.left(n)));
        VAutomaticWarpConstraintEstimator e(segs({seg(0, 0, 1, 1)}), zero_mask(2, 2), nullptr);
        e.add_lines(segs({seg(4, 4, 5, 5)}));
        e.deviation_threshold = 3.0;
        VFile f(VString(path.c_str()), VFile::READ);
        EXPECT_FALSE(e.read(&f));
        EXPECT_EQ(e.inq_exclusion_mask().inq_no_rows(), n >= after_mask ? 3u : 2u);
        EXPECT_EQ(e.inq_constrained_lines().size(), n >= after_groups ? 2u : 1u);
        EXPECT_TRUE(e.inq_detected_lines() == (n >= after_lines ? segs({seg(-1.5, 0, 20, 30.25)}) : segs({seg(0, 0, 1, 1)})));
        EXPECT_EQ(e.deviation_threshold, 3.0);
    }
    // Counts far beyond the bytes left are refused before anything is made.
    for (int offset : {after_mask, after_mask + 4, after_groups}) {
        QByteArray huge = fixture;
        const char big[4] = {'\xff', '\xff', '\xff', '\x7f'};
        huge.replace(offset, 4, big, 4);
        ASSERT_TRUE(visiontest::put_file_bytes(path, huge));
        VAutomaticWarpConstraintEstimator e;
        VFile f(VString(path.c_str()), VFile::READ);
        EXPECT_FALSE(e.read(&f)) << offset;
    }
    // A mask of three dimensions is no exclusion mask.
    VAutomaticWarpConstraintEstimator e;
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        ASSERT_TRUE(f.write(VArray(2, 3, 2)));
    }
    VFile f(VString(path.c_str()), VFile::READ);
    EXPECT_FALSE(e.read(&f));
    EXPECT_EQ(e.inq_exclusion_mask().inq_no_elements(), 0u);
}

namespace {

// Lines of 40 pixels or more from OpenCV's fast line detector.
VLineSegment2DVec fast_lines(const cv::Mat& grey)
{
    std::vector<cv::Vec4f> found;
    cv::ximgproc::createFastLineDetector()->detect(grey, found);
    VLineSegment2DVec lines;
    for (const cv::Vec4f& l : found)
        if (std::hypot(l[2] - l[0], l[3] - l[1]) >= 40.0)
            lines.add(seg(l[0], l[1], l[2], l[3]));
    return lines;
}

struct RealRun {
    size_t found = 0, constrained = 0;
    // The largest deviation of all lines, and of the constrained ones,
    // before the first round and under the final warp.
    double before = 0, after = 0, constrained_before = 0, constrained_after = 0;
    VLineSegment2DVec bent;
    std::vector<VLineSegment2DVec> groups;
    VPoint2DVec output;
};

// Three rounds as add_constraints runs them, with every line's deviation
// measured before each round; then the same through add_constraints.
RealRun run_real(const std::string& path, double spacing, double threshold)
{
    RealRun run;
    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    // The chessboard, 3723 x 3595, at a quarter of its size.
    if (!grey.empty() && grey.cols > 2000)
        cv::resize(cv::Mat(grey), grey, cv::Size(), 0.25, 0.25, cv::INTER_AREA);
    EXPECT_FALSE(grey.empty()) << path;
    if (grey.empty())
        return run;
    const VLineSegment2DVec lines = fast_lines(grey);
    run.found = lines.inq_size();
    VArray mask = zero_mask(grey.cols, grey.rows);
    const unsigned int top = static_cast<unsigned int>(0.45 * grey.rows), bottom = static_cast<unsigned int>(0.55 * grey.rows);
    for (unsigned int r = top; r < bottom; ++r)
        for (unsigned int c = 0; c < mask.inq_no_cols(); ++c)
            *mask.inq_data_ptr(r, c) = 1.0;

    BodyScene s(grey.cols, grey.rows, spacing, 0.35);
    VAutomaticWarpConstraintEstimator e(lines, mask, s.mls);
    e.deviation_threshold = threshold;
    for (int round = 0; round < 3; ++round) {
        s.mls->inq_output_mesh_points();
        const VLineSegment2DVec examined = e.inq_detected_lines();
        std::vector<double> d(examined.inq_size());
        for (unsigned int i = 0; i < examined.inq_size(); ++i) {
            d[i] = e.calculate_maximum_transformation_deviation_along_line(examined[i]);
            if (round == 0)
                run.before = std::max(run.before, d[i]);
        }
        const size_t groups_before = e.inq_constrained_lines().size();
        e.constrain_distorted_lines();
        // Exactly the lines measured above the threshold left.
        VLineSegment2DVec kept;
        for (unsigned int i = 0; i < examined.inq_size(); ++i)
            if (!(d[i] > threshold)) {
                kept.add(examined[i]);
            } else {
                run.bent.add(examined[i]);
                run.constrained_before = std::max(run.constrained_before, d[i]);
            }
        EXPECT_TRUE(e.inq_detected_lines() == kept) << "round " << round;
        // Every new piece lies on a line that left, outside the mask.
        const std::vector<VLineSegment2DVec> groups = e.inq_constrained_lines();
        for (size_t g = groups_before; g < groups.size(); ++g)
            for (const VLineSegment2D& piece : groups[g]) {
                EXPECT_GT(piece.inq_length(), 10.0);
                bool on_bent = false;
                for (unsigned int i = 0; i < examined.inq_size(); ++i)
                    if (d[i] > threshold && examined[i].inq_dist(piece.point_1, false, false) < 1e-6 &&
                        examined[i].inq_dist(piece.point_2, false, false) < 1e-6)
                        on_bent = true;
                EXPECT_TRUE(on_bent);
                for (double t = 0.0; t <= piece.inq_length(); t += 0.5) {
                    const VPoint2D p = piece.inq_point_at_prop_along(t / piece.inq_length());
                    EXPECT_FALSE(p.y > top + 1e-6 && p.y < bottom - 1e-6) << p.x << " " << p.y;
                }
                for (const VPoint2D& end : {piece.point_1, piece.point_2})
                    EXPECT_EQ(*mask.inq_data_ptr(static_cast<unsigned int>(end.y), static_cast<unsigned int>(end.x)),
                              0.0);
            }
        s.manager->linear_regions_changed();
        s.mls->delete_null_output_mesh();
        s.mls->delete_null_output_cp_weights();
    }
    const VPoint2DVec& out = s.mls->inq_output_mesh_points();
    run.groups = e.inq_constrained_lines();
    run.constrained = lines.inq_size() - e.inq_detected_lines().inq_size();
    for (const VLineSegment2D& l : lines)
        run.after = std::max(run.after, e.calculate_maximum_transformation_deviation_along_line(l));
    for (const VLineSegment2D& l : run.bent)
        run.constrained_after = std::max(run.constrained_after, e.calculate_maximum_transformation_deviation_along_line(l));
    run.output = out;

    // The same three rounds through add_constraints on a fresh warp.
    BodyScene fresh(grey.cols, grey.rows, spacing, 0.35);
    VAutomaticWarpConstraintEstimator again(lines, mask, fresh.mls);
    again.deviation_threshold = threshold;
    const VPoint2DVec final_mesh = again.add_constraints();
    EXPECT_TRUE(again.inq_constrained_lines() == run.groups);
    EXPECT_TRUE(final_mesh == out);
    EXPECT_EQ(final_mesh.inq_no_points(), s.mesh.inq_no_points());
    for (unsigned int i = 0; i < final_mesh.inq_no_points(); ++i)
        EXPECT_TRUE(std::isfinite(final_mesh.inq(i).x) && std::isfinite(final_mesh.inq(i).y)) << i;
    return run;
}

}  // namespace

TEST(VAutomaticWarpConstraintEstimatorTest, RealLinesOfTwoPicturesAtOneThreadAndMany)
{
    const struct {
        const char* name;
        double spacing, threshold;
        // Lines bent only by the first round's constraints are caught later.
        bool caught_later;
    } pictures[] = {{"building.jpg", 20.0, 1.0, false}, {"chessboard.png", 25.0, 0.3, true}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::string path = visiontest::opencv_sample(picture.name);
        KYTEST_REQUIRE(!path.empty(), "opencv-doc is not installed");
        const int threads = omp_get_max_threads();
        omp_set_num_threads(1);
        const RealRun one = run_real(path, picture.spacing, picture.threshold);
        omp_set_num_threads(threads);
        const RealRun many = run_real(path, picture.spacing, picture.threshold);
        EXPECT_GT(one.found, 0u);
        EXPECT_GT(one.constrained, 0u);
        EXPECT_LT(one.constrained, one.found);
        EXPECT_GT(one.before, picture.threshold);
        EXPECT_TRUE(one.groups == many.groups);
        EXPECT_TRUE(one.output == many.output);
        EXPECT_EQ(one.constrained, many.constrained);
        if (picture.caught_later) {
            EXPECT_GT(one.constrained_before, one.before);
        }
        std::printf("%s: %zu lines of 40 px or more, %zu found bent, %zu groups of pieces; largest deviation of all "
                    "lines %.4g before, %.4g after; of the bent lines %.4g before, %.4g after\n",
                    picture.name, one.found, one.constrained, one.groups.size(), one.before, one.after,
                    one.constrained_before, one.constrained_after);
    }
}

// A stored mask of 200 x 150 x 1 x 5 x 0 holds no pixel: read, it is no
// mask, so a bent line of the file leaves no piece and no region (found by
// the line estimator harness: the mask kept its 200 x 150 size and cutting
// the line read its missing pixels).
TEST(VAutomaticWarpConstraintEstimatorTest, AStoredMaskOfNoPixelsIsNoMask)
{
    QByteArray file;
    auto put_int = [&file](int v) { file.append(reinterpret_cast<const char*>(&v), 4); };
    auto put_point = [&file, &put_int](double x, double y) {
        file.append(reinterpret_cast<const char*>(&x), 8);
        file.append(reinterpret_cast<const char*>(&y), 8);
        put_int(1);
    };
    put_int(5);
    for (int d : {200, 150, 1, 5, 0})
        put_int(d);
    put_int(0);  // no constrained groups
    put_int(1);  // one detected line across the body's side
    put_point(20.0, 50.0);
    put_point(120.0, 50.0);
    const double threshold = -1.0;
    file.append(reinterpret_cast<const char*>(&threshold), 8);
    ASSERT_EQ(file.size(), 4 + 20 + 4 + 4 + 40 + 8);
    kytest::ScratchDir dir;
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("no_pixels.bin"), file));
    VAutomaticWarpConstraintEstimator e;
    {
        VFile f(VString(dir.file("no_pixels.bin").c_str()), VFile::READ);
        ASSERT_TRUE(e.read(&f));
    }
    EXPECT_FALSE(e.inq_has_exclusion_mask());
    EXPECT_EQ(static_cast<unsigned long long>(e.inq_exclusion_mask_rows()) * e.inq_exclusion_mask_cols(), 0u);
    ASSERT_EQ(e.inq_detected_lines().inq_size(), 1u);
    BodyScene s(200, 150, 10.0, 0.3);
    s.mls->inq_output_mesh_points();
    e.set_transform(s.mls);
    const int before = s.manager->inq_no_constraints();
    e.constrain_distorted_lines();
    EXPECT_EQ(e.inq_detected_lines().inq_size(), 0u);
    EXPECT_TRUE(e.inq_constrained_lines().empty());
    EXPECT_EQ(s.manager->inq_no_constraints(), before);
}

TEST(VAutomaticWarpConstraintEstimatorCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    visiontest::Messages quiet;
    kytest::ScratchDir dir;
    const int files = visiontest::replay_fuzz_inputs("fuzz_auto_line_estimator", [&](const QByteArray& b) {
        fuzz_auto_line_estimator_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("a.bin"),
                                     dir.file("b.bin"));
    });
    EXPECT_GT(files, 0);
}

// --- The mask as a shared byte map ----------------------------------------------------------------

namespace {

// A 150 x 200 byte map: columns 55 to 84 excluded with 1, a block of 7s at
// rows 100-109, columns 130-139, and the array of the same values.
std::shared_ptr<VImage> band_map(VArray* values)
{
    auto map = std::make_shared<VImage>(150u, 200u);
    *values = zero_mask(200, 150);
    for (unsigned int r = 0; r < 150; ++r)
        for (unsigned int c = 0; c < 200; ++c) {
            const unsigned char v = (c >= 55 && c < 85) ? 1 : (r >= 100 && r < 110 && c >= 130 && c < 140) ? 7 : 0;
            *map->inq_data_ptr(r, c) = v;
            *values->inq_data_ptr(r, c) = v;
        }
    return map;
}

QByteArray written(const VAutomaticWarpConstraintEstimator& e, const std::string& path)
{
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        if (!e.write(&f))
            return QByteArray();
    }
    return visiontest::file_bytes(path);
}

}  // namespace

TEST(VAutomaticWarpConstraintEstimatorTest, AByteMapCutsWritesAndReadsAsTheArrayOfItsValues)
{
    VArray values;
    const std::shared_ptr<VImage> map = band_map(&values);
    const std::vector<VLineSegment2D> lines{seg(20, 50, 120, 50), seg(50, 30, 120, 30), seg(-20, 70, 30, 70),
                                            seg(100, 105, 170, 105), seg(180, 60, 200, 60), seg(60, 20, 80, 20)};
    // Two scenes, the same lines: one estimator on the array, one on the map.
    BodyScene sa(200, 150, 10.0, 0.3), sb(200, 150, 10.0, 0.3);
    sa.mls->inq_output_mesh_points();
    sb.mls->inq_output_mesh_points();
    VAutomaticWarpConstraintEstimator by_array = cutting(sa, values, segs({}));
    VAutomaticWarpConstraintEstimator by_map = cutting(sb, VArray(), segs({}));
    by_map.set_exclusion_map(map);
    VLineSegment2DVec all;
    for (const VLineSegment2D& l : lines)
        all.add(l);
    by_array.set_detected_lines(all);
    by_map.set_detected_lines(all);
    EXPECT_EQ(by_map.inq_exclusion_mask_rows(), 150u);
    EXPECT_EQ(by_map.inq_exclusion_mask_cols(), 200u);
    EXPECT_TRUE(by_map.inq_has_exclusion_mask());
    by_array.constrain_distorted_lines();
    by_map.constrain_distorted_lines();
    const std::vector<VLineSegment2DVec> ga = by_array.inq_constrained_lines(), gb = by_map.inq_constrained_lines();
    // The band and the block of 7s cut the lines: pieces on both sides.
    ASSERT_GE(ga.size(), 4u);
    ASSERT_EQ(gb.size(), ga.size());
    for (size_t k = 0; k < ga.size(); ++k)
        EXPECT_TRUE(gb[k] == ga[k]) << k;
    EXPECT_EQ(sb.manager->inq_no_constraints(), sa.manager->inq_no_constraints());
    // The array it gives, and its file form, are the array estimator's.
    const VArray given = by_map.inq_exclusion_mask();
    ASSERT_EQ(given.inq_no_rows(), 150u);
    ASSERT_EQ(given.inq_no_cols(), 200u);
    ASSERT_EQ(given.inq_no_elements(), values.inq_no_elements());
    EXPECT_EQ(given.inq_sum_all(), 30.0 * 150.0 + 7.0 * 100.0);
    for (unsigned int i = 0; i < values.inq_no_elements(); ++i)
        ASSERT_EQ(given.inq_data_ptr()[i], values.inq_data_ptr()[i]) << i;
    kytest::ScratchDir dir;
    const QByteArray from_array = written(by_array, dir.file("array.bin"));
    ASSERT_EQ(from_array.size(), 4 + 20 + 8 * 150 * 200 + 4 + [&] {
        int n = 0;
        for (const VLineSegment2DVec& g : ga)
            n += 4 + 40 * static_cast<int>(g.inq_size());
        return n;
    }() + 4 + 40 * static_cast<int>(by_array.inq_detected_lines().inq_size()) + 8);
    EXPECT_TRUE(written(by_map, dir.file("map.bin")) == from_array);
    // Read back, the mask is an array again with the same values.
    VAutomaticWarpConstraintEstimator back;
    {
        VFile f(VString(dir.file("map.bin").c_str()), VFile::READ);
        ASSERT_TRUE(back.read(&f));
    }
    EXPECT_EQ(back.inq_exclusion_map(), nullptr);
    EXPECT_EQ(back.inq_exclusion_mask().inq_sum_all(), values.inq_sum_all());
    EXPECT_TRUE(written(back, dir.file("back.bin")) == from_array);
}

TEST(VAutomaticWarpConstraintEstimatorTest, CopiesShareTheByteMapAndAnArrayReplacesIt)
{
    VArray values;
    const std::shared_ptr<VImage> map = band_map(&values);
    VAutomaticWarpConstraintEstimator e;
    EXPECT_FALSE(e.inq_has_exclusion_mask());
    e.set_exclusion_map(map);
    ASSERT_EQ(e.inq_exclusion_map().get(), map.get());
    const VAutomaticWarpConstraintEstimator copy(e);
    EXPECT_EQ(copy.inq_exclusion_map().get(), map.get());
    VAutomaticWarpConstraintEstimator assigned;
    assigned = copy;
    EXPECT_EQ(assigned.inq_exclusion_map().get(), map.get());
    EXPECT_EQ(map.use_count(), 4);
    // An array in its place lets the map go.
    e.set_exclusion_mask(zero_mask(3, 2));
    EXPECT_EQ(e.inq_exclusion_map(), nullptr);
    EXPECT_EQ(e.inq_exclusion_mask_rows(), 2u);
    EXPECT_EQ(e.inq_exclusion_mask_cols(), 3u);
    EXPECT_EQ(map.use_count(), 3);
    VArray moved = zero_mask(5, 4);
    assigned.set_exclusion_mask(std::move(moved));
    EXPECT_EQ(assigned.inq_exclusion_map(), nullptr);
    EXPECT_EQ(assigned.inq_exclusion_mask_rows(), 4u);
    EXPECT_EQ(map.use_count(), 2);
    // No map, and a map of three layers, leave no mask; the latter warns.
    VAutomaticWarpConstraintEstimator none(copy);
    none.set_exclusion_map(nullptr);
    EXPECT_FALSE(none.inq_has_exclusion_mask());
    EXPECT_EQ(none.inq_exclusion_mask_cols(), 0u);
    EXPECT_EQ(none.inq_exclusion_mask().inq_no_elements(), 0u);
    visiontest::Messages messages;
    none.set_exclusion_map(std::make_shared<VImage>(4u, 5u, 3u));
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_FALSE(none.inq_has_exclusion_mask());
    EXPECT_EQ(none.inq_exclusion_map(), nullptr);
    EXPECT_EQ(none.inq_exclusion_mask().inq_no_elements(), 0u);
}

// --- The rounds against the rule of the full deviation ----------------------------------------------

namespace {

// The lines of a photograph as the application finds them: the detector
// at its application settings, similar lines joined.
VLineSegment2DVec application_lines(const cv::Mat& grey)
{
    VLineDetection detector;
    detector.set_application_settings();
    VLineSegment2DVec lines;
    detector.detect_lines(VArray(VImage(grey.data, static_cast<unsigned int>(grey.rows),
                                        static_cast<unsigned int>(grey.cols), 1u)),
                          &lines, nullptr);
    return VLineDetection::join_similar_detected_lines(lines, 40.0, 0.17452);
}

// The scene's body ellipse (grown by 4 pixels) as the exclusion mask.
VArray body_mask(const BodyScene& s)
{
    cv::Mat inside = cv::Mat::zeros(s.h, s.w, CV_8UC1);
    cv::ellipse(inside, cv::Point(s.w / 2, s.h / 2), cv::Size(static_cast<int>(0.16 * s.w * 1.35) + 4,
                                                              static_cast<int>(0.32 * s.h) + 4),
                0.0, 0.0, 360.0, cv::Scalar(1), cv::FILLED);
    VArray mask = zero_mask(s.w, s.h);
    for (int r = 0; r < s.h; ++r)
        for (int c = 0; c < s.w; ++c)
            *mask.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = inside.at<uchar>(r, c);
    return mask;
}

// The pieces of a line outside the mask, written out: its points at whole
// pixel steps from the first end, runs of free pixels between their first
// and last point, kept when longer than ten pixels.
VLineSegment2DVec free_pieces(const VLineSegment2D& line, const VArray& mask)
{
    VLineSegment2DVec pieces;
    const double w = mask.inq_no_cols(), h = mask.inq_no_rows();
    const double dx = line.point_2.x - line.point_1.x, dy = line.point_2.y - line.point_1.y;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double vx = dx / L, vy = dy / L;
    int run = 0;
    VPoint2D first, last;
    auto close_run = [&] {
        if (run >= 2 && std::sqrt((last.x - first.x) * (last.x - first.x) + (last.y - first.y) * (last.y - first.y)) > 10.0)
            pieces.add(VLineSegment2D(first, last));
        run = 0;
    };
    for (double t = 0.0; t <= std::ceil(L) - 1.0; t += 1.0) {
        const VPoint2D p(line.point_1.x + t * vx, line.point_1.y + t * vy);
        if (!(p.x >= 0.0 && p.y >= 0.0 && p.x < w && p.y < h))
            continue;
        if (*mask.inq_data_ptr(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x)) != 0.0) {
            close_run();
        } else {
            (run == 0 ? first : last) = p;
            ++run;
        }
    }
    close_run();
    return pieces;
}

struct Estimate {
    std::vector<VLineSegment2DVec> groups;
    VLineSegment2DVec unbent;
    std::vector<VLineSegment2DVec> region_lines;
    VPoint2DVec mesh;
};

Estimate estimate_of(const VAutomaticWarpConstraintEstimator& e, const BodyScene& s)
{
    Estimate out;
    out.groups = e.inq_constrained_lines();
    out.unbent = e.inq_detected_lines();
    for (const auto& region : s.manager->inq_constraints())
        out.region_lines.push_back(region->inq_constraint_lines());
    out.mesh = s.mls->inq_output_mesh_points();
    return out;
}

// Three rounds in which a line is bent when the largest distance of any
// two of its samples' transformations exceeds the threshold, each measured
// in full; a round after one that constrained nothing is left out.
Estimate full_deviation_rounds(const VLineSegment2DVec& lines, const VArray& mask, double threshold, double push,
                               int w, int h)
{
    BodyScene s(w, h, 12.0, push);
    VAutomaticWarpConstraintEstimator e(VLineSegment2DVec(), mask, s.mls);
    e.deviation_threshold = threshold;
    VLineSegment2DVec left = lines;
    std::vector<VLineSegment2DVec> groups;
    bool changed = true;
    for (int round = 0; round < 3; ++round) {
        if (changed) {
            s.mls->inq_output_mesh_points();
            const size_t before = e.inq_constrained_lines().size();
            VLineSegment2DVec unbent;
            for (const VLineSegment2D& line : left) {
                if (!(e.calculate_maximum_transformation_deviation_along_line(line) > threshold)) {
                    unbent.add(line);
                    continue;
                }
                const VLineSegment2DVec pieces = free_pieces(line, mask);
                double total = 0.0;
                for (const VLineSegment2D& p : pieces)
                    total += p.inq_length();
                if (total > 10.0)
                    e.add_constrained_line_segments(pieces);
            }
            left = unbent;
            changed = e.inq_constrained_lines().size() != before;
        }
        s.manager->linear_regions_changed();
        s.mls->delete_null_output_mesh();
        s.mls->delete_null_output_cp_weights();
    }
    Estimate out = estimate_of(e, s);
    out.unbent = left;
    return out;
}

}  // namespace

TEST(VAutomaticWarpConstraintEstimatorTest, ManySamplesInterpolateToTheBitsOfOne)
{
    BodyScene s(240, 160, 12.0, 0.3);
    s.mls->inq_output_mesh_points();
    const VArray mask = zero_mask(s.w, s.h);
    VPoint2DVec points;
    for (int k = 0; k < 37; ++k)
        points.push_back(VPoint2D(3.7 + 6.1 * k, 150.0 - 3.9 * k));
    // On mesh vertices (a zero distance takes the cap), off the picture.
    points.push_back(s.mesh.inq(0));
    points.push_back(s.mesh.inq(17));
    points.push_back(VPoint2D(-400.0, 900.0));
    const struct {
        const char* name;
        CONSTRAINED_MLS_WEIGHT_FUNCTIONS function;
        double a, cut_off;
    } weights[] = {{"inverse square", CONSTRAINED_MLS_INVERSE_POWER, 1.0, 1000000.0},
                   {"inverse square cut at 30 px", CONSTRAINED_MLS_INVERSE_POWER, 1.0, 30.0},
                   {"inverse fourth power", CONSTRAINED_MLS_INVERSE_POWER, 2.0, 1000000.0},
                   {"gaussian", CONSTRAINED_MLS_GAUSSIAN, 20.0, 1000000.0}};
    for (const auto& weight : weights) {
        SCOPED_TRACE(weight.name);
        s.manager->set_weight_function(weight.function);
        s.manager->set_weight_function_parameter(weight.a);
        s.manager->set_weight_cut_off_distance(weight.cut_off);
        VAutomaticWarpConstraintEstimator e(VLineSegment2DVec(), mask, s.mls);
        const VArray many = e.interpolate_transformation_at_points(points);
        ASSERT_EQ(many.inq_no_rows(), points.inq_no_points());
        ASSERT_EQ(many.inq_no_cols(), 4u);
        int moving = 0;
        for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
            const VArray one = e.interpolate_transformation_at_point(points.inq(k));
            for (unsigned int c = 0; c < 4; ++c)
                EXPECT_EQ(*many.inq_data_ptr(k, c), one.inq_data_ptr()[c]) << "point " << k << " element " << c;
            moving += one.inq_data_ptr()[0] != 0.0;
        }
        // The warp moves the points: the comparison is not one of zeros.
        EXPECT_GT(moving, 30);
    }
}

// The weight power set to 2 after the scene's preprocessing, then
// preprocess and the same output points again: the local transformations
// are those of the calling order that drops the preprocessing first, and
// the warp moves them (they were all the identity's logarithm when the
// coefficients of the first power met the weights of the second).
TEST(VAutomaticWarpConstraintEstimatorTest, AWeightPowerSetAfterThePreprocessingStillBends)
{
    BodyScene forgot(240, 160, 12.0, 0.3), dropped(240, 160, 12.0, 0.3);
    forgot.manager->set_weight_function_parameter(2.0);
    forgot.mls->preprocess();
    forgot.mls->set_output_control_points(forgot.moved);
    forgot.mls->inq_output_mesh_points();
    dropped.manager->set_weight_function_parameter(2.0);
    dropped.mls->delete_null_output_mesh();
    dropped.mls->delete_null_output_cp_weights();
    dropped.mls->preprocess();
    dropped.mls->set_output_control_points(dropped.moved);
    dropped.mls->inq_output_mesh_points();
    const VArray mask = zero_mask(forgot.w, forgot.h);
    VPoint2DVec points;
    for (int k = 0; k < 37; ++k)
        points.push_back(VPoint2D(3.7 + 6.1 * k, 150.0 - 3.9 * k));
    const VArray a = VAutomaticWarpConstraintEstimator(VLineSegment2DVec(), mask, forgot.mls)
                         .interpolate_transformation_at_points(points);
    const VArray b = VAutomaticWarpConstraintEstimator(VLineSegment2DVec(), mask, dropped.mls)
                         .interpolate_transformation_at_points(points);
    ASSERT_EQ(a.inq_no_rows(), points.inq_no_points());
    ASSERT_EQ(b.inq_no_rows(), points.inq_no_points());
    int moving = 0;
    for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
        for (unsigned int c = 0; c < 4; ++c)
            EXPECT_EQ(*a.inq_data_ptr(k, c), *b.inq_data_ptr(k, c)) << "point " << k << " element " << c;
        moving += *a.inq_data_ptr(k, 0) != 0.0;
    }
    EXPECT_GT(moving, 30);
}

TEST(VAutomaticWarpConstraintEstimatorTest, MessiRoundsHoldTheLinesTheFullDeviationHoldsAtOneAndFourThreads)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "opencv-doc is not installed");
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    const VLineSegment2DVec lines = application_lines(grey);
    ASSERT_GT(lines.inq_size(), 20u);
    const VArray mask = body_mask(BodyScene(grey.cols, grey.rows, 12.0, 0.3));
    const int threads = omp_get_max_threads();
    // The slider's threshold at its middle and a larger one under a strong
    // widening, and a slight widening measured below the range in which
    // samples are first compared through their bound.
    const struct {
        double threshold, push;
    } cases[] = {{0.05, 0.3}, {0.5, 0.3}, {2e-7, 1e-4}};
    for (const auto& c : cases) {
        const double threshold = c.threshold;
        SCOPED_TRACE(threshold);
        const Estimate expected = full_deviation_rounds(lines, mask, threshold, c.push, grey.cols, grey.rows);
        EXPECT_GT(expected.groups.size(), 0u);
        EXPECT_GT(expected.unbent.inq_size(), 0u);
        for (int team : {1, 4}) {
            SCOPED_TRACE(team);
            omp_set_num_threads(team);
            BodyScene s(grey.cols, grey.rows, 12.0, c.push);
            VAutomaticWarpConstraintEstimator e(lines, mask, s.mls);
            e.deviation_threshold = threshold;
            const VPoint2DVec mesh = e.add_constraints();
            omp_set_num_threads(threads);
            const Estimate got = estimate_of(e, s);
            EXPECT_TRUE(got.groups == expected.groups);
            EXPECT_TRUE(got.unbent == expected.unbent);
            EXPECT_TRUE(got.region_lines == expected.region_lines);
            EXPECT_TRUE(got.mesh == expected.mesh);
            EXPECT_TRUE(mesh == expected.mesh);
        }
        std::printf("messi5.jpg at %g: %u lines, %zu groups held, %u left\n", threshold, lines.inq_size(),
                    expected.groups.size(), expected.unbent.inq_size());
    }
}
