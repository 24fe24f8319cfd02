// The shared machinery of the moving-least-squares kinds: control points
// and meshes, grids, regions, weights, the cache and its invalidation, the
// failure paths and the interface's view of them.
#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSSim.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Counts the preprocessing runs and shows the output list.
class CountingAff : public VTransform2DMLSAff
{
public:
    // Counts the attempt before handing over to the real preprocessing, so a failed run is counted
    // too and the tables are built as usual.
    bool preprocess() override
    {
        ++runs;
        return VTransform2DMLSAff::preprocess();
    }
    // Reads the list as it stands. Unlike inq_output_mesh_points it starts no transform, which
    // lets a test see what a failed one left behind.
    const std::vector<VPoint2D>& output_list() const { return output_mesh_points; }
    int runs = 0;
};

// Four corners and one inner handle. The inner one sits at y = 45, off the centre, so the set is
// not symmetric from top to bottom.
std::vector<VPoint2D> square_handles()
{
    return {VPoint2D(10, 10), VPoint2D(90, 10), VPoint2D(90, 90), VPoint2D(10, 90), VPoint2D(50, 45)};
}

// Takes the list by value, so the caller's points stay as they are.
std::vector<VPoint2D> shifted(std::vector<VPoint2D> p, double dx, double dy)
{
    for (VPoint2D& q : p)
        q = VPoint2D(q.x + dx, q.y + dy);
    return p;
}

std::vector<std::unique_ptr<VTransform2DMLSBase>> all_kinds()
{
    std::vector<std::unique_ptr<VTransform2DMLSBase>> t;
    t.push_back(std::make_unique<VTransform2DMLSAff>());
    t.push_back(std::make_unique<VTransform2DMLSSim>());
    t.push_back(std::make_unique<VTransform2DMLSEuc>());
    return t;
}

// The size check comes first because the loop indexes both lists. A mismatch leaves this helper
// only, and the calling test goes on. A tolerance of 0 asks for equal coordinates.
void expect_points(const std::vector<VPoint2D>& got, const std::vector<VPoint2D>& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
    }
}

}  // namespace

TEST(VTransform2DMLSBase, GridsFollowTheirLattices)
{
    VTransform2DMLSAff t;
    // The last two arguments count lines, here three across 0 to 4 in each direction. Points come
    // column by column: y runs fastest.
    t.set_input_mesh_grid(5, 5, 3, 3);
    expect_points(t.inq_input_mesh_points(), {{0, 0}, {0, 2}, {0, 4}, {2, 0}, {2, 2}, {2, 4}, {4, 0}, {4, 2}, {4, 4}},
                  0);
    // Truncated quotients, a single line at 0.
    t.set_input_mesh_grid(8, 1, 3, 1);
    // Three lines across 0 to 7 fall at 0, 3.5 and 7, and the middle one is cut down to 3.
    expect_points(t.inq_input_mesh_points(), {{0, 0}, {3, 0}, {7, 0}}, 0);
    // With one step argument the lattice is 0, 2, 4, and the last pixel column, 5, is added as it
    // is off the lattice. The last row, 4, already lies on it and is not repeated.
    t.set_input_mesh_grid(6, 5, 2);
    expect_points(t.inq_input_mesh_points(),
                  {{0, 0}, {0, 2}, {0, 4}, {2, 0}, {2, 2}, {2, 4}, {4, 0}, {4, 2}, {4, 4}, {5, 0}, {5, 2}, {5, 4}}, 0);
    // Off-lattice last row and column, the far corner included.
    t.set_input_mesh_grid(4, 3, 2);
    expect_points(t.inq_input_mesh_points(), {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}}, 0);
    t.set_input_mesh_grid(5, 4, 3);
    expect_points(t.inq_input_mesh_points(), {{0, 0}, {0, 3}, {3, 0}, {3, 3}, {4, 0}, {4, 3}}, 0);
    // A step larger than the picture still yields the origin, once.
    t.set_input_mesh_grid(1, 1, 5);
    expect_points(t.inq_input_mesh_points(), {{0, 0}}, 0);
    for (const VPoint2D& p : t.inq_input_mesh_points())
        EXPECT_TRUE(p.inq_is_set());
}

TEST(VTransform2DMLSBase, BadGridsWarnAndLeaveTheMeshEmpty)
{
    struct Case {
        unsigned int w, h, step;
    };
    for (const Case& c : {Case{10, 10, 0}, Case{0, 10, 2}, Case{10, 0, 2}}) {
        VTransform2DMLSAff t;
        // Fills the mesh first, so that an empty list afterwards shows the refused call dropped
        // the old points instead of keeping them.
        t.set_input_mesh_grid(4, 4, 2, 2);
        Messages m;
        t.set_input_mesh_grid(c.w, c.h, c.step);
        EXPECT_TRUE(t.inq_input_mesh_points().empty());
        EXPECT_TRUE(m.has("VTransform2DMLSBase::set_input_mesh_grid -- width, height and step must be at least 1\n"));
    }
    VTransform2DMLSAff t;
    Messages m;
    // This grid would need 1e10 points. It is refused with a message instead of being allocated,
    // and so is the next one, which asks for as many lines directly.
    t.set_input_mesh_grid(100000, 100000, 1);
    EXPECT_TRUE(t.inq_input_mesh_points().empty());
    t.set_input_mesh_grid(100, 100, 100000, 100000);
    EXPECT_TRUE(t.inq_input_mesh_points().empty());
    EXPECT_EQ(m.count(), 2u);
    // A line count of zero in one direction leaves no points, whatever the other count is.
    t.set_input_mesh_grid(10, 10, 0, 7);
    EXPECT_TRUE(t.inq_input_mesh_points().empty());
}

TEST(VTransform2DMLSBase, WeightsAreCappedBeforeTheExponent)
{
    VTransform2DMLSAff t;
    // Seen from the mesh point (0, 0), the squared distances are 0, 25 and 0.0025, which covers a
    // coincident, an ordinary and a very near handle.
    t.set_input_control_points({VPoint2D(0, 0), VPoint2D(3, 4), VPoint2D(0.05, 0)});
    t.set_input_mesh_points({VPoint2D(0, 0), VPoint2D(1, 1)}, VRect());
    ASSERT_TRUE(t.compute_weights());
    VArray w = t.inq_weights();
    // One row for each mesh point and one column for each control point. The second row belongs to
    // (1, 1), whose squared distance to (3, 4) is 4 + 9 = 13.
    ASSERT_EQ(w.inq_no_rows(), 2u);
    ASSERT_EQ(w.inq_no_cols(), 3u);
    EXPECT_EQ(w.inq_new(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(w.inq_new(0, 1), 1.0 / 25);
    EXPECT_EQ(w.inq_new(0, 2), 100.0);  // 1 / 0.0025 = 400, capped
    EXPECT_DOUBLE_EQ(w.inq_new(1, 1), 1.0 / 13);

    // The cap of 100 applies to 1 / d before the power, so a coincident handle now weighs 100
    // squared, 10000, and the far one 1 / 25 squared.
    t.set_alpha(2);
    ASSERT_TRUE(t.compute_weights());
    w = t.inq_weights();
    EXPECT_EQ(w.inq_new(0, 0), 10000.0);
    EXPECT_DOUBLE_EQ(w.inq_new(0, 1), 1.0 / 625);

    // The Gaussian form: the largest of the three terms, capped at 10000.
    t.set_alpha(1);
    t.set_sigma(2);
    ASSERT_TRUE(t.compute_weights());
    w = t.inq_weights();
    // Here s is 2 * sigma * sigma = 8. For a squared distance of 25 the three terms are about
    // 0.044, 0.118 and 0.04, so the middle one is the weight.
    const double s = 8, e = 2.718281828459045;
    const double squared[2][2] = {{0, 25}, {2, 13}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // At distance 0 the two quotients are infinite in floating point; min cuts them to 1
            // and 10000, so the largest term is 10000.
            const double d = squared[i][j];
            const double want = std::max({std::exp(-d / s), std::min(s / (e * d), 1.0), std::min(1 / d, 10000.0)});
            EXPECT_DOUBLE_EQ(w.inq_new(i, j), want) << i << " " << j;
        }
    }
    EXPECT_EQ(w.inq_new(0, 0), 10000.0);

    Messages m;
    VTransform2DMLSAff empty;
    EXPECT_FALSE(empty.compute_weights());
    EXPECT_TRUE(m.has("Size of weight array will be zero"));
    EXPECT_TRUE(empty.inq_weights().inq_is_empty());
}

TEST(VTransform2DMLSBase, WeightThresholdSelectsStrictlyAboveItsFraction)
{
    VTransform2DMLSAff t;
    t.set_input_control_points({VPoint2D(1, 0), VPoint2D(2, 0), VPoint2D(4, 0), VPoint2D(10, 0)});
    t.set_input_mesh_points({VPoint2D(0, 0)}, VRect());
    // The limit is this fraction of the row's largest weight, 1. The weight 1/4 equals the limit
    // and is left out, so only index 0 remains; at 0.2 it passes.
    t.set_weight_threshold(0.25);  // weights 1, 1/4, 1/16, 1/100
    ASSERT_TRUE(t.compute_weights());
    ASSERT_EQ(t.inq_weight_indices().size(), 1u);
    EXPECT_EQ(t.inq_weight_indices()[0], std::vector<int32_t>({0}));
    t.set_weight_threshold(0.2);
    ASSERT_TRUE(t.compute_weights());
    EXPECT_EQ(t.inq_weight_indices()[0], std::vector<int32_t>({0, 1}));
    // The means over the selection: (1 + 2/4) / (1 + 1/4).
    EXPECT_DOUBLE_EQ(t.compute_mean_input_point(0).x, 1.5 / 1.25);
    // The full mean ignores the selection: the weighted sum is 1.85 and the weights add up to
    // 1.3225, which gives about 1.399 instead of 1.2.
    const double all = 1 + 0.25 + 1.0 / 16 + 0.01;
    EXPECT_DOUBLE_EQ(t.compute_mean_input_point_full(0).x, (1 + 0.5 + 0.25 + 0.1) / all);
    EXPECT_TRUE(t.compute_mean_input_point(0).inq_is_set());
    // Indices outside the table and stale tables give unset points.
    EXPECT_FALSE(t.compute_mean_input_point(1).inq_is_set());
    EXPECT_FALSE(t.compute_mean_output_point(0).inq_is_set());  // no output points yet
    // Output points are not part of the weights, so their mean is available at once, without
    // computing the weights again.
    t.set_output_control_points(t.inq_input_control_points());
    EXPECT_DOUBLE_EQ(t.compute_mean_output_point(0).x, 1.5 / 1.25);
    // One more input point no longer fits the table's columns, so the mean is unset until the
    // weights are computed anew.
    t.add_input_control_points({QPointF(7, 7)});
    EXPECT_FALSE(t.compute_mean_input_point(0).inq_is_set());

    Messages m;
    // A threshold must lie in [0, 1). At 1 nothing could be strictly above the largest weight.
    // Both setters keep their old value and warn, which makes 3 * 2 = 6 messages.
    for (double bad : {-0.1, 1.0, double(NAN)}) {
        t.set_weight_threshold(bad);
        t.set_coefficient_threshold(bad);
    }
    EXPECT_EQ(t.inq_weight_threshold(), 0.2);
    EXPECT_EQ(t.inq_coefficient_threshold(), 0.0);
    EXPECT_EQ(m.count(), 6u);
}

TEST(VTransform2DMLSBase, OnlyInputSideChangesRebuildTheTables)
{
    CountingAff t;
    t.set_input_mesh_grid(50, 50, 5);
    t.set_input_control_points(square_handles());
    t.set_output_control_points(shifted(square_handles(), 1, 2));
    // The grid has 0, 5, ..., 45 and 49, 11 lines each way and 121 points. Asking for the output
    // is what triggers the first preprocessing.
    ASSERT_EQ(t.inq_output_mesh_points().size(), 121u);
    EXPECT_EQ(t.runs, 1);
    EXPECT_TRUE(t.inq_preprocessed());

    struct Step {
        const char* what;
        std::function<void(CountingAff&)> change;
        bool rebuilds;
    };
    // The steps act on one object in turn and build on each other, so their order matters. Each
    // ends with a query, so the next starts with valid tables.
    const Step steps[] = {
        {"output points", [](CountingAff& a) { a.set_output_control_points(shifted(square_handles(), 5, 0)); },
         false},
        {"output points as QPointF",
         [](CountingAff& a) {
             std::vector<QPointF> q;
             for (const VPoint2D& p : square_handles())
                 q.emplace_back(p.x, p.y + 3);
             a.set_output_control_points(q);
         },
         false},
        {"output mesh", [](CountingAff& a) { a.set_output_mesh_points({}); }, false},
        {"same alpha", [](CountingAff& a) { a.set_alpha(1.0); }, false},
        {"new alpha", [](CountingAff& a) { a.set_alpha(1.5); }, true},
        {"input points", [](CountingAff& a) { a.set_input_control_points(square_handles()); }, true},
        {"mesh", [](CountingAff& a) { a.set_input_mesh_grid(50, 50, 5); }, true},
        {"border", [](CountingAff& a) { a.add_border_mesh_points(50, 50); }, true},
        {"mesh point", [](CountingAff& a) { a.add_input_mesh_point(VPoint2D(3, 3)); }, true},
        {"sigma", [](CountingAff& a) { a.set_sigma(3); }, true},
        {"added output points",
         [](CountingAff& a) {
             // Both lists grow by one, since a transform needs as many output points as input
             // points.
             a.add_input_control_points({QPointF(20, 30)});
             a.add_output_control_points({QPointF(21, 30)});
         },
         true},
        {"compute", [](CountingAff& a) { a.compute(square_handles(), square_handles()); }, true},
        {"identity", [](CountingAff& a) { a.set_identity(); }, true},
    };
    for (const Step& s : steps) {
        const int before = t.runs;
        s.change(t);
        // Looks at the flag before the query, because the query itself rebuilds whatever is out of
        // date.
        EXPECT_EQ(t.inq_preprocessed(), !s.rebuilds) << s.what;
        // Called for its effect alone: it runs the transform, and with it the preprocessing if the
        // tables were dropped.
        t.inq_output_mesh_points();
        EXPECT_EQ(t.runs, before + (s.rebuilds ? 1 : 0)) << s.what;
        EXPECT_TRUE(t.inq_preprocessed()) << s.what;
    }
    // The compute step left five handles; these four are what set_identity put in their place.
    EXPECT_EQ(t.inq_input_control_points().size(), 4u);
    // A NaN alpha always counts as a change.
    t.set_alpha(NAN);
    // NaN is unequal to every value, itself included, so a comparison with the old alpha reports a
    // change each time.
    EXPECT_FALSE(t.inq_preprocessed());
}

TEST(VTransform2DMLSBase, BorderPointsBecomeFixedPairs)
{
    VTransform2DMLSAff t;
    t.set_input_mesh_grid(11, 7, 5);  // x 0, 5, 10; y 0, 5, 6
    t.set_input_control_points({VPoint2D(5, 3)});
    t.set_output_control_points({VPoint2D(6, 3)});
    // Of the nine grid points the eight on the rim are added, each paired with itself. (5, 5) lies
    // inside and gets no pair.
    t.add_border_mesh_points(11, 7);
    const std::vector<VPoint2D> in = t.inq_input_control_points(), out = t.inq_output_control_points();
    const std::vector<VPoint2D> want{VPoint2D(5, 3),  VPoint2D(0, 0),  VPoint2D(0, 5),  VPoint2D(0, 6),
                                     VPoint2D(5, 0),  VPoint2D(5, 6),  VPoint2D(10, 0), VPoint2D(10, 5),
                                     VPoint2D(10, 6)};
    expect_points(in, want, 0);
    std::vector<VPoint2D> want_out = want;
    // Only the handle given by hand moves, from (5, 3) to (6, 3). The added pairs follow it in
    // both lists in the same order.
    want_out[0] = VPoint2D(6, 3);
    expect_points(out, want_out, 0);
}

TEST(VTransform2DMLSBase, ARegionMovesOnlyThePointsInside)
{
    for (auto& t : all_kinds()) {
        t->set_input_control_points(square_handles());
        t->set_output_control_points(shifted(square_handles(), 4, -3));
        std::vector<VPoint2D> points{VPoint2D(5, 5), VPoint2D(40, 40), VPoint2D(95, 20), VPoint2D(60, 60),
                                     VPoint2D(12, 80)};
        const VRect region(VPoint2D(40, 40), VPoint2D(60, 60));  // corners on the boundary count
        t->set_input_mesh_points(points, region);
        // The mesh keeps only the two points inside the region. The others are remembered apart,
        // and the output puts all five back in their original order.
        EXPECT_EQ(t->inq_input_mesh_points().size(), 2u);
        const std::vector<VPoint2D> got = t->inq_output_mesh_points();
        ASSERT_EQ(got.size(), 5u);
        // Outside points are compared exactly, since they are handed back and not computed.
        for (size_t i : {0u, 2u, 4u})
            EXPECT_EQ(got[i], points[i]) << i;
        // A pure translation of every handle moves the inside points by it.
        EXPECT_NEAR(got[1].x, 44, 1e-9);
        EXPECT_NEAR(got[1].y, 37, 1e-9);
        EXPECT_NEAR(got[3].x, 64, 1e-9);
        EXPECT_NEAR(got[3].y, 57, 1e-9);
        // A point added under the region is moved and given back last.
        t->add_input_mesh_point(VPoint2D(70, 10));
        // The added point (70, 10) lies outside the region, yet it moves to x = 74: the region
        // sorts the points given along with it, not later ones.
        const std::vector<VPoint2D> more = t->inq_output_mesh_points();
        ASSERT_EQ(more.size(), 6u);
        EXPECT_NEAR(more[5].x, 74, 1e-9);
        EXPECT_EQ(more[4], points[4]);
        t->clear_input_mesh_points();
        // Clearing also forgets the points that were kept outside the region; otherwise three
        // would still come back.
        EXPECT_TRUE(t->inq_output_mesh_points().empty());
    }
}

TEST(VTransform2DMLSBase, AFailedTransformGivesTheInputBack)
{
    struct Kind {
        std::unique_ptr<VTransform2DMLSBase> t;
        const char* message;
    };
    Kind kinds[3] = {{std::make_unique<VTransform2DMLSAff>(),
                      "VTransform2DMLSAff::transform - input control points and output points do not match"},
                     {std::make_unique<VTransform2DMLSSim>(),
                      "VTransform2DMLSSim::transform - input control points and output points do not match"},
                     {std::make_unique<VTransform2DMLSEuc>(),
                      "VTransform2DMLSEuc::transform - input control points and output points do not match"}};
    const std::vector<VPoint2D> mesh{VPoint2D(3, 4), VPoint2D(50, 50), VPoint2D(-7, 120)};
    for (Kind& k : kinds) {
        VTransform2DMLSBase& t = *k.t;
        {
            Messages m;
            t.set_input_mesh_points(mesh, VRect());
            // No control points have been set, so there is nothing to deform by. The null pointer
            // marks the failure, while the queries after it return the input points.
            EXPECT_EQ(t.transform(), nullptr);
            EXPECT_TRUE(m.has(k.message));
            expect_points(t.inq_output_mesh_points(), mesh, 0);
            EXPECT_EQ(t.apply(VPoint2D(8, 9)), VPoint2D(8, 9));
            expect_points(t.apply_to_vec(mesh), mesh, 0);
            const VPoint2DVec moved = t.apply_to_vec(VPoint2DVec(mesh));
            expect_points(*moved.inq_p_points(), mesh, 0);
        }
        // Lists of different lengths: kept, reported, and no transform.
        Messages m;
        t.set_input_control_points(square_handles());
        t.set_output_control_points(shifted(square_handles(), 2, 2));
        t.set_input_mesh_points(mesh, VRect());
        // A transform that works comes first, so the null after shortening the output list is due
        // to the lengths and not to a missing setup.
        ASSERT_NE(t.transform(), nullptr);
        std::vector<VPoint2D> fewer = square_handles();
        fewer.pop_back();
        t.set_output_control_points(fewer);
        EXPECT_TRUE(m.has("VTransform2DMLSBase -- points vectors not the same size\n"));
        // The shorter list is stored in spite of the message; the refusal happens only when the
        // transform is asked for.
        EXPECT_EQ(t.inq_output_control_points().size(), 4u);
        EXPECT_EQ(t.transform(), nullptr);
        expect_points(t.inq_output_mesh_points(), mesh, 0);
        // A true result from compute does not promise a transform: five inputs and four outputs
        // are accepted and stored here.
        EXPECT_TRUE(t.compute(square_handles(), fewer));
        EXPECT_EQ(t.inq_input_control_points().size(), 5u);
    }
    // The output list is left as the last successful transform made it.
    CountingAff a;
    a.set_input_control_points(square_handles());
    a.set_output_control_points(shifted(square_handles(), 2, 2));
    a.set_input_mesh_points(mesh, VRect());
    ASSERT_NE(a.transform(), nullptr);
    const std::vector<VPoint2D> moved = a.output_list();
    expect_points(moved, shifted(mesh, 2, 2), 1e-9);
    a.set_output_control_points(std::vector<VPoint2D>());
    EXPECT_EQ(a.transform(), nullptr);
    // A caller that reads the list directly after a failure sees the earlier points, so the null
    // result is the only sign that they are out of date.
    expect_points(a.output_list(), moved, 0);
}

TEST(VTransform2DMLSBase, EmptyMeshesAndOversizedTables)
{
    for (auto& t : all_kinds()) {
        t->set_input_control_points(square_handles());
        t->set_output_control_points(square_handles());
        Messages m;
        const std::vector<VPoint2D>* out = t->transform();
        // An empty mesh is no failure: the result is a valid pointer to an empty list, with one
        // warning. The tables do not count as built.
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->empty());
        EXPECT_FALSE(t->inq_preprocessed());
        EXPECT_EQ(m.count(), 1u);
    }
    Messages m;
    VTransform2DMLSSim sim;
    // Each of the two required inputs is left out in turn: this kind has handles and no mesh, the
    // next a mesh and no handles.
    sim.set_input_control_points(square_handles());
    EXPECT_FALSE(sim.preprocess());
    EXPECT_TRUE(m.has("VTransform2DMLSSim::preprocess - either input control points or output mesh points empty"));
    VTransform2DMLSEuc euc;
    euc.set_input_mesh_grid(5, 5, 1);
    EXPECT_FALSE(euc.preprocess());
    EXPECT_TRUE(m.has("VTransform2DMLSEuc::preprocess - either input control points or output mesh points empty"));

    // More entries than the tables may hold are refused before allocating.
    VTransform2DMLSAff big;
    big.set_input_mesh_grid(100, 100, 1);
    // The grid has 10000 points, and the division rounds down, so one handle more pushes the
    // product just past the limit whatever its value is.
    std::vector<VPoint2D> many(VTransform2DMLSBase::max_table_entries / 10000 + 1, VPoint2D(1, 1));
    big.set_input_control_points(many);
    big.set_output_control_points(many);
    // Earlier refusals are already counted in the same object, so only the increase is checked.
    const size_t before = m.count();
    EXPECT_FALSE(big.compute_weights());
    EXPECT_EQ(big.transform(), nullptr);
    EXPECT_GT(m.count(), before);
    expect_points(big.inq_output_mesh_points(), big.inq_input_mesh_points(), 0);
}

TEST(VTransform2DMLSBase, UnreachableMeshPointsStayInPlace)
{
    for (auto& t : all_kinds()) {
        t->set_input_control_points(square_handles());
        t->set_output_control_points(shifted(square_handles(), 3, 3));
        t->set_alpha(NAN);
        Messages m;
        const std::vector<VPoint2D> mesh{VPoint2D(20, 20), VPoint2D(70, 30)};
        // A NaN alpha makes the weights NaN, so no handle can pull on a point. Both points come
        // back exactly, with one message for the call and not one for each point.
        expect_points(t->apply_to_vec(mesh), mesh, 0);
        EXPECT_EQ(m.count(), 1u);
    }
}

TEST(VTransform2DMLSBase, TheInterfaceLeavesItsInputUnchanged)
{
    // The three kinds hold consecutive type values, and the check on inq_type ties each number to
    // the object created for it.
    for (int k = 4; k <= 6; ++k) {
        std::unique_ptr<VTransform2DBase> base(VTransform2DBase::new_instance(static_cast<VTransformType>(k)));
        ASSERT_TRUE(base) << k;
        EXPECT_EQ(base->inq_type(), k);
        auto* mls = dynamic_cast<VTransform2DMLSBase*>(base.get());
        ASSERT_NE(mls, nullptr);
        mls->set_input_control_points(square_handles());
        mls->set_output_control_points(shifted(square_handles(), 10, 0));
        // What a caller gets depends on how it holds the object: this base reference returns
        // points, contours, arrays and images unchanged, while the mls pointer to the same object
        // applies the deformation.
        const VTransform2DBase& t = *base;
        EXPECT_EQ(t.apply(VPoint2D(3, 4)), VPoint2D(3, 4));
        const VPoint2DVec v(VPoint2D(1, 2), VPoint2D(30, 40));
        expect_points(*t.apply_to_point_vec(v).inq_p_points(), *v.inq_p_points(), 0);
        const VContour c = t.apply_to_contour(VContour(*v.inq_p_points(), true));
        expect_points(*c.inq_points().inq_p_points(), *v.inq_p_points(), 0);
        EXPECT_FALSE(c.closed);
        const VArray a = VPoint2D::point_vector_to_array(*v.inq_p_points());
        EXPECT_TRUE(t.apply_to_array(a) == a);
        VArray image(6, 8);
        for (unsigned int i = 0; i < 48; ++i)
            image.inq_data_ptr()[i] = i * 3.5;
        EXPECT_TRUE(t.apply_to_image(image) == image) << k;
        EXPECT_EQ(t.inq_min_no_points(), 0u);
        // The deformation itself moves points.
        EXPECT_NEAR(mls->apply(VPoint2D(50, 50)).x, 60, 1e-9);
    }
    // A null result from the factory stays null through dynamic_cast, so one check covers both an
    // unknown name and a wrong kind.
    std::unique_ptr<VTransform2DBase> by_name(VTransform2DBase::new_instance("MLS_Affine"));
    EXPECT_NE(dynamic_cast<VTransform2DMLSAff*>(by_name.get()), nullptr);
    std::unique_ptr<VTransform2DBase> sim(VTransform2DBase::new_instance("mls_similarity"));
    EXPECT_NE(dynamic_cast<VTransform2DMLSSim*>(sim.get()), nullptr);
    std::unique_ptr<VTransform2DBase> euc(VTransform2DBase::new_instance("mls_euclidean"));
    EXPECT_NE(dynamic_cast<VTransform2DMLSEuc*>(euc.get()), nullptr);
}

TEST(VTransform2DMLSBase, DescriptionsAndTheStoredForm)
{
    VTransform2DMLSAff a;
    VTransform2DMLSSim s;
    VTransform2DMLSEuc e;
    a.set_alpha(1.5);
    // The number is printed in its shortest form, 1.5 or 1, without padding zeros.
    EXPECT_EQ(a.inq_warp_details(), QString("Method:  Affine Moving Least Squares\nAlpha = 1.5\n"));
    EXPECT_EQ(s.inq_warp_details(), QString("Method:  Similarity Moving Least Squares\nAlpha = 1\n"));
    e.set_alpha(0.25);
    EXPECT_EQ(e.inq_warp_details(), QString("Method:  Euclidean Moving Least Squares\nAlpha = 0.25\n"));

    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(a.write_params_to_xml(doc, "anything")));
    EXPECT_EQ(doc.inq_root().inq_name(), VString("MLS_Params (not_implemented yet)"));
    Messages m;
    EXPECT_FALSE(a.read_params_from_xml(doc.inq_root()));
    EXPECT_TRUE(m.has("VTransform2DMLSBase::read_params_from_xml"));
    EXPECT_EQ(a.inq_alpha(), 1.5);
}

TEST(VTransform2DMLSBase, CopiesCarryTheTablesAndClearUpDropsThem)
{
    VTransform2DMLSAff a;
    a.set_input_mesh_grid(30, 30, 3);
    a.set_input_control_points(square_handles());
    a.set_output_control_points(shifted(square_handles(), 1, 1));
    a.set_alpha(2);
    // The query builds the tables, so the copy below has something to carry over.
    const std::vector<VPoint2D> first = a.inq_output_mesh_points();
    VTransform2DMLSAff b(a);
    EXPECT_TRUE(b.inq_preprocessed());
    EXPECT_TRUE(b.inq_weights() == a.inq_weights());
    EXPECT_TRUE(b.inq_coefficients() == a.inq_coefficients());
    std::vector<VPoint2D> moved = square_handles();
    moved[4] = VPoint2D(55, 40);
    a.set_output_control_points(moved);
    // Both objects change only their output points and so keep their tables. With tolerance 0 the
    // copy has to compute precisely what the original does.
    b.set_output_control_points(moved);
    expect_points(b.inq_output_mesh_points(), a.inq_output_mesh_points(), 0);
    VTransform2DMLSAff c;
    c = a;
    expect_points(c.inq_output_mesh_points(), a.inq_output_mesh_points(), 0);
    EXPECT_EQ(c.inq_alpha(), 2.0);

    VTransform2DMLSSim s;
    s.set_input_mesh_grid(30, 30, 3);
    s.set_input_control_points(square_handles());
    s.set_output_control_points(moved);
    const std::vector<VPoint2D> before = s.inq_output_mesh_points();
    // Drops the tables but keeps the points and settings, so the next query rebuilds and gives the
    // same result.
    s.clear_up();
    EXPECT_FALSE(s.inq_preprocessed());
    expect_points(s.inq_output_mesh_points(), before, 0);
    EXPECT_TRUE(s.inq_preprocessed());
}

TEST(VTransform2DMLSBase, EqualHandlesLeaveEveryMeshPointInPlace)
{
    for (auto& t : all_kinds()) {
        // The lattice 0, 9, ..., 99 meets the handle (90, 90), so a coincident point with its
        // capped weight is checked along with ordinary ones. For equal lists the best map of each
        // kind is the identity.
        t->set_input_mesh_grid(100, 100, 9);
        t->set_input_control_points(square_handles());
        t->set_output_control_points(square_handles());
        expect_points(t->inq_output_mesh_points(), t->inq_input_mesh_points(), 1e-9);
    }
}
