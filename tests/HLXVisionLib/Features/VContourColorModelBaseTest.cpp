// The region layout of contour colour models with two, three and more
// contours, the contour updates and region links, the steps of the cost
// after the gradient, copies, and the comparison of region models, checked
// against numpy and scipy.
#include "HLXVisionLib/Features/VContourColorModelBase.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VColorModelGMM.h"
#include "HLXVisionLib/Features/VColorModelMVG.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Vertices sit at every third column plus one at x = cols, so the contour reaches the right edge
// for widths that are not multiples of three: cols = 40 gives 0, 3, ..., 39, 40. The loop stops
// short of cols, so the end vertex is never doubled. An amplitude of 0 gives a straight line at
// y0.
VContour wave(unsigned cols, double y0, double amplitude, double phase)
{
    std::vector<VPoint2D> p;
    for (unsigned c = 0; c < cols; c += 3)
        p.emplace_back(double(c), y0 + amplitude * std::sin(c * 0.13 + phase));
    p.emplace_back(double(cols), y0 + amplitude * std::sin(cols * 0.13 + phase));
    return VContour(p, false);
}

// The position in the vector becomes the contour index. Region i lies between contours i - 1 and
// i, so callers must pass the contours from top to bottom.
VContourVec bundle(const std::vector<VContour>& contours)
{
    VContourVec v;
    v.resize(static_cast<unsigned>(contours.size()));
    for (size_t k = 0; k < contours.size(); ++k)
        v[static_cast<unsigned>(k)] = contours[k];
    return v;
}

// Bands of colour, one per region of the contours (top to bottom), with
// noise.
VImage banded(unsigned rows, unsigned cols, const std::vector<VContour>& contours, unsigned seed)
{
    // One row per region. Since n contours make n + 1 regions, this table serves at most five
    // contours. Rows 1 and 3 are close to each other and row 2 is dark, like two lips around an
    // open mouth.
    static const double colours[6][3] = {{200, 150, 120}, {170, 60, 70}, {40, 20, 30},
                                         {180, 80, 90},   {205, 155, 125}, {90, 200, 90}};
    std::vector<VArray> d;
    for (const VContour& c : contours)
        d.push_back(c.inq_signed_vertical_distance_image(cols, rows));
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 9.0);
    VImage im(rows, cols, 3);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            // The distance is positive above a contour, so the walk steps past each contour the
            // pixel lies on or below. With contours at rows 20 and 40, row 30 has distances -10
            // and 10 and stops at region 1. A pixel exactly on a contour is painted as the region
            // below it.
            unsigned region = 0;
            while (region < d.size() && d[region].inq_new(r, c) <= 0)
                ++region;
            for (unsigned k = 0; k < 3; ++k) {
                // The clamp has to come before the cast, because converting a double outside the
                // range of unsigned char is undefined. The dark region's green of 20 with a
                // deviation of 9 does fall below 0 now and then.
                const double v = std::max(0.0, std::min(255.0, colours[region][k] + noise(gen)));
                *im.inq_data_ptr(r, c, k) = static_cast<unsigned char>(v);
            }
        }
    return im;
}

// Exact comparison without a tolerance, meant for arrays that should come from the same
// arithmetic. Only the element counts are compared before the values, not rows against columns.
bool equal(const VArray& a, const VArray& b)
{
    if (a.inq_no_elements() != b.inq_no_elements())
        return false;
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        if (a.inq_data_ptr()[i] != b.inq_data_ptr()[i])
            return false;
    return true;
}

// numpy's maps and bands of the regions of the given distance images.
const char* const kRegionScript = R"(
w = float(A[0][0, 0])
D = A[1:]
def side(x):
    m = np.zeros_like(x)
    m[x >= w] = 1.0
    mid = (x > 0) & (x < w)
    m[mid] = np.exp((x[mid] - w) / (0.5 * w))
    return m
def between(du, dl):
    m = np.minimum(-du, dl)
    p = np.where(m >= w, 1.0, np.exp((m - w) / (0.5 * w)))
    return np.where((du < 0) & (dl > 0), p, 0.0)
half = max(4 * int(w), 20)
def band(d):
    return ((d > -half) & (d < half)).astype(float)
maps = [side(D[0])] + [between(D[k - 1], D[k]) for k in range(1, len(D))] + [side(-D[-1])]
bands = [band(D[0])] + [np.maximum(band(D[k - 1]), band(D[k])) for k in range(1, len(D))] + [band(D[-1])]
res = []
for m, b in zip(maps, bands):
    res += [m.ravel(), b.ravel()]
out(*res)
)";

// Sends the model's own distance images to the script, so this checks the step from distances to
// maps, bands and masks, not the distances themselves. A failed ASSERT here leaves only this
// helper, and the calling test runs on.
void expect_regions_match_numpy(const VContourColorModelBase& model, double width)
{
    // The script receives nothing but arrays, so the width travels as a 1 x 1 array in front and
    // the distance images start at A[1].
    std::vector<VArray> arrays{VArray(1, 1)};
    arrays[0].inq_data_ptr()[0] = width;
    for (const VArray& d : model.inq_distance_images())
        arrays.push_back(d);
    const arraytest::NumpyResult ref = arraytest::numpy_run(kRegionScript, arrays);
    ASSERT_TRUE(ref.ok) << ref.error;
    const int regions = model.inq_no_regions();
    // The script returns two rows per region, the map at 2i and the band at 2i + 1. The indexing
    // below depends on this order.
    ASSERT_EQ(ref.rows.size(), size_t(2 * regions));
    for (int i = 0; i < regions; ++i) {
        SCOPED_TRACE(i);
        const VArray& map = model.inq_region_probability_maps()[i];
        const VArray& band = model.inq_classification_regions()[i];
        const VArray mask = model.inq_region_mask(i);
        ASSERT_EQ(ref.rows[2 * i].size(), map.inq_no_elements());
        // Mismatches are counted and checked once per region, so a broken map gives one failure
        // instead of thousands.
        unsigned bad_map = 0, bad_band = 0, bad_mask = 0;
        for (unsigned e = 0; e < map.inq_no_elements(); ++e) {
            // Maps get a small tolerance because two exp implementations may differ in the last
            // bits; bands and masks hold just 0 and 1 and must agree exactly. Inside a region the
            // map stays above exp(-2), about 0.135, so "map > 0" marks the region's pixels
            // sharply.
            bad_map += std::fabs(map.inq_data_ptr()[e] - ref.rows[2 * i][e]) > 1e-12;
            bad_band += band.inq_data_ptr()[e] != ref.rows[2 * i + 1][e];
            bad_mask += mask.inq_data_ptr()[e] != (ref.rows[2 * i][e] > 0 ? 1.0 : 0.0);
        }
        EXPECT_EQ(bad_map, 0u);
        EXPECT_EQ(bad_band, 0u);
        EXPECT_EQ(bad_mask, 0u);
    }
}

}  // namespace

TEST(VContourColorModelBaseTest, RegionsOfTwoThreeAndFourContoursMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned rows = 90, cols = 40;
    // The pixel values play no part in this test: maps and bands follow from the contours and the
    // width, and no model is fitted.
    const VImage image(rows, cols, 3);
    struct Case {
        std::vector<VContour> contours;
        double width;
    };
    // The widths reach each branch of the band rule max(4 * int(w), 20): 10 gives 40, 4 gives 16
    // and is raised to 20, and 7.5 is truncated first and gives 28, not 30.
    const std::vector<Case> cases{
        {{wave(cols, 30.0, 4.0, 0.0), wave(cols, 60.0, 5.0, 1.0)}, 10.0},
        {{wave(cols, 20.0, 3.0, 0.0), wave(cols, 45.0, 3.0, 2.0), wave(cols, 70.0, 4.0, 1.0)}, 4.0},
        {{wave(cols, 15.0, 2.0, 0.0), wave(cols, 30.0, 3.0, 1.0), wave(cols, 50.0, 3.0, 2.0),
          wave(cols, 72.0, 2.0, 3.0)},
         7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contours.size());
        VContourColorModelGlobal model(image, bundle(c.contours), c.width, V_COLOR_CONVERT_NONE);
        ASSERT_EQ(model.inq_no_regions(), int(c.contours.size()) + 1);
        // Construction alone fits nothing, so each region starts invalid with its log-likelihoods
        // at zero.
        for (int i = 0; i < model.inq_no_regions(); ++i) {
            EXPECT_FALSE(model.inq_model_valid(i));
            EXPECT_TRUE(model.inq_log_likelihoods()[i].inq_is_zeros());
        }
        expect_regions_match_numpy(model, c.width);
        if (c.contours.size() == 2) {
            // The upper-and-lower constructor builds the same regions.
            VContourColorModelGlobal pair(image, c.contours[0], c.contours[1], c.width, V_COLOR_CONVERT_NONE);
            ASSERT_EQ(pair.inq_no_regions(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(equal(pair.inq_region_probability_maps()[i], model.inq_region_probability_maps()[i]));
                EXPECT_TRUE(equal(pair.inq_classification_regions()[i], model.inq_classification_regions()[i]));
            }
        }
    }
    // Bands of ±40 for w = 10 and ±20 for w = 4 around a straight contour.
    for (const std::pair<double, unsigned>& k : {std::make_pair(10.0, 40u), std::make_pair(4.0, 20u)}) {
        // The half row keeps every pixel off the band's strict limits. With the contour at 100.5
        // and a half height of 40, rows 61 to 140 qualify, which is 80 rows or 2 * 40.
        const VContour upper(VPoint2D(0, 100.5), VPoint2D(cols, 100.5), false);
        const VContour lower(VPoint2D(0, 180.5), VPoint2D(cols, 180.5), false);
        VContourColorModelGlobal pair(VImage(300, cols, 3), upper, lower, k.first, V_COLOR_CONVERT_NONE);
        const VArray& top = pair.inq_classification_regions()[0];
        EXPECT_EQ(top.inq_sum_all(), double(2 * k.second * cols));
        // For a half height of 40, row 61 is 39.5 from the contour and inside, while row 60 is
        // 40.5 away and outside.
        EXPECT_EQ(top.inq_new(100 - k.second + 1, 0), 1.0);
        EXPECT_EQ(top.inq_new(100 - k.second, 0), 0.0);
        // The middle region's band is the union of the bands of both its contours. At 40 they
        // cover rows 61 to 140 and 141 to 220, which just miss each other, so the sum is the full
        // 160 rows. A smaller gap between the contours would make them overlap and break this
        // count.
        EXPECT_EQ(pair.inq_classification_regions()[1].inq_sum_all(), double(4 * k.second * cols));
    }
}

TEST(VContourColorModelBaseTest, OneContourInAListBuildsAsTheOneContourModel)
{
    const VContour c = wave(30, 40.0, 5.0, 0.5);
    const VImage image(80, 30, 3);
    VContourColorModelGlobal single(image, c, 3.0, V_COLOR_CONVERT_NONE);
    VContourColorModelGlobal listed(image, bundle({c}), 3.0, V_COLOR_CONVERT_NONE);
    ASSERT_EQ(listed.inq_no_regions(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(equal(single.inq_region_probability_maps()[i], listed.inq_region_probability_maps()[i]));
        EXPECT_TRUE(equal(single.inq_classification_regions()[i], listed.inq_classification_regions()[i]));
    }
    // ±10 w = ±30 rows around the contour.
    EXPECT_GT(listed.inq_classification_regions()[0].inq_sum_all(), 59.0 * 30);
    // The collector has to exist before the constructor runs, since the message for an empty
    // contour list is raised there.
    Messages log;
    VContourColorModelGlobal none(image, VContourVec(), 3.0, V_COLOR_CONVERT_NONE);
    EXPECT_EQ(none.inq_no_regions(), 0);
    EXPECT_EQ(log.count(), 1u);
}

TEST(VContourColorModelBaseTest, UpdateContourInvalidatesJustItsNeighbours)
{
    // The contours lie about 20 rows apart with amplitudes of at most 3, so they keep their order
    // and every region keeps plenty of pixels, also after the moves below.
    const unsigned rows = 100, cols = 48;
    const std::vector<VContour> contours{wave(cols, 18.0, 2.0, 0.0), wave(cols, 38.0, 3.0, 1.0),
                                         wave(cols, 60.0, 3.0, 2.0), wave(cols, 80.0, 2.0, 3.0)};
    const VImage image = banded(rows, cols, contours, 11);
    VContourColorModelGlobal model(image, bundle(contours), 4.0, V_COLOR_CONVERT_NONE);
    model.min_region_pixels = 20;
    model.estimate_color_models();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(model.inq_model_valid(i)) << i;

    // An installed Gaussian far from region 3's colours is used as given.
    VProbModelMVarGauss far;
    VArray mean(3, 1);
    mean.inq_data_ptr()[0] = mean.inq_data_ptr()[1] = mean.inq_data_ptr()[2] = 10.0;
    far.set_mean(mean);
    // A variance of 25 is a deviation of 5 per channel. Region 3 is painted with a red of 180,
    // which is 34 deviations from the mean of 10, so a model refitted on its pixels cannot be
    // mistaken for this one.
    far.set_covariance(VArray::eye_array(3) * 25.0);
    const VColorModelMVG installed(far);
    model.set_color_model(3, &installed);
    VArray out(rows, cols);
    const VArray mask = model.inq_region_mask(3);
    model.calculate_log_likelihood(3, mask, &out);
    // Finds the first pixel of region 3. The search has no upper bound and relies on the mask
    // having at least one set element.
    unsigned p = 0;
    while (mask.inq_data_ptr()[p] == 0.0)
        ++p;
    VArray x(3, 1);
    // Features are stored plane by plane, so channel k of pixel p lies k * rows * cols elements
    // after its first channel. Here a plane has 4800 elements.
    for (unsigned k = 0; k < 3; ++k)
        x.inq_data_ptr()[k] = model.inq_color_features().inq_data_ptr()[p + k * rows * cols];
    EXPECT_EQ(out.inq_data_ptr()[p], far.inq_one_log_prob(x));

    // Moving contour 1 invalidates regions 1 and 2 only; the installed
    // model of region 3 stays.
    const VContour moved = wave(cols, 42.0, 3.0, 0.3);
    // Contour k borders regions k and k + 1. The new course, 42 plus or minus 3, still lies
    // between contours 0 and 2.
    model.update_contour(1, moved);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model.inq_model_valid(i), i != 1 && i != 2) << i;
    // A model built from the moved contours is the reference: an update in place must leave
    // exactly the arrays that a new construction gives, in the untouched regions too.
    std::vector<VContour> after = contours;
    after[1] = moved;
    VContourColorModelGlobal fresh(image, bundle(after), 4.0, V_COLOR_CONVERT_NONE);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(equal(model.inq_region_probability_maps()[i], fresh.inq_region_probability_maps()[i])) << i;
        EXPECT_TRUE(equal(model.inq_classification_regions()[i], fresh.inq_classification_regions()[i])) << i;
        EXPECT_TRUE(equal(model.inq_region_mask(i), fresh.inq_region_mask(i))) << i;
    }
    model.calculate_log_likelihood(3, mask, &out);
    EXPECT_EQ(out.inq_data_ptr()[p], far.inq_one_log_prob(x));

    // Moving contour 2 (region 3's upper contour) makes the next call refit
    // the installed model on region 3's pixels.
    model.update_contour(2, wave(cols, 61.0, 3.0, 2.0));
    EXPECT_FALSE(model.inq_model_valid(3));
    model.calculate_log_likelihood(3, model.inq_region_mask(3), &out);
    ASSERT_TRUE(model.inq_model_valid(3));
    // The parameters of a Gaussian begin with its mean, so element 0 is the red mean.
    const VArray params = model.inq_color_features(3);
    EXPECT_GT(params.inq_data_ptr()[0], 100.0);  // region 3's red, not 10

    // The last contour moved: regions 3 and 4.
    model.estimate_color_models();
    model.update_contour(3, wave(cols, 84.0, 2.0, 3.0));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model.inq_model_valid(i), i < 3) << i;
}

TEST(VContourColorModelBaseTest, LinkedRegionsShareTheClippedSum)
{
    const unsigned rows = 80, cols = 20;
    const std::vector<VContour> contours{wave(cols, 20.0, 2.0, 0.0), wave(cols, 40.0, 2.0, 1.0),
                                         wave(cols, 60.0, 2.0, 2.0)};
    VContourColorModelGlobal model(VImage(rows, cols, 3), bundle(contours), 6.0, V_COLOR_CONVERT_NONE);
    // A copy, not a reference, because link_regions overwrites the model's maps and the checks
    // need the values from before.
    const std::vector<VArray> maps = model.inq_region_probability_maps();
    model.link_regions(0, 3);
    // Linking a region with itself adds its map to itself, which shows that the sum is formed from
    // the old values and then clipped at 1.
    model.link_regions(1, 1);
    for (unsigned e = 0; e < rows * cols; ++e) {
        const double s = std::min(1.0, maps[0].inq_data_ptr()[e] + maps[3].inq_data_ptr()[e]);
        const double twice = std::min(1.0, 2.0 * maps[1].inq_data_ptr()[e]);
        ASSERT_EQ(model.inq_region_probability_maps()[0].inq_data_ptr()[e], s);
        ASSERT_EQ(model.inq_region_probability_maps()[3].inq_data_ptr()[e], s);
        ASSERT_EQ(model.inq_region_mask(3).inq_data_ptr()[e], s > 0 ? 1.0 : 0.0);
        ASSERT_EQ(model.inq_region_probability_maps()[1].inq_data_ptr()[e], twice);
        ASSERT_EQ(model.inq_region_probability_maps()[2].inq_data_ptr()[e], maps[2].inq_data_ptr()[e]);
    }
    // Somewhere the doubled map lies strictly between its old value and 1.
    bool doubled = false;
    for (unsigned e = 0; e < rows * cols; ++e) {
        const double m = maps[1].inq_data_ptr()[e];
        // With w = 6, a pixel one row inside region 1 has exp((1 - 6) / 3), about 0.189, and
        // becomes 0.378. Without such a pixel the checks above could pass on maps holding only 0
        // and 1.
        doubled |= m > 0 && m < 0.5 && model.inq_region_probability_maps()[1].inq_data_ptr()[e] == 2 * m;
    }
    EXPECT_TRUE(doubled);
}

TEST(VContourColorModelBaseTest, CostStepsAfterTheGradientMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned rows = 12, cols = 9;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    VArray g(rows, cols), band(rows, cols), la(rows, cols), lb(rows, cols);
    // The gradient takes both signs because the cost uses its magnitude, and every fifth pixel is
    // outside the band. There the product is 0, so the cost equals the maximum. Log-likelihoods
    // near -12 make exp times 100000 about 0.6, which keeps the weighted cost well away from zero.
    for (unsigned e = 0; e < rows * cols; ++e) {
        g.inq_data_ptr()[e] = 3.0 * u(gen);
        band.inq_data_ptr()[e] = (e % 5) != 0 ? 1.0 : 0.0;
        la.inq_data_ptr()[e] = -12.0 + 4.0 * u(gen);
        lb.inq_data_ptr()[e] = -13.0 + 4.0 * u(gen);
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
G, B, la, lb = A
K = 10 * np.abs(G * B)
W = 100000 * np.abs(G * B) * (np.exp(la) + np.exp(lb))
out((K.max() - K).ravel(), (W.max() - W).ravel())
)",
                                                            {g, band, la, lb});
    ASSERT_TRUE(ref.ok) << ref.error;
    for (bool weighted : {false, true}) {
        SCOPED_TRACE(weighted);
        const VArray cost = VContourColorModelBase::cost_from_gradient(g, band, la, lb, weighted);
        // The script puts out the unweighted cost first and the weighted one second.
        const std::vector<double>& want = ref.rows[weighted ? 1 : 0];
        ASSERT_EQ(cost.inq_no_elements(), want.size());
        double largest = 0;
        for (unsigned e = 0; e < rows * cols; ++e) {
            EXPECT_NEAR(cost.inq_data_ptr()[e], want[e], 1e-9 * (1 + std::fabs(want[e])));
            largest = std::max(largest, cost.inq_data_ptr()[e]);
        }
        EXPECT_GT(largest, 0.0);
    }
    Messages log;
    // A band of another shape than the gradient gives an empty array and one message.
    EXPECT_TRUE(VContourColorModelBase::cost_from_gradient(g, VArray(3, 3), la, lb, false).inq_is_empty());
    EXPECT_EQ(log.count(), 1u);
}

TEST(VContourColorModelBaseTest, CopiesOwnTheirModels)
{
    const unsigned rows = 60, cols = 30;
    const std::vector<VContour> contours{wave(cols, 20.0, 2.0, 0.0), wave(cols, 40.0, 2.0, 1.0)};
    VContourColorModelGlobal model(banded(rows, cols, contours, 2), bundle(contours), 3.0, V_COLOR_CONVERT_NONE);
    model.estimate_color_models();
    const VArray fitted = model.inq_color_features(1);
    VContourColorModelGlobal copy(model);
    // The target starts with another image size, width and number of regions, so the assignment
    // has to replace everything it held, not just the models.
    VContourColorModelGlobal assigned(VImage(10, 10, 3), wave(10, 5.0, 1.0, 0.0), 2.0, V_COLOR_CONVERT_NONE);
    assigned = model;
    const std::unique_ptr<VContourColorModelBase> cloned = model.clone();
    EXPECT_EQ(assigned.inq_no_regions(), 3);
    // Different addresses show that each copy holds its own model object; the replacement below
    // then shows that changing one leaves the others alone.
    EXPECT_NE(&copy.inq_color_model(1), &model.inq_color_model(1));
    EXPECT_NE(&assigned.inq_color_model(1), &model.inq_color_model(1));

    VProbModelMVarGauss other;
    VArray mean(3, 1);
    other.set_mean(mean);
    other.set_covariance(VArray::eye_array(3));
    const VColorModelMVG replacement(other);
    model.set_color_model(1, &replacement);
    EXPECT_EQ(model.inq_color_features(1).inq_data_ptr()[0], 0.0);
    // Plain pointers for the loop only; cloned keeps ownership and has to outlive the vector.
    const std::vector<const VContourColorModelBase*> others{&copy, &assigned, cloned.get()};
    for (const VContourColorModelBase* m : others) {
        EXPECT_TRUE(equal(m->inq_color_features(1), fitted));
        EXPECT_TRUE(m->inq_model_valid(1));
    }
    Messages log;
    // A null model is refused with one message and the installed one stays, so the mean read
    // afterwards is still 0.
    model.set_color_model(1, nullptr);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(model.inq_color_features(1).inq_data_ptr()[0], 0.0);
}

TEST(VContourColorModelBaseTest, RegionComparisonMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned rows = 90, cols = 50;
    const std::vector<VContour> contours{wave(cols, 20.0, 2.0, 0.0), wave(cols, 38.0, 3.0, 1.0),
                                         wave(cols, 55.0, 3.0, 2.0), wave(cols, 72.0, 2.0, 3.0)};
    const VImage image = banded(rows, cols, contours, 21);
    VContourColorModelGlobal model(image, bundle(contours), 4.0, V_COLOR_CONVERT_NONE);
    model.estimate_color_models();
    std::vector<double> mine;
    for (int i = 0; i < 5; ++i)
        mine.push_back(model.compare_region_models(i));

    // The script slices the image into three blocks of rows, one per channel. The image stores its
    // planes one after another, so a straight element copy gives that layout.
    VArray layers(3 * rows, cols);
    for (unsigned i = 0; i < 3 * rows * cols; ++i)
        layers.inq_data_ptr()[i] = image.inq_data_ptr()[i];
    std::vector<VArray> arrays{layers};
    for (const VArray& m : model.inq_region_probability_maps())
        arrays.push_back(m);
    // The reference fits each region's Gaussian with the map as weights and 1e-4 added to the
    // diagonal. The score is the weighted mean of the region's own log density minus that of its
    // better neighbour at each pixel. The first and last regions have just one neighbour.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
maps = A[1:]
R = maps[0].shape[0]
X = np.stack([A[0][k * R:(k + 1) * R] for k in range(3)], axis=-1)
models = []
for m in maps:
    sel = m > 0
    mu = np.average(X[sel], axis=0, weights=m[sel])
    cov = np.cov(X[sel].T, aweights=m[sel]) + 1e-4 * np.eye(3)
    models.append(multivariate_normal(mu, cov))
res = []
for i, m in enumerate(maps):
    sel = m > 0
    own = models[i].logpdf(X[sel])
    near = [models[j].logpdf(X[sel]) for j in (i - 1, i + 1) if 0 <= j < len(maps)]
    best = np.maximum.reduce(near)
    res.append(np.sum((own - best) * m[sel]) / np.sum(m[sel]))
out(np.array(res))
)",
                                                            arrays);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows[0].size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(mine[i], ref.rows[0][i], 1e-7 * (1 + std::fabs(ref.rows[0][i]))) << i;
    // The dark opening explains itself far better than the lips around it.
    EXPECT_GT(mine[2], 1.0);

    // An empty region compares as 0.
    VContourColorModelGlobal flat(VImage(30, 10, 3), bundle({wave(10, 10.0, 0.0, 0.0), wave(10, 10.0, 0.0, 0.0)}),
                                  2.0, V_COLOR_CONVERT_NONE);
    EXPECT_EQ(flat.compare_region_models(1), 0.0);
}

TEST(VContourColorModelBaseTest, DiscriminativeColourSpaceSeparatesTheClasses)
{
    const unsigned rows = 80, cols = 40;
    const std::vector<VContour> contours{wave(cols, 20.0, 2.0, 0.0), wave(cols, 38.0, 3.0, 1.0),
                                         wave(cols, 55.0, 3.0, 2.0), wave(cols, 70.0, 2.0, 3.0)};
    VContourColorModelGlobal model(banded(rows, cols, contours, 8), bundle(contours), 3.0, V_COLOR_CONVERT_RGB2LAB);
    // The two classes are lists of region indices: regions 1 and 3, the similar colours, against
    // region 2, the dark one.
    VArray first(2, 1), second(1, 1);
    first.inq_data_ptr()[0] = 1;
    first.inq_data_ptr()[1] = 3;
    second.inq_data_ptr()[0] = 2;
    ASSERT_TRUE(model.convert_to_discriminative_colorspace(first, second));
    const VArray& f = model.inq_color_features();
    ASSERT_EQ(f.inq_no_layers(), 2u);
    ASSERT_EQ(f.inq_no_rows(), rows);
    ASSERT_EQ(f.inq_no_cols(), cols);
    // Fisher ratio of the two classes along the first channel.
    const VArray lips = model.inq_pixels_in_region(1), mouth = model.inq_pixels_in_region(2);
    ASSERT_EQ(lips.inq_no_rows(), 2u);
    // Returns the mean and the variance of the first channel, the variance as the mean square
    // minus the squared mean. It needs at least one column.
    auto stats = [](const VArray& a) {
        double s = 0, q = 0;
        const unsigned n = a.inq_no_cols();
        for (unsigned c = 0; c < n; ++c) {
            const double v = *a.inq_data_ptr(0, c);
            s += v;
            q += v * v;
        }
        return std::make_pair(s / n, q / n - (s / n) * (s / n));
    };
    const auto a = stats(lips), b = stats(mouth);
    // The squared distance of the means over the summed variances. With unit variances, a ratio of
    // 10 asks for means more than 4.47 apart.
    EXPECT_GT((a.first - b.first) * (a.first - b.first) / (a.second + b.second), 10.0);
    // Models fitted after the conversion take the dimension of the new features, two instead of
    // three.
    model.estimate_color_models();
    EXPECT_EQ(model.inq_color_model(2).inq_no_dims(), 2);
}

TEST(VContourColorModelBaseTest, OpenMouthOfTheAstronautMatchesNumpyAndScipy)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!(path.empty() || !arraytest::have_numpy()), "astronaut.png or numpy not installed");
    // A 70 x 50 crop at (190, 120) around the smiling mouth; the four lip
    // contours were marked by eye on the picture (upper lip top, upper lip
    // and teeth, teeth and lower lip, lower lip bottom), meeting at the
    // corners near columns 12 and 54.
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const unsigned rows = 50, cols = 70, x0 = 190, y0 = 120;
    VImage crop(rows, cols, 3);
    // OpenCV loads pixels as blue, green, red, so index 2 - k puts red into channel 0. The crop's
    // column goes with x0 and its row with y0.
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            for (unsigned k = 0; k < 3; ++k)
                *crop.inq_data_ptr(r, c, k) = bgr.at<cv::Vec3b>(int(y0 + r), int(x0 + c))[2 - k];
    auto marked = [](const std::vector<std::pair<double, double>>& pts) {
        std::vector<VPoint2D> p;
        for (const auto& q : pts)
            p.emplace_back(q.first, q.second);
        return VContour(p, false);
    };
    // Outside the mouth the four lines run on about half a row apart instead of meeting, which
    // keeps them in order over the full width. There the inner regions get at most one pixel per
    // column.
    const std::vector<VContour> lips{
        marked({{0, 21.0}, {12, 20.0}, {20, 18.5}, {35, 18.5}, {45, 19.0}, {54, 20.0}, {70, 21.0}}),
        marked({{0, 21.5}, {12, 20.5}, {20, 21.5}, {35, 22.0}, {45, 21.5}, {54, 20.5}, {70, 21.5}}),
        marked({{0, 22.0}, {12, 21.0}, {20, 25.0}, {35, 27.0}, {45, 26.0}, {54, 21.5}, {70, 22.0}}),
        marked({{0, 22.5}, {12, 21.5}, {20, 30.0}, {35, 33.0}, {45, 31.0}, {54, 22.0}, {70, 22.5}}),
    };
    VContourColorModelGlobal model(crop, bundle(lips), 2.0, V_COLOR_CONVERT_NONE);
    // The upper lip is at most 3.5 rows thick, so its region is small, and a region with fewer
    // pixels than this minimum stays without a model.
    model.min_region_pixels = 20;
    model.estimate_color_models();
    model.calculate_log_likelihoods_for_contour_tracing();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(model.inq_model_valid(i)) << i;
    const double opening = model.compare_region_models(2);

    VArray layers(3 * rows, cols);
    for (unsigned i = 0; i < 3 * rows * cols; ++i)
        layers.inq_data_ptr()[i] = crop.inq_data_ptr()[i];
    std::vector<VArray> arrays{layers};
    // Maps and bands alternate behind the image: region i has its map at A[1 + 2i] and its band at
    // A[2 + 2i]. That is why the script reads the opening's map, region 2, from A[5].
    for (int i = 0; i < 5; ++i) {
        arrays.push_back(model.inq_region_probability_maps()[i]);
        arrays.push_back(model.inq_classification_regions()[i]);
    }
    // The covariance is written out here with its correction for weights, S * S / (S * S - sum of
    // squared weights), S being the sum of the weights. For n weights of 1 this is n / (n - 1),
    // the usual unbiased factor. Log densities outside the band are set to 0, as in the model's
    // arrays.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
R = A[1].shape[0]
X = np.stack([A[0][k * R:(k + 1) * R] for k in range(3)], axis=-1)
res = []
models = []
for i in range(5):
    m, b = A[1 + 2 * i], A[2 + 2 * i]
    sel = m > 0
    mu = np.average(X[sel], axis=0, weights=m[sel])
    diff = X[sel] - mu
    wt = m[sel]
    cov = (diff * wt[:, None]).T @ diff / wt.sum() * (wt.sum() ** 2 / (wt.sum() ** 2 - (wt ** 2).sum())) + 1e-4 * np.eye(3)
    g = multivariate_normal(mu, cov)
    models.append(g)
    ll = np.where(b > 0, g.logpdf(X), 0.0)
    res += [mu, cov.ravel(), ll.ravel()]
m = A[5]
sel = m > 0
best = np.maximum(models[1].logpdf(X[sel]), models[3].logpdf(X[sel]))
res.append([np.sum((models[2].logpdf(X[sel]) - best) * m[sel]) / m[sel].sum()])
out(*res)
)",
                                                            arrays);
    ASSERT_TRUE(ref.ok) << ref.error;
    // Mean, covariance and log-likelihoods for each of five regions make 15 rows, and the
    // comparison value of the opening follows as row 15.
    ASSERT_EQ(ref.rows.size(), 16u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The models that estimate_color_models fits here are Gaussians, and the cast gives access
        // to their mean and covariance.
        const auto* mvg = dynamic_cast<const VColorModelMVG*>(&model.inq_color_model(i));
        ASSERT_NE(mvg, nullptr);
        const VArray& mean = mvg->inq_gaussian().inq_mean();
        const VArray cov = mvg->inq_gaussian().inq_full_covariance();
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_NEAR(mean.inq_data_ptr()[k], ref.rows[3 * i][k], 1e-9);
        for (unsigned k = 0; k < 9; ++k)
            EXPECT_NEAR(cov.inq_data_ptr()[k], ref.rows[3 * i + 1][k], 1e-9 * (1 + std::fabs(ref.rows[3 * i + 1][k])));
        const VArray& ll = model.inq_log_likelihoods()[i];
        unsigned bad = 0;
        for (unsigned e = 0; e < rows * cols; ++e)
            bad += std::fabs(ll.inq_data_ptr()[e] - ref.rows[3 * i + 2][e]) > 1e-9 * (1 + std::fabs(ref.rows[3 * i + 2][e]));
        EXPECT_EQ(bad, 0u);
    }
    EXPECT_NEAR(opening, ref.rows[15][0], 1e-9 * (1 + std::fabs(ref.rows[15][0])));
    EXPECT_GT(opening, 0.0);
}

TEST(VContourColorModelBaseTest, InstalledMixturesAreUsedThenRefittedAfterAMove)
{
    const unsigned rows = 80, cols = 40;
    const std::vector<VContour> contours{wave(cols, 25.0, 2.0, 0.0), wave(cols, 50.0, 2.0, 1.0)};
    const VImage image = banded(rows, cols, contours, 17);
    VContourColorModelGlobal model(image, bundle(contours), 3.0, V_COLOR_CONVERT_NONE);
    VProbModelMixGauss mixture;
    ASSERT_TRUE(mixture.fit_ml(model.inq_pixels_in_region(0), 2, V_GAUSS_FULL));
    const VColorModelGMM skin(mixture);
    model.set_color_model(1, &skin);  // the wrong region's mixture, on purpose
    ASSERT_TRUE(model.inq_model_valid(1));
    // The argument is a contour index, so this call serves regions 1 and 2. Region 1 is valid
    // through the installation and used as it is; region 2 has no fit yet and gets one.
    model.calculate_log_likelihoods_for_contour_tracing(1);
    const VArray& ll = model.inq_log_likelihoods()[1];
    const VArray& band = model.inq_classification_regions()[1];
    unsigned bad = 0, checked = 0;
    VArray x(3, 1);
    for (unsigned p = 0; p < rows * cols; ++p) {
        // Log-likelihoods are compared only inside the band, where the call evaluates them.
        if (band.inq_data_ptr()[p] == 0.0)
            continue;
        for (unsigned k = 0; k < 3; ++k)
            x.inq_data_ptr()[k] = model.inq_color_features().inq_data_ptr()[p + k * rows * cols];
        bad += ll.inq_data_ptr()[p] != skin.inq_one_log_prob(x);
        ++checked;
    }
    // Without this check an empty band would let the comparison pass with nothing compared.
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(bad, 0u);
    // Region 2 was fitted by the call as well.
    EXPECT_TRUE(model.inq_model_valid(2));
    // The installed object is a clone: the caller's stays as it was.
    EXPECT_NE(&model.inq_color_model(1), static_cast<const VColorModelBase*>(&skin));

    // After its lower contour moves, region 1 refits the mixture it holds on
    // its own pixels: two components around the lip colour (red near 170).
    model.update_contour(1, wave(cols, 47.0, 2.0, 1.0));
    model.calculate_log_likelihoods_for_contour_tracing(1);
    ASSERT_TRUE(model.inq_model_valid(1));
    const VArray params = model.inq_color_features(1);
    // Two components with three channel means each; element 3 * k is the red mean of component k.
    ASSERT_EQ(params.inq_no_elements(), 6u);
    for (unsigned k = 0; k < 2; ++k)
        EXPECT_NEAR(params.inq_data_ptr()[3 * k], 170.0, 15.0) << k;
    // The caller's mixture still has its red near 200, the colour of region 0 it was fitted on, so
    // the refit changed only the model's own clone.
    EXPECT_NEAR(skin.inq_model_parameters().inq_data_ptr()[0], 200.0, 15.0);
}
