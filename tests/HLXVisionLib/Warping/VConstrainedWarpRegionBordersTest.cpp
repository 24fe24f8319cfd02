// The image-border region and its calculator: the border chain, frame
// membership, vertices on an edge never moved inward by control points that
// pull the frame in (and followed when they pull it out), the degenerate
// fits, clones with
// their chain, defaults of its own, and the stream record whose stored
// outline is skipped.
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorBorders.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

// A grid of mesh points over a W x H image, the frame included.
VPoint2DVec grid(int W, int H, int step)
{
    // Points come row by row, x fastest. The last row and column land on the frame because each
    // caller's step divides both sides: grid(100, 80, 20) gives 6 x 5 = 30 points, ending at (100,
    // 80).
    VPoint2DVec points;
    for (int y = 0; y <= H; y += step)
        for (int x = 0; x <= W; x += step)
            points.push_back(VPoint2D(x, y));
    return points;
}

}  // namespace

TEST(VConstrainedWarpRegionBorders, ChainOfEightSegments)
{
    // Corners come first and edge midpoints after, so the list is deliberately not in chain order.
    // The last two points lie inside the image, the second of them half a pixel from the right
    // edge.
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(40, 0), VPoint2D(40, 30), VPoint2D(0, 30),
                                                   VPoint2D(20, 0), VPoint2D(40, 15), VPoint2D(20, 30), VPoint2D(0, 15),
                                                   VPoint2D(20, 15), VPoint2D(39.5, 10)});
    VConstrainedWarpRegionBorders region(40, 30, points);
    const std::vector<VLineSegment2DVec>& lines = region.inq_traced_contour_lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].inq_size(), 8u);
    // The chain runs from the origin along y = 0, then x = 40, y = 30 and back up x = 0. Eight
    // frame points give eight segments, since the loop is closed.
    const double starts[8][2] = {{0, 0}, {20, 0}, {40, 0}, {40, 15}, {40, 30}, {20, 30}, {0, 30}, {0, 15}};
    for (unsigned int j = 0; j < 8; ++j)
        EXPECT_EQ(lines[0][j].inq_point_at_prop_along(0.0), VPoint2D(starts[j][0], starts[j][1])) << j;
    EXPECT_EQ(lines[0][7].inq_point_at_prop_along(1.0), VPoint2D(0, 0));
    EXPECT_EQ(region.inq_constraint_lines().inq_size(), 0u);
    EXPECT_FALSE(region.inq_mergable_flag());
    EXPECT_EQ(region.inq_transformation_type(), VString("Borders"));
    // Cache drops keep the chain.
    region.process_composite_patch(true);
    EXPECT_EQ(region.inq_traced_contour_lines().size(), 1u);

    // One slot per mesh point. The call fills it through the pointer, and slot 9 is read back
    // below.
    VArray strengths(1, 10);
    const VArray inside = region.inq_metric_calculator()->calculate_mesh_indices_within_region(points, &strengths);
    // The centre, index 8, is left out, while (39.5, 10) still counts as a member. The point test
    // further down is stricter and refuses x = 39.5.
    EXPECT_EQ(arraytest::values(inside), (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(strengths.inq_data_ptr()[9], 1.0);
    // An empty map is passed, so the answer for (40, 7) has to come from the point's position on
    // the frame.
    const VCharCompressedArray none;
    EXPECT_TRUE(region.inq_metric_calculator()->inq_point_within_constraint(none, VPoint2D(40, 7)));
    EXPECT_FALSE(region.inq_metric_calculator()->inq_point_within_constraint(none, VPoint2D(39.5, 7)));
    // Even a diagonal from corner to corner touches the frame without counting as a crossing.
    EXPECT_FALSE(region.inq_metric_calculator()->inq_line_crosses_constraint(VPoint2D(0, 0), VPoint2D(40, 30), {},
                                                                             VRect(40, 30)));
}

TEST(VConstrainedWarpRegionBorders, EdgeVerticesNeverMoveInward)
{
    const int W = 100, H = 80;
    // Control points pulled towards the middle: the free fit would drag the
    // frame inward.
    VPoint2DVec source, target;
    // The seed fixes the generator, but the standard leaves the output of
    // uniform_real_distribution to the library, so the checks rest on the mapping below and not on
    // particular points.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(5, 95), v(5, 75);
    for (int i = 0; i < 20; ++i) {
        const VPoint2D p(u(rng), v(rng));
        source.push_back(p);
        // Written out, the map is x -> 0.8x + 11 and y -> 0.85y + 4. It would take x = 0 to 11, x
        // = 100 to 91, y = 0 to 4 and y = 80 to 72, which is inward on all four sides.
        target.push_back(VPoint2D(50 + 0.8 * (p.x - 50) + 1.0, 40 + 0.85 * (p.y - 40) - 2.0));
    }
    VConstrainedWarpRegionBorders region(W, H, grid(W, H, 20));
    VArray w = VArray::ones_array(1, 20, 1);
    // One vertex on each edge, then a corner that has to satisfy two of the edge checks at once,
    // then a vertex half a pixel inside the left edge.
    const VPoint2DVec frame(std::vector<VPoint2D>{VPoint2D(0, 40), VPoint2D(100, 20), VPoint2D(60, 0), VPoint2D(30, 80),
                                                  VPoint2D(0, 0), VPoint2D(0.5, 40)});
    for (unsigned int i = 0; i < frame.inq_no_points(); ++i) {
        const VPoint2D& P = frame.inq(i);
        VArray L, t;
        const VArray M = region.calculate_local_constrained_transformation(source, w, target, P, &L, &t);
        // The fit is applied as M * P + t, with M read by row and column and t holding the x shift
        // followed by the y shift.
        const double x = *M.inq_data_ptr(0, 0) * P.x + *M.inq_data_ptr(0, 1) * P.y + t.inq_data_ptr()[0];
        const double y = *M.inq_data_ptr(1, 0) * P.x + *M.inq_data_ptr(1, 1) * P.y + t.inq_data_ptr()[1];
        if (P.x == 0) {
            EXPECT_NEAR(x, 0.0, 1e-9) << i;
        }
        if (P.x == W) {
            EXPECT_NEAR(x, W, 1e-9) << i;
        }
        if (P.y == 0) {
            EXPECT_NEAR(y, 0.0, 1e-9) << i;
        }
        if (P.y == H) {
            EXPECT_NEAR(y, H, 1e-9) << i;
        }
        if (P.x == 0.5) {
            // The control points send x = 0.5 to about 11.4, and this vertex is allowed to go
            // there.
            EXPECT_GT(x, 0.5) << "a vertex off the edge is not corrected";
        }
    }
    // Pulled outward instead, the edge vertex follows the fit.
    VPoint2DVec outward;
    // Here x maps to 1.3x - 15 with y unchanged, so the left edge is pulled to about -15. The
    // bound of -1 below leaves wide room for the fit.
    for (unsigned int i = 0; i < 20; ++i)
        outward.push_back(VPoint2D(50 + 1.3 * (source.inq(i).x - 50), source.inq(i).y));
    VArray L, t;
    const VArray M = region.calculate_local_constrained_transformation(source, w, outward, VPoint2D(0, 40), &L, &t);
    EXPECT_LT(*M.inq_data_ptr(0, 0) * 0 + *M.inq_data_ptr(0, 1) * 40 + t.inq_data_ptr()[0], -1.0);

    // The whole solve keeps every frame vertex on the frame or outside it.
    const VPoint2DVec mesh = grid(W, H, 20);
    // One row per mesh vertex and one column per control point, 30 x 20 here, unlike the single
    // row of weights in w.
    VArray vertex_weights = VArray::ones_array(mesh.inq_no_points(), 20, 1);
    const VPoint2DVec moved = region.solve_constrained_mesh_vertices(source, target, mesh, vertex_weights, w);
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const VPoint2D& p = mesh.inq(i);
        if (p.x == 0) {
            // An inequality is enough here, because a vertex may end up outside the frame; the
            // tolerance covers rounding when it is held on the edge.
            EXPECT_LE(moved.inq(i).x, 1e-9);
        }
        if (p.x == W) {
            EXPECT_GE(moved.inq(i).x, W - 1e-9);
        }
        if (p.y == 0) {
            EXPECT_LE(moved.inq(i).y, 1e-9);
        }
        if (p.y == H) {
            EXPECT_GE(moved.inq(i).y, H - 1e-9);
        }
    }
}

TEST(VConstrainedWarpRegionBorders, DegenerateFitsStayFinite)
{
    VConstrainedWarpRegionBorders region(50, 40, grid(50, 40, 10));
    // One control point: BB is singular, identity rows, the means' shift.
    const VPoint2DVec one(std::vector<VPoint2D>{VPoint2D(25, 20)}), moved(std::vector<VPoint2D>{VPoint2D(28, 18)});
    VArray L, t;
    const VArray M = region.calculate_local_constrained_transformation(one, VArray::ones_array(1, 1, 1), moved,
                                                                       VPoint2D(25, 20), &L, &t);
    // The matrix must be exactly the identity. The shift between the two means is (3, -2), though
    // t is checked just for being finite.
    EXPECT_EQ(arraytest::values(M), (std::vector<double>{1, 0, 0, 1}));
    for (double v : arraytest::values(t))
        EXPECT_TRUE(std::isfinite(v));
    // An edge vertex level with the source mean keeps its uncorrected row.
    const VPoint2DVec src(std::vector<VPoint2D>{VPoint2D(10, 20), VPoint2D(40, 20), VPoint2D(25, 5), VPoint2D(25, 35)});
    const VPoint2DVec dst(std::vector<VPoint2D>{VPoint2D(15, 20), VPoint2D(38, 20), VPoint2D(27, 5), VPoint2D(27, 35)});
    // L and t are reused from the single-point fit, so the call has to overwrite them for the
    // checks below to see this fit.
    const VArray M2 = region.calculate_local_constrained_transformation(src, VArray::ones_array(1, 4, 1), dst,
                                                                        VPoint2D(0, 0), &L, &t);
    for (double v : arraytest::values(M2))
        EXPECT_TRUE(std::isfinite(v));
    for (double v : arraytest::values(L))
        EXPECT_TRUE(std::isfinite(v));
}

TEST(VConstrainedWarpRegionBorders, CloneDefaultsAndStream)
{
    const VPoint2DVec mesh = grid(60, 40, 10);
    VConstrainedWarpRegionBorders region(60, 40, mesh);
    // The border region has a default of its own: the linear regions start at 10.
    EXPECT_EQ(region.inq_control_spacing(), 1.0);
    std::shared_ptr<VConstrainedWarpRegionBase> copy = region.clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->inq_warp_constraint_type(), 2);
    // The outlines are compared by value, but the calculators by pointer: a calculator refers back
    // to its region, so a clone sharing one would be tied to the source region.
    EXPECT_EQ(copy->inq_traced_contour_lines(), region.inq_traced_contour_lines());
    EXPECT_NE(copy->inq_metric_calculator(), region.inq_metric_calculator());
    EXPECT_FALSE(copy->inq_mergable_flag());

    // The default is static and shared by all tests in the process, so it is saved here and put
    // back below. No ASSERT stands in between that could return early and skip the restore.
    const double spacing = VConstrainedWarpRegionBorders::inq_default_control_spacing();
    VConstrainedWarpRegionBorders::set_default_control_spacing(3.0);
    VConstrainedWarpRegionBorders edited(60, 40, mesh);
    // The value 10 equals the default of the base class, yet it must count as an edit for a border
    // region.
    edited.set_control_spacing(10.0);
    region.set_default_parameters_unless_edited();
    edited.set_default_parameters_unless_edited();
    EXPECT_EQ(region.inq_control_spacing(), 3.0);
    EXPECT_EQ(edited.inq_control_spacing(), 10.0);
    VConstrainedWarpRegionBorders::set_default_control_spacing(spacing);

    const std::string bytes = arraytest::stream_bytes([&](ZWStream& s) { region.write_to_stream(s); });
    arraytest::ByteStream in(bytes);
    // Read over a coarser mesh: the outline comes from the mesh given.
    const VPoint2DVec coarse = grid(60, 40, 20);
    auto back = VConstrainedWarpRegionBase::create_constraint_from_stream(*in, coarse, 0x2103);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_warp_constraint_type(), 2);
    EXPECT_EQ(back->inq_width(), 60);
    ASSERT_EQ(back->inq_traced_contour_lines().size(), 1u);
    // Outline segments follow the mesh spacing: 2 * (60/20 + 40/20) = 10 for the coarse mesh,
    // against 2 * (60/10 + 40/10) = 20 for the mesh the region was written with.
    EXPECT_EQ(back->inq_traced_contour_lines()[0].inq_size(), 10u);
    EXPECT_EQ(region.inq_traced_contour_lines()[0].inq_size(), 20u);
    {
        visiontest::Messages quiet;
        std::string damaged = bytes;
        // Dropping the last five bytes leaves a record with a valid start, which must still give
        // an empty pointer and no half-filled region.
        damaged.resize(damaged.size() - 5);
        arraytest::ByteStream cut(damaged);
        EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*cut, coarse, 0x2103));
    }
}
