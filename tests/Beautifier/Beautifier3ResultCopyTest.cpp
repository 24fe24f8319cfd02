// The engine's result copy: the clean result kept under the mask overlay
// and under the quick shape renders, on pictures with transparency at 8 and
// 16 bits, with one and three render threads.
//
// The pictures are small and synthetic; no face model is loaded, so the
// face warp draws nothing and the quick shape path leaves the picture on
// screen as it found it, apart from the overlay.
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3RenderCaches.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/EngineTestDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 64, H = 48;

const ZIntRect k_all(ZIntVector2(0, 0), ZIntVector2(W, H));

// Sample k of pixel (x, y), 8 or 16 bits.
int sample(const ZGeneralPixelMap& m, int x, int y, int k)
{
    return m.inq_pixelformat() == zpf_bgra16 ? m.inq_row_as<std::uint16_t>(y)[4 * x + k] : m.inq_row(y)[4 * x + k];
}

void put(ZGeneralPixelMap& m, int x, int y, int k, int v8)
{
    if (m.inq_pixelformat() == zpf_bgra16)
        m.inq_row_as<std::uint16_t>(y)[4 * x + k] = std::uint16_t(v8 * 257 + (k < 3 ? (3 * x + y) % 11 : 0));
    else
        m.inq_row(y)[4 * x + k] = static_cast<unsigned char>(v8);
}

// Colour gradients; with alpha, the left quarter opaque and the rest
// of alphas from 40 to 229 in a pattern (a cut-out over a backdrop).
std::shared_ptr<const ZGeneralPixelMap> picture(bool wide, bool alpha)
{
    auto map = std::make_shared<ZGeneralPixelMap>(W, H, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            put(*map, x, y, 0, 50 + 2 * x);
            put(*map, x, y, 1, 70 + 3 * y);
            put(*map, x, y, 2, 110 + (x + y) % 17 + x);
            put(*map, x, y, 3, !alpha || x < W / 4 ? 255 : 40 + (7 * x + 5 * y) % 190);
        }
    return map;
}

// Skin: full in a square about (32, 24), falling off over 10 pixels
// beyond its half-width 10, so the overlay meets partial mask values.
void paint_skin(ZGeneralPixelMap* mask)
{
    ASSERT_NE(nullptr, mask);
    for (int y = 0; y < mask->inq_height(); ++y)
        for (int x = 0; x < mask->inq_width(); ++x) {
            const int d = std::max(std::abs(x - 32), std::abs(y - 24));
            const int v = std::clamp(255 - 25 * (d - 10), 0, 255);
            if (mask->inq_pixelformat() == zpf_y16)
                mask->inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(v * 257);
            else
                mask->inq_row(y)[x] = static_cast<unsigned char>(v);
        }
}

struct Scene
{
    std::unique_ptr<Beautifier3> engine;
    std::vector<double> params = std::vector<double>(Beautifier3::no_params, 0.0);
    bool wide = false;

    void set(int i, double v)
    {
        params[std::size_t(i)] = v;
        engine->set_params(params.data());
    }
    void render(ZGeneralPixelMap& dst, B3RenderHints hints = RENDER_FULL)
    {
        engine->update_area(&dst, k_all, 0, false, hints, true, 1.0, -1);
    }
    ZGeneralPixelMap destination() const
    {
        ZGeneralPixelMap map(W, H, wide ? zpf_bgra16 : zpf_bgra8);
        for (int y = 0; y < H; ++y)
            std::memset(map.inq_row(y), 77, std::size_t(map.inq_row_bytes()));
        return map;
    }
};

// An engine on the picture with the skin painted and the skin colour and
// smoothing set, so that the result differs from the picture.
Scene make_scene(int threads, bool wide, bool alpha, double skin_colour = 0.4)
{
    Scene s;
    s.wide = wide;
    s.engine = std::make_unique<Beautifier3>(false, false);
    EXPECT_TRUE(s.engine->set_no_render_threads(threads));
    s.engine->init(ZFileLocation(enginetest::data_folder(), true));
    s.engine->set_image_to_process(picture(wide, alpha), nullptr);
    s.engine->clear_masks();
    paint_skin(s.engine->inq_mask(Beautifier3::MASK_SKIN));
    s.params[31] = skin_colour;
    s.params[32] = -0.5;
    s.engine->set_params(s.params.data());
    s.engine->set_mask_color(Beautifier3::MASK_SKIN, 0x80FF0000u);  // half-transparent red
    return s;
}

// What an engine that renders the setting straight away (no overlay, no
// quick render) draws.
ZGeneralPixelMap first_render(int threads, bool wide, bool alpha, double skin_colour, double shape)
{
    Scene fresh = make_scene(threads, wide, alpha, skin_colour);
    fresh.set(3, shape);
    ZGeneralPixelMap dst = fresh.destination();
    fresh.render(dst);
    return dst;
}

::testing::AssertionResult same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() ||
        a.inq_pixelformat() != b.inq_pixelformat())
        return ::testing::AssertionFailure() << "sizes or formats differ";
    long differ = 0, alpha_differ = 0;
    std::string first;
    for (int y = 0; y < a.inq_height(); ++y)
        for (int x = 0; x < a.inq_width(); ++x)
            for (int k = 0; k < 4; ++k)
                if (sample(a, x, y, k) != sample(b, x, y, k)) {
                    if (first.empty())
                        first = "sample " + std::to_string(k) + " of (" + std::to_string(x) + ", " +
                                std::to_string(y) + "): " + std::to_string(sample(a, x, y, k)) + " against " +
                                std::to_string(sample(b, x, y, k));
                    ++differ;
                    alpha_differ += k == 3;
                }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " samples differ (" << alpha_differ << " alphas), first "
                                         << first;
}

bool alpha_below_full(const ZGeneralPixelMap& m)
{
    const int full = m.inq_pixelformat() == zpf_bgra16 ? 65535 : 255;
    for (int y = 0; y < m.inq_height(); ++y)
        for (int x = 0; x < m.inq_width(); ++x)
            if (sample(m, x, y, 3) < full)
                return true;
    return false;
}

// The bands of the last render that had rows.
long bands_with_rows(const Scene& s)
{
    long n = 0;
    for (const ZIntRect& band : s.engine->inq_last_bands())
        n += !band.inq_is_null() && band.y1 > band.y0 && band.x1 > band.x0;
    return n;
}

struct Case
{
    bool wide;
    int threads;
};
const Case k_cases[] = {{false, 1}, {false, 3}, {true, 1}, {true, 3}};

std::string name(const Case& c)
{
    return std::string(c.wide ? "16" : "8") + " bits, " + std::to_string(c.threads) + " threads";
}

}  // namespace

TEST(Beautifier3ResultCopyTest, OverlayShownAndHiddenGivesTheCleanResultBack)
{
    for (const Case& c : k_cases) {
        SCOPED_TRACE(name(c));
        Scene s = make_scene(c.threads, c.wide, true);
        ZGeneralPixelMap dst = s.destination();
        s.render(dst);
        const ZGeneralPixelMap clean(dst);
        // The result carries the picture's transparency.
        ASSERT_TRUE(alpha_below_full(clean));
        const long before = s.engine->inq_no_result_copies();
        ASSERT_TRUE(s.engine->show_mask(Beautifier3::MASK_SKIN));
        s.render(dst);
        EXPECT_EQ(7, s.engine->inq_render_level());
        EXPECT_EQ(before + bands_with_rows(s), s.engine->inq_no_result_copies());
        // Red pulled in on the skin, the alpha left as it was everywhere.
        EXPECT_GT(sample(dst, 32, 24, 2), sample(clean, 32, 24, 2));
        EXPECT_LT(sample(dst, 32, 24, 0), sample(clean, 32, 24, 0));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(sample(clean, x, y, 3), sample(dst, x, y, 3)) << x << " " << y;
        const ZGeneralPixelMap shown(dst);
        // Rendered again with the overlay shown: the overlay is drawn over
        // the clean result, not over the last overlay, and no copy is made.
        s.render(dst);
        EXPECT_TRUE(same_pixels(shown, dst));
        EXPECT_EQ(before + bands_with_rows(s), s.engine->inq_no_result_copies());
        ASSERT_TRUE(s.engine->hide_mask());
        s.render(dst);
        EXPECT_EQ(6, s.engine->inq_render_level());
        EXPECT_TRUE(same_pixels(clean, dst));
    }
}

TEST(Beautifier3ResultCopyTest, CopyIsRemadeAfterAChange)
{
    for (const Case& c : k_cases) {
        SCOPED_TRACE(name(c));
        Scene s = make_scene(c.threads, c.wide, true);
        ZGeneralPixelMap dst = s.destination();
        ASSERT_TRUE(s.engine->show_mask(Beautifier3::MASK_SKIN));
        s.render(dst);
        const long once = s.engine->inq_no_result_copies();
        EXPECT_EQ(bands_with_rows(s), once);
        // A skin colour change redraws the result under the overlay: the
        // copy is made again, once per band.
        s.set(31, 0.1);
        ASSERT_LT(s.engine->inq_render_level(), 6);
        s.render(dst);
        EXPECT_EQ(once + bands_with_rows(s), s.engine->inq_no_result_copies());
        ASSERT_TRUE(s.engine->hide_mask());
        s.render(dst);
        // What comes back is the new clean result.
        EXPECT_TRUE(same_pixels(first_render(c.threads, c.wide, true, 0.1, 0.0), dst));
    }
}

TEST(Beautifier3ResultCopyTest, QuickShapeRendersStartFromTheLastFullResult)
{
    for (const Case& c : k_cases) {
        SCOPED_TRACE(name(c));
        Scene s = make_scene(c.threads, c.wide, true);
        ZGeneralPixelMap dst = s.destination();
        s.render(dst);
        ASSERT_TRUE(s.engine->show_mask(Beautifier3::MASK_SKIN));
        s.render(dst);
        const ZGeneralPixelMap shown(dst);
        const long copies = s.engine->inq_no_result_copies();
        // Two shape slider steps rendered quickly: each shows the overlay
        // once over the last full result (the shape does not move without a
        // face), never an overlay over an overlay.
        long step = 0;
        for (const double shape : {0.3, 0.6}) {
            s.set(3, shape);
            ASSERT_EQ(0, s.engine->inq_render_level());
            s.render(dst, RENDER_QUICK);
            EXPECT_EQ(c.threads * ++step, s.engine->inq_render_caches().inq_runs(B3RenderCaches::RUN_QUICK_SHAPE));
            EXPECT_TRUE(same_pixels(shown, dst)) << shape;
        }
        // The copy made under the overlay served both.
        EXPECT_EQ(copies, s.engine->inq_no_result_copies());
    }
}

TEST(Beautifier3ResultCopyTest, QuickShapePathOnAnOpaquePicture)
{
    for (const Case& c : k_cases) {
        SCOPED_TRACE(name(c));
        Scene s = make_scene(c.threads, c.wide, false);
        ZGeneralPixelMap dst = s.destination();
        s.render(dst);
        const ZGeneralPixelMap clean(dst);
        const long before = s.engine->inq_no_result_copies();
        for (const double shape : {0.3, 0.6}) {
            s.set(3, shape);
            s.render(dst, RENDER_QUICK);
            EXPECT_TRUE(same_pixels(clean, dst)) << shape;
        }
        // The first quick render copied the result, the second used it.
        EXPECT_EQ(before + bands_with_rows(s), s.engine->inq_no_result_copies());
        // The next full render draws the new setting, and the copy is taken
        // again at the next quick render.
        s.render(dst);
        EXPECT_TRUE(same_pixels(first_render(c.threads, c.wide, false, 0.4, 0.6), dst));
        s.set(3, 0.2);
        s.render(dst, RENDER_QUICK);
        EXPECT_EQ(before + 2 * bands_with_rows(s), s.engine->inq_no_result_copies());
    }
}
