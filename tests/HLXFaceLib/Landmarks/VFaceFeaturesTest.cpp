// The facial point scheme: the external table row by row, both mirror maps,
// the conversions, flips, index lists and contours, the lip measure and the
// jaw re-spacing on hand-made sets, and the tables against dlib's 68-point
// predictor on real faces (a mirrored picture, closed and open mouths).
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"

#include "tests/HLXFaceLib/Landmarks/DlibLandmarks.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

using namespace HLXVisionLib;

namespace {

// One row ties an external index e to its internal index, to the external index of its mirror
// partner and to its dlib point. Row 0 reads: internal point 34, partner 6, dlib point 37, which
// the test expects back as the 0-based 36.
struct ExternalExpectation {
    int e, internal, mirror, ibug;  // ibug: 1-based, 0 for none
    // Rows 29 to 48 carry nullptr. The name list does have entries 29 to 36, but they are compared
    // apart from the table, at the end of the row test.
    const char* name;               // nullptr where there is no name
};

// The external scheme as the landmark documentation lists it.
const ExternalExpectation external_table[] = {
    {0, 34, 6, 37, "FID_LEFT_EYE_OUTER"},       {1, 30, 7, 40, "FID_LEFT_EYE_INNER"},
    {2, 33, 9, 38, "FID_LEFT_EYE_TOP_L"},       {3, 31, 8, 39, "FID_LEFT_EYE_TOP_R"},
    {4, 35, 11, 42, "FID_LEFT_EYE_BOTTOM_L"},   {5, 37, 10, 41, "FID_LEFT_EYE_BOTTOM_R"},
    {6, 44, 0, 46, "FID_RIGHT_EYE_OUTER"},      {7, 40, 1, 43, "FID_RIGHT_EYE_INNER"},
    {8, 41, 3, 44, "FID_RIGHT_EYE_TOP_L"},      {9, 43, 2, 45, "FID_RIGHT_EYE_TOP_R"},
    {10, 47, 5, 48, "FID_RIGHT_EYE_BOTTOM_L"},  {11, 45, 4, 47, "FID_RIGHT_EYE_BOTTOM_R"},
    {12, 18, 16, 18, "FID_LEFT_EYEBROW_OUTER"}, {13, 21, 17, 22, "FID_LEFT_EYEBROW_INNER"},
    {14, 16, 18, 0, "FID_LEFT_EYEBROW_TOP"},    {15, 20, 19, 0, "FID_LEFT_EYEBROW_BOTTOM"},
    {16, 25, 12, 27, "FID_RIGHT_EYEBROW_OUTER"}, {17, 22, 13, 23, "FID_RIGHT_EYEBROW_INNER"},
    {18, 23, 14, 0, "FID_RIGHT_EYEBROW_TOP"},   {19, 27, 15, 0, "FID_RIGHT_EYEBROW_BOTTOM"},
    {20, 58, 21, 32, "FID_NOSE_LEFT"},          {21, 54, 20, 36, "FID_NOSE_RIGHT"},
    {22, 52, 22, 34, "FID_NOSE_TIP"},           {23, 59, 24, 49, "FID_MOUTH_LEFT"},
    {24, 65, 23, 55, "FID_MOUTH_RIGHT"},        {25, 62, 25, 52, "FID_TOP_LIP_TOP"},
    {26, 67, 26, 63, "FID_TOP_LIP_BOTTOM"},     {27, 70, 27, 67, "FID_BOTTOM_LIP_TOP"},
    {28, 74, 28, 58, "FID_BOTTOM_LIP_BOTTOM"},  {29, 60, 32, 50, nullptr},
    {30, 61, 31, 51, nullptr},                  {31, 63, 30, 53, nullptr},
    {32, 64, 29, 54, nullptr},                  {33, 76, 36, 60, nullptr},
    {34, 75, 35, 59, nullptr},                  {35, 73, 34, 57, nullptr},
    {36, 72, 33, 56, nullptr},                  {37, 6, 37, 9, nullptr},
    {38, 3, 39, 4, nullptr},                    {39, 9, 38, 14, nullptr},
    {40, 14, 40, 0, nullptr},                   {41, 2, 42, 2, nullptr},
    {42, 10, 41, 16, nullptr},                  {43, 4, 44, 7, nullptr},
    {44, 8, 43, 11, nullptr},                   {45, 68, 46, 62, nullptr},
    {46, 66, 45, 64, nullptr},                  {47, 69, 48, 68, nullptr},
    {48, 71, 47, 66, nullptr},
};

// 77 distinct set points, none at the origin.
VPoint2DVec numbered_internal()
{
    // x climbs by 1 from 10 to 86 while y falls by 2 from 200 to 48, so a point taken from a wrong
    // index shows in both coordinates. Point 39, for example, is (49, 122).
    VPoint2DVec p;
    for (int i = 0; i < 77; ++i)
        p.push_back(VPoint2D(10.0 + i, 200.0 - 2.0 * i));
    return p;
}

// 49 distinct points in the external layout, x = 3e + 1 and y = 0.5e - 7. x runs from 1 to 145 and
// is never 0, so a set point cannot be mistaken for an unset one left at the origin.
VPoint2DVec numbered_external()
{
    VPoint2DVec p;
    for (int e = 0; e < 49; ++e)
        p.push_back(VPoint2D(3.0 * e + 1.0, 0.5 * e - 7.0));
    return p;
}

// Copies a one-column index array into a vector so that it can be compared with a literal list.
// Reading element r of the raw data as row r holds because the array has a single column, which is
// checked first.
std::vector<int> column_values(const VArrayInt& a)
{
    std::vector<int> out;
    EXPECT_EQ(a.inq_no_cols(), 1u);
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
        out.push_back(a.inq_data_ptr()[r]);
    return out;
}

// Compares a contour with the points of p picked by indices, in that order. With the default
// tolerance of 0 the coordinates must match exactly. Set flags are not compared, so an unset point
// counts as kept when its coordinates are there. The count assertion leaves this helper alone, and
// the calling test goes on.
void expect_contour(const VContour& c, const VPoint2DVec& p, const std::vector<int>& indices, bool closed,
                    const char* what, double tolerance = 0.0)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(c.inq_no_points(), indices.size());
    EXPECT_EQ(c.inq_closed(), closed);
    for (size_t k = 0; k < indices.size(); ++k) {
        EXPECT_NEAR(c.inq_point(static_cast<unsigned int>(k)).x, p[indices[k]].x, tolerance) << k;
        EXPECT_NEAR(c.inq_point(static_cast<unsigned int>(k)).y, p[indices[k]].y, tolerance) << k;
    }
}

// The least distance from q to the segments of an open polyline.
double polyline_distance(const std::vector<VPoint2D>& line, const VPoint2D& q)
{
    // This start value is returned unchanged for a line of fewer than two points, which has no
    // segment to measure.
    double best = 1e300;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
        const double dx = line[k + 1].x - line[k].x, dy = line[k + 1].y - line[k].y;
        // t is the foot of the perpendicular from q as a fraction of the segment. For q (5, 0.5)
        // and the segment (10, 5) to (0, 0) it is (50 + 22.5) / 125 = 0.58, so the foot is (4.2,
        // 2.1) and the distance about 1.789. Neighbouring points must differ, or the divisor is 0.
        double t = ((q.x - line[k].x) * dx + (q.y - line[k].y) * dy) / (dx * dx + dy * dy);
        // A foot beyond an end is pulled back to that end, which makes this the distance to the
        // segment and not to the infinite line through it.
        t = std::min(1.0, std::max(0.0, t));
        best = std::min(best, std::hypot(line[k].x + t * dx - q.x, line[k].y + t * dy - q.y));
    }
    return best;
}

// Both ends are included: span(59, 76) has 18 values. With a greater than b the result is empty.
std::vector<int> span(int a, int b)
{
    std::vector<int> out;
    for (int i = a; i <= b; ++i)
        out.push_back(i);
    return out;
}

// The first list is taken by value and extended as a copy, so the caller's list stays as it was.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(VFaceFeaturesTest, ExternalTableRowByRow)
{
    const std::vector<VString> names = VFaceFeatures::inq_stasm_feature_names_external();
    // The size is asserted, not merely expected, because names is indexed below up to 29 + 7 = 36.
    ASSERT_EQ(names.size(), 37u);
    ASSERT_EQ(sizeof(external_table) / sizeof(external_table[0]), 49u);
    EXPECT_EQ(VFaceFeatures::inq_no_stasm_features_external(), 49);
    EXPECT_EQ(VFaceFeatures::inq_no_stasm_features_internal(), 77);
    for (const ExternalExpectation& row : external_table) {
        SCOPED_TRACE(row.e);
        EXPECT_EQ(VFaceFeatures::ky_to_stasm_feature_index(row.e), row.internal);
        EXPECT_EQ(VFaceFeatures::inq_ky_external_index_flipped(row.e), row.mirror);
        // The table's dlib numbers start at 1 and the function's at 0, hence the subtraction. A
        // point without a dlib counterpart gives -2. Despite its name the function takes an
        // external index here and returns a position among dlib's points.
        EXPECT_EQ(VFaceFeatures::ibug_to_internal_index(row.e), row.ibug == 0 ? -2 : row.ibug - 1);
        // The inverse of the first lookup: fed with an internal index, it gives the external one
        // back, for instance 34 to 0. The words in the function's name suggest the other
        // direction, so go by this call when using it.
        EXPECT_EQ(VFaceFeatures::stasm_external_to_internal_feature_index(row.internal), row.e);
        if (row.name != nullptr) {
            EXPECT_EQ(names[row.e].to_std_string(), row.name);
        }
    }
    // The names at 29 to 36 are checked on their own, because the table rows with those numbers
    // describe points without a name.
    const char* tail[] = {"FID_CHIN",     "FID_LEFT_CHEEK", "FID_RIGHT_CHEEK", "FID_FOREHEAD",
                          "FID_LEFT_EAR", "FID_RIGHT_EAR",  "FID_LEFT_JAW",    "FID_RIGHT_JAW"};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(names[29 + k].to_std_string(), tail[k]);
}

TEST(VFaceFeaturesTest, MirrorMapsAreInvolutionsThatAgree)
{
    // The internal points on the face's midline, which are their own mirror partners. The loop
    // tests membership in both directions: a point maps to itself exactly when it is in this set.
    // The other 68 points therefore form 34 pairs.
    const std::set<int> own_internal = {6, 14, 49, 52, 56, 62, 67, 70, 74};
    for (int i = 0; i < 77; ++i) {
        const int m = VFaceFeatures::inq_stasm_internal_index_flipped(i);
        // The range is asserted before m is passed back into the same map, so a bad entry ends the
        // test here.
        ASSERT_GE(m, 0);
        ASSERT_LT(m, 77);
        EXPECT_EQ(VFaceFeatures::inq_stasm_internal_index_flipped(m), i) << i;
        EXPECT_EQ(m == i, own_internal.count(i) == 1) << i;
    }
    // Pairs named in the scheme's description.
    const int pairs[][2] = {{0, 12}, {16, 23}, {21, 22}, {28, 29}, {30, 40}, {37, 47}, {38, 39},
                            {48, 50}, {54, 58}, {55, 57}, {59, 65}, {66, 68}, {72, 76}, {73, 75}};
    // One direction is enough, since the loop above has already shown that applying the map twice
    // leads back to the start.
    for (const auto& pr : pairs)
        EXPECT_EQ(VFaceFeatures::inq_stasm_internal_index_flipped(pr[0]), pr[1]);
    for (int e = 0; e < 49; ++e) {
        // Both maps must tell the same story. For e = 0 the external partner is 6, which is
        // internal 44; the other way round, e = 0 is internal 34, whose internal partner is 44
        // too. A change to one map or to the index table alone breaks this agreement.
        const int m = VFaceFeatures::inq_ky_external_index_flipped(e);
        ASSERT_GE(m, 0);
        ASSERT_LT(m, 49);
        EXPECT_EQ(VFaceFeatures::inq_ky_external_index_flipped(m), e) << e;
        // The external partner is the internal partner seen externally.
        EXPECT_EQ(VFaceFeatures::ky_to_stasm_feature_index(m),
                  VFaceFeatures::inq_stasm_internal_index_flipped(VFaceFeatures::ky_to_stasm_feature_index(e)))
            << e;
    }
}

TEST(VFaceFeaturesTest, SingleIndexEdgeCases)
{
    // The lookups mark a missing counterpart differently: -1 for an internal point with no
    // external index, -2 for an external point that dlib does not have. A caller comparing with
    // just one of these values would miss the other, while a test for a negative result covers
    // both.
    EXPECT_EQ(VFaceFeatures::stasm_external_to_internal_feature_index(6), 37);
    EXPECT_EQ(VFaceFeatures::stasm_external_to_internal_feature_index(0), -1);
    EXPECT_EQ(VFaceFeatures::ibug_to_internal_index(22), 33);
    EXPECT_EQ(VFaceFeatures::ibug_to_internal_index(40), -2);
    // The internal points the external scheme leaves out: 77 - 49 = 28 of them. The count below
    // and the loop over this list together show that the list is complete, not just correct as far
    // as it goes.
    const std::vector<int> without = {0,  1,  5,  7,  11, 12, 13, 15, 17, 19, 24, 26, 28, 29,
                                      32, 36, 38, 39, 42, 46, 48, 49, 50, 51, 53, 55, 56, 57};
    int missing = 0;
    for (int i = 0; i < 77; ++i)
        if (VFaceFeatures::stasm_external_to_internal_feature_index(i) == -1)
            ++missing;
    EXPECT_EQ(missing, 28);
    for (int i : without)
        EXPECT_EQ(VFaceFeatures::stasm_external_to_internal_feature_index(i), -1) << i;
    struct NameCase {
        const char* name;
        int index;
    };
    // The number in a name counts from 1 and the result from 0, so "point_12" gives 11. The prefix
    // may be absent, a fraction is dropped (3.9 counts as 3 and gives 2), and a name without a
    // number gives -1.
    const NameCase names[] = {{"point_1", 0}, {"point_12", 11}, {"point_", -1}, {"point_x", -1},
                              {"point_3.9", 2}, {"17", 16}};
    for (const NameCase& c : names)
        EXPECT_EQ(VFaceFeatures::inq_point_index(VString(c.name)), c.index) << c.name;
}

TEST(VFaceFeaturesTest, ConversionsKeepFlagsAndRefuseOtherCounts)
{
    const VPoint2DVec internal = numbered_internal();
    // The conversion accepts exactly 77 points. One too few or one too many gives an empty set,
    // not a partly filled one, so callers can recognise a refusal by the count.
    EXPECT_EQ(VFaceFeatures::stasm_internal_to_external_features(VPoint2DVec(76)).inq_no_points(), 0u);
    EXPECT_EQ(VFaceFeatures::stasm_internal_to_external_features(VPoint2DVec(78)).inq_no_points(), 0u);
    const VPoint2DVec ext = VFaceFeatures::stasm_internal_to_external_features(internal);
    ASSERT_EQ(ext.inq_no_points(), 49u);
    EXPECT_EQ(ext[37].x, internal[6].x);
    EXPECT_EQ(ext[37].y, internal[6].y);

    VPoint2DVec with_unset = internal;
    // Internal point 34 feeds external point 0, so the unset flag has to turn up at subset[0],
    // while subset[1], taken from internal point 30, stays set.
    with_unset[34] = VPoint2D(5, 5, false);
    const std::vector<VPoint2D> subset =
        VFaceFeatures::stasm_internal_to_external_features_subset(*with_unset.inq_p_points());
    ASSERT_EQ(subset.size(), 49u);
    EXPECT_FALSE(subset[0].inq_is_set());
    EXPECT_TRUE(subset[1].inq_is_set());
    // A set that already has the external size of 49 is refused as well; it is not passed through
    // unchanged.
    EXPECT_TRUE(VFaceFeatures::stasm_internal_to_external_features_subset(std::vector<VPoint2D>(49)).empty());

    std::vector<double> values;
    for (int i = 0; i < 77; ++i)
        values.push_back(i * 1.5);
    // The same selection for plain numbers. As value i is 1.5 i, each result reveals which index
    // it came from: ext_values[0] must be 1.5 * 34 = 51.
    const std::vector<double> ext_values = VFaceFeatures::stasm_internal_to_external(values);
    ASSERT_EQ(ext_values.size(), 49u);
    for (int e = 0; e < 49; ++e)
        EXPECT_EQ(ext_values[e], 1.5 * VFaceFeatures::ky_to_stasm_feature_index(e));
    EXPECT_TRUE(VFaceFeatures::stasm_internal_to_external(std::vector<double>(49)).empty());

    const VPoint2DVec external = numbered_external();
    const VPoint2DVec back = VFaceFeatures::stasm_external_to_internal_features(external);
    ASSERT_EQ(back.inq_no_points(), 77u);
    // These internal points have no external source, so they come back unset and at the origin.
    // The valid count of 49 below extends this to the rest of the 28.
    for (int i : {0, 12, 38, 39}) {
        EXPECT_FALSE(back[i].inq_is_set()) << i;
        EXPECT_EQ(back[i].x, 0.0);
        EXPECT_EQ(back[i].y, 0.0);
    }
    EXPECT_EQ(back.inq_no_valid_points(), 49u);
    // Going from external to internal and back loses nothing. The opposite round trip would lose
    // the 28 points that have no external index.
    const VPoint2DVec again = VFaceFeatures::stasm_internal_to_external_features(back);
    ASSERT_EQ(again.inq_no_points(), 49u);
    for (int e = 0; e < 49; ++e) {
        EXPECT_EQ(again[e].x, external[e].x);
        EXPECT_EQ(again[e].y, external[e].y);
        EXPECT_TRUE(again[e].inq_is_set());
    }
    EXPECT_EQ(VFaceFeatures::stasm_external_to_internal_features(VPoint2DVec(48)).inq_no_points(), 0u);
}

TEST(VFaceFeaturesTest, Flips)
{
    const VPoint2DVec p = numbered_internal();
    const double w = 640;
    // A flip does two things: it replaces x by w - x and moves the point to its partner's index.
    // Point 0 at x = 10 lands at index 12 with x = 630, and the second flip brings it back to
    // index 0 with 640 - 630 = 10. x goes through two subtractions and is compared with a small
    // rounding allowance; y is merely carried over.
    const VPoint2DVec once = VFaceFeatures::flip_stasm_internal_points_x(p, w);
    ASSERT_EQ(once.inq_no_points(), 77u);
    const VPoint2DVec twice = VFaceFeatures::flip_stasm_internal_points_x(once, w);
    ASSERT_EQ(twice.inq_no_points(), 77u);
    for (int i = 0; i < 77; ++i) {
        EXPECT_DOUBLE_EQ(twice[i].x, p[i].x);
        EXPECT_EQ(twice[i].y, p[i].y);
    }
    // With a width of 0 the flip reduces to negating x about the axis. Index 38 receives point 39,
    // so (49, 122) becomes (-49, 122).
    const VPoint2DVec about_axis = VFaceFeatures::flip_stasm_internal_points_x(p, 0.0);
    EXPECT_EQ(about_axis[38].x, -p[39].x);
    EXPECT_EQ(about_axis[38].y, p[39].y);

    // An unset point becomes an unset origin in its partner's place.
    std::vector<VPoint2D> with_unset = *p.inq_p_points();
    with_unset[30] = VPoint2D(17, 23, false);
    const std::vector<VPoint2D> f = VFaceFeatures::flip_stasm_internal_points_x(with_unset, w);
    ASSERT_EQ(f.size(), 77u);
    EXPECT_FALSE(f[40].inq_is_set());
    EXPECT_EQ(f[40].x, 0.0);
    EXPECT_EQ(f[40].y, 0.0);
    // The flag belongs to the point, not to the pair: partner 40 was set, so it still flips
    // normally into place 30, giving 640 - 50 = 590.
    EXPECT_EQ(f[30].x, w - p[40].x);

    // Without a width the points just swap places and keep their coordinates. The unset point
    // therefore arrives with its x of 17 intact, whereas the flip with a width reset it to the
    // origin.
    const std::vector<VPoint2D> perm = VFaceFeatures::flip_stasm_internal_points_x(with_unset);
    ASSERT_EQ(perm.size(), 77u);
    EXPECT_EQ(perm[40].x, 17.0);
    EXPECT_FALSE(perm[40].inq_is_set());
    EXPECT_EQ(perm[0].x, p[12].x);

    std::vector<double> v;
    for (int i = 0; i < 77; ++i)
        v.push_back(i);
    // Since value i is i itself, the flipped list reads as the internal mirror map.
    const std::vector<double> fv = VFaceFeatures::flip_stasm_internal(v);
    ASSERT_EQ(fv.size(), 77u);
    for (int i = 0; i < 77; ++i)
        EXPECT_EQ(fv[i], VFaceFeatures::inq_stasm_internal_index_flipped(i));

    // Besides an empty list and the neighbours of 77, this tries 49, the size of an external set:
    // the internal flips must refuse it, as its indices mean other points.
    for (int n : {0, 49, 76, 78}) {
        EXPECT_TRUE(VFaceFeatures::flip_stasm_internal_points_x(std::vector<VPoint2D>(n), w).empty()) << n;
        EXPECT_TRUE(VFaceFeatures::flip_stasm_internal_points_x(std::vector<VPoint2D>(n)).empty()) << n;
        EXPECT_TRUE(VFaceFeatures::flip_stasm_internal(std::vector<double>(n)).empty()) << n;
    }

    // The external flip moves unset points too and keeps their flags.
    VPoint2DVec ext = numbered_external();
    // Index 6 is the partner of 0, so the unset point must appear at 0 with x = 640 - 4 = 636. The
    // internal flip with a width would have put it at the origin instead.
    ext[6] = VPoint2D(4, 9, false);
    const VPoint2DVec fe = VFaceFeatures::flip_stasm_external_points_x(ext, w);
    ASSERT_EQ(fe.inq_no_points(), 49u);
    EXPECT_FALSE(fe[0].inq_is_set());
    EXPECT_EQ(fe[0].x, w - 4);
    EXPECT_EQ(fe[0].y, 9);
    // Point 22 is its own partner, so its place stays and x alone changes, from 67 to 573. Points
    // 23 and 24 trade places as well.
    EXPECT_EQ(fe[22].x, w - ext[22].x);
    EXPECT_EQ(fe[23].x, w - ext[24].x);
    EXPECT_EQ(VFaceFeatures::flip_stasm_external_points_x(VPoint2DVec(77), w).inq_no_points(), 0u);
}

TEST(VFaceFeaturesTest, IndexLists)
{
    struct Case {
        const char* what;
        VArrayInt list;
        std::vector<int> expected;
    };
    // The order inside each list is part of the contract, not just its contents: vectors are
    // compared element by element, so the same indices in another order would fail.
    const Case cases[] = {
        {"eye left external", VFaceFeatures::inq_eye_indices(true, false), {1, 3, 2, 0, 4, 5}},
        {"eye right external", VFaceFeatures::inq_eye_indices(false, false), {7, 8, 9, 6, 11, 10}},
        {"eye left internal", VFaceFeatures::inq_eye_indices(true, true), {30, 31, 33, 34, 35, 37}},
        {"eye right internal", VFaceFeatures::inq_eye_indices(false, true), {40, 41, 43, 44, 45, 47}},
        {"eyebrow left", VFaceFeatures::inq_eyebrow_indices(true), {12, 14, 13, 15}},
        {"eyebrow right", VFaceFeatures::inq_eyebrow_indices(false), {16, 18, 17, 19}},
        {"nose external", VFaceFeatures::inq_nose_indices(false), {20, 21, 22}},
        {"nose internal", VFaceFeatures::inq_nose_indices(true), {58, 54, 52}},
        {"mouth external", VFaceFeatures::inq_mouth_indices(false),
         {23, 29, 30, 25, 31, 32, 24, 46, 26, 45, 47, 27, 48, 36, 35, 28, 34, 33}},
        {"mouth internal", VFaceFeatures::inq_mouth_indices(true), span(59, 76)},
        {"inner mouth external", VFaceFeatures::inq_inner_mouth_indices(false), {23, 45, 26, 46, 24, 48, 27, 47}},
        {"jaw external", VFaceFeatures::inq_jaw_indices(false), {41, 38, 43, 37, 44, 39, 42}},
        {"jaw internal", VFaceFeatures::inq_jaw_indices(true), {2, 3, 4, 6, 8, 9, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_values(c.list), c.expected) << c.what;

    // Each internal list names the same points as its external one.
    auto to_internal = [](const std::vector<int>& ext) {
        std::vector<int> out;
        for (int e : ext)
            out.push_back(VFaceFeatures::ky_to_stasm_feature_index(e));
        return out;
    };
    // The orders must match too. External 1, 3, 2, 0, 4, 5 translate to 30, 31, 33, 34, 35, 37,
    // exactly the internal list.
    EXPECT_EQ(to_internal(column_values(VFaceFeatures::inq_eye_indices(true, false))),
              column_values(VFaceFeatures::inq_eye_indices(true, true)));
    EXPECT_EQ(to_internal(column_values(VFaceFeatures::inq_nose_indices(false))),
              column_values(VFaceFeatures::inq_nose_indices(true)));
    EXPECT_EQ(to_internal(column_values(VFaceFeatures::inq_jaw_indices(false))),
              column_values(VFaceFeatures::inq_jaw_indices(true)));
    // Sorting turns this into a check of which mouth points are named, without holding their
    // order: the 18 external indices must cover 59 to 76 with no gap or repeat.
    std::vector<int> mouth = to_internal(column_values(VFaceFeatures::inq_mouth_indices(false)));
    std::sort(mouth.begin(), mouth.end());
    EXPECT_EQ(mouth, span(59, 76));

    // Asking for the inner mouth in internal form raises a message but still returns the external
    // indices. A caller that ignores the message would apply external numbers to an internal set.
    visiontest::Messages messages;
    EXPECT_EQ(column_values(VFaceFeatures::inq_inner_mouth_indices(true)),
              (std::vector<int>{23, 45, 26, 46, 24, 48, 27, 47}));
    EXPECT_TRUE(messages.has("inq_inner_mouth_indices: stasm internal format not supported\n"));
}

TEST(VFaceFeaturesTest, ExternalContoursKeepEveryPoint)
{
    VPoint2DVec p = numbered_external();
    // This point lies on the left eye contour. Its coordinates must still appear as the second
    // contour point, because the external contours do not skip unset points.
    p[3] = VPoint2D(1, 2, false);
    expect_contour(VFaceFeatures::inq_left_eye_contour_external(p), p, {1, 3, 2, 0, 4, 5}, true, "left eye");
    expect_contour(VFaceFeatures::inq_right_eye_contour_external(p), p, {7, 8, 9, 6, 11, 10}, true, "right eye");
    expect_contour(VFaceFeatures::inq_left_eyebrow_contour_external(p), p, {12, 14, 13, 15}, true, "left brow");
    expect_contour(VFaceFeatures::inq_right_eyebrow_contour_external(p), p, {16, 18, 17, 19}, true, "right brow");
    // The nose is an open line through point 22 in the middle, 20, 22, 21. The nose index list has
    // the order 20, 21, 22, so it cannot stand in for the contour.
    expect_contour(VFaceFeatures::inq_nose_contour_external(p), p, {20, 22, 21}, false, "nose");
    expect_contour(VFaceFeatures::inq_mouth_contour_external(p), p, {23, 29, 30, 25, 31, 32, 24, 36, 35, 28, 34, 33},
                   true, "mouth");
    expect_contour(VFaceFeatures::inq_inner_mouth_contour_external(p), p, {23, 45, 26, 46, 24, 48, 27, 47}, true,
                   "inner mouth");
    // The outer face is the seven jaw points with point 40 put in front, and unlike the jaw itself
    // it is closed.
    expect_contour(VFaceFeatures::inq_outer_face_contour_external(p), p, {40, 41, 38, 43, 37, 44, 39, 42}, true,
                   "outer face");
    // The spline's parameter counts knots: position k is the k-th jaw point, and the space between
    // two knots spans one unit whatever its length in pixels.
    const VCubicSplineCurve2D jaw = VFaceFeatures::inq_jaw_spline(p);
    EXPECT_FALSE(jaw.inq_closed());
    const VPoint2DVec knots = jaw.inq_control_points();
    ASSERT_EQ(knots.inq_no_points(), 7u);
    const int jaw_points[] = {41, 38, 43, 37, 44, 39, 42};
    // The spline passes through its knots to its own rounding (a few 1e-9 px).
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(jaw.inq_position(static_cast<double>(k)).x, p[jaw_points[k]].x, 1e-6);
        EXPECT_NEAR(jaw.inq_position(static_cast<double>(k)).y, p[jaw_points[k]].y, 1e-6);
    }
    // Callers tell these contours apart by position alone, so the order is fixed here. The jaw
    // comes from the spline, which is why it has a tolerance while the others are compared
    // exactly.
    const VContourVec all = VFaceFeatures::inq_all_face_contours_external(p);
    ASSERT_EQ(all.size(), 8u);
    expect_contour(all[0], p, {41, 38, 43, 37, 44, 39, 42}, false, "all: jaw", 1e-6);
    expect_contour(all[1], p, {1, 3, 2, 0, 4, 5}, true, "all: left eye");
    expect_contour(all[2], p, {7, 8, 9, 6, 11, 10}, true, "all: right eye");
    expect_contour(all[3], p, {23, 29, 30, 25, 31, 32, 24, 36, 35, 28, 34, 33}, true, "all: mouth");
    expect_contour(all[4], p, {23, 45, 26, 46, 24, 48, 27, 47}, true, "all: inner mouth");
    expect_contour(all[5], p, {20, 22, 21}, false, "all: nose");
    expect_contour(all[6], p, {12, 14, 13, 15}, true, "all: left brow");
    expect_contour(all[7], p, {16, 18, 17, 19}, true, "all: right brow");
}

TEST(VFaceFeaturesTest, InternalContoursLeaveOutUnsetPoints)
{
    const VPoint2DVec p = numbered_internal();
    // Points 0 and 12 are mirror partners, and neither belongs to the outer contour: it goes from
    // 11 straight on to 13. The variant without the forehead stops at 11.
    expect_contour(VFaceFeatures::inq_outer_face_contour_internal(p), p, join(span(1, 11), span(13, 15)), true,
                   "outer face");
    expect_contour(VFaceFeatures::inq_outer_face_contour_no_forehead_internal(p), p, span(1, 11), true,
                   "no forehead");
    // Left in the internal contour names is the image's right.
    expect_contour(VFaceFeatures::inq_left_eye_contour_internal(p), p, span(40, 47), true, "left eye");
    expect_contour(VFaceFeatures::inq_right_eye_contour_internal(p), p, span(30, 37), true, "right eye");
    expect_contour(VFaceFeatures::inq_left_eyebrow_contour_internal(p), p, span(22, 27), true, "left brow");
    expect_contour(VFaceFeatures::inq_right_eyebrow_contour_internal(p), p, span(16, 21), true, "right brow");
    // Just the outer lip line, 7 + 5 = 12 points. Points 66 to 71 belong to the inner mouth and
    // are left out.
    expect_contour(VFaceFeatures::inq_mouth_contour_internal(p), p, join(span(59, 65), span(72, 76)), true, "mouth");
    expect_contour(VFaceFeatures::inq_nose_contour_internal(p), p, join({50, 49, 48}, span(54, 58)), true, "nose");
    expect_contour(VFaceFeatures::inq_stasm_mouth_contour(p), p, join(span(59, 65), span(72, 76)), true,
                   "stasm mouth");

    // Two holes in one eye and one in the inner mouth show both behaviours: internal contours drop
    // unset points and close up over the gap, while the inner mouth does not.
    VPoint2DVec holes = p;
    holes[32] = VPoint2D(0, 0, false);
    holes[36] = VPoint2D(0, 0, false);
    holes[66] = VPoint2D(0, 0, false);
    // The eye with points 30 to 37 comes first here and shrinks from eight points to six. In the
    // list of all contours below it comes second, after 40 to 47, so positions are not
    // interchangeable between the two results.
    const VContourVec eyes = VFaceFeatures::inq_stasm_eye_contours(holes);
    ASSERT_EQ(eyes.size(), 2u);
    expect_contour(eyes[0], holes, {30, 31, 33, 34, 35, 37}, true, "eyes: first");
    expect_contour(eyes[1], holes, span(40, 47), true, "eyes: second");

    const VContourVec all = VFaceFeatures::inq_all_face_contours_internal(holes);
    ASSERT_EQ(all.size(), 8u);
    expect_contour(all[0], holes, join(span(1, 11), span(13, 15)), true, "all: outer");
    expect_contour(all[1], holes, span(40, 47), true, "all: 40-47");
    expect_contour(all[2], holes, {30, 31, 33, 34, 35, 37}, true, "all: 30-37");
    expect_contour(all[3], holes, join(span(59, 65), span(72, 76)), true, "all: mouth");
    // The inner mouth comes from the external form and keeps the unset 66.
    expect_contour(all[4], holes, {59, 68, 67, 66, 65, 71, 70, 69}, true, "all: inner mouth");
    expect_contour(all[5], holes, join({50, 49, 48}, span(54, 58)), true, "all: nose");
    expect_contour(all[6], holes, span(22, 27), true, "all: 22-27");
    expect_contour(all[7], holes, span(16, 21), true, "all: 16-21");

    // A short set: the range queries warn and give empty pieces, no reads past the end.
    visiontest::Messages messages;
    // With 40 points the set ends well before the first mouth index, 59, so nothing is left to
    // build the contour from.
    EXPECT_EQ(VFaceFeatures::inq_mouth_contour_internal(VPoint2DVec(40)).inq_no_points(), 0u);
    EXPECT_GT(messages.count(), 0u);
}

TEST(VFaceFeaturesTest, EyeCentresAndDistance)
{
    VPoint2DVec p = numbered_internal();
    double lx = 0, ly = 0, rx = 0, ry = 0;
    for (int i = 0; i < 8; ++i) {
        // An eye centre is the plain mean of its eight points. Here that gives (53.5, 113) for 40
        // to 47 and (43.5, 133) for 30 to 37, and so a distance of hypot(10, 20), about 22.36.
        lx += p[40 + i].x / 8;
        ly += p[40 + i].y / 8;
        rx += p[30 + i].x / 8;
        ry += p[30 + i].y / 8;
    }
    EXPECT_NEAR(VFaceFeatures::inq_left_eye_center_internal(p).x, lx, 1e-12);
    EXPECT_NEAR(VFaceFeatures::inq_left_eye_center_internal(p).y, ly, 1e-12);
    EXPECT_NEAR(VFaceFeatures::inq_right_eye_center_internal(p).x, rx, 1e-12);
    EXPECT_NEAR(VFaceFeatures::inq_right_eye_center_internal(p).y, ry, 1e-12);
    EXPECT_NEAR(VFaceFeatures::inq_intereye_distance_internal(p), std::hypot(lx - rx, ly - ry), 1e-12);
    visiontest::Messages messages;
    // Twenty points reach neither eye. The centre reports this through its unset flag, but the
    // distance is a bare number and gives 0, which callers must not take for a measured value.
    EXPECT_FALSE(VFaceFeatures::inq_left_eye_center_internal(VPoint2DVec(20)).inq_is_set());
    EXPECT_EQ(VFaceFeatures::inq_intereye_distance_internal(VPoint2DVec(20)), 0.0);
}

TEST(VFaceFeaturesTest, LipMeasure)
{
    // A mouth 40 wide; the lower inner lip runs 24 (40, 0), 48 (30, 5),
    // 27 (20, 6), 47 (10, 5), 23 (0, 0).
    VPoint2DVec p = numbered_external();
    p[23] = VPoint2D(0, 0);
    p[24] = VPoint2D(40, 0);
    p[48] = VPoint2D(30, 5);
    p[27] = VPoint2D(20, 6);
    p[47] = VPoint2D(10, 5);
    // Lips together: the upper inner points on the lower line.
    p[45] = VPoint2D(5, 2.5);
    p[26] = VPoint2D(20, 6);
    p[46] = VPoint2D(35, 2.5);
    // Each upper point lies on the lower line: (5, 2.5) and (35, 2.5) are midpoints of the outer
    // segments and (20, 6) is point 27 itself. All three distances are 0.
    EXPECT_NEAR(VFaceFeatures::inq_normalised_dist_between_lips(p), 0.0, 1e-12);
    // Upper points above the line: their mean distance to the polyline over
    // the width of 40.
    p[45] = VPoint2D(5, 0.5);
    p[26] = VPoint2D(20, 2);
    p[46] = VPoint2D(35, -0.5);
    const std::vector<VPoint2D> lower = {p[24], p[48], p[27], p[47], p[23]};
    // The three distances are about 1.789, 3.980 and 2.683. Their mean of 2.817 over the width of
    // 40 gives about 0.0704.
    const double expected =
        (polyline_distance(lower, p[45]) + polyline_distance(lower, p[26]) + polyline_distance(lower, p[46])) / 3.0 /
        40.0;
    // Guards the test itself: if the expected value were near 0, the comparison below would hardly
    // differ from the closed case.
    EXPECT_GT(expected, 0.05);
    EXPECT_NEAR(VFaceFeatures::inq_normalised_dist_between_lips(p), expected, 1e-12);
    // Independent of the scale; the internal form gives the same.
    EXPECT_NEAR(VFaceFeatures::inq_normalised_dist_between_lips(p * 3.5), expected, 1e-12);
    // The number of points decides which form is meant. Converting to the internal layout keeps
    // all the inner mouth points, so the measure cannot change.
    EXPECT_NEAR(VFaceFeatures::inq_normalised_dist_between_lips(VFaceFeatures::stasm_external_to_internal_features(p)),
                expected, 1e-12);
    visiontest::Messages messages;
    // Thirty points fit neither form. The result 0 is also what closed lips give, so the single
    // message is what tells a refusal from a measurement.
    EXPECT_EQ(VFaceFeatures::inq_normalised_dist_between_lips(VPoint2DVec(30)), 0.0);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VFaceFeaturesTest, JawRespacing)
{
    VPoint2DVec p = numbered_external();
    // Seven jaw points equally spaced along their chords (each chord 10).
    const VPoint2D jaw[] = {{0, 0}, {6, 8}, {12, 16}, {22, 16}, {32, 16}, {38, 8}, {44, 0}};
    const int idx[] = {41, 38, 43, 37, 44, 39, 42};
    for (int k = 0; k < 7; ++k)
        p[idx[k]] = jaw[k];
    // The function changes the set in place, so a copy is kept, both to show which points stayed
    // and as a fresh start for the second case.
    const VPoint2DVec before = p;
    // Built from the points as they were before the call: the new positions must lie on the
    // original jaw curve, not on one bent by points already moved.
    const VCubicSplineCurve2D spline(std::vector<VPoint2D>(std::begin(jaw), std::end(jaw)), false);
    VFaceFeatures::regularise_jaw_points(&p);
    struct Case {
        int e;
        double t;
    };
    // Each half of the jaw, from an end to point 37, is 30 long. Point 38 goes to half of the
    // first half, 15, which is t = 1.5, and 43 to 0.7 of it, 21, which is t = 2.1. The second half
    // mirrors this with 44 at 0.3 (3.9) and 39 at 0.5 (4.5).
    for (const Case c : {Case{38, 1.5}, Case{43, 2.1}, Case{44, 3.9}, Case{39, 4.5}}) {
        const VPoint2D q = spline.inq_position(c.t);
        EXPECT_NEAR(p[c.e].x, q.x, 1e-9) << c.e;
        EXPECT_NEAR(p[c.e].y, q.y, 1e-9) << c.e;
        EXPECT_TRUE(p[c.e].inq_is_set());
    }
    // The jaw's two ends, 41 and 42, and its middle, 37, are among the points that must not move.
    // They anchor the halves along which the others are spaced.
    for (int e = 0; e < 49; ++e)
        if (e != 38 && e != 43 && e != 44 && e != 39) {
            EXPECT_EQ(p[e].x, before[e].x) << e;
            EXPECT_EQ(p[e].y, before[e].y) << e;
        }
    // Unequal chords: the first half 0-1 is 30 long, 1-2 and 2-3 each 10.
    VPoint2DVec q = before;
    // Each half is now 50 long but split unevenly, which separates spacing by length from spacing
    // by knot number. Halfway along the first half is 25, still inside the first chord, and not t
    // = 1.5 as before.
    const VPoint2D uneven[] = {{0, 0}, {0, 30}, {10, 30}, {20, 30}, {30, 30}, {40, 30}, {40, 0}};
    for (int k = 0; k < 7; ++k)
        q[idx[k]] = uneven[k];
    const VCubicSplineCurve2D s2(std::vector<VPoint2D>(std::begin(uneven), std::end(uneven)), false);
    VFaceFeatures::regularise_jaw_points(&q);
    // 38 at half of 50: inside segment 0 at 25/30; 43 at 35: segment 1 at 0.5.
    EXPECT_NEAR(q[38].x, s2.inq_position(25.0 / 30.0).x, 1e-9);
    EXPECT_NEAR(q[38].y, s2.inq_position(25.0 / 30.0).y, 1e-9);
    EXPECT_NEAR(q[43].x, s2.inq_position(1.5).x, 1e-9);
    // Second half 10, 10, 30 long: 44 at 15 is segment 4 at 0.5, 39 at 25 segment 5 at 1/6.
    EXPECT_NEAR(q[44].x, s2.inq_position(4.5).x, 1e-9);
    EXPECT_NEAR(q[39].y, s2.inq_position(5.0 + 5.0 / 30.0).y, 1e-9);
}

// --- Real faces through dlib's 68-point predictor ---------------------------------

namespace {

// dlib's points of the largest face as an external set; the five points
// the markup lacks are unset.
bool dlib_external(const cv::Mat& bgr, VPoint2DVec* out)
{
    std::vector<VPoint2D> pts;
    // On failure the caller's set is left untouched, and the callers assert the result before
    // using it.
    if (!kytest_dlib::largest_face_points(bgr, &pts))
        return false;
    VPoint2DVec ext;
    for (int e = 0; e < 49; ++e) {
        // The index is 0-based into dlib's list; the highest one used is 67. Points 14, 15, 18, 19
        // and 40 give -2 and become unset placeholders, so the set keeps its 49 entries and the
        // indices stay aligned.
        const int k = VFaceFeatures::ibug_to_internal_index(e);
        ext.push_back(k < 0 ? VPoint2D() : pts[k]);
    }
    *out = ext;
    return true;
}

}  // namespace

TEST(VFaceFeaturesTest, PartnersOnMirroredRealFaces)
{
    KYTEST_REQUIRE(kytest_dlib::predictor_installed(), "dlib's shape predictor (libdlib-data) is not installed");
    const std::string html = KY_OPENCV_HTML;
    KYTEST_REQUIRE(!html.empty(), "opencv-doc's HTML pictures are not installed");
    const std::string pictures[] = {visiontest::skimage_sample("astronaut.png"), html + "/face_swapped.jpg",
                                    html + "/faceDetection.png"};
    for (const std::string& path : pictures) {
        SCOPED_TRACE(path);
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty());
        cv::Mat mirrored;
        // Code 1 mirrors left to right. The predictor then runs afresh on the mirrored picture, so
        // b is an independent detection to hold the computed flip against.
        cv::flip(bgr, mirrored, 1);
        VPoint2DVec a, b;
        ASSERT_TRUE(dlib_external(bgr, &a));
        ASSERT_TRUE(dlib_external(mirrored, &b));
        // Pixel columns run from 0 to cols - 1, so column x lands on cols - 1 - x. In a picture
        // 640 wide, column 0 becomes 639; passing the full width would shift each point by one
        // pixel.
        const VPoint2DVec flipped = VFaceFeatures::flip_stasm_external_points_x(a, bgr.cols - 1.0);
        // The distance between the outer eye corners is the unit for the errors below, which makes
        // the limits independent of picture size. Asserting more than 10 pixels keeps the division
        // sound.
        const double eyes = a[0].inq_dist(a[6]);
        ASSERT_GT(eyes, 10.0);
        // dlib is not exactly mirror-symmetric itself: the mean over the 44
        // points is held to 0.05 eye distance; a wrong partner moves a point
        // by a good part of the face.
        double worst = 0, mean = 0;
        int n = 0;
        for (int e = 0; e < 49; ++e)
            if (VFaceFeatures::ibug_to_internal_index(e) >= 0) {
                const double d = flipped[e].inq_dist(b[e]) / eyes;
                worst = std::max(worst, d);
                mean += d;
                ++n;
            }
        mean /= n;
        std::printf("mirrored dlib points: mean %.4f, worst %.4f eye distances\n", mean, worst);
        EXPECT_LT(mean, 0.05);
        // The mean could hide one wrong pair among 44 points, so the largest single error has a
        // limit of its own.
        EXPECT_LT(worst, 0.1);
        // Image-left names are on the image's left in both pictures.
        EXPECT_LT(a[0].x, a[6].x);
        EXPECT_LT(b[0].x, b[6].x);
        EXPECT_LT(a[23].x, a[24].x);
        EXPECT_LT(a[20].x, a[21].x);
        EXPECT_LT(a[12].x, a[16].x);
    }
}

TEST(VFaceFeaturesTest, LipMeasureOnRealMouths)
{
    KYTEST_REQUIRE(kytest_dlib::predictor_installed(), "dlib's shape predictor (libdlib-data) is not installed");
    const std::string html = KY_OPENCV_HTML;
    KYTEST_REQUIRE(!html.empty(), "opencv-doc's HTML pictures are not installed");
    VPoint2DVec closed, open;
    ASSERT_TRUE(dlib_external(cv::imread(html + "/face_swapped.jpg", cv::IMREAD_COLOR), &closed));
    ASSERT_TRUE(dlib_external(cv::imread(visiontest::skimage_sample("astronaut.png"), cv::IMREAD_COLOR), &open));
    // The measure can be taken from dlib's points because the five it lacks are brow points and
    // point 40, none of them on the inner mouth.
    const double c = VFaceFeatures::inq_normalised_dist_between_lips(closed);
    const double o = VFaceFeatures::inq_normalised_dist_between_lips(open);
    std::printf("lip measure: closed %.4f, open %.4f\n", c, o);
    EXPECT_LT(c, 0.05);
    // The floor of 0.05 means the open mouth must measure above 0.1 however small c is. With c =
    // 0.01, doubling alone would accept anything over 0.02.
    EXPECT_GT(o, 2.0 * std::max(c, 0.05));
}

TEST(VFaceFeaturesTest, SparseMeanFaceInThreeDimensions)
{
    struct Row {
        int i;
        double x, y, z;
    };
    // Fourteen points of the mean face, with point 52 at the origin. y grows downwards: the brow
    // points near -0.47 lie above the mouth corners at 0.3472.
    const Row rows[] = {{6, 0, 0.738, -0.287},           {18, -0.48, -0.4719, -0.3853}, {21, -0.1065, -0.4981, -0.2128},
                        {22, 0.1065, -0.4981, -0.2128},  {25, 0.48, -0.4719, -0.3853},  {30, -0.1632, -0.308, -0.3794},
                        {34, -0.4472, -0.3211, -0.442},  {40, 0.1632, -0.308, -0.3794}, {44, 0.4472, -0.3211, -0.442},
                        {52, 0, 0, 0},                   {55, 0.17, 0.0757, -0.2706},   {57, -0.17, 0.0757, -0.2706},
                        {59, -0.2725, 0.3472, -0.3293},  {65, 0.2725, 0.3472, -0.3293}};
    const std::vector<VPoint3D> m = VFaceFeatures::inq_3d_stasm_feature_posns_mean_aflw();
    ASSERT_EQ(m.size(), 77u);
    std::set<int> listed;
    for (const Row& r : rows) {
        listed.insert(r.i);
        // The flag is needed to tell points apart here: point 52 is a set point at (0, 0, 0), the
        // same coordinates an unlisted point has.
        EXPECT_TRUE(m[r.i].inq_is_set()) << r.i;
        EXPECT_EQ(m[r.i].x, r.x) << r.i;
        EXPECT_EQ(m[r.i].y, r.y) << r.i;
        EXPECT_EQ(m[r.i].z, r.z) << r.i;
        // Mirror partners mirror each other.
        const VPoint3D& q = m[VFaceFeatures::inq_stasm_internal_index_flipped(r.i)];
        EXPECT_EQ(q.x, -r.x) << r.i;
        EXPECT_EQ(q.y, r.y) << r.i;
    }
    // The remaining 77 - 14 = 63 entries must be unset, so code using the mean face has to check
    // the flag before it relies on a position.
    for (int i = 0; i < 77; ++i)
        if (listed.count(i) == 0) {
            EXPECT_FALSE(m[i].inq_is_set()) << i;
            EXPECT_EQ(m[i].x, 0.0);
            EXPECT_EQ(m[i].z, 0.0);
        }
}
