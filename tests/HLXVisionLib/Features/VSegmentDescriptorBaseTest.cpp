// The segment descriptor base: second-order average (with and without the
// log mapping) and max pooling against numpy, the bag-of-words counts
// against numpy with its row-ending invalid words, the settings refusals, the
// factory's case-sensitive names, and the base per-segment loop against the
// mask queries on one thread and on many.
#include "HLXVisionLib/Features/VSegmentDescriptorBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"
#include "HLXVisionLib/Processing/VSegmentation.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace HLXVisionLib;
using visiontest::Messages;

// A histogram descriptor whose superpixel path is the base's loop over mask
// queries.
class MaskLoopHistogram : public VSegmentDescriptorColorHistogram
{
public:
    MaskLoopHistogram() : VSegmentDescriptorColorHistogram(V_COLOR_HISTOGRAM_PER_CHANNEL) {}
    VArray compute_descriptor_superpixel_map(const VArray& image, const VSegmentation& superpixels) override
    {
        // The qualified call bypasses virtual dispatch, so the base's loop runs while the per-mask
        // work still comes from the colour histogram. Without this override the histogram's own
        // superpixel method would be tested against itself.
        return VSegmentDescriptorBase::compute_descriptor_superpixel_map(image, superpixels);
    }
};

// Gives d rows, one per feature dimension, and n columns, one per sample. The seed fixes the
// values for a given standard library; the tests recompute their expected results from the same
// array, so other values would do as well.
VArray random_features(unsigned int d, unsigned int n, unsigned int seed, double scale)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, scale);
    VArray f(d, n);
    for (unsigned int i = 0; i < f.inq_no_elements(); ++i)
        f.inq_data_ptr()[i] = g(rng);
    return f;
}

// Flattens in storage order, which is row by row: the bag-of-words test reaches row 6, column 16
// at index 6 * cols + 16. That makes the result comparable with a flattened numpy array.
std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// Average pooling is F F^T over the number of columns, without subtracting a mean; max pooling
// takes, for each pair of rows, the largest product over the columns. The log mapping replaces
// each singular value by its logarithm, floored at 0.0001: e becomes 1, while 0.5 and 0 both end
// at the floor. The upper triangle is read row by row with its diagonal, and the power keeps the
// sign, so -4 with p 0.5 gives -2.
const char* kPooling = R"(
F = A[0]
mode, logmap, p = A[1][0]
d = F.shape[0]
if mode == 0:
    M = F @ F.T / F.shape[1]
    if logmap:
        U, S, Vh = np.linalg.svd(M)
        L = np.where(S > 0, np.log(np.where(S > 0, S, 1)), -1000.0)
        L = np.maximum(L, 0.0001)
        M = U @ np.diag(L) @ Vh
else:
    M = np.max(np.einsum('ik,jk->ijk', F, F), axis=2)
v = M[np.triu_indices(d)]
out(np.sign(v) * np.abs(v) ** p)
)";

TEST(VSegmentDescriptorBase, SecondOrderPoolingMatchesNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // The cases with a single column give a matrix of rank one. The log mapping is paired with the
    // average only, as the script ignores it for max pooling.
    const struct {
        unsigned int d, n;
        int mode;  // 0 average, 1 max
        bool log_mapping;
        double p;
    } cases[] = {{4, 30, 0, false, 1.0}, {4, 30, 0, false, 0.5}, {4, 30, 0, true, 1.0}, {5, 40, 0, true, 0.3},
                 {2, 25, 0, true, 1.0},  {3, 20, 1, false, 1.0}, {3, 20, 1, false, 0.5}, {4, 1, 1, false, 1.0},
                 {4, 1, 0, false, 0.7}};
    unsigned int seed = 1;
    for (const auto& c : cases) {
        // A new descriptor for each case keeps the log mapping and the coefficient of one case
        // from reaching the next.
        VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
        d.set_use_log_mapping(c.log_mapping);
        // A refused coefficient would leave the earlier value in place and the comparison would
        // run with the wrong power, so the test stops here.
        ASSERT_TRUE(d.set_power_normalization_coefficient(c.p));
        // Spread 1.5: singular values on both sides of e, logarithms above
        // and below the floor.
        const VArray f = random_features(c.d, c.n, seed++, 1.5);
        const VArray got = c.mode == 0 ? d.second_order_average_pooling(f) : d.second_order_max_pooling(f);
        // The upper triangle with its diagonal: 10 values for d = 4. The check comes before the
        // loop that reads both results by index.
        ASSERT_EQ(got.inq_no_elements(), c.d * (c.d + 1) / 2) << c.d << " " << c.mode;
        // The order mode, log flag, power must match the unpacking of A[1][0] in the script.
        VArray settings(1, 3);
        settings.inq_data_ptr()[0] = c.mode;
        settings.inq_data_ptr()[1] = c.log_mapping ? 1.0 : 0.0;
        settings.inq_data_ptr()[2] = c.p;
        const arraytest::NumpyResult r = arraytest::numpy_run(kPooling, {f, settings});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows[0].size(), got.inq_no_elements());
        for (unsigned int k = 0; k < got.inq_no_elements(); ++k)
            EXPECT_NEAR(got.inq_data_ptr()[k], r.rows[0][k], 1e-9)
                << "d " << c.d << " mode " << c.mode << " log " << c.log_mapping << " p " << c.p << " k " << k;
    }
}

// One column x: max pooling is the upper triangle of x x^T, unchanged with
// coefficient 1.
TEST(VSegmentDescriptorBase, MaxPoolingOfOneColumn)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    const double x[3] = {2.0, -3.0, 0.5};
    VArray f(3, 1);
    for (int i = 0; i < 3; ++i)
        f.inq_data_ptr()[i] = x[i];
    const std::vector<double> got = values(d.second_order_max_pooling(f));
    // For 2, -3, 0.5 the expected values are 4, -6, 1, 9, -1.5, 0.25. They are exact in binary,
    // which is why the vectors can be compared with ==.
    std::vector<double> want;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            want.push_back(x[i] * x[j]);
    EXPECT_EQ(got, want);
}

TEST(VSegmentDescriptorBase, PoolingAndSettingsRefusals)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    VArray nan_features(2, 3);
    nan_features.inq_data_ptr()[4] = std::numeric_limits<double>::quiet_NaN();
    // The three refused inputs are an empty array, one that holds a NaN and one with two layers.
    // Both poolings must return an empty array with one warning each.
    for (const VArray& f : {VArray(), nan_features, VArray(2, 3, 2)}) {
        Messages m;
        EXPECT_TRUE(d.second_order_average_pooling(f).inq_is_empty());
        EXPECT_TRUE(d.second_order_max_pooling(f).inq_is_empty());
        EXPECT_EQ(m.count(), 2u);
    }
    // This capture spans both loops below: four refused coefficients and three refused steps make
    // the 7 warnings counted later.
    Messages m;
    for (const double p : {0.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(d.set_power_normalization_coefficient(p)) << p;
    // The refused values leave the default in force. The accepted range is above 0 and up to 1,
    // since the pooling test sets 1.0 with success.
    EXPECT_EQ(d.inq_power_normalization_coefficient(), 1.0);
    // The last value is the smallest int. It is written as a difference because 2147483648 does
    // not fit an int and so cannot simply be negated as an int literal.
    for (const int step : {0, -1, -2147483647 - 1})
        EXPECT_FALSE(d.set_grid_step_size(step)) << step;
    EXPECT_EQ(d.inq_grid_step_size(), 1);
    EXPECT_EQ(m.count(), 7u);
    EXPECT_TRUE(d.set_grid_step_size(3));
    EXPECT_EQ(d.inq_grid_step_size(), 3);
    // init_base puts the grid step back to its default, undoing the accepted 3.
    d.init_base();
    EXPECT_EQ(d.inq_grid_step_size(), 1);
}

// A negative word ends its row with break instead of being skipped, so valid words to its right
// are lost as well. Only multiples of the step are visited in both directions, and int(w) cuts the
// fraction: 3.25 counts as word 3. The result has a row per word and a column per segment.
const char* kBoW = R"(
seg = A[0].astype(int)
words = A[1]
step, nwords, nseg = [int(v) for v in A[2][0]]
H = np.zeros((nwords, nseg))
for r in range(0, seg.shape[0], step):
    for c in range(0, seg.shape[1], step):
        w = words[r, c]
        if w < 0:
            break
        H[int(w), seg[r, c]] += 1
out(H)
)";

// Counts per segment against numpy at steps 1 and 3; a -1 word ends its row
// with one warning.
TEST(VSegmentDescriptorBase, HistogramOverBagOfWords)
{
    const unsigned int rows = 23, cols = 29;
    const int nwords = 7, nseg = 5;
    std::mt19937 rng(4);
    VArrayInt labels(rows, cols);
    VArray words(rows, cols);
    // The labels form blocks of 6 x 7 pixels that cycle through the 5 segments. The 0.25 added to
    // each word shows that words are truncated to an index and need not be whole numbers.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            *labels.inq_data_ptr(r, c) = static_cast<int>((r / 6 + c / 7) % nseg);
            *words.inq_data_ptr(r, c) = static_cast<double>(rng() % nwords) + 0.25;
        }
    // Row 0 invalid at its first pixel, row 6 half-way.
    *words.inq_data_ptr(0u, 0u) = -1.0;
    *words.inq_data_ptr(6u, 16u) = -1.0;
    // The labels are copied into a VArray so that they can go in one list with the words and the
    // settings.
    VArray label_values(rows, cols);
    for (unsigned int i = 0; i < labels.inq_no_elements(); ++i)
        label_values.inq_data_ptr()[i] = labels.inq_data_ptr()[i];
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    d.set_image_dimensions(VArray(rows, cols));
    for (const int step : {1, 3}) {
        ASSERT_TRUE(d.set_grid_step_size(step));
        Messages m;
        const VArray h = d.histogram_over_BoW(VSegmentation(labels, nseg), words, nwords);
        ASSERT_EQ(h.inq_no_rows(), static_cast<unsigned int>(nwords));
        ASSERT_EQ(h.inq_no_cols(), static_cast<unsigned int>(nseg));
        // Row 0 is hit at both steps, since its bad word sits at column 0. Row 6 is visited at
        // both steps too, but step 3 goes from column 15 to 18.
        EXPECT_EQ(m.count(), step == 1 ? 2u : 1u) << step;  // column 16 is not visited at step 3
        EXPECT_TRUE(m.has("VSegmentDescriptorBase::histogram_over_BoW -- word assignment is invalid\n"));
        // The shape and warning checks above need no Python, so only the comparison of the counts
        // is left out when numpy is missing.
        if (!arraytest::have_numpy())
            continue;
        VArray settings(1, 3);
        settings.inq_data_ptr()[0] = step;
        settings.inq_data_ptr()[1] = nwords;
        settings.inq_data_ptr()[2] = nseg;
        const arraytest::NumpyResult r = arraytest::numpy_run(kBoW, {label_values, words, settings});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(values(h), r.rows[0]) << step;
    }

    // Out-of-range words are left out with one warning; a word map shorter
    // than the label map, no words or no segments are refused.
    ASSERT_TRUE(d.set_grid_step_size(1));
    // The two -1 words are overwritten first, so that no row is cut short. Then 7.0, the first
    // index past the 7 words, and 1e300, which no int can hold, are put in; the range has to be
    // tested before a conversion to int, which would be undefined for such a value.
    VArray big = words;
    big.inq_data_ptr()[0] = 2.0;
    big.inq_data_ptr()[6 * cols + 16] = 3.0;
    big.inq_data_ptr()[1] = 7.0;
    big.inq_data_ptr()[2] = 1e300;
    {
        Messages m;
        const VArray h = d.histogram_over_BoW(VSegmentation(labels, nseg), big, nwords);
        // Of the 23 * 29 = 667 pixels 665 are counted: unlike a negative word, one that is too
        // large drops only itself. Two such words still give a single warning.
        EXPECT_EQ(h.inq_sum_all(), rows * cols - 2.0);
        EXPECT_EQ(m.count(), 1u);
    }
    Messages m;
    EXPECT_TRUE(d.histogram_over_BoW(VSegmentation(labels, nseg), VArray(rows - 1, cols), nwords).inq_is_empty());
    EXPECT_TRUE(d.histogram_over_BoW(VSegmentation(labels, nseg), words, 0).inq_is_empty());
    EXPECT_EQ(m.count(), 2u);
}

TEST(VSegmentDescriptorBase, FactoryNamesAreCaseSensitive)
{
    const VStringVector types = VSegmentDescriptorBase::inq_object_types();
    const std::vector<std::string> want = {"VSegmentDescriptorO2P",       "VSegmentDescriptorMULTI",
                                           "VSegmentDescriptorBoWSIFT",   "VSegmentDescriptorBoWTexton",
                                           "VSegmentDescriptorColorHistogram", "VSegmentDescriptorColorMULTI"};
    // The list is compared by position, so its order is part of the check.
    ASSERT_EQ(types.inq_no_strings(), want.size());
    for (unsigned int i = 0; i < want.size(); ++i)
        EXPECT_TRUE(types[i] == want[i].c_str()) << want[i];

    {
        Messages m;
        const auto h = VSegmentDescriptorBase::new_instance("VSegmentDescriptorColorHistogram");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(m.count(), 0u);
        EXPECT_EQ(h->inq_sub_component_name(), "VSegmentDescriptorColorHistogram");
        // The joint histogram has a bin for each combination of three layers at 16 bins: 16 * 16 *
        // 16 = 4096.
        EXPECT_EQ(h->inq_descriptor_length(), 4096);
        const auto joint = std::dynamic_pointer_cast<VSegmentDescriptorColorHistogram>(h);
        ASSERT_NE(joint, nullptr);
        EXPECT_TRUE(joint->inq_use_joint_histogram());
        EXPECT_EQ(joint->inq_no_bins(), 16);
    }
    // Listed kinds this library does not hold give nothing, with their own
    // warning rather than the refusal of the name.
    for (const char* name : {"VSegmentDescriptorO2P", "VSegmentDescriptorMULTI", "VSegmentDescriptorBoWSIFT",
                             "VSegmentDescriptorBoWTexton"}) {
        Messages m;
        const auto made = VSegmentDescriptorBase::new_instance(name);
        // Either outcome is accepted: an object must report the requested name, and a null pointer
        // must come with a warning of its own.
        if (made) {
            EXPECT_EQ(made->inq_sub_component_name(), name);
            continue;
        }
        EXPECT_EQ(m.count(), 1u) << name;
        EXPECT_FALSE(m.has("VSegmentDescriptorBase:: new instance -- proposed type is not valid\n")) << name;
    }
    // Besides the wrong cases, a trailing space, an empty name and the name of the base itself are
    // refused, so names are neither trimmed nor matched by prefix.
    for (const char* name : {"vsegmentdescriptorcolorhistogram", "VSEGMENTDESCRIPTORCOLORHISTOGRAM",
                             "VSegmentDescriptorColorHistogram ", "", "VSegmentDescriptorBase"}) {
        Messages m;
        EXPECT_EQ(VSegmentDescriptorBase::new_instance(name), nullptr) << name;
        EXPECT_TRUE(m.has("VSegmentDescriptorBase:: new instance -- proposed type is not valid\n")) << name;
        EXPECT_EQ(m.count(), 1u) << name;
    }
}

// The base loop gives every segment its mask query's column (a segment
// without pixels a zero column), the same on one thread and on many.
TEST(VSegmentDescriptorBase, PerSegmentLoopEqualsMaskQueries)
{
    const unsigned int rows = 21, cols = 26;
    const int nseg = 7;
    std::mt19937 rng(9);
    VArray image(rows, cols, 3);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = static_cast<double>(rng() % 256);
    VArrayInt labels(rows, cols);
    // The modulus is nseg - 1, so labels 0 to 5 occur and segment 6 keeps no pixels, which brings
    // the zero column into the test.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *labels.inq_data_ptr(r, c) = static_cast<int>((r / 5 * 3 + c / 6) % (nseg - 1));  // label 6 empty
    const VSegmentation superpixels(labels, nseg);

    MaskLoopHistogram loop;
    // The thread count outlives this test, so the earlier value is saved here and put back after
    // both runs.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArray one = loop.compute_descriptor_superpixel_map(image, superpixels);
    omp_set_num_threads(6);
    const VArray many = loop.compute_descriptor_superpixel_map(image, superpixels);
    omp_set_num_threads(before);
    // Per-channel mode has 16 bins for each of the three layers, 48 rows in all.
    ASSERT_EQ(one.inq_no_rows(), 48u);
    ASSERT_EQ(one.inq_no_cols(), static_cast<unsigned int>(nseg));
    // Exact equality, with no tolerance: the thread count must not change even the last bit.
    EXPECT_EQ(values(one), values(many));

    VSegmentDescriptorColorHistogram direct(V_COLOR_HISTOGRAM_PER_CHANNEL);
    const VArray own = direct.compute_descriptor_superpixel_map(image, superpixels);
    // The mask queries below read the image prepared here, so this has to come before the loop.
    ASSERT_TRUE(direct.precompute(image));
    for (int s = 0; s < nseg; ++s) {
        VArrayInt mask(rows, cols);
        bool any = false;
        for (unsigned int i = 0; i < labels.inq_no_elements(); ++i) {
            mask.inq_data_ptr()[i] = labels.inq_data_ptr()[i] == s ? 1 : 0;
            any = any || mask.inq_data_ptr()[i];
        }
        Messages m;
        // An empty mask is refused by is_valid_mask, so the expected column of a segment without
        // pixels is built from zeros and no query is made.
        const VArray q = any ? direct.inq_descriptor_binary_mask(VSegmentation(mask)) : VArray::zeros_array(48, 1);
        ASSERT_EQ(q.inq_no_elements(), 48u) << s;
        for (unsigned int k = 0; k < 48; ++k) {
            EXPECT_NEAR(*one.inq_data_ptr(k, static_cast<unsigned int>(s)), q.inq_data_ptr()[k], 1e-15) << s;
            EXPECT_NEAR(*own.inq_data_ptr(k, static_cast<unsigned int>(s)), q.inq_data_ptr()[k], 1e-15) << s;
        }
    }
    // A picture without three layers: the loop gives nothing.
    Messages m;
    EXPECT_TRUE(loop.compute_descriptor_superpixel_map(VArray(rows, cols, 1), superpixels).inq_is_empty());
    EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::precompute -- input image should have 3 layers\n"));
}

// The mask refusals in their order: size before emptiness before labels.
TEST(VSegmentDescriptorBase, MaskRefusalsSizeFirst)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    d.set_image_dimensions(VArray(6, 8));
    const char* size = "VSegmentDescriptorBase::is_valid_mask -- mask size different from the image used to "
                       "initialize the descriptor\n";
    const char* empty = "VSegmentDescriptorBase::is_valid_mask -- mask is empty\n";
    const char* binary = "VSegmentDescriptorBase::is_valid_mask -- mask is not binary\n";
    // The first two masks each break two rules, a ninth column together with no set pixel or with
    // a 2, so the warning tells which check comes first.
    VArrayInt wide_empty = VArrayInt::zeros_array(6, 9, 1);
    VArrayInt wide_two = VArrayInt::zeros_array(6, 9, 1);
    wide_two.inq_data_ptr()[3] = 2;
    VArrayInt tall_one = VArrayInt::zeros_array(7, 8, 1);
    tall_one.inq_data_ptr()[0] = 1;
    // This mask holds a 2 and no 1. It must be reported as not binary, so a pixel other than 0 is
    // enough to make a mask non-empty.
    VArrayInt two = VArrayInt::zeros_array(6, 8, 1);
    two.inq_data_ptr()[3] = 2;
    VArrayInt good = VArrayInt::zeros_array(6, 8, 1);
    // Index 47 is the last pixel of the 6 x 8 mask, so a scan that stops early would call it
    // empty.
    good.inq_data_ptr()[47] = 1;
    const struct {
        VArrayInt map;
        const char* warning;
    } cases[] = {{wide_empty, size}, {wide_two, size}, {tall_one, size}, {VArrayInt::zeros_array(6, 8, 1), empty},
                 {two, binary},      {good, nullptr}};
    for (const auto& c : cases) {
        Messages m;
        // A null warning marks the valid mask, so the same field gives the expected return value.
        EXPECT_EQ(d.is_valid_mask(VSegmentation(c.map)), c.warning == nullptr);
        if (c.warning) {
            EXPECT_EQ(m.count(), 1u);
            EXPECT_TRUE(m.has(c.warning)) << c.warning;
        } else {
            EXPECT_EQ(m.count(), 0u);
        }
    }
}

}  // namespace
