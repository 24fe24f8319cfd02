// The gradient operations against outside references: OpenCV's Sobel for
// the derivatives, scikit-image's
// hog for the cell histograms and Dalal-Triggs blocks, OpenCV's Sobel and
// cartToPolar for the magnitude and orientation, on photographs and drawn
// steps, and dlib's extract_fhog_features for Felzenszwalb's features.
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <dlib/array2d.h>
#include <dlib/image_transforms/fhog.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// A crop of a sample picture as doubles 0 ... 255 (grey or three layers),
// or an empty Mat when the package is missing.
cv::Mat sample_crop(const std::string& path, int flags, const cv::Rect& box)
{
    // An empty path means the sample was not found; the empty Mat returned here is what
    // SKIP_WITHOUT tests for. imread also answers an unreadable file with an empty Mat, so both
    // failures leave by the same route.
    if (path.empty())
        return cv::Mat();
    const cv::Mat picture = cv::imread(path, flags);
    if (picture.empty())
        return cv::Mat();
    cv::Mat out;
    // The intersection keeps a box that overhangs the picture from throwing; the crop just comes
    // out smaller. The conversion writes a matrix of its own, so a later Sobel sees the crop's
    // edge as a real border and not the picture's pixels beyond it.
    picture(box & cv::Rect(0, 0, picture.cols, picture.rows)).convertTo(out, CV_64F);
    return out;
}

// The Mat's channels as the array's layers.
VArray to_array(const cv::Mat& m)
{
    // The Mat must hold doubles, as sample_crop and a CV_64F Sobel deliver, because its rows are
    // read below as plain double pointers. Channels lie interleaved: with three layers, column 2's
    // layer 1 is element 2 * 3 + 1 = 7 of its row.
    const unsigned rows = static_cast<unsigned>(m.rows), cols = static_cast<unsigned>(m.cols),
                   layers = static_cast<unsigned>(m.channels());
    VArray a(rows, cols, layers);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            for (unsigned l = 0; l < layers; ++l)
                *a.inq_data_ptr(r, c, l) = m.ptr<double>(static_cast<int>(r))[c * layers + l];
    return a;
}

double at(const VArray& a, unsigned r, unsigned c, unsigned l = 0)
{
    return *a.inq_data_ptr(r, c, l);
}

VArray ramp(unsigned rows, unsigned cols, unsigned layers)
{
    VArray a(rows, cols, layers);
    // The values follow the storage index, which runs along a row first: in a 3 by 5 array the
    // right-hand neighbour is 3 larger and the one below 5 * 3 = 15 larger. Tests below rely on
    // those two slopes.
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = 3.0 * i + 1.0;
    return a;
}

// Checks the shape before the values, and compares with 0.0 exactly, without a tolerance. The
// ASSERT in the loop leaves this helper alone; the calling test carries on.
void expect_zeros(const VArray& a, unsigned rows, unsigned cols)
{
    EXPECT_EQ(a.inq_no_rows(), rows);
    EXPECT_EQ(a.inq_no_cols(), cols);
    EXPECT_EQ(a.inq_no_layers(), 1u);
    EXPECT_EQ(a.inq_no_elements(), rows * cols);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        ASSERT_EQ(a.inq_data_ptr()[i], 0.0) << i;
}

// A macro, so that the requirement is expanded in the test's own body. The second argument is
// pasted in front of a <<, which makes the message a stream expression.
#define SKIP_WITHOUT(mat, what) KYTEST_REQUIRE(!(mat).empty(), what << " not installed")

}  // namespace

// Both derivatives are compared element by element with a 3 by 3 Sobel of scale 1, so the
// library's result has to be unnormalised too: a ramp rising by s per pixel gives 8 s inside the
// picture.
TEST(VPreProcGradientTest, SobelDerivativesOfEveryLayerMatchOpenCV)
{
    const cv::Mat colour = sample_crop(visiontest::opencv_sample("fruits.jpg"), cv::IMREAD_COLOR, {40, 30, 90, 70});
    SKIP_WITHOUT(colour, "opencv-doc's fruits.jpg");
    struct Case {
        const char* name;
        cv::Mat image;
    };
    const cv::Mat grey =
        sample_crop(visiontest::opencv_sample("fruits.jpg"), cv::IMREAD_GRAYSCALE, {40, 30, 90, 70});
    // The clones matter: row() and col() are views into the larger Mat, and Sobel would take the
    // real neighbouring pixels from the parent instead of replicating the border. As separate
    // pictures, the single row has a zero y derivative and the single column a zero x derivative.
    const Case cases[] = {{"three layers", colour}, {"grey", grey}, {"one row", grey.row(5).clone()},
                          {"one column", grey.col(7).clone()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the call under test so that a message from it is counted; valid input,
        // even one row or column thin, must report nothing.
        Messages log;
        VArray gx, gy;
        VPreProcGradient::inq_gradient_x_y(to_array(c.image), &gx, &gy);
        EXPECT_EQ(log.count(), 0u);
        cv::Mat rx, ry;
        cv::Sobel(c.image, rx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
        cv::Sobel(c.image, ry, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
        const VArray ax = to_array(rx), ay = to_array(ry);
        // The sizes are asserted first because the loop below walks the four arrays with one flat
        // index.
        ASSERT_EQ(gx.inq_no_rows(), ax.inq_no_rows());
        ASSERT_EQ(gx.inq_no_cols(), ax.inq_no_cols());
        ASSERT_EQ(gx.inq_no_layers(), ax.inq_no_layers());
        ASSERT_EQ(gy.inq_no_elements(), ay.inq_no_elements());
        double worst = 0.0, largest = 0.0;
        for (unsigned i = 0; i < gx.inq_no_elements(); ++i) {
            worst = std::max({worst, std::fabs(gx.inq_data_ptr()[i] - ax.inq_data_ptr()[i]),
                              std::fabs(gy.inq_data_ptr()[i] - ay.inq_data_ptr()[i])});
            largest = std::max(largest, std::fabs(ax.inq_data_ptr()[i]));
        }
        EXPECT_LE(worst, 1e-9);
        // The single column is excluded because its x derivative, from which largest is taken, is
        // zero throughout; the single row need not hold a strong edge.
        if (c.image.rows > 1 && c.image.cols > 1) {
            EXPECT_GT(largest, 100.0);
        }  // a picture with edges, not a flat one
    }
}

// OpenCV's Sobel per layer, the strongest layer per pixel, and cartToPolar
// for the magnitude and the angle in [0, 2 pi), folded into [0, pi) for the
// half circle.
TEST(VPreProcGradientTest, MagnitudeAndOrientationMatchOpenCV)
{
    const std::string path = visiontest::opencv_sample("fruits.jpg");
    const cv::Mat colour = sample_crop(path, cv::IMREAD_COLOR, {40, 30, 90, 70});
    SKIP_WITHOUT(colour, "opencv-doc's fruits.jpg");
    const cv::Mat grey = sample_crop(path, cv::IMREAD_GRAYSCALE, {40, 30, 90, 70});
    struct Case {
        const char* name;
        cv::Mat image;
        bool full_circle;
    };
    const Case cases[] = {{"three layers, full circle", colour, true}, {"three layers, half circle", colour, false},
                          {"grey, full circle", grey, true},           {"grey, half circle", grey, false},
                          {"one row", grey.row(5).clone(), true},      {"one column", grey.col(7).clone(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Mat> layers;
        cv::split(c.image, layers);
        cv::Mat best_mag, best_angle;
        for (const cv::Mat& layer : layers) {
            // These are declared inside the loop on purpose. Assigning a Mat shares its buffer, so
            // with Mats kept across layers the next cartToPolar would overwrite best_mag and
            // best_angle.
            cv::Mat dx, dy, mag, angle;
            cv::Sobel(layer, dx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
            cv::Sobel(layer, dy, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
            cv::cartToPolar(dx, dy, mag, angle);
            if (best_mag.empty()) {
                best_mag = mag;
                best_angle = angle;
                continue;
            }
            // The mask is computed once, before best_mag changes, so that magnitude and angle come
            // from the same layer. The strict comparison leaves ties with the earlier layer: for
            // 30, 50, 50 the angle of the second layer stays.
            const cv::Mat stronger = mag > best_mag;
            mag.copyTo(best_mag, stronger);
            angle.copyTo(best_angle, stronger);
        }
        Messages log;
        VArray orientation;
        const VArray mag = VPreProcGradient::inq_gradient_mag_or(to_array(c.image), &orientation, c.full_circle);
        EXPECT_EQ(log.count(), 0u);
        ASSERT_EQ(mag.inq_no_rows(), unsigned(c.image.rows));
        ASSERT_EQ(mag.inq_no_cols(), unsigned(c.image.cols));
        ASSERT_EQ(mag.inq_no_layers(), 1u);
        ASSERT_EQ(orientation.inq_no_rows(), mag.inq_no_rows());
        ASSERT_EQ(orientation.inq_no_cols(), mag.inq_no_cols());
        ASSERT_EQ(orientation.inq_no_layers(), 1u);
        const double range = c.full_circle ? 2 * M_PI : M_PI;
        // lowest starts at the top of the range and highest at the bottom, so that the first pixel
        // replaces both as needed.
        double worst_mag = 0.0, worst_angle = 0.0, largest = 0.0, lowest = range, highest = 0.0;
        for (int r = 0; r < c.image.rows; ++r)
            for (int col = 0; col < c.image.cols; ++col) {
                const double m = best_mag.at<double>(r, col);
                largest = std::max(largest, m);
                worst_mag = std::max(worst_mag, std::fabs(at(mag, unsigned(r), unsigned(col)) - m));
                const double o = at(orientation, unsigned(r), unsigned(col));
                // The range is half open: an angle equal to pi on the half circle, or to 2 pi on
                // the full one, must have been returned as 0.
                ASSERT_TRUE(o >= 0.0 && o < range) << o << " at " << r << ", " << col;
                lowest = std::min(lowest, o);
                highest = std::max(highest, o);
                if (m < 1.0)
                    continue;  // the angle of a vanishing gradient is noise
                // On the half circle fmod folds opposite directions together, 5 pi / 4 becoming pi
                // / 4; on the full circle it leaves angles below 2 pi as they are.
                const double e = std::fmod(best_angle.at<double>(r, col), range);
                const double d = std::fabs(o - e);
                // Angles are compared around the circle. On the half circle 0.001 and 3.1406
                // differ by 3.1396 as numbers but by just 0.002 as orientations, and the smaller
                // value is the one that counts.
                worst_angle = std::max(worst_angle, std::min(d, range - d));
            }
        EXPECT_LE(worst_mag, 1e-9);
        // cartToPolar's angle is good to about 1e-4 rad.
        EXPECT_LE(worst_angle, 1e-3);
        EXPECT_GT(largest, 50.0);  // a crop with edges, not a flat one
        // One row has no y derivative, so its full-circle angles are 0 or pi and highest stays at
        // half the range; one column on the half circle likewise stops at pi / 2. The spread is
        // therefore asked of the larger crops.
        if (c.image.rows > 1 && c.image.cols > 1) {
            // The orientations spread over the range, not into its one half.
            EXPECT_LT(lowest, 0.1 * range);
            EXPECT_GT(highest, 0.9 * range);
        }
    }
}

// Hand-made steps: the four directions of a step edge on the full circle,
// and their folds.
TEST(VPreProcGradientTest, OrientationOfDrawnSteps)
{
    struct Case {
        const char* what;
        int dr, dc;  // the direction the image grows towards
        double full, half;
    };
    // The half-circle value is the full one less pi where that is pi or more: pi becomes 0, 3 pi /
    // 2 becomes pi / 2 and 7 pi / 4 becomes 3 pi / 4. Rows count downwards, so an image growing
    // upwards has a negative y derivative and the angle 3 pi / 2.
    const Case cases[] = {{"growing rightwards", 0, 1, 0.0, 0.0},
                          {"growing downwards", 1, 0, M_PI / 2, M_PI / 2},
                          {"growing leftwards", 0, -1, M_PI, 0.0},
                          {"growing upwards", -1, 0, 3 * M_PI / 2, M_PI / 2},
                          {"growing down and right", 1, 1, M_PI / 4, M_PI / 4},
                          {"growing up and right", -1, 1, 7 * M_PI / 4, 3 * M_PI / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VArray step(9, 9);
        // The line through the centre belongs to the dark side, as the comparison is strict.
        // Growing rightwards, columns 0 to 4 are 0 and columns 5 to 8 are 10, so the edge lies
        // between the centre pixel and its neighbour in the growing direction.
        for (int r = 0; r < 9; ++r)
            for (int col = 0; col < 9; ++col)
                *step.inq_data_ptr(unsigned(r), unsigned(col)) = (r - 4) * c.dr + (col - 4) * c.dc > 0 ? 10.0 : 0.0;
        VArray full, half;
        const VArray mag = VPreProcGradient::inq_gradient_mag_or(step, &full, true);
        VPreProcGradient::inq_gradient_mag_or(step, &half, false);
        // Sobel's weights 1 2 1 on a step of 10: 40 along an axis.
        if (c.dr == 0 || c.dc == 0) {
            // The two pixels on either side of the edge both see the full step, 4 * 10 = 40 each.
            // A diagonal step is left out because its centre has derivatives of 30 and 30, a
            // magnitude of about 42.4.
            EXPECT_NEAR(at(mag, 4, 4) + at(mag, unsigned(4 + c.dr), unsigned(4 + c.dc)), 80.0, 1e-9);
            // Flat corners: no gradient, orientation 0.
            EXPECT_EQ(at(mag, 0, 0) + at(mag, 8, 8), 0.0);
            EXPECT_EQ(at(full, 0, 0), 0.0);
            EXPECT_EQ(at(half, 8, 8), 0.0);
        }
        // A positive magnitude at the centre makes sure that the angles checked next belong to a
        // real gradient, and not to the 0 reported for a flat spot.
        EXPECT_GT(at(mag, 4, 4), 0.0);
        EXPECT_NEAR(at(full, 4, 4), c.full, 1e-12);
        EXPECT_NEAR(at(half, 4, 4), c.half, 1e-12);
    }
}

// Covers the optional orientation argument: a null pointer is accepted, an empty image empties the
// output without a message, and the output may be the input array.
TEST(VPreProcGradientTest, WithoutOrientationAndOnAnEmptyImage)
{
    Messages log;
    const VArray flat = VPreProcGradient::inq_gradient_mag_or(VArray::ones_array(3, 4, 1), nullptr, false);
    expect_zeros(flat, 3, 4);
    // Filled beforehand, so that finding it empty after the call proves that the call cleared it.
    VArray orientation = ramp(2, 2, 1);
    const VArray mag = VPreProcGradient::inq_gradient_mag_or(VArray(), &orientation, false);
    EXPECT_TRUE(mag.inq_is_empty());
    EXPECT_TRUE(orientation.inq_is_empty());
    EXPECT_EQ(log.count(), 0u);
    // The orientation may be the image itself: the magnitude still comes
    // from the image as it was.
    VArray image = ramp(3, 5, 1);
    // Input and output are the same array here. Sobel's factor 8 turns the slopes 3 and 15 into 24
    // and 120, a magnitude of about 122.4; the factor cancels in the angle, which is atan2(15, 3).
    const VArray m = VPreProcGradient().inq_gradient_mag_or(image, &image, true);
    EXPECT_EQ(m.inq_no_rows(), 3u);
    EXPECT_EQ(m.inq_no_cols(), 5u);
    // Interior: a ramp of 3 along the columns and 15 along the rows.
    EXPECT_NEAR(at(m, 1, 2), 8.0 * std::hypot(3.0, 15.0), 1e-9);
    EXPECT_NEAR(at(image, 1, 2), std::atan2(15.0, 3.0), 1e-12);
}

TEST(VPreProcGradientTest, BadInputGivesNothing)
{
    Messages log;
    // The outputs start with one element each, so that being empty afterwards is the call's doing.
    // An empty image is no error for the derivatives, unlike for the histograms below.
    VArray gx(1, 1), gy(1, 1);
    VPreProcGradient::inq_gradient_x_y(VArray(), &gx, &gy);
    EXPECT_TRUE(gx.inq_is_empty() && gy.inq_is_empty());
    EXPECT_EQ(log.count(), 0u);
    // A bin size or orientation count of 0, or an empty image: a warning
    // and nothing.
    const VArray some(16, 16);
    EXPECT_TRUE(VPreProcGradient::inq_hog(some, 0, 9, false, false, 0.2f).inq_is_empty());
    EXPECT_TRUE(VPreProcGradient::inq_gradient_hist(some, 8, 0, false, false).inq_is_empty());
    EXPECT_TRUE(VPreProcGradient::inq_gradient_hist(VArray(), 8, 9, false, false).inq_is_empty());
    // One message from each of the three refused calls, and none yet from the derivatives.
    EXPECT_EQ(log.count(), 3u);
    // Smaller than one cell: shapes with no cells, no warning.
    const VArray tiny = VPreProcGradient::inq_hog(VArray(5, 40), 8, 9, false, true, 0.2f);
    EXPECT_EQ(tiny.inq_no_rows(), 0u);
    EXPECT_EQ(log.count(), 3u);
}

// Planes of known direction go through the cell histogram, so that the share of each bin can be
// worked out by hand, for votes given whole to one bin and for votes split between the two nearest
// centres.
TEST(VPreProcGradientTest, HistogramOfARampFallsInItsBins)
{
    // Four bins over [0, pi): 0-45, 45-90, 90-135, 135-180 degrees, centres
    // at 22.5 + 45 k. Centred differences of slope s give 2 s per pixel.
    struct Case {
        double degrees;
        bool soft;
        double weights[4];
    };
    // A soft vote is shared by distance to the bin centres. 56.25 degrees lies 33.75 past 22.5,
    // three quarters of the way to 67.5, hence 0.25 and 0.75. The bins are circular: 0 degrees is
    // halfway between the last centre and the first. 247.5 degrees folds to 67.5, the centre of
    // bin 1.
    const Case cases[] = {
        {22.5, false, {1, 0, 0, 0}}, {22.5, true, {1, 0, 0, 0}},   {100, false, {0, 0, 1, 0}},
        {90, true, {0, 0.5, 0.5, 0}}, {0, true, {0.5, 0, 0, 0.5}},  {180 + 67.5, true, {0, 1, 0, 0}},
        {45 + 11.25, true, {0.25, 0.75, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << (c.soft ? " soft" : " hard"));
        const double a = c.degrees * M_PI / 180;
        // This array hides the helper function of the same name inside the loop.
        VArray ramp(24, 24);
        for (unsigned r = 0; r < 24; ++r)
            for (unsigned col = 0; col < 24; ++col)
                *ramp.inq_data_ptr(r, col) = 2.0 * (std::cos(a) * col + std::sin(a) * r);
        // The plane's slope is 2, so a pixel's centred difference has magnitude 4. The expected
        // bins add up to 4 as well, not to 64 * 4, so the histogram holds the mean over the 8 by 8
        // cell and not the sum.
        const VArray h = VPreProcGradient::inq_gradient_hist(ramp, 8, 4, c.soft, true);
        ASSERT_EQ(h.inq_no_rows(), 3u);
        ASSERT_EQ(h.inq_no_cols(), 3u);
        ASSERT_EQ(h.inq_no_layers(), 4u);
        // The middle cell has no picture border in it.
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(at(h, 1, 1, k), 4.0 * c.weights[k], 1e-9) << k;
    }
}

// The check goes in two stages, first the cell histograms and then the normalised blocks built on
// them, so that a failure shows which stage is off.
TEST(VPreProcGradientTest, CellHistogramsAndBlocksMatchScikitImageHog)
{
    // The box is x, y, width, height: 96 by 80 pixels give 10 rows of 12 cells of 8 pixels.
    const cv::Mat grey = sample_crop(visiontest::skimage_sample("astronaut.png"), cv::IMREAD_GRAYSCALE,
                                     {150, 60, 96, 80});
    SKIP_WITHOUT(grey, "python3-skimage's astronaut.png");
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray image = to_array(grey);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from skimage.feature import hog
blocks = hog(A[0], orientations=9, pixels_per_cell=(8, 8), cells_per_block=(2, 2), block_norm='L2-Hys',
             feature_vector=False)
cells = hog(A[0], orientations=9, pixels_per_cell=(8, 8), cells_per_block=(1, 1), block_norm='L1',
            feature_vector=False)
out(blocks.shape, blocks, cells.shape, cells)
)",
                                                             {image});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 4u);
    // Blocks of 2 by 2 cells slide by one cell, which leaves 10 - 1 = 9 by 12 - 1 = 11 of them.
    ASSERT_EQ(ref.rows[0], (std::vector<double>{9, 11, 2, 2, 9}));
    ASSERT_EQ(ref.rows[2], (std::vector<double>{10, 12, 1, 1, 9}));
    const std::vector<double>& blocks = ref.rows[1];
    const std::vector<double>& cells = ref.rows[3];

    const VArray hist = VPreProcGradient::inq_gradient_hist(image, 8, 9, false, true);
    ASSERT_EQ(hist.inq_no_rows(), 10u);
    ASSERT_EQ(hist.inq_no_cols(), 12u);
    ASSERT_EQ(hist.inq_no_layers(), 9u);
    double worst = 0.0;
    for (unsigned r = 0; r < 10; ++r)
        for (unsigned c = 0; c < 12; ++c) {
            // The reference holds cells as one-cell blocks divided by their sum plus 1e-5, so our
            // raw histogram is divided in the same way before comparing. Cell (r, c) starts at (r
            // * 12 + c) * 9 in the flat list.
            double sum = 0.0;
            for (unsigned o = 0; o < 9; ++o)
                sum += at(hist, r, c, o);
            for (unsigned o = 0; o < 9; ++o)
                worst = std::max(worst, std::fabs(at(hist, r, c, o) / (sum + 1e-5) - cells[(r * 12 + c) * 9 + o]));
        }
    // scikit-image's normalised cells agree to about 4e-8.
    EXPECT_LE(worst, 1e-7);

    // The 36 layers are the 9 orientations under four block normalisations, one after the other:
    // layer k * 9 + o is orientation o under normalisation k.
    const VArray hog = VPreProcGradient::inq_hog(image, 8, 9, false, true, 0.2f);
    ASSERT_EQ(hog.inq_no_rows(), 10u);
    ASSERT_EQ(hog.inq_no_cols(), 12u);
    ASSERT_EQ(hog.inq_no_layers(), 36u);
    // Block (br, bc) holds cells br, br + 1 by bc, bc + 1; the cell's corner
    // c says where in the block it sits.
    auto ref_block = [&](unsigned br, unsigned bc, unsigned i, unsigned j, unsigned o) {
        // Unrolls the 9 by 11 by 2 by 2 by 9 shape with the last index running fastest: block (1,
        // 0), cell (0, 1), orientation 2 is element ((11 * 2 + 0) * 2 + 1) * 9 + 2 = 407.
        return blocks[(((br * 11 + bc) * 2 + i) * 2 + j) * 9 + o];
    };
    worst = 0.0;
    double largest = 0.0;
    // Cells on the rim belong to fewer than four blocks, so they have no complete reference and
    // are passed over. Starting at 1 also keeps the unsigned r - 1 and c - 1 from wrapping.
    for (unsigned r = 1; r + 1 < 10; ++r)
        for (unsigned c = 1; c + 1 < 12; ++c)
            for (unsigned o = 0; o < 9; ++o) {
                // The order is fixed by our layers: the cell as the top left of its block, then as
                // the bottom left of the block above, the top right of the block to the left, and
                // the bottom right of the block diagonally above.
                const double expected[4] = {ref_block(r, c, 0, 0, o), ref_block(r - 1, c, 1, 0, o),
                                            ref_block(r, c - 1, 0, 1, o), ref_block(r - 1, c - 1, 1, 1, o)};
                for (unsigned k = 0; k < 4; ++k) {
                    // The clip is the float 0.2, scikit-image's the double.
                    worst = std::max(worst, std::fabs(at(hog, r, c, k * 9 + o) - expected[k]));
                    largest = std::max(largest, expected[k]);
                }
            }
    EXPECT_LE(worst, 1e-6);
    // Guards against two sets of near-zero features agreeing trivially.
    EXPECT_GT(largest, 0.19);
}

// dlib's extract_fhog_features (header-only, called here) on photographs,
// grey and colour: dlib leaves out the outermost ring of cells, so its cell
// (r, c) is ours (r + 1, c + 1); our 32nd layer is zeros.
TEST(VPreProcGradientTest, FelzenszwalbFeaturesMatchDlib)
{
    const cv::Mat grey = sample_crop(visiontest::skimage_sample("astronaut.png"), cv::IMREAD_GRAYSCALE,
                                     {150, 60, 96, 80});
    SKIP_WITHOUT(grey, "python3-skimage's astronaut.png");
    cv::Mat colour = sample_crop(visiontest::opencv_sample("fruits.jpg"), cv::IMREAD_COLOR, {40, 30, 120, 72});
    SKIP_WITHOUT(colour, "opencv-doc's fruits.jpg");
    // dlib's colour pixels are red, green, blue; so are the layers here.
    {
        // imread delivers blue, green, red, so the outer planes change places. Both sides are then
        // fed from this one picture and see the same channel order.
        std::vector<cv::Mat> planes;
        cv::split(colour, planes);
        std::swap(planes[0], planes[2]);
        cv::merge(planes, colour);
    }
    struct Case {
        const char* name;
        cv::Mat image;
    };
    for (const Case& c : {Case{"astronaut, grey", grey}, Case{"fruits, colour", colour}}) {
        SCOPED_TRACE(c.name);
        dlib::array2d<dlib::matrix<float, 31, 1>> expected;
        if (c.image.channels() == 1) {
            dlib::array2d<unsigned char> img(c.image.rows, c.image.cols);
            // The crop's doubles came from 8-bit pixels, so the cast back loses nothing and dlib
            // sees the same values as our code.
            for (int r = 0; r < c.image.rows; ++r)
                for (int col = 0; col < c.image.cols; ++col)
                    img[r][col] = static_cast<unsigned char>(c.image.at<double>(r, col));
            dlib::extract_fhog_features(img, expected, 8);
        } else {
            dlib::array2d<dlib::rgb_pixel> img(c.image.rows, c.image.cols);
            for (int r = 0; r < c.image.rows; ++r)
                for (int col = 0; col < c.image.cols; ++col) {
                    const cv::Vec3d& v = c.image.at<cv::Vec3d>(r, col);
                    img[r][col] = dlib::rgb_pixel(static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                                                  static_cast<unsigned char>(v[2]));
                }
            dlib::extract_fhog_features(img, expected, 8);
        }
        Messages log;
        const VArray f = VPreProcGradient::inq_fhog(to_array(c.image), 8, 9, 0.2f);
        EXPECT_EQ(log.count(), 0u);
        const unsigned hr = unsigned(c.image.rows / 8), hc = unsigned(c.image.cols / 8);
        ASSERT_EQ(f.inq_no_rows(), hr);
        ASSERT_EQ(f.inq_no_cols(), hc);
        ASSERT_EQ(f.inq_no_layers(), 32u);
        // Compared as signed long, dlib's index type. The 96 by 80 crop has 10 by 12 cells here
        // and 8 by 10 in dlib.
        ASSERT_EQ(expected.nr(), long(hr) - 2);
        ASSERT_EQ(expected.nc(), long(hc) - 2);
        double worst = 0.0, largest = 0.0;
        std::vector<double> errors;
        // dlib's loop over the last six voting columns of pixels takes the
        // first of equally strong colour channels, its vectorised loop over
        // the others the last: in colour the last interior column of cells,
        // and the one before it, which shares its blocks, are left out.
        const unsigned last_col = c.image.channels() == 1 ? hc - 1 : hc - 3;
        for (unsigned r = 1; r + 1 < hr; ++r)
            for (unsigned col = 1; col < last_col; ++col) {
                for (unsigned o = 0; o < 31; ++o) {
                    const double e = expected[long(r) - 1][long(col) - 1](long(o));
                    const double d = std::fabs(at(f, r, col, o) - e);
                    errors.push_back(d);
                    worst = std::max(worst, d);
                    largest = std::max(largest, e);
                }
                EXPECT_EQ(at(f, r, col, 31), 0.0);
            }
        // Sorted for the percentile in the printout, which is information and not a check; the
        // verdict below uses worst. The grey crop gives 8 * 10 * 31 = 2480 differences, of which
        // number 2455, counted from 0, is printed.
        std::sort(errors.begin(), errors.end());
        std::printf("%s: FHOG against dlib: largest difference %.3g, 99th percentile %.3g, largest feature %.3g\n",
                    c.name, worst, errors[errors.size() * 99 / 100], largest);
        EXPECT_GT(largest, 0.2);
        // dlib sums in float.
        EXPECT_LE(worst, 1e-6);
    }
}

// The shapes of the features and the arguments refused.
TEST(VPreProcGradientTest, FelzenszwalbShapesAndBadArguments)
{
    Messages log;
    const VArray f = VPreProcGradient::inq_fhog(ramp(64, 48, 1), 8, 9, 0.2f);
    EXPECT_EQ(f.inq_no_rows(), 8u);
    EXPECT_EQ(f.inq_no_cols(), 6u);
    EXPECT_EQ(f.inq_no_layers(), 32u);
    EXPECT_EQ(log.count(), 0u);
    // A flat picture has no gradient: every feature is 0.
    const VArray flat = VPreProcGradient::inq_fhog(VArray::ones_array(40, 40, 1), 8, 9, 0.2f);
    EXPECT_EQ(flat.inq_no_layers(), 32u);
    // The largest and the smallest value both being 0 means that the whole array is 0.
    EXPECT_EQ(flat.inq_max_val(), 0.0);
    EXPECT_EQ(flat.inq_min_val(), 0.0);
    // Other orientation counts: 3 n + 5 layers.
    EXPECT_EQ(VPreProcGradient::inq_fhog(ramp(16, 16, 1), 4, 6, 0.2f).inq_no_layers(), 23u);
    // Smaller than one cell: no cells, no warning.
    EXPECT_EQ(VPreProcGradient::inq_fhog(VArray(5, 40), 8, 9, 0.2f).inq_no_rows(), 0u);
    EXPECT_EQ(log.count(), 0u);
    // f serves here just as a non-empty image, so it is the cell size of 0, and next the
    // orientation count of 0, that gets refused.
    EXPECT_TRUE(VPreProcGradient::inq_fhog(f, 0, 9, 0.2f).inq_is_empty());
    EXPECT_TRUE(VPreProcGradient::inq_fhog(f, 8, 0, 0.2f).inq_is_empty());
    EXPECT_TRUE(VPreProcGradient::inq_fhog(VArray(), 8, 9, 0.2f).inq_is_empty());
    EXPECT_EQ(log.count(), 3u);
}

// The table holds acos(k / 10000) in float and is indexed from its middle, so negative k are valid
// subscripts of the returned pointer.
TEST(VPreProcGradientTest, AcosTableAgainstNumpy)
{
    const float* t = acosTable();
    // The entry for -1 is capped just below pi, which is about 3.1415927. Entries continue past
    // both ends, holding the cap below -10000 and 0 above 10000, so a cosine that rounding pushes
    // slightly out of range still finds a value.
    EXPECT_EQ(t[-10000], 3.1415918f);
    EXPECT_EQ(t[-10010], 3.1415918f);
    EXPECT_FLOAT_EQ(t[0], static_cast<float>(M_PI / 2));
    EXPECT_NEAR(t[9999], 0.0141, 1e-4);
    EXPECT_EQ(t[10009], 0.0f);
    // Repeated calls hand back the same table, so a caller may keep the pointer.
    EXPECT_EQ(acosTable(), t);
    // The checks above need no Python and therefore come before this requirement.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
k = np.arange(-10000, 10000)
v = np.arccos((k.astype(np.float32) / np.float32(10000.0)).astype(np.float32)).astype(np.float32)
v = np.minimum(v, np.float32(3.1415918))
out(v)
)");
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 1u);
    ASSERT_EQ(ref.rows[0].size(), 20000u);
    double worst = 0.0;
    // The reference list starts at k = -10000, hence the shift by 10000 in its index.
    for (int k = -10000; k < 10000; ++k)
        worst = std::max(worst, std::fabs(double(t[k]) - ref.rows[0][static_cast<size_t>(k + 10000)]));
    EXPECT_LE(worst, 1e-6);
}

// Recomputes the output of hogChannels by a plain loop for types 0, 1 and 2, and checks that type
// 7 changes nothing.
TEST(VPreProcGradientTest, HogChannelsOfEachType)
{
    // Cells are stored column by column, y running fastest: cell (x, y) is x * hb + y. The
    // normaliser array N has a column stride of hb + 1 instead, which is hb1.
    const int hb = 3, wb = 2, orientations = 2, nb = hb * wb, hb1 = hb + 1;
    std::vector<float> R(static_cast<size_t>(orientations * nb)), N(static_cast<size_t>((hb + 2) * (wb + 2)));
    for (size_t i = 0; i < R.size(); ++i)
        R[i] = 0.1f * static_cast<float>(i + 1);
    // R runs from 0.1 to 1.2 and N from 0.05 to 0.35, so some products stay below the clip of 0.2
    // and others exceed it.
    for (size_t i = 0; i < N.size(); ++i)
        N[i] = 0.05f * static_cast<float>((i * 5) % 7 + 1);
    const float clip = 0.2f;
    // Steps back in N to the cell's four normalisers: its own position, one y less, one x less,
    // and both. For cell (0, 0) they reach elements 5, 4, 1 and 0, so the subscript stays valid.
    const int d[4] = {0, 1, hb1, hb1 + 1};
    auto product = [&](int o, int x, int y, int c) {
        return std::min(R[static_cast<size_t>(o * nb + x * hb + y)] *
                            N[static_cast<size_t>(x * hb1 + hb1 + 1 + y - d[c])],
                        clip);
    };
    // The starting values tell writing from adding: type 0 must replace the -1, while type 1 must
    // add to the 1 that is already there. H3 is copied while H2 is still zero.
    std::vector<float> H0(static_cast<size_t>(4 * orientations * nb), -1.f), H1(static_cast<size_t>(orientations * nb), 1.f),
        H2(static_cast<size_t>(4 * nb), 0.f), H3(H2);
    hogChannels(H0.data(), R.data(), N.data(), hb, wb, orientations, clip, 0);
    hogChannels(H1.data(), R.data(), N.data(), hb, wb, orientations, clip, 1);
    hogChannels(H2.data(), R.data(), N.data(), hb, wb, orientations, clip, 2);
    hogChannels(H3.data(), R.data(), N.data(), hb, wb, orientations, clip, 7);
    std::vector<float> e1(H1.size(), 1.f), e2(H2.size(), 0.f);
    int clipped = 0;
    for (int o = 0; o < orientations; ++o)
        for (int x = 0; x < wb; ++x)
            for (int y = 0; y < hb; ++y)
                for (int c = 0; c < 4; ++c) {
                    // Worked through for orientation 0 of cell (0, 0): R is 0.1 and the
                    // normalisers are 0.25, 0.35, 0.30 and 0.05, none of the products being
                    // clipped. They add up to 0.095, so type 1 must end at 1 + 0.5 * 0.095 =
                    // 1.0475.
                    const float t = product(o, x, y, c);
                    // The exact comparison is sound because min returns the clip value itself; the
                    // count proves later that clipping was really exercised.
                    clipped += t == clip;
                    // Type 0 keeps the products apart, normaliser slowest, then orientation, then
                    // cell. Orientation 1, cell (1, 2), normaliser 3 lands on 6 + 3 + 36 + 2 = 47,
                    // the last of 48 elements.
                    EXPECT_EQ(H0[static_cast<size_t>(o * nb + x * hb + c * orientations * nb + y)], t);
                    e1[static_cast<size_t>(o * nb + x * hb + y)] += 0.5f * t;
                    // Type 2 sums over the orientations and keeps the normalisers apart, whereas
                    // type 1 does the reverse.
                    e2[static_cast<size_t>(x * hb + c * nb + y)] += 0.2357f * t;
                }
    EXPECT_GT(clipped, 0);
    for (size_t i = 0; i < H1.size(); ++i)
        EXPECT_FLOAT_EQ(H1[i], e1[i]);
    for (size_t i = 0; i < H2.size(); ++i)
        EXPECT_FLOAT_EQ(H2[i], e2[i]);
    EXPECT_EQ(H3, std::vector<float>(H2.size(), 0.f));
}
