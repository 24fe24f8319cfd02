#include "ZLibrary/Geometry/ZIntVector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

using I = std::vector<int>;

I elems(ZIntVector const& v)
{
    return I(v.inq_data(), v.inq_data() + v.inq_size());
}

TEST(ZIntVectorTest, Construction)
{
    ZIntVector e;
    EXPECT_EQ(e.inq_size(), 0);
    EXPECT_EQ(e.inq_data(), nullptr);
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
    EXPECT_EQ(c.inq_data(), data);
    EXPECT_EQ(a.inq_size(), 0);
    EXPECT_EQ(a.inq_data(), nullptr);
    ZIntVector d{9};
    d = std::move(c);
    EXPECT_EQ(elems(d), I({1, 2, 3}));
    EXPECT_EQ(c.inq_data(), nullptr);
    ZIntVector& self = d;
    d = std::move(self);
    EXPECT_EQ(elems(d), I({1, 2, 3}));
}

TEST(ZIntVectorTest, CopyAssignmentReusesArrayOnlyForEqualCounts)
{
    ZIntVector t{0, 0, 0};
    int* data = t.inq_data();
    const ZIntVector src{4, 5, 6};
    t = src;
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
        EXPECT_EQ(ZIntVector(r, shift), a) << shift;
    }
}

TEST(ZIntVectorTest, SetSizeKeepsLeadingElements)
{
    ZIntVector v{1, 2, 3};
    int* data = v.inq_data();
    v.set_size(3);
    EXPECT_EQ(v.inq_data(), data);
    v.set_size(5);
    EXPECT_EQ(v.inq_size(), 5);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    v.set_size(2);
    EXPECT_EQ(elems(v), I({1, 2}));
    v.truncate(5);
    EXPECT_EQ(v.inq_size(), 2);
    v.truncate(1);
    EXPECT_EQ(elems(v), I({1}));
}

TEST(ZIntVectorTest, InsertAndRemoveElements)
{
    ZIntVector v{4, 5, 6};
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
    v.copy_from(ZIntVector{1, 2, 3, 4, 5}, 2, 2);
    EXPECT_EQ(elems(v), I({3, 4, 0, 0}));
    v.copy_from(ZIntVector{7, 8, 9}, 1, -1);
    EXPECT_EQ(elems(v), I({8, 9, 0, 0}));
    v.copy_from(ZIntVector{7, 8, 9}, 3, -1);
    v.copy_from(ZIntVector{7, 8, 9}, 0, 0);
    EXPECT_EQ(elems(v), I({8, 9, 0, 0}));

    geomtest::SinkCapture sink;
    ZIntVector small{0, 0};
    small.copy_from(ZIntVector{1, 2, 3, 4}, 0, -1);  // more than fits
    EXPECT_EQ(elems(small), I({1, 2}));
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
    EXPECT_EQ(elems(a), I({6, 2, 3}));
    EXPECT_EQ(elems(a - ZIntVector{6}), I({0, 2, 3}));
    EXPECT_EQ(sink.count(), 3);
}

TEST(ZIntVectorTest, EqualityComparesCountsFirst)
{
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
    EXPECT_EQ((ZIntVector{65536, 1}).inq_sum_square(), 1);  // wraps
    EXPECT_EQ((ZIntVector{-7, 3}).inq_max_abs(), 7);
    EXPECT_EQ(ZIntVector().inq_max_abs(), 0);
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

}  // namespace
