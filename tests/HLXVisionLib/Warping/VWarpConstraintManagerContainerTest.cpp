// The constraint container: list edits and the notification each sends
// (seen in which of the solver's tables are dropped), the border region,
// automatic regions, index lists, and the merging of touching mergable
// regions (chains merge, unmergable regions neither join nor link, sqrt(2)
// apart does not touch).
#include "HLXVisionLib/Warping/VWarpConstraintManagerContainer.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "ZLibrary/Core/ZWStream.h"

#include <gtest/gtest.h>

#include <functional>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

const VPoint2DVec kCps = grid(3, 3, 30.0, 5.0, 5.0);

// Builds the two per-kind tables; reports which of them a change dropped.
struct KindProbe {
    // Held by reference, so the manager must outlive the probe. Each test declares it first.
    VWarpConstraintManager& m;
    void build()
    {
        // Asking the solver for a matrix fills its cache. A dropped table stays empty until it is
        // asked for again, so build() has to run before each edit under observation.
        m.inq_solver().inq_control_point_to_linear_region_distance_matrix(kCps);
        m.inq_solver().inq_control_point_to_nonlinear_region_weight_matrix(kCps);
    }
    // Reads the cached pointer without rebuilding the table. It is also true when the table was
    // never built, so the answer means "dropped" only after build().
    bool linear_dropped() const { return !m.inq_solver().inq_cached_cp_to_linear_region_distances(); }
    bool nonlinear_dropped() const { return !m.inq_solver().inq_cached_cp_to_nonlinear_region_weights(); }
};

// A linear line-only region whose stream record clears the mergable flag.
std::shared_ptr<VConstrainedWarpRegionBase> unmergable_line(VPoint2D a, VPoint2D b)
{
    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(a, b));
    ZData data;
    {
        // The inner scope ends the writer before the reader below opens the same buffer. The
        // fields are read back in sequence, so their order and literal types (1.0f as against 100)
        // must stay as they are.
        ZWMemory s(&data);
        s.put(0);
        lines.write_to_stream(s);
        s.put(false);
        s.put(1.0f);
        s.put(100);
        s.put(100);
        s.put(true);
        s.put(false);
        s.put(10.0f);
        s.put(0.001f);
        s.put(0);
        s.put(2);
    }
    ZRMemory stream(data);
    // The result can be tested as a pointer, and the caller checks both it and the mergable flag
    // before relying on the region.
    return VConstrainedWarpRegionBase::create_constraint_from_stream(stream, VPoint2DVec(), 0x2103);
}

}  // namespace

TEST(VWarpConstraintManagerContainer, EmptyListAndRemovingFromIt)
{
    VWarpConstraintManager m;
    const VWarpConstraintManagerContainer& c = m.inq_container();
    EXPECT_EQ(c.inq_linear_constraint_indices().inq_no_rows(), 0u);
    EXPECT_EQ(c.inq_nonlinear_constraint_indices().inq_no_rows(), 0u);
    EXPECT_EQ(c.inq_unmergable_constraint_indices().inq_no_rows(), 0u);
    EXPECT_EQ(c.inq_automatic_constraint_indices().inq_no_rows(), 0u);
    EXPECT_EQ(c.inq_linear_constraint_translations().inq_no_points(), 0u);
    EXPECT_EQ(c.inq_border_constraint_index(), -1);
    KindProbe probe{m};
    probe.build();
    // Even with nothing to remove, the non-linear notification goes out, while the linear one
    // needs a linear region to have been removed.
    m.remove_all_constraints();
    EXPECT_FALSE(probe.linear_dropped());
    EXPECT_TRUE(probe.nonlinear_dropped());
}

TEST(VWarpConstraintManagerContainer, EditsNotifyByKind)
{
    VWarpConstraintManager m;
    KindProbe probe{m};
    struct Step {
        const char* what;
        // The lambdas capture the manager by reference and run later, in the loop.
        std::function<void()> edit;
        // The tables expected to be dropped by this edit.
        bool linear, nonlinear;
    };
    // The steps share one list, so their order matters. After the front insertion it holds Vector,
    // Rigid, Affine, Vector; "remove linear" therefore takes the Rigid at index 1. "replace" then
    // swaps the Vector at index 0 for a Rigid, and drops neither table although the kind changes.
    const Step steps[] = {
        {"add linear", [&] { m.add_new_constraint(box_region(100, 80, cv::Rect(5, 5, 10, 10), "Rigid")); }, true,
         false},
        {"add vector", [&] { m.add_new_constraint(box_region(100, 80, cv::Rect(40, 5, 10, 10), "Vector")); }, false,
         true},
        {"insert linear", [&] { m.insert_constraint(1, box_region(100, 80, cv::Rect(5, 40, 10, 10), "Affine")); },
         true, false},
        {"front vector",
         [&] { m.inq_container().add_new_constraint_to_front(box_region(100, 80, cv::Rect(60, 60, 9, 9), "Vector")); },
         false, true},
        {"remove linear", [&] { m.remove_constraint(1); }, true, false},
        {"replace", [&] { m.replace_constraint(0, box_region(100, 80, cv::Rect(60, 60, 9, 9), "Rigid")); }, false,
         false},
        {"border", [&] { m.add_border_constraint(100, 80, grid(11, 9, 10.0)); }, false, true},
        {"second border", [&] { m.add_border_constraint(100, 80, grid(11, 9, 10.0)); }, false, true},
        {"remove border", [&] { m.remove_border_constraint(); }, false, true},
        {"remove all", [&] { m.remove_all_constraints(); }, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Rebuilt for each step, otherwise a table dropped by an earlier edit would still count as
        // dropped here.
        probe.build();
        const int before = m.inq_no_constraints();
        s.edit();
        EXPECT_EQ(probe.linear_dropped(), s.linear);
        EXPECT_EQ(probe.nonlinear_dropped(), s.nonlinear);
        // Converted to std::string because comparing two char pointers would compare addresses. A
        // second border takes the place of the first, so the count stays the same, yet the
        // non-linear table is still dropped.
        if (std::string(s.what) == "second border") {
            EXPECT_EQ(m.inq_no_constraints(), before);
        }
    }
    EXPECT_EQ(m.inq_no_constraints(), 0);
}

TEST(VWarpConstraintManagerContainer, BorderAutomaticAndIndexLists)
{
    VWarpConstraintManager m;
    auto automatic_linear = box_region(100, 80, cv::Rect(5, 5, 10, 10), "Rigid");
    // Clearing the manual flag is what makes a region automatic.
    automatic_linear->set_manual_constraint_flag(false);
    auto automatic_vector = box_region(100, 80, cv::Rect(30, 5, 10, 10), "Vector");
    automatic_vector->set_manual_constraint_flag(false);
    auto manual = box_region(100, 80, cv::Rect(60, 5, 10, 10), "Fixed");
    // Resulting list: 0 automatic Rigid, 1 border, 2 manual Fixed, 3 automatic Vector. The index
    // lists below follow from this order.
    m.add_new_constraint(automatic_linear);
    m.add_border_constraint(100, 80, grid(11, 9, 10.0));
    m.add_new_constraint(manual);
    m.add_new_constraint(automatic_vector);
    EXPECT_EQ(m.inq_borders_constraint_index(), 1);
    auto column = [](const VArray& a) {
        std::vector<double> v(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
        // An empty array passes whatever its column count, since it is then compared with itself;
        // a filled one must be a single column.
        EXPECT_EQ(a.inq_no_cols(), a.inq_no_elements() ? 1u : a.inq_no_cols());
        return v;
    };
    EXPECT_EQ(column(m.inq_linear_constraint_indices()), (std::vector<double>{0, 2}));
    // The border counts as non-linear, and below it is the one unmergable region, but it is not
    // listed as automatic.
    EXPECT_EQ(column(m.inq_nonlinear_constraint_indices()), (std::vector<double>{1, 3}));
    EXPECT_EQ(column(m.inq_unmergable_constraint_indices()), (std::vector<double>{1}));
    EXPECT_EQ(column(m.inq_automatic_constraint_indices()), (std::vector<double>{0, 3}));
    EXPECT_EQ(m.inq_linear_transformation_matrices().size(), 2u);
    // No solve has run, so the matrix is still the identity and the translation below is a point
    // that is not set.
    EXPECT_EQ(m.inq_linear_transformation_matrices()[0], VArray::eye_array(2));
    const VPoint2DVec t = m.inq_linear_constraint_translations();
    ASSERT_EQ(t.inq_no_points(), 2u);
    EXPECT_FALSE(t.inq(0).inq_is_set());
    // One entry, although two regions are non-linear.
    EXPECT_EQ(m.inq_container().inq_vector_constraint_global_translations().inq_no_points(), 1u);

    KindProbe probe{m};
    probe.build();
    // Takes out indices 0 and 3, one of each kind, so both tables drop. The border moves from 1 to
    // 0 and the manual region from 2 to 1.
    m.remove_all_automatic_constraints();
    EXPECT_TRUE(probe.linear_dropped());
    EXPECT_TRUE(probe.nonlinear_dropped());
    ASSERT_EQ(m.inq_no_constraints(), 2);
    EXPECT_EQ(m.inq_borders_constraint_index(), 0);
    EXPECT_EQ(m.inq_constraint(1), manual);
    // Nothing automatic is left: only the non-linear notification.
    probe.build();
    m.remove_all_automatic_constraints();
    EXPECT_FALSE(probe.linear_dropped());
    EXPECT_TRUE(probe.nonlinear_dropped());
}

TEST(VWarpConstraintManagerContainer, ReplaceBeyondTheListAppends)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(100, 80, cv::Rect(5, 5, 10, 10), "Rigid"));
    auto r = box_region(100, 80, cv::Rect(50, 5, 10, 10), "Rigid");
    // Must exist before the call whose message it is to catch.
    visiontest::Messages messages;
    // With one region in the list, index 1 is the first one past the end. The call reports this
    // and still adds the region.
    m.replace_constraint(1, r);
    EXPECT_TRUE(messages.has("VWarpConstraintManagerContainer::replace_constraint: index exceeds size of vector"));
    ASSERT_EQ(m.inq_no_constraints(), 2);
    EXPECT_EQ(m.inq_constraint(1), r);
}

TEST(VWarpConstraintManagerContainer, ChainsOfTouchingRegionsMerge)
{
    VWarpConstraintManager m;
    // 0 - 1 and 1 - 2 are one pixel apart, 0 and 2 far; 3 is far away.
    m.add_new_constraint(line_region(100, 100, VPoint2D(0, 10), VPoint2D(10, 10), "Affine"));
    // The far line goes in second, so the chain sits at indices 0, 2 and 3 and merging has to work
    // across a gap in the list.
    m.add_new_constraint(line_region(100, 100, VPoint2D(80, 80), VPoint2D(90, 80)));
    m.add_new_constraint(line_region(100, 100, VPoint2D(11, 10), VPoint2D(20, 10)));
    m.add_new_constraint(line_region(100, 100, VPoint2D(21, 10), VPoint2D(30, 10)));
    auto untouched = m.inq_constraint(1);
    m.merge_overlapping_constraints();
    ASSERT_EQ(m.inq_no_constraints(), 2);
    // The merged members leave their places and the result goes to the end, so the far line moves
    // up to index 0 as the same object.
    EXPECT_EQ(m.inq_constraint(0), untouched);
    // The merge keeps the first member's kind and type.
    EXPECT_EQ(m.inq_constraint(1)->inq_transformation_type(), VString("Affine"));
}

TEST(VWarpConstraintManagerContainer, UnmergableRegionsNeitherJoinNorLink)
{
    {
        VWarpConstraintManager m;
        m.add_new_constraint(line_region(100, 100, VPoint2D(0, 10), VPoint2D(10, 10)));
        // Sits between two mergable lines whose nearest ends, x = 10 and x = 21, are 11 pixels
        // apart. They could merge only by linking through this one.
        auto u = unmergable_line(VPoint2D(11, 10), VPoint2D(20, 10));
        ASSERT_TRUE(u);
        // If the flag were set, the case would no longer test an unmergable region, so the test
        // stops here.
        ASSERT_FALSE(u->inq_mergable_flag());
        m.add_new_constraint(u);
        m.add_new_constraint(line_region(100, 100, VPoint2D(21, 10), VPoint2D(30, 10)));
        m.merge_overlapping_constraints();
        EXPECT_EQ(m.inq_no_constraints(), 3);
        EXPECT_EQ(m.inq_constraint(1), u);
    }
    {
        // Exactly sqrt(2) apart: not touching.
        VWarpConstraintManager m;
        m.add_new_constraint(line_region(100, 100, VPoint2D(0, 10), VPoint2D(10, 10)));
        // The nearest ends, (10, 10) and (11, 11), differ by 1 in both directions. Ends at a
        // distance of 1 do merge in the chain test, so the limit lies between the two.
        m.add_new_constraint(line_region(100, 100, VPoint2D(11, 11), VPoint2D(20, 11)));
        m.merge_overlapping_constraints();
        EXPECT_EQ(m.inq_no_constraints(), 2);
    }
    {
        // Brushed regions that overlap merge into one holding both masks.
        VWarpConstraintManager m;
        m.add_new_constraint(box_region(60, 40, cv::Rect(5, 5, 10, 10), "Rigid"));
        // Covers x 12 to 21 and y 8 to 17, the first box x and y 5 to 14, so they share x 12 to 14
        // and y 8 to 14.
        m.add_new_constraint(box_region(60, 40, cv::Rect(12, 8, 10, 10), "Rigid"));
        // Clear of both boxes, so it stays separate and ends up at index 0, ahead of the merged
        // region.
        m.add_new_constraint(box_region(60, 40, cv::Rect(45, 25, 10, 10), "Rigid"));
        m.merge_overlapping_constraints();
        ASSERT_EQ(m.inq_no_constraints(), 2);
        const VCharCompressedArray& merged = m.inq_constraint(1)->inq_char_compressed_brush_constraint_map();
        // Lies in the first box only, as x = 6 is left of the second.
        EXPECT_GT(merged.inq(6, 6, 0), 0);
        // Row comes before column: y = 16, x = 20 lies in the second box only.
        EXPECT_GT(merged.inq(16, 20, 0), 0);
    }
}
