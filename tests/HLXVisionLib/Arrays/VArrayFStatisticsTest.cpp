// VArrayF: OpenCV conversion of 16-bit matrices, selection by masks, the
// single-precision sums, the correlation matrix, eigenvalues and the array
// file, checked against numpy, OpenCV and the double array.
#include "HLXVisionLib/Arrays/VArrayF.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <opencv2/core.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Fills a single-layer array row by row. The list must hold no more than rows * cols values, since
// they are written through the raw pointer without a bound.
VArrayF floats(unsigned int rows, unsigned int cols, std::initializer_list<float> v)
{
    VArrayF a(rows, cols, 1);
    int i = 0;
    for (float x : v)
        a.inq_data_ptr()[i++] = x;
    return a;
}

// Copies the flat buffer, layer after layer, so that == compares all elements. An array holding a
// NaN never matches this way. The shape is lost and needs its own check.
std::vector<float> values_of(const VArrayF& a)
{
    return std::vector<float>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// A fixed seed makes the data repeatable from run to run. The algorithm of
// std::normal_distribution is left to the standard library, so tests must not rely on particular
// values.
VArrayF random_floats(unsigned int rows, unsigned int cols, unsigned int seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0.0f, 1.0f);
    VArrayF a(rows, cols, 1);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = n(gen);
    return a;
}

}  // namespace

TEST(VArrayFConversion, SixteenBitSamplesAreDividedOntoTheByteScaleAsNumpyDoes)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // 256 * 256 pixels hold each 16-bit value once. With i / 256 as row and i % 256 as column, the
    // flat index of an element equals its sample.
    cv::Mat m(256, 256, CV_16UC1);
    for (int i = 0; i < 65536; ++i)
        m.at<unsigned short>(i / 256, i % 256) = static_cast<unsigned short>(i);
    Messages msgs;
    VArrayF a;
    a.from_cv_mat(m);
    a.from_cv_mat(m);
    // The warning comes on every call, without a line end.
    EXPECT_EQ(msgs.count(), 2u);
    EXPECT_TRUE(msgs.has("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!"));
    // The reference is worked out in double and rounded to float once, after the division.
    // Rounding earlier, for instance by scaling with a float factor, could change the last bit of
    // some results.
    const arraytest::NumpyResult r =
        arraytest::numpy_run("out(np.float32(np.arange(65536, dtype=np.float64) * 255 / 65535))");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    ASSERT_EQ(r.rows[0].size(), 65536u);
    ASSERT_EQ(a.inq_no_elements(), 65536u);
    // Mismatches are counted and reported as one failure instead of up to 65536 separate ones.
    int differing = 0;
    for (int i = 0; i < 65536; ++i)
        differing += a.inq_data_ptr()[i] == static_cast<float>(r.rows[0][static_cast<size_t>(i)]) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(a.inq_data_ptr()[65535], 255.0f);

    // Signed samples: the same scale, no warning.
    cv::Mat s(1, 3, CV_16SC1);
    // The scale is a division by 257, as 65535 / 255 = 257. The samples therefore give about
    // -127.502, -0.0039 and 127.498: signed input stays centred on zero and is not shifted into 0
    // to 255.
    s.at<short>(0, 0) = -32768;
    s.at<short>(0, 1) = -1;
    s.at<short>(0, 2) = 32767;
    // A fresh collector is needed, as the first one already holds the two warnings from the
    // unsigned conversion.
    Messages quiet;
    a.from_cv_mat(s);
    EXPECT_EQ(quiet.count(), 0u);
    EXPECT_EQ(values_of(a), (std::vector<float>{float(-32768.0 * 255 / 65535), float(-255.0 / 65535),
                                                 float(32767.0 * 255 / 65535)}));
}

TEST(VArrayFConversion, MatricesSplitLikeCvSplitAndUnknownTypesWarn)
{
    // A view into a larger matrix: rows padded by the parent's stride.
    cv::Mat big(5, 7, CV_16UC3);
    cv::randu(big, 0, 65535);
    // cv::Rect takes x, y, width and height, so the view has 3 rows and 4 columns. Reading it as
    // one run of 12 pixels would pick up samples that lie outside it.
    const cv::Mat view = big(cv::Rect(1, 1, 4, 3));
    Messages msgs;
    VArrayF a;
    a.from_cv_mat(view);
    ASSERT_EQ(a.inq_no_layers(), 3u);
    ASSERT_EQ(a.inq_no_rows(), 3u);
    ASSERT_EQ(a.inq_no_cols(), 4u);
    std::vector<cv::Mat> planes;
    cv::split(view, planes);
    // Layers come in reverse channel order: layer 0 is channel 2, and layer 2 is channel 0. For
    // OpenCV's usual BGR order this puts red first.
    for (unsigned int l = 0; l < 3; ++l)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(*a.inq_data_ptr(r, c, l),
                          float(planes[2 - l].at<unsigned short>(r, c) * 255.0 / 65535.0))
                    << l << " " << r << " " << c;

    // Float samples are taken over unscaled, hence the exact comparison without the 255 / 65535
    // factor. The same array is reused, so the conversion must also resize it from 3 x 4 to 2 x 3.
    cv::Mat f(2, 3, CV_32FC3);
    cv::randu(f, -5.0f, 5.0f);
    a.from_cv_mat(f);
    cv::split(f, planes);
    for (unsigned int l = 0; l < 3; ++l)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(*a.inq_data_ptr(r, c, l), planes[2 - l].at<float>(r, c));

    // A single-channel double matrix is not among the types this conversion reads. It warns once
    // and the array still takes the 2 x 2 shape, so a caller cannot detect the refusal by testing
    // for an empty array.
    Messages unknown;
    a.from_cv_mat(cv::Mat(2, 2, CV_64FC1, cv::Scalar(1.0)));
    ASSERT_EQ(unknown.count(), 1u);
    EXPECT_EQ(unknown.texts()[0], "VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:" +
                                      VOpenCVTypeToString(CV_64FC1).to_std_string() + "\n");
    EXPECT_EQ(a.inq_no_rows(), 2u);
    EXPECT_EQ(a.inq_no_cols(), 2u);
}

TEST(VArrayFSelection, MasksOfEveryElementTypeSelectRowsAndColumns)
{
    const VArrayF a = floats(2, 3, {1, 2, 3, 4, 5, 6});
    VArrayInt im(1, 3, 1);
    im.inq_data_ptr()[0] = 1;
    im.inq_data_ptr()[1] = 0;
    im.inq_data_ptr()[2] = 7;
    // This mask is a column of three, yet it selects columns just as the row-shaped masks do. Its
    // 0.5 would become 0 if converted to an integer, so elements must be tested against zero in
    // their own type.
    VArray dm(3, 1);
    dm.inq_data_ptr()[0] = 0.5;
    dm.inq_data_ptr()[1] = 0.0;
    dm.inq_data_ptr()[2] = -1.0;
    const VArrayF fm = floats(1, 3, {std::numeric_limits<float>::quiet_NaN(), 0, 1});
    const VArrayF by_int = a.inq_cols(im);
    EXPECT_EQ(by_int.inq_no_rows(), 2u);
    EXPECT_EQ(by_int.inq_no_cols(), 2u);
    EXPECT_EQ(values_of(by_int), (std::vector<float>{1, 3, 4, 6}));
    EXPECT_EQ(values_of(a.inq_cols(dm)), (std::vector<float>{1, 3, 4, 6}));
    // A NaN does not compare equal to 0: it selects.
    EXPECT_EQ(values_of(a.inq_cols(fm)), (std::vector<float>{1, 3, 4, 6}));

    const VArrayF tall = floats(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // The constructor fills the mask with zeros, so only rows 1 and 3 are selected. The negative
    // entry counts too: anything that is not zero selects.
    VArrayF rm(4, 1, 1);
    rm.inq_data_ptr()[1] = 1;
    rm.inq_data_ptr()[3] = -2;
    const VArrayF picked = tall.inq_rows(rm);
    EXPECT_EQ(picked.inq_no_rows(), 2u);
    EXPECT_EQ(picked.inq_no_cols(), 2u);
    EXPECT_EQ(values_of(picked), (std::vector<float>{3, 4, 7, 8}));
    VArrayF in_place(tall);
    in_place.rows(rm);
    EXPECT_TRUE(in_place == picked);
    // No selected row: no rows, every column.
    const VArrayF none = tall.inq_rows(VArrayF(4, 1, 1));
    EXPECT_TRUE(none.inq_is_empty());

    Messages msgs;
    EXPECT_TRUE(a.inq_cols(floats(1, 2, {1, 1})).inq_is_empty());
    EXPECT_TRUE(msgs.has("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n"));
    // The mask has 3 elements and the array 2 rows, so the size is refused, although the same mask
    // was valid for the 3 columns.
    EXPECT_TRUE(a.inq_rows(im).inq_is_empty());
    EXPECT_TRUE(msgs.has("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n"));
    // A refused mask empties the array when selecting in place; the old contents are not kept.
    VArrayF refused(tall);
    refused.rows(dm);
    EXPECT_TRUE(refused.inq_is_empty());
}

TEST(VArrayFStatistics, SinglePrecisionSumsAgreeWithNumpyFloat32)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Values of very different sizes, so float and double sums part.
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> u(-1, 1);
    VArrayF a(2 * 3, 50, 1);
    // The factor runs from 10^-1 to 10^7, more than the roughly 7 digits of a float. Small terms
    // are partly lost when added to large sums, so the result depends on the order of the
    // additions.
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = static_cast<float>(u(gen) * std::pow(10.0, static_cast<int>(i % 9) - 1));
    // Column, row and layer sums of three 2 x 50 layers, in numpy float32 in
    // the same order: the layers are the 2-row blocks of the 6 x 50 matrix.
    VArrayF layered;
    layered.create(2, 50, 3);
    // Layers lie one after another in memory, so a flat copy makes layer l start at element l *
    // 100, which is the layout that reshape(3, 2, 50) gives in numpy.
    std::copy(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements(), layered.inq_data_ptr());
    // The helper seq adds from first to last and rounds to float32 after each step; numpy's own
    // sum may add in another order. The script gives four result rows: 150 column sums, 6 row
    // sums, 100 layer sums, and the column sums in float64.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
x = A[0].astype(np.float32).reshape(3, 2, 50)
def seq(parts):
    acc = np.zeros_like(parts[0])
    for p in parts:
        acc = (acc + p).astype(np.float32)
    return acc
out(np.stack([seq([x[l, r, :] for r in range(2)]) for l in range(3)]))
out(np.stack([seq([x[l, :, c] for c in range(50)]) for l in range(3)]))
out(seq([x[l] for l in range(3)]))
out(x.astype(np.float64).sum(axis=1))
)",
                                                          {VArray(a)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 4u);
    const VArrayF s0 = layered.sum0(), s1 = layered.sum1(), s2 = layered.sum2();
    ASSERT_EQ(s0.inq_no_rows(), 1u);
    ASSERT_EQ(s0.inq_no_cols(), 50u);
    ASSERT_EQ(s0.inq_no_layers(), 3u);
    ASSERT_EQ(s1.inq_no_rows(), 2u);
    ASSERT_EQ(s1.inq_no_cols(), 1u);
    ASSERT_EQ(s1.inq_no_layers(), 3u);
    ASSERT_EQ(s2.inq_no_rows(), 2u);
    ASSERT_EQ(s2.inq_no_cols(), 50u);
    ASSERT_EQ(s2.inq_no_layers(), 1u);
    const std::vector<std::pair<const VArrayF*, size_t>> table = {{&s0, 0}, {&s1, 1}, {&s2, 2}};
    // Equality is exact, which makes the order of the additions part of what these sums promise.
    // Pairwise, reordered or double-precision accumulation would fail here.
    for (const auto& t : table) {
        ASSERT_EQ(r.rows[t.second].size(), t.first->inq_no_elements());
        for (unsigned int i = 0; i < t.first->inq_no_elements(); ++i)
            EXPECT_EQ(t.first->inq_data_ptr()[i], static_cast<float>(r.rows[t.second][i])) << t.second << " " << i;
    }
    // inq_sum accumulates in double: numpy's float64 sum, rounded once.
    const VArrayF d0 = layered.inq_sum(0);
    for (unsigned int i = 0; i < d0.inq_no_elements(); ++i)
        EXPECT_EQ(d0.inq_data_ptr()[i], static_cast<float>(r.rows[3][i]));

    // The extents 1, 2, 1, 2, 1 multiply to the same 4 elements. The fourth extent is above 1,
    // which makes the array four-dimensional, while the trailing 1 does not count.
    VArray four(2, 2);
    four.reshape(1, 2, 1, 2, 1);
    const VArrayF f(four);
    ASSERT_EQ(f.inq_no_dims(), 4u);
    const std::vector<std::pair<VArrayF (VArrayF::*)() const, std::string>> sums = {
        {&VArrayF::sum0, "VArrayF::sum0 - not implemented for more than three dimensions\n"},
        {&VArrayF::sum1, "VArray::sum1 - not implemented for more than three dimensions\n"},
        {&VArrayF::sum2, "VArray::sum2 - not implemented for more than three dimensions\n"}};
    for (const auto& s : sums) {
        // The collector is created anew for each method, so a message from an earlier call cannot
        // satisfy the check.
        Messages msgs;
        EXPECT_TRUE((f.*s.first)().inq_is_empty());
        EXPECT_TRUE(msgs.has(s.second)) << s.second;
    }
    // Scalar arithmetic keeps every dimension.
    EXPECT_EQ((f + 1.0f).inq_no_dims(), 4u);
    EXPECT_EQ((f + 1.0f).inq_dims(3), 2u);
}

TEST(VArrayFStatistics, CorrelationMatrixIsSymmetricThreadIndependentAndMatchesCorrcoef)
{
    const VArrayF data = random_floats(11, 60, 9);
    const VArrayF mean = data.inq_mean(1);
    // inq_var divides by the number of values n, here 60. The factor 60 / 59 turns this into the n
    // - 1 form. The divisor must fit the one used inside the correlation, or the diagonal would
    // miss 1 by nearly 2 percent.
    VArrayF std = data.inq_var(1) * (60.0f / 59.0f);
    std.sqrt_pointwise();
    // The thread count outlives this test, so it is saved and put back. No ASSERT stands in
    // between, as its early return would leave the count at 8.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArrayF one = data.inq_correlation_matrix(mean, std);
    omp_set_num_threads(8);
    const VArrayF eight = data.inq_correlation_matrix(mean, std);
    omp_set_num_threads(before);
    ASSERT_EQ(one.inq_no_rows(), 11u);
    ASSERT_EQ(one.inq_no_cols(), 11u);
    // One and eight threads must give the same values exactly, so how the work is divided must not
    // change the order in which any entry is summed.
    EXPECT_EQ(values_of(one), values_of(eight));
    for (unsigned int j = 0; j < 11; ++j)
        for (unsigned int k = 0; k < 11; ++k)
            EXPECT_EQ(*one.inq_data_ptr(j, k), *one.inq_data_ptr(k, j)) << j << " " << k;

    Messages msgs;
    // A single column leaves one observation per row and is refused. In the next call the mean
    // covers rows 0 to 4, five values for eleven rows, which is refused as well.
    EXPECT_TRUE(data.inq_col(0).inq_correlation_matrix(mean, std).inq_is_empty());
    EXPECT_TRUE(data.inq_correlation_matrix(mean.inq_rows(0, 4), std).inq_is_empty());
    EXPECT_EQ(msgs.count(), 2u);

    // numpy is asked for only here, after the checks that do without it have run.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const arraytest::NumpyResult r = arraytest::numpy_run("out(np.corrcoef(A[0]))", {VArray(data)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    ASSERT_EQ(r.rows[0].size(), 121u);
    for (unsigned int i = 0; i < 121; ++i)
        EXPECT_NEAR(one.inq_data_ptr()[i], r.rows[0][i], 1e-5) << i;
}

TEST(VArrayFLinearAlgebra, EigenvaluesAgreeWithEigvalshAndRefusalsWarn)
{
    const VArrayF x = random_floats(6, 6, 21);
    // x * x^T is symmetric.
    VArrayF sym(6, 6, 1);
    // Entries (i, j) and (j, i) add the same products in the same order, so the matrix is
    // symmetric to the last bit and not just nearly.
    for (unsigned int i = 0; i < 6; ++i)
        for (unsigned int j = 0; j < 6; ++j) {
            float s = 0.0f;
            for (unsigned int k = 0; k < 6; ++k)
                s += *x.inq_data_ptr(i, k) * *x.inq_data_ptr(j, k);
            *sym.inq_data_ptr(i, j) = s;
        }
    const VArrayF ev = sym.inq_eigenvalues(0);
    ASSERT_EQ(ev.inq_no_rows(), 6u);
    ASSERT_EQ(ev.inq_no_cols(), 1u);
    // The values come largest first. eigvalsh returns them in ascending order, which is why the
    // reference below is reversed.
    for (unsigned int i = 1; i < 6; ++i)
        EXPECT_GE(ev.inq_data_ptr()[i - 1], ev.inq_data_ptr()[i]);

    Messages msgs;
    EXPECT_TRUE(random_floats(2, 3, 1).inq_eigenvalues(0).inq_is_empty());
    EXPECT_TRUE(VArrayF().inq_eigenvalues(0).inq_is_empty());
    EXPECT_EQ(msgs.count(), 2u);

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const arraytest::NumpyResult r = arraytest::numpy_run("out(np.linalg.eigvalsh(A[0])[::-1])", {VArray(sym)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows[0].size(), 6u);
    // The tolerance is relative for eigenvalues above 1 and absolute below: 20 allows 2e-3, while
    // 0.01 allows 1e-4. A purely relative bound would be too tight near zero.
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_NEAR(ev.inq_data_ptr()[i], r.rows[0][i], 1e-4 * std::max(1.0, std::fabs(r.rows[0][i])));
}

TEST(VArrayFFiles, SaveWritesWhatTheDoubleArrayWritesAsFloat)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // Values such as -0.35 have no exact binary form, so the narrowing to float really rounds and
    // both classes have to round alike.
    VArray d(3, 4);
    for (unsigned int i = 0; i < 12; ++i)
        d.inq_data_ptr()[i] = 0.1 * i - 0.35;
    {
        VFile f(VString((root + "/double.bin").c_str()), VFile::WRITE);
        ASSERT_TRUE(d.write_as_float(&f));
    }
    const VArrayF a(d);
    ASSERT_TRUE(a.save(VString((root + "/float.bin").c_str()), false));
    const QByteArray mine = visiontest::file_bytes(root + "/float.bin");
    // The file takes 72 bytes: a 4-byte dimension count, five 4-byte dimensions and twelve 4-byte
    // floats.
    EXPECT_EQ(mine.size(), 4 + 5 * 4 + 12 * 4);
    EXPECT_EQ(mine, visiontest::file_bytes(root + "/double.bin"));

    // Each class now reads the file the other one wrote, so the reading side is checked as well as
    // the bytes.
    VArrayF back;
    ASSERT_TRUE(back.load(VString((root + "/double.bin").c_str())));
    EXPECT_TRUE(back == a);
    VArray as_double;
    {
        VFile f(VString((root + "/float.bin").c_str()), VFile::READ);
        ASSERT_TRUE(as_double.read_as_float(&f));
    }
    EXPECT_TRUE(VArrayF(as_double) == a);

    Messages msgs;
    // The file exists since the first save, and the false argument forbids replacing it. The
    // identical call succeeded earlier only because the path was still free.
    EXPECT_FALSE(a.save(VString((root + "/float.bin").c_str()), false));
    EXPECT_TRUE(msgs.has("VArrayBase::save_binary - file exists and overwrite is false\n"));
    // The file layer's open failure passes through, as for every array file.
    EXPECT_ANY_THROW(back.load(VString((root + "/missing.bin").c_str())));
}

TEST(VArrayFStatistics, WholeArrayExtremesKeepTheFirstAndRefuseEmptyArrays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const VArrayF a = floats(1, 5, {2, nan, 7, -3, 7});
    // A NaN never replaces the incumbent.
    EXPECT_EQ(a.inq_max_all(), 7.0f);
    EXPECT_EQ(a.inq_min_all(), -3.0f);
    // A NaN in first place becomes the starting value, and no later comparison with it is true, so
    // it is returned. The result thus depends on where the NaN stands.
    EXPECT_TRUE(std::isnan(floats(1, 2, {nan, 1}).inq_max_all()));
    Messages msgs;
    // An empty array has no extreme, and the returned 0 looks like a real value; only the message
    // tells the two apart. For the sum, 0 is the natural result.
    EXPECT_EQ(VArrayF().inq_max_all(), 0.0f);
    EXPECT_EQ(VArrayF().inq_min_all(), 0.0f);
    EXPECT_TRUE(msgs.has("VArrayF::inq_max_all -- the array is empty\n"));
    EXPECT_TRUE(msgs.has("VArrayF::inq_min_all -- the array is empty\n"));
    EXPECT_EQ(VArrayF().inq_sum_all(), 0.0f);
}
