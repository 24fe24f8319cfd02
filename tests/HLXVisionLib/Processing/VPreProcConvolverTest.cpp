// The typed 2-D convolution: every input, output and kernel type against
// OpenCV's filter2D (kernel flipped, zero border, anchor (kw / 2, kh / 2)),
// on small drawn cases and on camera.png; the byte and int stores; outputs
// of another size and unknown element types write nothing; the caller's
// kernel stays as it was.
#include "HLXVisionLib/Processing/VPreProcConvolver.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The codes inq_type returns for double, float, int and byte elements. A new element type needs an
// entry here and a case of its own in make_array, get, put and stored, since a code they do not
// know falls to the byte branch.
const char kTypes[] = {'d', 'f', 'i', 'c'};

std::unique_ptr<VArrayBase> make_array(char type, unsigned int rows, unsigned int cols, unsigned int layers)
{
    std::unique_ptr<VArrayBase> a;
    switch (type) {
    case 'd':
        a = std::make_unique<VArray>();
        break;
    case 'f':
        a = std::make_unique<VArrayF>();
        break;
    case 'i':
        a = std::make_unique<VArrayInt>();
        break;
    default:
        a = std::make_unique<VImage>();
        break;
    }
    a->zeros(rows, cols, layers);
    return a;
}

// Reads element i of the flat storage, whatever the type. Values of all four types fit a double
// without loss, so comparisons in double are exact. i is not checked and must be below
// inq_no_elements().
double get(const VArrayBase& a, size_t i)
{
    switch (a.inq_type()) {
    case 'd':
        return static_cast<const double*>(a.inq_void_ptr())[i];
    case 'f':
        return static_cast<const float*>(a.inq_void_ptr())[i];
    case 'i':
        return static_cast<const int*>(a.inq_void_ptr())[i];
    default:
        return static_cast<const unsigned char*>(a.inq_void_ptr())[i];
    }
}

// Fractions are cut on the way into int and byte elements, and a value outside the type's range
// has no defined result. Callers therefore write whole numbers from 0 to 255 when the type may be
// a byte.
void put(VArrayBase* a, size_t i, double v)
{
    switch (a->inq_type()) {
    case 'd':
        static_cast<double*>(a->inq_void_ptr())[i] = v;
        break;
    case 'f':
        static_cast<float*>(a->inq_void_ptr())[i] = static_cast<float>(v);
        break;
    case 'i':
        static_cast<int*>(a->inq_void_ptr())[i] = static_cast<int>(v);
        break;
    default:
        static_cast<unsigned char*>(a->inq_void_ptr())[i] = static_cast<unsigned char>(v);
        break;
    }
}

// values goes in row by row and must hold no more than kh * kw numbers, as put writes without a
// check. With type 'f' the weights are rounded to float here, which matters for weights such as
// 1/9.
std::unique_ptr<VArrayMatrixBase> make_kernel(char type, int kh, int kw, const std::vector<double>& values)
{
    std::unique_ptr<VArrayMatrixBase> k;
    if (type == 'd')
        k = std::make_unique<VArray>();
    else
        k = std::make_unique<VArrayF>();
    k->zeros(static_cast<unsigned int>(kh), static_cast<unsigned int>(kw), 1);
    for (size_t i = 0; i < values.size(); ++i)
        put(k.get(), i, values[i]);
    return k;
}

// The store of a double sum into an output type, as the convolution's
// table gives it: truncation toward zero, bytes clipped first.
double stored(char out_type, double sum)
{
    // 254.9 gives 254 in a byte and -3.7 gives -3 in an int. The int branch does not clip, so it
    // serves sums within the int range; the case table of StoresTruncateAndClip gives the int
    // limits by hand.
    switch (out_type) {
    case 'd':
        return sum;
    case 'f':
        return static_cast<float>(sum);
    case 'i':
        return std::trunc(sum);
    default:
        return sum > 255.0 ? 255.0 : (sum < 0.0 ? 0.0 : std::trunc(sum));
    }
}

// filter2D of one plane of doubles with the kernel flipped both ways and a
// zero border: a true convolution anchored at (kw / 2, kh / 2).
cv::Mat opencv_convolution(const cv::Mat& plane, const std::vector<double>& values, int kh, int kw)
{
    cv::Mat k(kh, kw, CV_64F);
    for (int r = 0; r < kh; ++r)
        for (int c = 0; c < kw; ++c)
            k.at<double>(r, c) = values[static_cast<size_t>(r * kw + c)];
    // After the flip the first weight of a 3 x 3 kernel meets the pixel one row down and one
    // column to the right, as a convolution requires.
    cv::flip(k, k, -1);
    cv::Mat out;
    // cv::Point takes x first. The anchor is given in full since an even width has no middle: 4 /
    // 2 puts it at index 2. The border is filled with zeros.
    cv::filter2D(plane, out, CV_64F, k, cv::Point(kw / 2, kh / 2), 0.0, cv::BORDER_CONSTANT);
    return out;
}

cv::Mat plane_of(const VArrayBase& a, unsigned int layer)
{
    const int H = static_cast<int>(a.inq_no_rows()), W = static_cast<int>(a.inq_no_cols());
    cv::Mat m(H, W, CV_64F);
    // Layers lie one after the other, rows within a layer, columns within a row: with W = 5 and H
    // = 6, layer 1, row 2, column 3 is element 3 + 5 * (2 + 6) = 43.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            m.at<double>(r, c) = get(a, static_cast<size_t>(c + W * (r + H * static_cast<int>(layer))));
    return m;
}

// in_layers and out_layers may differ; the smaller of the two is the number of layers the
// convolution has to fill. kernel holds kh * kw weights, row by row.
struct SmallCase {
    const char* name;
    unsigned int rows, cols, in_layers, out_layers;
    int kh, kw;
    std::vector<double> kernel;
};

// Kernel weights are multiples of 1/8 and the pictures small integers, so
// every sum is exact in float and double whatever the order of the terms.
std::vector<SmallCase> small_cases()
{
    std::vector<SmallCase> cases;
    cases.push_back({"1x1 kernel", 5, 7, 1, 1, 1, 1, {2.5}});
    cases.push_back({"3x3 corner weight", 6, 5, 1, 1, 3, 3, {1.5, 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"even 4x4 window", 7, 6, 1, 1, 4, 4, {}});
    // back() is the case just added, so this loop must follow its push_back directly. The weights
    // run from -0.75 to 0.75; the extra 1 at i = 5 turns -0.75 into 0.25 there.
    for (int i = 0; i < 16; ++i)
        cases.back().kernel.push_back((i % 5 - 2) * 0.375 + (i == 5 ? 1.0 : 0.0));
    // The window reaches past the 3 x 4 picture at every pixel, so each sum has border terms.
    // Unlike the square kernels it also tells rows from columns.
    cases.push_back({"kernel larger than the image", 3, 4, 1, 1, 7, 9, {}});
    for (int i = 0; i < 63; ++i)
        cases.back().kernel.push_back(((i * 7) % 11 - 5) * 0.125);
    cases.push_back({"3 layers into 1", 5, 6, 3, 1, 3, 3, {0.5, -1, 0.25, 2, 1, -0.5, 0.125, 0, -2}});
    cases.push_back({"signed 3x3 on 2 layers", 4, 9, 2, 2, 3, 3, {-1, -2, -1, 0, 0, 0, 1, 2, 1}});
    // The second output layer has no input layer and must keep what it held.
    cases.push_back({"1 layer into 2", 4, 5, 1, 2, 3, 3, {0.25, 0.5, 0.25, 0, 1, 0, -0.25, -0.5, -0.25}});
    return cases;
}

}  // namespace

TEST(VPreProcConvolver, EveryInstanceMatchesFilter2DOnDrawnCases)
{
    for (const SmallCase& sc : small_cases()) {
        for (char in_type : kTypes)
            for (char out_type : kTypes)
                for (char k_type : {'d', 'f'}) {
                    SCOPED_TRACE(std::string(sc.name) + " in " + in_type + " out " + out_type + " kernel " + k_type);
                    std::unique_ptr<VArrayBase> in = make_array(in_type, sc.rows, sc.cols, sc.in_layers);
                    // Values from 0 to 198, so the same picture fits all four types: i = 0 gives
                    // 11 * 9 = 99, i = 1 gives 48 % 23 = 2. The factor 9 on each third element
                    // drives some byte sums beyond 255.
                    for (size_t i = 0; i < in->inq_no_elements(); ++i)
                        put(in.get(), i, static_cast<double>((i * 37 + 11) % 23 * (i % 3 == 0 ? 9 : 1)));
                    std::unique_ptr<VArrayBase> out = make_array(out_type, sc.rows, sc.cols, sc.out_layers);
                    // Marks elements the convolution must overwrite.
                    for (size_t i = 0; i < out->inq_no_elements(); ++i)
                        put(out.get(), i, 77.0);
                    std::unique_ptr<VArrayMatrixBase> kernel = make_kernel(k_type, sc.kh, sc.kw, sc.kernel);
                    VPreProcConvolver::convolve(*in, out.get(), *kernel);
                    // A convolution that turned the caller's kernel in place and left it so would
                    // give a wrong result on the next call, so the weights are compared one by
                    // one.
                    for (size_t t = 0; t < sc.kernel.size(); ++t)
                        ASSERT_EQ(get(*kernel, t), sc.kernel[t]) << "kernel changed at " << t;
                    const unsigned int L = std::min(sc.in_layers, sc.out_layers);
                    ASSERT_EQ(out->inq_no_layers(), sc.out_layers);
                    for (unsigned int l = 0; l < L; ++l) {
                        // filter2D takes large kernels through the DFT; the exact
                        // sums are multiples of 1/64.
                        cv::Mat ref = opencv_convolution(plane_of(*in, l), sc.kernel, sc.kh, sc.kw);
                        // The Mat_ shares its data with ref, so the loop rounds ref in place. A
                        // weight in eighths times a whole pixel is a multiple of 1/64 as well, so
                        // the rounding takes off noise and leaves the true sum.
                        for (double& v : cv::Mat_<double>(ref))
                            v = std::round(v * 64.0) / 64.0;
                        for (unsigned int r = 0; r < sc.rows; ++r)
                            for (unsigned int c = 0; c < sc.cols; ++c)
                                ASSERT_EQ(get(*out, c + sc.cols * (r + sc.rows * l)),
                                          stored(out_type, ref.at<double>(static_cast<int>(r), static_cast<int>(c))))
                                    << "layer " << l << " row " << r << " col " << c;
                    }
                    // Starts at the first element after the filled layers; the loop has something
                    // to check when the output has more layers than the input.
                    for (size_t i = static_cast<size_t>(L) * sc.rows * sc.cols; i < out->inq_no_elements(); ++i)
                        ASSERT_EQ(get(*out, i), 77.0) << "layer beyond the input's written at " << i;
                }
    }
}

TEST(VPreProcConvolver, CornerWeightShiftsAndLeavesTheLastRowAndColumnZero)
{
    VArray in(6, 5), out(6, 5);
    for (unsigned int i = 0; i < in.inq_no_elements(); ++i)
        in.inq_data_ptr()[i] = 1.0 + i;
    const double k[9] = {3, 0, 0, 0, 0, 0, 0, 0, 0};
    VPreProcConvolver::convolve_raw_kernel(in, &out, k, 3, 3);
    for (unsigned int r = 0; r < 6; ++r)
        for (unsigned int c = 0; c < 5; ++c) {
            // The weight 3 at the upper left picks the pixel below and to the right: out(0, 0) is
            // 3 * in(1, 1) = 3 * 7 = 21. In the last row and column that pixel lies outside and
            // counts as zero.
            const double expected = (r == 5 || c == 4) ? 0.0 : 3.0 * *in.inq_data_ptr(r + 1, c + 1);
            EXPECT_EQ(*out.inq_data_ptr(r, c), expected) << r << " " << c;
        }
}

TEST(VPreProcConvolver, StoresTruncateAndClip)
{
    struct Case {
        double sum;
        char out_type;
        double expected;
    };
    // Bytes are clipped and then cut, ints are cut and held at their limits: 1e12 gives
    // 2147483647. For float the expected value carries the rounding of -3.7f.
    const Case cases[] = {{-1.0, 'c', 0},      {300.0, 'c', 255},  {254.9, 'c', 254}, {255.0, 'c', 255},
                          {0.99, 'c', 0},      {-3.7, 'i', -3},    {3.7, 'i', 3},     {-0.2, 'i', 0},
                          {1e12, 'i', 2147483647.0}, {-1e12, 'i', -2147483648.0}, {-3.7, 'f', -3.7f},
                          {-3.7, 'd', -3.7}};
    for (const Case& c : cases)
        for (char k_type : {'d', 'f'}) {
            SCOPED_TRACE(std::to_string(c.sum) + " into " + c.out_type + " kernel " + k_type);
            // One pixel under a 1 x 1 kernel of weight 1 makes the sum equal to the pixel, so the
            // table's first column is the sum that is stored.
            VArray in(1, 1);
            in.inq_data_ptr()[0] = c.sum;
            std::unique_ptr<VArrayBase> out = make_array(c.out_type, 1, 1, 1);
            std::unique_ptr<VArrayMatrixBase> kernel = make_kernel(k_type, 1, 1, {1.0});
            VPreProcConvolver::convolve(in, out.get(), *kernel);
            // A float kernel sums in float: the input is rounded to float first.
            const bool real_out = c.out_type == 'f' || c.out_type == 'd';
            // For int and byte outputs the rounding to float changes none of the listed results:
            // 254.9 as float is still cut to 254. For real outputs it shows, even in a double:
            // -3.7 arrives as the float nearest to it.
            const double want = (k_type == 'f' && real_out) ? static_cast<double>(static_cast<float>(c.sum))
                                                            : c.expected;
            EXPECT_EQ(get(*out, 0), want);
        }
    // b starts at 9 and is set back to 9 in between, so a store that left a NaN unwritten would be
    // seen. Both the double and the float source must give 0.
    unsigned char b = 9;
    double nan = std::nan("");
    float nanf = std::nanf("");
    VPreProcConvolver::assign_and_normalise(&b, &nan);
    EXPECT_EQ(b, 0);
    b = 9;
    VPreProcConvolver::assign_and_normalise(&b, &nanf);
    EXPECT_EQ(b, 0);
}

// An element type no instance serves, at each of the three levels.
class OddArray : public VArrayMatrixBase
{
public:
    // create is called in the constructor's body, when values already exists, because the memory
    // functions below write to it.
    OddArray(unsigned int rows, unsigned int cols) : VArrayMatrixBase(5) { create(rows, cols, 1); }
    // A code outside kTypes. The pointers below still lead to doubles, so a convolution that took
    // the array by mistake would work on real elements and could be noticed by its writes.
    char inq_type() const override { return 'q'; }
    void* inq_void_ptr() override { return values.data(); }
    const void* inq_void_ptr() const override { return values.data(); }
    unsigned int inq_max_no_dims() const override { return 5; }
    bool zeros(unsigned int r, unsigned int c, unsigned int l) override
    {
        create(r, c, l);
        std::fill(values.begin(), values.end(), 0.0);
        return true;
    }
    bool ones(unsigned int r, unsigned int c, unsigned int l) override
    {
        create(r, c, l);
        std::fill(values.begin(), values.end(), 1.0);
        return true;
    }
    bool create_memory(int n) override
    {
        values.assign(static_cast<size_t>(n), 5.0);
        return true;
    }
    void delete_memory() override { values.clear(); }
    void clear() override
    {
        values.clear();
        zeros(0, 0, 0);
    }
    void from_cv_mat(const cv::Mat&) override {}
    void sqrt_pointwise() override {}
    void fabs() override {}
    bool eye(unsigned int, unsigned int) override { return false; }
    void square_pointwise() override {}

    std::vector<double> values;
};

TEST(VPreProcConvolver, UnknownElementTypesWriteNothing)
{
    VArray in(4, 4), out(4, 4);
    for (unsigned int i = 0; i < 16; ++i) {
        in.inq_data_ptr()[i] = i;
        out.inq_data_ptr()[i] = -7.0;
    }
    OddArray odd_in(4, 4), odd_out(4, 4), odd_kernel(3, 3);
    const std::vector<double> odd_before = odd_out.values;
    VArray kernel(3, 3);
    kernel.inq_data_ptr()[4] = 1.0;

    visiontest::Messages messages;
    VPreProcConvolver::convolve(odd_in, &out, kernel);      // input level
    VPreProcConvolver::convolve(in, &odd_out, kernel);      // output level
    VPreProcConvolver::convolve(in, &out, odd_kernel);      // kernel level
    for (unsigned int i = 0; i < 16; ++i)
        EXPECT_EQ(out.inq_data_ptr()[i], -7.0) << i;
    EXPECT_EQ(odd_out.values, odd_before);
    // Unknown types are passed over without a message, unlike outputs of another size, which warn
    // once.
    EXPECT_EQ(messages.count(), 0u);
}

TEST(VPreProcConvolver, OutputOfAnotherSizeIsLeftUntouched)
{
    struct Case {
        unsigned int rows, cols, layers;
    };
    // Fewer columns, fewer rows, more of both; the input is 6 x 8.
    const Case cases[] = {{6, 7, 1}, {5, 8, 1}, {7, 9, 2}, {8, 6, 1}, {0, 0, 0}};
    // 48 elements, as many as the 8 x 6 output in the case list has: comparing the number of
    // elements would not do, rows and columns must each agree.
    VImage in(6, 8, 1);
    for (unsigned int i = 0; i < in.inq_no_elements(); ++i)
        put(&in, i, 10.0 + i);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        VArray out(c.rows, c.cols, c.layers);
        for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
            out.inq_data_ptr()[i] = -1.0;
        visiontest::Messages messages;
        VPreProcConvolver::convolve_raw_kernel(in, &out, VPreProcConvolver::FILTER_BLUR_3x3, 3, 3);
        for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
            ASSERT_EQ(out.inq_data_ptr()[i], -1.0) << i;
        EXPECT_EQ(out.inq_no_rows(), c.rows);
        EXPECT_EQ(messages.count(), 1u);
    }
    visiontest::Messages messages;
    VPreProcConvolver::convolve_raw_kernel(in, nullptr, VPreProcConvolver::FILTER_BLUR_3x3, 3, 3);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VPreProcConvolver, DegenerateImagesAndKernels)
{
    // Empty input and output: nothing to do, no message.
    {
        VArray in, out;
        visiontest::Messages messages;
        VPreProcConvolver::convolve_raw_kernel(in, &out, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
        EXPECT_TRUE(out.inq_is_empty());
        EXPECT_EQ(messages.count(), 0u);
    }
    // One pixel: only the centre weight lands (Sobel's centre is 0, blur's 1/9).
    {
        VArray in(1, 1), out(1, 1);
        in.inq_data_ptr()[0] = 90.0;
        VPreProcConvolver::convolve_raw_kernel(in, &out, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
        EXPECT_EQ(out.inq_data_ptr()[0], 0.0);
        VPreProcConvolver::convolve_raw_kernel(in, &out, VPreProcConvolver::FILTER_BLUR_3x3, 3, 3);
        EXPECT_DOUBLE_EQ(out.inq_data_ptr()[0], 10.0);
    }
    // A kernel of zero rows (or columns) sums nothing: zeros are stored.
    for (int kw : {0, 3}) {
        VArray in(3, 4), out(3, 4);
        for (unsigned int i = 0; i < 12; ++i) {
            in.inq_data_ptr()[i] = 1.0 + i;
            // The 5.0 has to be replaced: an empty sum is still stored as 0, which is not the same
            // as doing nothing.
            out.inq_data_ptr()[i] = 5.0;
        }
        const double values[3] = {1, 1, 1};
        // With a zero size there is no weight to read, so a null table is accepted here; with 3 x
        // 3 the same null is refused further down.
        VPreProcConvolver::convolve_raw_kernel(in, &out, kw ? values : nullptr, kw, 0);
        for (unsigned int i = 0; i < 12; ++i)
            EXPECT_EQ(out.inq_data_ptr()[i], 0.0) << kw << " " << i;
        VArray empty_kernel;
        VPreProcConvolver::convolve(in, &out, empty_kernel);
        for (unsigned int i = 0; i < 12; ++i)
            EXPECT_EQ(out.inq_data_ptr()[i], 0.0);
    }
    // Negative sizes or a missing table warn and write nothing.
    {
        VArray in(3, 3), out(3, 3);
        out.inq_data_ptr()[0] = 4.0;
        visiontest::Messages messages;
        VPreProcConvolver::convolve_raw_kernel(in, &out, VPreProcConvolver::FILTER_BLUR_3x3, -3, 3);
        VPreProcConvolver::convolve_raw_kernel(in, &out, nullptr, 3, 3);
        EXPECT_EQ(out.inq_data_ptr()[0], 4.0);
        EXPECT_EQ(messages.count(), 2u);
    }
}

TEST(VPreProcConvolver, CameraAgainstFilter2DForEveryTypePair)
{
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "python3-skimage's camera.png is not installed");
    // A non-square cut keeps the sanitizer run short.
    const cv::Mat picture = full(cv::Rect(130, 60, 190, 150)).clone();
    const unsigned int H = static_cast<unsigned int>(picture.rows), W = static_cast<unsigned int>(picture.cols);

    // The fixed seed keeps the random weights the same from run to run, so a failure can be
    // repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    struct Kernel {
        const char* name;
        int kh, kw;
        std::vector<double> values;
    };
    std::vector<Kernel> kernels;
    kernels.push_back({"sobel 3x3", 3, 3,
                       std::vector<double>(VPreProcConvolver::FILTER_SOBELY_3x3,
                                           VPreProcConvolver::FILTER_SOBELY_3x3 + 9)});
    kernels.push_back({"blur 3x3", 3, 3,
                       std::vector<double>(VPreProcConvolver::FILTER_BLUR_3x3, VPreProcConvolver::FILTER_BLUR_3x3 + 9)});
    kernels.push_back({"gaussian 5x5 / 273", 5, 5, {}});
    // The loop needs the table declared as an array with its size, not as a pointer. Dividing by
    // 273, the sum of the weights, keeps the results within a byte.
    for (double v : VPreProcConvolver::FILTER_GAUSSIAN_5x5)
        kernels.back().values.push_back(v / 273.0);
    // Seven rows by five columns: a convolution that swapped the two sizes would fail here, which
    // the square kernels do not show.
    kernels.push_back({"random 7 rows x 5", 7, 5, {}});
    for (int i = 0; i < 35; ++i)
        kernels.back().values.push_back(uniform(rng));

    for (const Kernel& k : kernels) {
        for (char in_type : kTypes) {
            std::unique_ptr<VArrayBase> in = make_array(in_type, H, W, 1);
            for (unsigned int r = 0; r < H; ++r)
                for (unsigned int c = 0; c < W; ++c)
                    put(in.get(), c + W * r, picture.at<unsigned char>(static_cast<int>(r), static_cast<int>(c)));
            // The float kernel's own weights (rounded to float) give its
            // reference; the sum of the terms' magnitudes scales its tolerance.
            std::vector<double> rounded, magnitudes;
            for (double v : k.values) {
                rounded.push_back(static_cast<float>(v));
                magnitudes.push_back(std::fabs(v));
            }
            // The references depend on the input and the kernel weights alone, so they are worked
            // out once and shared by the eight pairs of output and kernel type.
            const cv::Mat plane = plane_of(*in, 0);
            const cv::Mat ref_d = opencv_convolution(plane, k.values, k.kh, k.kw);
            const cv::Mat ref_f = opencv_convolution(plane, rounded, k.kh, k.kw);
            // With the signs gone, and pixels never negative, this is the sum of the sizes of all
            // terms. Float errors grow with that sum, not with a result in which large terms
            // cancel.
            const cv::Mat terms = opencv_convolution(plane, magnitudes, k.kh, k.kw);
            for (char out_type : kTypes)
                for (char k_type : {'d', 'f'}) {
                    SCOPED_TRACE(std::string(k.name) + " in " + in_type + " out " + out_type + " kernel " + k_type);
                    const cv::Mat& ref = k_type == 'd' ? ref_d : ref_f;
                    std::unique_ptr<VArrayBase> out = make_array(out_type, H, W, 1);
                    std::unique_ptr<VArrayMatrixBase> kernel = make_kernel(k_type, k.kh, k.kw, k.values);
                    VPreProcConvolver::convolve(*in, out.get(), *kernel);
                    // The float kernel's sums carry single-precision error.
                    const double rel = k_type == 'd' ? 1e-9 : 1e-5;
                    int misses = 0;
                    for (unsigned int r = 0; r < H; ++r)
                        for (unsigned int c = 0; c < W; ++c) {
                            const double sum = ref.at<double>(static_cast<int>(r), static_cast<int>(c));
                            const double ours = get(*out, c + W * r);
                            // The scale is at least 1, so sums near zero keep a usable tolerance.
                            // Terms that add up to 2000 allow a float kernel 1e-5 * 2000 = 0.02.
                            const double scale =
                                std::max(1.0, k_type == 'd' ? std::fabs(sum)
                                                            : terms.at<double>(static_cast<int>(r), static_cast<int>(c)));
                            bool ok;
                            // For whole outputs a tiny error can move the result by one: a
                            // reference of 12 and a computed 11.999999999 store 12 and 11. The
                            // second branch admits the neighbours for sums that close to a whole
                            // number and for no others.
                            if (out_type == 'd' || out_type == 'f') {
                                // A float output rounds to about seven digits even under a double
                                // kernel, so its relative tolerance is not taken below 1e-6.
                                const double tol = out_type == 'f' ? std::max(rel, 1e-6) * scale : rel * scale;
                                ok = std::fabs(ours - stored(out_type, sum)) <= tol;
                            } else {
                                // Exact, unless the sum lies within rounding of a
                                // whole number, where either side of it may be cut.
                                ok = ours == stored(out_type, sum) ||
                                     (std::fabs(sum - std::round(sum)) <= rel * scale &&
                                      (ours == stored(out_type, std::round(sum)) ||
                                       ours == stored(out_type, std::round(sum) - 1.0) ||
                                       ours == stored(out_type, std::round(sum) + 1.0)));
                            }
                            // misses rises for each bad pixel but three at most are printed; the
                            // total fails the check after the loops.
                            if (!ok && ++misses <= 3)
                                ADD_FAILURE() << "row " << r << " col " << c << ": " << ours << " against " << sum;
                        }
                    EXPECT_EQ(misses, 0);
                }
        }
    }
}

TEST(VPreProcConvolver, NamedKernelsOnCamera)
{
    struct Named {
        const char* name;
        const double* table;
        int size;
        std::vector<double> expected;
    };
    // Builds a 5 x 5 table from its outer ring of 16, the 8 inner weights and the centre at index
    // 2 * 5 + 2 = 12. The centre is set last, over the inner value. ring5(1, 5, 44) sums to 16 +
    // 40 + 44 = 100.
    auto ring5 = [](double border, double inner, double centre) {
        std::vector<double> k(25, inner);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (r == 0 || r == 4 || c == 0 || c == 4)
                    k[static_cast<size_t>(r * 5 + c)] = border;
        k[12] = centre;
        return k;
    };
    // The eight outer weights are equal and index 4 is the centre: centre3(-1, 8) sums to 0, so it
    // gives nothing inside a flat area, while centre3(-1, 10) sums to 2.
    auto centre3 = [](double all, double centre) {
        std::vector<double> k(9, all);
        k[4] = centre;
        return k;
    };
    const std::vector<Named> named = {
        {"smooth 3x3", VPreProcConvolver::FILTER_SMOOTH_3x3, 3, centre3(1.0 / 13, 5.0 / 13)},
        {"blur 3x3", VPreProcConvolver::FILTER_BLUR_3x3, 3, centre3(1.0 / 9, 1.0 / 9)},
        {"defocus 3x3", VPreProcConvolver::FILTER_DEFOCUS_3x3, 3, centre3(0.125, 0.0)},
        {"impulse 3x3", VPreProcConvolver::FILTER_IMPULSE_3x3, 3, centre3(-1, 8)},
        {"edge enhance 3x3", VPreProcConvolver::FILTER_EDGE_ENHANCE_3x3, 3, centre3(-1, 10)},
        {"sharpen 3x3", VPreProcConvolver::FILTER_SHARPEN_3x3, 3, centre3(-2, 32)},
        {"sobel x 3x3", VPreProcConvolver::FILTER_SOBELX_3x3, 3, {1, 0, -1, 2, 0, -2, 1, 0, -1}},
        {"sobel y 3x3", VPreProcConvolver::FILTER_SOBELY_3x3, 3, {1, 2, 1, 0, 0, 0, -1, -2, -1}},
        {"gaussian 5x5", VPreProcConvolver::FILTER_GAUSSIAN_5x5, 5,
         {1, 4, 7, 4, 1, 4, 16, 26, 16, 4, 7, 26, 41, 26, 7, 4, 16, 26, 16, 4, 1, 4, 7, 4, 1}},
        {"smooth 5x5", VPreProcConvolver::FILTER_SMOOTH_5x5, 5, ring5(1, 5, 44)},
        {"blur 5x5", VPreProcConvolver::FILTER_BLUR_5x5, 5, ring5(1, 1, 1)},
        {"defocus 5x5", VPreProcConvolver::FILTER_DEFOCUS_5x5, 5, ring5(1, 0, 0)},
    };
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    for (const Named& n : named) {
        SCOPED_TRACE(n.name);
        for (int i = 0; i < n.size * n.size; ++i)
            ASSERT_DOUBLE_EQ(n.table[i], n.expected[static_cast<size_t>(i)]) << i;
        // Without the picture the tables are still compared; the convolution alone is left out.
        if (full.empty())
            continue;
        const cv::Mat picture = full(cv::Rect(300, 200, 120, 90)).clone();
        VArray in(90, 120), out(90, 120);
        for (int r = 0; r < 90; ++r)
            for (int c = 0; c < 120; ++c)
                *in.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) =
                    picture.at<unsigned char>(r, c);
        VPreProcConvolver::convolve_raw_kernel(in, &out, n.table, n.size, n.size);
        // The reference takes the weights written out above and not the table, so an error in the
        // table cannot hide on both sides.
        const cv::Mat ref = opencv_convolution(plane_of(in, 0), n.expected, n.size, n.size);
        double worst = 0.0;
        for (int r = 0; r < 90; ++r)
            for (int c = 0; c < 120; ++c)
                worst = std::max(worst, std::fabs(*out.inq_data_ptr(static_cast<unsigned int>(r),
                                                                      static_cast<unsigned int>(c)) -
                                                  ref.at<double>(r, c)));
        EXPECT_LE(worst, 1e-9);
    }
}

// Byte pictures under kernels of whole (or 1/2^s) weights take 32-bit
// integer sums; these must store exactly what OpenCV's double sums give
// under the table's stores, for every named kernel of that kind, both
// kernel types, every output type, two layers, on camera.png and on a
// 0/255 checkerboard that drives the byte store into both clips. Kernels
// beyond the integer range (weights of 30000, 1/512) take the general loop
// and agree as well.
TEST(VPreProcConvolver, WholeWeightKernelsOnBytesStoreExactly)
{
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "python3-skimage's camera.png is not installed");
    const int H = 61, W = 83;
    cv::Mat layers[2];
    layers[0] = full(cv::Rect(210, 95, W, H)).clone();
    layers[1] = cv::Mat(H, W, CV_8U);
    // Blocks of 2 rows by 3 columns alternate: (0, 3) gives 0 + 1 = 1 and so 255, (2, 3) gives 1 +
    // 1 = 2 and so 0.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            layers[1].at<unsigned char>(r, c) = ((r / 2 + c / 3) % 2) ? 255 : 0;

    struct Named {
        const char* name;
        std::vector<double> values;
        int size;
    };
    auto table = [](const double* t, int size) { return std::vector<double>(t, t + size * size); };
    // The 3 x 3 smooth and blur tables do not belong here: 1/13 and 1/9 are no whole multiples of
    // a power of 1/2, so their sums are not exact.
    std::vector<Named> kernels = {
        {"defocus 3x3", table(VPreProcConvolver::FILTER_DEFOCUS_3x3, 3), 3},
        {"impulse 3x3", table(VPreProcConvolver::FILTER_IMPULSE_3x3, 3), 3},
        {"edge enhance 3x3", table(VPreProcConvolver::FILTER_EDGE_ENHANCE_3x3, 3), 3},
        {"sharpen 3x3", table(VPreProcConvolver::FILTER_SHARPEN_3x3, 3), 3},
        {"sobel x 3x3", table(VPreProcConvolver::FILTER_SOBELX_3x3, 3), 3},
        {"sobel y 3x3", table(VPreProcConvolver::FILTER_SOBELY_3x3, 3), 3},
        {"gaussian 5x5", table(VPreProcConvolver::FILTER_GAUSSIAN_5x5, 5), 5},
        {"smooth 5x5", table(VPreProcConvolver::FILTER_SMOOTH_5x5, 5), 5},
        {"blur 5x5", table(VPreProcConvolver::FILTER_BLUR_5x5, 5), 5},
        {"defocus 5x5", table(VPreProcConvolver::FILTER_DEFOCUS_5x5, 5), 5},
        {"quarters 3x3", {0.25, -0.75, 0.5, 1.25, 2.0, -0.25, 0.0, 0.75, -1.5}, 3},
        {"large weights 3x3", {30000, 0, -30000, 0, 1, 0, 0, 0, 0}, 3},
        {"1/512 weights 3x3", {1.0 / 512, 0, 0, 0, 1, 0, 0, 0, 3.0 / 512}, 3},
    };
    for (const Named& k : kernels) {
        std::unique_ptr<VArrayBase> in = make_array('c', H, W, 2);
        for (int l = 0; l < 2; ++l)
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < W; ++c)
                    put(in.get(), static_cast<size_t>(c + W * (r + H * l)), layers[l].at<unsigned char>(r, c));
        for (char k_type : {'d', 'f'}) {
            if (k_type == 'f' && std::string(k.name) == "large weights 3x3")
                continue;  // float sums of that size round
            std::unique_ptr<VArrayMatrixBase> kernel = make_kernel(k_type, k.size, k.size, k.values);
            for (char out_type : kTypes) {
                SCOPED_TRACE(std::string(k.name) + " kernel " + k_type + " out " + out_type);
                std::unique_ptr<VArrayBase> out = make_array(out_type, H, W, 2);
                VPreProcConvolver::convolve(*in, out.get(), *kernel);
                int misses = 0;
                for (unsigned int l = 0; l < 2; ++l) {
                    // Bytes times weights no finer than 1/512 have exact sums in double, so the
                    // comparison below needs no tolerance for any output type.
                    const cv::Mat ref = opencv_convolution(plane_of(*in, l), k.values, k.size, k.size);
                    for (int r = 0; r < H; ++r)
                        for (int c = 0; c < W; ++c) {
                            const double want = stored(out_type, ref.at<double>(r, c));
                            const double got = get(*out, static_cast<size_t>(c + W * (r + H * static_cast<int>(l))));
                            if (got != want && ++misses <= 3)
                                ADD_FAILURE() << "layer " << l << " row " << r << " col " << c << ": " << got
                                              << " against " << want;
                        }
                }
                EXPECT_EQ(misses, 0);
            }
        }
    }
}
