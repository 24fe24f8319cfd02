/*
 * Builds swatch models from drawn skin regions and checks them against a Python reference script
 * and against properties worked out by hand. Regions go in through add_region(), which puts their
 * swatches in the first region's order, and build() then turns them into a mean, modes and three
 * sliders. The reference script is given the regions as the builder holds them, after alignment,
 * so the alignment has a test of its own. Refused input has to give exactly one message and leave
 * the builder's region count, or an emptied model, behind.
 */
#include "tools/swatch_model/SwatchModelBuilder.h"

#include "ImagingCore/SwatchModel.h"
#include "ImagingCore/SwatchModelSliderAverage.h"
#include "ImagingCore/SwatchModelSliderTarget.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/tools/swatch_model/SwatchModelToolTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using SwatchModelTool::SwatchModelBuilder;

namespace {

// A drawn skin region of n swatches: a skin colour made lighter or darker
// and warmer or cooler per region, a ramp of shades inside it and a little
// noise; the swatches come in a shuffled order.
ZShortVectorN drawn_region(std::mt19937* rng, int n)
{
    // One draw of lightness and one of warmth serve the whole region, so regions differ as a whole
    // while the noise differs per value. Warmth lowers the first component and raises the third.
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double light = 40.0 * uniform(*rng), warm = 12.0 * uniform(*rng);
    std::vector<std::array<int, 3>> swatches;
    for (int i = 0; i < n; ++i) {
        // The ramp starts at -30 and stops one step short of 30: for 8 swatches it runs from -30
        // to 22.5 in steps of 7.5. The brightest third component can reach 190 + 12 + 40 + 22.5 +
        // 4 = 268.5, which is why the values are clamped.
        const double shade = 60.0 * i / n - 30.0;
        std::array<int, 3> s;
        const double base[3] = {110.0 - warm, 140.0, 190.0 + warm};
        for (int h = 0; h < 3; ++h)
            s[static_cast<size_t>(h)] =
                std::clamp(static_cast<int>(std::lround(base[h] + light + shade + 4.0 * uniform(*rng))), 0, 255);
        swatches.push_back(s);
    }
    // The shuffle hides the ramp's order, which gives the builder's alignment something to undo.
    std::shuffle(swatches.begin(), swatches.end(), *rng);
    ZShortVectorN v(3 * n);
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < 3; ++h)
            v[3 * i + h] = static_cast<short>(swatches[static_cast<size_t>(i)][static_cast<size_t>(h)]);
    return v;
}

// Sorting makes two regions comparable whatever their order. Repeated swatches stay in the list,
// so one that was lost or doubled shows up as a difference.
std::vector<std::array<int, 3>> sorted_swatches(const ZShortVectorN& v)
{
    std::vector<std::array<int, 3>> out;
    for (int i = 0; i < v.inq_size() / 3; ++i)
        out.push_back({v[3 * i], v[3 * i + 1], v[3 * i + 2]});
    std::sort(out.begin(), out.end());
    return out;
}

// The correlation of the swatches' luminances, swatch for swatch.
double shade_correlation(const ZShortVectorN& a, const ZShortVectorN& b)
{
    // Both regions must have the same number of swatches, as the count is taken from the first,
    // and both must vary in shade, or the final division is by zero. The weights 1, 6 and 3 are
    // not divided by 10, since scale does not change a correlation.
    const int n = a.inq_size() / 3;
    std::vector<double> la, lb;
    for (int i = 0; i < n; ++i) {
        la.push_back(a[3 * i] + 6.0 * a[3 * i + 1] + 3.0 * a[3 * i + 2]);
        lb.push_back(b[3 * i] + 6.0 * b[3 * i + 1] + 3.0 * b[3 * i + 2]);
    }
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < n; ++i) {
        ma += la[static_cast<size_t>(i)] / n;
        mb += lb[static_cast<size_t>(i)] / n;
    }
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (int i = 0; i < n; ++i) {
        const double da = la[static_cast<size_t>(i)] - ma, db = lb[static_cast<size_t>(i)] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(SwatchModelBuilder, ModelAgainstNumpysSvd)
{
    std::mt19937 rng(115);
    SwatchModelBuilder builder;
    // Nine regions of 24 values each; with the mean taken out they can span at most eight modes,
    // so the four compared here are not all there could be.
    const int regions = 9, n = 8;
    for (int i = 0; i < regions; ++i)
        ASSERT_TRUE(builder.add_region(drawn_region(&rng, n)));
    SwatchModel model;
    ASSERT_TRUE(builder.build(&model));

    QTemporaryDir dir;
    const std::string in = dir.filePath("regions.txt").toStdString(), out = dir.filePath("ref.txt").toStdString();
    {
        std::ofstream f(in);
        for (int i = 0; i < regions; ++i) {
            // The values are whole numbers, so nothing is lost by writing them as text, and the
            // script starts from exactly the numbers build() used.
            for (int j = 0; j < 3 * n; ++j)
                f << builder.inq_region(i)[j] << " ";
            f << "\n";
        }
    }
    std::string error;
    ASSERT_TRUE(swatchtooltest::run_script("swatch_model_builder_reference.py",
                                           {QString::fromStdString(in), "4", QString::fromStdString(out)}, &error))
        << error;
    const swatchtooltest::KeywordLines ref = swatchtooltest::read_keyword_lines(out);
    // The second number of the "modes" line is the mode count. build() is given no count here, yet
    // must arrive at the same four.
    const std::vector<double>& shape = ref.numbers.at("modes").at(0);
    ASSERT_EQ(shape.size(), 2u);
    const int k = static_cast<int>(shape[1]);
    ASSERT_EQ(k, 4);
    ASSERT_EQ(model.inq_no_models(), 1);
    ASSERT_EQ(model.inq_n_modes(0), k);

    const std::vector<double>& mean = ref.numbers.at("mean").at(0);
    const std::vector<double>& values = ref.numbers.at("values").at(0);
    ASSERT_EQ(mean.size(), static_cast<size_t>(3 * n));
    ASSERT_EQ(values.size(), static_cast<size_t>(3 * n * k));
    // The modes are stored row by row, so value i of mode j is at i * k + j. An SVD leaves each
    // mode's sign open, and the values are compared as they are, so the builder and the script
    // must choose signs by the same rule.
    for (int i = 0; i < 3 * n; ++i) {
        EXPECT_NEAR(model.inq_mean(0)[i], mean[static_cast<size_t>(i)], 1e-9) << i;
        EXPECT_EQ(model.inq_align_vector(0)[i], builder.inq_region(0)[i]) << i;
        for (int j = 0; j < k; ++j)
            EXPECT_NEAR(model.inq_mode_matrix(0)(i, j), values[static_cast<size_t>(i * k + j)], 1e-9) << i << " " << j;
    }

    // The sliders: Even tone with its defaults; Fair and Tan at the lighter
    // and darker halves' mean coefficients, identity transforms.
    EXPECT_EQ(model.inq_slider_names(), (QStringList{"Even tone", "Fair", "Tan"}));
    // The cast gives null for a slider of another kind, and the assertion stops the test before
    // the pointer is used.
    const auto* even = dynamic_cast<const SwatchModelSliderAverage*>(model.inq_slider(0));
    ASSERT_NE(even, nullptr);
    EXPECT_EQ(even->inq_limit(), 2.5);
    EXPECT_EQ(even->inq_falloff(), 0.1);
    const char* halves[2] = {"lighter", "darker"};
    // The lighter half goes with slider 1, Fair, and the darker half with slider 2, Tan.
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(halves[t]);
        const auto* slider = dynamic_cast<const SwatchModelSliderTarget*>(model.inq_slider(1 + t));
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->inq_no_targets(), 1);
        EXPECT_TRUE(slider->inq_after_correction());
        const std::vector<double>& target = ref.numbers.at(halves[t]).at(0);
        ASSERT_EQ(target.size(), static_cast<size_t>(k));
        for (int j = 0; j < k; ++j)
            EXPECT_NEAR(slider->inq_target(0)[j], target[static_cast<size_t>(j)], 1e-9) << j;
        // Identity transforms: at full strength a coefficient vector at the
        // target stays there.
        ZVector at(k);
        for (int j = 0; j < k; ++j)
            at[j] = target[static_cast<size_t>(j)];
        // apply() changes the vector it is given, so it works on a copy and the target stays at
        // hand for the comparison.
        ZVector moved(at);
        slider->apply(1.0, moved);
        for (int j = 0; j < k; ++j)
            EXPECT_NEAR(moved[j], at[j], 1e-12) << j;
    }
}

TEST(SwatchModelBuilder, AlignedRegionsKeepTheirSwatches)
{
    std::mt19937 rng(7);
    SwatchModelBuilder builder;
    std::vector<ZShortVectorN> given;
    for (int i = 0; i < 5; ++i) {
        given.push_back(drawn_region(&rng, 16));
        ASSERT_TRUE(builder.add_region(given.back()));
    }
    ASSERT_EQ(builder.inq_no_regions(), 5);
    // Sixteen swatches make 48 values. The first region sets the order for the others and so must
    // come back exactly as it was given.
    for (int j = 0; j < 48; ++j)
        EXPECT_EQ(builder.inq_region(0)[j], given[0][j]) << j;
    // The others are the same swatches in another order. The regions are
    // ramps of shades: put in the first region's order, swatch i is of much
    // the same shade in every region.
    for (int i = 1; i < 5; ++i) {
        // The sorted lists show that no swatch was changed, the correlation that the order is
        // right. It cannot be expected to reach 1: neighbouring shades are 60 / 16 = 3.75 apart
        // while the noise goes up to 4 either way, so close swatches may change places.
        SCOPED_TRACE(i);
        EXPECT_EQ(sorted_swatches(builder.inq_region(i)), sorted_swatches(given[static_cast<size_t>(i)]));
        EXPECT_GT(shade_correlation(builder.inq_region(i), builder.inq_region(0)), 0.95);
    }
}

TEST(SwatchModelBuilder, RegionsThatDoNotFitAreRefused)
{
    std::mt19937 rng(3);
    SwatchModelBuilder builder;
    ASSERT_TRUE(builder.add_region(drawn_region(&rng, 8)));
    // The region already added fixes the size at 8 swatches. Ten values are not a whole number of
    // swatches, and nine swatches are whole but of another size.
    const ZShortVectorN none, ten(10), other = drawn_region(&rng, 9);
    struct Case {
        const char* what;
        const ZShortVectorN* v;
    };
    const Case cases[] = {{"no swatches", &none}, {"ten values", &ten}, {"nine swatches after eight", &other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh collector for each case, so the count of one belongs to that case alone.
        visiontest::Messages messages;
        EXPECT_FALSE(builder.add_region(*c.v));
        EXPECT_EQ(messages.count(), 1u);
        EXPECT_EQ(builder.inq_no_regions(), 1);
    }
}

TEST(SwatchModelBuilder, ModelsThatCannotBeMadeLeaveTheModelEmpty)
{
    std::mt19937 rng(5);
    const ZShortVectorN one = drawn_region(&rng, 8);
    // Both levels fit in a short, whose largest value is 32767.
    ZShortVectorN dark(24), light(24);
    dark.fill(0);
    light.fill(32000);
    SwatchModelBuilder single, alike, far_apart;
    single.add_region(one);
    // The same region three times equals its own mean, which leaves no variation to make a mode
    // from.
    for (int i = 0; i < 3; ++i)
        alike.add_region(one);
    // Two light and two dark regions have a mean of 16000, and every value lies 16000 away from
    // it. This is variation, unlike the case above, but too large to be stored.
    for (int i = 0; i < 4; ++i)
        far_apart.add_region(i % 2 ? dark : light);
    struct Case {
        const char* what;
        const SwatchModelBuilder* builder;
        const char* warning;  // a part of the warning
    };
    const Case cases[] = {{"one region", &single, "two at least"},
                          {"regions all alike", &alike, "all alike"},
                          {"modes beyond the file's fixed point", &far_apart, "fixed point"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwatchModel model;
        // A model that held something is emptied.
        ZMatrix modes(24, 1);
        // The model is filled first, as an empty result would prove nothing if it had been empty
        // from the start. The modes have 24 rows to match the 24 values of the region.
        modes.fill(1.0);
        ASSERT_TRUE(model.add_sub_model(one, ZVector(one, 0), modes));
        // The collector is made after the model is filled, so it counts what build() says and
        // nothing from the filling.
        visiontest::Messages messages;
        EXPECT_FALSE(c.builder->build(&model));
        ASSERT_EQ(messages.count(), 1u);
        EXPECT_NE(messages.texts()[0].find(c.warning), std::string::npos) << messages.texts()[0];
        EXPECT_EQ(model.inq_no_models(), 0);
        EXPECT_EQ(model.inq_n_sliders(), 0);
    }
}

TEST(SwatchModelBuilder, LuminanceWeighsAsTheModelDoes)
{
    ZShortVectorN v(6);
    // The first swatch has a different level in each component, so mixed-up weights would change
    // its 22. The second has the third component alone and gives 30, and the average of the two is
    // 26.
    const short levels[6] = {10, 20, 30, 0, 0, 100};
    for (int i = 0; i < 6; ++i)
        v[i] = levels[i];
    // (10 + 120 + 90) / 10 and (0 + 0 + 300) / 10.
    EXPECT_DOUBLE_EQ(SwatchModelBuilder::s_luminance(v), (22.0 + 30.0) / 2.0);
    // With no swatches there is nothing to average, and the result is 0 instead of a division by
    // zero.
    EXPECT_EQ(SwatchModelBuilder::s_luminance(ZShortVectorN()), 0.0);
}

}  // namespace
