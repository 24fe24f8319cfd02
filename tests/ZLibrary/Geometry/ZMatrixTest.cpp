/*
 * Exercises the matrix class outside its matrix-matrix products: construction, copying and moving,
 * storing and restoring, resizing, structural edits, arithmetic and products with vectors. Most
 * results are compared exactly against values listed row by row, which is also the storage order.
 * Saved data pointers show where an array must be kept, handed over or replaced. Persistence is
 * tested both on a ZKVD document directly and through a writer and reader sharing one ZData
 * buffer. Refused operations are recognised by a captured warning count together with an unchanged
 * matrix or a zero result.
 */
#include "ZLibrary/Geometry/ZMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZClassManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZObjectReader.h"
#include "ZLibrary/Core/ZObjectWriter.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"
#include "tests/ZLibrary/Geometry/MatrixTestSupport.h"

using mattest::mat;
using mattest::same_bits;

namespace {

// Compares shape, then elements in storage order. The shape is asserted first because the loop
// reads through the raw pointer. A failed ASSERT leaves this helper only, and the calling test
// goes on.
void expect_matrix(ZMatrix const& m, int rows, int cols, std::initializer_list<double> values)
{
    ASSERT_EQ(m.inq_rows(), rows);
    ASSERT_EQ(m.inq_cols(), cols);
    int k = 0;
    for (double v : values) {
        EXPECT_EQ(m.inq_data()[k], v) << "element " << k;
        ++k;
    }
    // Catches a value list that is too short, which would otherwise leave the last elements
    // unchecked.
    EXPECT_EQ(k, rows * cols);
}

}  // namespace

// --- Construction and assignment --------------------------------------------

TEST(ZMatrixTest, DefaultIsEmptyWithoutArray)
{
    ZMatrix m;
    EXPECT_EQ(m.inq_rows(), 0);
    EXPECT_EQ(m.inq_cols(), 0);
    EXPECT_EQ(m.inq_data(), nullptr);
    EXPECT_TRUE(m.is_empty());
    // Summing has to cope with the null array and give 0.0.
    EXPECT_EQ(m.get_sum_of_elements(), 0.0);
}

TEST(ZMatrixTest, SizedConstructorZeroFills)
{
    ZMatrix m(2, 3);
    expect_matrix(m, 2, 3, {0, 0, 0, 0, 0, 0});
    // A shape with a zero dimension remembers the other one but owns no array.
    ZMatrix none(0, 4);
    EXPECT_EQ(none.inq_cols(), 4);
    EXPECT_EQ(none.inq_data(), nullptr);
}

TEST(ZMatrixTest, NegativeOrHugeSizeFailsAsAllocation)
{
    EXPECT_THROW(ZMatrix(-1, 3), std::bad_alloc);
    // The product of the two sizes is +4, so a check on the element count alone would let this
    // through; each dimension has to be checked.
    EXPECT_THROW(ZMatrix(-2, -2), std::bad_alloc);
    // The count 10^10 does not fit a 32-bit int. Wrapped, it would become 1410065408, a plausible
    // positive number, so the overflow must be caught before allocating.
    EXPECT_THROW(ZMatrix(100000, 100000), std::bad_alloc);
    EXPECT_THROW(ZMatrix(-3, ZMatrix::ZMatrix_zero), std::bad_alloc);
}

TEST(ZMatrixTest, ValuesConstructorTakesStorageOrder)
{
    // The 99 lies beyond 2 * 3 = 6 elements and must not turn up. The same six values serve both
    // shapes, which shows that they are taken in order and not rearranged.
    double v[] = {1, 2, 3, 4, 5, 6, 99};
    expect_matrix(ZMatrix(2, 3, v), 2, 3, {1, 2, 3, 4, 5, 6});
    expect_matrix(ZMatrix(3, 2, v), 3, 2, {1, 2, 3, 4, 5, 6});
}

TEST(ZMatrixTest, VectorBecomesColumn)
{
    ZVector v{1.5, -2.0, 3.0};
    expect_matrix(ZMatrix(v), 3, 1, {1.5, -2.0, 3.0});
    // Braces are needed here: with round ones this line would declare a function. An empty vector
    // still becomes a matrix with one column.
    ZMatrix e{ZVector()};
    EXPECT_EQ(e.inq_rows(), 0);
    EXPECT_EQ(e.inq_cols(), 1);
}

TEST(ZMatrixTest, InitKinds)
{
    expect_matrix(ZMatrix(3, ZMatrix::ZMatrix_identity), 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    expect_matrix(ZMatrix(3, ZMatrix::ZMatrix_zero), 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Unset elements have no promised value, so the test looks at the shape and the presence of an
    // array and reads no element.
    ZMatrix u(2, ZMatrix::ZMatrix_unset);
    EXPECT_EQ(u.inq_rows(), 2);
    EXPECT_EQ(u.inq_cols(), 2);
    EXPECT_NE(u.inq_data(), nullptr);
}

TEST(ZMatrixTest, CopyIsDeep)
{
    ZMatrix a = mat(2, 2, {1, 2, 3, 4});
    ZMatrix b(a);
    b(0, 0) = 9;
    EXPECT_EQ(a(0, 0), 1.0);
    EXPECT_NE(a.inq_data(), b.inq_data());
    expect_matrix(b, 2, 2, {9, 2, 3, 4});
}

TEST(ZMatrixTest, MoveLeavesSourceEmpty)
{
    ZMatrix a = mat(2, 2, {1, 2, 3, 4});
    // Kept to prove that both moves below hand over this very array instead of copying the
    // elements.
    double* p = a.inq_data();
    ZMatrix b(std::move(a));
    EXPECT_EQ(b.inq_data(), p);
    EXPECT_EQ(a.inq_rows(), 0);
    EXPECT_EQ(a.inq_cols(), 0);
    EXPECT_EQ(a.inq_data(), nullptr);

    ZMatrix c = mat(1, 1, {7});
    // The target already owns a 1x1 array, which the move has to replace with the one from b.
    c = std::move(b);
    EXPECT_EQ(c.inq_data(), p);
    expect_matrix(c, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(b.inq_data(), nullptr);

    // A move onto itself must keep the contents; releasing the target's array first would lose
    // them.
    ZMatrix& self = c;
    c = std::move(self);
    expect_matrix(c, 2, 2, {1, 2, 3, 4});
}

TEST(ZMatrixTest, CopyAssignmentReallocatesOnlyForOtherCounts)
{
    ZMatrix target = mat(2, 3, {0, 0, 0, 0, 0, 0});
    double* p = target.inq_data();
    // 3x2 and 2x3 both have six elements, so the array is reused although the shape changes.
    ZMatrix same_count = mat(3, 2, {1, 2, 3, 4, 5, 6});
    target = same_count;
    EXPECT_EQ(target.inq_data(), p);
    // The elements were copied into the old array, not shared with the source.
    EXPECT_NE(same_count.inq_data(), p);
    expect_matrix(target, 3, 2, {1, 2, 3, 4, 5, 6});

    ZMatrix fewer = mat(1, 2, {8, 9});
    target = fewer;
    expect_matrix(target, 1, 2, {8, 9});

    ZMatrix& self = target;
    target = self;
    expect_matrix(target, 1, 2, {8, 9});

    // Assigning an empty matrix drops the array and does not merely set the sizes to zero.
    target = ZMatrix();
    EXPECT_EQ(target.inq_rows(), 0);
    EXPECT_EQ(target.inq_data(), nullptr);
}

// --- Persistence -------------------------------------------------------------

TEST(ZMatrixPersistTest, DocumentHoldsShapeAndRowOrderData)
{
    ZMatrix m = mat(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(std::string(static_cast<const char*>(m.inq_classname())), "ZMatrix");
    // The caller owns the returned document, so it goes straight into a unique_ptr.
    std::unique_ptr<ZKVD> d(m.store_in_kvd(nullptr));
    EXPECT_EQ(d->inq_no_kvs(), 3);
    EXPECT_EQ(d->find_int(ZString("nr")), 2);
    EXPECT_EQ(d->find_int(ZString("nc")), 3);
    // The cast rests on the kind ZKV_FLOAT asked for in the lookup, along with the count of 6.
    ZKVFloat const* data =
        static_cast<ZKVFloat const*>(d->find_checked_kv(ZString("data"), ZKV_FLOAT, 6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data->inq_raw(i), i + 1.0);
    // The precision matters for the text form: with six digits 1/3 becomes 0.333333, off by about
    // 3.3e-7. The text round trip below therefore compares within tolerances.
    EXPECT_EQ(data->inq_precision(), 6);
    EXPECT_EQ(data->inq_format(), FLOATF_AUTO);
}

TEST(ZMatrixPersistTest, EmptyMatrixStoresEmptyData)
{
    ZMatrix m;
    std::unique_ptr<ZKVD> d(m.store_in_kvd(nullptr));
    EXPECT_EQ(d->find_int(ZString("nr")), 0);
    EXPECT_EQ(d->find_int(ZString("nc")), 0);
    // The entry is present with no elements instead of being left out, because restoring a matrix
    // without a data entry fails even when the matrix is empty.
    EXPECT_EQ(d->find_kv(ZString("data"))->inq_no_elems(), 0);
    ZMatrix back(*d, nullptr, 0);
    EXPECT_EQ(back.inq_rows(), 0);
    EXPECT_EQ(back.inq_cols(), 0);
}

TEST(ZMatrixPersistTest, EmptyMatrixAcceptsAnyDataLength)
{
    // With zero rows the two stray floats are ignored, and the 5 columns are kept. The kind of the
    // entry still counts: integers in the same place are rejected in the test of bad documents.
    ZKVD d;
    d.add_int(ZString("nr"), 0);
    d.add_int(ZString("nc"), 5);
    double v[] = {1, 2};
    d.add_floats(ZString("data"), v, 2);
    ZMatrix m(d, nullptr, 0);
    EXPECT_EQ(m.inq_rows(), 0);
    EXPECT_EQ(m.inq_cols(), 5);
}

TEST(ZMatrixPersistTest, RestoringConstructorReadsDocument)
{
    ZKVD d;
    d.add_int(ZString("nr"), 2);
    d.add_int(ZString("nc"), 2);
    double v[] = {1.25, -2, 3, 4.5};
    d.add_floats(ZString("data"), v, 4);
    expect_matrix(ZMatrix(d, nullptr, 0), 2, 2, {1.25, -2, 3, 4.5});
    // The factory returns a plain ZObject that the caller owns; the cast below shows that a
    // ZMatrix is behind it.
    std::unique_ptr<ZObject> o(ZMatrix::s_new_object(d, nullptr, 0));
    ZMatrix* m = dynamic_cast<ZMatrix*>(o.get());
    ASSERT_NE(m, nullptr);
    expect_matrix(*m, 2, 2, {1.25, -2, 3, 4.5});
}

TEST(ZMatrixPersistTest, BadDocumentsThrowKvdException)
{
    struct Case
    {
        const char* what;
        // These flags decide which keys are written. Where a flag is false, the matching number is
        // not used.
        bool has_nr, has_nc, has_data;
        int nr, nc, count;
        bool data_as_int;
    };
    // Some rows have a count that agrees with the product of bad sizes: -2 * -2 is 4 with four
    // values, and 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would match an empty data
    // entry.
    const Case cases[] = {
        {"missing nr", false, true, true, 0, 2, 2, false},
        {"missing nc", true, false, true, 1, 0, 2, false},
        {"missing data", true, true, false, 1, 2, 0, false},
        {"missing data of an empty matrix", true, true, false, 0, 0, 0, false},
        {"empty matrix with data of integers", true, true, true, 0, 3, 2, true},
        {"short data", true, true, true, 2, 2, 3, false},
        {"long data", true, true, true, 2, 2, 5, false},
        {"data of integers", true, true, true, 1, 2, 2, true},
        {"negative rows", true, true, true, -1, 2, 0, false},
        {"negative rows and columns", true, true, true, -2, -2, 4, false},
        {"huge sizes", true, true, true, 100000, 100000, 4, false},
        {"overflowing sizes", true, true, true, 65536, 65536, 0, false},
    };
    for (Case const& c : cases) {
        ZKVD d;
        if (c.has_nr)
            d.add_int(ZString("nr"), c.nr);
        if (c.has_nc)
            d.add_int(ZString("nc"), c.nc);
        if (c.has_data) {
            std::vector<double> v(size_t(c.count), 1.0);
            std::vector<int> iv(size_t(c.count), 1);
            if (c.data_as_int)
                d.add_ints(ZString("data"), iv.data(), c.count);
            else
                d.add_floats(ZString("data"), v.data(), c.count);
        }
        // Bad sizes raise std::bad_alloc in the sized constructors, but from a document they must
        // surface as ZKVDException, so they have to be rejected before an allocation is tried.
        EXPECT_THROW(ZMatrix(d, nullptr, 0), ZKVDException) << c.what;
    }
    // The values are whole numbers and the element count fits; the one thing wrong is that the row
    // count is stored as a float.
    ZKVD wrong_kind;
    wrong_kind.add_float(ZString("nr"), 1.0);
    wrong_kind.add_int(ZString("nc"), 1);
    wrong_kind.add_float(ZString("data"), 1.0);
    EXPECT_THROW(ZMatrix(wrong_kind, nullptr, 0), ZKVDException);
}

TEST(ZMatrixPersistTest, RegisteredUnderItsClassName)
{
    // Nothing in this test registers the class, so the descriptor must already be in the global
    // manager when the body starts.
    ZClassDescriptor* desc = ZClassManager::inq_global()->find_descriptor(ZString("ZMatrix"));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(desc->inq_base_classname())), "ZObject");
    ZKVD d;
    d.add_int(ZString("nr"), 1);
    d.add_int(ZString("nc"), 2);
    double v[] = {7, 8};
    d.add_floats(ZString("data"), v, 2);
    std::unique_ptr<ZObject> o(desc->new_object(d, nullptr, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(o->inq_classname())), "ZMatrix");
    expect_matrix(*static_cast<ZMatrix*>(o.get()), 1, 2, {7, 8});
}

TEST(ZMatrixPersistTest, RoundTripThroughObjectStreams)
{
    // 1.5, -2.25 and 3 are exact in single precision and must return unchanged in both forms. 0.1,
    // 1/3 and 6e10 are not, so they reveal what each form loses.
    ZMatrix m = mat(2, 3, {1.5, -2.25, 3, 0.1, 1.0 / 3.0, 6e10});
    for (bool binary : {false, true}) {
        ZData bytes;
        {
            // The inner scope destroys the writer and the sink before the reader opens the same
            // bytes.
            ZWMemory sink(&bytes);
            ZObjectWriter writer(sink, binary);
            ASSERT_TRUE(writer.write_ref(&m));
        }
        ZObjectReader reader(&bytes);
        std::unique_ptr<ZObject> o(reader.read_ref());
        ZMatrix* back = dynamic_cast<ZMatrix*>(o.get());
        ASSERT_NE(back, nullptr) << "binary " << binary;
        ASSERT_EQ(back->inq_rows(), 2);
        ASSERT_EQ(back->inq_cols(), 3);
        EXPECT_EQ((*back)(0, 0), 1.5);
        EXPECT_EQ((*back)(0, 1), -2.25);
        EXPECT_EQ((*back)(0, 2), 3.0);
        if (binary) {
            // The binary form keeps single precision.
            EXPECT_EQ((*back)(1, 0), double(0.1f));
            EXPECT_EQ((*back)(1, 1), double(float(1.0 / 3.0)));
            EXPECT_EQ((*back)(1, 2), double(6e10f));
        } else {
            EXPECT_NEAR((*back)(1, 0), 0.1, 1e-7);
            EXPECT_NEAR((*back)(1, 1), 1.0 / 3.0, 1e-6);
            // The tolerance scales with the value, since six digits of 6e10 leave a far larger
            // absolute error than six digits of 0.1.
            EXPECT_NEAR((*back)(1, 2), 6e10, 6e10 * 1e-5);
        }
        // The restored matrix carries exactly what the document holds.
        std::unique_ptr<ZKVD> again(back->store_in_kvd(nullptr));
        EXPECT_EQ(again->find_int(ZString("nr")), 2);
    }
}

TEST(ZMatrixPersistTest, EmptyMatricesRoundTrip)
{
    for (bool binary : {false, true}) {
        // Four columns without rows must survive the trip, although there are no elements to show
        // the width.
        for (int cols : {0, 4}) {
            ZMatrix m(0, cols);
            ZData bytes;
            {
                ZWMemory sink(&bytes);
                ZObjectWriter writer(sink, binary);
                ASSERT_TRUE(writer.write_ref(&m));
            }
            ZObjectReader reader(&bytes);
            std::unique_ptr<ZObject> o(reader.read_ref());
            ZMatrix* back = dynamic_cast<ZMatrix*>(o.get());
            ASSERT_NE(back, nullptr) << binary << " " << cols;
            EXPECT_EQ(back->inq_rows(), 0);
            EXPECT_EQ(back->inq_cols(), cols);
            EXPECT_EQ(back->inq_data(), nullptr);
        }
    }
}

TEST(ZMatrixPersistTest, ReferenceEntryResolvesToMatrix)
{
    ZMatrix m = mat(1, 1, {42});
    ZData bytes;
    {
        ZWMemory sink(&bytes);
        ZObjectWriter writer(sink, false);
        ASSERT_TRUE(writer.write_ref(&m));
    }
    ZObjectReader reader(&bytes);
    ZMatrix* back = ZMatrix::s_restore_ref(reader.read_root_kv(), &reader);
    ASSERT_NE(back, nullptr);
    // The restored object belongs to the caller, so it is wrapped once the null check has passed.
    std::unique_ptr<ZMatrix> own(back);
    EXPECT_EQ((*back)(0, 0), 42.0);
}

TEST(ZMatrixPersistTest, ReferenceToAnotherClassIsNoMatrix)
{
    ZObject plain;
    ZData bytes;
    {
        ZWMemory sink(&bytes);
        ZObjectWriter writer(sink, false);
        ASSERT_TRUE(writer.write_ref(&plain));
    }
    ZObjectReader reader(&bytes);
    // Building the object first shows that the stream is readable, so the null below comes from
    // the class mismatch. The object stays owned by this pointer.
    std::unique_ptr<ZObject> built(reader.read_ref());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(ZMatrix::s_restore_ref(reader.read_root_kv(), &reader), nullptr);
}

// --- Size and contents -------------------------------------------------------

TEST(ZMatrixTest, SetSizeKeepsArrayWhenNotLarger)
{
    ZMatrix m = mat(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    double* p = m.inq_data();
    // Four elements fit in the array of nine, so it is kept, but the old values must still be
    // cleared.
    m.set_size(2, 2);
    EXPECT_EQ(m.inq_data(), p);
    expect_matrix(m, 2, 2, {0, 0, 0, 0});
    m.set_size(1, 4);
    EXPECT_EQ(m.inq_data(), p);
    expect_matrix(m, 1, 4, {0, 0, 0, 0});
    // Growing beyond the current count gives a fresh zeroed array.
    m(0, 3) = 5;
    // The comparison is with the current count of 4, not with the nine elements the matrix once
    // had. The 5 written just before must not survive.
    m.set_size(3, 3);
    expect_matrix(m, 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    double* q = m.inq_data();
    m.set_size(3, 3);
    EXPECT_EQ(m.inq_data(), q);
    m.set_size(0, 0);
    EXPECT_EQ(m.inq_rows(), 0);
}

TEST(ZMatrixTest, FillZeroIdentitySum)
{
    ZMatrix m(2, 3);
    m.fill(1.5);
    expect_matrix(m, 2, 3, {1.5, 1.5, 1.5, 1.5, 1.5, 1.5});
    EXPECT_EQ(m.get_sum_of_elements(), 9.0);
    m.set_zero();
    EXPECT_EQ(m.get_sum_of_elements(), 0.0);

    ZMatrix tall(3, 2);
    tall.fill(7);
    // The ones stop at the shorter side: (0, 0) and (1, 1) are set, and the third row is cleared
    // to zeros.
    tall.set_identity();
    expect_matrix(tall, 3, 2, {1, 0, 0, 1, 0, 0});

    // Summed in storage order from 0.0: 1e16 + 1 - 1e16 loses the 1.
    EXPECT_EQ(mat(1, 3, {1e16, 1, -1e16}).get_sum_of_elements(), 0.0);
    // Doubles near 1e16 are 2 apart, so 1 + 1e16 rounds back to 1e16 as well. In the next line the
    // large values cancel first and the 1 survives.
    EXPECT_EQ(mat(1, 3, {1, 1e16, -1e16}).get_sum_of_elements(), 0.0);
    EXPECT_EQ(mat(1, 3, {1e16, -1e16, 1}).get_sum_of_elements(), 1.0);
}

TEST(ZMatrixTest, IdentityOfWideMatrixWarnsAndStaysInside)
{
    GeomWarnCapture cap;
    ZMatrix wide(2, 3);
    wide.fill(4);
    // Two rows allow two ones. The third column has no diagonal element, and writing one would
    // land behind the array.
    wide.set_identity();
    expect_matrix(wide, 2, 3, {1, 0, 0, 0, 1, 0});
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(cap.file, "ZMatrix");
}

// --- Rows, columns, blocks ---------------------------------------------------

TEST(ZMatrixTest, RowAndColumnAccess)
{
    ZMatrix m = mat(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(same_bits(m.inq_row(1), ZVector{4, 5, 6}));
    EXPECT_TRUE(same_bits(m.inq_col(2), ZVector{3, 6}));
    // A vector longer than the row is accepted and the extra 100 ignored. The column is set
    // afterwards, so its -1 replaces the 8 just written.
    m.set_row(0, ZVector{7, 8, 9, 100});
    m.set_col(1, ZVector{-1, -2, 100});
    expect_matrix(m, 2, 3, {7, -1, 9, 4, -2, 6});
    // The first index is the source and the second the target, so row 1 becomes a copy of row 0.
    m.copy_row(0, 1);
    expect_matrix(m, 2, 3, {7, -1, 9, 7, -1, 9});
    m.copy_row(1, 1);
    expect_matrix(m, 2, 3, {7, -1, 9, 7, -1, 9});

    // There is no array behind this matrix, yet a row of it is a valid empty vector.
    ZMatrix no_cols(3, 0);
    EXPECT_EQ(no_cols.inq_row(1).inq_size(), 0);
}

TEST(ZMatrixTest, ShortVectorsForRowsAndColumnsAreRefused)
{
    GeomWarnCapture cap;
    ZMatrix m = mat(2, 3, {1, 2, 3, 4, 5, 6});
    // Unlike vectors that are too long, short ones are refused as a whole: no partial row or
    // column is written, and each call warns once.
    m.set_row(0, ZVector{9, 9});
    m.set_col(0, ZVector{9});
    m.insert_row(1, ZVector{9});
    m.insert_col(1, ZVector{9});
    expect_matrix(m, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(cap.count, 4);
}

TEST(ZMatrixTest, SubMatrixAndTranspose)
{
    ZMatrix m(3, 4);
    // The last two arguments are the row and column where the block's upper left element goes.
    m.set_sub_matrix(mat(2, 2, {1, 2, 3, 4}), 1, 2);
    expect_matrix(m, 3, 4, {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4});

    ZMatrix t = mat(2, 3, {1, 2, 3, 4, 5, 6}).inq_transpose();
    expect_matrix(t, 3, 2, {1, 4, 2, 5, 3, 6});
    ZMatrix in_place = mat(2, 3, {1, 2, 3, 4, 5, 6});
    // The shape changes too, so swapping pairs is not enough: the 2 moves from index 1 of the 2x3
    // layout to index 2 of the 3x2 layout.
    in_place.transpose();
    EXPECT_TRUE(same_bits(in_place, t));
    ZMatrix sq = mat(2, 2, {1, 2, 3, 4});
    sq.transpose();
    expect_matrix(sq, 2, 2, {1, 3, 2, 4});
}

TEST(ZMatrixTest, SubMatrixOverhangIsClipped)
{
    GeomWarnCapture cap;
    ZMatrix m(2, 2);
    // Three of the four elements fall outside, yet there is one warning for the whole call. The 1
    // lands in the last cell.
    m.set_sub_matrix(mat(2, 2, {1, 2, 3, 4}), 1, 1);
    expect_matrix(m, 2, 2, {0, 0, 0, 1});
    EXPECT_EQ(cap.count, 1);
    // At row -1 the block misses the matrix entirely, so nothing is written.
    m.set_sub_matrix(mat(1, 1, {5}), -1, 0);
    expect_matrix(m, 2, 2, {0, 0, 0, 1});
    EXPECT_EQ(cap.count, 2);
}

TEST(ZMatrixTest, BlockDiagonal)
{
    // The blocks are not square, so row and column offsets advance separately: b starts at (1, 2)
    // and c at (3, 3). The result has 1 + 2 + 1 rows and 2 + 1 + 1 columns.
    ZMatrix a = mat(1, 2, {1, 2});
    ZMatrix b = mat(2, 1, {3, 4});
    ZMatrix c = mat(1, 1, {5});
    ZMatrix const* blocks[] = {&a, &b, &c};
    ZMatrix m(5, 5);
    // The nines show that cells between the blocks are cleared. The 16 new elements fit in the old
    // 25, so the array is kept.
    m.fill(9);
    double* p = m.inq_data();
    m.make_block_diagonal(blocks, 3);
    EXPECT_EQ(m.inq_data(), p);
    expect_matrix(m, 4, 4, {1, 2, 0, 0,  //
                            0, 0, 3, 0,  //
                            0, 0, 4, 0,  //
                            0, 0, 0, 5});
    m.make_block_diagonal(blocks, 0);
    EXPECT_EQ(m.inq_rows(), 0);
}

// --- Structural changes ------------------------------------------------------

TEST(ZMatrixTest, AppendColumnsAndRows)
{
    ZMatrix m = mat(2, 2, {1, 2, 3, 4});
    // Adding a column shifts the later rows in storage: the 3 moves from index 2 to index 3.
    m.append_matrix_columns(mat(2, 1, {5, 6}));
    expect_matrix(m, 2, 3, {1, 2, 5, 3, 4, 6});
    m.append_matrix_rows(mat(1, 3, {7, 8, 9}));
    expect_matrix(m, 3, 3, {1, 2, 5, 3, 4, 6, 7, 8, 9});

    ZMatrix src = mat(2, 3, {1, 2, 3, 4, 5, 6});
    // An empty matrix has no matching row or column count, but it accepts the other's shape
    // instead of refusing it.
    ZMatrix e1, e2;
    e1.append_matrix_columns(src);
    e2.append_matrix_rows(src);
    EXPECT_TRUE(same_bits(e1, src));
    EXPECT_TRUE(same_bits(e2, src));
    EXPECT_NE(e1.inq_data(), src.inq_data());

    // A matrix with rows but no columns takes the other's shape.
    ZMatrix rows_only(5, 0);
    rows_only.append_matrix_columns(src);
    EXPECT_TRUE(same_bits(rows_only, src));
}

TEST(ZMatrixTest, AppendOfMismatchedShapeIsRefused)
{
    GeomWarnCapture cap;
    ZMatrix m = mat(2, 2, {1, 2, 3, 4});
    // Columns need equal row counts, and here 3 meets 2; the next call fails in the same way on
    // its column count.
    m.append_matrix_columns(mat(3, 1, {5, 6, 7}));
    m.append_matrix_rows(mat(1, 3, {5, 6, 7}));
    expect_matrix(m, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(cap.count, 2);
}

TEST(ZMatrixTest, InsertRowsAndColumns)
{
    ZMatrix m = mat(2, 2, {1, 2, 3, 4});
    // The index names the row that the new one goes in front of. An index equal to the row count,
    // as in the next insertion, appends at the end.
    m.insert_row(1, ZVector{8, 9});
    expect_matrix(m, 3, 2, {1, 2, 8, 9, 3, 4});
    m.insert_row(3, ZVector{5, 6});
    expect_matrix(m, 4, 2, {1, 2, 8, 9, 3, 4, 5, 6});
    m.insert_row(0, ZVector{0, 0});
    expect_matrix(m, 5, 2, {0, 0, 1, 2, 8, 9, 3, 4, 5, 6});

    ZMatrix c = mat(2, 2, {1, 2, 3, 4});
    c.insert_col(2, ZVector{5, 6});
    expect_matrix(c, 2, 3, {1, 2, 5, 3, 4, 6});
    c.insert_col(0, ZVector{-1, -2});
    expect_matrix(c, 2, 4, {-1, 1, 2, 5, -2, 3, 4, 6});
    // Each row is shifted by a different amount: the first new element goes to index 2, the second
    // to index 5 + 2 = 7.
    c.insert_col(2, ZVector{7, 8});
    expect_matrix(c, 2, 5, {-1, 1, 7, 2, 5, -2, 3, 8, 4, 6});
}

TEST(ZMatrixTest, InsertOutsideIsRefused)
{
    GeomWarnCapture cap;
    ZMatrix m = mat(1, 2, {1, 2});
    // The vectors are long enough in all three calls, so the index alone causes the refusal: 2 is
    // past the end of one row, and 3 is past two columns.
    m.insert_row(2, ZVector{1, 1});
    m.insert_row(-1, ZVector{1, 1});
    m.insert_col(3, ZVector{1});
    expect_matrix(m, 1, 2, {1, 2});
    EXPECT_EQ(cap.count, 3);
}

TEST(ZMatrixTest, RemoveRowsAndColumnsKeepArray)
{
    ZMatrix m = mat(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    double* p = m.inq_data();
    // Removing zero rows is a valid request that changes nothing.
    m.remove_rows(1, 0);
    expect_matrix(m, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // Arguments are the first row and a count. Rows 1 and 2 go, and the last row moves up into the
    // same array.
    m.remove_rows(1, 2);
    EXPECT_EQ(m.inq_data(), p);
    expect_matrix(m, 2, 2, {1, 2, 7, 8});
    m.compact_matrix();
    expect_matrix(m, 2, 2, {1, 2, 7, 8});
    // The compacted array holds exactly the elements; the sanitiser
    // would catch a write past it.
    m.inq_data()[3] = 8;

    ZMatrix c = mat(2, 3, {1, 2, 3, 4, 5, 6});
    c.remove_cols(0, 1);
    expect_matrix(c, 2, 2, {2, 3, 5, 6});
    ZMatrix d = mat(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    d.remove_cols(1, 2);
    expect_matrix(d, 2, 2, {1, 4, 5, 8});
    d.remove_cols(1, 1);
    expect_matrix(d, 2, 1, {1, 5});
    // The matrix is left with no rows; compacting it then has to release the array, not shrink it
    // to zero length.
    d.remove_rows(0, 2);
    EXPECT_EQ(d.inq_rows(), 0);
    d.compact_matrix();
    EXPECT_EQ(d.inq_data(), nullptr);
}

TEST(ZMatrixTest, RemoveOutsideIsRefused)
{
    GeomWarnCapture cap;
    ZMatrix m = mat(2, 2, {1, 2, 3, 4});
    // Rows 1 to 2 reach past the end, and the range is refused instead of clipped.
    m.remove_rows(1, 2);
    m.remove_rows(-1, 1);
    // The column count itself is a valid place to insert, but there is nothing there to remove. A
    // negative count is refused too, unlike a count of zero.
    m.remove_cols(2, 1);
    m.remove_cols(0, -1);
    expect_matrix(m, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(cap.count, 4);
}

// --- Arithmetic ----------------------------------------------------------------

TEST(ZMatrixTest, ElementwiseArithmetic)
{
    ZMatrix a = mat(2, 2, {1, 2, 3, 4});
    // The magnitudes are powers of two, so adding, multiplying and then undoing it lose nothing
    // and the bits can be compared.
    ZMatrix b = mat(2, 2, {0.5, -1, 2, 8});
    expect_matrix(a + b, 2, 2, {1.5, 1, 5, 12});
    expect_matrix(a - b, 2, 2, {0.5, 3, 1, -4});
    ZMatrix c(a);
    c += b;
    expect_matrix(c, 2, 2, {1.5, 1, 5, 12});
    c -= b;
    EXPECT_TRUE(same_bits(c, a));
    c.multiply_elements_by(b);
    expect_matrix(c, 2, 2, {0.5, -2, 6, 32});
    c.divide_elements_by(b);
    EXPECT_TRUE(same_bits(c, a));
    expect_matrix(a * 2.0, 2, 2, {2, 4, 6, 8});
    EXPECT_TRUE(same_bits(2.0 * a, a * 2.0));
    c *= -0.5;
    expect_matrix(c, 2, 2, {-0.5, -1, -1.5, -2});
}

TEST(ZMatrixTest, NegationFlipsZeroSign)
{
    ZMatrix n = -mat(1, 3, {0.0, 1.0, -2.0});
    // Computing 0.0 - x would give +0.0 here. Equality cannot tell the two zeros apart, so the
    // sign bit is read.
    EXPECT_TRUE(std::signbit(n(0, 0)));
    EXPECT_EQ(n(0, 1), -1.0);
    EXPECT_EQ(n(0, 2), 2.0);
}

TEST(ZMatrixTest, DivisionByZeroFollowsFloatingPoint)
{
    ZMatrix a = mat(1, 2, {1, 0});
    // A zero divisor is not refused: 1/0 gives infinity and 0/0 gives NaN.
    a.divide_elements_by(mat(1, 2, {0, 0}));
    EXPECT_TRUE(std::isinf(a(0, 0)));
    EXPECT_TRUE(std::isnan(a(0, 1)));
}

TEST(ZMatrixTest, MismatchedElementwiseOperandsAreRefused)
{
    GeomWarnCapture cap;
    ZMatrix a = mat(2, 2, {1, 2, 3, 4});
    ZMatrix b = mat(2, 1, {1, 1});
    a += b;
    a -= b;
    a.multiply_elements_by(b);
    a.divide_elements_by(b);
    // A refused sum returns the left operand's values. With the four in-place calls above, that
    // makes five warnings.
    expect_matrix(a + b, 2, 2, {1, 2, 3, 4});
    expect_matrix(a, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(cap.count, 5);
}

// --- Matrix-vector products --------------------------------------------------

TEST(ZMatrixTest, MatrixVectorProduct)
{
    ZMatrix a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    // The fourth element has no column to meet and is ignored: 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
    ZVector x{1, -1, 2, 100};
    EXPECT_TRUE(same_bits(a * x, ZVector{5, 11}));
    // The result vector starts too long and must be cut to the number of rows, with none of the
    // nines left.
    ZVector y{9, 9, 9, 9, 9};
    a.inq_multiply_vector_by(x, y);
    EXPECT_TRUE(same_bits(y, ZVector{5, 11}));

    // Accumulated in ascending column order from 0.0.
    ZMatrix big = mat(1, 3, {1e16, 1, -1e16});
    EXPECT_EQ((big * ZVector{1, 1, 1})[0], 0.0);
}

TEST(ZMatrixTest, OperandsMayAliasTheResult)
{
    ZMatrix a = mat(2, 2, {1, 2, 3, 4});
    ZVector x{1, 1};
    // If x[0] were replaced by 3 too early, the second row would give 3*3 + 4*1 = 13 instead of 7.
    a.inq_multiply_vector_by(x, x);
    EXPECT_TRUE(same_bits(x, ZVector{3, 7}));

    ZMatrix s = mat(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The block overhangs, so its upper left 2x2 part is what lands. Copied in place from the top,
    // (1, 1) would already be 1 when it is read for (2, 2), which must receive the old 5.
    s.set_sub_matrix(s, 1, 1);
    expect_matrix(s, 3, 3, {1, 2, 3, 4, 1, 2, 7, 4, 5});

    ZMatrix o = mat(2, 2, {1, 0, 0, 2});
    // The result goes into the matrix being inverted; diag(1, 2) must become diag(1, 0.5).
    o.inq_pseudo_inverse_orthogonal(&o);
    expect_matrix(o, 2, 2, {1, 0, 0, 0.5});

    ZMatrix c = mat(1, 2, {1, 2});
    // The matrix is source and target at once, so its old elements must stay readable until they
    // are copied into the larger one.
    c.append_matrix_rows(c);
    expect_matrix(c, 2, 2, {1, 2, 1, 2});
    c.append_matrix_columns(c);
    expect_matrix(c, 2, 4, {1, 2, 1, 2, 1, 2, 1, 2});
}

TEST(ZMatrixTest, ShortVectorProductIsRefused)
{
    GeomWarnCapture cap;
    ZMatrix a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    // The refused product still has one zero per row of the matrix.
    EXPECT_TRUE(same_bits(a * ZVector{1, 1}, ZVector{0, 0}));
    EXPECT_TRUE(same_bits(a.fast_mult(ZVector{1, 1}), ZVector{0, 0}));
    EXPECT_EQ(cap.count, 2);
}

TEST(ZMatrixTest, FastVectorProductMatchesOrdinary)
{
    for (int rows : {1, 3, 7, 64, 301}) {
        ZMatrix a = mattest::random_matrix(rows, 13, 100 + unsigned(rows));
        ZVector x = mattest::random_vector(13, 7);
        // A zero sends one column down the skipping path. The elements are finite, so leaving out
        // a zero term does not change a sum that starts at 0.0.
        x[4] = 0.0;
        // Column by column with every term added in ascending column
        // order: the same sums as the ordinary product.
        EXPECT_TRUE(same_bits(a.fast_mult(x), a * x)) << rows;
    }
}

TEST(ZMatrixTest, FastVectorProductSkipsZeroColumnsOnly)
{
    double inf = std::numeric_limits<double>::infinity();
    double nan = std::numeric_limits<double>::quiet_NaN();
    // The infinity and the NaN sit in the column that meets the zero. Skipping it gives 1 + 2 = 3
    // and 3 + 4 = 7, while the ordinary product forms infinity * 0, which is NaN.
    ZMatrix a = mat(2, 3, {1, inf, 2, 3, nan, 4});
    ZVector y = a.fast_mult(ZVector{1, 0, 1});
    EXPECT_TRUE(same_bits(y, ZVector{3, 7}));
    EXPECT_TRUE(std::isnan((a * ZVector{1, 0, 1})[0]));

    // Here no column contributes, so the zeros must come from clearing the result beforehand.
    EXPECT_TRUE(same_bits(a.fast_mult(ZVector{0, 0, 0}), ZVector{0, 0}));

    // A NaN vector element still contributes its column.
    ZVector z = mat(2, 2, {1, 2, 3, 4}).fast_mult(ZVector{nan, 1});
    // A skip that asked whether the element is above or below zero would lose this column, since
    // NaN fails both comparisons.
    EXPECT_TRUE(std::isnan(z[0]));
    EXPECT_TRUE(std::isnan(z[1]));
}

TEST(ZMatrixTest, PointProductUsesUpperLeftBlock)
{
    ZMatrix h = mat(3, 3, {2, 1, 100, -1, 3, 200, 0, 0, 1});
    // The third column, with 100 and 200, is not added: x is 2*1 + 1*2 = 4 and y is -1*1 + 3*2 =
    // 5.
    ZVector2 p = h * ZVector2(1.0, 2.0);
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(p.y, 5.0);
    ZVector2 q = mat(2, 2, {0, -1, 1, 0}) * ZVector2(3.0, 4.0);
    EXPECT_EQ(q.x, -4.0);
    EXPECT_EQ(q.y, 3.0);

    GeomWarnCapture cap;
    // A single row is too small for a point, so the result is the zero point and a warning.
    ZVector2 r = mat(1, 2, {1, 1}) * ZVector2(1.0, 1.0);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(cap.count, 1);
}

TEST(ZMatrixTest, PrintEmitsNothing)
{
    GeomWarnCapture cap;
    // Capture must begin before the calls. The second matrix has no array, so printing must cope
    // with null as well.
    testing::internal::CaptureStdout();
    mat(2, 2, {1.234, -5.678, 1e6, 0}).print();
    ZMatrix().print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cap.count, 0);
}
