// The image retexturer: the skin blend against numpy on small random maps
// at 8 and 16 bits and against the plain loop over pixels at one thread and
// many (also where the mix is a whole number, and prepared once and drawn
// in bands over the original), weights outside [0, 1] held to it, the stored difference planes against Python's zlib and
// numpy, edits read back byte for byte, planes of several inflated pieces
// at any thread count, the refusal of sections whose sizes
// or planes do not fit, the brushed rectangle, the reach of a smoothing
// update and the features a missing exemplar file turns off.
#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Manipulation/RetexturerTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <zlib.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace retexturetest;

namespace {

std::string reference_script()
{
    return kytest::source_dir() + "/tests/BodySculpting/Manipulation/retexturer_reference.py";
}

visiontest::ProcessResult run_reference(const char* mode, const QByteArray& input)
{
    return visiontest::run_process(visiontest::python_with_numpy(),
                                   {QString::fromStdString(reference_script()), mode}, input);
}

template <typename T>
void append(QByteArray* out, T v)
{
    out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A map of seeded noise in the format.
std::unique_ptr<ZGeneralPixelMap> noise_map(int w, int h, zpixelformat_t format, std::mt19937* rng)
{
    auto m = std::make_unique<ZGeneralPixelMap>(w, h, format);
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < m->inq_row_bytes(); ++k)
            m->inq_row(r)[k] = static_cast<unsigned char>((*rng)() & 0xff);
    return m;
}

class ImageRetexturerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python with numpy");
    }

    std::unique_ptr<ImageRetexturer> retexturer(BodyModelProject* project)
    {
        auto r = std::make_unique<ImageRetexturer>(project, 4.0, true, folder.path());
        r->init(true);
        return r;
    }

    ExemplarFolder folder;
    QTemporaryDir dir;
    visiontest::Messages messages;
};

// A patch of noise brushed into the layer at (x, y), bottom-up pixels.
void brush_noise(ImageRetexturer* r, int x, int y, int w, int h, unsigned int seed)
{
    std::mt19937 rng(seed);
    auto patch = noise_map(w, h, r->inq_p_brushed_image()->inq_pixelformat(), &rng);
    r->set_brushed_rect(patch.get(), ZIntRect(ZIntVector2(x, y), w, h));
}

TEST_F(ImageRetexturerTest, BlendMatchesNumpyAtBothDepths)
{
    for (const zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(format);
        const int w = 23, h = 17;
        std::mt19937 rng(41 + format);
        auto probability = noise_map(w, h, zpf_y8, &rng);
        auto brushed_skin = noise_map(w, h, zpf_y8, &rng);
        // A third of the pixels untouched (64) or removed (0) by the brush.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x + 3 * y) % 3 == 0)
                    brushed_skin->inq_pixel(x, y)[0] = (x % 2) ? 64 : 0;
        auto original = noise_map(w, h, format, &rng);
        auto brushed = noise_map(w, h, format, &rng);
        auto smoothed = noise_map(w, h, format, &rng);
        auto dst = noise_map(w, h, format, &rng);
        const auto before = std::make_unique<ZGeneralPixelMap>(*dst);

        auto model = bodytest::standing_model();
        SkinMap skin;
        skin.threshold = 120;
        model->set_skin_map(&skin);
        model->inq_photometric_parameters()->skin_smooth_weight = 0.3;

        const int bps = format == zpf_bgra16 ? 2 : 1;
        QByteArray input;
        append<int>(&input, w);
        append<int>(&input, h);
        append<int>(&input, bps);
        append<double>(&input, 0.3);
        int zero_skin = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char v =
                    model->inq_skin_map()->inq_skin_value(probability->inq_pixel(x, y)[0], brushed_skin->inq_pixel(x, y)[0]);
                zero_skin += v == 0;
                input.append(static_cast<char>(v));
            }
        ASSERT_GT(zero_skin, 10);
        input.append(packed(brushed_skin.get()));
        input.append(packed(brushed.get()));
        input.append(packed(smoothed.get()));
        input.append(packed(dst.get()));
        const visiontest::ProcessResult ref = run_reference("blend", input);
        ASSERT_EQ(ref.code, 0) << ref.err;

        ImageRetexturer::update_retextured(model.get(), probability.get(), brushed_skin.get(), original.get(),
                                           brushed.get(), smoothed.get(), dst.get());
        ASSERT_EQ(packed(dst.get()), QByteArray::fromStdString(ref.out));
        EXPECT_FALSE(same_bytes(dst.get(), before.get()));
    }
}

TEST_F(ImageRetexturerTest, BlendRefusesMapsOfAnotherSize)
{
    std::mt19937 rng(5);
    auto probability = noise_map(8, 6, zpf_y8, &rng);
    auto brushed_skin = noise_map(8, 6, zpf_y8, &rng);
    auto original = noise_map(8, 6, zpf_bgra8, &rng);
    auto brushed = noise_map(8, 6, zpf_bgra8, &rng);
    auto smoothed = noise_map(8, 7, zpf_bgra8, &rng);
    auto dst = noise_map(8, 6, zpf_bgra8, &rng);
    const ZGeneralPixelMap before(*dst);
    auto model = bodytest::standing_model();
    SkinMap skin;
    model->set_skin_map(&skin);
    ImageRetexturer::update_retextured(model.get(), probability.get(), brushed_skin.get(), original.get(),
                                       brushed.get(), smoothed.get(), dst.get());
    EXPECT_TRUE(same_bytes(dst.get(), &before));
    EXPECT_TRUE(messages.has("ImageRetexturer::update_retextured -- image has wrong size\n"));
}

// The blend as the plain loop over pixels reads it: per-pixel accessors,
// the skin map's own value and smoothing weight, doubles throughout.
template <typename Sample>
void plain_blend(const SkinMap& skin, double global_weight, const ZGeneralPixelMap& probability,
                 const ZGeneralPixelMap& brushed_skin, const ZGeneralPixelMap& brushed,
                 const ZGeneralPixelMap& smoothed, ZGeneralPixelMap* dst)
{
    for (int y = 0; y < dst->inq_height(); ++y)
        for (int x = 0; x < dst->inq_width(); ++x) {
            const unsigned char b = brushed_skin.inq_pixel(x, y)[0];
            const unsigned char value = skin.inq_skin_value(probability.inq_pixel(x, y)[0], b);
            if (value == 0)
                continue;
            const double alpha = value / 255.0;
            const double w = std::max(global_weight, SkinMap::inq_smooth_weight(b));
            const auto* br = reinterpret_cast<const Sample*>(brushed.inq_pixel(x, y));
            const auto* sm = reinterpret_cast<const Sample*>(smoothed.inq_pixel(x, y));
            auto* d = reinterpret_cast<Sample*>(dst->inq_pixel(x, y));
            for (int s = 0; s < 4; ++s) {
                const double target = d[s];
                d[s] = static_cast<Sample>(target + ((br[s] - target) * (1.0 - w) + (sm[s] - target) * w) * alpha);
            }
        }
}

// Six seeded maps for the blend; the brushed skin has whole rows removed
// (skin 0), a block of smoothed skin (255) and zeros scattered between.
struct BlendMaps
{
    BlendMaps(int w, int h, zpixelformat_t format, zpixelformat_t skin_format, unsigned int seed)
    {
        std::mt19937 rng(seed);
        probability = noise_map(w, h, skin_format, &rng);
        brushed_skin = noise_map(w, h, skin_format, &rng);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char& b = brushed_skin->inq_pixel(x, y)[0];
                if (y % 4 == 1)
                    b = 0;
                else if (y % 4 == 2 && x >= 8 && x < 24)
                    b = 200;
                else if ((x * 7 + y) % 5 == 0)
                    b = 0;
            }
        original = noise_map(w, h, format, &rng);
        brushed = noise_map(w, h, format, &rng);
        smoothed = noise_map(w, h, format, &rng);
        dst = noise_map(w, h, format, &rng);
    }
    std::unique_ptr<ZGeneralPixelMap> probability, brushed_skin, original, brushed, smoothed, dst;
};

std::unique_ptr<ZGeneralPixelMap> blended(BodyModel* model, const BlendMaps& m)
{
    auto out = std::make_unique<ZGeneralPixelMap>(*m.dst);
    ImageRetexturer::update_retextured(model, m.probability.get(), m.brushed_skin.get(), m.original.get(),
                                       m.brushed.get(), m.smoothed.get(), out.get());
    return out;
}

TEST(ImageRetexturerBlendTest, BandsGiveThePlainLoopsBytesAtAnyThreadCount)
{
    struct Case
    {
        zpixelformat_t format, skin_format;
        int w, h;
    };
    // Widths with and without a partial group of pixels at the row's end,
    // skin bytes one and four apart, fewer rows than bands.
    const Case cases[] = {
        {zpf_bgra8, zpf_y8, 61, 23},  {zpf_bgra16, zpf_y8, 61, 23},  {zpf_bgra8, zpf_bgra8, 32, 9},
        {zpf_bgra16, zpf_bgra8, 19, 70}, {zpf_bgra8, zpf_y8, 7, 2},    {zpf_bgra16, zpf_y8, 40, 3},
    };
    auto model = bodytest::standing_model();
    SkinMap skin;
    skin.threshold = 120;
    model->set_skin_map(&skin);
    model->inq_photometric_parameters()->skin_smooth_weight = 0.3;
    const int threads = VInqMaxThreads();
    unsigned int seed = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " skin " << c.skin_format << " " << c.w << " x " << c.h);
        const BlendMaps maps(c.w, c.h, c.format, c.skin_format, seed++);
        ZGeneralPixelMap expected(*maps.dst);
        if (c.format == zpf_bgra16)
            plain_blend<unsigned short>(skin, 0.3, *maps.probability, *maps.brushed_skin, *maps.brushed,
                                        *maps.smoothed, &expected);
        else
            plain_blend<unsigned char>(skin, 0.3, *maps.probability, *maps.brushed_skin, *maps.brushed,
                                       *maps.smoothed, &expected);
        ASSERT_FALSE(same_bytes(&expected, maps.dst.get()));
        for (const int n : {1, std::max(5, threads)}) {
            SCOPED_TRACE(testing::Message() << n << " threads");
            VSetThreadNumber(static_cast<unsigned int>(n));
            const auto out = blended(model.get(), maps);
            VSetThreadNumber(static_cast<unsigned int>(threads));
            EXPECT_EQ(packed(out.get()), packed(&expected));
        }
    }
}

// The blend prepared once and drawn in bands of rows: over the original's
// rows into another map (compose_rows; the map's old bytes must not show)
// and in place on a copy of the original (blend_rows), in uneven bands on
// one thread and several, bands reaching past the map's rows held to it;
// both the plain loop's bytes over a copy of the original.
TEST(ImageRetexturerBlendTest, PreparedBlendInBandsGivesThePlainLoopsBytesOverTheOriginal)
{
    struct Case
    {
        zpixelformat_t format, skin_format;
        int w, h;
    };
    const Case cases[] = {
        {zpf_bgra8, zpf_y8, 61, 23},
        {zpf_bgra16, zpf_y8, 61, 23},
        {zpf_bgra8, zpf_bgra8, 32, 9},
        {zpf_bgra16, zpf_bgra8, 19, 70},
    };
    auto model = bodytest::standing_model();
    SkinMap skin;
    skin.threshold = 120;
    model->set_skin_map(&skin);
    model->inq_photometric_parameters()->skin_smooth_weight = 0.3;
    unsigned int seed = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " skin " << c.skin_format << " " << c.w << " x " << c.h);
        const BlendMaps maps(c.w, c.h, c.format, c.skin_format, seed++);
        ZGeneralPixelMap expected(*maps.original);
        if (c.format == zpf_bgra16)
            plain_blend<unsigned short>(skin, 0.3, *maps.probability, *maps.brushed_skin, *maps.brushed,
                                        *maps.smoothed, &expected);
        else
            plain_blend<unsigned char>(skin, 0.3, *maps.probability, *maps.brushed_skin, *maps.brushed,
                                       *maps.smoothed, &expected);
        ASSERT_FALSE(same_bytes(&expected, maps.original.get()));
        // Uneven bands, the first and last reaching past the rows.
        std::vector<std::pair<int, int>> bands;
        for (int y = -3, step = 1; y < c.h + 2; y += step, step = step % 5 + 2)
            bands.emplace_back(y, y + step);
        for (const int n : {1, 4}) {
            SCOPED_TRACE(testing::Message() << n << " threads");
            ZGeneralPixelMap composed(*maps.dst), in_place(*maps.original);
            const ImageRetexturer::DisplayBlend over(model.get(), maps.probability.get(), maps.brushed_skin.get(),
                                                     maps.original.get(), maps.brushed.get(), maps.smoothed.get(),
                                                     &composed);
            const ImageRetexturer::DisplayBlend inside(model.get(), maps.probability.get(), maps.brushed_skin.get(),
                                                       maps.original.get(), maps.brushed.get(), maps.smoothed.get(),
                                                       &in_place);
            ASSERT_TRUE(over.inq_ready());
            ASSERT_TRUE(inside.inq_ready());
            const int count = static_cast<int>(bands.size());
#pragma omp parallel for schedule(dynamic) num_threads(n)
            for (int i = 0; i < count; ++i) {
                over.compose_rows(bands[static_cast<size_t>(i)].first, bands[static_cast<size_t>(i)].second);
                inside.blend_rows(bands[static_cast<size_t>(i)].first, bands[static_cast<size_t>(i)].second);
            }
            EXPECT_EQ(packed(&composed), packed(&expected));
            EXPECT_EQ(packed(&in_place), packed(&expected));
        }
    }
}

// Maps that do not go together prepare no blend, with the whole-map
// blend's warning, and its rows leave the target alone.
TEST(ImageRetexturerBlendTest, PreparedBlendOfMapsThatDoNotGoTogetherDrawsNothing)
{
    auto model = bodytest::standing_model();
    SkinMap skin;
    model->set_skin_map(&skin);
    const BlendMaps maps(20, 10, zpf_bgra8, zpf_y8, 5);
    const BlendMaps other(21, 10, zpf_bgra8, zpf_y8, 6);
    const BlendMaps deep(20, 10, zpf_bgra16, zpf_y8, 7);
    struct Case
    {
        const ZGeneralPixelMap* smoothed;
        const char* warning;
    };
    const Case cases[] = {
        {other.smoothed.get(), "ImageRetexturer::update_retextured -- image has wrong size\n"},
        {deep.smoothed.get(), "ImageRetexturer::update_retextured -- the maps' pixel formats do not go together\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        visiontest::Messages messages;
        ZGeneralPixelMap target(*maps.dst);
        const ImageRetexturer::DisplayBlend blend(model.get(), maps.probability.get(), maps.brushed_skin.get(),
                                                  maps.original.get(), maps.brushed.get(), c.smoothed, &target);
        EXPECT_FALSE(blend.inq_ready());
        EXPECT_TRUE(messages.has(c.warning));
        EXPECT_EQ(messages.count(), 1u);
        blend.compose_rows(0, 10);
        blend.blend_rows(0, 10);
        EXPECT_TRUE(same_bytes(&target, maps.dst.get()));
    }
}

TEST(ImageRetexturerBlendTest, WeightsOutsideTheUnitRangeAreHeldToIt)
{
    for (const zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(format);
        const BlendMaps maps(37, 11, format, zpf_y8, 90 + format);
        auto model = bodytest::standing_model();
        SkinMap skin;
        skin.threshold = 100;
        model->set_skin_map(&skin);
        auto with_weight = [&](double g) {
            model->inq_photometric_parameters()->skin_smooth_weight = g;
            return packed(blended(model.get(), maps).get());
        };
        const QByteArray full = with_weight(1.0), none = with_weight(0.0);
        EXPECT_EQ(with_weight(1.7), full);
        EXPECT_EQ(with_weight(std::numeric_limits<double>::infinity()), full);
        EXPECT_EQ(with_weight(std::numeric_limits<double>::quiet_NaN()), none);
        EXPECT_EQ(with_weight(-3.0), none);

        // Weight 1 over full skin (brushed skin 128 and up) is the smoothed
        // layer itself; skin 0 keeps the destination.
        model->inq_photometric_parameters()->skin_smooth_weight = 1.0;
        const auto out = blended(model.get(), maps);
        const int bpp = out->inq_bytes_per_pixel();
        int full_skin = 0, no_skin = 0;
        for (int y = 0; y < out->inq_height(); ++y)
            for (int x = 0; x < out->inq_width(); ++x) {
                const unsigned char b = maps.brushed_skin->inq_pixel(x, y)[0];
                const unsigned char v = skin.inq_skin_value(maps.probability->inq_pixel(x, y)[0], b);
                const ZGeneralPixelMap* want = v == 0 ? maps.dst.get() : b >= 128 ? maps.smoothed.get() : nullptr;
                if (!want)
                    continue;
                (v == 0 ? no_skin : full_skin) += 1;
                EXPECT_EQ(std::memcmp(out->inq_pixel(x, y), want->inq_pixel(x, y), static_cast<size_t>(bpp)), 0)
                    << x << ", " << y;
            }
        EXPECT_GT(full_skin, 20);
        EXPECT_GT(no_skin, 20);
    }
}

// Layers that hold the destination's samples (a retexturer without edits
// over the picture it shows) give the destination back exactly, at every
// skin value, smoothing weight and sample; a sample a hair under an integer
// would lose a level to the truncation.
TEST(ImageRetexturerBlendTest, LayersHoldingTheDestinationGiveItBackExactly)
{
    for (const zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        for (const double g : {0.0, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << format << " weight " << g);
            // Every (probability, brushed) pair of a 256 x 256 map, over
            // samples that run through every 8-bit value and, at 16 bits,
            // through values up to 65535.
            const int w = 256, h = 256;
            auto probability = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
            auto brushed_skin = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
            auto picture = std::make_unique<ZGeneralPixelMap>(w, h, format);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    probability->inq_pixel(x, y)[0] = static_cast<unsigned char>(x);
                    brushed_skin->inq_pixel(x, y)[0] = static_cast<unsigned char>(y);
                    for (int c = 0; c < 4; ++c) {
                        const int v = (x * 7 + y * 3 + c * 61) % 256;
                        if (format == zpf_bgra16)
                            reinterpret_cast<unsigned short*>(picture->inq_pixel(x, y))[c] =
                                static_cast<unsigned short>(v * 257 - (x + c) % 3);
                        else
                            picture->inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
                    }
                }
            auto model = bodytest::standing_model();
            SkinMap skin;
            skin.threshold = 128;
            model->set_skin_map(&skin);
            model->inq_photometric_parameters()->skin_smooth_weight = g;
            int blended_pixels = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    blended_pixels += skin.inq_skin_value(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) > 0;
            ASSERT_GT(blended_pixels, w * h / 2);
            ZGeneralPixelMap dst(*picture);
            ImageRetexturer::update_retextured(model.get(), probability.get(), brushed_skin.get(), picture.get(),
                                               picture.get(), picture.get(), &dst);
            EXPECT_EQ(packed(&dst), packed(picture.get()));
        }
    }
}

// Full skin at a smoothing weight of 0.3 mixes a sample to
// d + 0.7 (br - d) + 0.3 (sm - d), a whole number whenever sm - br is a
// multiple of 10. The doubles land a hair to either side of it, so only the
// plain loop's order of operations truncates to its bytes; a mix in floats
// (checked here to differ on some of these samples) or in another order
// takes a level off some of them.
TEST(ImageRetexturerBlendTest, WholeNumberMixesTruncateAsThePlainLoop)
{
    for (const zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
        SCOPED_TRACE(format);
        const bool deep = format == zpf_bgra16;
        const int top = deep ? 65535 : 255;
        const int w = 67, h = 31;
        std::mt19937 rng(300 + format);
        auto probability = noise_map(w, h, zpf_y8, &rng);
        auto brushed_skin = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
        auto brushed = std::make_unique<ZGeneralPixelMap>(w, h, format);
        auto smoothed = std::make_unique<ZGeneralPixelMap>(w, h, format);
        auto dst = std::make_unique<ZGeneralPixelMap>(w, h, format);
        auto put = [deep](ZGeneralPixelMap* m, int x, int y, int c, int v) {
            if (deep)
                reinterpret_cast<unsigned short*>(m->inq_pixel(x, y))[c] = static_cast<unsigned short>(v);
            else
                m->inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
        };
        std::uniform_int_distribution<int> sample(0, top);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Brushed skin 128 to 166: skin value 255, smoothing weight
                // (b - 128) / 127 under 0.3.
                brushed_skin->inq_pixel(x, y)[0] = static_cast<unsigned char>(128 + (7 * x + y) % 39);
                for (int c = 0; c < 4; ++c) {
                    const int br = sample(rng);
                    std::uniform_int_distribution<int> tens(-br / 10, (top - br) / 10);
                    put(dst.get(), x, y, c, sample(rng));
                    put(brushed.get(), x, y, c, br);
                    put(smoothed.get(), x, y, c, br + 10 * tens(rng));
                }
            }
        auto model = bodytest::standing_model();
        SkinMap skin;
        model->set_skin_map(&skin);
        model->inq_photometric_parameters()->skin_smooth_weight = 0.3;

        ZGeneralPixelMap expected(*dst);
        if (deep)
            plain_blend<unsigned short>(skin, 0.3, *probability, *brushed_skin, *brushed, *smoothed, &expected);
        else
            plain_blend<unsigned char>(skin, 0.3, *probability, *brushed_skin, *brushed, *smoothed, &expected);
        ASSERT_FALSE(same_bytes(&expected, dst.get()));
        // The same mix in floats truncates otherwise somewhere.
        int float_differs = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    auto at = [deep, x, y, c](const ZGeneralPixelMap& m) {
                        return deep ? reinterpret_cast<const unsigned short*>(m.inq_pixel(x, y))[c]
                                    : m.inq_pixel(x, y)[c];
                    };
                    const float d = at(*dst);
                    const float mix = d + ((at(*brushed) - d) * 0.7f + (at(*smoothed) - d) * 0.3f);
                    float_differs += static_cast<int>(mix) != at(expected);
                }
        ASSERT_GT(float_differs, 0);
        const int threads = VInqMaxThreads();
        for (const int n : {1, 4}) {
            SCOPED_TRACE(testing::Message() << n << " threads");
            VSetThreadNumber(static_cast<unsigned int>(n));
            ZGeneralPixelMap out(*dst);
            ImageRetexturer::update_retextured(model.get(), probability.get(), brushed_skin.get(), dst.get(),
                                               brushed.get(), smoothed.get(), &out);
            VSetThreadNumber(static_cast<unsigned int>(threads));
            EXPECT_EQ(packed(&out), packed(&expected));
        }
    }
}

TEST_F(ImageRetexturerTest, StoredPlanesAreNumpysDifferencesAtZlibLevelNine)
{
    for (const bool deep : {false, true}) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(testing::Message() << "16-bit " << deep << " edited " << edited);
            auto project = noise_project(40, 30, deep, 7, dir);
            ASSERT_NE(project, nullptr);
            auto r = retexturer(project.get());
            ASSERT_NE(r->inq_p_brushed_image(), nullptr);
            if (edited) {
                brush_noise(r.get(), 5, 4, 12, 9, 3);
                // The first and the last row too: the stored section is made
                // from the rows that differ.
                brush_noise(r.get(), 0, 0, 40, 1, 5);
                brush_noise(r.get(), 30, 29, 10, 1, 6);
            }
            auto model = bodytest::standing_model();
            const ZData section = section_of(*r, model.get());

            const ZGeneralPixelMap* original = project->inq_image_data()->inq_p_original_image_z();
            ASSERT_EQ(original->inq_pixelformat(), deep ? zpf_bgra16 : zpf_bgra8);
            QByteArray input;
            append<int>(&input, original->inq_width());
            append<int>(&input, original->inq_height());
            append<int>(&input, original->inq_bytes_per_pixel());
            input.append(packed(original));
            input.append(packed(r->inq_p_brushed_image()));
            input.append(bytes_of(section));
            const visiontest::ProcessResult ref = run_reference("planes", input);
            ASSERT_EQ(ref.code, 0) << ref.err;
            EXPECT_EQ(ref.out, "ok\n");

            // Read back by a fresh retexturer: the brushed layer byte for byte.
            ImageRetexturer back(project.get(), 4.0, true, folder.path());
            EXPECT_TRUE(read_section(back, bytes_of(section)));
            EXPECT_TRUE(same_bytes(back.inq_p_brushed_image(), r->inq_p_brushed_image()));
            EXPECT_EQ(same_bytes(back.inq_p_brushed_image(), original), !edited);
            ASSERT_NE(back.inq_p_smoothed_image(), nullptr);
            ASSERT_NE(back.inq_p_brushed_mipmap(), nullptr);
        }
    }
}

// The section of an edited 20 x 10 layer with its last (flag) byte cut off,
// and the layer the edit made.
struct EditedSection
{
    QByteArray without_flag;
    std::unique_ptr<ZGeneralPixelMap> brushed;
};

QByteArray be32(int v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((static_cast<unsigned int>(v) >> (24 - 8 * i)) & 0xff);
    return out;
}

QByteArray zlib_plane(int nbytes, unsigned char value)
{
    ZData raw(nbytes);
    std::memset(raw.inq_data(), value, static_cast<size_t>(nbytes));
    ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(nbytes));
    ZLibCompress::compress(raw, &packed, ZLibCompress::zlc_best);
    return be32(packed.inq_nbytes()) + bytes_of(packed);
}

TEST_F(ImageRetexturerTest, SectionsThatDoNotFitAreRefused)
{
    auto project = noise_project(20, 10, false, 11, dir);
    const ZGeneralPixelMap* original = project->inq_image_data()->inq_p_original_image_z();
    auto model = bodytest::standing_model();
    QByteArray good;
    std::unique_ptr<ZGeneralPixelMap> edited;
    {
        auto r = retexturer(project.get());
        brush_noise(r.get(), 2, 2, 5, 5, 9);
        good = bytes_of(section_of(*r, model.get()));
        edited = std::make_unique<ZGeneralPixelMap>(*r->inq_p_brushed_image());
    }
    ASSERT_EQ(good.back(), '\0');
    const QByteArray planes = good.mid(8, good.size() - 9);
    const int layer_bytes = 20 * 10 * 4;

    struct Case {
        const char* what;
        QByteArray bytes;
        bool keeps_edit;
    };
    const Case cases[] = {
        {"a layer one column wider than the original", be32(21) + be32(10) + planes + '\0', false},
        {"a layer of negative height", be32(20) + be32(-10) + planes + '\0', false},
        {"a layer of zero width only", be32(0) + be32(10) + planes + '\0', false},
        {"a plane inflating short", be32(20) + be32(10) + zlib_plane(layer_bytes - 4, 1) + zlib_plane(layer_bytes, 0) + '\0', false},
        {"a plane inflating long", be32(20) + be32(10) + zlib_plane(layer_bytes + 4, 1) + zlib_plane(layer_bytes, 0) + '\0', false},
        {"a plane count beyond the stream", be32(20) + be32(10) + be32(1 << 30) + planes.mid(4), false},
        {"a plane count that is negative", be32(20) + be32(10) + be32(-5) + planes.mid(4), false},
        {"the section cut inside the minus plane", good.left(good.size() - 6), false},
        {"the section cut before its size", good.left(6), false},
        {"a belly wider than the original", good.left(good.size() - 1) + '\1' + be32(21) + be32(4) + zlib_plane(21 * 4 * 4, 5), true},
        {"a belly not inflating to its size", good.left(good.size() - 1) + '\1' + be32(6) + be32(4) + zlib_plane(6 * 3 * 4, 5), true},
        {"a belly cut short", good.left(good.size() - 1) + '\1' + be32(6) + be32(4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRetexturer r(project.get(), 4.0, true, folder.path());
        EXPECT_FALSE(read_section(r, c.bytes));
        ASSERT_NE(r.inq_p_brushed_image(), nullptr);
        EXPECT_TRUE(same_bytes(r.inq_p_brushed_image(), c.keeps_edit ? edited.get() : original));
        EXPECT_EQ(r.inq_p_blurred_belly(), nullptr);
    }
    // The good section with a belly of its own size is taken whole.
    ImageRetexturer r(project.get(), 4.0, true, folder.path());
    EXPECT_TRUE(read_section(r, good.left(good.size() - 1) + '\1' + be32(6) + be32(4) + zlib_plane(6 * 4 * 4, 5)));
    EXPECT_TRUE(same_bytes(r.inq_p_brushed_image(), edited.get()));
    ASSERT_NE(r.inq_p_blurred_belly(), nullptr);
    EXPECT_EQ(r.inq_p_blurred_belly()->inq_width(), 6);
    EXPECT_EQ(r.inq_p_blurred_belly()->inq_pixel(3, 2)[1], 5);
}

// Sparse differences over base, as brushing leaves them (so the planes
// compress): a byte in one_in of either plane random, the other zero; and
// the layer they make, base + plus - minus byte by byte modulo 256.
struct SparsePlanes
{
    std::unique_ptr<ZGeneralPixelMap> plus, minus, sum;
};

SparsePlanes sparse_planes(const ZGeneralPixelMap& base, int one_in, std::mt19937* rng)
{
    const int w = base.inq_width(), h = base.inq_height();
    const zpixelformat_t format = base.inq_pixelformat();
    SparsePlanes d{std::make_unique<ZGeneralPixelMap>(w, h, format), std::make_unique<ZGeneralPixelMap>(w, h, format),
                   std::make_unique<ZGeneralPixelMap>(w, h, format)};
    d.plus->fill(static_cast<unsigned char>(0));
    d.minus->fill(static_cast<unsigned char>(0));
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < d.plus->inq_row_bytes(); ++k)
            if ((*rng)() % static_cast<unsigned int>(one_in) == 0)
                ((*rng)() & 1 ? *d.plus : *d.minus).inq_row(r)[k] = static_cast<unsigned char>((*rng)() & 0xff);
    for (int r = 0; r < h; ++r)
        for (int k = 0; k < d.sum->inq_row_bytes(); ++k)
            d.sum->inq_row(r)[k] =
                static_cast<unsigned char>(base.inq_row(r)[k] + d.plus->inq_row(r)[k] - d.minus->inq_row(r)[k]);
    return d;
}

// Planes of more than one inflated piece (2 MiB): the layer is base +
// plus - minus byte by byte modulo 256, the same at one thread and many, in
// place and from a separate base; a plane that fails after its first piece
// (bytes broken near its end, or only its check value) leaves the layer as
// it was.
TEST(ImageRetexturerPlanesTest, LargePlanesApplyAtAnyThreadCountAndFailuresLeaveTheLayer)
{
    const int w = 800, h = 700;  // 2.24 MB in bgra8
    std::mt19937 rng(81);
    auto base = noise_map(w, h, zpf_bgra8, &rng);
    const SparsePlanes planes = sparse_planes(*base, 16, &rng);
    const ZGeneralPixelMap &plus = *planes.plus, &minus = *planes.minus, &expected = *planes.sum;
    auto plane_bytes = [](const ZGeneralPixelMap& m) {
        const QByteArray raw = packed(&m);
        ZData packed_plane(ZLibCompress::inq_safe_compressed_buffer_size(raw.size()));
        const ZData in(reinterpret_cast<const unsigned char*>(raw.constData()), raw.size());
        EXPECT_TRUE(ZLibCompress::compress(in, &packed_plane, ZLibCompress::zlc_best));
        return bytes_of(packed_plane);
    };
    const QByteArray p = plane_bytes(plus), m = plane_bytes(minus);

    auto run = [&](const QByteArray& pp, const QByteArray& mm, bool in_place, ZGeneralPixelMap* out) {
        const QByteArray bytes = be32(pp.size()) + pp + be32(mm.size()) + mm;
        const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        ZRMemory in(data);
        if (in_place) {
            *out = *base;
            return ImageRetexturer::read_difference_from_stream(in, out);
        }
        out->fill(static_cast<unsigned char>(0x5a));
        return ImageRetexturer::read_difference_from_stream(in, base.get(), out);
    };
    const int before = omp_get_max_threads();
    for (const int threads : {1, 7}) {
        omp_set_num_threads(threads);
        for (const bool in_place : {true, false}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, in place " << in_place);
            ZGeneralPixelMap out(w, h, zpf_bgra8);
            EXPECT_TRUE(run(p, m, in_place, &out));
            EXPECT_TRUE(same_bytes(&out, &expected));

            QByteArray broken = m;
            for (int i = broken.size() - 40; i < broken.size() - 8; ++i)
                broken[i] = static_cast<char>(broken[i] ^ 0x5c);
            QByteArray bad_check = p;
            bad_check[bad_check.size() - 1] = static_cast<char>(bad_check[bad_check.size() - 1] ^ 1);
            EXPECT_FALSE(run(p, broken, in_place, &out));
            EXPECT_TRUE(same_bytes(&out, base.get()));
            EXPECT_FALSE(run(bad_check, m, in_place, &out));
            EXPECT_TRUE(same_bytes(&out, base.get()));
            EXPECT_FALSE(run(p, m.left(m.size() / 2), in_place, &out));
            EXPECT_TRUE(same_bytes(&out, base.get()));
        }
    }
    omp_set_num_threads(before);
}

// 16-bit planes inflated whole at one, three and eight threads, into
// the layer in place, into a separate packed layer and into one whose rows
// are not packed (a view of a wider map, whose columns beside it are never
// written): the layer is base + plus - minus byte by byte modulo 256, also
// when bytes follow each plane's stream inside its count; a plane that is
// broken, fails its check value or is cut short leaves the layer equal to
// the base.
TEST(ImageRetexturerPlanesTest, WholePlanesGiveTheSumAtOneThreeAndEightThreads)
{
    const int w = 520, h = 500;  // 2.08 MB
    const int before = omp_get_max_threads();
    for (const zpixelformat_t format : {zpf_bgra16}) {
        std::mt19937 rng(84);
        auto base = noise_map(w, h, format, &rng);
        const SparsePlanes planes = sparse_planes(*base, 8, &rng);
        const ZGeneralPixelMap &plus = *planes.plus, &minus = *planes.minus, &expected = *planes.sum;
        auto plane_bytes = [](const ZGeneralPixelMap& m) {
            const QByteArray raw = packed(&m);
            uLongf n = compressBound(static_cast<uLong>(raw.size()));
            QByteArray out(static_cast<int>(n), '\0');
            EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                                      reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()), 9));
            out.resize(static_cast<int>(n));
            return out;
        };
        const QByteArray p = plane_bytes(plus), m = plane_bytes(minus);
        enum Into { in_place, separate, padded };
        auto run = [&](const QByteArray& pp, const QByteArray& mm, Into into, ZGeneralPixelMap* wide) {
            const QByteArray bytes = be32(pp.size()) + pp + be32(mm.size()) + mm;
            const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
            ZRMemory in(data);
            for (int r = 0; r < h; ++r)
                std::memset(wide->inq_row(r), 0x5a, static_cast<size_t>(wide->inq_row_bytes()));
            ZGeneralPixelMap out(wide, ZIntRect(ZIntVector2(0, 0), w, h));
            if (into == in_place) {
                for (int r = 0; r < h; ++r)
                    std::memcpy(out.inq_row(r), base->inq_row(r), static_cast<size_t>(out.inq_row_bytes()));
                return ImageRetexturer::read_difference_from_stream(in, &out);
            }
            return ImageRetexturer::read_difference_from_stream(in, base.get(), &out);
        };
        // Only the first w columns of a wide map are the layer.
        auto layer_is = [w, h](ZGeneralPixelMap* wide, const ZGeneralPixelMap* want) {
            ZGeneralPixelMap out(wide, ZIntRect(ZIntVector2(0, 0), w, h));
            ZGeneralPixelMap copy(out);
            bool beside = true;
            const int bpp = wide->inq_bytes_per_pixel();
            for (int r = 0; r < h; ++r)
                for (int k = w * bpp; k < wide->inq_row_bytes(); ++k)
                    beside = beside && wide->inq_row(r)[k] == 0x5a;
            return same_bytes(&copy, want) && beside;
        };
        QByteArray p_tail = p + QByteArray("trailing", 8), m_tail = m + QByteArray(5, '\x7f');
        QByteArray broken = m;
        for (int i = broken.size() / 2; i < broken.size() / 2 + 24; ++i)
            broken[i] = static_cast<char>(broken[i] ^ 0x5c);
        QByteArray bad_check = p;
        bad_check[bad_check.size() - 1] = static_cast<char>(bad_check[bad_check.size() - 1] ^ 1);
        for (const int threads : {1, 3, 8}) {
            omp_set_num_threads(threads);
            for (const Into into : {in_place, separate, padded}) {
                SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << threads << " threads, into "
                                                << int(into));
                ZGeneralPixelMap wide(into == padded ? w + 3 : w, h, format);
                EXPECT_TRUE(run(p, m, into, &wide));
                EXPECT_TRUE(layer_is(&wide, &expected));
                EXPECT_TRUE(run(p_tail, m_tail, into, &wide));
                EXPECT_TRUE(layer_is(&wide, &expected));
                EXPECT_FALSE(run(p, broken, into, &wide));
                EXPECT_TRUE(layer_is(&wide, base.get()));
                EXPECT_FALSE(run(bad_check, m, into, &wide));
                EXPECT_TRUE(layer_is(&wide, base.get()));
                EXPECT_FALSE(run(p, m.left(m.size() - 9), into, &wide));
                EXPECT_TRUE(layer_is(&wide, base.get()));
            }
        }
    }
    omp_set_num_threads(before);
}

TEST_F(ImageRetexturerTest, BrushedRectangleBoundsTheChangedColours)
{
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        auto project = noise_project(30, 20, deep, 13, dir);
        ASSERT_NE(project, nullptr);
        auto r = retexturer(project.get());
        EXPECT_TRUE(r->find_brushed_rect().inq_is_empty());

        // One pixel at (7, 4) with only its red sample changed.
        const ZGeneralPixelMap* o = project->inq_image_data()->inq_p_original_image_z();
        ZGeneralPixelMap pixel(1, 1, o->inq_pixelformat());
        std::memcpy(pixel.inq_pixel(0, 0), o->inq_pixel(7, 4), static_cast<size_t>(o->inq_bytes_per_pixel()));
        const int red = deep ? 5 : 2;  // the high byte of the 16-bit red sample
        pixel.inq_pixel(0, 0)[red] ^= 0x40;
        r->set_brushed_rect(&pixel, ZIntRect(ZIntVector2(7, 4), 1, 1));
        EXPECT_EQ(r->find_brushed_rect(), ZIntRect(ZIntVector2(7, 4), ZIntVector2(8, 5)));

        // An alpha change alone is no edit of the colours.
        r->reset_brushed(ZIntRect(ZIntVector2(0, 0), 300, 300));
        std::memcpy(pixel.inq_pixel(0, 0), o->inq_pixel(3, 3), static_cast<size_t>(o->inq_bytes_per_pixel()));
        pixel.inq_pixel(0, 0)[o->inq_bytes_per_pixel() - 1] ^= 0x10;
        r->set_brushed_rect(&pixel, ZIntRect(ZIntVector2(3, 3), 1, 1));
        EXPECT_TRUE(r->find_brushed_rect().inq_is_empty());
    }
}

TEST_F(ImageRetexturerTest, SmoothingUpdatesStayWithinTheBlurReach)
{
    auto project = noise_project(120, 90, false, 17, dir);
    auto r = retexturer(project.get());
    const ZGeneralPixelMap before(*r->inq_p_smoothed_image());
    // A 6 x 6 edit at (20, 30); the reach is max(10, 2 cm x 4) = 10 pixels.
    brush_noise(r.get(), 20, 30, 6, 6, 21);
    const ZGeneralPixelMap* after = r->inq_p_smoothed_image();
    int changed_inside = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= 10 && x < 36 && y >= 20 && y < 46;
            const bool same = std::memcmp(after->inq_pixel(x, y), before.inq_pixel(x, y), 4) == 0;
            if (!inside)
                ASSERT_TRUE(same) << x << ", " << y;
            else
                changed_inside += !same;
        }
    EXPECT_GT(changed_inside, 36);
    // The mip-map follows the layer: its half level is a fresh pyramid's.
    ZMipMap fresh(after, true, false);
    EXPECT_TRUE(same_bytes(r->inq_p_smoothed_mipmap()->inq_pixmap(1), fresh.inq_pixmap(1)));
}

// The initial smoothing is made at half size, so putting the brushed
// pixels back and smoothing again does not give the layer back; the part
// kept before the change does, with every level of its mip-map. The reach
// is max(10, 2 cm x 4) = 10 pixels, cut to the layer at its edges.
TEST_F(ImageRetexturerTest, KeptSmoothedPartsPutBackGiveTheLayerOfBefore)
{
    struct Case {
        const char* name;
        int x, y, w, h;          // the change
        int rx0, ry0, rx1, ry1;  // the part smoothed again
    };
    for (const bool deep : {false, true}) {
        // The 16-bit picture is at least 300 x 300.
        auto project = noise_project(120, 90, deep, 17, dir);
        auto r = retexturer(project.get());
        const int W = r->inq_p_brushed_image()->inq_width(), H = r->inq_p_brushed_image()->inq_height();
        const Case cases[] = {
            {"inside", 20, 30, 6, 6, 10, 20, 36, 46},
            {"at the top left corner", 2, H - 6, 8, 6, 0, H - 16, 20, H},
            {"over the right edge", W - 5, 40, 10, 5, W - 15, 30, W, 55},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (deep ? ", 16-bit" : ", 8-bit"));
            const ZIntRect rect(ZIntVector2(c.x, c.y), c.w, c.h);
            const ZIntRect reach = r->inq_smoothed_reach(rect);
            EXPECT_EQ(reach.x0, c.rx0);
            EXPECT_EQ(reach.y0, c.ry0);
            EXPECT_EQ(reach.x1, c.rx1);
            EXPECT_EQ(reach.y1, c.ry1);
            const ZGeneralPixelMap layer(*r->inq_p_smoothed_image());
            ZMipMap* mip = r->inq_p_smoothed_mipmap();
            std::vector<ZGeneralPixelMap> levels;
            for (int l = 1; l < mip->inq_no_levels(); ++l)
                levels.emplace_back(*mip->inq_pixmap(l));
            const ZIntRect on_layer = rect.get_intersection(r->inq_p_brushed_image()->inq_irect());
            const ZGeneralPixelMap old_brushed(*r->inq_p_brushed_image(), on_layer);
            std::unique_ptr<ZGeneralPixelMap> kept(r->copy_smoothed_rect(reach));
            ASSERT_NE(kept, nullptr);
            ASSERT_EQ(kept->inq_width(), reach.inq_width());
            ASSERT_EQ(kept->inq_height(), reach.inq_height());

            brush_noise(r.get(), on_layer.x0, on_layer.y0, on_layer.inq_width(), on_layer.inq_height(), 31);
            ZGeneralPixelMap old_copy(old_brushed);
            r->set_brushed_rect(&old_copy, on_layer);
            EXPECT_FALSE(same_bytes(r->inq_p_smoothed_image(), &layer)) << "smoothing again gave the layer back";

            r->put_back_smoothed_rect(kept.get(), reach);
            EXPECT_TRUE(same_bytes(r->inq_p_smoothed_image(), &layer));
            for (int l = 1; l < mip->inq_no_levels(); ++l)
                EXPECT_TRUE(same_bytes(mip->inq_pixmap(l), &levels[l - 1])) << "level " << l;
        }
        // Nothing to put back, or pixels of another depth, leave the layer.
        const ZGeneralPixelMap layer(*r->inq_p_smoothed_image());
        r->put_back_smoothed_rect(nullptr, ZIntRect(ZIntVector2(0, 0), 4, 4));
        ZGeneralPixelMap other(4, 4, deep ? zpf_bgra8 : zpf_bgra16);
        other.fill_opaque(other.inq_irect());
        r->put_back_smoothed_rect(&other, ZIntRect(ZIntVector2(0, 0), 4, 4));
        EXPECT_TRUE(same_bytes(r->inq_p_smoothed_image(), &layer));
        const std::unique_ptr<ZGeneralPixelMap> off(r->copy_smoothed_rect(ZIntRect(ZIntVector2(W + 2, H + 2), 4, 4)));
        EXPECT_EQ(off, nullptr);
    }
}

// A brush edit that writes back the pixels the layer holds (a restore
// over skin no brush had changed) changes nothing: the smoothed layer, made
// at half size, and its mip-map stay byte for byte, where smoothing that
// part again at full size would not give them back. One changed sample in
// the same rectangle smooths it again.
TEST_F(ImageRetexturerTest, PixelsTheLayerHoldsAlreadyLeaveTheSmoothedLayer)
{
    for (const bool deep : {false, true}) {
        auto project = noise_project(120, 90, deep, 23, dir);
        auto r = retexturer(project.get());
        const int W = r->inq_p_brushed_image()->inq_width(), H = r->inq_p_brushed_image()->inq_height();
        const ZIntRect rects[] = {ZIntRect(ZIntVector2(20, 30), 12, 9), ZIntRect(ZIntVector2(W - 6, H - 4), 6, 4)};
        for (const ZIntRect& rect : rects) {
            SCOPED_TRACE(testing::Message() << (deep ? "16-bit " : "8-bit ") << rect.x0 << ", " << rect.y0);
            const ZGeneralPixelMap brushed(*r->inq_p_brushed_image());
            const ZGeneralPixelMap layer(*r->inq_p_smoothed_image());
            const ZGeneralPixelMap half(*r->inq_p_smoothed_mipmap()->inq_pixmap(1));
            ZGeneralPixelMap same(brushed, rect);
            r->set_brushed_rect(&same, rect);
            EXPECT_TRUE(same_bytes(r->inq_p_brushed_image(), &brushed));
            EXPECT_TRUE(same_bytes(r->inq_p_smoothed_image(), &layer));
            EXPECT_TRUE(same_bytes(r->inq_p_smoothed_mipmap()->inq_pixmap(1), &half));

            ZGeneralPixelMap other(brushed, rect);
            other.inq_pixel(3, 2)[1] ^= 0x55;
            r->set_brushed_rect(&other, rect);
            EXPECT_FALSE(same_bytes(r->inq_p_brushed_image(), &brushed));
            EXPECT_FALSE(same_bytes(r->inq_p_smoothed_image(), &layer));
            r->init(true);
        }
    }
}

// The layer check is zlib's CRC-32 of the packed rows in one pass, for
// maps of more rows than the bands it is worked out in and of fewer, at
// any thread count; one changed byte changes it.
TEST(ImageRetexturerLayerCheckTest, IsTheCrc32OfThePackedRows)
{
    std::mt19937 rng(5);
    for (const auto& size : std::vector<std::pair<int, int>>{{1, 1}, {37, 3}, {65, 130}, {300, 201}}) {
        for (const zpixelformat_t format : {zpf_bgra8, zpf_bgra16}) {
            SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second << " " << format);
            auto map = noise_map(size.first, size.second, format, &rng);
            std::vector<unsigned char> packed;
            for (int r = 0; r < map->inq_height(); ++r)
                packed.insert(packed.end(), map->inq_row(r), map->inq_row(r) + map->inq_row_bytes());
            const uLong expected = crc32(crc32(0L, Z_NULL, 0), packed.data(), static_cast<uInt>(packed.size()));
            const int previous = omp_get_max_threads();
            for (const int threads : {1, 3, 8}) {
                omp_set_num_threads(threads);
                EXPECT_EQ(ImageRetexturer::s_layer_check(map.get()), static_cast<unsigned int>(expected)) << threads;
            }
            omp_set_num_threads(previous);
            map->inq_row(map->inq_height() / 2)[map->inq_row_bytes() - 1] ^= 1;
            EXPECT_NE(ImageRetexturer::s_layer_check(map.get()), static_cast<unsigned int>(expected));
        }
    }
    EXPECT_EQ(ImageRetexturer::s_layer_check(nullptr), 0u);
}

// A retexturer's record: made by the smoothing from the brushed layer's
// half-size level, its stored form read back by another retexturer over
// the same photograph gives the same smoothed layer, and a record of one
// photograph is refused by a retexturer over another.
TEST_F(ImageRetexturerTest, SmoothingRecordsComeBackAsTheSameLayer)
{
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep);
        auto project = noise_project(120, 90, deep, 17, dir);
        auto r = retexturer(project.get());
        const auto record = r->inq_smoothing_record();
        ASSERT_NE(record, nullptr);
        const ZGeneralPixelMap* half = r->inq_p_brushed_mipmap()->inq_pixmap(1);
        // A 16-bit picture is at least 300 pixels a side.
        EXPECT_EQ(record->width, deep ? 300 : 120);
        EXPECT_EQ(record->height, deep ? 300 : 90);
        EXPECT_EQ(record->format, deep ? zpf_bgra16 : zpf_bgra8);
        EXPECT_EQ(record->radius, 4.0);
        EXPECT_EQ(record->blurred->inq_width(), half->inq_width());
        EXPECT_EQ(record->blurred->inq_height(), half->inq_height());
        EXPECT_EQ(record->source_check, ImageRetexturer::s_layer_check(half));
        ZData bytes;
        {
            ZWMemory out(&bytes);
            ImageRetexturer::write_smoothing_record(out, *record);
        }
        auto other = std::make_unique<ImageRetexturer>(project.get(), 4.0, true, folder.path());
        other->initialise_brushed_image();
        ZRMemory in(bytes);
        EXPECT_TRUE(other->read_smoothed_from_stream(in));
        EXPECT_TRUE(same_bytes(other->inq_p_smoothed_image(), r->inq_p_smoothed_image()));
        EXPECT_TRUE(same_bytes(other->inq_p_smoothed_mipmap()->inq_pixmap(2), r->inq_p_smoothed_mipmap()->inq_pixmap(2)));
        // A second record is not taken over a layer already made.
        ZRMemory again(bytes);
        EXPECT_FALSE(other->read_smoothed_from_stream(again));

        auto elsewhere = noise_project(120, 90, deep, 18, dir);
        auto foreign = std::make_unique<ImageRetexturer>(elsewhere.get(), 4.0, true, folder.path());
        foreign->initialise_brushed_image();
        ZRMemory foreign_in(bytes);
        visiontest::Messages warnings;
        EXPECT_FALSE(foreign->read_smoothed_from_stream(foreign_in));
        const std::vector<std::string> texts = warnings.texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.find("another brushed layer") != std::string::npos; }),
                  1);
        auto own = retexturer(elsewhere.get());
        EXPECT_TRUE(same_bytes(foreign->inq_p_smoothed_image(), own->inq_p_smoothed_image()));
    }
}

// A record of several bands (a 16-bit half-size level of 2.4 MB, bands of
// about 2 MiB) read at one, three and eight threads gives the smoothed layer
// the writer's retexturer made by smoothing; a band broken in its middle is
// refused, and the layer is smoothed anew to the same bytes.
TEST_F(ImageRetexturerTest, RecordsOfSeveralBandsComeBackAtOneThreeAndEightThreads)
{
    auto project = noise_project(1200, 1000, true, 23, dir);
    auto r = retexturer(project.get());
    const auto record = r->inq_smoothing_record();
    ASSERT_NE(record, nullptr);
    ZData bytes;
    {
        ZWMemory out(&bytes);
        ImageRetexturer::write_smoothing_record(out, *record);
    }
    // Header: width, height, depth, radius (two words), level width and
    // height, check, then the band count, big-endian.
    const unsigned char* n_at = bytes.inq_data() + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 4;
    const int bands = (n_at[0] << 24) | (n_at[1] << 16) | (n_at[2] << 8) | n_at[3];
    EXPECT_GE(bands, 2);
    ZData broken(bytes);
    for (int i = broken.inq_nbytes() / 2; i < broken.inq_nbytes() / 2 + 16; ++i)
        broken.inq_data()[i] ^= 0x3c;
    const int before = omp_get_max_threads();
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        omp_set_num_threads(threads);
        auto other = std::make_unique<ImageRetexturer>(project.get(), 4.0, true, folder.path());
        other->initialise_brushed_image();
        ZRMemory in(bytes);
        EXPECT_TRUE(other->read_smoothed_from_stream(in));
        EXPECT_TRUE(same_bytes(other->inq_p_smoothed_image(), r->inq_p_smoothed_image()));
        auto damaged = std::make_unique<ImageRetexturer>(project.get(), 4.0, true, folder.path());
        damaged->initialise_brushed_image();
        ZRMemory bad(broken);
        visiontest::Messages warnings;
        EXPECT_FALSE(damaged->read_smoothed_from_stream(bad));
        EXPECT_TRUE(same_bytes(damaged->inq_p_smoothed_image(), r->inq_p_smoothed_image()));
    }
    omp_set_num_threads(before);
}

// Each exemplar file serves one feature: a missing or damaged one costs that
// feature (with a warning), never the retexturer, so skin edits can always
// be taken and stored again.
TEST_F(ImageRetexturerTest, MissingExemplarFilesCostOnlyTheirFeature)
{
    auto project = noise_project(10, 8, false, 1, dir);
    QTemporaryDir empty;
    const VString none(empty.path().toStdString());
    {
        visiontest::Messages m;
        std::unique_ptr<ImageRetexturer> bare(ImageRetexturer::create(project.get(), 4.0, true, none));
        ASSERT_NE(bare, nullptr);
        EXPECT_FALSE(bare->inq_has_torso_exemplars());
        ASSERT_NE(bare->inq_belly_button_replacer(), nullptr);
        EXPECT_EQ(bare->inq_belly_button_replacer()->inq_no_exemplars(), 0);
        int torso = 0, belly_button = 0;
        for (const std::string& t : m.texts()) {
            torso += t.find("torso_female.bin") != std::string::npos && t.find("belly tuck is off") != std::string::npos;
            belly_button += t.find("bb_female.bin") != std::string::npos;
        }
        EXPECT_EQ(torso, 1);
        EXPECT_EQ(belly_button, 1);
        // Skin edits still work and come back from the stored section.
        bare->init(true);
        brush_noise(bare.get(), 2, 1, 5, 4, 9);
        EXPECT_FALSE(bare->find_brushed_rect().inq_is_empty());
        auto model = bodytest::standing_model();
        const ZData stored = section_of(*bare, model.get());
        std::unique_ptr<ImageRetexturer> back(ImageRetexturer::create(project.get(), 4.0, true, none));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(read_section(*back, bytes_of(stored)));
        EXPECT_TRUE(same_bytes(back->inq_p_brushed_image(), bare->inq_p_brushed_image()));
        // Without torso exemplars the reset blur of the tuck is empty and a
        // change of gender keeps the tuck off.
        EXPECT_TRUE(back->inq_reset_blurred_belly().inq_is_empty());
        back->set_gender(false);
        EXPECT_FALSE(back->inq_has_torso_exemplars());
    }

    // Torso files present, the belly-button file damaged.
    QTemporaryDir partial;
    for (const bool female : {true, false}) {
        VFile out(VString((partial.path() + "/" + PhotometricManipulator::inq_torso_file_name(female)).toStdString()),
                  VFile::WRITE);
        PhotometricTargetMakerPart(2).write_to_file(&out);
    }
    {
        QFile bad(partial.path() + "/bb_female.bin");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("\x05\x00\x00\x00\x01", 5));
    }
    {
        std::unique_ptr<ImageRetexturer> torso_only(
            ImageRetexturer::create(project.get(), 4.0, true, VString(partial.path().toStdString())));
        ASSERT_NE(torso_only, nullptr);
        EXPECT_TRUE(torso_only->inq_has_torso_exemplars());
        EXPECT_EQ(torso_only->inq_belly_button_replacer()->inq_no_exemplars(), 0);
    }

    // The installed data folder is complete: its torso files hold the
    // authored exemplars, so the tuck is on for both genders, and its
    // belly-button file holds none (no photograph it is authored from shows
    // a belly button).
    std::unique_ptr<ImageRetexturer> installed(
        ImageRetexturer::create(project.get(), 4.0, true, VString(kytest::data_dir())));
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->inq_has_torso_exemplars());
    EXPECT_EQ(installed->inq_belly_button_replacer()->inq_no_exemplars(), 0);
    installed->set_gender(false);
    EXPECT_TRUE(installed->inq_has_torso_exemplars());
    for (const bool female : {true, false}) {
        const PhotometricTargetMakerPart maker(
            VString(kytest::data_dir() + "/" + PhotometricManipulator::inq_torso_file_name(female)));
        EXPECT_GT(maker.inq_no_exemplars(), 0u) << (female ? "female" : "male");
    }
}

}  // namespace
