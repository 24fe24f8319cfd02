// The double array as an image: grey and colour, resizing, turns, clips and
// cut-outs checked against OpenCV's warps on the same floats, the blur
// measure against a Gaussian blur, the box of the non-zero pixels against
// cv::boundingRect, and columns split by label.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using HLXVisionLib::V_CLIP_EXTERNAL;
using HLXVisionLib::V_CLIP_INTERNAL;
using HLXVisionLib::V_CLIP_NONE;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using HLXVisionLib::VRgb;
using HLXVisionLib::VString;
using visiontest::Messages;

namespace {

const double k_pi = 3.141592653589793;

// Returns an empty array when the OpenCV sample picture is not installed. Callers have to test for
// that: some leave out the part that needs the picture, others require it for the whole test.
VArray messi()
{
    VArray a;
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (!path.empty())
        a.load_image(VString(path));
    return a;
}

// The largest difference between an array and a float matrix of OpenCV's
// channel order (blue, green, red); infinity when the shapes differ.
double max_difference(const VArray& a, const cv::Mat& m)
{
    const int channels = m.channels();
    // A wrong type or shape gives infinity, so each upper bound in the tests fails, and the loop
    // below never indexes outside the array.
    if (m.depth() != CV_32F || a.inq_no_rows() != static_cast<unsigned int>(m.rows) ||
        a.inq_no_cols() != static_cast<unsigned int>(m.cols) ||
        a.inq_no_layers() != static_cast<unsigned int>(channels))
        return INFINITY;
    double worst = 0;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            for (int l = 0; l < channels; ++l) {
                // Layers run red, green, blue and OpenCV's channels the other way round: with
                // three channels layer 0 is compared with channel 2. A single channel maps to
                // itself.
                const int ch = channels == 1 ? 0 : channels - 1 - l;
                worst = std::max(worst, std::fabs(*a.inq_data_ptr(r, c, l) - m.ptr<float>(r)[c * channels + ch]));
            }
    return worst;
}

VRgb colour(int r, int g, int b)
{
    VRgb c;
    c.set_r(static_cast<unsigned char>(r));
    c.set_g(static_cast<unsigned char>(g));
    c.set_b(static_cast<unsigned char>(b));
    return c;
}

TEST(VArrayImageOperationsTest, GreyAndColour)
{
    // One pixel is refilled for each row of the table. For 100, 150, 200 the standard sum is 29.89
    // + 88.05 + 22.8 = 140.74, which is floored to 140. White gives 254.97 and so 254, whereas the
    // second conversion returns 255 for it.
    VArray pixel(1, 1, 3);
    const struct {
        double r, g, b, standard, z;
    } table[] = {{100, 150, 200, 140, 140}, {255, 255, 255, 254, 255}, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}};
    for (const auto& row : table) {
        *pixel.inq_data_ptr(0, 0, 0) = row.r;
        *pixel.inq_data_ptr(0, 0, 1) = row.g;
        *pixel.inq_data_ptr(0, 0, 2) = row.b;
        EXPECT_EQ(*pixel.inq_rgb_to_gray().inq_data_ptr(), row.standard) << row.r;
        EXPECT_EQ(*pixel.inq_rgb_to_gray_z().inq_data_ptr(), row.z) << row.r;
    }
    // The weights against OpenCV's own sum in double on a real picture.
    const VArray m = messi();
    if (!m.inq_is_empty()) {
        const VArray g = m.inq_rgb_to_gray();
        ASSERT_EQ(g.inq_no_layers(), 1u);
        cv::Mat bgr;
        // Widened to double before the weighted sum, so that float rounding does not move the
        // reference across a whole number before the floor. The weights are listed blue first to
        // match the channel order.
        m.to_cv_mat_float().convertTo(bgr, CV_64FC3);
        cv::Mat mixed;
        cv::transform(bgr, mixed, cv::Matx13d(0.114, 0.587, 0.2989));
        double worst = 0;
        // Every fifth row and column is enough of a sample to catch a wrong weight or a swapped
        // layer.
        for (int r = 0; r < mixed.rows; r += 5)
            for (int c = 0; c < mixed.cols; c += 5)
                worst = std::max(worst, std::fabs(*g.inq_data_ptr(r, c) - std::floor(mixed.at<double>(r, c))));
        // A sum landing on a whole number may floor either way.
        EXPECT_LE(worst, 1.0);
    }
    const double grey_values[] = {1, 2, 3, 4};
    const VArray grey(grey_values, 2, 2);
    // An array with one layer is already grey and comes back unchanged; the opposite conversion
    // copies its values into three layers.
    EXPECT_TRUE(grey.inq_rgb_to_gray() == grey);
    const VArray rgb = grey.inq_gray_to_rgb();
    ASSERT_EQ(rgb.inq_no_layers(), 3u);
    EXPECT_EQ(*rgb.inq_data_ptr(1, 1, 2), 4);
    EXPECT_EQ(*rgb.inq_data_ptr(0, 1, 0), 2);

    Messages messages;
    // Two layers are neither grey nor colour, so the conversion gives an empty result and a
    // message.
    VArray two(2, 2, 2);
    EXPECT_TRUE(two.inq_rgb_to_gray().inq_is_empty());
    EXPECT_TRUE(messages.has("VArrayUnaryFunctions::rgb_to_gray - can only convert arrays of three dimensions\n"));
    // Emptiness is read after the in-place call, since && evaluates from left to right. The line
    // accepts either return value as long as the array is empty; the next one pins the emptiness
    // itself.
    EXPECT_FALSE(two.rgb_to_gray() && !two.inq_is_empty());
    EXPECT_TRUE(two.inq_is_empty());
    VArray three(2, 2, 3);
    EXPECT_TRUE(three.gray_to_rgb());
    EXPECT_TRUE(messages.has("VArray::gray to rgb - can only convert grayscale arrays\n"));
    VArray g2 = grey;
    EXPECT_FALSE(g2.gray_to_rgb());
    EXPECT_TRUE(g2.rgb_to_gray());
    // The standard weights sum to 0.9999: a grey 3 comes back as 2.
    EXPECT_EQ(*g2.inq_data_ptr(1, 0), 2);
}

TEST(VArrayImageOperationsTest, ResizeAndRotateEqualOpenCVWarps)
{
    const VArray m = messi();
    KYTEST_REQUIRE(!m.inq_is_empty(), "opencv-doc not installed");
    const cv::Mat src = m.to_cv_mat_float();
    for (double s : {0.5, 0.37, 1.6}) {
        // The output frame is the scaled size rounded up, as in the reference, so a last partial
        // column or row is kept.
        const VArray out = m.inq_resize(s);
        const cv::Matx23d affine(s, 0, 0, 0, s, 0);
        cv::Mat ref;
        cv::warpAffine(src, ref, affine,
                       cv::Size(HLXVisionLib::VCeil(m.inq_no_cols() * s), HLXVisionLib::VCeil(m.inq_no_rows() * s)),
                       cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        EXPECT_LE(max_difference(out, ref), 1e-4) << s;
    }
    // A factor of 1 must return the exact values, without the small errors a warp would add.
    EXPECT_TRUE(m.inq_resize(1.0) == m);
    // Width comes first, then height, and both are rounded up: 100.5 gives 101 columns and 40.2
    // gives 41 rows.
    const VArray sized = m.inq_resize(100.5, 40.2);
    EXPECT_EQ(sized.inq_no_cols(), 101u);
    EXPECT_EQ(sized.inq_no_rows(), 41u);

    for (double theta : {0.3, -1.1, 2.0}) {
        // V_CLIP_NONE keeps the original frame, so the reference uses the source size.
        const VArray out = m.inq_rotate(theta, V_CLIP_NONE);
        // The warps run with single-precision matrices: the reference's
        // matrix is rounded the same way.
        cv::Mat r;
        // The library takes radians and turns clockwise for positive angles, OpenCV takes degrees
        // and turns counter-clockwise, hence the sign and the factor: 0.3 becomes about -17.2
        // degrees. The centre is half the width and height.
        cv::getRotationMatrix2D(cv::Point2f(m.inq_no_cols() * 0.5f, m.inq_no_rows() * 0.5f), -theta * 180 / k_pi, 1)
            .convertTo(r, CV_32F);
        cv::Mat ref;
        cv::warpAffine(src, ref, r, src.size(), cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
        EXPECT_LE(max_difference(out, ref), 1e-4) << theta;
    }
    // The enclosing frame holds the whole turned picture, the inscribed one
    // none of the empty corners.
    const VArray flat = VArray::ones_array(90, 120, 3);
    // The source is all ones and the background 0, so counting zeros tells whether empty corners
    // are inside the frame.
    const VArray outer = flat.inq_rotate(0.3, V_CLIP_EXTERNAL), inner = flat.inq_rotate(0.3, V_CLIP_INTERNAL);
    EXPECT_GT(outer.inq_no_cols(), flat.inq_no_cols());
    EXPECT_GT(outer.inq_no_rows(), flat.inq_no_rows());
    EXPECT_LT(inner.inq_no_cols(), flat.inq_no_cols());
    EXPECT_EQ(inner.inq_no_zeros(), 0u);
    EXPECT_GT(outer.inq_no_zeros(), 0u);
    EXPECT_EQ(*outer.inq_data_ptr(0, 0, 1), 0);

    // Quarter turns are exact.
    const struct {
        double degrees;
        int code;
    } turns[] = {{90, cv::ROTATE_90_CLOCKWISE}, {90.9, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180},
                 {-180, cv::ROTATE_180}, {270, cv::ROTATE_90_COUNTERCLOCKWISE}, {-90, cv::ROTATE_90_COUNTERCLOCKWISE}};
    // Positive degrees turn clockwise, and equal turns may be written two ways: 270 and -90, 180
    // and -180. 90.9 is taken as a plain quarter turn and not resampled, so the difference must be
    // exactly 0.
    for (const auto& t : turns) {
        cv::Mat ref;
        cv::rotate(src, ref, t.code);
        EXPECT_EQ(max_difference(m.inq_rotate_fast(t.degrees), ref), 0) << t.degrees;
    }
    EXPECT_EQ(max_difference(m.inq_rotate_fast(0), src), 0);
    // An angle that is no quarter turn goes through the resampling rotation with the enclosing
    // frame; 45 degrees is pi / 4 there.
    EXPECT_TRUE(m.inq_rotate_fast(45) == m.inq_rotate(k_pi / 4, V_CLIP_EXTERNAL));
}

TEST(VArrayImageOperationsTest, QuarterTurnsCarryValuesThroughSinglePrecision)
{
    // Values float rounding changes, NaN and infinities, on sizes that
    // span several row and column blocks and end in partial ones: every
    // quarter turn equals cv::rotate of the float matrix read back, bit for
    // bit.
    const struct {
        int degrees;
        int code;  // -1: no turn
    } turns[] = {{0, -1},
                 {90, cv::ROTATE_90_CLOCKWISE},
                 {180, cv::ROTATE_180},
                 {-180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {-90, cv::ROTATE_90_COUNTERCLOCKWISE}};
    const unsigned int shapes[][3] = {{67, 130, 1}, {130, 67, 3}, {1, 1, 1}, {1, 5, 3}, {200, 1, 1}, {64, 64, 3}};
    // A fixed seed makes the values the same on each run, so a failure can be repeated.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-10.0, 270.0);
    for (const auto& shape : shapes) {
        VArray a;
        a.create(shape[0], shape[1], shape[2]);
        // Adding 1e-10 gives a double that float cannot hold at these sizes: near 100 neighbouring
        // floats are about 7.6e-6 apart. A path that kept the doubles would therefore show up.
        for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
            a.inq_data_ptr()[i] = u(gen) + 1e-10;
        const unsigned int n = a.inq_no_elements();
        // Leaves the single-element array finite. From 5 elements on, n / 2 and n / 3 are
        // different places; with 15 they are 7 and 5.
        if (n > 4) {
            a.inq_data_ptr()[n / 2] = NAN;
            a.inq_data_ptr()[n / 3] = -INFINITY;
        }
        cv::Mat f = a.to_cv_mat_float();
        for (const auto& t : turns) {
            cv::Mat turned;
            // Without a turn the expected array is still built from the float matrix, so 0 degrees
            // must also return values rounded to single precision, not the original doubles.
            if (t.code < 0)
                turned = f;
            else
                cv::rotate(f, turned, t.code);
            const VArray expected(turned);
            const VArray out = a.inq_rotate_fast(t.degrees);
            // The shape has to match before the loop, which uses one index for both arrays.
            ASSERT_EQ(out.inq_no_rows(), expected.inq_no_rows()) << t.degrees;
            ASSERT_EQ(out.inq_no_cols(), expected.inq_no_cols()) << t.degrees;
            ASSERT_EQ(out.inq_no_layers(), expected.inq_no_layers()) << t.degrees;
            unsigned int differing = 0;
            for (unsigned int i = 0; i < out.inq_no_elements(); ++i) {
                const double x = out.inq_data_ptr()[i], y = expected.inq_data_ptr()[i];
                // NaN is unequal to itself, so a pair of NaNs is accepted explicitly; infinities
                // compare with ==. Counting the differences gives one failure per turn instead of
                // one per element.
                if (!(x == y) && !(std::isnan(x) && std::isnan(y)))
                    ++differing;
            }
            EXPECT_EQ(differing, 0u) << t.degrees << " on " << shape[0] << " x " << shape[1] << " x " << shape[2];
        }
    }
}

TEST(VArrayImageOperationsTest, SmallTurnsAndLetterBoxes)
{
    const double values[] = {1, 2, 3, 4, 5, 6};
    const VArray a(values, 2, 3);
    // Rows 1 2 3 and 4 5 6 turn clockwise into 4 1, 5 2 and 6 3.
    const VArray q = a.inq_rotate_fast(90);
    ASSERT_EQ(q.inq_no_rows(), 3u);
    ASSERT_EQ(q.inq_no_cols(), 2u);
    // The first row is the first column read bottom to top.
    EXPECT_EQ(*q.inq_data_ptr(0, 0), 4);
    EXPECT_EQ(*q.inq_data_ptr(0, 1), 1);
    VArray turned = a;
    // The in-place form, turned the other way: the rows become 3 6, 2 5 and 1 4.
    turned.rotate_fast(270);
    EXPECT_EQ(*turned.inq_data_ptr(0, 0), 3);
    EXPECT_EQ(*turned.inq_data_ptr(2, 1), 4);

    // A 100 x 100 grey image into 100 rows x 200 columns: placed at columns
    // 50..149 on the red component.
    VArray square(100, 100);
    square += 9.0;
    // Width comes before height in the arguments. The factor is the smaller of 200 / 100 and 100 /
    // 100, so the picture keeps its size and (200 - 100) / 2 = 50 columns are left on each side. A
    // grey array has one layer, and the background's red value 40 fills it.
    const VArray boxed = square.inq_resize(200u, 100u, colour(40, 50, 60));
    ASSERT_EQ(boxed.inq_no_rows(), 100u);
    ASSERT_EQ(boxed.inq_no_cols(), 200u);
    EXPECT_EQ(*boxed.inq_data_ptr(50, 49), 40);
    EXPECT_EQ(*boxed.inq_data_ptr(50, 50), 9);
    EXPECT_EQ(*boxed.inq_data_ptr(99, 149), 9);
    EXPECT_EQ(*boxed.inq_data_ptr(0, 150), 40);
    // 50 x 200 into 100 x 200: factor 1, rows 25..74; colour background.
    VArray wide = VArray::ones_array(50, 200, 3) * 7.0;
    // Here the smaller factor is 200 / 200 = 1 although the height could double, so (100 - 50) / 2
    // = 25 rows stay free above and below. Layers 1 and 2 show the background's green 50 and blue
    // 60.
    const VArray boxed2 = wide.inq_resize(200u, 100u, colour(40, 50, 60));
    EXPECT_EQ(*boxed2.inq_data_ptr(24, 10, 2), 60);
    EXPECT_EQ(*boxed2.inq_data_ptr(25, 10, 2), 7);
    EXPECT_EQ(*boxed2.inq_data_ptr(74, 199, 1), 7);
    EXPECT_EQ(*boxed2.inq_data_ptr(75, 0, 1), 50);
    // Awkward ratios still fill the frame exactly.
    for (unsigned int rows : {3u, 7u, 10u, 49u})
        for (unsigned int cols : {11u, 29u, 100u}) {
            // For 3 rows and 11 columns a 3 x 5 picture goes into 10 x 11: the factor is 11 / 5 =
            // 2.2 and the scaled height 6.6, a fraction that must not change the frame. On a
            // background of 0 the positive sum shows that the picture was placed.
            const VArray src = VArray::ones_array(rows, rows + 2, 1);
            const VArray out = src.inq_resize(cols, rows * 3 + 1, colour(0, 0, 0));
            EXPECT_EQ(out.inq_no_rows(), rows * 3 + 1);
            EXPECT_EQ(out.inq_no_cols(), cols);
            EXPECT_GT(out.inq_sum_all(), 0) << rows << " " << cols;
        }

    Messages messages;
    EXPECT_TRUE(VArray(2, 2, 2).inq_resize(4u, 4u, colour(0, 0, 0)).inq_is_empty());
    EXPECT_TRUE(messages.has("VArray::inq_resize -- the input array is not an image"));
    // The in-place form does not keep its input on a refusal; it ends up empty.
    VArray refused(2, 2, 2);
    refused.resize(4u, 4u, colour(0, 0, 0));
    EXPECT_TRUE(refused.inq_is_empty());
    VArray kept = a;
    kept.resize(1.0);
    EXPECT_TRUE(kept == a);
    // NaN passes neither a "greater than" nor a "less than" test, so it needs its own refusal. As
    // with a negative factor, the result is empty.
    EXPECT_TRUE(a.inq_rotate(std::nan(""), V_CLIP_NONE).inq_is_empty());
    EXPECT_TRUE(a.inq_rotate_fast(std::nan("")).inq_is_empty());
    EXPECT_TRUE(a.inq_resize(std::nan("")).inq_is_empty());
    EXPECT_TRUE(a.inq_resize(-2.0).inq_is_empty());
}

TEST(VArrayImageOperationsTest, ClipsAndCutOuts)
{
    VArray a(20, 20);
    // Each pixel holds its own index, row * 20 + column, so a value in a cut-out tells which pixel
    // it came from.
    for (unsigned int i = 0; i < 400; ++i)
        *a.inq_data_ptr(i) = i;
    // Centre (10.5, 10.5), 4 x 4: rows and columns 8 to 11.
    const VArray block = a.inq_cut_out_rect(VRect(VPoint2D(10.5, 10.5), 4, 4, 0));
    ASSERT_EQ(block.inq_no_rows(), 4u);
    ASSERT_EQ(block.inq_no_cols(), 4u);
    EXPECT_EQ(*block.inq_data_ptr(0, 0), 8 * 20 + 8);
    EXPECT_EQ(*block.inq_data_ptr(3, 3), 11 * 20 + 11);
    // Partly outside: the outside part is 0.
    const VArray edge = a.inq_cut_out_rect(VRect(VPoint2D(1, 19), 6, 4, 0));
    ASSERT_EQ(edge.inq_no_rows(), 4u);
    EXPECT_EQ(*edge.inq_data_ptr(0, 2), 17 * 20 + 0);
    EXPECT_EQ(*edge.inq_data_ptr(0, 1), 0);
    EXPECT_EQ(*edge.inq_data_ptr(3, 3), 0);
    EXPECT_EQ(*edge.inq_data_ptr(2, 4), 19 * 20 + 2);
    // Entirely outside: all 0, nothing read.
    const VArray away = a.inq_cut_out_rect(VRect(VPoint2D(-50, 300), 4, 4, 0));
    EXPECT_EQ(away.inq_no_zeros(), 16u);
    // A rectangle turned by a half turn is resampled upside down: its first
    // corner is the upright one's far corner, (12, 12), and each output
    // pixel steps back from there.
    const VArray half = a.inq_cut_out_rect(VRect(VPoint2D(10, 10), 4, 4, k_pi));
    ASSERT_EQ(half.inq_no_rows(), 4u);
    ASSERT_EQ(half.inq_no_cols(), 4u);
    EXPECT_NEAR(*half.inq_data_ptr(0, 0), *a.inq_data_ptr(12, 12), 1e-3);
    // Output row 3, column 1 is three rows and one column back from (12, 12), which is row 9,
    // column 11. The tolerance allows for the resampling.
    EXPECT_NEAR(*half.inq_data_ptr(3, 1), *a.inq_data_ptr(9, 11), 1e-3);

    Messages messages;
    EXPECT_TRUE(a.inq_clip_to_rect(VRect(5, 5), V_CLIP_NONE).inq_is_empty());
    EXPECT_TRUE(messages.has("VArray::inq_clip_to_rect -- makes no sense to clip to the original\n"));
    // Two corner points, x first: 15 - 5 = 10 columns and 12 - 5 = 7 rows.
    const VArray clipped = a.inq_clip_to_rect(VRect(VPoint2D(5, 5), VPoint2D(15, 12)), V_CLIP_EXTERNAL);
    ASSERT_EQ(clipped.inq_no_rows(), 7u);
    ASSERT_EQ(clipped.inq_no_cols(), 10u);
    EXPECT_NEAR(*clipped.inq_data_ptr(0, 0), *a.inq_data_ptr(5, 5), 1e-3);
    // A centre that is NaN or too large for a pixel index gives an empty array, unlike a rectangle
    // that merely lies outside, which keeps its size and is filled with 0.
    EXPECT_TRUE(a.inq_cut_out_rect(VRect(VPoint2D(std::nan(""), 3), 4, 4, 0)).inq_is_empty());
    EXPECT_TRUE(a.inq_cut_out_rect(VRect(VPoint2D(1e300, 3), 4, 4, 0)).inq_is_empty());
}

TEST(VArrayImageOperationsTest, QuadCutOutsEqualOpenCVPerspective)
{
    const VArray m = messi();
    KYTEST_REQUIRE(!m.inq_is_empty(), "opencv-doc not installed");
    // Corners go clockwise from the top left and must match the order of the target corners below,
    // or the picture would come out turned or mirrored.
    const VQuad quad(VPoint2D(120, 40), VPoint2D(380, 70), VPoint2D(350, 300), VPoint2D(90, 260));
    const int w = 160, h = 120;
    const VArray out = m.inq_cut_out_quad(quad, w, h);
    const cv::Point2f from[4] = {{120, 40}, {380, 70}, {350, 300}, {90, 260}};
    // The corners map to 0 and to the full width and height, not to the last pixel's index: 160
    // and 120 rather than 159 and 119.
    const cv::Point2f to[4] = {{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    const cv::Mat cv_h = cv::getPerspectiveTransform(from, to);
    // The library's projective map of the quad agrees with OpenCV's up to
    // scale.
    HLXVisionLib::VTransform2DProj ours;
    // Points are stored as columns, with x in row 0 and y in row 1.
    VArray in(2, 4), corners(2, 4);
    for (unsigned int k = 0; k < 4; ++k) {
        *in.inq_data_ptr(0, k) = from[k].x;
        *in.inq_data_ptr(1, k) = from[k].y;
        *corners.inq_data_ptr(0, k) = to[k].x;
        *corners.inq_data_ptr(1, k) = to[k].y;
    }
    ASSERT_TRUE(ours.compute_exact(in, corners));
    const VArray our_h = ours.inq_homography_matrix();
    // A projective matrix and its multiples describe the same map, so the elements are compared
    // after dividing by the ratio of the bottom right ones. The 1 + in the tolerance leaves some
    // room for elements close to 0.
    const double scale = *our_h.inq_data_ptr(2, 2) / cv_h.at<double>(2, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(*our_h.inq_data_ptr(r, c) / scale, cv_h.at<double>(r, c),
                        1e-9 * (1 + std::fabs(cv_h.at<double>(r, c))));
    // The warp samples at 1/32 pixel, so the reference runs OpenCV's matrix
    // at our scale, rounded to the single precision the warps take.
    cv::Mat ref, h32;
    cv_h.convertTo(h32, CV_32F, scale);
    cv::warpPerspective(m.to_cv_mat_float(), ref, h32, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    EXPECT_LE(max_difference(out, ref), 1e-3);
}

TEST(VArrayImageOperationsTest, BlurMeasureAndNonZeroBoxes)
{
    const VArray m = messi();
    if (!m.inq_is_empty()) {
        const VArray grey = m.inq_rgb_to_gray();
        // The measure is negative for a sharp picture and climbs towards 0 as it gets softer,
        // hence the order sharp, b1, b2, 0.
        const double sharp = grey.inq_blur_measure();
        cv::Mat f = grey.to_cv_mat_float(), soft, softer;
        // With a kernel size of 0 OpenCV derives the size from sigma.
        cv::GaussianBlur(f, soft, cv::Size(0, 0), 1.5);
        cv::GaussianBlur(f, softer, cv::Size(0, 0), 4);
        const double b1 = VArray(soft).inq_blur_measure(), b2 = VArray(softer).inq_blur_measure();
        EXPECT_LT(sharp, b1);
        EXPECT_LT(b1, b2);
        EXPECT_LT(b2, 0);
    }
    // S over the interior of a 3 x 3: dx 2, dy 6 at the centre of 0..8.
    const double ramp[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The squares 2 * 2 + 6 * 6 = 40 are divided by all 9 pixels, not by the single interior one,
    // and the result is log(1 / (S + 1)), here log(9 / 49), about -1.69.
    EXPECT_DOUBLE_EQ(VArray(ramp, 3, 3).inq_blur_measure(), std::log(1 / (40.0 / 9 + 1)));
    // Without any gradient S is 0 and log(1) is 0. The 2 x 4 array has no interior pixel and also
    // gives 0.
    EXPECT_EQ((VArray::ones_array(5, 5) * 3.0).inq_blur_measure(), 0);
    EXPECT_EQ(VArray(ramp, 2, 4).inq_blur_measure(), 0);

    // The box of the non-zero pixels against cv::boundingRect, whose sides
    // count pixels (one wider than ours, which spans their centres).
    cv::Mat mask = cv::Mat::zeros(40, 50, CV_8U);
    VArray img(40, 50, 3);
    const int points[][3] = {{7, 12, 0}, {30, 3, 1}, {18, 44, 2}, {25, 20, 0}};
    for (const auto& p : points) {
        // The mask ignores the layer because a pixel counts as soon as one of its layers is not
        // zero; the value -0.5 shows that negative numbers count too.
        mask.at<uint8_t>(p[0], p[1]) = 1;
        *img.inq_data_ptr(p[0], p[1], p[2]) = -0.5;
    }
    std::vector<cv::Point> nz;
    cv::findNonZero(mask, nz);
    const cv::Rect ref = cv::boundingRect(nz);
    const VRect box = img.inq_nonzero_rect();
    // Columns run from 3 to 44 and rows from 7 to 30, so our box is 41 by 23 where OpenCV reports
    // 42 by 24.
    EXPECT_EQ(box.width, ref.width - 1);
    EXPECT_EQ(box.height, ref.height - 1);
    EXPECT_EQ(box.inq_min_x(), ref.x);
    EXPECT_EQ(box.inq_min_y(), ref.y);
    EXPECT_EQ(box.angle, 0);
    const VRect none = VArray(4, 4).inq_nonzero_rect();
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    VArray single(5, 6);
    *single.inq_data_ptr(3, 4) = std::nan("");
    // NaN counts as non-zero. One such pixel gives a box of no size whose centre has x from the
    // column, 4, and y from the row, 3.
    const VRect one = single.inq_nonzero_rect();
    EXPECT_EQ(one.width, 0);
    EXPECT_EQ(one.center.x, 4);
    EXPECT_EQ(one.center.y, 3);

    const double v[] = {0, -2, 3};
    // The result is a single row of zero-based positions: -2 at 1 and 3 at 2. Without a non-zero
    // element it is empty.
    const VArray idx = VArray(v, 1, 3).inq_non_zero_indices_1d();
    ASSERT_EQ(idx.inq_no_rows(), 1u);
    ASSERT_EQ(idx.inq_no_cols(), 2u);
    EXPECT_EQ(*idx.inq_data_ptr(0), 1);
    EXPECT_EQ(*idx.inq_data_ptr(1), 2);
    EXPECT_TRUE(VArray(3, 3).inq_non_zero_indices_1d().inq_is_empty());
}

TEST(VArrayImageOperationsTest, ColumnsByLabel)
{
    VArray data(4, 3);
    for (unsigned int i = 0; i < 12; ++i)
        *data.inq_data_ptr(i) = i;
    const double labels[] = {5, 2, 5};
    // Each column is one item with its label. Groups come in ascending label order and not in
    // order of first appearance: label 2 comes first with column 1, then label 5 with columns 0
    // and 2 in their original order.
    const std::vector<VArray> parts = data.inq_ids_to_vector(VArray(labels, 1, 3));
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_EQ(parts[0].inq_no_cols(), 1u);
    ASSERT_EQ(parts[1].inq_no_cols(), 2u);
    EXPECT_TRUE(parts[0] == data.inq_col(1));
    EXPECT_TRUE(parts[1].inq_col(0) == data.inq_col(0));
    EXPECT_TRUE(parts[1].inq_col(1) == data.inq_col(2));
    Messages messages;
    // Fewer labels than the three columns: no group is returned, not even for the columns that do
    // have a label.
    EXPECT_TRUE(data.inq_ids_to_vector(VArray(labels, 3, 1).inq_rows(0, 1)).empty());
    EXPECT_TRUE(messages.has("VArray::inq_ids_to_vector -- the identity indices do not match the data size\n"));

    // Columns by an int index vector, as by a double one.
    const VArrayInt idx(std::vector<int>{2, 0, 2});
    // Indices may repeat and their order is kept, so column 2 appears twice in the result.
    const VArray picked = data.inq_cols_by_index(idx);
    ASSERT_EQ(picked.inq_no_cols(), 3u);
    EXPECT_TRUE(picked == data.inq_cols_by_index(VArray(std::vector<double>{2, 0, 2})));
    EXPECT_TRUE(picked.inq_col(2) == data.inq_col(2));
    // Valid indices here are 0 to 2. One bad index refuses the whole request, so the valid 0
    // beside -1 yields nothing either.
    EXPECT_TRUE(data.inq_cols_by_index(VArrayInt(std::vector<int>{0, -1})).inq_is_empty());
    EXPECT_TRUE(data.inq_cols_by_index(VArrayInt(std::vector<int>{3})).inq_is_empty());
    EXPECT_TRUE(messages.has("VArray::inq_cols_by_index -- input vector is not of appropriate form\n"));
}

}  // namespace
