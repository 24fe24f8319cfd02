#include "ZLibrary/Geometry/ZShortMatrixMN.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZClassManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZObjectWriter.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "tests/ZLibrary/Geometry/FixedPointTestSupport.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

using fixedtest::shorts;
using fixedtest::values;
using V = std::vector<int>;

namespace {

// r by c matrix from row-major values.
ZShortMatrixMN mat(int r, int c, std::vector<int> const& e)
{
    ZShortMatrixMN m(r, c);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            m(i, j) = short(e[size_t(i * c + j)]);
    return m;
}

// Row-major values without the spare columns.
std::vector<int> elems(ZShortMatrixMN const& m)
{
    std::vector<int> out;
    for (int i = 0; i < m.no_rows(); ++i)
        for (int j = 0; j < m.no_cols(); ++j)
            out.push_back(m(i, j));
    return out;
}

// True when every spare column of every row is 0.
bool spare_clear(ZShortMatrixMN const& m)
{
    for (int i = 0; i < m.no_rows(); ++i)
        for (int j = m.no_cols(); j < m.inq_stride(); ++j)
            if (m.inq_row_data(i)[j] != 0)
                return false;
    return true;
}

ZData stored(ZShortMatrixMN const& m)
{
    ZData d;
    ZWMemory w(&d);
    m.store(w);
    return d;
}

}  // namespace

// --- shape and storage -----------------------------------------------------------

TEST(ZShortMatrixMN, ShapeAndStride)
{
    ZShortMatrixMN e;
    EXPECT_EQ(e.no_rows(), 0);
    EXPECT_EQ(e.no_cols(), 0);
    EXPECT_EQ(e.inq_stride(), 0);
    EXPECT_EQ(e.inq_data(), nullptr);
    struct
    {
        int c, stride;
    } cases[] = {{1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 12}};
    for (auto k : cases) {
        ZShortMatrixMN m(2, k.c);
        EXPECT_EQ(m.inq_stride(), k.stride) << k.c;
        EXPECT_EQ(elems(m), V(size_t(2 * k.c), 0));
        EXPECT_TRUE(spare_clear(m));
    }
}

TEST(ZShortMatrixMN, SetSizeReplacesAndZeroes)
{
    ZShortMatrixMN m = mat(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(m.set_size(2, 2));
    EXPECT_EQ(elems(m), (V{0, 0, 0, 0}));
    m.set_size_no_init(3, 5);
    EXPECT_EQ(m.no_rows(), 3);
    EXPECT_EQ(m.inq_stride(), 8);
    EXPECT_TRUE(spare_clear(m));
    m.set_size_no_init(4, 0);
    EXPECT_EQ(m.inq_data(), nullptr);
    EXPECT_EQ(m.no_rows(), 4);
    m.set_size_no_init(0, 7);
    EXPECT_EQ(m.inq_data(), nullptr);
}

TEST(ZShortMatrixMN, NegativeShapeIsReportedAndGivesAnEmptyMatrix)
{
    GeomWarnCapture w;
    ZShortMatrixMN m(-1, 3);
    EXPECT_EQ(m.no_rows(), 0);
    EXPECT_EQ(m.no_cols(), 0);
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.file, "ZShortMatrixMN");
}

TEST(ZShortMatrixMN, CopyMoveAssign)
{
    ZShortMatrixMN a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZShortMatrixMN b(a);
    b(0, 0) = 9;
    EXPECT_EQ(a(0, 0), 1);
    EXPECT_EQ(elems(b), (V{9, 2, 3, 4, 5, 6}));
    ZShortMatrixMN c;
    c = a;
    EXPECT_EQ(elems(c), elems(a));
    EXPECT_EQ(c.inq_stride(), 4);
    ZShortMatrixMN& self = c;
    c = self;
    EXPECT_EQ(elems(c), elems(a));
    ZShortMatrixMN d(std::move(c));
    EXPECT_EQ(elems(d), elems(a));
    EXPECT_EQ(c.no_rows(), 0);
    EXPECT_EQ(c.inq_data(), nullptr);
    ZShortMatrixMN e;
    e = std::move(d);
    EXPECT_EQ(elems(e), elems(a));
    EXPECT_EQ(d.inq_data(), nullptr);
}

TEST(ZShortMatrixMN, SetZeroClearsEverything)
{
    ZShortMatrixMN a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    a.set_zero();
    EXPECT_EQ(elems(a), V(6, 0));
}

// --- real matrices ---------------------------------------------------------------

TEST(ZShortMatrixMN, FromRealMatrixRoundsHalfDownAndSaturates)
{
    double values_[6] = {0.5, 1.5, -0.5, 200.0, -200.0, 0.25};
    ZMatrix m(2, 3, values_);
    ZShortMatrixMN a(m, 0);
    EXPECT_EQ(elems(a), (V{0, 1, -1, 200, -200, 0}));
    ZShortMatrixMN b(m, 8);
    EXPECT_EQ(elems(b), (V{128, 384, -128, 32767, -32768, 64}));
    EXPECT_TRUE(spare_clear(b));
    ZShortMatrixMN c;
    c.set_matrix(m, 2, 2);
    EXPECT_EQ(c.no_cols(), 2);
    EXPECT_EQ(elems(c), (V{2, 6, 800, -800}));
    EXPECT_TRUE(spare_clear(c));
}

TEST(ZShortMatrixMN, RealMatrixFromFixedPoint)
{
    ZShortMatrixMN a = mat(2, 3, {256, -128, 1, 0, 512, -256});
    ZMatrix m(4, 4);
    double const* storage = m.inq_data();
    m.fill(7.0);
    m.init_from(a, 8);
    EXPECT_EQ(m.inq_rows(), 2);
    EXPECT_EQ(m.inq_cols(), 3);
    EXPECT_EQ(m.inq_data(), storage);
    EXPECT_DOUBLE_EQ(m(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(m(0, 1), -0.5);
    EXPECT_DOUBLE_EQ(m(0, 2), 1.0 / 256.0);
    EXPECT_DOUBLE_EQ(m(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(m(1, 1), 2.0);
    EXPECT_DOUBLE_EQ(m(1, 2), -1.0);
    ZShortMatrixMN back(m, 8);
    EXPECT_EQ(elems(back), elems(a));
}

// --- rows and columns ------------------------------------------------------------

TEST(ZShortMatrixMN, SetAndGetRowsAndColumns)
{
    ZShortMatrixMN m(3, 2);
    m.set_row(1, shorts({5, 6}));
    m.set_col(0, shorts({1, 2, 3}));
    EXPECT_EQ(elems(m), (V{1, 0, 2, 6, 3, 0}));
    ZShortVectorN r;
    m.get_row(1, &r);
    EXPECT_EQ(values(r), (V{2, 6}));
    ZShortVectorN c;
    m.get_col(1, &c);
    EXPECT_EQ(values(c), (V{0, 6, 0}));
    // Wrong counts and indices change nothing.
    m.set_row(3, shorts({9, 9}));
    m.set_row(-1, shorts({9, 9}));
    m.set_row(0, shorts({9, 9, 9}));
    m.set_col(2, shorts({9, 9, 9}));
    m.set_col(0, shorts({9, 9}));
    EXPECT_EQ(elems(m), (V{1, 0, 2, 6, 3, 0}));
}

TEST(ZShortMatrixMN, GetRowOutsideOnlyResizes)
{
    ZShortMatrixMN m = mat(3, 2, {1, 2, 3, 4, 5, 6});
    ZShortVectorN out = shorts({7, 7, 7, 7});
    m.get_row(5, &out);
    EXPECT_EQ(out.inq_size(), 2);
    ZShortVectorN kept = shorts({8, 9});
    m.get_row(-1, &kept);
    EXPECT_EQ(values(kept), (V{8, 9}));
    ZShortVectorN col = shorts({4, 4, 4});
    m.get_col(2, &col);
    EXPECT_EQ(values(col), (V{4, 4, 4}));
}

TEST(ZShortMatrixMN, AppendColumns)
{
    ZShortMatrixMN a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZShortMatrixMN b = mat(2, 2, {7, 8, 9, 10});
    ZShortMatrixMN& r = a.append_matrix_columns(b);
    EXPECT_EQ(&r, &a);
    EXPECT_EQ(a.no_cols(), 5);
    EXPECT_EQ(a.inq_stride(), 8);
    EXPECT_EQ(elems(a), (V{1, 2, 3, 7, 8, 4, 5, 6, 9, 10}));
    EXPECT_TRUE(spare_clear(a));
    ZShortMatrixMN e;
    e.append_matrix_columns(b);
    EXPECT_EQ(elems(e), elems(b));
    EXPECT_EQ(e.no_rows(), 2);
    ZShortMatrixMN self = mat(1, 2, {1, 2});
    self.append_matrix_columns(self);
    EXPECT_EQ(elems(self), (V{1, 2, 1, 2}));
}

TEST(ZShortMatrixMN, AppendRows)
{
    ZShortMatrixMN a = mat(1, 3, {1, 2, 3});
    a.append_matrix_rows(mat(2, 3, {4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(a.no_rows(), 3);
    EXPECT_EQ(elems(a), (V{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(spare_clear(a));
    ZShortMatrixMN e;
    e.append_matrix_rows(mat(1, 2, {5, 6}));
    EXPECT_EQ(elems(e), (V{5, 6}));
    EXPECT_EQ(e.no_cols(), 2);
}

TEST(ZShortMatrixMN, AppendingMismatchedShapesIsReported)
{
    GeomWarnCapture w;
    ZShortMatrixMN a = mat(2, 2, {1, 2, 3, 4});
    a.append_matrix_columns(mat(3, 1, {1, 2, 3}));
    a.append_matrix_rows(mat(1, 3, {1, 2, 3}));
    EXPECT_EQ(elems(a), (V{1, 2, 3, 4}));
    EXPECT_EQ(a.no_rows(), 2);
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortMatrixMN, RemoveRows)
{
    ZShortMatrixMN a = mat(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    a.remove_rows(1, 2);
    EXPECT_EQ(elems(a), (V{1, 2, 7, 8}));
    a.remove_rows(0, 0);
    EXPECT_EQ(a.no_rows(), 2);
    a.remove_rows(1, 1);
    EXPECT_EQ(elems(a), (V{1, 2}));
    GeomWarnCapture w;
    a.remove_rows(0, 2);
    EXPECT_EQ(elems(a), (V{1, 2}));
    EXPECT_EQ(w.count, 1);
}

TEST(ZShortMatrixMN, RemoveColumnsRecomputesTheStride)
{
    ZShortMatrixMN a = mat(2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(a.inq_stride(), 8);
    a.remove_cols(1, 2);
    EXPECT_EQ(a.no_cols(), 3);
    EXPECT_EQ(a.inq_stride(), 4);
    EXPECT_EQ(elems(a), (V{1, 4, 5, 6, 9, 10}));
    EXPECT_TRUE(spare_clear(a));
    a.remove_cols(2, 1);
    EXPECT_EQ(elems(a), (V{1, 4, 6, 9}));
    EXPECT_TRUE(spare_clear(a));
    GeomWarnCapture w;
    a.remove_cols(1, 5);
    EXPECT_EQ(elems(a), (V{1, 4, 6, 9}));
    EXPECT_EQ(w.count, 1);
}

// --- products --------------------------------------------------------------------

TEST(ZShortMatrixMN, FixedPointTimesVectorShiftsArithmetically)
{
    ZShortMatrixMN m = mat(1, 3, {1, 1, 1});
    EXPECT_EQ(values(m.fp_multiply(shorts({1, 1, 1}), 2)), (V{0}));
    EXPECT_EQ(values(m.fp_multiply(shorts({-1, -1, -1}), 2)), (V{-1}));
    ZShortMatrixMN a = mat(2, 2, {4096, 0, 2048, -4096});
    EXPECT_EQ(values(a.fp_multiply(shorts({100, 30}), 12)), (V{100, 20}));
}

TEST(ZShortMatrixMN, FixedPointTimesVectorKeepsTheLowSixteenBits)
{
    ZShortMatrixMN m = mat(1, 2, {200, 200});
    EXPECT_EQ(values(m.fp_multiply(shorts({100, 100}), 0)), (V{-25536}));
    // The 32-bit accumulator wraps: 3 * 32767 * 32767 exceeds 2^31.
    ZShortMatrixMN big = mat(1, 3, {32767, 32767, 32767});
    int wrapped = int(unsigned(3u * 32767u * 32767u));
    EXPECT_EQ(values(big.fp_multiply(shorts({32767, 32767, 32767}), 16)),
              (V{short(wrapped >> 16)}));
}

TEST(ZShortMatrixMN, FixedPointTimesVectorDegenerateCases)
{
    ZShortMatrixMN none(3, 0);
    EXPECT_EQ(values(none.fp_multiply(ZShortVectorN(), 0)), (V{0, 0, 0}));
    EXPECT_EQ(ZShortMatrixMN().fp_multiply(shorts({1}), 0).inq_size(), 0);
    GeomWarnCapture w;
    ZShortMatrixMN m = mat(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(values(m.fp_multiply(shorts({1, 1}), 0)), (V{0, 0}));
    EXPECT_EQ(values(m.fp_multiply(shorts({1, 1, 1}), -1)), (V{0, 0}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZShortMatrixMN, MatrixProduct)
{
    ZShortMatrixMN a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    ZShortMatrixMN b = mat(3, 2, {7, 8, 9, 10, 11, 12});
    ZShortMatrixMN c;
    c.set_to_product(a, b, 0);
    EXPECT_EQ(c.no_rows(), 2);
    EXPECT_EQ(c.no_cols(), 2);
    EXPECT_EQ(elems(c), (V{58, 64, 139, 154}));
    EXPECT_TRUE(spare_clear(c));
    c.set_to_product(a, b, 3);
    EXPECT_EQ(elems(c), (V{7, 8, 17, 19}));
    ZShortMatrixMN n = mat(1, 1, {-3});
    ZShortMatrixMN one = mat(1, 1, {1});
    c.set_to_product(n, one, 1);
    EXPECT_EQ(elems(c), (V{-2}));
}

TEST(ZShortMatrixMN, MatrixProductWithItselfAndWrapping)
{
    ZShortMatrixMN a = mat(2, 2, {1, 2, 3, 4});
    a.set_to_product(a, a, 0);
    EXPECT_EQ(elems(a), (V{7, 10, 15, 22}));
    ZShortMatrixMN big = mat(1, 2, {32767, 32767});
    ZShortMatrixMN col = mat(2, 1, {32767, 32767});
    ZShortMatrixMN c;
    c.set_to_product(big, col, 0);
    long long sum = 2LL * 32767 * 32767;
    EXPECT_EQ(c(0, 0), short(uint16_t(sum)));
    c.set_to_product(big, col, 20);
    EXPECT_EQ(c(0, 0), short(sum >> 20));
}

TEST(ZShortMatrixMN, MatrixProductOfMismatchedShapesIsReported)
{
    GeomWarnCapture w;
    ZShortMatrixMN c = mat(1, 1, {5});
    c.set_to_product(mat(1, 3, {1, 2, 3}), mat(2, 2, {1, 2, 3, 4}), 0);
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(c.no_rows(), 1);
    EXPECT_EQ(c.no_cols(), 2);
    EXPECT_EQ(elems(c), (V{0, 0}));
}

TEST(ZShortMatrixMN, ColumnMeanTruncatesTowardZero)
{
    ZShortMatrixMN m = mat(3, 3, {1, 2, 2, -1, -2, -2, 30000, 30000, 30000});
    ZShortVectorN out = shorts({9});
    m.find_column_mean(&out);
    EXPECT_EQ(values(out), (V{1, -1, 30000}));
    GeomWarnCapture w;
    ZShortMatrixMN none(2, 0);
    none.find_column_mean(&out);
    EXPECT_EQ(values(out), (V{0, 0}));
    EXPECT_EQ(w.count, 1);
}

// --- streams ---------------------------------------------------------------------

TEST(ZShortMatrixMN, StreamFormAndRoundTrip)
{
    ZShortMatrixMN a = mat(2, 3, {1, -2, 3, 4, 5, -32768});
    EXPECT_EQ(a.inq_store_size(), 20);
    ZData d = stored(a);
    ASSERT_EQ(d.inq_nbytes(), 20);
    unsigned char const* b = d.inq_data();
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[7], 3);
    EXPECT_EQ(b[10], 0xff);
    EXPECT_EQ(b[11], 0xfe);
    EXPECT_EQ(b[18], 0x80);
    EXPECT_EQ(b[19], 0x00);
    ZRMemory r(d);
    ZShortMatrixMN c = mat(1, 1, {7});
    EXPECT_TRUE(c.load(r));
    EXPECT_EQ(c.no_rows(), 2);
    EXPECT_EQ(c.no_cols(), 3);
    EXPECT_EQ(elems(c), elems(a));
    EXPECT_TRUE(spare_clear(c));
}

struct ShapeCase
{
    long long rows;
    long long cols;
};

class ZShortMatrixMNBadShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(ZShortMatrixMNBadShape, LoadRefusesWithTheMatrixUnchanged)
{
    ShapeCase c = GetParam();
    std::vector<unsigned char> bytes;
    fixedtest::put32(bytes, c.rows);
    fixedtest::put32(bytes, c.cols);
    for (int i = 0; i < 8; ++i)
        fixedtest::put16(bytes, 1);
    fixedtest::OpaqueStream s(bytes);
    ZShortMatrixMN m = mat(1, 2, {3, 4});
    EXPECT_FALSE(m.load(s)) << c.rows << " x " << c.cols;
    EXPECT_EQ(m.no_rows(), 1);
    EXPECT_EQ(elems(m), (V{3, 4}));
}

// 65536 x 65537 and 65537 x 65537 wrap to small products in 32 bits.
INSTANTIATE_TEST_SUITE_P(Shapes, ZShortMatrixMNBadShape,
                         ::testing::Values(ShapeCase{-1, 2}, ShapeCase{2, -1},
                                           ShapeCase{100000000, 0}, ShapeCase{0, 100000000},
                                           ShapeCase{10000, 10000}, ShapeCase{65536, 65537},
                                           ShapeCase{65537, 65537}, ShapeCase{-65536, -65536}));

TEST(ZShortMatrixMN, LoadRefusesMoreElementsThanTheBytesLeft)
{
    std::vector<unsigned char> bytes;
    fixedtest::put32(bytes, 5000);
    fixedtest::put32(bytes, 5000);
    fixedtest::put16(bytes, 1);
    ZData d(bytes.data(), int(bytes.size()));
    ZRMemory r(d);
    ZShortMatrixMN m = mat(1, 1, {3});
    EXPECT_FALSE(m.load(r));
    EXPECT_EQ(elems(m), (V{3}));
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
}

TEST(ZShortMatrixMN, LoadAcceptsTheLargestShapeInAStreamOfUnknownLength)
{
    // 99,999,999 x 0 is the largest side with an empty product.
    std::vector<unsigned char> bytes;
    fixedtest::put32(bytes, 99999999);
    fixedtest::put32(bytes, 0);
    fixedtest::OpaqueStream s(bytes);
    ZShortMatrixMN m;
    EXPECT_TRUE(m.load(s));
    EXPECT_EQ(m.no_rows(), 99999999);
    EXPECT_EQ(m.inq_data(), nullptr);
}

TEST(ZShortMatrixMN, LoadOfTruncatedDataFails)
{
    ZData full = stored(mat(2, 2, {1, 2, 3, 4}));
    for (int len : {0, 2, 6, 9, 11}) {
        ZData part(full.inq_data(), len);
        ZRMemory r(part);
        ZShortMatrixMN m;
        EXPECT_FALSE(m.load(r)) << len;
    }
    std::vector<unsigned char> bytes(full.inq_data(), full.inq_data() + 10);
    fixedtest::OpaqueStream s(bytes);
    ZShortMatrixMN m;
    EXPECT_FALSE(m.load(s));
    EXPECT_EQ(m.no_rows(), 2);
    EXPECT_EQ(m(0, 0), 1);
}

// --- documents -------------------------------------------------------------------

TEST(ZShortMatrixMN, DocumentHoldsThePaddedRows)
{
    ZShortMatrixMN a = mat(2, 3, {1, -2, 3, 4, 5, -6});
    EXPECT_EQ(a.inq_classname(), ZString("ZShortMatrixMN"));
    std::unique_ptr<ZKVD> d(a.store_in_kvd(nullptr));
    EXPECT_EQ(d->find_int(ZString("nr")), 2);
    EXPECT_EQ(d->find_int(ZString("nc")), 3);
    ZKVInteger const* data = d->find_kv(ZString("data"))->cast_to_kvinteger(0);
    ASSERT_EQ(data->inq_no_elems(), 8);
    EXPECT_EQ(data->inq_format(), INTF_DECIMAL);
    EXPECT_EQ(data->inq_digits(), 0);
    std::vector<int> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(data->inq_raw(i));
    EXPECT_EQ(got, (V{1, -2, 3, 0, 4, 5, -6, 0}));
    std::unique_ptr<ZObject> o(ZShortMatrixMN::s_new_object(*d, nullptr, 0));
    ZShortMatrixMN* b = dynamic_cast<ZShortMatrixMN*>(o.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(elems(*b), elems(a));
    EXPECT_EQ(b->inq_stride(), 4);
}

TEST(ZShortMatrixMN, DocumentValuesKeepTheLowSixteenBits)
{
    ZKVD d;
    d.add_int(ZString("nr"), 1);
    d.add_int(ZString("nc"), 4);
    int data[4] = {70000, -1, 65535, 5};
    d.add_ints(ZString("data"), data, 4);
    ZShortMatrixMN m(d, nullptr, 0);
    EXPECT_EQ(elems(m), (V{4464, -1, -1, 5}));
}

TEST(ZShortMatrixMN, EmptyDocument)
{
    ZShortMatrixMN a(3, 0);
    std::unique_ptr<ZKVD> d(a.store_in_kvd(nullptr));
    ZShortMatrixMN b(*d, nullptr, 0);
    EXPECT_EQ(b.no_rows(), 3);
    EXPECT_EQ(b.no_cols(), 0);
    EXPECT_EQ(b.inq_data(), nullptr);
}

TEST(ZShortMatrixMN, BadDocumentsThrow)
{
    auto doc = [](int nr, int nc, int ndata) {
        ZKVD d;
        d.add_int(ZString("nr"), nr);
        d.add_int(ZString("nc"), nc);
        std::vector<int> v(size_t(ndata), 1);
        d.add_ints(ZString("data"), v.data(), ndata);
        return d;
    };
    EXPECT_NO_THROW(ZShortMatrixMN(doc(2, 3, 8), nullptr, 0));
    EXPECT_THROW(ZShortMatrixMN(doc(2, 3, 6), nullptr, 0), ZKVDException);
    EXPECT_THROW(ZShortMatrixMN(doc(-1, 3, 0), nullptr, 0), ZKVDException);
    EXPECT_THROW(ZShortMatrixMN(doc(3, -4, 0), nullptr, 0), ZKVDException);
    EXPECT_THROW(ZShortMatrixMN(doc(65536, 65537, 4), nullptr, 0), ZKVDException);
    EXPECT_THROW(ZShortMatrixMN(doc(20000, 20000, 4), nullptr, 0), ZKVDException);
    ZKVD missing;
    missing.add_int(ZString("nr"), 1);
    EXPECT_THROW(ZShortMatrixMN(missing, nullptr, 0), ZKVDException);
    ZKVD nodata;
    nodata.add_int(ZString("nr"), 1);
    nodata.add_int(ZString("nc"), 1);
    EXPECT_THROW(ZShortMatrixMN(nodata, nullptr, 0), ZKVDException);
}

TEST(ZShortMatrixMN, RegisteredClass)
{
    ZClassDescriptor* c = ZClassManager::inq_global()->find_descriptor(ZString("ZShortMatrixMN"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->inq_base_classname(), ZString("ZObject"));
    EXPECT_EQ(c->inq_factory(), &ZShortMatrixMN::s_new_object);
}

class ZShortMatrixMNPersist : public ::testing::TestWithParam<bool>
{
};

TEST_P(ZShortMatrixMNPersist, ObjectStreamRoundTrip)
{
    ZShortMatrixMN a = mat(3, 5, {1, 2, 3, 4, 5, -6, -7, -8, -9, -10, 32767, -32768, 0, 1, 2});
    ZData d;
    {
        ZWMemory w(&d);
        ZObjectWriter ow(w, GetParam());
        ASSERT_TRUE(ow.write_ref(&a));
    }
    ZObjectReader r(&d);
    std::unique_ptr<ZObject> o(r.read_ref());
    ZShortMatrixMN* b = dynamic_cast<ZShortMatrixMN*>(o.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(elems(*b), elems(a));
    EXPECT_EQ(b->inq_stride(), 8);
    EXPECT_TRUE(spare_clear(*b));
}

INSTANTIATE_TEST_SUITE_P(Forms, ZShortMatrixMNPersist, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& i) {
                             return i.param ? std::string("Binary") : std::string("Text");
                         });
