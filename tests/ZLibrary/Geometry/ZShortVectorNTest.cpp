#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZByteVectorN.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/FixedPointTestSupport.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

using fixedtest::shorts;
using fixedtest::values;
using V = std::vector<int>;

namespace {

// Elements past the count up to the next multiple of 4.
std::vector<int> spare(ZShortVectorN const& v)
{
    std::vector<int> out;
    int n = v.inq_size();
    for (int i = n; i < ((n + 3) & ~3); ++i)
        out.push_back(v.inq_data()[i]);
    return out;
}

}  // namespace

// --- real to fixed point ---------------------------------------------------------

struct FixedCase
{
    double x;
    int s;
    int expected;
};

class ZShortVectorNConversion : public ::testing::TestWithParam<FixedCase>
{
};

TEST_P(ZShortVectorNConversion, RoundsHalfDownAndSaturates)
{
    FixedCase c = GetParam();
    ZShortVectorN v(ZVector{c.x}, c.s);
    ASSERT_EQ(v.inq_size(), 1);
    EXPECT_EQ(v[0], c.expected) << c.x << " with shift " << c.s;
    ZShortVectorN w;
    w.set_vector(ZVector{c.x}, c.s);
    EXPECT_EQ(w[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ZShortVectorNConversion,
    ::testing::Values(FixedCase{0.5, 0, 0}, FixedCase{1.5, 0, 1}, FixedCase{-0.5, 0, -1},
                      FixedCase{2.5, 0, 2}, FixedCase{-2.5, 0, -3}, FixedCase{2.6, 0, 3},
                      FixedCase{1.0, 8, 256}, FixedCase{200.0, 8, 32767},
                      FixedCase{-200.0, 8, -32768}, FixedCase{127.998, 8, 32767},
                      FixedCase{-128.0, 8, -32768}, FixedCase{1e300, 0, 32767},
                      FixedCase{-1e300, 0, -32768}, FixedCase{32766.6, 0, 32767},
                      FixedCase{10.0, -2, 2}, FixedCase{11.0, -2, 3}, FixedCase{-10.0, -2, -3},
                      FixedCase{0.75, 1, 1}, FixedCase{0.25, 2, 1}, FixedCase{0.123, 12, 504}));

TEST(ZShortVectorN, NaNAndInfinitiesConvertToTheEnds)
{
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    ZShortVectorN v(ZVector{nan, inf, -inf}, 4);
    EXPECT_EQ(values(v), (V{-32768, 32767, -32768}));
    EXPECT_EQ(zfixed16(nan), -32768);
    EXPECT_EQ(zfixed16(32767.5), 32767);
    EXPECT_EQ(zfixed16(-32768.5), -32768);
}

TEST(ZShortVectorN, SetVectorWithCountTakesTheFirstElements)
{
    ZShortVectorN v;
    v.set_vector(ZVector{1.0, 2.0, 3.0}, 2, 1);
    EXPECT_EQ(values(v), (V{2, 4}));
    EXPECT_EQ(spare(v), (V{0, 0}));
}

TEST(ZShortVectorN, SetVectorWithTooLargeCountIsClampedAndReported)
{
    GeomWarnCapture w;
    ZShortVectorN v;
    v.set_vector(ZVector{1.0, 2.0}, 5, 0);
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(values(v), (V{1, 2}));
}

TEST(ZShortVectorN, GetVectorDividesByTheScaleAndDiscardsOldContents)
{
    ZShortVectorN v = shorts({256, -128, 3});
    ZVector out{9.0, 9.0, 9.0, 9.0, 9.0};
    v.get_vector(&out, 8);
    ASSERT_EQ(out.inq_size(), 3);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], -0.5);
    EXPECT_DOUBLE_EQ(out[2], 3.0 / 256.0);
}

TEST(ZShortVectorN, RealVectorFromFixedPoint)
{
    ZShortVectorN v = shorts({256, -3, 5});
    ZVector a(v, 8);
    ASSERT_EQ(a.inq_size(), 3);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], -3.0 / 256.0);
    ZVector b(v, 0);
    EXPECT_DOUBLE_EQ(b[1], -3.0);
    ZVector c(v, -2);
    EXPECT_DOUBLE_EQ(c[2], 20.0);
    ZVector e(ZShortVectorN(), 4);
    EXPECT_EQ(e.inq_size(), 0);
}

TEST(ZShortVectorN, IntVectorSignExtends)
{
    ZIntVector iv(shorts({-1, 32767, -32768, 0}));
    ASSERT_EQ(iv.inq_size(), 4);
    EXPECT_EQ(iv[0], -1);
    EXPECT_EQ(iv[1], 32767);
    EXPECT_EQ(iv[2], -32768);
    EXPECT_EQ(iv[3], 0);
    EXPECT_EQ(ZIntVector(ZShortVectorN()).inq_size(), 0);
}

// --- construction and storage ----------------------------------------------------

TEST(ZShortVectorN, StorageIsPaddedToFourWithZeros)
{
    short src[5] = {1, 2, 3, 4, 5};
    ZShortVectorN a(5, src);
    EXPECT_EQ(values(a), (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(spare(a), (V{0, 0, 0}));
    ZShortVectorN b(a);
    EXPECT_EQ(spare(b), (V{0, 0, 0}));
    ZShortVectorN c;
    EXPECT_TRUE(c.init(3, src));
    EXPECT_EQ(values(c), (V{1, 2, 3}));
    EXPECT_EQ(spare(c), (V{0}));
    // A second init replaces the storage (no leak under the sanitizer).
    EXPECT_TRUE(c.init(2, src + 3));
    EXPECT_EQ(values(c), (V{4, 5}));
    ZShortVectorN d(6);
    EXPECT_EQ(d.inq_size(), 6);
    EXPECT_EQ(spare(d), (V{0, 0}));
    ZShortVectorN e(0);
    EXPECT_EQ(e.inq_data(), nullptr);
}

TEST(ZShortVectorN, NegativeCountIsReportedAndGivesAnEmptyVector)
{
    GeomWarnCapture w;
    ZShortVectorN v(-3);
    EXPECT_EQ(v.inq_size(), 0);
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.file, "ZShortVectorN");
}

TEST(ZShortVectorN, SubVector)
{
    ZShortVectorN v = shorts({1, 2, 3, 4, 5});
    EXPECT_EQ(values(ZShortVectorN(v, 1, 3)), (V{2, 3, 4}));
    EXPECT_EQ(values(ZShortVectorN(v, 2, -1)), (V{3, 4, 5}));
    EXPECT_EQ(ZShortVectorN(v, 7, -1).inq_size(), 0);
    EXPECT_EQ(spare(ZShortVectorN(v, 1, 3)), (V{0}));
    GeomWarnCapture w;
    EXPECT_EQ(values(ZShortVectorN(v, 3, 10)), (V{4, 5}));
    EXPECT_EQ(ZShortVectorN(v, -1, 2).inq_size(), 0);
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortVectorN, FromBytesSignExtends)
{
    signed char bytes[3] = {-1, 127, -128};
    ZByteVectorN b;
    b.count = 3;
    b.elems = bytes;
    EXPECT_EQ(values(ZShortVectorN(b)), (V{-1, 127, -128}));
}

TEST(ZShortVectorN, CopyAndMove)
{
    ZShortVectorN a = shorts({1, 2, 3});
    ZShortVectorN b(a);
    b[0] = 9;
    EXPECT_EQ(a[0], 1);
    ZShortVectorN c(std::move(b));
    EXPECT_EQ(values(c), (V{9, 2, 3}));
    EXPECT_EQ(b.inq_size(), 0);
    EXPECT_EQ(b.inq_data(), nullptr);
    ZShortVectorN d;
    d = std::move(c);
    EXPECT_EQ(values(d), (V{9, 2, 3}));
    EXPECT_EQ(c.inq_size(), 0);
}

TEST(ZShortVectorN, AssignmentOfEqualCountKeepsStorageAndClearsSpare)
{
    ZShortVectorN a = shorts({1, 2, 3, 4, 5, 6, 7});
    a.truncate(3);
    short const* storage = a.inq_data();
    ZShortVectorN b = shorts({7, 8, 9});
    a = b;
    EXPECT_EQ(a.inq_data(), storage);
    EXPECT_EQ(values(a), (V{7, 8, 9}));
    EXPECT_EQ(spare(a), (V{0}));
    ZShortVectorN c = shorts({1, 2});
    a = c;
    EXPECT_EQ(values(a), (V{1, 2}));
    ZShortVectorN& self = a;
    a = self;
    EXPECT_EQ(values(a), (V{1, 2}));
}

TEST(ZShortVectorN, AssignmentAfterAppendStaysInsideTheStorage)
{
    // append leaves a count that is not a multiple of 4; an assignment of
    // the same count must not write past the storage.
    ZShortVectorN a = shorts({1, 2, 3});
    a.append(shorts({4, 5}));
    EXPECT_EQ(values(a), (V{1, 2, 3, 4, 5}));
    a = shorts({5, 4, 3, 2, 1});
    EXPECT_EQ(values(a), (V{5, 4, 3, 2, 1}));
    EXPECT_EQ(spare(a), (V{0, 0, 0}));
}

TEST(ZShortVectorN, SetSize)
{
    ZShortVectorN a = shorts({1, 2, 3});
    short const* storage = a.inq_data();
    EXPECT_TRUE(a.set_size(3));
    EXPECT_EQ(a.inq_data(), storage);
    EXPECT_EQ(values(a), (V{1, 2, 3}));
    EXPECT_TRUE(a.set_size(6));
    EXPECT_EQ(a.inq_size(), 6);
    EXPECT_EQ(spare(a), (V{0, 0}));
    EXPECT_TRUE(a.set_size(0));
    EXPECT_EQ(a.inq_size(), 0);
}

TEST(ZShortVectorN, FillZeroTruncate)
{
    ZShortVectorN a(5);
    a.fill(-7);
    EXPECT_EQ(values(a), (V{-7, -7, -7, -7, -7}));
    a.set_zero();
    EXPECT_EQ(values(a), (V{0, 0, 0, 0, 0}));
    a.fill(3);
    short const* storage = a.inq_data();
    a.truncate(2);
    EXPECT_EQ(values(a), (V{3, 3}));
    EXPECT_EQ(a.inq_data(), storage);
    a.truncate(4);
    EXPECT_EQ(a.inq_size(), 2);
    GeomWarnCapture w;
    a.truncate(-1);
    EXPECT_EQ(a.inq_size(), 2);
    EXPECT_EQ(w.count, 1);
}

TEST(ZShortVectorN, AppendIncludingItself)
{
    ZShortVectorN a = shorts({1, 2});
    a.append(shorts({3}));
    EXPECT_EQ(values(a), (V{1, 2, 3}));
    a.append(a);
    EXPECT_EQ(values(a), (V{1, 2, 3, 1, 2, 3}));
    a.append(ZShortVectorN());
    EXPECT_EQ(a.inq_size(), 6);
    ZShortVectorN e;
    e.append(shorts({4, 5}));
    EXPECT_EQ(values(e), (V{4, 5}));
}

TEST(ZShortVectorN, InsertOverwritesWithoutChangingTheCount)
{
    ZShortVectorN a = shorts({1, 2, 3, 4, 5});
    a.insert(shorts({8, 9}), 2);
    EXPECT_EQ(values(a), (V{1, 2, 8, 9, 5}));
    a.insert(shorts({7, 7}), 3);
    EXPECT_EQ(values(a), (V{1, 2, 8, 7, 7}));
    GeomWarnCapture w;
    a.insert(shorts({6, 6}), 4);
    a.insert(shorts({6}), -1);
    EXPECT_EQ(values(a), (V{1, 2, 8, 7, 7}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortVectorN, InsertAndRemoveElements)
{
    ZShortVectorN a = shorts({1, 2, 3});
    a.insert_elements(1, 2);
    EXPECT_EQ(values(a), (V{1, 0, 0, 2, 3}));
    EXPECT_EQ(spare(a), (V{0, 0, 0}));
    a.insert_elements(5, 1);
    EXPECT_EQ(values(a), (V{1, 0, 0, 2, 3, 0}));
    a.insert_elements(0, 1);
    EXPECT_EQ(values(a), (V{0, 1, 0, 0, 2, 3, 0}));
    a.remove_elements(1, 3);
    EXPECT_EQ(values(a), (V{0, 2, 3, 0}));
    a.remove_elements(3, 1);
    EXPECT_EQ(values(a), (V{0, 2, 3}));
    a.remove_elements(0, 0);
    EXPECT_EQ(values(a), (V{0, 2, 3}));
    GeomWarnCapture w;
    a.remove_elements(2, 2);
    a.insert_elements(4, 1);
    EXPECT_EQ(values(a), (V{0, 2, 3}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortVectorN, CopyFrom)
{
    ZShortVectorN src = shorts({10, 11, 12, 13});
    ZShortVectorN a = shorts({0, 0, 0});
    a.copy_from(src, 1, 2);
    EXPECT_EQ(values(a), (V{11, 12, 0}));
    a.copy_from(src, 1, -1);
    EXPECT_EQ(values(a), (V{11, 12, 13}));
    a.copy_from(src, 4, -1);
    EXPECT_EQ(values(a), (V{11, 12, 13}));
    a.copy_from(src, 0, 0);
    EXPECT_EQ(values(a), (V{11, 12, 13}));
    GeomWarnCapture w;
    a.copy_from(src, 0, -1);  // four elements do not fit into three
    a.copy_from(src, 3, 2);
    EXPECT_EQ(values(a), (V{11, 12, 13}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortVectorN, InterpolateTo)
{
    ZShortVectorN a = shorts({0, 10, -4, 100});
    ZShortVectorN to = shorts({3, 0, 4, 100});
    ZShortVectorN b(a);
    b.interpolate_to(to, 0.0);
    EXPECT_EQ(values(b), values(a));
    b.interpolate_to(to, 0.5);
    EXPECT_EQ(values(b), (V{1, 5, 0, 100}));
    ZShortVectorN c(a);
    c.interpolate_to(to, 1.0);
    EXPECT_EQ(values(c), values(to));
    ZShortVectorN d(a);
    d.interpolate_to(shorts({1, 2}), 0.5);
    EXPECT_EQ(values(d), values(a));
    ZShortVectorN e = shorts({30000});
    e.interpolate_to(shorts({-30000}), -1.0);  // moves away, wraps in 16 bits
    EXPECT_EQ(e[0], short(30000 + 60000 - 65536));
}

TEST(ZShortVectorN, Sums)
{
    ZShortVectorN a = shorts({1, -2, 3});
    EXPECT_EQ(a.inq_sum_elements(), 2);
    EXPECT_EQ(a.inq_sum_sqr_elements(), 14);
    ZShortVectorN big(4);
    big.fill(-32768);
    EXPECT_EQ(big.inq_sum_elements(), -131072);
    EXPECT_EQ(ZShortVectorN().inq_sum_elements(), 0);
    EXPECT_EQ(ZShortVectorN().inq_sum_sqr_elements(), 0);
}

TEST(ZShortVectorN, ArithmeticWraps)
{
    ZShortVectorN a = shorts({30000, -30000, 5});
    a += shorts({10000, -10000, 1});
    EXPECT_EQ(values(a), (V{-25536, 25536, 6}));
    a -= shorts({10000, -10000, 6});
    EXPECT_EQ(values(a), (V{30000, -30000, 0}));
    ZShortVectorN m = shorts({7, -7, 20000, 3});
    m *= 0.5;
    EXPECT_EQ(values(m), (V{3, -3, 10000, 1}));
    m *= 8.0;
    EXPECT_EQ(values(m), (V{24, -24, short(80000 - 65536), 8}));
    ZShortVectorN n = shorts({1});
    n *= std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(n[0], 0);
}

TEST(ZShortVectorN, ShorterOperandIsReported)
{
    GeomWarnCapture w;
    ZShortVectorN a = shorts({1, 2, 3});
    a += shorts({1});
    a -= shorts({1});
    EXPECT_EQ(values(a), (V{1, 2, 3}));
    EXPECT_EQ(w.count, 2);
    a += shorts({1, 1, 1, 1});  // longer is fine
    EXPECT_EQ(values(a), (V{2, 3, 4}));
}

TEST(ZShortVectorN, Equality)
{
    EXPECT_TRUE(shorts({1, 2}) == shorts({1, 2}));
    EXPECT_FALSE(shorts({1, 2}) == shorts({1, 3}));
    EXPECT_FALSE(shorts({1, 2}) == shorts({1, 2, 0}));
    EXPECT_TRUE(shorts({1}) != shorts({2}));
    EXPECT_TRUE(ZShortVectorN() == ZShortVectorN(0));
}

TEST(ZShortVectorN, TransformMapsPairsAndLeavesAnOddLastElement)
{
    ZMatrix33 t(ZMatrix33::ZMatrix33_translation, ZVector2(1.0, -2.0));
    // Points (1, 2) and (0.5, 0) with 4 fraction bits, and a fifth element.
    ZShortVectorN a = shorts({16, 32, 8, 0, 77});
    a.transform(t, 4);
    EXPECT_EQ(values(a), (V{32, 0, 24, -32, 77}));
    ZMatrix33 r(ZMatrix33::ZMatrix33_rotation, M_PI / 2);
    ZShortVectorN b = shorts({256, 0});
    b.transform(r, 8);
    EXPECT_EQ(values(b), (V{0, 256}));
    ZShortVectorN one = shorts({5});
    one.transform(t, 0);
    EXPECT_EQ(values(one), (V{5}));
}

// --- key-value entries -----------------------------------------------------------

TEST(ZShortVectorN, KeyValueRoundTrip)
{
    ZShortVectorN a = shorts({-1, 300, 32767, -32768, 0});
    std::unique_ptr<ZKVInteger> kv(a.store(ZString("v")));
    EXPECT_EQ(kv->inq_no_elems(), 5);
    EXPECT_EQ(kv->inq_format(), INTF_DECIMAL);
    EXPECT_EQ(kv->inq_digits(), 0);
    EXPECT_FALSE(kv->inq_is_unsigned());
    EXPECT_EQ(kv->inq_raw(0), -1);
    EXPECT_EQ(kv->inq_raw(3), -32768);
    ZShortVectorN b(kv.get());
    EXPECT_EQ(b, a);
}

TEST(ZShortVectorN, KeyValueKeepsTheLowSixteenBits)
{
    ZKVInteger kv(ZString("v"), std::vector<int>{70000, -1, 65535});
    ZShortVectorN a = shorts({9, 9, 9, 9, 9, 9});
    a.init(&kv);
    EXPECT_EQ(values(a), (V{4464, -1, -1}));
    EXPECT_EQ(spare(a), (V{0}));
}

TEST(ZShortVectorN, IntegerEntryConvertsBothWays)
{
    ZShortVectorN a = shorts({-5, 0, 32767, -32768});
    ZKVInteger kv(ZString("v"), a);
    EXPECT_FALSE(kv.inq_is_unsigned());
    ASSERT_EQ(kv.inq_no_elems(), 4);
    EXPECT_EQ(kv.inq_raw(0), -5);
    EXPECT_EQ(kv.inq_raw(3), -32768);

    ZKVInteger wide(ZString("w"), std::vector<int>{70000, -1, 65535});
    ZShortVectorN b = shorts({1, 2, 3, 4, 5, 6, 7});
    wide.copy_to(&b);
    EXPECT_EQ(values(b), (V{4464, -1, -1}));
}

TEST(ZShortVectorN, KeyValueOfAnotherKindThrows)
{
    ZKVFloat kv(ZString("f"), 1.0);
    EXPECT_THROW(ZShortVectorN v(&kv), ZKVDException);
}

// --- streams ---------------------------------------------------------------------

TEST(ZShortVectorN, StreamRoundTripAndSize)
{
    ZShortVectorN a = shorts({1, -2, 300, -32768, 32767});
    EXPECT_EQ(a.inq_store_size(), 14);
    ZData d;
    {
        ZWMemory w(&d);
        a.store(w);
    }
    ASSERT_EQ(d.inq_nbytes(), 14);
    unsigned char const* b = d.inq_data();
    EXPECT_EQ(b[3], 5);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[6], 0xff);
    EXPECT_EQ(b[7], 0xfe);
    ZRMemory r(d);
    ZShortVectorN c = shorts({4});
    EXPECT_TRUE(c.load(r));
    EXPECT_EQ(c, a);
    EXPECT_EQ(spare(c), (V{0, 0, 0}));
}

TEST(ZShortVectorN, LoadRefusesCountsOutOfRange)
{
    for (long long count : {-1LL, 10000000LL}) {
        std::vector<unsigned char> bytes;
        fixedtest::put32(bytes, count);
        fixedtest::put16(bytes, 1);
        fixedtest::OpaqueStream s(bytes);
        ZShortVectorN a = shorts({1, 2});
        EXPECT_FALSE(a.load(s)) << count;
        EXPECT_EQ(values(a), (V{1, 2}));
        EXPECT_TRUE(s.is_good());
    }
}

TEST(ZShortVectorN, LoadRefusesACountBeyondTheBytesLeft)
{
    std::vector<unsigned char> bytes;
    fixedtest::put32(bytes, 9999999);
    fixedtest::put16(bytes, 1);
    ZData d(bytes.data(), int(bytes.size()));
    ZRMemory r(d);
    ZShortVectorN a = shorts({1, 2});
    EXPECT_FALSE(a.load(r));
    EXPECT_EQ(values(a), (V{1, 2}));
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
}

TEST(ZShortVectorN, LoadStopsAtTheFirstMissingElement)
{
    std::vector<unsigned char> bytes;
    fixedtest::put32(bytes, 3);
    fixedtest::put16(bytes, 7);
    fixedtest::put16(bytes, 8);
    bytes.push_back(0);  // half an element
    fixedtest::OpaqueStream s(bytes);
    ZShortVectorN a;
    EXPECT_FALSE(a.load(s));
    EXPECT_EQ(a.inq_size(), 3);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 8);
    EXPECT_FALSE(s.is_good());
}

TEST(ZShortVectorN, LoadOfATruncatedCountFails)
{
    fixedtest::OpaqueStream s({0, 0});
    ZShortVectorN a = shorts({1});
    EXPECT_FALSE(a.load(s));
    EXPECT_EQ(values(a), (V{1}));
}

TEST(ZShortVectorN, EmptyVectorStreams)
{
    ZShortVectorN a;
    ZData d;
    {
        ZWMemory w(&d);
        a.store(w);
    }
    EXPECT_EQ(d.inq_nbytes(), 4);
    ZRMemory r(d);
    ZShortVectorN b = shorts({1, 2});
    EXPECT_TRUE(b.load(r));
    EXPECT_EQ(b.inq_size(), 0);
}
