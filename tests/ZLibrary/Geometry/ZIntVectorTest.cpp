/*
 * Covers an owning array of ints: construction, copy and move, resizing, element-wise arithmetic
 * and two stored forms. Requests that do not fit, such as bad positions, unequal counts or a zero
 * divisor, give a warning and a limited or skipped operation, counted through SinkCapture; a
 * negative count or a wrong key-value type throws. The stream form is a big-endian count followed
 * by the elements. stream_bytes builds such input and TrickleStream feeds it piecemeal, so load is
 * tried both where the length can be checked ahead and where it cannot.
 */
#include "ZLibrary/Geometry/ZIntVector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Geometry/ZVector3.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

using I = std::vector<int>;

// An empty vector has a null data pointer; null plus 0 is a valid empty range, so the result is
// simply empty.
I elems(ZIntVector const& v)
{
    return I(v.inq_data(), v.inq_data() + v.inq_size());
}

TEST(ZIntVectorTest, Construction)
{
    ZIntVector e;
    EXPECT_EQ(e.inq_size(), 0);
    EXPECT_EQ(e.inq_data(), nullptr);
    // Parentheses give a count and braces give elements: ZIntVector(3) holds three, ZIntVector{9}
    // holds the single value 9. Without source data only the count is checked, so nothing here
    // promises what the elements contain.
    EXPECT_EQ(ZIntVector(3).inq_size(), 3);
    const int src[] = {4, -5, 6};
    EXPECT_EQ(elems(ZIntVector(3, src)), I({4, -5, 6}));
    EXPECT_EQ(ZIntVector(2, nullptr).inq_size(), 2);
    EXPECT_EQ(elems(ZIntVector{7, 8}), I({7, 8}));
    EXPECT_THROW(ZIntVector(-1), std::bad_alloc);

    ZIntVector n;
    n.init(3, src);
    EXPECT_EQ(elems(n), I({4, -5, 6}));
    n.init(1, src + 2);  // an array already held is not leaked
    EXPECT_EQ(elems(n), I({6}));
}

TEST(ZIntVectorTest, CopyAndMove)
{
    ZIntVector a{1, 2, 3};
    ZIntVector b(a);
    b[0] = 50;
    EXPECT_EQ(a[0], 1);
    int* data = a.inq_data();
    ZIntVector c(std::move(a));
    // The array itself changes hands, so a pointer taken before the move stays usable through c,
    // while a is left empty.
    EXPECT_EQ(c.inq_data(), data);
    EXPECT_EQ(a.inq_size(), 0);
    EXPECT_EQ(a.inq_data(), nullptr);
    ZIntVector d{9};
    d = std::move(c);
    EXPECT_EQ(elems(d), I({1, 2, 3}));
    EXPECT_EQ(c.inq_data(), nullptr);
    ZIntVector& self = d;
    // Source and target are one object, so freeing the old array before taking over the source's
    // would lose the elements.
    d = std::move(self);
    EXPECT_EQ(elems(d), I({1, 2, 3}));
}

TEST(ZIntVectorTest, CopyAssignmentReusesArrayOnlyForEqualCounts)
{
    ZIntVector t{0, 0, 0};
    int* data = t.inq_data();
    const ZIntVector src{4, 5, 6};
    t = src;
    // With equal counts the elements are copied into the array already held, so an earlier pointer
    // still sees the live data. After assigning a different count, fetch the pointer again.
    EXPECT_EQ(t.inq_data(), data);
    EXPECT_EQ(elems(t), I({4, 5, 6}));
    const ZIntVector one{1};
    t = one;
    EXPECT_EQ(elems(t), I({1}));
    EXPECT_EQ(elems(src), I({4, 5, 6}));
    const ZIntVector none;
    t = none;
    EXPECT_EQ(t.inq_size(), 0);
    ZIntVector& self = t;
    t = self;
    EXPECT_EQ(t.inq_size(), 0);
}

// n = -1 asks for everything from start to the end; a start past the end then gives an empty
// vector.
struct SubCase
{
    int start;
    int n;
    I expected;
};

TEST(ZIntVectorTest, SubVectorConstructor)
{
    ZIntVector v{10, 11, 12, 13, 14};
    const SubCase cases[] = {
        {3, -1, {13, 14}}, {7, -1, {}}, {0, 2, {10, 11}}, {1, 0, {}}, {0, -1, {10, 11, 12, 13, 14}},
    };
    for (const SubCase& c : cases)
        EXPECT_EQ(elems(ZIntVector(v, c.start, c.n)), c.expected) << c.start << "," << c.n;

    geomtest::SinkCapture sink;
    // Only two elements exist from position 3, so the count of 10 is cut to 2. The negative start
    // on the next line gives an empty vector, and each of the two calls warns once.
    EXPECT_EQ(elems(ZIntVector(v, 3, 10)), I({13, 14}));
    EXPECT_EQ(ZIntVector(v, -1, 2).inq_size(), 0);
    EXPECT_EQ(sink.count(), 2);
}

TEST(ZIntVectorTest, FromRealsRoundsHalvesDown)
{
    EXPECT_EQ(elems(ZIntVector(ZVector{0.5, 1.5, -0.5, 2.25}, 0)), I({0, 1, -1, 2}));
    EXPECT_EQ(elems(ZIntVector(ZVector{0.3, 0.375, -0.375}, 2)), I({1, 1, -2}));
    EXPECT_EQ(elems(ZIntVector(ZVector{6, -16, 5}, -1)), I({3, -8, 2}));
    EXPECT_EQ(elems(ZIntVector(ZVector{0.75, -2.0}, 2)), I({3, -8}));
    // Out of range and NaN do not overflow.
    EXPECT_EQ(elems(ZIntVector(ZVector{1e30, -1e30, std::nan("")}, 4)), I({INT_MAX, INT_MIN, 0}));
}

TEST(ZIntVectorTest, FixedPointRoundTrip)
{
    ZIntVector a{3, -8, 1000, -1, 0};
    for (int shift : {-3, 0, 1, 8, 16}) {
        ZVector r(a, shift);
        // The ZVector constructor divides by 2^shift and this one multiplies, so -8 at shift 8
        // becomes -0.03125 and then -8 again. Powers of two change only the exponent of a double,
        // so the comparison can be exact.
        EXPECT_EQ(ZIntVector(r, shift), a) << shift;
    }
}

TEST(ZIntVectorTest, SetSizeKeepsLeadingElements)
{
    ZIntVector v{1, 2, 3};
    int* data = v.inq_data();
    v.set_size(3);
    EXPECT_EQ(v.inq_data(), data);
    // Growing keeps the three old elements. The two new ones are not checked, so give them values
    // before reading them.
    v.set_size(5);
    EXPECT_EQ(v.inq_size(), 5);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    v.set_size(2);
    EXPECT_EQ(elems(v), I({1, 2}));
    // truncate only shortens: 5 is more than the count of 2 and has no effect, where set_size
    // would grow the vector.
    v.truncate(5);
    EXPECT_EQ(v.inq_size(), 2);
    v.truncate(1);
    EXPECT_EQ(elems(v), I({1}));
}

TEST(ZIntVectorTest, InsertAndRemoveElements)
{
    ZIntVector v{4, 5, 6};
    // The arguments are position and count; new elements are zero and the tail moves up. A
    // position equal to the current count appends, as the call with 3 shows.
    v.insert_elements(1, 2);
    EXPECT_EQ(elems(v), I({4, 0, 0, 5, 6}));
    v.remove_elements(1, 2);
    EXPECT_EQ(elems(v), I({4, 5, 6}));
    v.insert_elements(3, 1);
    EXPECT_EQ(elems(v), I({4, 5, 6, 0}));
    v.insert_elements(0, 1);
    EXPECT_EQ(elems(v), I({0, 4, 5, 6, 0}));
    v.remove_elements(3, 2);
    EXPECT_EQ(elems(v), I({0, 4, 5}));

    geomtest::SinkCapture sink;
    // Each of these four calls is refused whole with one warning: position 4 lies beyond the count
    // of 3, -1 is no valid count, 2 + 2 runs past the end, and -1 is no valid position.
    v.insert_elements(4, 1);
    v.insert_elements(1, -1);
    v.remove_elements(2, 2);
    v.remove_elements(-1, 1);
    EXPECT_EQ(elems(v), I({0, 4, 5}));
    EXPECT_EQ(sink.count(), 4);
}

TEST(ZIntVectorTest, CopyFromKeepsCount)
{
    ZIntVector v{0, 0, 0, 0};
    // The arguments after the source are its first position and the number of elements. They go to
    // the front of v, and the rest of v stays as it was.
    v.copy_from(ZIntVector{1, 2, 3, 4, 5}, 2, 2);
    EXPECT_EQ(elems(v), I({3, 4, 0, 0}));
    v.copy_from(ZIntVector{7, 8, 9}, 1, -1);
    EXPECT_EQ(elems(v), I({8, 9, 0, 0}));
    // Starting exactly at the end of the source leaves nothing to copy, so this changes nothing,
    // just like a count of 0.
    v.copy_from(ZIntVector{7, 8, 9}, 3, -1);
    v.copy_from(ZIntVector{7, 8, 9}, 0, 0);
    EXPECT_EQ(elems(v), I({8, 9, 0, 0}));

    geomtest::SinkCapture sink;
    ZIntVector small{0, 0};
    small.copy_from(ZIntVector{1, 2, 3, 4}, 0, -1);  // more than fits
    EXPECT_EQ(elems(small), I({1, 2}));
    // From position 1 the source has one element left, so only the 6 is written and the 2 in the
    // second place stays.
    small.copy_from(ZIntVector{5, 6}, 1, 3);  // more than the source has
    EXPECT_EQ(elems(small), I({6, 2}));
    EXPECT_EQ(sink.count(), 2);
}

TEST(ZIntVectorTest, Arithmetic)
{
    ZIntVector a{1, 2, 3};
    ZIntVector b{10, 20, 30};
    EXPECT_EQ(elems(a + b), I({11, 22, 33}));
    EXPECT_EQ(elems(b - a), I({9, 18, 27}));
    ZIntVector c = b;
    c += a;
    c -= ZIntVector{1, 1, 1};
    EXPECT_EQ(elems(c), I({10, 21, 32}));
    c *= -3;
    EXPECT_EQ(elems(c), I({-30, -63, -96}));
    c /= 4;
    EXPECT_EQ(elems(c), I({-7, -15, -24}));  // toward zero
    ZIntVector w{INT_MAX, INT_MIN};
    w += ZIntVector{1, -1};
    EXPECT_EQ(elems(w), I({INT_MIN, INT_MAX}));
    ZIntVector m{INT_MIN, 5};
    // The true quotient 2147483648 does not fit an int, and the plain division is undefined in
    // C++, so a divisor of -1 needs separate handling to wrap to INT_MIN.
    m /= -1;
    EXPECT_EQ(elems(m), I({INT_MIN, -5}));
    m *= 2;
    EXPECT_EQ(elems(m), I({0, -10}));
}

TEST(ZIntVectorTest, DegenerateArithmeticWarns)
{
    geomtest::SinkCapture sink;
    ZIntVector a{1, 2, 3};
    a /= 0;
    EXPECT_EQ(elems(a), I({1, 2, 3}));
    a += ZIntVector{5};
    // With unequal counts only the common leading part is combined: 1 + 5 = 6, and the other two
    // elements stay. The subtraction below follows the same rule.
    EXPECT_EQ(elems(a), I({6, 2, 3}));
    EXPECT_EQ(elems(a - ZIntVector{6}), I({0, 2, 3}));
    EXPECT_EQ(sink.count(), 3);
}

TEST(ZIntVectorTest, EqualityComparesCountsFirst)
{
    // A matching prefix is not enough, and the count must be checked before the elements to avoid
    // reading past the shorter vector.
    EXPECT_FALSE((ZIntVector{1, 2} == ZIntVector{1, 2, 3}));
    EXPECT_TRUE((ZIntVector{1, 2} != ZIntVector{1, 2, 3}));
    EXPECT_FALSE((ZIntVector{1, 2, 3} == ZIntVector{1, 2}));
    EXPECT_TRUE((ZIntVector{1, 2} == ZIntVector{1, 2}));
    EXPECT_FALSE((ZIntVector{1, 2} == ZIntVector{1, 3}));
    EXPECT_TRUE(ZIntVector() == ZIntVector());
    EXPECT_FALSE(ZIntVector() == ZIntVector{0});
}

TEST(ZIntVectorTest, SumSquareAndMaxAbs)
{
    EXPECT_EQ((ZIntVector{1, -2, 3}).inq_sum_square(), 14);
    // 65536 squared is 2^32, which is 0 in 32 bits, so only the 1 remains.
    EXPECT_EQ((ZIntVector{65536, 1}).inq_sum_square(), 1);  // wraps
    EXPECT_EQ((ZIntVector{-7, 3}).inq_max_abs(), 7);
    EXPECT_EQ(ZIntVector().inq_max_abs(), 0);
    // The magnitude of INT_MIN is one more than an int can hold, so the result stops at INT_MAX.
    EXPECT_EQ((ZIntVector{2, INT_MIN}).inq_max_abs(), INT_MAX);
}

TEST(ZIntVectorTest, FillAndZero)
{
    ZIntVector v(3);
    v.fill(-4);
    EXPECT_EQ(elems(v), I({-4, -4, -4}));
    v.set_zero();
    EXPECT_EQ(elems(v), I({0, 0, 0}));
}

// Big-endian bytes of a count followed by values.
ZData stream_bytes(std::vector<unsigned> words, int drop_tail = 0)
{
    std::vector<unsigned char> b;
    for (unsigned w : words) {
        b.push_back((unsigned char)(w >> 24));
        b.push_back((unsigned char)(w >> 16));
        b.push_back((unsigned char)(w >> 8));
        b.push_back((unsigned char)w);
    }
    // drop_tail must not exceed the bytes built so far: the subtraction is unsigned and would wrap
    // to a huge size.
    b.resize(b.size() - size_t(drop_tail));
    return ZData(b.data(), int(b.size()));
}

// Reads through a stream that hands out one byte at a time and does not
// know its length in advance.
class TrickleStream : public ZRStream
{
public:
    explicit TrickleStream(ZData const& d) : data(d) {}
    ZUString inq_location_desc(bool) override { return ZUString("trickle"); }
    // The chunk points into data and is not a copy. Since each call yields one byte, a single
    // stored integer is spread over four calls, and load has to join them.
    bool read_data(const unsigned char** chunk, int* length) override
    {
        if (pos >= data.inq_nbytes())
            return false;
        *chunk = data.inq_data() + pos;
        *length = 1;
        ++pos;
        return true;
    }

private:
    // Only a reference is held, so the ZData must outlive the stream and must not be a temporary.
    ZData const& data;
    int pos = 0;
};

TEST(ZIntVectorTest, StoreWritesCountThenBigEndianElements)
{
    ZData out;
    {
        ZWMemory w(&out);
        ZIntVector{1, -2}.store(w);
    }
    ZData expected = stream_bytes({2u, 1u, 0xFFFFFFFEu});
    // Stops before the comparison if the size is off, because that reads twelve bytes from the
    // pointer.
    ASSERT_EQ(out.inq_nbytes(), 12);
    EXPECT_EQ(std::vector<unsigned char>(out.inq_data(), out.inq_data() + 12),
              std::vector<unsigned char>(expected.inq_data(), expected.inq_data() + 12));
}

TEST(ZIntVectorTest, StoreLoadRoundTrip)
{
    const ZIntVector cases[] = {ZIntVector(), ZIntVector{0}, ZIntVector{INT_MIN, INT_MAX, -1, 7}};
    for (const ZIntVector& v : cases) {
        ZData out;
        {
            ZWMemory w(&out);
            v.store(w);
        }
        ZRMemory r(out);
        // The vector starts longer than each stored one, so load must replace the count as well as
        // the elements.
        ZIntVector back{9, 9, 9, 9, 9, 9};
        EXPECT_TRUE(back.load(r));
        EXPECT_EQ(back, v);
        // Being at the end shows that load consumed the count and the elements and left nothing
        // behind.
        EXPECT_TRUE(r.inq_at_eos());
    }
}

TEST(ZIntVectorTest, StoreLoadRoundTripOfLargeVector)
{
    ZIntVector v(100000);
    // The largest product, 99999 * 7919 = 791892081, fits an int, so the test pattern itself does
    // not overflow.
    for (int i = 0; i < v.inq_size(); ++i)
        v[i] = i * 7919 - 300000000;
    ZData out;
    {
        ZWMemory w(&out);
        v.store(w);
    }
    ZRMemory r(out);
    ZIntVector back;
    EXPECT_TRUE(back.load(r));
    EXPECT_EQ(back, v);
}

TEST(ZIntVectorTest, LoadRejectsImplausibleCounts)
{
    // Ten million elements would need 40000000 bytes, but only eight follow the count. The other
    // two counts are -1 and INT_MIN when read as signed ints. The vector must keep its old
    // contents in each case.
    for (unsigned count : {10000000u, 0xFFFFFFFFu, 0x80000000u}) {
        ZData d = stream_bytes({count, 1u, 2u});
        ZRMemory r(d);
        ZIntVector v{4, 5};
        EXPECT_FALSE(v.load(r)) << count;
        EXPECT_EQ(elems(v), I({4, 5})) << count;
    }
}

TEST(ZIntVectorTest, LoadOfCountZeroEmptiesTheVector)
{
    ZData d = stream_bytes({0u});
    ZRMemory r(d);
    ZIntVector v{4, 5};
    EXPECT_TRUE(v.load(r));
    EXPECT_EQ(v.inq_size(), 0);
}

TEST(ZIntVectorTest, LoadOfTruncatedStreamFails)
{
    // Count present, last element cut short.
    ZData d = stream_bytes({3u, 10u, 20u, 30u}, 1);
    ZRMemory r(d);
    ZIntVector v{1};
    // Three elements need twelve bytes and eleven are there. Only the failure and the stream state
    // are checked, not what v holds afterwards.
    EXPECT_FALSE(v.load(r));
    EXPECT_FALSE(r.is_good());

    // A count far beyond the bytes present is refused before allocating.
    ZData big = stream_bytes({9999999u, 1u});
    ZRMemory rb(big);
    ZIntVector w{1, 2};
    EXPECT_FALSE(w.load(rb));
    EXPECT_EQ(elems(w), I({1, 2}));
    EXPECT_FALSE(rb.is_good());

    // Missing count.
    ZData none = stream_bytes({}, 0);
    ZRMemory rn(none);
    ZIntVector x{3};
    EXPECT_FALSE(x.load(rn));
    EXPECT_EQ(elems(x), I({3}));
}

TEST(ZIntVectorTest, LoadFromStreamOfUnknownLength)
{
    ZData d = stream_bytes({3u, 10u, 0xFFFFFFFFu, 30u});
    TrickleStream r(d);
    ZIntVector v;
    EXPECT_TRUE(v.load(r));
    EXPECT_EQ(elems(v), I({10, -1, 30}));

    // Truncated: the elements read so far are kept.
    ZData t = stream_bytes({3u, 10u, 20u});
    TrickleStream rt(t);
    ZIntVector w;
    EXPECT_FALSE(w.load(rt));
    // Without a known length the shortage shows up only while reading, after the vector has been
    // resized to the stored count. A failed load can therefore leave a changed vector whose last
    // elements were not read.
    EXPECT_EQ(w.inq_size(), 3);
    EXPECT_EQ(w[0], 10);
    EXPECT_EQ(w[1], 20);
    EXPECT_FALSE(rt.is_good());
}

TEST(ZIntVectorTest, LoadFromFailedStreamLeavesVector)
{
    ZData d = stream_bytes({2u, 1u, 2u});
    ZRMemory r(d);
    // The bytes themselves are complete, so the refusal comes from the state set here and not from
    // the data.
    r.set_state(5);
    ZIntVector v{8};
    EXPECT_FALSE(v.load(r));
    EXPECT_EQ(elems(v), I({8}));
}

TEST(ZIntVectorTest, IntegerVectorRoundTrip)
{
    // INT_MIN is written as a subtraction because 2147483648 does not fit an int literal.
    ZIntVector v{3, -1, 2147483647, 0, -2147483647 - 1};
    std::unique_ptr<ZKVInteger> kv(v.store(ZString("tris")));
    ASSERT_EQ(kv->inq_no_elems(), 5);
    EXPECT_EQ(kv->inq_format(), INTF_DECIMAL);
    EXPECT_EQ(kv->inq_digits(), 0);
    EXPECT_EQ(ZIntVector(kv.get()), v);
    ZIntVector w{1};
    w.init(kv.get());
    EXPECT_EQ(w, v);

    std::unique_ptr<ZKVFloat> floats(ZVector{1, 2}.store(ZString("f")));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZIntVector x(floats.get()); }));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { w.init(floats.get()); }));
    // w held five elements before the failed init, so a wrong type empties the vector instead of
    // keeping its old contents.
    EXPECT_EQ(w.inq_size(), 0);
}

}  // namespace
