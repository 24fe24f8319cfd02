// The colour models of the two sides of a contour: maps, masks and bands
// from the signed distances, the region Gaussians and their band
// log-likelihoods against numpy and scipy.stats (weighted mean and
// covariance, multivariate normal log density), the Lab features against
// OpenCV, and the cost map against scipy's Sobel magnitude of the banded
// log-likelihood ratio.
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Features/VColorModelMVG.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {


// Noisy reddish pixels above a wave and bluish ones below it.
VImage two_tone(unsigned rows, unsigned cols, const VContour& contour, unsigned seed)
{
    const VArray d = contour.inq_signed_vertical_distance_image(cols, rows);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 12.0);
    VImage im(rows, cols, 3);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            const bool above = d.inq_new(r, c) > 0;
            const double base[3] = {above ? 190.0 : 50.0, above ? 90.0 : 80.0, above ? 60.0 : 170.0};
            for (unsigned k = 0; k < 3; ++k) {
                const double v = std::max(0.0, std::min(255.0, base[k] + noise(gen)));
                *im.inq_data_ptr(r, c, k) = static_cast<unsigned char>(v);
            }
        }
    return im;
}

VContour wave(unsigned cols, double y0, double amplitude)
{
    std::vector<VPoint2D> p;
    for (unsigned c = 0; c < cols; c += 4)
        p.emplace_back(double(c), y0 + amplitude * std::sin(c * 0.15));
    p.emplace_back(double(cols), y0 + amplitude * std::sin(cols * 0.15));
    return VContour(p, false);
}

VContour line(unsigned cols, double y)
{
    return VContour(VPoint2D(0.0, y), VPoint2D(double(cols), y), false);
}

unsigned count_ones(const VArray& a)
{
    unsigned n = 0;
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        n += a.inq_data_ptr()[i] == 1.0;
    return n;
}

// How many feature values differ from OpenCV's Lab bytes of an RGB image;
// -1 for features of another shape.
int lab_differences(const VImage& image, const VArray& f)
{
    const int rows = static_cast<int>(image.inq_no_rows()), cols = static_cast<int>(image.inq_no_cols());
    if (f.inq_no_rows() != image.inq_no_rows() || f.inq_no_cols() != image.inq_no_cols() || f.inq_no_layers() != 3)
        return -1;
    cv::Mat rgb(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < 3; ++k)
                rgb.at<cv::Vec3b>(r, c)[k] = *image.inq_data_ptr(r, c, k);
    cv::Mat lab;
    cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
    int differing = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < 3; ++k)
                differing += *f.inq_data_ptr(r, c, k) != lab.at<cv::Vec3b>(r, c)[k];
    return differing;
}

}  // namespace

TEST(VContourColorModelGlobalTest, MapsMasksAndBands)
{
    // One image, one contour at y = 200.5, width 15: a band of |d| < 150.
    const unsigned rows = 400, cols = 10;
    VContourColorModelGlobal one(VImage(rows, cols, 3), line(cols, 200.5), 15.0, V_COLOR_CONVERT_NONE);
    ASSERT_EQ(one.inq_no_regions(), 2);
    EXPECT_EQ(one.min_region_pixels, 80);
    const VArray& band = one.inq_classification_regions()[0];
    EXPECT_EQ(count_ones(band), 300u * cols);
    EXPECT_EQ(band.inq_new(50, 0), 0.0);
    EXPECT_EQ(band.inq_new(51, 0), 1.0);
    EXPECT_EQ(band.inq_new(350, 0), 1.0);
    EXPECT_EQ(band.inq_new(351, 0), 0.0);
    EXPECT_TRUE(one.inq_classification_regions()[1] == band);
    // Maps: 1 beyond the width, exp((d - w) / (w / 2)) inside, 0 across.
    const VArray& above = one.inq_region_probability_maps()[0];
    const VArray& below = one.inq_region_probability_maps()[1];
    EXPECT_EQ(above.inq_new(100, 3), 1.0);
    EXPECT_NEAR(above.inq_new(193, 3), std::exp((7.5 - 15.0) / 7.5), 1e-15);
    EXPECT_EQ(above.inq_new(201, 3), 0.0);
    EXPECT_NEAR(below.inq_new(201, 3), std::exp((0.5 - 15.0) / 7.5), 1e-15);
    EXPECT_EQ(below.inq_new(300, 3), 1.0);
    EXPECT_EQ(below.inq_new(200, 3), 0.0);

    // A pixel exactly on the contour lies in neither mask.
    VContourColorModelGlobal on(VImage(20, 6, 3), line(6, 9.0), 4.0, V_COLOR_CONVERT_NONE);
    EXPECT_EQ(on.inq_region_mask(0).inq_new(9, 2), 0.0);
    EXPECT_EQ(on.inq_region_mask(1).inq_new(9, 2), 0.0);
    EXPECT_EQ(on.inq_region_mask(0).inq_new(8, 2), 1.0);
    EXPECT_EQ(on.inq_region_mask(1).inq_new(10, 2), 1.0);

    // A row of images: m = max(4 int(w), 20): 20 for w = 5, 40 for w = 10.
    for (const std::pair<double, unsigned>& k : {std::make_pair(5.0, 20u), std::make_pair(10.4, 40u)}) {
        const std::vector<VImage> images{VImage(120, 7, 3), VImage(120, 5, 3)};
        const std::vector<VContour> contours{line(7, 50.5), line(5, 60.5)};
        VContourColorModelGlobal row(images, contours, k.first, V_COLOR_CONVERT_NONE);
        ASSERT_EQ(row.inq_no_regions(), 2);
        EXPECT_EQ(row.inq_original_image().inq_no_cols(), 12u);
        const VArray& b = row.inq_classification_regions()[0];
        ASSERT_EQ(b.inq_no_cols(), 12u);
        EXPECT_EQ(count_ones(b), 7 * 2 * k.second + 5 * 2 * k.second);
        // The second image's rows follow its own contour.
        EXPECT_EQ(row.inq_distance_images()[0].inq_new(60, 9), 0.5);
        EXPECT_EQ(row.inq_distance_images()[0].inq_new(60, 3), -9.5);
    }
}

TEST(VContourColorModelGlobalTest, GaussiansAndLogLikelihoodsMatchScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned rows = 70, cols = 90;
    const VContour contour = wave(cols, 35.0, 8.0);
    const VImage image = two_tone(rows, cols, contour, 3);
    VContourColorModelGlobal model(image, contour, 3.0, V_COLOR_CONVERT_NONE);
    // Before any fit every cost is zero and no model is valid.
    const VArray before = model.inq_cost_function(0, 1, true);
    EXPECT_EQ(before.inq_no_rows(), rows);
    EXPECT_EQ(before.inq_no_cols(), cols);
    EXPECT_TRUE(before.inq_is_zeros());
    EXPECT_FALSE(model.inq_model_valid(0));
    model.estimate_color_models();
    ASSERT_TRUE(model.inq_model_valid(0));
    ASSERT_TRUE(model.inq_model_valid(1));
    model.calculate_log_likelihoods_for_contour_tracing();

    VArray layers(3 * rows, cols);
    for (unsigned i = 0; i < 3 * rows * cols; ++i)
        layers.inq_data_ptr()[i] = image.inq_data_ptr()[i];
    const VArray d = contour.inq_signed_vertical_distance_image(cols, rows);
    const std::string script = R"(
from scipy.stats import multivariate_normal
R = A[1].shape[0]
X = np.stack([A[0][k * R:(k + 1) * R] for k in range(3)], axis=-1)
d = A[1]
w = 3.0
def side(x):
    m = np.zeros_like(x)
    m[x >= w] = 1.0
    mid = (x > 0) & (x < w)
    m[mid] = np.exp((x[mid] - w) / (0.5 * w))
    return m
band = (d > -10 * w) & (d < 10 * w)
res = []
for m in (side(d), side(-d)):
    sel = m > 0
    data = X[sel]
    wt = m[sel]
    mu = np.average(data, axis=0, weights=wt)
    cov = np.cov(data.T, aweights=wt) + 1e-4 * np.eye(3)
    ll = np.zeros(d.shape)
    ll[band] = multivariate_normal(mu, cov).logpdf(X[band])
    res += [mu, cov, ll]
# The cost: the Sobel magnitude of the banded log-likelihood ratio, banded
# again, weighted by the summed likelihoods or not, taken from its maximum.
from scipy import ndimage
B = band.astype(float)
Q = (res[2] - res[5]) * B
G = np.hypot(ndimage.sobel(Q, axis=1, mode='nearest'), ndimage.sobel(Q, axis=0, mode='nearest')) * B
for K in (100000.0 * G * (np.exp(res[2]) + np.exp(res[5])), 10.0 * G):
    res.append(K.max() - K)
out(*res)
)";
    const arraytest::NumpyResult ref = arraytest::numpy_run(script, {layers, d});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 8u);
    for (int region = 0; region < 2; ++region) {
        SCOPED_TRACE(region);
        const auto* mvg = dynamic_cast<const VColorModelMVG*>(&model.inq_color_model(region));
        ASSERT_NE(mvg, nullptr);
        const VProbModelMVarGauss& g = mvg->inq_gaussian();
        const std::vector<double>& mu = ref.rows[3 * region];
        const std::vector<double>& cov = ref.rows[3 * region + 1];
        const std::vector<double>& ll = ref.rows[3 * region + 2];
        ASSERT_EQ(mu.size(), 3u);
        ASSERT_EQ(cov.size(), 9u);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(g.inq_mean().inq_data_ptr()[k], mu[k], 1e-9 * std::fabs(mu[k]));
        // Relative to the covariance's scale: the off-diagonal elements may
        // be near zero.
        double scale = 0.0;
        for (double c : cov)
            scale = std::max(scale, std::fabs(c));
        const VArray full = g.inq_full_covariance();
        for (unsigned k = 0; k < 9; ++k)
            EXPECT_NEAR(full.inq_data_ptr()[k], cov[k], 1e-9 * scale);
        const VArray& mine = model.inq_log_likelihoods()[region];
        ASSERT_EQ(ll.size(), size_t(rows) * cols);
        double worst = 0.0;
        for (unsigned i = 0; i < rows * cols; ++i)
            worst = std::max(worst, std::fabs(mine.inq_data_ptr()[i] - ll[i]) / std::max(1.0, std::fabs(ll[i])));
        EXPECT_LT(worst, 1e-9);
    }
    // Each side explains its own colours better.
    EXPECT_GT(model.inq_log_likelihoods()[0].inq_new(20, 10), model.inq_log_likelihoods()[1].inq_new(20, 10));
    EXPECT_GT(model.inq_log_likelihoods()[1].inq_new(60, 10), model.inq_log_likelihoods()[0].inq_new(60, 10));

    // The cost, weighted or not, against scipy's.
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted ? "weighted" : "not weighted");
        Messages log;
        const VArray cost = model.inq_cost_function(0, 1, weighted);
        EXPECT_EQ(log.count(), 0u);
        ASSERT_EQ(cost.inq_no_rows(), rows);
        ASSERT_EQ(cost.inq_no_cols(), cols);
        const std::vector<double>& expected = ref.rows[weighted ? 6 : 7];
        ASSERT_EQ(expected.size(), size_t(rows) * cols);
        const double top = *std::max_element(expected.begin(), expected.end());
        ASSERT_GT(top, 0.0);
        double worst = 0.0;
        for (unsigned i = 0; i < rows * cols; ++i)
            worst = std::max(worst, std::fabs(cost.inq_data_ptr()[i] - expected[i]));
        EXPECT_LE(worst, 1e-9 * top);
        // Cheapest next to where the drawn contour crosses column 10 (row
        // 35 + 8 sin 1.5 = 42.98, the colours changing between rows 42 and
        // 43), the whole cost outside the band.
        unsigned cheapest = 0;
        for (unsigned r = 1; r < rows; ++r)
            if (cost.inq_new(r, 10) < cost.inq_new(cheapest, 10))
                cheapest = r;
        EXPECT_GE(cheapest, 41u);
        EXPECT_LE(cheapest, 44u);
        EXPECT_NEAR(cost.inq_new(2, 10), top, 1e-9 * top);
    }
}

namespace {

// A pixel-colour model that answers only pixel by pixel, from a Gaussian:
// the general route of the log-likelihoods.
class PixelByPixel : public VColorModelBase
{
public:
    explicit PixelByPixel(const VProbModelMVarGauss& g) : gaussian(g) { no_dims = int(g.inq_no_dims()); }
    void train_weighted_model(const VArray&, const VArray&) override {}
    void train_model(const VArray&) override {}
    void update_model(const VArray&) override {}
    using VColorModelBase::train_model;
    using VColorModelBase::update_model;
    double inq_one_log_prob(const VArray& x) const override { return gaussian.inq_one_log_prob(x); }
    std::unique_ptr<VColorModelBase> clone() const override { return std::make_unique<PixelByPixel>(*this); }
    VArray inq_model_parameters() const override { return gaussian.inq_mean(); }

private:
    VProbModelMVarGauss gaussian;
};

}  // namespace

// Four regions of a 440 x 400 picture (enough work to open a team): the
// fits and log-likelihoods are the same bytes on one thread and on all, and
// the Gaussians' densities read from the feature planes equal those a
// pixel-by-pixel model of the same Gaussian gives.
TEST(VContourColorModelGlobalTest, SameBytesOnAnyTeamAndByEitherRoute)
{
    const unsigned rows = 440, cols = 400;
    VContourVec contours;
    contours.resize(3);
    contours[0] = wave(cols, 110.0, 9.0);
    contours[1] = wave(cols, 220.0, 7.0);
    contours[2] = wave(cols, 330.0, 8.0);
    const VImage image = two_tone(rows, cols, contours[1], 17);
    auto run = [&](int threads) {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        VContourColorModelGlobal model(image, contours, 6.0, V_COLOR_CONVERT_RGB2LAB);
        model.estimate_color_models();
        model.calculate_log_likelihoods_for_contour_tracing();
        omp_set_num_threads(before);
        return model;
    };
    const VContourColorModelGlobal one = run(1);
    const VContourColorModelGlobal all = run(std::max(4, omp_get_num_procs()));
    ASSERT_EQ(one.inq_no_regions(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(one.inq_model_valid(i));
        EXPECT_TRUE(one.inq_color_features(i) == all.inq_color_features(i));
        const VArray& a = one.inq_log_likelihoods()[i];
        const VArray& b = all.inq_log_likelihoods()[i];
        ASSERT_EQ(a.inq_no_elements(), b.inq_no_elements());
        EXPECT_EQ(std::memcmp(a.inq_data_ptr(), b.inq_data_ptr(), a.inq_no_elements() * sizeof(double)), 0);
    }
    // The same Gaussians asked pixel by pixel.
    VContourColorModelGlobal general = one;
    for (int i = 0; i < 4; ++i) {
        const auto* mvg = dynamic_cast<const VColorModelMVG*>(&one.inq_color_model(i));
        ASSERT_NE(mvg, nullptr);
        const PixelByPixel each(mvg->inq_gaussian());
        general.set_color_model(i, &each);
    }
    general.calculate_log_likelihoods_for_contour_tracing();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const VArray& band = one.inq_classification_regions()[i];
        const VArray& a = one.inq_log_likelihoods()[i];
        const VArray& b = general.inq_log_likelihoods()[i];
        unsigned banded = 0;
        double worst = 0.0;
        for (unsigned p = 0; p < a.inq_no_elements(); ++p) {
            banded += band.inq_data_ptr()[p] > 0.0;
            worst = std::max(worst, std::fabs(a.inq_data_ptr()[p] - b.inq_data_ptr()[p]) /
                                        std::max(1.0, std::fabs(b.inq_data_ptr()[p])));
        }
        EXPECT_GT(banded, 0u);
        EXPECT_LT(worst, 1e-12);
    }
}

TEST(VContourColorModelGlobalTest, LabFeaturesOfARowOfStrips)
{
    const VContour c1 = wave(40, 20.0, 4.0), c2 = wave(30, 25.0, 3.0);
    const std::vector<VImage> strips{two_tone(50, 40, c1, 1), two_tone(50, 30, c2, 2)};
    VContourColorModelGlobal model(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    ASSERT_EQ(model.inq_no_regions(), 2);
    const VArray& f = model.inq_color_features();
    ASSERT_EQ(f.inq_no_cols(), 70u);
    ASSERT_EQ(f.inq_no_layers(), 3u);
    const VImage& joined = model.inq_original_image();
    EXPECT_EQ(lab_differences(joined, f), 0);
    // Every conversion gives the converter's own bytes, widened; the
    // values outside the codes (the converter's channel swap) too.
    for (int type = 2; type <= 31; ++type) {
        SCOPED_TRACE(type);
        const auto conversion = static_cast<VColorConvertType>(type);
        const VContourColorModelGlobal other(strips, {c1, c2}, 5.0, conversion);
        VArray expected;
        if (conversion == V_COLOR_CONVERT_NONE)
            expected.from_vimage(joined, 1.0);
        else
            expected.from_vimage(VColourConvert().convert(joined, conversion), 1.0);
        EXPECT_TRUE(other.inq_color_features() == expected);
    }
    // The strips keep their pixels side by side.
    EXPECT_EQ(*joined.inq_data_ptr(7, 45, 1), *strips[1].inq_data_ptr(7, 5, 1));
    model.estimate_color_models();
    model.calculate_log_likelihoods_for_contour_tracing();
    EXPECT_TRUE(model.inq_model_valid(0) && model.inq_model_valid(1));
    Messages log;
    const VArray cost = model.inq_cost_function(0, 1, false);
    EXPECT_EQ(log.count(), 0u);
    ASSERT_EQ(cost.inq_no_rows(), 50u);
    ASSERT_EQ(cost.inq_no_cols(), 70u);
    ASSERT_TRUE(cost.inq_is_finite());
    // Cheap where the first strip's contour crosses its column 10 (row
    // 20 + 4 sin 1.5), the whole cost outside the band of 20 rows.
    const double top = cost.inq_max_val();
    EXPECT_GT(top, 0.0);
    EXPECT_LT(cost.inq_new(24, 10), 0.5 * top);
    EXPECT_EQ(cost.inq_new(1, 10), top);
}

// The features are converted on their first use. A model asked only for the
// cost of unfitted regions never needs them; every other route, copies made
// before the conversion and readers on several threads at once, sees OpenCV's
// Lab bytes.
TEST(VContourColorModelGlobalTest, FeaturesMadeOnFirstUseAreOpenCvsLab)
{
    const VContour c1 = wave(40, 20.0, 4.0), c2 = wave(30, 25.0, 3.0);
    const std::vector<VImage> strips{two_tone(50, 40, c1, 3), two_tone(50, 30, c2, 4)};
    const VContourColorModelGlobal model(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    const VImage& joined = model.inq_original_image();
    const auto is_lab = [&](const VArray& f) { return lab_differences(joined, f) == 0; };

    // Unfitted: the cost is the zero array, without asking the gradient.
    {
        Messages log;
        const VArray cost = model.inq_cost_function(0, 1, true);
        EXPECT_EQ(cost.inq_no_rows(), 50u);
        EXPECT_EQ(cost.inq_no_cols(), 70u);
        EXPECT_TRUE(cost.inq_is_zeros());
        EXPECT_EQ(log.count(), 0u);
    }

    // Copies, an assignment and a clone taken while the conversion waits.
    const VContourColorModelGlobal copy(model);
    VContourColorModelGlobal assigned(strips[0], c1, 2.0, V_COLOR_CONVERT_NONE);
    assigned = model;
    const std::unique_ptr<VContourColorModelBase> cloned = model.clone();
    EXPECT_TRUE(is_lab(copy.inq_color_features()));
    EXPECT_TRUE(is_lab(assigned.inq_color_features()));
    EXPECT_TRUE(is_lab(cloned->inq_color_features()));

    // Eight threads reading first at once share one made array.
    const VContourColorModelGlobal shared(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    std::vector<const VArray*> seen(8, nullptr);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back([&, t] { seen[t] = &shared.inq_color_features(); });
    for (std::thread& t : readers)
        t.join();
    for (const VArray* f : seen)
        EXPECT_EQ(f, seen[0]);
    EXPECT_TRUE(is_lab(*seen[0]));

    // Two regions fitted on two threads of a fresh model convert once and
    // fit what the team's loop fits.
    VContourColorModelGlobal by_hand(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    std::thread first([&] { by_hand.estimate_color_model(0); });
    std::thread second([&] { by_hand.estimate_color_model(1); });
    first.join();
    second.join();
    VContourColorModelGlobal by_loop(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    by_loop.estimate_color_models();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(by_hand.inq_model_valid(i));
        EXPECT_TRUE(by_hand.inq_color_features(i) == by_loop.inq_color_features(i));
    }
    EXPECT_TRUE(is_lab(by_hand.inq_color_features()));

    // A conversion asked for by name replaces the waiting one.
    VContourColorModelGlobal plain(strips, {c1, c2}, 5.0, V_COLOR_CONVERT_RGB2LAB);
    plain.convert_image_colorspace(V_COLOR_CONVERT_NONE);
    VArray raw;
    raw.from_vimage(joined, 1.0);
    EXPECT_TRUE(plain.inq_color_features() == raw);
}

namespace {

// Every array a strips model holds after its fits and log-likelihoods, and
// its contour cost.
std::vector<VArray> model_arrays(const std::vector<VImage>& strips, const std::vector<VContour>& contours)
{
    VContourColorModelGlobal model(strips, contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
    model.estimate_color_models();
    model.calculate_log_likelihoods_for_contour_tracing();
    std::vector<VArray> all{model.inq_color_features(), model.inq_cost_function(0, 1, true)};
    for (const std::vector<VArray>* list :
         {&model.inq_distance_images(), &model.inq_region_probability_maps(), &model.inq_classification_regions(),
          &model.inq_log_likelihoods()})
        all.insert(all.end(), list->begin(), list->end());
    for (int i = 0; i < model.inq_no_regions(); ++i) {
        all.push_back(model.inq_region_mask(i));
        all.push_back(model.inq_color_features(i));
    }
    return all;
}

bool same_bytes(const VArray& a, const VArray& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() &&
           std::memcmp(a.inq_data_ptr(), b.inq_data_ptr(), a.inq_no_elements() * sizeof(double)) == 0;
}

}  // namespace

TEST(VContourColorModelGlobalTest, OneContoursMapsAreTheMapFunctionsOwn)
{
    // Maps, masks and bands of a row of strips and of one image, formed in
    // one pass, against the separate map functions and the band's rule.
    const VContour c1 = wave(60, 40.0, 9.0), c2 = wave(50, 45.0, 6.0);
    const std::vector<VImage> strips{two_tone(90, 60, c1, 3), two_tone(90, 50, c2, 4)};
    const VContourColorModelGlobal row(strips, {c1, c2}, 6.0, V_COLOR_CONVERT_NONE);
    const VContourColorModelGlobal one(strips[0], c1, 3.0, V_COLOR_CONVERT_NONE);
    for (const std::pair<const VContourColorModelGlobal*, double>& k :
         {std::make_pair(&row, 24.0), std::make_pair(&one, 30.0)}) {
        const VContourColorModelGlobal& m = *k.first;
        ASSERT_EQ(m.inq_no_regions(), 2);
        const VArray& d = m.inq_distance_images()[0];
        EXPECT_TRUE(same_bytes(m.inq_region_probability_maps()[0], m.estimate_region_probability_map(d, true)));
        EXPECT_TRUE(same_bytes(m.inq_region_probability_maps()[1], m.estimate_region_probability_map(d, false)));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(same_bytes(m.inq_region_mask(i), m.inq_region_probability_maps()[i] > 0.0));
        VArray band(d.inq_no_rows(), d.inq_no_cols());
        for (unsigned p = 0; p < d.inq_no_elements(); ++p)
            band.inq_data_ptr()[p] = std::fabs(d.inq_data_ptr()[p]) < k.second ? 1.0 : 0.0;
        EXPECT_TRUE(same_bytes(m.inq_classification_regions()[0], band));
        EXPECT_TRUE(same_bytes(m.inq_classification_regions()[1], band));
        EXPECT_GT(count_ones(band), 0u);
        EXPECT_LT(count_ones(band), band.inq_no_elements());
    }
    // The row's distances are each strip's own map, side by side.
    const VArray d1 = c1.inq_signed_vertical_distance_image(60, 90), d2 = c2.inq_signed_vertical_distance_image(50, 90);
    const VArray& d = row.inq_distance_images()[0];
    for (unsigned r = 0; r < 90; ++r)
        for (unsigned c = 0; c < 110; ++c)
            ASSERT_EQ(d.inq_new(r, c), c < 60 ? d1.inq_new(r, c) : d2.inq_new(r, c - 60)) << r << " " << c;
}

TEST(VContourColorModelGlobalTest, AModelAfterAnotherGivesTheBytesOfAFreshThread)
{
    // A model's arrays are allocated without being cleared, so they may hold
    // what an ended model left in that memory: after a model of other strips
    // has ended, a model gives the bytes it gives on a thread that never
    // built one.
    std::vector<VImage> strips, others;
    std::vector<VContour> contours, other_contours;
    for (unsigned k = 0; k < 4; ++k) {
        contours.push_back(wave(100, 45.0 + 3 * k, 8.0));
        strips.push_back(two_tone(100, 100, contours.back(), 10 + k));
        other_contours.push_back(wave(100, 60.0 - 4 * k, 12.0));
        others.push_back(two_tone(100, 100, other_contours.back(), 30 + k));
    }
    std::vector<VArray> fresh;
    std::thread([&] { fresh = model_arrays(strips, contours); }).join();
    Messages log;
    const std::vector<VArray> before = model_arrays(others, other_contours);
    const std::vector<VArray> after = model_arrays(strips, contours);
    const std::vector<VArray> again = model_arrays(strips, contours);
    ASSERT_EQ(fresh.size(), after.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(fresh[i].inq_no_elements(), 0u);
        EXPECT_TRUE(same_bytes(fresh[i], after[i]));
        EXPECT_TRUE(same_bytes(fresh[i], again[i]));
    }
    // The other strips did give other maps.
    EXPECT_FALSE(same_bytes(before[2], fresh[2]));
}

TEST(VContourColorModelGlobalTest, RegionsOfEightyPixelsAreFittedSeventyNineAreNot)
{
    // The contour at y = 28.5 of a 30-row image leaves one row below it.
    for (unsigned cols : {80u, 79u}) {
        SCOPED_TRACE(cols);
        const VContour contour = line(cols, 28.5);
        VContourColorModelGlobal model(two_tone(30, cols, contour, 9), contour, 1.0, V_COLOR_CONVERT_NONE);
        EXPECT_EQ(model.inq_region_mask(1).inq_sum_all(), double(cols));
        model.estimate_color_models();
        EXPECT_TRUE(model.inq_model_valid(0));
        EXPECT_EQ(model.inq_model_valid(1), cols == 80);
        model.calculate_log_likelihoods_for_contour_tracing();
        if (cols == 79)
            EXPECT_TRUE(model.inq_log_likelihoods()[1].inq_is_zeros());
        else
            EXPECT_FALSE(model.inq_log_likelihoods()[1].inq_is_zeros());
        // With a region invalid the cost is zero; with both fitted it is not.
        Messages log;
        EXPECT_EQ(model.inq_cost_function(0, 1, true).inq_is_zeros(), cols == 79);
        EXPECT_EQ(log.count(), 0u);
        // Lowering the minimum fits the smaller region too.
        model.min_region_pixels = 79;
        model.estimate_color_model(1);
        EXPECT_TRUE(model.inq_model_valid(1));
    }
}

TEST(VContourColorModelGlobalTest, UnusableInputWarnsAndGivesNothing)
{
    Messages log;
    const VContourColorModelGlobal mismatched(std::vector<VImage>{VImage(10, 10, 3)},
                                              std::vector<VContour>{line(10, 4.5), line(10, 5.5)}, 5.0,
                                              V_COLOR_CONVERT_NONE);
    EXPECT_EQ(mismatched.inq_no_regions(), 0);
    const VContourColorModelGlobal heights({VImage(10, 10, 3), VImage(12, 10, 3)}, {line(10, 4.5), line(10, 5.5)},
                                           5.0, V_COLOR_CONVERT_NONE);
    EXPECT_EQ(heights.inq_no_regions(), 0);
    const VContourColorModelGlobal none(std::vector<VImage>{}, std::vector<VContour>{}, 5.0, V_COLOR_CONVERT_NONE);
    EXPECT_EQ(none.inq_no_regions(), 0);
    const VContourColorModelGlobal width(VImage(10, 10, 3), line(10, 4.5), std::nan(""), V_COLOR_CONVERT_NONE);
    EXPECT_EQ(width.inq_no_regions(), 0);
    EXPECT_EQ(log.count(), 4u);
    EXPECT_TRUE(mismatched.inq_cost_function(0, 1, true).inq_is_empty());

    VContourColorModelGlobal model(VImage(20, 20, 3), line(20, 9.5), 2.0, V_COLOR_CONVERT_NONE);
    EXPECT_TRUE(model.inq_cost_function(0, 2, true).inq_is_empty());
    EXPECT_TRUE(model.inq_region_mask(-1).inq_is_empty());
    model.estimate_color_model(5);
    EXPECT_EQ(model.inq_color_model(3).inq_no_dims(), 0);
    EXPECT_EQ(log.count(), 9u);
}
