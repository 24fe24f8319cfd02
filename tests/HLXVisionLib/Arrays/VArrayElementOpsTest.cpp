/*
 * Checks operations that change, sample or export array elements: writing rows and columns,
 * clipping, multiplying, bilinear sampling, mirroring, and conversion to byte and 16-bit buffers.
 * How a value lands in a narrower type depends on the operation as well as the class, so the tests
 * pick fractions, negatives and overflowing values to tell truncation, wrapping and saturation
 * apart. Short sources are used as far as they reach, while rows and columns outside the array are
 * refused. Exported buffers belong to the caller, which is why the tests put them in a unique_ptr.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace HLXVisionLib;
using arraytest::ByteArray;
using arraytest::FloatArray;
using arraytest::IntArray;
using arraytest::make;
using arraytest::values;

namespace {

const double nan_v = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(VArrayElementOps, SetColumnAndRowConvert)
{
    VArray a(3, 4, 2u);
    a.set_col(1, IntArray(3, 1, 1, {7, 8, 9}));
    EXPECT_EQ(*a.inq_data_ptr(0, 1), 7.0);
    EXPECT_EQ(*a.inq_data_ptr(2, 1), 9.0);
    // The array starts as 24 zeros and only layer 0 receives the column; filling both layers would
    // leave 18 zeros.
    EXPECT_EQ(a.inq_no_zeros(), 24u - 3u);

    ByteArray b(1, 3, 1, {0, 0, 0});
    // Unlike copy(), set_row() truncates and wraps for bytes: 1.9 gives 1, -1 gives 255 and 256
    // gives 0.
    EXPECT_TRUE(b.set_row(0, make(1, 3, {1.9, -1.0, 256.0})));
    EXPECT_EQ(b.values(), (std::vector<unsigned char>{1, 255, 0}));

    IntArray i(2, 2, 1, {0, 0, 0, 0});
    // The point fills two rows, x in row 0 and y in row 1, cut toward zero. For the byte array
    // further down this overload leaves the values alone.
    i.set_col(0, VPoint2D(2.7, -3.2));
    EXPECT_EQ(i.values(), (std::vector<int>{2, 0, -3, 0}));
    FloatArray f(2, 1, 1, {0, 0});
    f.set_col(0, VPoint2D(0.1, 1e40));
    EXPECT_EQ(f.values()[0], 0.1f);
    EXPECT_TRUE(std::isinf(f.values()[1]));
    ByteArray bp(2, 1, 1, {5, 6});
    bp.set_col(0, VPoint2D(1, 2));
    EXPECT_EQ(bp.values(), (std::vector<unsigned char>{5, 6}));

    // Double into int: NaN stores 0, out-of-range values saturate.
    IntArray s(1, 3, 1, {1, 1, 1});
    s.set_row(0, make(1, 3, {nan_v, 1e20, -1e20}));
    EXPECT_EQ(s.values(), (std::vector<int>{0, 2147483647, -2147483647 - 1}));
}

TEST(VArrayElementOps, SetColumnAndRowOutsideTheArrayWriteNothing)
{
    visiontest::Messages m;
    VArray a(2, 2);
    a.set_col(2, make(2, 1, {1, 2}));
    a.set_col(-1, make(2, 1, {1, 2}));
    a.set_row(2, make(1, 2, {1, 2}));
    a.set_col(5, VPoint2D(1, 1));
    EXPECT_EQ(values(a), std::vector<double>(4, 0.0));
    EXPECT_TRUE(m.has("VArrayBase::set_col -- column is outside the array\n"));
    EXPECT_TRUE(m.has("VArrayBase::set_row -- row is outside the array\n"));
    EXPECT_TRUE(m.has("VArrayBase::set_col -- column is outside the array or fewer than two rows\n"));
    // A short source fills the rows it holds.
    a.set_col(0, make(1, 1, {5}));
    EXPECT_EQ(values(a), (std::vector<double>{5, 0, 0, 0}));
    a.set_row(1, make(1, 1, {6}));
    EXPECT_EQ(values(a), (std::vector<double>{5, 0, 6, 0}));
    EXPECT_TRUE(m.has("VArrayBase::set_col -- fewer values than rows, only those given are written\n"));
    EXPECT_TRUE(m.has("VArrayBase::set_row -- fewer values than columns, only those given are written\n"));
}

TEST(VArrayElementOps, ClipBoundsInTheElementType)
{
    ByteArray b(1, 4, 1, {0, 250, 251, 255});
    // The bound is converted to the element type first: -5 becomes the byte 251, so 0 and 250 are
    // raised to 251. In the int array below, 0.5 becomes 0.
    b.clip_below(-5.0);
    EXPECT_EQ(b.values(), (std::vector<unsigned char>{251, 251, 251, 255}));
    IntArray i(1, 3, 1, {-2, 0, 3});
    i.clip_below(0.5);
    EXPECT_EQ(i.values(), (std::vector<int>{0, 0, 3}));
    VArray d = make(1, 4, {1, 20, nan_v, -7});
    // With the lower bound 10 above the upper bound 5 the upper one wins, as it is applied last: 1
    // goes to 10, then to 5. NaN fails both comparisons and stays.
    d.clip(10, 5);
    EXPECT_EQ(d.inq_data_ptr()[0], 5.0);
    EXPECT_EQ(d.inq_data_ptr()[1], 5.0);
    EXPECT_TRUE(std::isnan(d.inq_data_ptr()[2]));
    EXPECT_EQ(d.inq_data_ptr()[3], 5.0);
    VArray e = make(1, 3, {-1, 100, 300});
    e.clip_to_byte_range();
    EXPECT_EQ(values(e), (std::vector<double>{0, 100, 255}));
}

TEST(VArrayElementOps, PointwiseMultiplyInTheArraysArithmetic)
{
    ByteArray b(1, 1, 1, {200});
    // The factor is converted before multiplying: 2.9 becomes 2, and 200 * 2 = 400 wraps to 144.
    b.pointwise_multiply(make(1, 1, {2.9}));
    EXPECT_EQ(b.values()[0], 144);
    IntArray i(1, 2, 1, {3, 65536});
    // -1.5 is cut to -1, giving -3, and 65536 * 65536 = 2^32 leaves 0 in 32 bits.
    i.pointwise_multiply(FloatArray(1, 2, 1, {-1.5f, 65536.0f}));
    EXPECT_EQ(i.values(), (std::vector<int>{-3, 0}));
    FloatArray f(1, 1, 1, {3});
    f.pointwise_multiply(make(1, 1, {0.1}));
    EXPECT_EQ(f.values()[0], 3 * 0.1f);
    // Shapes are not compared: storage order pairs the elements.
    VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    a.pointwise_multiply(make(3, 2, {1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(values(a), (std::vector<double>{1, 0, 3, 0, 5, 0}));

    visiontest::Messages m;
    VArray s = make(1, 3, {1, 2, 3});
    s.pointwise_multiply(make(1, 2, {10, 10}));
    EXPECT_EQ(values(s), (std::vector<double>{10, 20, 3}));
    EXPECT_EQ(m.count(), 1u);
}

TEST(VArrayElementOps, BilinearSampling)
{
    const VArray a = make(2, 3, {0, 1, 2, 10, 20, 40});
    EXPECT_EQ(a.inq_bilin(1.0, 2.0, 0), 40.0);
    // Row 0.5, column 0.25: the weights are 0.5 * 0.75 = 0.375 for the left pair and 0.5 * 0.25 =
    // 0.125 for the right, which gives 6.375.
    EXPECT_EQ(a.inq_bilin(0.5, 0.25, 0), 0.375 * 0 + 0.125 * 1 + 0.375 * 10 + 0.125 * 20);
    EXPECT_EQ(a.inq_bilin(1.0, 1.5, 0), 30.0);
    const ByteArray b(2, 2, 2, {0, 0, 0, 0, 0, 100, 200, 255});
    EXPECT_EQ(b.inq_bilin(0.5, 0.5, 1), (0 + 100 + 200 + 255) / 4.0);

    visiontest::Messages m;
    EXPECT_EQ(a.inq_bilin(1.5, 0, 0), 0.0);
    EXPECT_EQ(a.inq_bilin(0, 2.5, 0), 0.0);
    EXPECT_EQ(a.inq_bilin(-0.5, 0, 0), 0.0);
    // NaN fails each ordered comparison, so a test for values below 0 or past the end would let it
    // through. Since 0.0 is also a valid sample, the warning is what tells a refusal.
    EXPECT_EQ(a.inq_bilin(nan_v, 0, 0), 0.0);
    EXPECT_EQ(a.inq_bilin(0, 0, 1), 0.0);
    EXPECT_EQ(m.count(), 5u);
    EXPECT_TRUE(m.has("VArrayBase::inq_bilin -- position is outside the array\n"));
}

TEST(VArrayElementOps, Mirroring)
{
    VArray row = make(1, 3, {1, 2, 3});
    row.flip_x();
    EXPECT_EQ(values(row), (std::vector<double>{3, 2, 1}));
    row.flip_y();
    EXPECT_EQ(values(row), (std::vector<double>{3, 2, 1}));
    VArray col = make(4, 1, {1, 2, 3, 4});
    col.flip_y();
    EXPECT_EQ(values(col), (std::vector<double>{4, 3, 2, 1}));
    col.flip_x();
    EXPECT_EQ(values(col), (std::vector<double>{4, 3, 2, 1}));
    ByteArray img(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    img.flip_x();
    EXPECT_EQ(img.values(), (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}));
    img.flip_y();
    EXPECT_EQ(img.values(), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));
}

TEST(VArrayElementOps, ByteData)
{
    const auto bytes = [](const VArrayBase& a, bool scale) {
        std::unique_ptr<unsigned char[]> p(a.convert_to_byte_data(scale));
        return std::vector<int>(p.get(), p.get() + a.inq_no_cols() * a.inq_no_rows() * a.inq_no_layers());
    };
    EXPECT_EQ(bytes(make(1, 3, {-3.0, 12.7, 300.0}), false), (std::vector<int>{0, 12, 255}));
    EXPECT_EQ(bytes(make(1, 3, {0, 5, 10}), true), (std::vector<int>{0, 127, 255}));
    // Scaling subtracts the minimum, divides by the maximum rather than the range, multiplies by
    // 255 and then wraps: (1 + 1) / 1 * 255 = 510 leaves 254.
    EXPECT_EQ(bytes(make(1, 2, {-1, 1}), true), (std::vector<int>{0, 254}));
    EXPECT_EQ(bytes(IntArray(1, 2, 1, {-1, 1}), true), (std::vector<int>{0, 254}));
    // All-negative values: divisor 1, not the maximum.
    EXPECT_EQ(bytes(make(1, 2, {-4, -3}), true), (std::vector<int>{0, 255}));
    EXPECT_EQ(bytes(make(1, 2, {1, 2}, 2), false), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(bytes(make(1, 1, {1, 2, 3}, 3), false), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bytes(ByteArray(1, 2, 1, {7, 250}), false), (std::vector<int>{7, 250}));

    VArray v = make(1, 2, {5.5, 260});
    // Despite its accessor-like name this hands over a buffer that the caller must free, here
    // through the unique_ptr.
    std::unique_ptr<unsigned char[]> p(v.inq_data_ptr_uchar());
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[1], 255);
}

TEST(VArrayElementOps, UshortData)
{
    const auto samples = [](const VArrayBase& a, bool scale) {
        std::unique_ptr<unsigned short[]> p(a.convert_to_ushort_data(scale));
        // No unsigned short equals -1, so this list marks a null result without being mistaken for
        // data.
        return p ? std::vector<int>(p.get(), p.get() + a.inq_no_elements()) : std::vector<int>{-1};
    };
    EXPECT_EQ(samples(make(1, 2, {1.9, 70000.0}), false), (std::vector<int>{1, 4464}));
    EXPECT_EQ(samples(IntArray(1, 2, 1, {-1, 70000}), false), (std::vector<int>{65535, 4464}));
    EXPECT_EQ(samples(make(1, 3, {0, 1, 2}), true), (std::vector<int>{0, 32767, 65535}));
    EXPECT_EQ(samples(FloatArray(1, 2, 1, {0, 4}), true), (std::vector<int>{0, 65535}));
    // (200000 - 100000) / 200000 * 65535 = 32767.5, cut to 32767; with the maximum as divisor the
    // top value need not reach 65535.
    EXPECT_EQ(samples(IntArray(1, 2, 1, {100000, 200000}), true), (std::vector<int>{0, 32767}));
    // A maximum of zero or below divides by 1.
    EXPECT_EQ(samples(make(1, 2, {-2, 0}), true), (std::vector<int>{0, 65535 * 2 % 65536}));
    EXPECT_EQ(samples(make(1, 2, {0, 0}), true), (std::vector<int>{0, 0}));

    visiontest::Messages m;
    EXPECT_EQ(samples(ByteArray(1, 1, 1, {3}), false), (std::vector<int>{-1}));
    EXPECT_TRUE(m.has("VArrayBase::convert_to_ushort_data - <unsigned char> not supported.\n"));
}
