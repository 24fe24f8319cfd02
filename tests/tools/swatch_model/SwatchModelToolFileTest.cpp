// The skin model the build writes with tools/swatch_model ("data/col.zd" of
// the data folder): read back through SwatchModel::load_zd, beside numpy's
// reading of the same bytes, and its sliders on astronaut.png's skin.
#include "ImagingCore/SwatchInternal.h"
#include "ImagingCore/SwatchModel.h"
#include "ImagingCore/SwatchModelSliderTarget.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/tools/swatch_model/SwatchModelToolTestSupport.h"
#include "tools/swatch_model/SwatchSkinRegions.h"
#include "tools/swatch_model/SwatchSkinSampler.h"

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using SwatchModelTool::SwatchSkinRegions;
using SwatchModelTool::SwatchSkinSampler;

namespace {

// Written as a macro because a googletest skip or fatal failure returns from the function that
// holds it: inside a helper function it would leave just the helper, and the test would go on
// without a model.
#define REQUIRE_COLOUR_MODEL()                                                                   \
    REQUIRE_SWATCH_INPUT(swatchtooltest::file_exists(swatchtooltest::colour_model_file()),     \
                         swatchtooltest::colour_model_file() + " (the build writes it)")

// A file that cannot be opened reads as empty, the same as a file with no bytes, so a caller
// comparing two files has to check that one of them is not empty.
QByteArray bytes_of(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool load_colour_model(SwatchModel* model)
{
    return model->load_zd(ZFileLocation(swatchtooltest::colour_model_file().c_str(), false), nullptr);
}

// The mean of (b + 6 g + 3 r) / 10 over the pixels where mask is set.
double masked_luminance(const ZGeneralPixelMap& picture, const ZGeneralPixelMap& mask)
{
    // The picture is read as four bytes a pixel in the order b, g, r, a, the mask as one byte a
    // pixel with at least the picture's size. The weights add up to ten, so the result stays on
    // the 0..255 scale: b 90, g 120, r 160 gives (90 + 720 + 480) / 10 = 129.
    double sum = 0.0;
    long long n = 0;
    for (int y = 0; y < picture.inq_height(); ++y)
        for (int x = 0; x < picture.inq_width(); ++x)
            if (mask.inq_row(y)[x] != 0) {
                const unsigned char* p = picture.inq_row(y) + 4 * x;
                sum += (p[0] + 6.0 * p[1] + 3.0 * p[2]) / 10.0;
                ++n;
            }
    // A mask with nothing set gives 0 instead of a division by zero.
    return n ? sum / static_cast<double>(n) : 0.0;
}

// Euclidean length, 0 for an empty vector. The slider test uses it on mode coefficients, where it
// tells how far a skin lies from the model's mean.
double norm_of(const ZVector& v)
{
    double s = 0.0;
    for (int i = 0; i < v.inq_size(); ++i)
        s += v[i] * v[i];
    return std::sqrt(s);
}

TEST(SwatchColourModelFile, LoadsWithItsThreeSliders)
{
    REQUIRE_COLOUR_MODEL();
    SwatchModel model;
    ASSERT_TRUE(load_colour_model(&model));
    ASSERT_EQ(model.inq_no_models(), 1);
    // A swatch holds three levels (b, g, r), so a model vector is three times as long as the
    // number of swatches in a region.
    EXPECT_EQ(model.inq_swatch_size(), 3 * SwatchSkinSampler::swatches_per_region);
    EXPECT_GE(model.inq_n_modes(0), 1);
    EXPECT_LE(model.inq_n_modes(0), 4);
    EXPECT_EQ(model.inq_slider_names(), (QStringList{"Even tone", "Fair", "Tan"}));
    EXPECT_EQ(model.inq_slider(0)->inq_type(), 2);
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The cast gives null for a slider of another class, and the assertion after it ends the
        // test before the pointer is used.
        const auto* target = dynamic_cast<const SwatchModelSliderTarget*>(model.inq_slider(i));
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->inq_no_targets(), 1);
        // A target is a point among the model's modes, with one coefficient a mode, and not a list
        // of swatch levels.
        EXPECT_EQ(target->inq_target(0).inq_size(), model.inq_n_modes(0));
        EXPECT_TRUE(target->inq_after_correction());
    }
    // The mean describes skin: every level inside 0..255.
    const ZVector& mean = model.inq_mean(0);
    for (int i = 0; i < mean.inq_size(); ++i) {
        EXPECT_GE(mean[i], 0.0) << i;
        EXPECT_LE(mean[i], 255.0) << i;
    }
}

TEST(SwatchColourModelFile, SavesBackTheSameBytes)
{
    REQUIRE_COLOUR_MODEL();
    SwatchModel model;
    ASSERT_TRUE(load_colour_model(&model));
    QTemporaryDir dir;
    const std::string copy = dir.filePath("copy.zd").toStdString();
    // Saving what was just loaded has to reproduce the file byte for byte, which fails as soon as
    // loading drops or rounds something that saving needs.
    ASSERT_TRUE(model.save_zd(ZFileLocation(copy.c_str(), false), false));
    const QByteArray written = bytes_of(swatchtooltest::colour_model_file());
    // Without this check, two files that could not be read would both come back empty and pass as
    // equal.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(bytes_of(copy), written);
}

// The script reads the same file with numpy and writes lines of a keyword and numbers, which
// read_keyword_lines gathers by keyword. Numbers stored in the file are compared exactly, numbers
// worked out from them within a tolerance. A keyword the script did not write makes at() throw,
// which googletest reports as a failure.
TEST(SwatchColourModelFile, AgainstNumpy)
{
    REQUIRE_COLOUR_MODEL();
    SwatchModel model;
    ASSERT_TRUE(load_colour_model(&model));
    QTemporaryDir dir;
    const std::string out = dir.filePath("reference.txt").toStdString();
    std::string error;
    ASSERT_TRUE(swatchtooltest::run_script(
        "swatch_model_file_reference.py",
        {QString::fromStdString(swatchtooltest::colour_model_file()), QString::fromStdString(out)}, &error))
        << error;
    const swatchtooltest::KeywordLines ref = swatchtooltest::read_keyword_lines(out);
    ASSERT_EQ(ref.numbers.at("models").at(0), std::vector<double>{1.0});
    const int k = model.inq_n_modes(0), n = model.inq_swatch_size();
    ASSERT_EQ(ref.numbers.at("modes").at(0), (std::vector<double>{double(n), double(k)}));

    const std::vector<double>& align = ref.numbers.at("align").at(0);
    const std::vector<double>& mean = ref.numbers.at("mean").at(0);
    const std::vector<double>& values = ref.numbers.at("values").at(0);
    const std::vector<double>& gram = ref.numbers.at("gram").at(0);
    const std::vector<double>& lengths = ref.numbers.at("lengths").at(0);
    const std::vector<double>& pinv = ref.numbers.at("pinv").at(0);
    // The matrices come as flat lists, so their sizes are asserted before the loops index them.
    // values is n x k by rows, with entry (i, j) at i * k + j: for k = 3, entry (2, 1) is at 7.
    // pinv is k x n, so there entry (j, i) is at j * n + i.
    ASSERT_EQ(align.size(), static_cast<size_t>(n));
    ASSERT_EQ(mean.size(), static_cast<size_t>(n));
    ASSERT_EQ(values.size(), static_cast<size_t>(n * k));
    ASSERT_EQ(gram.size(), static_cast<size_t>(k * k));
    ASSERT_EQ(lengths.size(), static_cast<size_t>(k));
    ASSERT_EQ(pinv.size(), static_cast<size_t>(k * n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(model.inq_align_vector(0)[i], align[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(model.inq_mean(0)[i], mean[static_cast<size_t>(i)]) << i;
        for (int j = 0; j < k; ++j)
            EXPECT_EQ(model.inq_mode_matrix(0)(i, j), values[static_cast<size_t>(i * k + j)]) << i << " " << j;
    }
    // The largest entry of the inverse sets the scale of the tolerances below; a tolerance
    // relative to the entry itself would shrink to nothing where an entry is near zero.
    double widest = 0.0;
    for (double v : pinv)
        widest = std::max(widest, std::fabs(v));
    for (int j = 0; j < k; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(model.inq_mode_length(0)[j], lengths[static_cast<size_t>(j)], 1e-9 * lengths[static_cast<size_t>(j)]);
        // The model's inverse is the orthogonal one (each column over its
        // squared norm); the file's columns are orthogonal to their 9
        // fraction bits (the Gram check below), so it is numpy's pinv to
        // that order.
        const double gjj = gram[static_cast<size_t>(j * k + j)];
        // A column (3, 4) has gjj = 25 and gives the inverse row (0.12, 0.16), and 3 * 0.12 + 4 *
        // 0.16 = 1. The first check holds the model to this formula almost exactly; the second
        // allows a thousandth of the widest entry, since pinv also takes in the small overlap left
        // between the columns.
        for (int i = 0; i < n; ++i) {
            const double inverse = model.inq_inverse_matrix(0)(j, i);
            EXPECT_NEAR(inverse, values[static_cast<size_t>(i * k + j)] / gjj, 1e-12 * widest) << i;
            EXPECT_NEAR(inverse, pinv[static_cast<size_t>(j * n + i)], 1e-3 * widest) << i;
        }
        // Orthogonal columns, by decreasing spread.
        for (int m = 0; m < k; ++m) {
            // The product of two columns over the product of their lengths is the cosine of the
            // angle between them, so the limit is relative and treats short and long modes alike.
            if (m != j) {
                EXPECT_LE(std::fabs(gram[static_cast<size_t>(j * k + m)]),
                          1e-4 * std::sqrt(gjj * gram[static_cast<size_t>(m * k + m)]))
                    << m;
            }
        }
        // Compares neighbours on the diagonal of the Gram matrix: for k = 3 and j = 2, entry 8
        // against entry 4. Two modes of equal spread would fail as well.
        if (j > 0) {
            EXPECT_LT(gjj, gram[static_cast<size_t>((j - 1) * k + j - 1)]);
        }
    }

    // The sliders: an average one, then Fair's target lighter than Tan's.
    std::vector<std::string> sliders;
    // Lines were split at white space, so a name with a space in it would give a fourth word and
    // be passed over; the script's lines carry Even_tone where the model says "Even tone".
    for (const std::vector<std::string>& line : ref.lines)
        if (line[0] == "slider" && line.size() == 3)
            sliders.push_back(line[1] + " " + line[2]);
    EXPECT_EQ(sliders, (std::vector<std::string>{"2 Even_tone", "1 Fair", "1 Tan"}));
    const std::vector<std::vector<double>>& targets = ref.numbers.at("target");
    const std::vector<std::vector<double>>& target_lum = ref.numbers.at("target_luminance");
    ASSERT_EQ(targets.size(), 2u);
    ASSERT_EQ(target_lum.size(), 2u);
    EXPECT_GT(target_lum[0].at(0), target_lum[1].at(0));
    for (int t = 0; t < 2; ++t) {
        // Slider 0 has no target, so the script's targets start at slider 1: t = 0 is Fair and t =
        // 1 is Tan.
        const auto* slider = dynamic_cast<const SwatchModelSliderTarget*>(model.inq_slider(1 + t));
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(targets[static_cast<size_t>(t)].size(), static_cast<size_t>(k));
        for (int j = 0; j < k; ++j)
            EXPECT_EQ(slider->inq_target(0)[j], targets[static_cast<size_t>(t)][static_cast<size_t>(j)]) << t;
    }
    EXPECT_EQ(ref.numbers.at("extra").at(0), std::vector<double>{0.0});
}

// The picture has four bytes a pixel and the mask one. Both are set together or not at all, so the
// tests look at the picture's width alone to see whether there is a face to work on.
struct AstronautSkin {
    ZGeneralPixelMap picture;
    ZGeneralPixelMap mask;
};

// astronaut.png and its skin by the tool's rule; empty maps when missing.
AstronautSkin astronaut_skin()
{
    AstronautSkin out;
    const cv::Mat bgr = swatchtooltest::astronaut();
    const std::vector<HLXVisionLib::VPoint2D> points = swatchtooltest::astronaut_points(bgr);
    // astronaut_points gives no points for a missing picture, a missing predictor or a face count
    // other than one, so this one check covers those cases.
    if (points.size() != 68)
        return out;
    out.picture = SwatchSkinSampler::s_pixel_map(bgr);
    out.mask = SwatchSkinSampler::s_pixel_map(SwatchSkinRegions::s_skin_mask(points, bgr.cols, bgr.rows));
    return out;
}

TEST(SwatchColourModelFile, SlidersMoveAstronautsSkinTheirWay)
{
    REQUIRE_COLOUR_MODEL();
    const AstronautSkin skin = astronaut_skin();
    REQUIRE_SWATCH_INPUT(skin.picture.inq_width() > 0, "astronaut.png or dlib's shape predictor");
    SwatchModel model;
    ASSERT_TRUE(load_colour_model(&model));
    const double before = masked_luminance(skin.picture, skin.mask);
    ZVector c_before;
    int index = 0;
    // The coefficients of the untouched skin are taken here, for the comparison with Even tone at
    // the end.
    model.inq_params(&skin.picture, &skin.mask, index, c_before, nullptr, true);
    ASSERT_EQ(index, 0);

    // Tan darkens her skin, and Fair leaves it lighter than Tan does (she is
    // among the lightest regions: Fair's target is about as light as she
    // is). Without rest strength, nothing outside the mask changes.
    double after_slider[3] = {0.0, 0.0, 0.0};
    // Runs over Fair (1) and Tan (2); Even tone (0) is judged by its coefficients further down.
    for (int s = 1; s <= 2; ++s) {
        SCOPED_TRACE(model.inq_slider_name(s).toStdString());
        // The sliders change the picture in place, so each round starts from a new copy. On one
        // shared picture, Tan would work on skin already moved by Fair.
        ZGeneralPixelMap picture(skin.picture);
        ZVector values(3);
        values[0] = values[1] = values[2] = 0.0;
        values[s] = 1.0;
        ZShortVectorN out;
        model.apply_modes_and_sliders(0, &picture, &skin.mask, values, ZVector(), 0.0, 0.0, &out);
        EXPECT_EQ(out.inq_size(), model.inq_swatch_size());
        after_slider[s] = masked_luminance(picture, skin.mask);
        // Counts the pixels outside the mask in which any of the four bytes differs, alpha
        // included.
        int changed = 0;
        for (int y = 0; y < picture.inq_height(); ++y)
            for (int x = 0; x < picture.inq_width(); ++x)
                if (skin.mask.inq_row(y)[x] == 0)
                    changed += std::memcmp(picture.inq_row(y) + 4 * x, skin.picture.inq_row(y) + 4 * x, 4) != 0;
        EXPECT_EQ(changed, 0);
    }
    // The margin of one level keeps a change by rounding alone from passing as an effect of the
    // slider.
    EXPECT_LT(after_slider[2], before - 1.0);
    EXPECT_GT(after_slider[1], after_slider[2] + 1.0);

    // Even tone pulls the skin's coefficients towards the mean.
    ZGeneralPixelMap picture(skin.picture);
    model.apply_modes_and_sliders(0, &picture, &skin.mask, ZVector{1.0, 0.0, 0.0}, ZVector(), 0.0, 0.0, nullptr);
    ZVector c_after;
    // The changed picture is fitted again and the two fits are compared by length: coefficients
    // that are all zero stand for the mean itself, so a shorter vector lies nearer to it.
    model.inq_params(&picture, &skin.mask, index, c_after, nullptr, true);
    EXPECT_LT(norm_of(c_after), norm_of(c_before));
}

TEST(SwatchColourModelFile, FairLightensMessisSkin)
{
    REQUIRE_COLOUR_MODEL();
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    // imread is passed over when the sample has no path; the check on bgr below then covers a
    // missing and an unreadable picture alike.
    const cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
    SwatchSkinSampler& sampler = swatchtooltest::sampler();
    REQUIRE_SWATCH_INPUT(!bgr.empty() && sampler.inq_installed(), "messi5.jpg or dlib's shape predictor");
    const std::vector<std::vector<HLXVisionLib::VPoint2D>> faces = sampler.find_faces(bgr);
    // An assertion and not a skip, as picture and predictor are known to be there by now. It also
    // guards the use of faces[0] below.
    ASSERT_EQ(faces.size(), 1u);
    const ZGeneralPixelMap picture = SwatchSkinSampler::s_pixel_map(bgr);
    const ZGeneralPixelMap mask =
        SwatchSkinSampler::s_pixel_map(SwatchSkinRegions::s_skin_mask(faces[0], bgr.cols, bgr.rows));
    SwatchModel model;
    ASSERT_TRUE(load_colour_model(&model));
    ZGeneralPixelMap fair(picture);
    // Here Fair is measured against the same picture before the change, which the astronaut's skin
    // is too light for.
    model.apply_modes_and_sliders(0, &fair, &mask, ZVector{0.0, 1.0, 0.0}, ZVector(), 0.0, 0.0, nullptr);
    EXPECT_GT(masked_luminance(fair, mask), masked_luminance(picture, mask) + 1.0);
}

TEST(SwatchColourModelFile, SwatchInternalListsTheSlidersAndItsPreviewLeavesStateZero)
{
    REQUIRE_COLOUR_MODEL();
    const AstronautSkin skin = astronaut_skin();
    REQUIRE_SWATCH_INPUT(skin.picture.inq_width() > 0, "astronaut.png or dlib's shape predictor");
    SwatchInternal op;
    ASSERT_TRUE(op.load_zd(ZFileLocation(swatchtooltest::colour_model_file().c_str(), false)));
    EXPECT_EQ(op.inq_n_sliders(), 3);
    EXPECT_EQ(op.inq_model_slider_names(), (QStringList{"Even tone", "Fair", "Tan"}));
    // The state is checked after each step: 1 once the original swatches have been worked out, 0
    // after the preview, which does not leave the earlier state standing.
    op.calc_original_swatches(&skin.picture, &skin.mask);
    EXPECT_EQ(op.inq_state(), 1);
    // The preview draws into a copy, so skin.picture keeps the levels that the last check compares
    // with.
    ZGeneralPixelMap picture(skin.picture);
    op.render_swatch_preview(2, &picture, &skin.mask);
    EXPECT_EQ(op.inq_state(), 0);
    // The preview shows Tan: the skin darkens.
    EXPECT_LT(masked_luminance(picture, skin.mask), masked_luminance(skin.picture, skin.mask) - 1.0);
}

}  // namespace
