/*
 * Exercises VPoint2DVec, a list of 2D points that each carry a set flag: building, editing,
 * arithmetic, conversions, the binary stream record and geometric queries up to convex hulls and
 * grids. Much of it fixes which operations respect the flag and which use the coordinates of unset
 * points too, since close relatives differ. The helpers xy and flags split a vector into
 * coordinates and flags so that each can be compared alone. Refused input is expected to leave an
 * empty, unset or unchanged result, often with a message collected by visiontest::Messages. Random
 * tests use fixed seeds, so a failure can be repeated.
 */
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

using namespace HLXVisionLib;
using arraytest::ByteStream;
using arraytest::stream_bytes;

namespace {

// Drops the flags, so two vectors with equal coordinates but different flags look the same here;
// use flags() for the other half.
std::vector<std::pair<double, double>> xy(const VPoint2DVec& v)
{
    std::vector<std::pair<double, double>> out;
    for (unsigned int i = 0; i < v.inq_no_points(); ++i)
        out.emplace_back(v[i].x, v[i].y);
    return out;
}

std::vector<bool> flags(const VPoint2DVec& v)
{
    std::vector<bool> out;
    for (unsigned int i = 0; i < v.inq_no_points(); ++i)
        out.push_back(v[i].set_flag);
    return out;
}

std::vector<std::pair<double, double>> xy(const VContour& c)
{
    return xy(c.inq_points());
}

// Takes two hex digits for each byte, so "3dcc" gives two bytes. An odd last digit is ignored by
// the loop condition.
std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The expected literals {1, 2}, {3, 4} and {5, 6} in the tests below depend on these values.
const VPoint2D P(1, 2), Q(3, 4), R(5, 6);

}  // namespace

TEST(VPoint2DVec, ConstructorsFromArraysAndCoreVectors)
{
    visiontest::Messages messages;
    // A single row is read as alternating x and y, whereas a 2 x N array holds x in its first row
    // and y in its second, so column 0 of the next case gives (1, 4).
    EXPECT_EQ(xy(VPoint2DVec(arraytest::make(1, 4, {1, 2, 3, 4}))),
              (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(xy(VPoint2DVec(arraytest::make(2, 3, {1, 2, 3, 4, 5, 6}))),
              (std::vector<std::pair<double, double>>{{1, 4}, {2, 5}, {3, 6}}));
    // Three elements leave an x without its y, so nothing is taken at all.
    EXPECT_EQ(VPoint2DVec(arraytest::make(1, 3, {1, 2, 3})).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VPoint2DVec::VPoint2DVec (VArray) -- needs 2 x N array or vector \n"));

    ZVector v(4);
    for (int i = 0; i < 4; ++i)
        v[i] = i + 1;
    // The second argument is a height that flips y: 100 - 2 = 98 and 100 - 4 = 96. Zero turns the
    // flip off.
    EXPECT_EQ(xy(VPoint2DVec(v, 100)), (std::vector<std::pair<double, double>>{{1, 98}, {3, 96}}));
    EXPECT_EQ(xy(VPoint2DVec(v, 0)), (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(VPoint2DVec(ZVector(3), 0).inq_no_points(), 0u);

    ZVector six(6);
    for (int i = 0; i < 6; ++i)
        six[i] = i;
    const short m[3] = {1, 0, 1};
    const ZShortVectorN mask(3, m);
    // The mask has one entry for each point, not for each coordinate: 1, 0, 1 keeps points 0 and 2
    // of the six numbers.
    EXPECT_EQ(xy(VPoint2DVec(six, mask, 0)), (std::vector<std::pair<double, double>>{{0, 1}, {4, 5}}));
    // Two points against a mask of three entries are refused, giving an empty vector.
    EXPECT_EQ(VPoint2DVec(v, mask, 0).inq_no_points(), 0u);

    // For a vector of ZVector2 a height of 0 still flips: 0 - 2 = -2, unlike the ZVector
    // constructor above.
    EXPECT_EQ(xy(VPoint2DVec(std::vector<ZVector2>{ZVector2(1, 2)}, 0)), (std::vector<std::pair<double, double>>{{1, -2}}));
    const double raw[4] = {7, 8, 9, 10};
    // The count is in points, so 2 reads four doubles.
    EXPECT_EQ(xy(VPoint2DVec(raw, 2)), (std::vector<std::pair<double, double>>{{7, 8}, {9, 10}}));

    const VPoint2DVec grown(3);
    // Points made by giving a size are unset, while zeros_point_vec gives set points at the
    // origin.
    EXPECT_EQ(flags(grown), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(flags(VPoint2DVec::zeros_point_vec(2)), (std::vector<bool>{true, true}));
    EXPECT_EQ(xy(VPoint2DVec(VRect(4, 2))), (std::vector<std::pair<double, double>>{{0, 0}, {0, 2}, {4, 2}, {4, 0}}));

    // The closed contour adds no repeated first point to the joined list, and the unset flag of
    // its second point is kept.
    const VContour c1(P, Q, false), c2(R, VPoint2D(7, 8, false), true);
    const VPoint2DVec joined(std::vector<VContour>{c1, c2});
    EXPECT_EQ(xy(joined), (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    EXPECT_EQ(flags(joined), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(xy(VPoint2DVec(std::vector<VPoint2DVec>{VPoint2DVec(P), VPoint2DVec(Q, R)})),
              (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {5, 6}}));

    VPoint2DVec moved(P, Q);
    const VPoint2DVec target(std::move(moved));
    EXPECT_EQ(moved.inq_no_points(), 0u);
    EXPECT_EQ(target.inq_no_points(), 2u);
}

TEST(VPoint2DVec, AccessAndEditing)
{
    visiontest::Messages messages;
    const VPoint2DVec five(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(2, 0), VPoint2D(3, 0), VPoint2D(4, 0));
    // Both ends are included, and a first index above the last walks backwards.
    EXPECT_EQ(xy(five.inq(2u, 0u)), (std::vector<std::pair<double, double>>{{2, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(xy(five.inq(1u, 2u)), (std::vector<std::pair<double, double>>{{1, 0}, {2, 0}}));
    EXPECT_EQ(five.inq(0u, 5u).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VPoint2DVec::inq() -- arguments are invalid\n"));
    EXPECT_EQ(xy(five.inq(std::vector<int>{4, 0, 4})), (std::vector<std::pair<double, double>>{{4, 0}, {0, 0}, {4, 0}}));
    // Only positive mask values select a point: 2 counts like 1, but -1 does not.
    EXPECT_EQ(xy(five.inq(arraytest::make(5, 1, {0, 1, 0, 2, -1}))),
              (std::vector<std::pair<double, double>>{{1, 0}, {3, 0}}));

    VPoint2DVec three(P, Q, R);
    // Setting at index 3 of three points fails instead of growing the vector.
    EXPECT_FALSE(three.set(3, VPoint2D()));
    EXPECT_TRUE(messages.has("VPoint2DVec::set -- index out of range\n"));
    EXPECT_TRUE(three.set(2, VPoint2D(9, 9, false)));
    EXPECT_FALSE(three.inq_all_points_set());
    EXPECT_EQ(three.inq_no_valid_points(), 2u);
    // With no points there is none unset, so the answer is true.
    EXPECT_TRUE(VPoint2DVec().inq_all_points_set());

    // Indexes 0 and 2 have equal coordinates but different flags. Duplicates are found by
    // coordinates alone, so the choice of survivor decides the flag: remove_duplicates keeps the
    // last one, unset, and unique keeps the first, set.
    VPoint2DVec dup(P, Q, VPoint2D(1, 2, false), R);
    VPoint2DVec first = dup;
    dup.remove_duplicates();
    EXPECT_EQ(xy(dup), (std::vector<std::pair<double, double>>{{3, 4}, {1, 2}, {5, 6}}));
    EXPECT_FALSE(dup[1].set_flag);
    first.unique();
    EXPECT_EQ(xy(first), (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_TRUE(first[0].set_flag);

    // The test for the origin is exact: 1e-300 is enough to stay set, while -0.0 counts as zero.
    VPoint2DVec origin(VPoint2D(0, 1e-300), VPoint2D(0, 0), VPoint2D(-0.0, 0));
    origin.unset_points_at_origin();
    EXPECT_EQ(flags(origin), (std::vector<bool>{true, false, false}));

    VPoint2DVec masked(P, Q, R);
    VArrayInt m(3, 1);
    m.inq_data_ptr()[0] = 1;
    m.inq_data_ptr()[1] = 0;
    m.inq_data_ptr()[2] = 1;
    masked.mask(m);
    EXPECT_EQ(xy(masked), (std::vector<std::pair<double, double>>{{1, 2}, {5, 6}}));

    VPoint2DVec unset = VPoint2DVec::unset_point_vec(5);
    // Besides zeroing the points this changes the length from five to three and makes them set.
    unset.zeros(3);
    EXPECT_EQ(flags(unset), (std::vector<bool>{true, true, true}));

    VPoint2DVec into(3);
    // The source advances only at slots whose mask is set, so Q lands in slot 2 and slot 1 keeps
    // its old point.
    into.set(VPoint2DVec(P, Q), arraytest::make(3, 1, {1, 0, 1}));
    EXPECT_EQ(xy(into), (std::vector<std::pair<double, double>>{{1, 2}, {0, 0}, {3, 4}}));

    VPoint2DVec rects(VPoint2D(1, 1), VPoint2D(5, 5), VPoint2D(2, 2));
    rects.delete_points_in_rect(VRect(VPoint2D(0, 0), VPoint2D(3, 3)));
    EXPECT_EQ(xy(rects), (std::vector<std::pair<double, double>>{{5, 5}}));
}

TEST(VPoint2DVec, ArithmeticAndFlags)
{
    visiontest::Messages messages;
    const VPoint2DVec two(P, Q), three(P, Q, VPoint2D(5, 6, false));
    // Adding two vectors with + joins them, so 2 + 3 points give 5. Adding point by point is done
    // by inq_add and add, yet operator- does subtract point by point and needs equal lengths.
    EXPECT_EQ((two + three).inq_no_points(), 5u);
    EXPECT_EQ((two + three)[2], P);
    EXPECT_EQ(two.inq_add(three).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VPoint2DVec::inq_add: Attempted to add VPoint2DVec of unequal length"));
    EXPECT_EQ((three - two).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VPoint2DVec::operator-: Attempted to subtract VPoint2DVec of unequal length"));

    // add warns and pairs what both hold.
    VPoint2DVec a(P, Q);
    a.add(three);
    EXPECT_TRUE(messages.has("VPoint2DVec::add: Attempted to add VPoint2DVec of unequal length"));
    // Each point is added to its partner, P + P and Q + Q; the third point of the longer vector is
    // ignored.
    EXPECT_EQ(xy(a), (std::vector<std::pair<double, double>>{{2, 4}, {6, 8}}));

    // Flags differ by operator: * and + with a point return set points throughout, while *=, / and
    // - with a point keep the flags. The unset point is still computed, as 5 * 2 and 6 * 2 show.
    EXPECT_EQ(flags(three * 2.0), (std::vector<bool>{true, true, true}));
    VPoint2DVec scaled = three;
    scaled *= 2.0;
    EXPECT_EQ(flags(scaled), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(scaled[2], VPoint2D(10, 12));
    EXPECT_EQ(flags(three + VPoint2D(1, 1)), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(flags(three - VPoint2D(1, 1)), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(flags(three / 2.0), (std::vector<bool>{true, true, false}));

    VPoint2DVec divided(P, Q);
    // One divisor for two points is refused before anything changes, so the first point is still
    // P.
    divided /= arraytest::make(1, 1, {2});
    EXPECT_TRUE(messages.has("VPoint2DVec::operator/=(const VArray): Varray does not have enough elements"));
    EXPECT_EQ(divided[0], P);
    // Each array element scales one whole point: (1, 2) by 2 and (3, 4) by 3.
    divided *= arraytest::make(2, 1, {2, 3});
    EXPECT_EQ(xy(divided), (std::vector<std::pair<double, double>>{{2, 4}, {9, 12}}));

    // A weight of 0.25 goes a quarter of the way to the argument: 1 + 0.25 * (5 - 1) = 2.
    EXPECT_EQ(xy(two.lerp(0.25, VPoint2DVec(VPoint2D(5, 6), VPoint2D(7, 8)))),
              (std::vector<std::pair<double, double>>{{2, 3}, {4, 5}}));
    EXPECT_EQ(xy(two.inq_flip_x(10)), (std::vector<std::pair<double, double>>{{9, 2}, {7, 4}}));
    EXPECT_EQ(xy(VPoint2DVec(VPoint2D(1.5, -2.5)).inq_round()), (std::vector<std::pair<double, double>>{{2, -3}}));
    // (3, 4) is divided by its length 5; the zero vector is left alone rather than turned into
    // NaN.
    VPoint2DVec unit(VPoint2D(3, 4), VPoint2D(0, 0));
    unit.normalise();
    EXPECT_EQ(xy(unit), (std::vector<std::pair<double, double>>{{0.6, 0.8}, {0, 0}}));
}

TEST(VPoint2DVec, Conversions)
{
    const VPoint2DVec v(VPoint2D(1, 2), VPoint2D(3, 4, false), VPoint2D(5, 6));
    // The unset (3, 4) is exported like the others, so a reader of this vector needs the mask
    // below to tell it apart.
    EXPECT_EQ(arraytest::values(v.to_xy_vector()), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(arraytest::values(v.inq_y_values()), (std::vector<double>{2, 4, 6}));
    // Each flag is repeated twice, which lines the mask up with the x and y entries of
    // to_xy_vector.
    EXPECT_EQ(arraytest::values(v.inq_points_set_mask(2)), (std::vector<double>{1, 1, 0, 0, 1, 1}));
    // A height of 0 still negates y here, but to_new_zvector2 below takes 0 as no flip and yields
    // 2.
    const ZVector z = v.to_xy_zvector(0);
    EXPECT_EQ(z[1], -2);
    EXPECT_EQ(z[5], -6);
    // The returned array belongs to the caller and must be released with delete[].
    ZVector2* raw = v.to_new_zvector2(0);
    EXPECT_EQ(raw[0].y, 2);
    EXPECT_EQ(raw[1].x, 0);  // unset
    delete[] raw;
    // Cutting comes before the flip: 2.9 becomes 2 and 10 - 2 = 8. Flipping first would give 7.1
    // and then 7.
    const std::vector<ZIntVector2> ints = VPoint2DVec(VPoint2D(1.7, 2.9)).to_vector_zintvector2(10);
    EXPECT_EQ(ints[0].x, 1);
    EXPECT_EQ(ints[0].y, 8);
}

TEST(VPoint2DVec, StreamRecordIsBigEndianAndByteExact)
{
    // Golden bytes: python3 -c "import struct; print((struct.pack('>i', 2) +
    //   struct.pack('>ffB', 0.1, 2.5, 1) + struct.pack('>ffB', -3, 1e-3, 0)).hex())"
    const VPoint2DVec v(VPoint2D(0.1, 2.5), VPoint2D(-3, 1e-3, false));
    const std::string bytes = stream_bytes([&](ZWStream& s) { v.write_to_stream(s); });
    // The count takes 4 bytes and each point 9, two floats and a flag byte: 4 + 2 * 9 = 22.
    EXPECT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes, hex_bytes("000000023dcccccd4020000001c04000003a83126f00"));

    // The vector starts with a point of its own to show that reading replaces the contents instead
    // of appending.
    VPoint2DVec back(VPoint2D(9, 9));
    ByteStream in(bytes);
    ASSERT_TRUE(back.read_from_stream(*in));
    ASSERT_EQ(back.inq_no_points(), 2u);
    EXPECT_EQ(back[0].x, 0.10000000149011612);
    EXPECT_EQ(back[1].y, static_cast<double>(1e-3f));
    EXPECT_EQ(flags(back), (std::vector<bool>{true, false}));

    // A count of zero is a valid record: the read succeeds and clears the old point.
    VPoint2DVec empty(P);
    ByteStream zero(hex_bytes("00000000"));
    EXPECT_TRUE(empty.read_from_stream(*zero));
    EXPECT_EQ(empty.inq_no_points(), 0u);
}

TEST(VPoint2DVec, StreamReadRefusesBadCounts)
{
    // A negative count, a count beyond the bytes left, a point cut short,
    // a count that cannot be read: false and no points.
    for (const std::string& hex : {std::string("ffffffff"), std::string("7fffffff3dcccccd4020000001"),
                                   std::string("000000023dcccccd40200000013f80"), std::string("0000"),
                                   std::string("04000001")}) {
        // Starting with two points shows that a failed read clears the vector. In the third case a
        // count of 2 calls for 18 bytes but 11 follow, so even the complete first point must be
        // dropped.
        VPoint2DVec v(P, Q);
        ByteStream in(hex_bytes(hex));
        EXPECT_FALSE(v.read_from_stream(*in)) << hex;
        EXPECT_EQ(v.inq_no_points(), 0u) << hex;
    }
}

TEST(VPoint2DVecGeometry, MeansAndExtremes)
{
    visiontest::Messages messages;
    const VPoint2DVec v(VPoint2D(0, 0, false), VPoint2D(2, 4));
    // inq_mean averages the unset point too, (0 + 2) / 2 and (0 + 4) / 2, while inq_mean_point
    // uses set points only.
    EXPECT_EQ(v.inq_mean(), VPoint2D(1, 2));
    EXPECT_EQ(v.inq_mean_point(), VPoint2D(2, 4));
    // The two means also differ when they have nothing to average: inq_mean gives NaN and
    // inq_mean_point an unset point.
    EXPECT_TRUE(std::isnan(VPoint2DVec().inq_mean().x));
    EXPECT_FALSE(VPoint2DVec(VPoint2D(1, 1, false)).inq_mean_point().set_flag);

    const VPoint2DVec w(VPoint2D(0, 0), VPoint2D(10, 0, false), VPoint2D(4, 8));
    // The weight 100 belongs to an unset point and drops out: x is (0 * 1 + 4 * 3) / 4 = 3 and y
    // is 24 / 4 = 6.
    EXPECT_EQ(w.inq_mean(arraytest::make(3, 1, {1, 100, 3}), 0), VPoint2D(3, 6));
    // The extra 0.1 joins the sum of weights only, which pulls the mean towards the origin: 12 /
    // 4.1.
    const VPoint2D extra = w.inq_mean(arraytest::make(3, 1, {1, 100, 3}), 0.1);
    EXPECT_DOUBLE_EQ(extra.x, 12 / 4.1);
    EXPECT_DOUBLE_EQ(extra.y, 24 / 4.1);
    EXPECT_FALSE(w.inq_mean(arraytest::make(2, 1, {1, 1}), 0).set_flag);
    EXPECT_TRUE(messages.has(
        "VPoint2DVec::inq_mean(const VArray & weights): number of weights not equal to the number of points"));

    int index = 7;
    // Indexes 1 and 2 tie at x = 2, and the first wins.
    EXPECT_EQ(VPoint2DVec(VPoint2D(5, 0), VPoint2D(2, 0), VPoint2D(2, 1)).inq_min_x(&index), 2);
    EXPECT_EQ(index, 1);
    index = 7;
    // An empty vector returns 1e20 and leaves the index untouched, so the index says nothing
    // unless the vector has points.
    EXPECT_EQ(VPoint2DVec().inq_min_x(&index), 1e20);
    EXPECT_EQ(index, 7);

    const VRect r = VPoint2DVec(VPoint2D(1, 2), VPoint2D(3, 6)).inq_rect();
    EXPECT_EQ(r.center, VPoint2D(2, 4));
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 4);
    // An empty vector gives a huge rectangle and not one of zero size, so emptiness cannot be read
    // from the width. In the list below, an empty member among others has no effect.
    EXPECT_EQ(VPoint2DVec().inq_rect().width, 2e20);
    const VRect all = VPoint2DVec::inq_rect({VPoint2DVec(VPoint2D(1, 2)), VPoint2DVec(), VPoint2DVec(VPoint2D(3, 6))});
    EXPECT_EQ(all.center, VPoint2D(2, 4));
    EXPECT_EQ(VPoint2DVec::inq_rect({}).width, 2e100);
}

TEST(VPoint2DVecGeometry, NearestFarthestAndNearby)
{
    const VPoint2DVec unset(VPoint2D(1, 1, false), VPoint2D(2, 2, false));
    // The closest point search skips unset points and answers -1 when none is left;
    // inq_arg_minimum_distance considers them all the same.
    EXPECT_EQ(unset.inq_closest_point_index(VPoint2D(0, 0)), -1);
    EXPECT_FALSE(unset.inq_closest_point(VPoint2D(0, 0)).set_flag);
    EXPECT_EQ(unset.inq_arg_minimum_distance(VPoint2D(1, 1)), VPoint2D(1, 1));

    const VPoint2DVec v(VPoint2D(0, 0), VPoint2D(3, 0), VPoint2D(3, 0), VPoint2D(-5, 0, false));
    // Points 1 and 2 coincide, and the lower index wins. The farthest search skips the unset (-5,
    // 0), which at distance 6 would beat the 2 of point 1.
    EXPECT_EQ(v.inq_closest_point_index(VPoint2D(2.9, 0)), 1);
    EXPECT_EQ(v.inq_farthest_point_index(VPoint2D(1, 0)), 1);
    EXPECT_EQ(v.inq_minimum_distance(VPoint2D(-5, 1)), 1);
    EXPECT_EQ(v.inq_arg_minimum_distance(VPoint2D(-5, 1)), VPoint2D(-5, 0));
    // The squared distance here is 1e12, above the 1e10 that an empty vector reports, and the
    // point must still be found.
    const VPoint2DVec far(VPoint2D(1e6, 0), VPoint2D(2e6, 0));
    EXPECT_EQ(far.inq_arg_minimum_distance(VPoint2D(0, 0)), VPoint2D(1e6, 0));
    EXPECT_EQ(VPoint2DVec().inq_minimum_distance(VPoint2D(0, 0)), 1e10);
    // Finding a point allows a tiny difference: 1e-11 still matches and 1e-9 no longer does.
    EXPECT_EQ(VPoint2DVec(VPoint2D(1e-11, 0)).inq_point_index(VPoint2D(0, 0)), 0);
    EXPECT_EQ(VPoint2DVec(VPoint2D(1e-9, 0)).inq_point_index(VPoint2D(0, 0)), -1);
    EXPECT_TRUE(v.inq_contains_point(VPoint2D(-5, 0)));

    const VLineSegment2D s(VPoint2D(0, 10), VPoint2D(10, 10));
    // The three set points all lie 10 from the segment, so the first is both closest and farthest.
    // The unset (-5, 0) is about 11.2 away and would be the farthest if it counted.
    EXPECT_EQ(v.inq_closest_point(s), VPoint2D(0, 0));
    EXPECT_EQ(v.inq_farthest_point(s), VPoint2D(0, 0));

    // The nearby points of a point come in thread order: compare sets.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0, 100);
    VPoint2DVec many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(VPoint2D(u(gen), u(gen)));
    many.push_back(VPoint2D(51, 50));  // exactly 1 away in x: excluded
    // A multiset keeps repeated points, so a point returned twice would show up as a difference.
    std::multiset<std::pair<double, double>> expected, got;
    for (unsigned int i = 0; i < many.inq_no_points(); ++i)
        if (std::fabs(many[i].x - 50) < 1 && std::fabs(many[i].y - 50) < 1)
            expected.insert({many[i].x, many[i].y});
    // The neighbourhood is an open square, with x and y each tested against the radius, and not a
    // disc.
    const VPoint2DVec near = many.inq_nearby_points(VPoint2D(50, 50), 1);
    for (unsigned int i = 0; i < near.inq_no_points(); ++i)
        got.insert({near[i].x, near[i].y});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.count({51, 50}), 0u);

    EXPECT_EQ(xy(v.inq_nearby_points(VLine2D(VPoint2D(0, 0), VPoint2D(0, 1)), 1)),
              (std::vector<std::pair<double, double>>{{0, 0}}));
    // The three set points are 10 away and fall within 10.5, even though two of them coincide.
    EXPECT_EQ(v.inq_nearby_points(s, 10.5).inq_no_points(), 3u);
}

TEST(VPoint2DVecGeometry, DistancesBetweenVectors)
{
    visiontest::Messages messages;
    const VPoint2DVec a(VPoint2D(0, 0), VPoint2D(1, 1)), b(VPoint2D(3, 4), VPoint2D(1, 1));
    // The offsets 3 and 4 give 9 + 16 = 25; the second pair coincides.
    EXPECT_EQ(arraytest::values(a.inq_squared_dist(b)), (std::vector<double>{25, 0}));
    EXPECT_EQ(arraytest::values(a.inq_dist(b)), (std::vector<double>{5, 0}));
    EXPECT_EQ(a.inq_dist(VPoint2DVec(P)).inq_no_elements(), 0u);
    EXPECT_TRUE(messages.has(
        "VPoint2DVec::inq_squared_dist To calculate distances between arrays they must be the same size"));
    // Rows follow the points of the vector itself and columns those of the argument: row 1, column
    // 2 is from (1, 1) to (1, 0).
    const VArray all = a.inq_dist_all(VPoint2DVec(VPoint2D(3, 4), VPoint2D(0, 0), VPoint2D(1, 0)));
    EXPECT_EQ(all.inq_no_rows(), 2u);
    EXPECT_EQ(all.inq_no_cols(), 3u);
    EXPECT_EQ(*all.inq_data_ptr(0, 0), 5);
    EXPECT_EQ(*all.inq_data_ptr(1, 2), 1);
    // The sign gives the turn, and swapping the last two points reverses it.
    EXPECT_EQ(ccw(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(0, 1)), 1);
    EXPECT_EQ(ccw(VPoint2D(0, 0), VPoint2D(0, 1), VPoint2D(1, 0)), -1);
}

TEST(VPoint2DVecGeometry, ConvexHullEdgeCases)
{
    const VPoint2DVec square(VPoint2D(0, 0), VPoint2D(2, 0), VPoint2D(2, 2), VPoint2D(0, 2), VPoint2D(1, 1));
    const VContour hull = square.inq_convex_hull();
    EXPECT_TRUE(hull.closed);
    // The inner point (1, 1) is dropped, and the first corner is not repeated because the contour
    // is marked closed.
    EXPECT_EQ(xy(hull), (std::vector<std::pair<double, double>>{{0, 0}, {0, 2}, {2, 2}, {2, 0}}));
    VPoint2DVec with_unset = square;
    // If the unset point counted, it would become a corner far outside the square.
    with_unset.push_back(VPoint2D(10, 10, false));
    EXPECT_EQ(with_unset.inq_convex_hull(), hull);
    // Too few points give an empty open contour, whereas three unset points give an empty closed
    // one; callers must not take closed as a sign of content.
    const VContour two = VPoint2DVec(VPoint2D(0, 0), VPoint2D(1, 1)).inq_convex_hull();
    EXPECT_EQ(two.inq_no_points(), 0u);
    EXPECT_FALSE(two.closed);
    const VContour none = VPoint2DVec(3).inq_convex_hull();
    EXPECT_EQ(none.inq_no_points(), 0u);
    EXPECT_TRUE(none.closed);
    // Three points pass the size limit though two are equal. The ring then runs out and back, and
    // its start appears again at the end.
    const VContour pair = VPoint2DVec(VPoint2D(3, 1), VPoint2D(1, 1), VPoint2D(3, 1)).inq_convex_hull();
    EXPECT_EQ(xy(pair), (std::vector<std::pair<double, double>>{{1, 1}, {3, 1}, {1, 1}}));
}

TEST(VPoint2DVecGeometry, ConvexHullMatchesOpenCV)
{
    std::mt19937 gen(11);
    std::normal_distribution<double> n(0, 50);
    for (int round = 0; round < 20; ++round) {
        std::vector<VPoint2D> points;
        std::vector<cv::Point2d> cvpoints;
        for (int i = 0; i < 300; ++i) {
            const double x = n(gen), y = n(gen);
            points.emplace_back(x, y);
            cvpoints.emplace_back(x, y);
        }
        std::vector<cv::Point2f> cvhull;
        // OpenCV's convexHull takes float or integer points, not doubles. Asking it for indices
        // lets the original doubles be looked up, so the comparison below can be exact.
        std::vector<cv::Point2f> asfloat(cvpoints.begin(), cvpoints.end());
        std::vector<int> indices;
        cv::convexHull(asfloat, indices);
        std::set<std::pair<double, double>> expected;
        for (int i : indices)
            expected.insert({points[static_cast<size_t>(i)].x, points[static_cast<size_t>(i)].y});
        const VContour hull = VPoint2DVec::calculate_convex_hull(points);
        const auto got = xy(hull);
        // Sets ignore where the ring starts and which way it runs; the size check after it catches
        // a repeated corner that a set would hide.
        EXPECT_EQ((std::set<std::pair<double, double>>(got.begin(), got.end())), expected) << round;
        EXPECT_EQ(got.size(), expected.size());
        // The ring starts at the smallest x and runs clockwise with y up.
        EXPECT_EQ(VPoint2DVec(points).inq_min_x(nullptr), got[0].first);
        EXPECT_TRUE(hull.inq_is_clockwise());
    }
}

TEST(VPoint2DVecGeometry, BorderAndGridPoints)
{
    const VRect r(VPoint2D(2, 1), 4, 2, 0);
    // The corners come first, then pairs along the width and pairs along the height. Two parts of
    // the shorter side, 2, give a step of 1 for both directions. The walk includes the far end, so
    // some corners appear again.
    EXPECT_EQ(xy(VPoint2DVec::edge_points_vector(r, 2)),
              (std::vector<std::pair<double, double>>{{0, 0}, {0, 2}, {4, 2}, {4, 0}, {1, 0}, {1, 2}, {2, 0}, {2, 2},
                                                      {3, 0}, {3, 2}, {4, 0}, {4, 2}, {0, 1}, {4, 1}, {0, 2}, {4, 2}}));
    // With no divisions only the four corners are left.
    EXPECT_EQ(VPoint2DVec::edge_points_vector(r, 0).inq_no_points(), 4u);

    // The step is 100 / 4 = 25. Unlike the edge points, the walk leaves out 75, which is just one
    // step from the far side, so only 25 and 50 appear.
    EXPECT_EQ(xy(VPoint2DVec::grid_points_vector(VRect(VPoint2D(50, 50), 100, 100, 0), 4)),
              (std::vector<std::pair<double, double>>{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {25, 0}, {25, 100},
                                                      {50, 0}, {50, 100}, {0, 25}, {100, 25}, {0, 50}, {100, 50},
                                                      {25, 25}, {25, 50}, {50, 25}, {50, 50}}));
    // The step still comes from the shorter side, 25. Across 110 the position 75 now has 35 left
    // and is kept, giving 4 + 3 * 2 + 2 * 2 + 3 * 2 = 20 points.
    const VPoint2DVec wide = VPoint2DVec::grid_points_vector(VRect(VPoint2D(55, 50), 110, 100, 0), 4);
    ASSERT_EQ(wide.inq_no_points(), 20u);
    EXPECT_EQ(wide[4], VPoint2D(25, 0));
    EXPECT_EQ(wide[9], VPoint2D(75, 100));
    EXPECT_EQ(wide[11], VPoint2D(110, 25));
    EXPECT_EQ(wide[14], VPoint2D(25, 25));
    EXPECT_EQ(wide[19], VPoint2D(75, 50));
    // A side of zero length gives no step to walk with, and the corners alone are returned.
    EXPECT_EQ(VPoint2DVec::grid_points_vector(VRect(VPoint2D(0, 0), 0, 10, 0), 4).inq_no_points(), 4u);

    VSRand(17);
    // Only the size of the rectangle matters: its centre (500, 500) and its angle have no effect
    // on the points.
    const VPoint2DVec a = VPoint2DVec::random_uniform_in_rect_vector(VRect(VPoint2D(500, 500), 10, 20, 1), 50);
    VSRand(17);
    // Replays the first two draws, x before y, with upper limits of width - 1 and height - 1.
    // Seeding again afterwards lets the second vector start from the same state as the first.
    const double x0 = VRandUniform(0, 9), y0 = VRandUniform(0, 19);
    VSRand(17);
    const VPoint2DVec b = VPoint2DVec::random_uniform_in_rect_vector(VRect(VPoint2D(500, 500), 10, 20, 1), 50);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], VPoint2D(x0, y0));
    for (unsigned int i = 0; i < a.inq_no_points(); ++i) {
        EXPECT_TRUE(a[i].x >= 0 && a[i].x <= 9);
        EXPECT_TRUE(a[i].y >= 0 && a[i].y <= 19);
    }
}
