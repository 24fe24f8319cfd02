// The editing interface: the region each add_constraint form makes (masks,
// images, contours with the photograph's frame cleared, contour lists that
// keep it, convex hulls checked against OpenCV's polygon test), the hook
// calls in their order, the mesh line segments kept through additions,
// insertions, removals and re-processing, retyping (conversion replaces
// the object, "Borders" stays), direction angles, the border region, and
// indices out of range.
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "tests/HLXVisionLib/Warping/RecordingConstraintInterface.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

using Calls = std::vector<std::string>;

// Boxes are given as (x, y, width, height) while brush maps are read as (row, column, channel), so
// inq(15, 20, 0) reads the pixel at x 20, y 15.
const int kW = 60, kH = 40;
// These control points only give the solver something to build its tables from; no test here looks
// at the values computed for them.
const VPoint2DVec kCps = grid(3, 3, 20.0, 5.0, 5.0);

// A filled rectangle covers x to x + width - 1, so Rect(10, 8, 20, 15) sets columns 10 to 29 and
// rows 8 to 22. Tests that probe single pixels or expect two boxes to overlap rely on this.
cv::Mat box_mat(cv::Rect box)
{
    cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
    cv::rectangle(m, box, 255, cv::FILLED);
    return m;
}

// The order of the lists is kept, because the tests compare the result with the mesh line
// segments, where the position of an outline matters.
VLineSegment2DVec concatenated(const std::vector<VLineSegment2DVec>& lists)
{
    VLineSegment2DVec out;
    for (const VLineSegment2DVec& l : lists)
        out.add(l);
    return out;
}

// Traces the region that is at the index now, so a test that later replaces or removes that region
// must take its outline beforehand. The index has to be valid, as the pointer is not checked.
VLineSegment2DVec outline_of(RecordingConstraintInterface& ui, int index)
{
    return concatenated(ui.inq_constraint(index)->inq_traced_contour_lines());
}

// Which of the solver's per-kind tables a call dropped.
struct KindProbe {
    VWarpConstraintManager& m;
    // Fills both tables, so that a null cached pointer afterwards means the call under test
    // dropped that table. A dropped table stays absent until it is asked for again, so build has
    // to be repeated before the next check.
    void build()
    {
        m.inq_solver().inq_control_point_to_linear_region_distance_matrix(kCps);
        m.inq_solver().inq_control_point_to_nonlinear_region_weight_matrix(kCps);
    }
    bool linear_dropped() const { return !m.inq_solver().inq_cached_cp_to_linear_region_distances(); }
    bool nonlinear_dropped() const { return !m.inq_solver().inq_cached_cp_to_nonlinear_region_weights(); }
};

// The mask form gives a Translation region, so the direction type needs the second step, which
// replaces the object at the same index. The recorded hook calls are thrown away so that the
// caller starts with an empty record.
int vector_region(RecordingConstraintInterface& ui, cv::Rect box)
{
    const int i = ui.add_constraint(mask_of(box_mat(box)));
    ui.set_transformation_type(i, "Vector");
    ui.take();
    return i;
}

}  // namespace

TEST(VWarpConstraintManagerInterfaceBaseTest, MaskAndImageFormsGiveTranslationRegionsWithTheirHooksInOrder)
{
    RecordingConstraintInterface ui(kW, kH);
    const int a = ui.add_constraint(mask_of(box_mat(cv::Rect(10, 8, 20, 15))));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(ui.take_folded(), (Calls{"added", "map 0", "changed", "lines"}));
    const auto region = ui.inq_constraint(0);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->inq_warp_constraint_type(), 0);
    EXPECT_TRUE(region->inq_transformation_type() == VString("Translation"));
    EXPECT_EQ(region->inq_width(), kW);
    EXPECT_EQ(region->inq_height(), kH);
    EXPECT_TRUE(region->inq_manual_constraint_flag());
    EXPECT_EQ(ui.inq_constraint_brush_map(0).inq(15, 20, 0), 255);
    EXPECT_EQ(ui.inq_constraint_brush_map(0).inq(30, 50, 0), 0);
    const VLineSegment2DVec first = outline_of(ui, 0);
    // Without a real outline here the comparison on the next line would also pass with two empty
    // lists.
    ASSERT_GT(first.inq_size(), 2u);
    EXPECT_TRUE(ui.inq_mesh_line_segments() == first);

    cv::Mat m = box_mat(cv::Rect(40, 20, 12, 12));
    // The image constructor takes the height before the width, the reverse of the interface's own
    // constructor.
    const VImage image(m.data, kH, kW, 1);
    EXPECT_EQ(ui.add_constraint(image), 1);
    EXPECT_EQ(ui.take_folded(), (Calls{"added", "map 1", "changed", "lines"}));
    EXPECT_TRUE(ui.inq_constraint_transformation_type(1) == VString("Translation"));
    EXPECT_EQ(ui.inq_constraint_brush_map(1).inq(25, 45, 0), 255);
    // The second outline follows the first, so the segments stand in the order in which the
    // regions were added.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == first + outline_of(ui, 1));
    EXPECT_EQ(ui.inq_no_constraints(), 2);
}

TEST(VWarpConstraintManagerInterfaceBaseTest, ContourAndContourListFillTheImageInsideItsFrame)
{
    RecordingConstraintInterface ui(kW, kH);
    // The corners lie 5 pixels outside the 60 by 40 image on each side, so the contour covers
    // every pixel. Zeros in the map can then come only from the clearing of the frame.
    const VContour all(std::vector<VPoint2D>{VPoint2D(-5, -5), VPoint2D(65, -5), VPoint2D(65, 45), VPoint2D(-5, 45)},
                       true);
    ASSERT_EQ(ui.add_constraint(all), 0);
    EXPECT_EQ(ui.take_folded(), (Calls{"added", "map 0", "changed", "lines"}));
    const VCharCompressedArray framed = ui.inq_constraint_brush_map(0);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            // The frame is one pixel wide: rows 0 and 39 and columns 0 and 59.
            const bool frame = r == 0 || c == 0 || r == kH - 1 || c == kW - 1;
            ASSERT_EQ(framed.inq(r, c, 0), frame ? 0 : 255) << r << " " << c;
        }

    // The same area, listed with a small contour inside the image.
    VContourVec both;
    both.push_back(all);
    // The triangle lies wholly inside the large contour and adds no pixel of its own. If
    // overlapping contours cancelled each other, it would leave a hole and the maps would differ.
    both.push_back(VContour(VPoint2D(20, 10), VPoint2D(30, 10), VPoint2D(25, 20), true));
    ASSERT_EQ(ui.add_constraint(both), 1);
    EXPECT_EQ(ui.take_folded(), (Calls{"added", "map 1", "changed", "lines"}));
    // The region's patch clears the frame of every user mask, so both
    // regions hold the same map.
    EXPECT_TRUE(ui.inq_constraint_brush_map(1) == framed);
    EXPECT_TRUE(ui.inq_constraint_transformation_type(1) == VString("Translation"));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, ContourListOutsideTheImageAnswersMinusOneAndChangesNothing)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(10, 8, 20, 15))));
    ui.take();
    const VLineSegment2DVec before = ui.inq_mesh_line_segments();
    VContourVec outside;
    // One triangle lies right of the image, from x 100 to 130 against a width of 60, and the other
    // has negative coordinates throughout. Neither fills a pixel, and the empty list below must
    // give the same answer.
    outside.push_back(VContour(VPoint2D(100, 10), VPoint2D(130, 10), VPoint2D(120, 30), true));
    outside.push_back(VContour(VPoint2D(-30, -30), VPoint2D(-10, -30), VPoint2D(-20, -5), true));
    EXPECT_EQ(ui.add_constraint(outside), -1);
    EXPECT_EQ(ui.add_constraint(VContourVec()), -1);
    EXPECT_EQ(ui.inq_no_constraints(), 1);
    EXPECT_TRUE(ui.take().empty());
    EXPECT_TRUE(ui.inq_mesh_line_segments() == before);
}

TEST(VWarpConstraintManagerInterfaceBaseTest, PointSetFillsItsConvexHullAsOpenCVSeesIt)
{
    RecordingConstraintInterface ui(kW, kH);
    // The hull has four corners: (10, 8), (45, 12), (35, 33) and (14, 26). The points (20, 20) and
    // (28, 15) lie inside it, so joining the points in the order given would produce a different
    // shape.
    const std::vector<cv::Point2f> pts{{10, 8}, {45, 12}, {35, 33}, {20, 20}, {28, 15}, {14, 26}};
    VPoint2DVec points;
    for (const cv::Point2f& p : pts)
        points.push_back(VPoint2D(p.x, p.y));
    ASSERT_EQ(ui.add_constraint(points), 0);
    std::vector<cv::Point2f> hull;
    cv::convexHull(pts, hull);
    const VCharCompressedArray map = ui.inq_constraint_brush_map(0);
    int inside = 0;
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            // The signed distance is positive inside the hull and is measured from the pixel
            // centre. Pixels within 1.5 of the edge are left unchecked, since two ways of filling
            // a polygon may round its border differently.
            const double d = cv::pointPolygonTest(hull, cv::Point2f(c + 0.5f, r + 0.5f), true);
            if (d > 1.5) {
                ASSERT_EQ(map.inq(r, c, 0), 255) << r << " " << c;
                ++inside;
            } else if (d < -1.5) {
                ASSERT_EQ(map.inq(r, c, 0), 0) << r << " " << c;
            }
        }
    // Shows that the loop really checked something. The hull's area is 562.5 pixels, and taking
    // off a 1.5 pixel band along its edge of about 99 pixels still leaves over 400.
    EXPECT_GT(inside, 300);
}

TEST(VWarpConstraintManagerInterfaceBaseTest, InsertedOutlinesGoToTheEndAndRemovalTakesExactlyThem)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.add_constraint(mask_of(box_mat(cv::Rect(35, 20, 18, 14))));
    const VLineSegment2DVec ab = ui.inq_mesh_line_segments();
    const VLineSegment2DVec a = outline_of(ui, 0), b = outline_of(ui, 1);
    ASSERT_TRUE(ab == a + b);
    ui.take();

    auto c = VConstrainedWarpRegionBase::create_constraint(mask_of(box_mat(cv::Rect(22, 25, 10, 10))), "Rigid");
    // After this call the list reads c, first box, second box. The later checks depend on this
    // shift of the indices.
    ui.insert_constraint(0, c);
    EXPECT_EQ(ui.take_folded(), (Calls{"added", "map 0", "changed", "lines"}));
    EXPECT_EQ(ui.inq_constraint(0), c);
    const VLineSegment2DVec lc = concatenated(c->inq_traced_contour_lines());
    ASSERT_GT(lc.inq_size(), 2u);
    // The new region is first in the list but its segments come last, so list position says
    // nothing about where an outline sits among the mesh lines. Removal has to find the segments
    // in another way than by counting regions.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == ab + lc);

    ui.remove_constraint(0);
    // Removal reports the lines before the change and makes no map call, unlike an addition, which
    // ends with the lines.
    EXPECT_EQ(ui.take(), (Calls{"lines", "changed"}));
    EXPECT_TRUE(ui.inq_mesh_line_segments() == ab);
    // Removing the first region keeps the second one's outline.
    ui.remove_constraint(0);
    EXPECT_TRUE(ui.inq_mesh_line_segments() == b);
    EXPECT_EQ(ui.inq_no_constraints(), 1);
}

TEST(VWarpConstraintManagerInterfaceBaseTest, RemovingAnOutlineLongerThanWhatIsLeftWarnsAndStopsAtTheEnd)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(3, 3, 12, 10))));
    ui.add_constraint(mask_of(box_mat(cv::Rect(30, 5, 12, 10))));
    // Both outlines are taken now because region 1 is replaced below, after which its old outline
    // can no longer be traced from the list.
    const VLineSegment2DVec a = outline_of(ui, 0), b = outline_of(ui, 1);
    // An L-shaped region sharing the second box's first traced edge but with
    // more segments replaces it without touching the mesh lines.
    cv::Mat l = box_mat(cv::Rect(30, 5, 12, 10));
    // The bar covers columns 30 to 33 down to row 34, below the box that ends at row 14. The top
    // edge stays as it was, so the trace begins with the same segment.
    cv::rectangle(l, cv::Rect(30, 5, 4, 30), 255, cv::FILLED);
    auto shape = VConstrainedWarpRegionBase::create_constraint(mask_of(l), "Translation");
    ui.set_constraint(1, shape);
    const std::vector<VLineSegment2DVec> lists = shape->inq_traced_contour_lines();
    ASSERT_FALSE(lists.empty());
    // The two conditions make the case: the equal first segment gives the removal a place to start
    // in the mesh lines, and the larger count makes it run past their end.
    ASSERT_TRUE(lists[0][0] == b[0]);
    ASSERT_GT(lists[0].inq_size(), b.inq_size());
    visiontest::Messages messages;
    ui.take();
    ui.remove_constraint(1);
    EXPECT_TRUE(said(messages, "VWarpConstraintManagerInterfaceBase::remove_constraint_lines - trying to remove more "
                               "line segments than are stored in the vector"));
    // The stored lines were the first outline followed by the second. Removal starts at the second
    // one's first segment and stops at the end, so the first outline remains whole.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == a);
    EXPECT_EQ(ui.take(), (Calls{"lines", "changed"}));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, ReprocessingWithoutAnOutlineChangeCallsNoHook)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.add_constraint(mask_of(box_mat(cv::Rect(35, 20, 18, 14))));
    const VLineSegment2DVec before = ui.inq_mesh_line_segments();
    // The probe keeps a reference to the manager, so it sees what later calls through the
    // interface do to the same solver.
    KindProbe probe{*ui.manager};
    probe.build();
    ui.take();
    // The patch has not been edited since the region was added, so processing it again yields the
    // same outline and nothing needs to be announced.
    ui.process_composite_patch(0);
    // The region's patch is not empty, so a map handed over is not taken.
    ui.set_constraint_brush_map(1, mask_of(box_mat(cv::Rect(1, 1, 5, 5))));
    EXPECT_TRUE(ui.take().empty());
    EXPECT_TRUE(ui.inq_mesh_line_segments() == before);
    // The tables are costly to rebuild, so a call that changes nothing must leave them standing as
    // well as stay silent.
    EXPECT_FALSE(probe.linear_dropped());
}

TEST(VWarpConstraintManagerInterfaceBaseTest, ReprocessingAChangedOutlineMovesItsLinesToTheEnd)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.add_constraint(mask_of(box_mat(cv::Rect(35, 20, 18, 14))));
    const VLineSegment2DVec b = outline_of(ui, 1);
    KindProbe probe{*ui.manager};
    probe.build();
    ui.take();
    // The user grows the first region's brush patch.
    ui.inq_constraint(0)->inq_composite_patch()->add_brushed_region(mask_of(box_mat(cv::Rect(5, 15, 6, 15))));
    ui.process_composite_patch(0);
    // The plain record is compared here, not the folded one, so both changed calls have to appear,
    // in this order.
    EXPECT_EQ(ui.take(), (Calls{"map 0", "changed", "changed", "lines"}));
    const VLineSegment2DVec grown = outline_of(ui, 0);
    // The old outline is taken out and the new one appended, which moves the second region's
    // segments to the front although the regions keep their indices.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == b + grown);
    // Row 25, column 7 lies in the added strip, rows 15 to 29, and outside the first box, which
    // ends at row 16.
    EXPECT_EQ(ui.inq_constraint_brush_map(0).inq(25, 7, 0), 255);
    EXPECT_TRUE(probe.linear_dropped());
    // The edited region is a Translation, a linear type, so the weights that belong to the
    // non-linear regions are still valid and should survive.
    EXPECT_FALSE(probe.nonlinear_dropped());

    // A line-only region has an empty patch: the map handed over becomes it.
    auto lines = VConstrainedWarpRegionBase::create_constraint(VRect(kW, kH), "Rigid");
    VLineSegment2DVec one;
    one.add(VLineSegment2D(VPoint2D(2, 35), VPoint2D(50, 36)));
    // Constraint lines are not brushed pixels, so the patch stays empty and the branch that
    // accepts a handed-over map is reached. In the previous test a filled patch refused it.
    lines->set_constraint_lines(one);
    const int k = ui.add_constraint(lines);
    ui.take();
    const VLineSegment2DVec before = ui.inq_mesh_line_segments();
    ui.set_constraint_brush_map(k, mask_of(box_mat(cv::Rect(40, 2, 10, 8))));
    EXPECT_EQ(ui.take(), (Calls{"map 2", "changed", "changed", "lines"}));
    // The earlier segments stay in front unchanged and the outline of the new map is added behind
    // them.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == before + outline_of(ui, k));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, RetypingConvertsBetweenFamiliesOrRenamesAndBordersStay)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.add_border_constraint(grid(7, 5, 10.0));
    // Taken after the border region was added, so the comparison further down covers the whole
    // list with both regions present.
    const VLineSegment2DVec lines = ui.inq_mesh_line_segments();
    ui.take();

    const auto before = ui.inq_constraint(0);
    ui.set_transformation_type(0, "Affine");
    // Translation and Affine belong to the same family, so the object is renamed in place and
    // pointers held elsewhere stay current.
    EXPECT_EQ(ui.inq_constraint(0), before);
    EXPECT_TRUE(ui.inq_constraint_transformation_type(0) == VString("Affine"));
    EXPECT_EQ(ui.take(), (Calls{"map 0", "changed", "changed"}));

    KindProbe probe{*ui.manager};
    probe.build();
    // This crosses from the linear to the vector family and needs an object of another class.
    // Whoever still holds the old pointer keeps an Affine region that is no longer in the list.
    ui.set_transformation_type(0, "VectorGlobal");
    const auto converted = ui.inq_constraint(0);
    EXPECT_NE(converted, before);
    EXPECT_TRUE(before->inq_transformation_type() == VString("Affine"));
    EXPECT_EQ(converted->inq_warp_constraint_type(), 1);
    EXPECT_TRUE(converted->inq_transformation_type() == VString("VectorGlobal"));
    EXPECT_TRUE(probe.linear_dropped());
    // The region leaves one family and joins the other, so the tables of both are out of date.
    EXPECT_TRUE(probe.nonlinear_dropped());
    ui.set_transformation_type(0, "Vector");
    // Both names belong to the vector family, so this is again a rename and the object converted
    // above stays in place.
    EXPECT_EQ(ui.inq_constraint(0), converted);
    EXPECT_TRUE(ui.inq_constraint_transformation_type(0) == VString("Vector"));
    ui.set_transformation_type(0, "Similarity");
    EXPECT_EQ(ui.inq_constraint(0)->inq_warp_constraint_type(), 0);
    EXPECT_TRUE(ui.inq_constraint_transformation_type(0) == VString("Similarity"));
    // Three retypings later, two of them conversions, the segments are the same and in the same
    // order: a change of type must not move an outline to the end.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == lines);
    ui.take();

    // "Borders" is no linear type: the region keeps its own and says so.
    {
        visiontest::Messages messages;
        ui.set_transformation_type(0, "Borders");
        EXPECT_TRUE(said(messages, "unknown transformation type"));
    }
    EXPECT_TRUE(ui.inq_constraint_transformation_type(0) == VString("Similarity"));
    ui.take();
    // The border region itself never changes.
    const auto border = ui.inq_constraint(1);
    for (const char* t : {"Rigid", "Vector", "Borders"}) {
        ui.set_transformation_type(1, t);
        EXPECT_EQ(ui.inq_constraint(1), border);
        EXPECT_TRUE(ui.inq_constraint_transformation_type(1) == VString("Borders"));
    }
    EXPECT_TRUE(ui.take().empty());
}

TEST(VWarpConstraintManagerInterfaceBaseTest, DirectionAnglesRoundTripInsideMinusPiToPi)
{
    RecordingConstraintInterface ui(kW, kH);
    const int v = vector_region(ui, cv::Rect(10, 10, 20, 20));
    const int linear = ui.add_constraint(mask_of(box_mat(cv::Rect(40, 5, 10, 10))));
    ui.take();
    struct Case {
        double set, expect;
    };
    // The range is open at -pi and closed at pi, so -pi has to come back as pi. An angle beyond
    // one turn is reduced: 7.0 becomes 7.0 - 2 pi, about 0.717.
    const Case cases[] = {{0.0, 0.0},           {0.3, 0.3},        {M_PI / 2, M_PI / 2}, {2.5, 2.5},
                          {M_PI, M_PI},         {-M_PI, M_PI},     {-2.0, -2.0},         {-M_PI / 2, -M_PI / 2},
                          {7.0, 7.0 - 2 * M_PI}, {-3.1, -3.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ui.set_constrained_vector_angle(v, c.set);
        EXPECT_EQ(ui.take(), (Calls{"changed"}));
        const auto region = std::dynamic_pointer_cast<VConstrainedWarpRegionVector>(ui.inq_constraint(v));
        const VArray stored = region->inq_constrained_vector();
        EXPECT_NEAR(stored.inq_data_ptr()[0], std::cos(c.set), 1e-15);
        // The second component is negated because image rows grow downwards. An angle of pi / 2 is
        // therefore stored as about (0, -1), which points up in the image.
        EXPECT_NEAR(stored.inq_data_ptr()[1], -std::sin(c.set), 1e-15);
        const double a = ui.inq_constrained_vector_angle(v);
        EXPECT_GT(a, -M_PI);
        EXPECT_LE(a, M_PI);
        // The remainder folds the difference onto the nearest whole turn, so a value at one end of
        // the range compares equal to the other end. Which end is allowed is settled by the two
        // range checks above.
        EXPECT_NEAR(std::remainder(a - c.expect, 2 * M_PI), 0.0, 1e-12);
        // Writing back the angle just read must give the same vector, so that reading and setting
        // in turn does not make the direction drift.
        ui.set_constrained_vector_angle(v, a);
        const VArray again = region->inq_constrained_vector();
        EXPECT_NEAR(again.inq_data_ptr()[0], stored.inq_data_ptr()[0], 1e-15);
        EXPECT_NEAR(again.inq_data_ptr()[1], stored.inq_data_ptr()[1], 1e-15);
        ui.take();
    }
    // Other regions have no direction and are left alone without a word.
    visiontest::Messages messages;
    ui.set_constrained_vector_angle(linear, 1.0);
    EXPECT_EQ(ui.inq_constrained_vector_angle(linear), 0.0);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_TRUE(ui.take().empty());
}

TEST(VWarpConstraintManagerInterfaceBaseTest, DirectionAngleRefusesIndicesOnBothSides)
{
    RecordingConstraintInterface ui(kW, kH);
    const int v = vector_region(ui, cv::Rect(10, 10, 20, 20));
    ui.set_constrained_vector_angle(v, 0.7);
    ui.take();
    // There is one region, at index 0, so 1 is the first index past the end. Negative values are
    // tried too because a check of the upper bound alone would let them through.
    for (int bad : {-1, -7, 1, 5}) {
        visiontest::Messages messages;
        ui.set_constrained_vector_angle(bad, 2.0);
        EXPECT_TRUE(messages.has(
            "VWarpConstraintManagerInterfaceBase::set_constrained_vector_angle Constraint index outside valid range"))
            << bad;
        EXPECT_EQ(ui.inq_constrained_vector_angle(bad), 0.0);
    }
    // The refused 2.0 must not have reached the valid region, which still holds 0.7.
    EXPECT_NEAR(ui.inq_constrained_vector_angle(v), 0.7, 1e-12);
    EXPECT_TRUE(ui.take().empty());
}

TEST(VWarpConstraintManagerInterfaceBaseTest, OneBorderRegionAddedAndRemovedOnce)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.take();
    EXPECT_FALSE(ui.inq_border_constraint());
    // With no border region the answer is -1; otherwise it is the index the region had, which is 1
    // further down.
    EXPECT_EQ(ui.remove_border_constraint(), -1);
    ui.add_border_constraint(grid(7, 5, 10.0));
    // A border region is announced by the lines and changed hooks alone, without the added and map
    // calls that a user region brings.
    EXPECT_EQ(ui.take(), (Calls{"lines", "changed"}));
    // A second call while a border region exists is ignored without a hook call, and the count
    // below stays at 2.
    ui.add_border_constraint(grid(7, 5, 10.0));
    EXPECT_TRUE(ui.take().empty());
    EXPECT_EQ(ui.inq_no_constraints(), 2);
    EXPECT_TRUE(ui.inq_border_constraint());
    // The region takes its size from the interface's image and not from the mesh points passed in.
    EXPECT_EQ(ui.inq_constraint(1)->inq_width(), kW);
    EXPECT_EQ(ui.inq_constraint(1)->inq_height(), kH);
    const auto all = ui.inq_all_constraints();
    // The full list leaves the border region out although inq_no_constraints counts it: 1 against
    // 2. Code that loops up to the count must not index this list.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], ui.inq_constraint(0));
    EXPECT_EQ(ui.remove_border_constraint(), 1);
    EXPECT_EQ(ui.take(), (Calls{"lines", "changed"}));
    EXPECT_EQ(ui.remove_border_constraint(), -1);
    EXPECT_FALSE(ui.inq_border_constraint());
    EXPECT_EQ(ui.inq_no_constraints(), 1);
    EXPECT_TRUE(ui.inq_mesh_line_segments() == outline_of(ui, 0));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, ReplacingLinesChangesAndNotifications)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    const int v = vector_region(ui, cv::Rect(35, 20, 18, 14));
    const VLineSegment2DVec mesh_lines = ui.inq_mesh_line_segments();
    ui.take();

    // set_constraint: the manager's replacement only.
    auto other = VConstrainedWarpRegionBase::create_constraint(mask_of(box_mat(cv::Rect(20, 25, 8, 8))), "Fixed");
    ui.set_constraint(0, other);
    EXPECT_EQ(ui.inq_constraint(0), other);
    // No hook is called and the mesh lines still show the outline of the region that was replaced.
    // A caller that wants them to match has to remove and add the lines itself.
    EXPECT_TRUE(ui.take().empty());
    EXPECT_TRUE(ui.inq_mesh_line_segments() == mesh_lines);

    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(VPoint2D(2, 2), VPoint2D(50, 3)));
    ui.set_constrained_lines(0, lines);
    EXPECT_TRUE(ui.inq_constraint_lines(0) == lines);
    EXPECT_EQ(ui.take(), (Calls{"map 0", "changed", "lines"}));
    // The user's constraint lines are kept in the region and do not join the mesh line segments,
    // which hold traced outlines.
    EXPECT_TRUE(ui.inq_mesh_line_segments() == mesh_lines);

    KindProbe probe{*ui.manager};
    probe.build();
    // The flag decides only whether the changed hook is called. With false the solver's table is
    // dropped all the same, but the record stays empty.
    ui.constraint_changed(0, false);
    EXPECT_TRUE(probe.linear_dropped());
    EXPECT_FALSE(probe.nonlinear_dropped());
    EXPECT_TRUE(ui.take().empty());
    probe.build();
    // Region v is of the vector family, so this time the non-linear weights go and the linear
    // distances stay, the reverse of the case above.
    ui.constraint_changed(v, true);
    EXPECT_FALSE(probe.linear_dropped());
    EXPECT_TRUE(probe.nonlinear_dropped());
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    probe.build();
    // Both tables go whatever types the regions have, and no hook is called.
    ui.mesh_changed();
    EXPECT_TRUE(probe.linear_dropped());
    EXPECT_TRUE(probe.nonlinear_dropped());
    EXPECT_TRUE(ui.take().empty());

    EXPECT_TRUE(ui.inq_constraint_mergable(0));
    EXPECT_FALSE(ui.inq_constraint_mergable(-1));
    EXPECT_FALSE(ui.inq_constraint_mergable(ui.inq_no_constraints()));
    const auto copy = ui.inq_constraint_copy(0);
    ASSERT_TRUE(copy);
    // A copy is an object of its own with equal contents, so editing it leaves the listed region
    // alone.
    EXPECT_NE(copy, ui.inq_constraint(0));
    EXPECT_TRUE(copy->inq_constraint_lines() == lines);
    // The number has to be adjusted when a transformation type is added to or removed from the
    // offered list.
    EXPECT_EQ(ui.inq_all_constraint_transformation_types().inq_no_strings(), 7u);
}

TEST(VWarpConstraintManagerInterfaceBaseTest, MergedRegionTakesTheExtraMapAndLeavesTheList)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 10, 10))));
    ui.add_constraint(mask_of(box_mat(cv::Rect(40, 20, 10, 10))));
    ui.take();
    // The region indices are handed over as doubles because VArray holds doubles.
    const double both[2] = {0, 1};
    const auto plain = ui.create_merged_constraint(VArray(both, 2u));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->inq_char_compressed_brush_constraint_map().inq(10, 10, 0), 255);
    EXPECT_EQ(plain->inq_char_compressed_brush_constraint_map().inq(25, 45, 0), 255);
    // Row 30, column 25 lies outside both boxes and inside the extra box used below, columns 22 to
    // 27 and rows 28 to 33. It must be 0 here and 255 there.
    EXPECT_EQ(plain->inq_char_compressed_brush_constraint_map().inq(30, 25, 0), 0);
    const auto extra = ui.create_merged_constraint(VArray(both, 2u), mask_of(box_mat(cv::Rect(22, 28, 6, 6))));
    ASSERT_TRUE(extra);
    const VCharCompressedArray& map = extra->inq_char_compressed_brush_constraint_map();
    EXPECT_EQ(map.inq(10, 10, 0), 255);
    EXPECT_EQ(map.inq(25, 45, 0), 255);
    EXPECT_EQ(map.inq(30, 25, 0), 255);
    // The merged region is only returned: both sources stay in the list, nothing is added and no
    // hook is called. Putting the result in their place is the caller's task.
    EXPECT_EQ(ui.inq_no_constraints(), 2);
    EXPECT_TRUE(ui.take().empty());
    const double bad[1] = {5};
    visiontest::Messages messages;
    // Index 5 does not exist in a list of two, and one bad index is enough for a null result, even
    // with a valid extra map.
    EXPECT_FALSE(ui.create_merged_constraint(VArray(bad, 1u), mask_of(box_mat(cv::Rect(1, 1, 3, 3)))));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, IndicesOutsideTheListWarnAndChangeNothing)
{
    RecordingConstraintInterface ui(kW, kH);
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.take();
    const VLineSegment2DVec lines = ui.inq_mesh_line_segments();
    const auto region = ui.inq_constraint(0);
    VLineSegment2DVec one;
    one.add(VLineSegment2D(VPoint2D(1, 1), VPoint2D(9, 9)));
    // The name of an edit is also the method name expected in its warning. Inserting at 1 is valid
    // in a list of one, since it appends, so that entry turns 1 into 2 to get an index out of
    // range.
    const std::vector<std::pair<const char*, std::function<void(int)>>> edits{
        {"remove_constraint", [&](int i) { ui.remove_constraint(i); }},
        {"set_constraint", [&](int i) { ui.set_constraint(i, region->clone()); }},
        {"set_transformation_type", [&](int i) { ui.set_transformation_type(i, "Vector"); }},
        {"set_constraint_brush_map", [&](int i) { ui.set_constraint_brush_map(i, mask_of(box_mat(cv::Rect(1, 1, 4, 4)))); }},
        {"process_composite_patch", [&](int i) { ui.process_composite_patch(i); }},
        {"set_constrained_lines", [&](int i) { ui.set_constrained_lines(i, one); }},
        {"constraint_changed", [&](int i) { ui.constraint_changed(i, true); }},
        {"add_constraint_lines", [&](int i) { ui.add_constraint_lines(i); }},
        {"remove_constraint_lines", [&](int i) { ui.remove_constraint_lines(i); }},
        {"insert_constraint", [&](int i) { ui.insert_constraint(i == 1 ? 2 : i, region->clone()); }},
    };
    for (const auto& edit : edits)
        for (int bad : {-1, 1, 40}) {
            SCOPED_TRACE(std::string(edit.first) + " " + std::to_string(bad));
            visiontest::Messages messages;
            edit.second(bad);
            EXPECT_TRUE(said(messages, std::string("VWarpConstraintManagerInterfaceBase::") + edit.first));
            EXPECT_EQ(ui.inq_no_constraints(), 1);
            // The pointer is compared, so a replacement by an equal clone would be noticed too.
            EXPECT_EQ(ui.inq_constraint(0), region);
            EXPECT_TRUE(ui.inq_mesh_line_segments() == lines);
            EXPECT_TRUE(ui.take().empty());
        }
    visiontest::Messages messages;
    // Queries answer a bad index with an empty value: a null pointer, an empty name, or a list or
    // map of size 0.
    EXPECT_FALSE(ui.inq_constraint(-1));
    EXPECT_FALSE(ui.inq_constraint_copy(3));
    EXPECT_TRUE(ui.inq_constraint_transformation_type(2) == VString(""));
    EXPECT_EQ(ui.inq_constraint_lines(-4).inq_size(), 0u);
    EXPECT_EQ(ui.inq_constraint_brush_map(1).inq_size(), 0u);
    EXPECT_TRUE(ui.inq_constraint_transformation_type(0) == VString("Translation"));
}

TEST(VWarpConstraintManagerInterfaceBaseTest, WithoutAManagerOrImageNothingIsAdded)
{
    RecordingConstraintInterface unsized(0, 0);
    {
        visiontest::Messages messages;
        // The mask itself is well formed. It is refused because the interface was given a size of
        // 0 by 0, so there is no image to put the region in.
        EXPECT_EQ(unsized.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12)))), -1);
        EXPECT_EQ(unsized.add_constraint(VContour(VPoint2D(1, 1), VPoint2D(9, 1), VPoint2D(5, 8), true)), -1);
        EXPECT_TRUE(said(messages, "the image rectangle is not set"));
    }
    EXPECT_EQ(unsized.inq_no_constraints(), 0);

    RecordingConstraintInterface ui(kW, kH);
    // From here on each call has to cope with a missing manager: queries give -1, 0, null or an
    // empty list, and calls without a result must simply return.
    ui.drop_manager();
    visiontest::Messages messages;
    EXPECT_EQ(ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12)))), -1);
    EXPECT_EQ(ui.inq_no_constraints(), 0);
    EXPECT_FALSE(ui.inq_border_constraint());
    EXPECT_EQ(ui.remove_border_constraint(), -1);
    ui.add_border_constraint(grid(3, 3, 10.0));
    ui.mesh_changed();
    EXPECT_TRUE(ui.inq_all_constraints().empty());
    EXPECT_TRUE(said(messages, "there is no warp constraint manager"));
    EXPECT_TRUE(ui.take().empty());
}
