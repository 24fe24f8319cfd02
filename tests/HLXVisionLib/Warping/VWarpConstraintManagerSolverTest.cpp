// The constraint solver: the mesh-to-control-point weights against numpy
// (the weight formula recomputed there from the coordinates), the cut-off,
// vertex ownership (the last region wins) against pixel ownership (the
// first wins), strengths and the unconstrained mask, what the solve writes
// for Fixed and Translation regions, the tables each notification drops,
// and the path distances through chains of linear regions.
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"

#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <omp.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

// One row per point with x first, the layout that the numpy script reads as V and P.
VArray as_array(const VPoint2DVec& p)
{
    VArray a(p.inq_no_points(), 2);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        a.inq_data_ptr()[2 * i] = p.inq(i).x;
        a.inq_data_ptr()[2 * i + 1] = p.inq(i).y;
    }
    return a;
}

// A fixed seed repeats the same points within one build, but the exact coordinates may differ
// between standard libraries. Expected values should be computed from the points and not written
// down as numbers.
VPoint2DVec random_points(unsigned int n, unsigned int seed, double w, double h)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0, w), y(0, h);
    VPoint2DVec p;
    for (unsigned int i = 0; i < n; ++i)
        p.push_back(VPoint2D(x(rng), y(rng)));
    return p;
}

}  // namespace

TEST(VWarpConstraintManagerSolver, NoRegionsWriteNothing)
{
    VWarpConstraintManager m;
    const VPoint2DVec mesh = grid(6, 4, 10.0), cps = grid(3, 2, 20.0, 3.0, 4.0);
    // Before a mesh has been seen there is no vertex map, and the strength is -1. Once the map
    // exists, a vertex without a region has strength 0, as checked below, while its index is -1 in
    // both states.
    EXPECT_EQ(m.inq_constraint_strength_at_vertex(0), -1.0);
    EXPECT_EQ(m.inq_constraint_index_at_vertex(0), -1);
    VPoint2DVec out = mesh;
    VPoint2DVec moved;
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j)
        moved.push_back(cps.inq(j) + VPoint2D(5, 5));
    // The control points move by (5, 5), yet the output must keep what it held, because the solve
    // writes only vertices that belong to a region.
    m.solve_constrained_mesh_points(cps, moved, mesh, out);
    EXPECT_EQ(out, mesh);
    // The mask holds 1 for a free vertex, so the sum over the 6 by 4 mesh is 24.
    EXPECT_EQ(m.inq_unconstrained_mesh_vertex_mask(mesh).inq_sum_all(), 24.0);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(m.inq_constraint_index_at_vertex(i), -1);
        EXPECT_EQ(m.inq_constraint_strength_at_vertex(i), 0.0);
    }
    EXPECT_TRUE(m.inq_constraint_index_map().inq_is_empty());
    visiontest::Messages messages;
    // The mesh has vertices 0 to 23, so 24 is the first index past the end.
    EXPECT_EQ(m.inq_constraint_index_at_vertex(24), -1);
    EXPECT_EQ(m.inq_constraint_strength_at_vertex(-3), -1.0);
    EXPECT_TRUE(said(messages, "vertex 24 is out of range"));
}

// W against numpy: w = min(1 / (d/s)^(2a), 10) below the cut-off, 0 at or
// beyond it, recomputed from the coordinates.
TEST(VWarpConstraintManagerSolver, WeightsMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VPoint2DVec mesh = random_points(300, 3, 600, 400), cps = random_points(40, 4, 600, 400);
    struct Setting {
        double a, s, cut_off;
    };
    // The first setting is the plain inverse square, and the second changes exponent and scale: at
    // distance 20 it gives 1 / 10^3 = 0.001. A cut-off of 1e6 has no effect, as distances here
    // stay below about 721; the third setting brings it down to 200.
    for (const Setting& st : {Setting{1.0, 1.0, 1e6}, Setting{1.5, 2.0, 1e6}, Setting{1.0, 1.0, 200.0}}) {
        SCOPED_TRACE(testing::Message() << "a " << st.a << " s " << st.s << " cut-off " << st.cut_off);
        VWarpConstraintManager m;
        m.set_weight_function_parameter(st.a);
        m.set_weight_function_scale(st.s);
        m.set_weight_cut_off_distance(st.cut_off);
        const VArray& W = m.inq_mesh_vertex_to_cp_weights(cps, mesh, false);
        ASSERT_EQ(W.inq_no_rows(), 300u);
        ASSERT_EQ(W.inq_no_cols(), 40u);
        const double setting[3] = {st.a, st.s, st.cut_off};
        // A distance of 0 divides to infinity, which the minimum turns into 10, so the script
        // silences the division warning. The cut-off comes last, so it overrides the cap.
        const arraytest::NumpyResult r = arraytest::numpy_run(R"(
V, P, S = A[0], A[1], A[2].ravel()
a, s, c = S
D = np.sqrt(((V[:, None, :] - P[None, :, :]) ** 2).sum(axis=2))
with np.errstate(divide='ignore'):
    W = np.minimum(1.0 / (D / s) ** (2 * a), 10.0)
W[D >= c] = 0.0
out(W)
)",
                                                              {as_array(mesh), as_array(cps), VArray(setting, 3u)});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        ASSERT_EQ(r.rows[0].size(), 12000u);
        double worst = 0.0;
        int zeros = 0;
        for (size_t i = 0; i < 12000; ++i) {
            const double ref = r.rows[0][i];
            // The error is relative, since the weights span many orders of magnitude. Where the
            // reference is 0, the tiny divisor makes a nonzero weight show up as a huge error.
            worst = std::max(worst, std::fabs(W.inq_data_ptr()[i] - ref) / std::max(ref, 1e-300));
            zeros += W.inq_data_ptr()[i] == 0.0;
            if (ref == 0.0) {
                EXPECT_EQ(W.inq_data_ptr()[i], 0.0);
            }
        }
        EXPECT_LT(worst, 1e-12);
        if (st.cut_off < 1e6) {
            // Proves that the shorter cut-off took effect; otherwise the third setting would test
            // nothing beyond the first.
            EXPECT_GT(zeros, 1000);
        }
    }
}

TEST(VWarpConstraintManagerSolver, ExtendedWeightsAppendTheRegionColumns)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(100, 80, cv::Rect(10, 10, 20, 20), "Rigid"));
    m.add_new_constraint(box_region(100, 80, cv::Rect(60, 30, 20, 20), "Vector"));
    const VPoint2DVec mesh = grid(11, 9, 10.0), cps = random_points(12, 9, 100, 80);
    // Held by value, since the next call asks the same manager for another form of this table and
    // could change what a reference points to.
    const VArray plain = m.inq_mesh_vertex_to_cp_weights(cps, mesh, false);
    const VArray& extended = m.inq_mesh_vertex_to_cp_weights(cps, mesh, true);
    // Twelve control points plus one column for each of the two regions.
    ASSERT_EQ(extended.inq_no_cols(), 14u);
    // This table has a row per region and a column per vertex, the transpose of the extended
    // columns, so the indices are swapped in the comparison below.
    const VArray regions = m.inq_mesh_vertex_to_constraint_weight(mesh);
    ASSERT_EQ(regions.inq_no_rows(), 2u);
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        for (unsigned int j = 0; j < 12; ++j)
            EXPECT_EQ(*extended.inq_data_ptr(i, j), *plain.inq_data_ptr(i, j));
        for (unsigned int k = 0; k < 2; ++k)
            EXPECT_EQ(*extended.inq_data_ptr(i, 12 + k), *regions.inq_data_ptr(k, i));
    }
    // Inside a region its weight is the maximum.
    EXPECT_EQ(*regions.inq_data_ptr(0, 2 * 11 + 2), 10.0);
}

TEST(VWarpConstraintManagerSolver, VerticesGoToTheLastRegionPixelsToTheFirst)
{
    VWarpConstraintManager m;
    // The first two boxes share x and y from 30 to 49, with strengths 1 and 0.5. The line region
    // runs along row 70, below both boxes.
    m.add_new_constraint(box_region(100, 80, cv::Rect(10, 10, 40, 40), "Fixed"));
    m.add_new_constraint(box_region(100, 80, cv::Rect(30, 30, 40, 40), "Translation", 0.5));
    m.add_new_constraint(line_region(100, 80, VPoint2D(5, 70), VPoint2D(95, 70), "Fixed"));
    const VPoint2DVec mesh = grid(11, 9, 10.0);
    // Called for its side effect: it builds the vertex maps that the index and strength queries
    // below read.
    m.inq_unconstrained_mesh_vertex_mask(mesh);
    auto vertex = [](int x, int y) { return y * 11 + x; };
    EXPECT_EQ(m.inq_constraint_index_at_vertex(vertex(2, 2)), 0);
    // Vertex (4, 4) lies at (40, 40) in the overlap and goes to region 1, added later. Pixel (40,
    // 40) is given to region 0 further down.
    EXPECT_EQ(m.inq_constraint_index_at_vertex(vertex(4, 4)), 1);
    EXPECT_EQ(m.inq_constraint_index_at_vertex(vertex(6, 6)), 1);
    EXPECT_EQ(m.inq_constraint_index_at_vertex(vertex(5, 7)), 2);
    EXPECT_EQ(m.inq_constraint_index_at_vertex(vertex(9, 1)), -1);
    // The overlap keeps the larger strength.
    EXPECT_EQ(m.inq_constraint_strength_at_vertex(vertex(4, 4)), 1.0);
    EXPECT_EQ(m.inq_constraint_strength_at_vertex(vertex(6, 6)), 0.5);
    const VArray& mask = m.inq_unconstrained_mesh_vertex_mask(mesh);
    // The vertex belongs to region 1 with strength 0.5, but the mask follows the larger strength
    // in the overlap, 1, and so marks it as constrained. Ownership and strength can thus come from
    // different regions.
    EXPECT_EQ(mask.inq_data_ptr()[vertex(4, 4)], 0.0);
    // A strength of 0.5 does not fully bind the vertex, so the mask still counts it as free.
    EXPECT_EQ(mask.inq_data_ptr()[vertex(6, 6)], 1.0);
    EXPECT_EQ(mask.inq_data_ptr()[vertex(9, 1)], 1.0);

    const VArray& pixels = m.inq_constraint_index_map();
    ASSERT_EQ(pixels.inq_no_rows(), 80u);
    ASSERT_EQ(pixels.inq_no_cols(), 100u);
    EXPECT_EQ(*pixels.inq_data_ptr(40, 40), 0.0);
    EXPECT_EQ(*pixels.inq_data_ptr(60, 60), 1.0);
    EXPECT_EQ(*pixels.inq_data_ptr(5, 90), -1.0);
    EXPECT_EQ(*pixels.inq_data_ptr(70, 50), 2.0);
    // Column 99 lies past the line's end at x 95, so the line claims no pixels beyond its own
    // length.
    EXPECT_EQ(*pixels.inq_data_ptr(70, 99), -1.0);
}

TEST(VWarpConstraintManagerSolver, SolveWritesTheOwnedVerticesOnly)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(200, 160, cv::Rect(20, 20, 40, 40), "Fixed"));
    m.add_new_constraint(box_region(200, 160, cv::Rect(120, 80, 40, 40), "Translation"));
    const VPoint2DVec mesh = grid(21, 17, 10.0);
    const VPoint2DVec cps = random_points(30, 11, 200, 160);
    VPoint2DVec moved;
    // The displacement across grows with x from 3 to 5, so equal shifts within the Translation
    // region show that the solve found one common movement and did not move the vertices
    // separately.
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j)
        moved.push_back(cps.inq(j) + VPoint2D(3.0 + 0.01 * cps.inq(j).x, -2.0));
    // A value no solve would produce, so a vertex that was written without having an owner stands
    // out.
    const VPoint2D far_away(-1000, -1000);
    VPoint2DVec out(static_cast<int>(mesh.inq_no_points()));
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i)
        out.set(i, far_away);
    m.solve_constrained_mesh_points(cps, moved, mesh, out);
    int fixed = 0, translated = 0;
    VPoint2D shift;
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const int k = m.inq_constraint_index_at_vertex(static_cast<int>(i));
        if (k == -1) {
            EXPECT_EQ(out.inq(i), far_away);
        } else if (k == 0) {
            EXPECT_EQ(out.inq(i), mesh.inq(i));
            ++fixed;
        } else {
            const VPoint2D d = out.inq(i) - mesh.inq(i);
            // The first vertex of the region supplies the shift that the others are measured
            // against.
            if (translated++ == 0)
                shift = d;
            EXPECT_NEAR(d.x, shift.x, 1e-9);
            EXPECT_NEAR(d.y, shift.y, 1e-9);
        }
    }
    // A box 40 wide starting at 20 ends at 59 and holds the mesh coordinates 20, 30, 40 and 50,
    // which makes 4 by 4 vertices. The second box gives 16 in the same way.
    EXPECT_EQ(fixed, 16);
    EXPECT_EQ(translated, 16);
    // The shift is the weighted mean displacement of the control points and
    // the region's own outline points, which stay: a little short of the
    // control points' own displacements (3 to 5 across, -2 down).
    EXPECT_GT(shift.x, 2.5);
    EXPECT_LT(shift.x, 5.0);
    EXPECT_LT(shift.y, -1.8);
    EXPECT_GT(shift.y, -2.0);
}

TEST(VWarpConstraintManagerSolver, StrengthJustBelowOneLeavesTheVertexToTheBlend)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(100, 80, cv::Rect(10, 10, 40, 40), "Rigid", 0.999));
    const VPoint2DVec mesh = grid(11, 9, 10.0);
    const VArray& mask = m.inq_unconstrained_mesh_vertex_mask(mesh);
    // The mask turns 0 only at full strength. At 0.999 the vertex still has region 0 as its owner
    // but is also marked free, so code that reads the mask must not take a 1 to mean that there is
    // no region.
    EXPECT_EQ(mask.inq_data_ptr()[2 * 11 + 2], 1.0);
    EXPECT_NEAR(m.inq_constraint_strength_at_vertex(2 * 11 + 2), 0.999, 1e-12);
    EXPECT_EQ(m.inq_constraint_index_at_vertex(2 * 11 + 2), 0);
}

TEST(VWarpConstraintManagerSolver, NotificationsDropTheirTables)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(100, 80, cv::Rect(10, 10, 20, 20), "Rigid"));
    m.add_new_constraint(box_region(100, 80, cv::Rect(60, 30, 20, 20), "Vector"));
    const VPoint2DVec mesh = grid(11, 9, 10.0), cps = random_points(12, 9, 100, 80);
    VWarpConstraintManagerSolver& s = m.inq_solver();
    // Fills all seven tables that present looks at, so a missing one was dropped by the
    // notification. Having one Rigid and one Vector region gives both families something to hold.
    auto build = [&] {
        s.inq_mesh_vertex_to_cp_weights(cps, mesh, false);
        s.inq_inter_linear_region_distance_matrix();
        s.inq_control_point_to_linear_region_distance_matrix(cps);
        s.inq_control_point_to_nonlinear_region_weight_matrix(cps);
        s.calculate_mesh_vertex_constraint(mesh);
        s.inq_mesh_vertex_to_constraint_distance(mesh);
        s.inq_constraint_index_map();
    };
    // Which of: W, inter-linear, cp-linear, cp-non-linear, vertex maps,
    // vertex-region distances, pixel map survive.
    auto present = [&] {
        // The cached queries hand out what is stored without building it; a query that builds on
        // demand would hide that a table had been dropped.
        return std::vector<bool>{s.inq_cached_mesh_to_cp_weights() != nullptr,
                                 s.inq_cached_inter_linear_region_distances() != nullptr,
                                 s.inq_cached_cp_to_linear_region_distances() != nullptr,
                                 s.inq_cached_cp_to_nonlinear_region_weights() != nullptr,
                                 s.inq_vertex_index_map() != nullptr && s.inq_vertex_strength_map() != nullptr,
                                 s.inq_cached_vertex_to_region_distances() != nullptr,
                                 s.inq_cached_pixel_index_map() != nullptr};
    };
    struct Case {
        const char* what;
        std::function<void()> notify;
        std::vector<bool> kept;
    };
    // The flags follow the order listed above present. New control points drop the weights and
    // both control point tables, for example, but keep the tables that depend on mesh and regions
    // alone.
    const Case cases[] = {
        {"control points", [&] { s.input_control_points_changed(); }, {0, 1, 0, 0, 1, 1, 1}},
        {"mesh", [&] { s.input_mesh_points_changed(); }, {0, 1, 1, 1, 0, 0, 1}},
        {"linear", [&] { s.linear_regions_changed(); }, {1, 0, 0, 1, 0, 0, 0}},
        {"non-linear", [&] { s.nonlinear_regions_changed(); }, {1, 1, 1, 0, 0, 0, 0}},
        {"weights", [&] { s.reset_mesh_to_cp_weights(); }, {0, 1, 1, 1, 1, 1, 1}},
        {"vertex index", [&] { s.delete_null_mesh_vertex_constraint_index(); }, {1, 1, 1, 1, 0, 0, 1}},
        {"linear with paths",
         [&] {
             // With paths on, the mesh weights also depend on the linear regions, so a linear
             // change drops them too: the first flag is 0 here and 1 in the plain linear case. The
             // flag stays set afterwards, so this case has to be the last.
             m.set_linear_region_path_flag(true);
             build();
             s.linear_regions_changed();
         },
         {0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built again for each case, so that what one notification dropped does not count against
        // the next.
        build();
        c.notify();
        EXPECT_EQ(present(), c.kept);
    }
}

// With paths a vertex reaches a control point through a chain of linear
// regions: the distance is the smaller of the direct one and the vertex's
// distance to a linear region plus that region's path distance.
TEST(VWarpConstraintManagerSolver, PathsThroughLinearRegionsShortenDistances)
{
    const VPoint2DVec mesh = grid(21, 11, 10.0);
    VPoint2DVec cps;
    // This point lies just beyond the right end of the chain, so vertices at the far left gain
    // most from going through the bars.
    cps.push_back(VPoint2D(195, 50));
    cps.push_back(VPoint2D(5, 95));
    cps.push_back(VPoint2D(100, 5));
    auto make = [&](bool path) {
        auto m = std::make_shared<VWarpConstraintManager>();
        // A chain of touching bars across the image.
        m->add_new_constraint(box_region(210, 110, cv::Rect(10, 40, 62, 20), "Rigid"));
        // Each bar is 62 wide and starts 60 after the one before, so neighbours share two columns,
        // 70 and 71 here, and passing from bar to bar adds no distance.
        m->add_new_constraint(box_region(210, 110, cv::Rect(70, 40, 62, 20), "Rigid"));
        m->add_new_constraint(box_region(210, 110, cv::Rect(130, 40, 62, 20), "Rigid"));
        m->set_linear_region_path_flag(path);
        return m;
    };
    auto direct = make(false), paths = make(true);
    const VArray W0 = direct->inq_mesh_vertex_to_cp_weights(cps, mesh, false);
    const VArray W1 = paths->inq_mesh_vertex_to_cp_weights(cps, mesh, false);
    const VArray& to_region = paths->inq_solver().inq_mesh_vertex_to_constraint_distance(mesh);
    const VArray& along = paths->inq_solver().inq_control_point_to_linear_region_distance_matrix(cps);
    const VArray& raw = direct->inq_solver().inq_control_point_to_linear_region_distance_matrix(cps);
    // The chain relaxes the far bar's distance to the right-hand point.
    EXPECT_LT(*along.inq_data_ptr(0, 0), *raw.inq_data_ptr(0, 0));
    const unsigned int V = mesh.inq_no_points(), K = cps.inq_no_points();
    VArray expected(V, K);
    for (unsigned int i = 0; i < V; ++i)
        for (unsigned int j = 0; j < K; ++j) {
            // Starts from the direct distance, so a detour through a region counts only where it
            // is shorter.
            double d = mesh.inq(i).inq_dist(cps.inq(j));
            for (unsigned int l = 0; l < 3; ++l)
                d = std::min(d, *to_region.inq_data_ptr(l, i) + *along.inq_data_ptr(l, j));
            *expected.inq_data_ptr(i, j) = d;
        }
    // The manager's own weight function turns the distances into weights, so a mismatch below
    // points to the path distances and not to the formula.
    expected = paths->calculate_weight(expected);
    int lowered = 0;
    for (unsigned int i = 0; i < V; ++i)
        for (unsigned int j = 0; j < K; ++j) {
            EXPECT_NEAR(*W1.inq_data_ptr(i, j), *expected.inq_data_ptr(i, j), 1e-12);
            // Paths can only shorten a distance, and the weight does not rise with distance, so no
            // weight may fall below the direct one.
            EXPECT_GE(*W1.inq_data_ptr(i, j), *W0.inq_data_ptr(i, j));
            lowered += *W1.inq_data_ptr(i, j) > *W0.inq_data_ptr(i, j) * 1.5;
        }
    // Makes sure the chain matters: without this, two managers that both ignored the paths would
    // meet the check above as well.
    EXPECT_GT(lowered, 20);
}

TEST(VWarpConstraintManagerSolver, ResultsDoNotDependOnTheThreadCount)
{
    VWarpConstraintManager m;
    // The regions cover the linear family, the vector family at partial strength and the border,
    // so the solve goes through different kinds of region in both runs.
    m.add_new_constraint(box_region(200, 160, cv::Rect(20, 20, 40, 40), "Similarity"));
    m.add_new_constraint(box_region(200, 160, cv::Rect(120, 80, 40, 40), "Vector", 0.7));
    m.add_border_constraint(200, 160, grid(21, 17, 10.0));
    const VPoint2DVec mesh = grid(21, 17, 10.0), cps = random_points(30, 5, 200, 160);
    VPoint2DVec moved;
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j)
        moved.push_back(cps.inq(j) + VPoint2D(2.0, 0.02 * cps.inq(j).y));
    auto run = [&](int threads) {
        const int old = omp_get_max_threads();
        omp_set_num_threads(threads);
        // Each run works on a fresh copy of a manager that has not solved anything, so the tables
        // are built under the thread count being tested and not taken over from the other run.
        VWarpConstraintManager copy(m);
        VPoint2DVec out = mesh;
        copy.solve_constrained_mesh_points(cps, moved, mesh, out);
        const VArray W = copy.inq_mesh_vertex_to_cp_weights(cps, mesh, false);
        // The thread count is a process-wide setting for later work, so it is put back for the
        // tests that follow.
        omp_set_num_threads(old);
        return std::make_pair(out, W);
    };
    const auto one = run(1), many = run(4);
    // Compared exactly and without a tolerance. Adding up partial sums in an order that depends on
    // the threads could change the last digits and would fail here.
    EXPECT_EQ(one.first, many.first);
    EXPECT_EQ(one.second, many.second);
}
