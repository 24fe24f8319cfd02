// The warp constraint manager: its defaults, the two weight functions, the
// copies, which settings drop which tables, the project record against
// byte fixtures packed with Python's struct at 0x2101, 0x2102 and 0x2103,
// the older file form (border records read past), damaged records refused
// without harm and region indices checked.
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include "fuzz/fuzz_warp_constraints.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

// Records packed by Python's struct (big-endian floats, ints, bools):
// python3 -c 'import struct
// lin21 = struct.pack(">i",0)+struct.pack(">I",0)+struct.pack("?",False)+struct.pack(">f",0.75)
//   +struct.pack(">ii",64,48)+struct.pack("??",False,True)+struct.pack(">i",4)
// bor21 = struct.pack(">i",2)+struct.pack(">I",0)+struct.pack("?",False)+struct.pack(">f",1.0)
//   +struct.pack(">ii",60,40)+struct.pack("??",True,False)+struct.pack(">i",0)
// print((struct.pack(">fffff",7.0,10.0,3.0,0.5,0.125)+struct.pack(">i",0)+struct.pack(">fff",1.5,2.0,200.0)
//   +struct.pack("?",True)+struct.pack(">I",2)+lin21+bor21).hex())
// lin22 = lin21 with struct.pack(">ff",12.5,0.25) before the type
// print((struct.pack(">f",8.0)+struct.pack(">i",1)+struct.pack(">fff",1.5,2.0,200.0)+struct.pack("?",False)
//   +struct.pack(">I",1)+lin22).hex())
// lin23 = lin22 with struct.pack(">i",0) (no line patches) before the type
// print((struct.pack(">f",10.0)+struct.pack(">i",0)+struct.pack(">fff",1.5,2.0,200.0)+struct.pack("?",True)
//   +struct.pack(">I",1)+lin23).hex())'
const char* kRecord2101 =
    "40e0000041200000404000003f0000003e000000000000003fc00000400000004348000001000000020000000000000000003f4000"
    "0000000040000000300001000000040000000200000000003f8000000000003c00000028010000000000";
// Sixty bytes: a 25-byte header and one 35-byte region. The header starts with a single float, the
// maximum weight 8.0, then function 1, the three weight settings, the path flag and the region
// count. Spacing 12.5 and stickiness 0.25 sit inside the region record.
const char* kRecord2102 =
    "41000000000000013fc00000400000004348000000000000010000000000000000003f40000000000040000000300001414800003e"
    "80000000000004";
// Same header layout as 0x2102, so the offsets used by the damage tests come from here: function
// at byte 4, parameter at 8, scale at 12, cut-off at 16, path flag at 20, region count at 21,
// first region tag at 25. The region is four bytes longer because of the line patch count, giving
// 64 bytes in all.
const char* kRecord2103 =
    "41200000000000003fc00000400000004348000001000000010000000000000000003f40000000000040000000300001414800003e"
    "8000000000000000000004";

// The mesh the fixtures are read over, the fuzz harness's 8 x 5 grid:
// 70 x 48 pixels.
VPoint2DVec fixture_mesh()
{
    // A border record stores a size but no vertices, so the grid has to come from the caller.
    // Sharing the harness's grid keeps the tests and the replayed fuzz inputs on the same mesh.
    return fuzz_warp_constraints_detail::grid();
}

// A manager holding what kRecord2103 stores.
VWarpConstraintManager fixture_manager()
{
    // The weight function and the maximum weight are not set here: their defaults, 0 and 10.0, are
    // what the record holds. A changed default would therefore break the byte comparison. The
    // values that are set are exact in a 32-bit float, so narrowing them on write loses nothing.
    VWarpConstraintManager m;
    m.set_weight_function_parameter(1.5);
    m.set_weight_function_scale(2.0);
    m.set_weight_cut_off_distance(200.0);
    m.set_linear_region_path_flag(true);
    // The affine type is the 4 that ends the stored region, and 64 x 48 is its size. The region
    // has neither a brush map nor lines, which is why both counts in the record are zero.
    auto r = std::make_shared<VConstrainedWarpRegionLinear>(64, 48, CONSTRAINT_LINEAR_AFFINE);
    r->set_overall_constraint_strength(0.75);
    r->set_manual_constraint_flag(false);
    r->set_control_spacing(12.5);
    r->set_stickiness_factor(0.25);
    m.add_new_constraint(r);
    return m;
}

}  // namespace

TEST(VWarpConstraintManager, Defaults)
{
    VWarpConstraintManager m;
    EXPECT_EQ(m.inq_no_constraints(), 0);
    // With no border region the index is -1 and the pointer is empty. Callers have to test one of
    // them before using the border region.
    EXPECT_EQ(m.inq_borders_constraint_index(), -1);
    EXPECT_FALSE(m.inq_borders_constraint());
    EXPECT_EQ(m.inq_weight_function(), CONSTRAINED_MLS_INVERSE_POWER);
    EXPECT_EQ(m.inq_weight_function_parameter(), 1.0);
    EXPECT_EQ(m.inq_weight_function_scale(), 1.0);
    EXPECT_EQ(m.inq_weight_cut_off_distance(), 1000000.0);
    EXPECT_FALSE(m.inq_linear_region_path_flag());
    EXPECT_EQ(m.inq_max_cp_to_constraint_weight(), 10.0);
    EXPECT_EQ(m.inq_constraints_overall_strength().inq_no_elements(), 0u);
}

// Each row: function, a, s, cut-off, distance, expected weight.
TEST(VWarpConstraintManager, WeightFunctions)
{
    // One row of the table below. The function is kept as a plain int so that a row can also hold
    // a value that is neither 0 nor 1.
    struct Case {
        int function;
        double a, s, cut_off, d, w;
    };
    const double e = 2.718281828459045;
    // Function 0 expects (s/d)^(2a), capped at 10, and 0 once d reaches the cut-off. With a = 1.5
    // and s = 2, d = 4 gives 0.5^3 = 0.125, d = 1 gives 2^3 = 8, and d = 0.5 gives 4^3 = 64, which
    // the cap brings to 10. The cut-off itself counts as outside: with a cut-off of 200, d = 199
    // still has a weight and d = 200 has none.
    const Case cases[] = {
        {0, 1.0, 1.0, 1e6, 2.0, 0.25},
        {0, 1.0, 1.0, 1e6, 0.1, 10.0},
        {0, 1.0, 1.0, 1e6, 1e6, 0.0},
        {0, 1.0, 1.0, 1e6, 0.0, 10.0},
        {0, 1.5, 2.0, 1e6, 4.0, 0.125},
        {0, 1.5, 2.0, 1e6, 1.0, 8.0},
        {0, 1.5, 2.0, 1e6, 0.5, 10.0},
        {0, 1.0, 1.0, 200.0, 199.0, 1.0 / (199.0 * 199.0)},
        {0, 1.0, 1.0, 200.0, 200.0, 0.0},
        {1, 1.0, 1.0, 1e6, 1.0, 1.0},
        {1, 1.0, 1.0, 1e6, 0.0, 1000000.0},
        {1, 1.0, 1.0, 1e6, 0.5, 4.0},
        {1, 3.0, 1.0, 1e6, 2.0, std::max({std::exp(-4.0 / 18.0), std::min(18.0 / (e * 4.0), 1.0), 0.25})},
        {1, 10.0, 1.0, 1e6, 30.0, 200.0 / (e * 900.0)},
        {1, 0.5, 1.0, 1e6, 3.0, 1.0 / 9.0},
        {7, 1.0, 1.0, 1e6, 3.5, 3.5},
    };
    // Function 1 expects the largest of exp(-d^2/2a^2), min(2a^2/(e d^2), 1) and 1/d^2. For a =
    // 10, d = 30 these are about 0.011, 0.082 and 0.001, so the middle one wins. For a = 0.5, d =
    // 3 the last wins with 1/9, and d = 0 gives the finite value 1000000. The row with function 7
    // expects the distance back unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " a " << c.a << " d " << c.d);
        VWarpConstraintManager m;
        m.set_weight_function(static_cast<CONSTRAINED_MLS_WEIGHT_FUNCTIONS>(c.function));
        m.set_weight_function_parameter(c.a);
        m.set_weight_function_scale(c.s);
        m.set_weight_cut_off_distance(c.cut_off);
        const double d[1] = {c.d};
        const VArray w = m.calculate_weight(VArray(d, 1u));
        // This has to stop the test on a wrong size, because the next line reads the first element
        // through a raw pointer.
        ASSERT_EQ(w.inq_no_elements(), 1u);
        // The tolerance is absolute for weights up to 1 and grows with the weight above that. At
        // the expected 1000000 it is 1e-9, since a fixed 1e-15 would be finer than a double can
        // resolve there.
        EXPECT_NEAR(w.inq_data_ptr()[0], c.w, 1e-15 * std::max(1.0, c.w));
    }
}

// Every setting is given a value other than its default, so a setting that is lost in a copy can
// be told from one that is carried over.
TEST(VWarpConstraintManager, CopiesCloneRegionsAndDropPathFlagAndMaximumWeight)
{
    VWarpConstraintManager m;
    m.set_weight_function(CONSTRAINED_MLS_GAUSSIAN);
    m.set_weight_function_parameter(2.5);
    m.set_weight_function_scale(3.0);
    m.set_weight_cut_off_distance(300.0);
    m.set_linear_region_path_flag(true);
    m.set_max_cp_to_constraint_weight(4.0);
    m.add_new_constraint(box_region(50, 40, cv::Rect(5, 5, 10, 10), "Similarity"));
    m.add_new_constraint(box_region(50, 40, cv::Rect(30, 5, 10, 10), "Vector"));
    m.add_border_constraint(50, 40, grid(6, 5, 10.0));

    const VWarpConstraintManager copy(m);
    ASSERT_EQ(copy.inq_no_constraints(), 3);
    for (int k = 0; k < 3; ++k) {
        // The pointers must differ while the types agree: a copy owns its own regions, so editing
        // a region through one manager does not change the other.
        EXPECT_NE(copy.inq_constraint(k), m.inq_constraint(k));
        EXPECT_EQ(copy.inq_constraint(k)->inq_transformation_type(), m.inq_constraint(k)->inq_transformation_type());
    }
    // The border region was added third, so its index is 2. The copy has to carry this index along
    // with the regions or it could not find its border region.
    EXPECT_EQ(copy.inq_borders_constraint_index(), 2);
    EXPECT_EQ(copy.inq_weight_function(), CONSTRAINED_MLS_GAUSSIAN);
    EXPECT_EQ(copy.inq_weight_function_parameter(), 2.5);
    EXPECT_EQ(copy.inq_weight_function_scale(), 3.0);
    EXPECT_EQ(copy.inq_weight_cut_off_distance(), 300.0);
    // The source has the path flag on and a maximum weight of 4.0, yet the copy shows the
    // defaults, false and 10.0. Code that copies a manager and needs these two must set them
    // again.
    EXPECT_FALSE(copy.inq_linear_region_path_flag());
    EXPECT_EQ(copy.inq_max_cp_to_constraint_weight(), 10.0);

    VWarpConstraintManager assigned;
    // The target gets a maximum weight of its own, 6.0, which is neither the default 10.0 nor the
    // source's 4.0. The check after the assignment can then show that assignment leaves the
    // target's value alone instead of resetting or copying it.
    assigned.set_max_cp_to_constraint_weight(6.0);
    assigned = m;
    EXPECT_EQ(assigned.inq_no_constraints(), 3);
    EXPECT_NE(assigned.inq_constraint(0), m.inq_constraint(0));
    EXPECT_FALSE(assigned.inq_linear_region_path_flag());
    EXPECT_EQ(assigned.inq_max_cp_to_constraint_weight(), 6.0);
    EXPECT_EQ(assigned.inq_weight_function_parameter(), 2.5);
}

// Cached tables must go when a setting they depend on changes, or later results would mix old and
// new settings. Tables that do not depend on it are kept to save the work of building them again.
TEST(VWarpConstraintManager, SettingsDropTheirTables)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(80, 60, cv::Rect(10, 10, 20, 20), "Rigid"));
    m.add_new_constraint(box_region(80, 60, cv::Rect(50, 10, 20, 20), "Vector"));
    const VPoint2DVec mesh = grid(9, 7, 10.0), cps = grid(4, 3, 25.0, 2.0, 3.0);
    VWarpConstraintManagerSolver& s = m.inq_solver();
    // Fills all the tables checked below. The control point to linear region distances are not
    // asked for by name: they are filled as a side effect of these calls. It is called again after
    // tables were dropped, because a table that is already empty would make the next check for a
    // drop pass without proving anything.
    auto build = [&] {
        m.inq_mesh_vertex_to_cp_weights(cps, mesh, false);
        s.inq_control_point_to_nonlinear_region_weight_matrix(cps);
        s.inq_inter_linear_region_distance_matrix();
        m.inq_unconstrained_mesh_vertex_mask(mesh);
    };
    build();
    m.set_weight_function(CONSTRAINED_MLS_GAUSSIAN);
    // The weight function enters the mesh to control point weights only. The region distances, the
    // region weights and the vertex map stay valid.
    EXPECT_FALSE(s.inq_cached_mesh_to_cp_weights());
    EXPECT_TRUE(s.inq_cached_cp_to_linear_region_distances());
    EXPECT_TRUE(s.inq_cached_cp_to_nonlinear_region_weights());
    EXPECT_TRUE(s.inq_vertex_index_map());
    build();
    m.set_weight_function_parameter(1.2);
    EXPECT_FALSE(s.inq_cached_mesh_to_cp_weights());
    EXPECT_TRUE(s.inq_cached_inter_linear_region_distances());
    build();
    // s drops nothing.
    m.set_weight_function_scale(4.0);
    EXPECT_TRUE(s.inq_cached_mesh_to_cp_weights());
    // With the path flag off, a new maximum weight drops the region tables and the vertex map but
    // keeps the mesh weights. The end of this test repeats the call with the flag on.
    m.set_max_cp_to_constraint_weight(5.0);
    EXPECT_TRUE(s.inq_cached_mesh_to_cp_weights());
    EXPECT_FALSE(s.inq_cached_cp_to_linear_region_distances());
    EXPECT_FALSE(s.inq_cached_cp_to_nonlinear_region_weights());
    EXPECT_FALSE(s.inq_cached_inter_linear_region_distances());
    EXPECT_FALSE(s.inq_vertex_index_map());
    EXPECT_EQ(m.inq_max_cp_to_constraint_weight(), 5.0);
    build();
    // The path flag changes how the mesh weights are found, so switching it drops them.
    m.set_linear_region_path_flag(true);
    EXPECT_FALSE(s.inq_cached_mesh_to_cp_weights());
    build();
    m.set_max_cp_to_constraint_weight(6.0);
    // Once linear region paths are used, the mesh weights depend on the maximum weight too, so the
    // same call that kept them earlier now drops them.
    EXPECT_FALSE(s.inq_cached_mesh_to_cp_weights());
}

TEST(VWarpConstraintManager, DefaultsUnlessEditedReachEveryRegion)
{
    // The default spacing is static and shared by the whole process. It is saved here and put back
    // before the checks, so that a failing check cannot leave 7.0 behind for other tests.
    const double spacing = VConstrainedWarpRegionBase::inq_default_control_spacing();
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(40, 40, cv::Rect(5, 5, 5, 5), "Rigid"));
    m.add_new_constraint(box_region(40, 40, cv::Rect(20, 5, 5, 5), "Rigid"));
    // Setting the spacing on the region itself marks it as edited. Region 0 is left alone and
    // still has the default it was made with, so only region 0 should follow the new default.
    m.inq_constraint(1)->set_control_spacing(10.5);
    VConstrainedWarpRegionBase::set_default_control_spacing(7.0);
    m.set_default_constraint_parameters_unless_edited();
    VConstrainedWarpRegionBase::set_default_control_spacing(spacing);
    EXPECT_EQ(m.inq_constraint(0)->inq_control_spacing(), 7.0);
    EXPECT_EQ(m.inq_constraint(1)->inq_control_spacing(), 10.5);
}

// Writing is checked twice: once against bytes packed outside this program, and once by reading
// back and writing again. A round trip alone would not notice a layout mistake made the same way
// in the reader and the writer.
TEST(VWarpConstraintManager, ProjectRecordMatchesTheFixtureAndRoundTrips)
{
    const VWarpConstraintManager m = fixture_manager();
    EXPECT_TRUE(manager_bytes(m) == hex_bytes(kRecord2103));

    // A richer set: brushed, line-only, vector and border regions.
    VWarpConstraintManager rich;
    rich.set_weight_function(CONSTRAINED_MLS_GAUSSIAN);
    rich.set_weight_function_parameter(0.3);
    rich.set_weight_function_scale(1.7);
    rich.set_max_cp_to_constraint_weight(12.25);
    rich.add_new_constraint(box_region(60, 40, cv::Rect(5, 5, 12, 9), "Affine", 0.6));
    rich.add_new_constraint(line_region(60, 40, VPoint2D(3, 30), VPoint2D(50, 33), "Translation"));
    rich.add_new_constraint(box_region(60, 40, cv::Rect(30, 10, 15, 15), "VectorGlobal"));
    rich.add_border_constraint(70, 48, fixture_mesh());
    const std::string bytes = manager_bytes(rich);
    VWarpConstraintManager back;
    ASSERT_TRUE(read_manager(&back, bytes, fixture_mesh(), 0x2103));
    // The values in memory may change on the first write because the record stores 32-bit floats.
    // Narrowing a value that is already narrowed gives the same bits, so the second set of bytes
    // must equal the first.
    EXPECT_TRUE(manager_bytes(back) == bytes);
    ASSERT_EQ(back.inq_no_constraints(), 4);
    EXPECT_EQ(back.inq_weight_function(), CONSTRAINED_MLS_GAUSSIAN);
    // 0.3 and 1.7 have no exact float form, so what comes back is the float widened to double, not
    // the double that was set. 12.25 is exact and can be compared directly.
    EXPECT_EQ(back.inq_weight_function_parameter(), static_cast<double>(0.3f));
    EXPECT_EQ(back.inq_weight_function_scale(), static_cast<double>(1.7f));
    EXPECT_EQ(back.inq_max_cp_to_constraint_weight(), 12.25);
    EXPECT_EQ(back.inq_borders_constraint_index(), 3);
    EXPECT_EQ(back.inq_constraint(2)->inq_transformation_type(), VString("VectorGlobal"));
    EXPECT_EQ(back.inq_constraint(0)->inq_char_compressed_brush_constraint_map(),
              rich.inq_constraint(0)->inq_char_compressed_brush_constraint_map());
    EXPECT_EQ(back.inq_constraint(1)->inq_constraint_lines(), rich.inq_constraint(1)->inq_constraint_lines());
}

// The version passed to the reader picks the layout; the bytes themselves do not carry it. Each
// fixture therefore has to be read with the version it was packed for.
TEST(VWarpConstraintManager, OlderRecordsReadTheirLayouts)
{
    VWarpConstraintManager m2102;
    ASSERT_TRUE(read_manager(&m2102, hex_bytes(kRecord2102), fixture_mesh(), 0x2102));
    EXPECT_EQ(m2102.inq_max_cp_to_constraint_weight(), 8.0);
    EXPECT_EQ(m2102.inq_weight_function(), CONSTRAINED_MLS_GAUSSIAN);
    EXPECT_EQ(m2102.inq_weight_function_parameter(), 1.5);
    EXPECT_EQ(m2102.inq_weight_function_scale(), 2.0);
    EXPECT_EQ(m2102.inq_weight_cut_off_distance(), 200.0);
    EXPECT_FALSE(m2102.inq_linear_region_path_flag());
    ASSERT_EQ(m2102.inq_no_constraints(), 1);
    EXPECT_EQ(m2102.inq_constraint(0)->inq_control_spacing(), 12.5);
    EXPECT_EQ(m2102.inq_constraint(0)->inq_stickiness_factor(), 0.25);
    EXPECT_EQ(m2102.inq_constraint(0)->inq_transformation_type(), VString("Affine"));

    // Five leading floats; the third and fourth go to the border region,
    // the first and fifth to every other region.
    VWarpConstraintManager m2101;
    ASSERT_TRUE(read_manager(&m2101, hex_bytes(kRecord2101), fixture_mesh(), 0x2101));
    // The second of the five leading floats is the maximum weight. In this layout spacing and
    // stickiness are not stored per region, so the reader hands out the leading values by kind of
    // region.
    EXPECT_EQ(m2101.inq_max_cp_to_constraint_weight(), 10.0);
    EXPECT_TRUE(m2101.inq_linear_region_path_flag());
    ASSERT_EQ(m2101.inq_no_constraints(), 2);
    EXPECT_EQ(m2101.inq_borders_constraint_index(), 1);
    EXPECT_EQ(m2101.inq_constraint(0)->inq_control_spacing(), 7.0);
    EXPECT_EQ(m2101.inq_constraint(0)->inq_stickiness_factor(), 0.125);
    EXPECT_EQ(m2101.inq_borders_constraint()->inq_control_spacing(), 3.0);
    EXPECT_EQ(m2101.inq_borders_constraint()->inq_stickiness_factor(), 0.5);
    // The width is the 60 stored in the border record, not the 70 of the mesh it is read over nor
    // the 64 of the other region.
    EXPECT_EQ(m2101.inq_borders_constraint()->inq_width(), 60);

    // Written again, every record takes the current layout.
    VWarpConstraintManager again;
    // The second read uses 0x2103 because writing has no older form. Spacing and stickiness that
    // came from the shared leading floats are now stored with each region, so no value is lost.
    ASSERT_TRUE(read_manager(&again, manager_bytes(m2101), fixture_mesh(), 0x2103));
    EXPECT_TRUE(manager_bytes(again) == manager_bytes(m2101));
}

TEST(VWarpConstraintManager, DamagedRecordsAreRefused)
{
    const std::string good = hex_bytes(kRecord2103);
    // One collector serves all the blocks below, so each block that checks a message looks for a
    // text of its own.
    visiontest::Messages messages;
    {
        VWarpConstraintManager m;
        // Ten bytes end inside the weight parameter, which takes up bytes 8 to 11.
        EXPECT_FALSE(read_manager(&m, good.substr(0, 10), fixture_mesh(), 0x2103));
        EXPECT_TRUE(said(messages, "VWarpConstraintManager::read_from_stream -- the weight settings are incomplete"));
    }
    {
        // A region count far beyond what the bytes can hold.
        std::string huge = good;
        huge.replace(21, 4, hex_bytes("7fffffff"));
        VWarpConstraintManager m;
        m.add_new_constraint(box_region(40, 40, cv::Rect(5, 5, 5, 5), "Rigid"));
        EXPECT_FALSE(read_manager(&m, huge, fixture_mesh(), 0x2103));
        EXPECT_TRUE(said(messages, "region count 2147483647 is not valid"));
        // The manager held a region before the read. A refused count still leaves it empty, so a
        // caller cannot count on its old regions after a failed read.
        EXPECT_EQ(m.inq_no_constraints(), 0);
    }
    {
        // Two regions stored, the second with an unknown tag: the first stays.
        std::string two = good;
        two.replace(21, 4, hex_bytes("00000002"));
        // The text from byte 25 on is the whole first region including its own tag. Putting a 9 in
        // front makes the reader meet an unknown tag exactly where the second region should start.
        two += hex_bytes("00000009") + good.substr(25);
        VWarpConstraintManager m;
        EXPECT_FALSE(read_manager(&m, two, fixture_mesh(), 0x2103));
        EXPECT_TRUE(said(messages, "unknown warp constraint type 9"));
        EXPECT_EQ(m.inq_no_constraints(), 1);
    }
    {
        // A NaN weight parameter.
        std::string nan = good;
        nan.replace(8, 4, hex_bytes("7fc00000"));
        VWarpConstraintManager m;
        EXPECT_FALSE(read_manager(&m, nan, fixture_mesh(), 0x2103));
        EXPECT_TRUE(said(messages, "the weight settings are not valid"));
        // The settings are tested before they are taken over, so the NaN does not get into the
        // manager and the default 1.0 remains.
        EXPECT_EQ(m.inq_weight_function_parameter(), 1.0);
    }
    {
        VWarpConstraintManager m;
        // The bytes are the good record, so the version alone causes the refusal. Raising the
        // record version means teaching the reader the new number as well.
        EXPECT_FALSE(read_manager(&m, good, fixture_mesh(), 0x2104));
        EXPECT_TRUE(said(messages, "record version 0x2104 is not known"));
    }
    {
        // A cut record ends within the region.
        VWarpConstraintManager m;
        // Three bytes less leave one byte of the four that hold the region type. A region that is
        // not read to its end is not added, unlike the complete first region in the unknown tag
        // case.
        EXPECT_FALSE(read_manager(&m, good.substr(0, good.size() - 3), fixture_mesh(), 0x2103));
        EXPECT_EQ(m.inq_no_constraints(), 0);
    }
}

TEST(VWarpConstraintManager, ReadingDropsTheSolversTables)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(60, 40, cv::Rect(5, 5, 12, 9), "Rigid"));
    const VPoint2DVec mesh = fixture_mesh(), cps = grid(3, 3, 20.0, 1.0, 1.0);
    // These three calls fill tables for the old box region. The read below must drop them, since
    // they describe regions that no longer exist.
    m.inq_unconstrained_mesh_vertex_mask(mesh);
    m.inq_solver().inq_control_point_to_linear_region_distance_matrix(cps);
    m.inq_constraint_index_map();
    ASSERT_TRUE(read_manager(&m, hex_bytes(kRecord2103), mesh, 0x2103));
    EXPECT_FALSE(m.inq_solver().inq_vertex_index_map());
    EXPECT_FALSE(m.inq_solver().inq_cached_cp_to_linear_region_distances());
    EXPECT_FALSE(m.inq_solver().inq_cached_pixel_index_map());
    // The table of the new regions: vertex (10, 10) lies in the 64 x 48
    // region without a mask, so nothing is held.
    EXPECT_EQ(m.inq_unconstrained_mesh_vertex_mask(mesh).inq_sum_all(), static_cast<double>(mesh.inq_no_points()));
}

TEST(VWarpConstraintManager, FileFormRoundTripsExceptTheBorderRegion)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("constraints.bin").c_str());
    VWarpConstraintManager m;
    m.set_weight_function(CONSTRAINED_MLS_GAUSSIAN);
    m.set_weight_function_parameter(1.25);
    m.set_weight_function_scale(3.0);
    m.set_weight_cut_off_distance(500.0);
    m.set_linear_region_path_flag(true);
    m.set_max_cp_to_constraint_weight(7.0);
    m.add_new_constraint(box_region(60, 40, cv::Rect(5, 5, 12, 9), "Similarity", 0.4));
    // The border region is added between the two others on purpose: it shows that leaving it out
    // does not disturb the region that follows it.
    m.add_border_constraint(60, 40, fixture_mesh());
    m.add_new_constraint(box_region(60, 40, cv::Rect(30, 10, 15, 15), "Vector"));
    {
        // The block ends the writer before the same path is opened for reading further down.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(m.write(&f));
        // What the owner stores after the constraints.
        ASSERT_TRUE(f.write(VString("AFTER")));
    }
    VWarpConstraintManager back;
    // A value that is neither the default 1.0 nor the 3.0 of the written manager, so the later
    // check shows that the read leaves the scale untouched.
    back.set_weight_function_scale(1.5);
    VFile f(path, VFile::READ);
    EXPECT_TRUE(back.read(&f));
    // Three regions went in and two come back. The vector region moves from index 2 to index 1, so
    // indices kept from before a write do not hold after a read.
    ASSERT_EQ(back.inq_no_constraints(), 2);
    EXPECT_EQ(back.inq_constraint(0)->inq_transformation_type(), VString("Similarity"));
    // 0.4 comes back exactly, which a 32-bit float could not do. This form keeps the full double,
    // unlike the project record.
    EXPECT_EQ(back.inq_constraint(0)->inq_overall_constraint_strength(), 0.4);
    EXPECT_EQ(back.inq_constraint(1)->inq_transformation_type(), VString("Vector"));
    EXPECT_EQ(back.inq_borders_constraint_index(), -1);
    EXPECT_EQ(back.inq_weight_function(), CONSTRAINED_MLS_GAUSSIAN);
    EXPECT_EQ(back.inq_weight_function_parameter(), 1.25);
    EXPECT_EQ(back.inq_weight_cut_off_distance(), 500.0);
    EXPECT_TRUE(back.inq_linear_region_path_flag());
    // Not part of the form.
    EXPECT_EQ(back.inq_weight_function_scale(), 1.5);
    EXPECT_EQ(back.inq_max_cp_to_constraint_weight(), 10.0);
    VString after;
    // The owner's text is found only if the read stops exactly at the end of the constraint data.
    // One byte too few or too many would spoil whatever the owner stores next.
    ASSERT_TRUE(f.read(&after));
    EXPECT_EQ(after, VString("AFTER"));
}

TEST(VWarpConstraintManager, DamagedFilesAreRefused)
{
    kytest::ScratchDir dir;
    visiontest::Messages messages;
    // Each call writes the same file again. The reader is local to the lambda and gone when it
    // returns, so the next call can replace the file.
    auto read_file = [&](const QByteArray& bytes, VWarpConstraintManager* m) {
        const std::string p = dir.file("damaged.bin");
        EXPECT_TRUE(visiontest::put_file_bytes(p, bytes));
        VFile f(VString(p.c_str()), VFile::READ);
        return m->read(&f);
    };
    VWarpConstraintManager m;
    // A count of 2^31 - 1 regions in a file of 4 bytes.
    EXPECT_FALSE(read_file(visiontest::bytes({0xff, 0xff, 0xff, 0x7f}), &m));
    EXPECT_TRUE(said(messages, "VWarpConstraintManagerContainer::read -- the region count is not valid"));
    // One region of an unknown kind.
    const std::string p = dir.file("unknown.bin");
    {
        VFile f(VString(p.c_str()), VFile::WRITE);
        f.write(1);
        f.write(VString("CIRCLE"));
        // The zeros give the reader data beyond the kind, so the refusal comes from the kind
        // itself and not from the end of the file.
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
        f.write(0);
    }
    VFile f(VString(p.c_str()), VFile::READ);
    EXPECT_FALSE(m.read(&f));
    EXPECT_TRUE(said(messages, "region 0 has an unknown kind"));
    // A file cut inside the settings.
    kytest::ScratchDir d2;
    const std::string cut = d2.file("cut.bin");
    {
        VFile w(VString(cut.c_str()), VFile::WRITE);
        ASSERT_TRUE(fixture_manager().write(&w));
    }
    const QByteArray all = visiontest::file_bytes(cut);
    VWarpConstraintManager c;
    // The last ten bytes fall in the weight settings because this form stores them after the
    // regions. In the project record they come first.
    EXPECT_FALSE(read_file(all.left(all.size() - 10), &c));
    EXPECT_TRUE(said(messages, "the weight settings are incomplete"));
    VWarpConstraintManager full;
    // The same bytes without the cut are accepted, which shows that the missing end is the only
    // reason for the refusal above.
    EXPECT_TRUE(read_file(all, &full));
}

TEST(VWarpConstraintManager, RegionIndicesAreChecked)
{
    VWarpConstraintManager m;
    m.add_new_constraint(box_region(60, 40, cv::Rect(5, 5, 12, 9), "Rigid"));
    m.add_new_constraint(box_region(60, 40, cv::Rect(30, 10, 15, 15), "Vector"));
    visiontest::Messages messages;
    // With two regions the valid indices are 0 and 1. An index on either side gives an empty
    // pointer and a message, so callers have to test the result.
    EXPECT_FALSE(m.inq_constraint(-1));
    EXPECT_FALSE(m.inq_constraint(2));
    EXPECT_TRUE(said(messages, "VWarpConstraintManager::inq_constraint -- region index 2 is out of range"));
    EXPECT_TRUE(m.inq_constraint_is_linear(0));
    EXPECT_FALSE(m.inq_constraint_is_linear(1));
    // False has two meanings here: the region is not linear, or there is no such region. The index
    // has to be checked separately where that matters.
    EXPECT_FALSE(m.inq_constraint_is_linear(7));
    m.remove_constraint(2);
    // With two regions, 3 lies beyond even the position for appending. This insert, the one at -1
    // and the removal of index 2 leave the set as it was.
    m.insert_constraint(3, box_region(60, 40, cv::Rect(5, 5, 5, 5), "Rigid"));
    m.insert_constraint(-1, box_region(60, 40, cv::Rect(5, 5, 5, 5), "Rigid"));
    EXPECT_EQ(m.inq_no_constraints(), 2);
    const double idx[2] = {0, 5};
    // One bad index is enough to refuse the merge: 0 is valid, but 5 is not, and no region is made
    // from the valid part.
    EXPECT_FALSE(m.create_merged_constraint(VArray(idx, 2u)));

    // Ones are used as a marker: 2 x 2 of them sum to 4 and 2 x 1 to 2. Unchanged sums prove that
    // the calls for a linear region (0) and a region out of range (9) do not write to the outputs.
    VArray matrix = VArray::ones_array(2, 2), translation = VArray::ones_array(2, 1);
    m.calculate_nonlinear_constraint_transformation_at_mesh_index(0, 0, &matrix, &translation);
    m.calculate_nonlinear_constraint_transformation_at_mesh_index(0, 9, &matrix, &translation);
    EXPECT_EQ(matrix.inq_sum_all(), 4.0);
    EXPECT_EQ(translation.inq_sum_all(), 2.0);
    // A vector region answers its blend (zeros before any solve).
    m.calculate_nonlinear_constraint_transformation_at_mesh_index(0, 1, &matrix, &translation);
    EXPECT_EQ(matrix.inq_no_elements(), 4u);
    EXPECT_EQ(matrix.inq_sum_all(), 0.0);
}

// The seeds and findings of the two constraint-set harnesses.
TEST(VWarpConstraintManagerCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    visiontest::Messages quiet;
    kytest::ScratchDir dir;
    const int stream_files = visiontest::replay_fuzz_inputs("fuzz_warp_constraints_stream", [&](const QByteArray& b) {
        fuzz_warp_constraints_stream_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()));
    });
    const int file_files = visiontest::replay_fuzz_inputs("fuzz_warp_constraints_file", [&](const QByteArray& b) {
        fuzz_warp_constraints_file_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.file("f.bin"),
                                       dir.file("g.bin"));
    });
    // Zero replayed files would let the test pass without reading anything, for example when the
    // input folders are not found, so both counts must be positive.
    EXPECT_GT(stream_files, 0);
    EXPECT_GT(file_files, 0);
}
