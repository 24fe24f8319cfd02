// The shape vector: its 648-row layout with the standard curve table, the
// masks over it, writing vectors back into a person, the per-curve means,
// opacities and the visibility vector.

#include "BodySculpting/Model/BodyModelVectoriser.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Rows set to 1 in a mask, in order.
std::vector<int> ones_of(const VArray& m)
{
    // The result is compared with whole expected lists, so ascending row order is part of what the
    // tests check. An empty mask gives an empty list.
    std::vector<int> rows;
    for (unsigned int i = 0; i < m.inq_no_elements(); ++i) {
        // Only exact 0 and 1 count as mask values. The check does not stop the loop: a 0.5 is
        // reported with its row and, not being 0, is still listed as a selected row.
        EXPECT_TRUE(m.inq_data_ptr()[i] == 0.0 || m.inq_data_ptr()[i] == 1.0) << i;
        if (m.inq_data_ptr()[i] != 0.0)
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// Both ends are included, so range(32, 95) has 64 rows: four curves of 16 knots. A first greater
// than last gives an empty list.
std::vector<int> range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

// Appends the parts in the order given, without sorting or dropping duplicates. Callers must list
// blocks from low rows to high, because ones_of() yields ascending rows and the vectors are
// compared element by element.
std::vector<int> join(std::vector<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The shaped person with curve tables that are not uniform, so that the
// offsets block is not all 0.
std::unique_ptr<BodyModel> person_with_offsets()
{
    auto m = shaped_model();
    // Counts curves across all sets, so it shifts the pattern below from one curve to the next.
    // Two curves swapped by mistake would otherwise carry the same offsets.
    int n = 0;
    for (BodyCurve* c : m->inq_curves()) {
        // One entry per knot, and a curve of n splines has n + 1 knots: 15 splines give 16
        // entries.
        VArray off(static_cast<unsigned int>(c->inq_no_splines() + 1), 1u);
        // The loop skips the first and last knots, whose offsets stay 0. Inner values run from
        // -0.03 to 0.03: for curve 0, knot 1 gets 0.01 * 1 - 0.03 = -0.02; for curve 16, knot 3
        // gets 0.01 * (19 % 7) - 0.03 = 0.02. Steps this small keep the knots in order along the
        // curve.
        for (int i = 1; i < c->inq_no_splines(); ++i)
            off.inq_data_ptr()[i] = 0.01 * ((i + n) % 7) - 0.03;
        c->transform.set_offsets(off);
        ++n;
    }
    return m;
}

// Where one curve lives: its set and index within the set, the bone and side that name it, and its
// first row in the magnitude block and in the offsets block. Within a set the two blocks follow
// each other, so the two rows differ by the block's size: 64 for the sets of four curves, 52 for
// the spine's two.
struct CurveRows {
    int set, curve;
    const char* bone;
    bool left;
    int magnitude, offsets;
};

// The standard table's rows of every curve.
const CurveRows s_rows[] = {
    {0, 0, "right_lower_arm", true, 32, 96},    {0, 1, "right_lower_arm", false, 48, 112},
    {0, 2, "right_upper_arm", true, 64, 128},   {0, 3, "right_upper_arm", false, 80, 144},
    {1, 0, "left_lower_arm", true, 160, 224},   {1, 1, "left_lower_arm", false, 176, 240},
    {1, 2, "left_upper_arm", true, 192, 256},   {1, 3, "left_upper_arm", false, 208, 272},
    {2, 0, "spine", true, 288, 340},            {2, 1, "spine", false, 314, 366},
    {3, 0, "right_lower_leg", true, 392, 456},  {3, 1, "right_lower_leg", false, 408, 472},
    {3, 2, "right_upper_leg", true, 424, 488},  {3, 3, "right_upper_leg", false, 440, 504},
    {4, 0, "left_lower_leg", true, 520, 584},   {4, 1, "left_lower_leg", false, 536, 600},
    {4, 2, "left_upper_leg", true, 552, 616},   {4, 3, "left_upper_leg", false, 568, 632},
};

}  // namespace

// The length adds up as 32 joint rows, plus four limb sets of 4 curves * 16 knots * 2 blocks =
// 512, plus the spine set's 2 * 26 * 2 = 104. A change to the number of splines, curves or sets
// shifts every row behind it and breaks the numbers in s_rows.
TEST(BodyModelVectoriser, StandardTableGivesThe648RowLayout)
{
    auto m = person_with_offsets();
    BodyModelVectoriser vz;
    EXPECT_EQ(vz.inq_body_model_vector_length(m.get()), 648);
    const VArray v = vz.inq_body_model_vector(m.get());
    // The shape is asserted, not just expected, since the raw pointer reads below run up to row
    // 647.
    ASSERT_EQ(v.inq_no_rows(), 648u);
    ASSERT_EQ(v.inq_no_cols(), 1u);
    // With a single column, element r of the data is row r.
    const double* p = v.inq_data_ptr();
    // The joints in the skeleton's order, x then y.
    const std::vector<VPoint2D> joints = standing_points();
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(p[2 * j], joints[j].x) << j;
        EXPECT_EQ(p[2 * j + 1], joints[j].y) << j;
    }
    for (const CurveRows& r : s_rows) {
        BodyCurveSet* set = m->inq_curve_set(static_cast<unsigned int>(r.set));
        BodyCurve* c = set->inq_curve(static_cast<unsigned int>(r.curve));
        // Stops the test before the pointer is used if the set has fewer curves than the table
        // says.
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->inq_bone_used(VString(r.bone))) << r.bone;
        EXPECT_EQ(c->params.left_of_bone, r.left) << r.bone;
        // The curve's rows in both blocks, by index and by name.
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), r.set, r.curve, false), r.magnitude);
        // The same curve must be found by index and by bone name with side, so both lookups are
        // held to the same row.
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), r.set, r.curve, true), r.offsets);
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), VString(r.bone), r.left, false), r.magnitude);
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), VString(r.bone), r.left, true), r.offsets);
        // The magnitude rows are the curve's part of the set's prior mean,
        // the offsets rows its knot offsets.
        const VArray mean = set->inq_curve_positioner()->inq_gaussian_mean(r.curve);
        const VArray offsets = c->transform.inq_offsets();
        // Guards the reads below: the positioner keeps one mean for the whole set, and the part
        // handed out for this curve must have exactly one value per knot.
        ASSERT_EQ(mean.inq_no_elements(), static_cast<unsigned int>(c->inq_no_splines() + 1));
        // The bound is inclusive because knots outnumber splines by one; the last knot of a limb
        // curve is k = 15.
        for (int k = 0; k <= c->inq_no_splines(); ++k) {
            EXPECT_EQ(p[r.magnitude + k], mean.inq_data_ptr()[k]) << r.bone << " " << k;
            EXPECT_EQ(p[r.offsets + k], offsets.inq_data_ptr()[k]) << r.bone << " " << k;
        }
    }
    // The edge cases named for the layout.
    EXPECT_EQ(vz.inq_position_in_vector(m.get(), 2, 1, false), 314);
    // The offsets block of the spine set starts at 288 + 52 = 340, and its second curve lies 26
    // rows further on, at 366.
    EXPECT_EQ(vz.inq_position_in_vector(m.get(), 2, 1, true), 366);
    // In the last set the offsets start at 520 + 64 = 584; two curves of 16 rows precede this one,
    // which gives 616.
    EXPECT_EQ(vz.inq_position_in_vector(m.get(), VString("left_upper_leg"), true, true), 616);
}

TEST(BodyModelVectoriser, UnknownCurvesWarnAndGiveMinusOne)
{
    auto m = standing_model();
    BodyModelVectoriser vz;
    const std::string warning = "BodyModelVectoriser::inq_position_in_vector() -- could not find body curve\n";
    struct Case {
        int set, curve;
    };
    // One past the spine's two curves, a negative set, one past the five sets, and one past an
    // arm's four curves. The negative index must be refused as it stands and not wrap round to a
    // large unsigned one.
    for (const Case& c : {Case{2, 2}, Case{-1, 0}, Case{5, 0}, Case{0, 4}}) {
        // Created inside the loop so that the warning is looked for anew in each case.
        visiontest::Messages msg;
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), c.set, c.curve, false), -1) << c.set << " " << c.curve;
        EXPECT_TRUE(msg.has(warning));
    }
    {
        visiontest::Messages msg;
        EXPECT_EQ(vz.inq_position_in_vector(m.get(), VString("neck"), true, false), -1);
        EXPECT_TRUE(msg.has(warning));
    }
    {
        visiontest::Messages msg;
        // A failed lookup gives an empty array, not 648 zeros, so callers can tell "no such curve"
        // from a mask that selects nothing.
        EXPECT_TRUE(vz.inq_array_mask(m.get(), VString("neck"), true, false).inq_is_empty());
        EXPECT_TRUE(msg.has("BodyModelVectoriser::inq_array_mask() -- could not find body curve\n"));
    }
    // A null person gives the same -1 as an unknown curve.
    EXPECT_EQ(vz.inq_position_in_vector(nullptr, 0, 0, false), -1);
}

TEST(BodyModelVectoriser, FixedMasksCoverTheirBlocks)
{
    auto m = standing_model();
    BodyModelVectoriser vz;
    // The blocks alternate set by set, so neither kind of curve row is contiguous: each mask is
    // five separate stretches, 4 * 64 + 52 = 308 rows. Together the two make up the 616 rows of
    // the curves mask.
    const std::vector<int> magnitude =
        join({range(32, 95), range(160, 223), range(288, 339), range(392, 455), range(520, 583)});
    const std::vector<int> offsets =
        join({range(96, 159), range(224, 287), range(340, 391), range(456, 519), range(584, 647)});
    EXPECT_EQ(ones_of(vz.inq_skeleton_mask(m.get())), range(0, 31));
    EXPECT_EQ(ones_of(vz.inq_curves_mask(m.get())), range(32, 647));
    EXPECT_EQ(ones_of(vz.inq_curves_magnitude_mask(m.get())), magnitude);
    EXPECT_EQ(ones_of(vz.inq_curve_offsets_mask(m.get())), offsets);
    // Masks have the full shape of the vector, even where they select few rows, so they can be
    // applied to it element by element.
    for (const VArray& mask : {vz.inq_skeleton_mask(m.get()), vz.inq_curves_mask(m.get()),
                               vz.inq_curves_magnitude_mask(m.get()), vz.inq_curve_offsets_mask(m.get())}) {
        EXPECT_EQ(mask.inq_no_rows(), 648u);
        EXPECT_EQ(mask.inq_no_cols(), 1u);
    }
}

TEST(BodyModelVectoriser, NamedMasksFollowTheRulesForNameLists)
{
    auto m = standing_model();
    BodyModelVectoriser vz;
    // Kept as the expected result of the fallback cases further down.
    const VArray magnitude = vz.inq_curves_magnitude_mask(m.get());
    auto names = [](std::vector<const char*> list) {
        VStringVector v;
        for (const char* n : list)
            v.push_back(VString(n));
        return v;
    };
    // One curve, one block.
    EXPECT_EQ(ones_of(vz.inq_array_mask(m.get(), VString("spine"), false, true)), range(366, 391));
    // Both sides of a bone.
    EXPECT_EQ(ones_of(vz.inq_array_mask_lr(m.get(), VString("right_upper_leg"), false)), range(424, 455));
    // A left limb: both bones, both sides, 64 ones.
    const VArray limb = vz.inq_mask(m.get(), names({"left_upper_arm", "left_lower_arm"}), false);
    // The names are given upper arm first, yet the rows come out from 160, the lower arm's: the
    // order of the list has no effect on the mask.
    EXPECT_EQ(ones_of(limb), range(160, 223));
    EXPECT_EQ(ones_of(vz.inq_mask(m.get(), names({"left_upper_arm", "left_lower_arm"}), true)), range(224, 287));
    // "all_mask" alone is every row, skeleton included.
    EXPECT_EQ(ones_of(vz.inq_mask(m.get(), names({"all_mask"}), true)), range(0, 647));
    // With another name it is a bone name that finds nothing, and the whole
    // list falls back to the magnitude mask; so does an unknown name.
    {
        visiontest::Messages msg;
        EXPECT_TRUE(vz.inq_mask(m.get(), names({"all_mask", "spine"}), false) == magnitude);
        // One unknown name discards the valid "spine" too. The fallback is the magnitude mask even
        // though this call asks for offsets, so the last argument does not carry over to it.
        EXPECT_TRUE(vz.inq_mask(m.get(), names({"spine", "neck"}), true) == magnitude);
    }
    // No names: the block asked for.
    EXPECT_TRUE(vz.inq_mask(m.get(), VStringVector(), true) == vz.inq_curve_offsets_mask(m.get()));
    EXPECT_TRUE(vz.inq_mask(m.get(), VStringVector(), false) == magnitude);
}

TEST(BodyModelVectoriser, WritingAPersonsOwnVectorBackChangesNothing)
{
    auto m = person_with_offsets();
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(m.get());
    // Copies taken before the write, since the write goes to the same person.
    std::vector<VArray> means, tables;
    for (BodyCurveSet* set : m->inq_curve_sets())
        means.push_back(set->inq_curve_positioner()->inq_gaussian().inq_mean());
    for (BodyCurve* c : m->inq_curves())
        tables.push_back(c->transform.inq_positions());
    const VArray joints = m->inq_skeleton()->inq_vertex_position_xy_vector();

    // Must be asserted: a refused write also leaves the person unchanged, and the comparisons
    // below would then pass without testing anything.
    ASSERT_TRUE(vz.set_model_curves(m.get(), v));
    EXPECT_TRUE(m->inq_skeleton()->inq_vertex_position_xy_vector() == joints);
    for (unsigned int s = 0; s < 5; ++s)
        EXPECT_TRUE(m->inq_curve_set(s)->inq_curve_positioner()->inq_gaussian().inq_mean() == means[s]) << s;
    const std::vector<BodyCurve*> curves = m->inq_curves();
    // Joints and means are stored as given and compare exactly. The curve tables hold knot index
    // plus offset, so converting to offsets and back may round in the last digits; hence the
    // tolerance.
    for (size_t i = 0; i < curves.size(); ++i)
        EXPECT_TRUE(curves[i]->transform.inq_positions().inq_is_close(tables[i], 1e-12)) << i;
    EXPECT_TRUE(vz.inq_body_model_vector(m.get()).inq_is_close(v, 1e-12));
}

TEST(BodyModelVectoriser, WritingAVectorMovesJointsPriorsTablesAndSplines)
{
    auto m = person_with_offsets();
    BodyModelVectoriser vz;
    VArray v = vz.inq_body_model_vector(m.get());
    // Knot and face rectangle are read before the write, as the values to compare against.
    const VPoint2D knot_before = m->inq_curve_set(2)->inq_curve(1)->spline.inq_position(5u);
    const VRect face_before = m->inq_face()->inq_face_rect();
    // The chin moves down 10 px, the right spine curve's knot 5 moves out,
    // the left upper leg's left curve's knot 3 moves along the bone.
    v.inq_data_ptr()[3] += 10.0;
    // Row 319 is knot 5 of the second spine curve, in the magnitude block. The next line
    // overwrites an offset instead of adding to it: row 619, knot 3, goes from 0.02 to 0.25.
    v.inq_data_ptr()[314 + 5] += 0.5;
    v.inq_data_ptr()[616 + 3] = 0.25;
    ASSERT_TRUE(vz.set_model_curves(m.get(), v));
    // Row 3 is the y of joint 1 (2 * 1 + 1), so the chin goes from 160 to 170. Writing it also has
    // to leave the joint marked as set.
    EXPECT_EQ(m->inq_skeleton()->inq_vertex_position(1).y, 170.0);
    EXPECT_TRUE(m->inq_skeleton()->inq_vertex_position(1).set_flag);
    // The face rectangle has to follow the joints; a stale one would keep its old height.
    EXPECT_NE(m->inq_face()->inq_face_rect().height, face_before.height);
    // The set's mean strings its curves together: the first spine curve fills entries 0 to 25, so
    // knot 5 of the second is entry 31.
    EXPECT_EQ(m->inq_curve_set(2)->inq_curve_positioner()->inq_gaussian().inq_mean().inq_data_ptr()[26 + 5],
              v.inq_data_ptr()[314 + 5]);
    // A table position is the knot's index plus its offset: 3 + 0.25.
    EXPECT_DOUBLE_EQ(m->inq_curve_set(4)->inq_curve(2)->transform.inq_positions().inq_data_ptr()[3], 3.25);
    // The set's splines were laid out again from the new mean.
    const VPoint2D knot_after = m->inq_curve_set(2)->inq_curve(1)->spline.inq_position(5u);
    // The distance is measured in any direction, as the bone need not be upright. It shows that
    // the write reaches the drawn spline and not only the prior.
    EXPECT_GT(std::hypot(knot_before.x - knot_after.x, knot_before.y - knot_after.y), 1.0);
    EXPECT_TRUE(vz.inq_body_model_vector(m.get()).inq_is_close(v, 1e-12));
}

TEST(BodyModelVectoriser, RefusedVectorsLeaveThePersonAsItWas)
{
    auto m = person_with_offsets();
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(m.get());
    VArray with_nan = v;
    // Row 400 lies in the right leg's magnitudes, well past the joints, so the whole vector has to
    // be checked before anything is written.
    with_nan.inq_data_ptr()[400] = std::numeric_limits<double>::quiet_NaN();
    VArray with_inf = v;
    with_inf.inq_data_ptr()[7] = std::numeric_limits<double>::infinity();
    VArray changed_short = v.inq_sub_array(0, 646, 0, 0);
    // The first joint's x is changed as well, so that a write begun before the length check would
    // show up in the comparison.
    changed_short.inq_data_ptr()[0] += 50.0;
    for (const VArray& bad : {changed_short, with_nan, with_inf, VArray(), VArray(648u, 2u)}) {
        visiontest::Messages msg;
        EXPECT_FALSE(vz.set_model_curves(m.get(), bad));
        EXPECT_GE(msg.count(), 1u);
        // Compared exactly, without a tolerance: a refusal must not write at all, not even the
        // same values.
        EXPECT_TRUE(vz.inq_body_model_vector(m.get()) == v);
    }
    // A vector longer than L is read as far as the layout goes.
    VArray longer = v;
    // Five more rows make 653; the extra ones must not disturb the person.
    longer.concat_below(VArray::ones_array(5u, 1u));
    EXPECT_TRUE(vz.set_model_curves(m.get(), longer));
    EXPECT_TRUE(vz.inq_body_model_vector(m.get()).inq_is_close(v, 1e-12));
    // A person whose sets have no prior yet.
    auto bare = standing_model(false);
    {
        visiontest::Messages msg;
        // The vector itself is valid for this layout, so only the absent priors can cause the
        // refusal. Set 0 is the one named in the message.
        EXPECT_FALSE(vz.set_model_curves(bare.get(), v));
        EXPECT_TRUE(msg.has("BodyModelVectoriser::set_model_curves -- the prior of curve set 0 does not span its "
                            "positions\n"));
    }
    EXPECT_FALSE(vz.set_model_curves(nullptr, v));
}

TEST(BodyModelVectoriser, SetCurvesFromPositionLeavesTheArgumentAlone)
{
    auto m = person_with_offsets();
    // Asking for the skin map creates it, so the person has one that the copy could wrongly take
    // along.
    m->inq_skin_map();
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(m.get());
    VArray moved = v;
    // The magnitude rows of all four right leg curves, 20% larger.
    for (int r = 392; r <= 455; ++r)
        moved.inq_data_ptr()[r] *= 1.2;
    BodyModel copy = vz.set_curves_from_position(m.get(), moved);
    // The copy has other curves than those the map was made for, so it must start without one,
    // while the argument keeps its own.
    EXPECT_FALSE(copy.inq_has_skin_map());
    EXPECT_TRUE(m->inq_has_skin_map());
    EXPECT_TRUE(vz.inq_body_model_vector(m.get()) == v);
    EXPECT_TRUE(vz.inq_body_model_vector(&copy).inq_is_close(moved, 1e-12));
}

TEST(BodyModelVectoriser, SetSkeletonReadsTheFirst32Rows)
{
    Skeleton s = standing_skeleton();
    BodyModelVectoriser vz;
    VArray v(40u, 1u);
    // All values differ, so a swapped x and y or a shifted row is noticed. Joint j reads rows 2j
    // and 2j + 1, which gives 6j + 1 and 6j + 4; for joint 15 that is 91 and 94.
    for (int i = 0; i < 40; ++i)
        v.inq_data_ptr()[i] = 3.0 * i + 1.0;
    ASSERT_TRUE(vz.set_skeleton(&s, v));
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(s.inq_vertex_position(j).x, 6.0 * j + 1.0);
        EXPECT_EQ(s.inq_vertex_position(j).y, 6.0 * j + 4.0);
        EXPECT_TRUE(s.inq_vertex_position(j).set_flag);
    }
    // Too short, or not finite: nothing changes.
    const VArray before = s.inq_vertex_position_xy_vector();
    VArray nan = v;
    // Row 31 is the last one read, the y of joint 15, so the check has to reach the very end. The
    // other bad vector has 31 rows, one too few.
    nan.inq_data_ptr()[31] = std::numeric_limits<double>::quiet_NaN();
    for (const VArray& bad : {v.inq_sub_array(0, 30, 0, 0), nan}) {
        visiontest::Messages msg;
        EXPECT_FALSE(vz.set_skeleton(&s, bad));
        EXPECT_EQ(msg.count(), 1u);
        EXPECT_TRUE(s.inq_vertex_position_xy_vector() == before);
    }
    // A training array's column.
    VArray a(32u, 3u);
    // Data is stored row by row, so column 2 of three is at r * 3 + 2. Joint 15 takes rows 30 and
    // 31, hence 130 and 131 below.
    for (unsigned int r = 0; r < 32; ++r)
        a.inq_data_ptr()[r * 3 + 2] = 100.0 + r;
    ASSERT_TRUE(BodyModelVectoriser::set_skeleton_from_column(&s, a, 2));
    EXPECT_EQ(s.inq_vertex_position(15).x, 130.0);
    EXPECT_EQ(s.inq_vertex_position(15).y, 131.0);
    // Columns count from 0, so 3 is one past the last.
    EXPECT_FALSE(BodyModelVectoriser::set_skeleton_from_column(&s, a, 3));
}

TEST(BodyModelVectoriser, ArrayOfACollectionHasOneColumnPerPerson)
{
    BodyModels models;
    // release() hands the raw pointer over, so the unique_ptr no longer deletes the person. The
    // two people differ in their offsets, which would reveal swapped columns.
    models.push_back(person_with_offsets().release());
    models.push_back(standing_model().release());
    BodyModelVectoriser vz;
    const VArray a = vz.inq_body_model_array(&models);
    ASSERT_EQ(a.inq_no_rows(), 648u);
    ASSERT_EQ(a.inq_no_cols(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        const VArray v = vz.inq_body_model_vector(models[i]);
        // People are columns in row-by-row storage: row r of person i is at r * 2 + i.
        for (unsigned int r = 0; r < 648; ++r)
            ASSERT_EQ(a.inq_data_ptr()[r * 2 + i], v.inq_data_ptr()[r]) << i << " " << r;
    }
    BodyModels empty;
    EXPECT_TRUE(vz.inq_body_model_array(&empty).inq_is_empty());
    EXPECT_TRUE(vz.inq_body_model_array(nullptr).inq_is_empty());
}

TEST(BodyModelVectoriser, CurveMeansAverageEachCurveOnItsOwnRows)
{
    auto m = person_with_offsets();
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(m.get());
    const VArray spine = vz.inq_curve_mean_vector(m.get(), v, VString("spine"));
    ASSERT_EQ(spine.inq_no_rows(), 648u);
    // The bone name selects both of its curves, but they are not averaged together: left and right
    // keep separate means over 26 knots each.
    double left = 0.0, right = 0.0;
    for (int r = 288; r < 314; ++r)
        left += v.inq_data_ptr()[r] / 26.0;
    for (int r = 314; r < 340; ++r)
        right += v.inq_data_ptr()[r] / 26.0;
    for (int r = 0; r < 648; ++r) {
        const double expected = r >= 288 && r < 314 ? left : r >= 314 && r < 340 ? right : 0.0;
        EXPECT_NEAR(spine.inq_data_ptr()[r], expected, 1e-12) << r;
    }
    // The mean vector: every curve's magnitude rows hold its average, the
    // skeleton and offsets rows 0.
    const VArray mean = vz.inq_mean_vector(m.get());
    const VArray magnitude = vz.inq_curves_magnitude_mask(m.get());
    for (const CurveRows& c : s_rows) {
        // Knots per curve: 26 in the spine set, 16 in the limb sets.
        const int n = c.set == 2 ? 26 : 16;
        double avg = 0.0;
        for (int k = 0; k < n; ++k)
            avg += v.inq_data_ptr()[c.magnitude + k] / n;
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(mean.inq_data_ptr()[c.magnitude + k], avg, 1e-12) << c.bone;
    }
    // Exactly 0, since these rows are never averaged into.
    for (int r = 0; r < 648; ++r)
        if (magnitude.inq_data_ptr()[r] == 0.0) {
            EXPECT_EQ(mean.inq_data_ptr()[r], 0.0) << r;
        }
    {
        // An unknown bone and a vector of 601 rows, too short for the layout, both give an empty
        // array.
        visiontest::Messages msg;
        EXPECT_TRUE(vz.inq_curve_mean_vector(m.get(), v, VString("neck")).inq_is_empty());
        EXPECT_TRUE(vz.inq_curve_mean_vector(m.get(), v.inq_sub_array(0, 600, 0, 0), VString("spine")).inq_is_empty());
    }
}

TEST(BodyModelVectoriser, CurveOpacityScalesEachBlockByItsLargestValue)
{
    auto m = standing_model();
    BodyModelVectoriser vz;
    VArray v(648u, 1u);
    // All 0: every array is 0 (both maxima count as 1).
    std::vector<VArray> o = vz.inq_curve_opacity(m.get(), v);
    // Four limb sets of four curves and the spine's two, in set order, which puts the spine at 8
    // and 9.
    ASSERT_EQ(o.size(), 18u);
    for (size_t c = 0; c < o.size(); ++c) {
        // One value per spline rather than per knot, so a curve's last knot has no entry.
        EXPECT_EQ(o[c].inq_no_elements(), c == 8 || c == 9 ? 25u : 15u) << c;
        EXPECT_EQ(o[c].inq_max_val(), 0.0);
    }
    // The right spine curve (the tenth): magnitude 2 at knot 3, offset -4
    // at knot 5, and a large value at its last knot, which is left out.
    v.inq_data_ptr()[314 + 3] = 2.0;
    v.inq_data_ptr()[366 + 5] = -4.0;
    // Were this knot counted in the maximum, the 2 at knot 3 would come out as 0.02 instead of 1.
    v.inq_data_ptr()[314 + 25] = 100.0;
    // The left lower arm's left curve: magnitude 1 at knot 0.
    v.inq_data_ptr()[160] = -1.0;
    // Sizes count without sign, and each block is divided by its largest value over all curves: 2
    // / 2 = 1 and |-4| / 4 = 1 on the spine. The arm's |-1| is divided by the spine's 2, not by
    // its own maximum, and gives 0.5.
    o = vz.inq_curve_opacity(m.get(), v);
    ASSERT_EQ(o.size(), 18u);
    EXPECT_EQ(o[9].inq_data_ptr()[3], 1.0);
    EXPECT_EQ(o[9].inq_data_ptr()[5], 1.0);
    EXPECT_EQ(o[9].inq_sum_all(), 2.0);
    EXPECT_EQ(o[4].inq_data_ptr()[0], 0.5);
    EXPECT_EQ(o[4].inq_sum_all(), 0.5);
    for (size_t c = 0; c < o.size(); ++c)
        if (c != 4 && c != 9) {
            EXPECT_EQ(o[c].inq_max_val(), 0.0) << c;
        }
    // Without init_curve_sets() the person has no curves, and the result is an empty list.
    auto bare = std::make_unique<BodyModel>(standing_skeleton(), nullptr);
    EXPECT_TRUE(BodyModelVectoriser().inq_curve_opacity(bare.get(), VArray(32u, 1u)).empty());
}

TEST(BodyModelVectoriser, VisibilityVectorMarksWhatLiesInsideTheRectangle)
{
    auto m = standing_model();
    // Clears any hidden stretches first, so that only the rectangle and the bones decide the
    // result.
    for (BodyCurve* c : m->inq_curves())
        c->reset_visibility_partition();
    BodyModelVectoriser vz;
    // The rectangle is given by its centre: 2000 high about y = 400 it spans -600 to 1400 and
    // holds the whole person. The later one, centred on 1150, starts at y = 150, between the
    // forehead and the chin at 160.
    const VRect all(VPoint2D(200, 400), 2000, 2000, 0);
    const VArray everything = vz.inq_visibility_vector(m.get(), all);
    ASSERT_EQ(everything.inq_no_rows(), 648u);
    EXPECT_EQ(everything.inq_sum_all(), 648.0);
    // Everything below y = 150: the forehead (joint 0) drops out, and so do
    // the knots of every curve above that line.
    const VRect lower(VPoint2D(200, 1150), 2000, 2000, 0);
    const VArray v = vz.inq_visibility_vector(m.get(), lower);
    EXPECT_EQ(v.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(v.inq_data_ptr()[1], 0.0);
    for (int r = 2; r < 32; ++r)
        EXPECT_EQ(v.inq_data_ptr()[r], 1.0) << r;
    // The right lower leg made invalid: both blocks of its two curves are
    // 0, and its joints keep their other valid bones.
    m->inq_skeleton()->inq_edge(VString("right_lower_leg"))->valid = false;
    // Uses the large rectangle again, so that any difference from the first result comes from the
    // invalid bone alone.
    const VArray w = vz.inq_visibility_vector(m.get(), all);
    for (int r = 392; r < 424; ++r)
        EXPECT_EQ(w.inq_data_ptr()[r], 0.0) << r;
    for (int r = 456; r < 488; ++r)
        EXPECT_EQ(w.inq_data_ptr()[r], 0.0) << r;
    // Two curves of 16 knots in two blocks take away 64 rows and the ankle's x and y two more,
    // leaving 582. The sum also shows that no other row was lost.
    EXPECT_EQ(w.inq_sum_all(), 648.0 - 64.0 - 2.0);  // the ankle has no other bone
    // A hidden stretch of a curve hides its knots in both blocks.
    BodyCurve* spine_left = m->inq_curve_set(2)->inq_curve(0);
    // Hides the curve along its whole length. The leg bone is still invalid here, but its rows do
    // not overlap the spine's.
    spine_left->visibility.init(false);
    const VArray h = vz.inq_visibility_vector(m.get(), all);
    for (int r = 288; r < 314; ++r)
        EXPECT_EQ(h.inq_data_ptr()[r], 0.0) << r;
    for (int r = 340; r < 366; ++r)
        EXPECT_EQ(h.inq_data_ptr()[r], 0.0) << r;
}
