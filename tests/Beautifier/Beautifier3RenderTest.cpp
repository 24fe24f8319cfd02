// The engine's render: update_area's jobs, bands and bookkeeping, the
// cached stages rerun from the stage a change invalidates, and bad input.
//
// The pictures are small and synthetic (smooth colour ramps with a little
// texture), with a disc of skin in the skin mask; no face model is loaded,
// so the face warp is the identity and the face operations find no points.
#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3BandRenderer.h"
#include "Beautifier/Engine/B3RenderCaches.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/EngineTestDataFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int W = 72, H = 60;

ZIntRect rect(int x0, int y0, int x1, int y1)
{
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
}

// Colour ramps with a fine texture, opaque; with shine, a bright, nearly
// grey patch inside the skin disc.
std::shared_ptr<const ZGeneralPixelMap> ramp_picture(bool wide, bool shine = false)
{
    auto map = std::make_shared<ZGeneralPixelMap>(W, H, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool patch = shine && x >= 32 && x < 40 && y >= 26 && y < 34;
            const int v[4] = {patch ? 236 : 60 + x + (x * y) % 7, patch ? 238 : 90 + y + (x + 2 * y) % 5,
                              patch ? 240 : 120 + (x + y) / 2, 255};
            for (int k = 0; k < 4; ++k) {
                if (wide)
                    map->inq_row_as<std::uint16_t>(y)[4 * x + k] = std::uint16_t(v[k] * 257 + (k < 3 ? (x + y) % 13 : 0));
                else
                    map->inq_row(y)[4 * x + k] = static_cast<unsigned char>(v[k]);
            }
        }
    return map;
}

// Full skin in a disc about (36, 30) of radius 18, falling off over 4.
void paint_skin(ZGeneralPixelMap* mask)
{
    ASSERT_NE(nullptr, mask);
    for (int y = 0; y < mask->inq_height(); ++y)
        for (int x = 0; x < mask->inq_width(); ++x) {
            const double d = std::hypot(x - 36.0, y - 30.0);
            const double a = std::clamp((22.0 - d) / 4.0, 0.0, 1.0);
            if (mask->inq_pixelformat() == zpf_y16)
                mask->inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(std::lround(a * 65535));
            else
                mask->inq_row(y)[x] = static_cast<unsigned char>(std::lround(a * 255));
        }
}

using enginetest::data_folder;

struct Scene
{
    std::unique_ptr<Beautifier3> engine;
    std::vector<double> params = std::vector<double>(Beautifier3::no_params, 0.0);
};

Scene make_scene(int threads, bool wide = false, bool skin = true, bool shine = false)
{
    Scene s;
    s.engine = std::make_unique<Beautifier3>(false, false);
    EXPECT_TRUE(s.engine->set_no_render_threads(threads));
    s.engine->init(ZFileLocation(data_folder(), true));
    s.engine->set_image_to_process(ramp_picture(wide, shine), nullptr);
    if (skin) {
        s.engine->clear_masks();
        paint_skin(s.engine->inq_mask(Beautifier3::MASK_SKIN));
    }
    s.engine->set_params(s.params.data());
    return s;
}

// A map for rect at the level, in the picture's format, filled with 77.
ZGeneralPixelMap destination(const ZIntRect& r, int level, bool wide)
{
    ZGeneralPixelMap map((r.x1 - r.x0) >> level, (r.y1 - r.y0) >> level, wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < map.inq_height(); ++y)
        std::memset(map.inq_row(y), 77, std::size_t(map.inq_row_bytes()));
    return map;
}

ZGeneralPixelMap render(Scene& s, const ZIntRect& r, int level = 0, B3RenderHints hints = RENDER_FULL,
                        bool allow_jobs = true, int limit = -1, bool wide = false)
{
    ZGeneralPixelMap dst = destination(r, level, wide);
    s.engine->update_area(&dst, r, level, false, hints, allow_jobs, 1.0, limit);
    return dst;
}

::testing::AssertionResult same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height() ||
        a.inq_pixelformat() != b.inq_pixelformat())
        return ::testing::AssertionFailure() << "sizes or formats differ";
    for (int y = 0; y < a.inq_height(); ++y)
        for (int x = 0; x < a.inq_row_bytes(); ++x)
            if (a.inq_row(y)[x] != b.inq_row(y)[x])
                return ::testing::AssertionFailure()
                       << "byte " << x << " of row " << y << ": " << int(a.inq_row(y)[x]) << " against "
                       << int(b.inq_row(y)[x]);
    return ::testing::AssertionSuccess();
}

void set(Scene& s, int i, double v)
{
    s.params[std::size_t(i)] = v;
    s.engine->set_params(s.params.data());
}

// Settings that make the skin, picture and lighting passes change pixels.
void retouch(Scene& s)
{
    s.params[31] = 0.4;   // skin colour
    s.params[32] = -0.5;
    s.params[36] = 0.5;   // saturation pull to the skin colour
    s.params[37] = 0.5;   // value pull to the skin colour
    s.params[44] = 0.3;   // exposure
    s.params[45] = 0.2;   // contrast
    s.params[100] = 0.2;  // hue
    s.params[101] = 0.3;
    s.engine->set_params(s.params.data());
}

long runs(const Scene& s, B3RenderCaches::Counter c)
{
    return s.engine->inq_render_caches().inq_runs(c);
}

// The picture's own HSV round trip over r (the converter's rounding errors
// run from r's first row), the fourth sample kept.
ZGeneralPixelMap round_trip(const ZGeneralPixelMap& picture, const ZIntRect& r)
{
    const bool wide = picture.inq_pixelformat() == zpf_bgra16;
    ZGeneralPixelMap part(picture, r);
    B3PixelOps ops(false);
    ZGeneralPixelMap* hsv = nullptr;
    const ZIntRect all = part.inq_irect();
    B3PixelOps::ensure_compatible(&part, hsv, true, all, wide ? zpf_bgrx8 : zpf_bgra8);
    ops.to_hsv(&part, hsv, true, all, all);
    ZGeneralPixelMap* back = new ZGeneralPixelMap(part);
    ops.to_rgb(hsv, back, false, all, all);
    ZGeneralPixelMap out(*back);
    delete hsv;
    delete back;
    return out;
}

}  // namespace

TEST(Beautifier3RenderTest, NeutralRenderIsThePicture)
{
    // No masks, every parameter 0: no pass changes a pixel, so the result
    // is the picture itself, not its trip through the HSV converter and
    // back (whose rounding changes this ramp), whatever the thread layout.
    for (const bool wide : {false, true}) {
        const auto picture = ramp_picture(wide);
        const ZIntRect r = rect(8, 6, 64, 54);
        const ZGeneralPixelMap expected(*picture, r);
        EXPECT_FALSE(same_pixels(round_trip(*picture, r), expected)) << "wide " << wide;
        for (const int threads : {1, 3}) {
            Scene s = make_scene(threads, wide, false);
            const ZGeneralPixelMap got = render(s, r, 0, RENDER_FULL, true, -1, wide);
            EXPECT_EQ(6, s.engine->inq_render_level());
            EXPECT_TRUE(same_pixels(expected, got)) << "wide " << wide << " threads " << threads;
        }
    }
}

TEST(Beautifier3RenderTest, JobsSplitTheRows)
{
    Scene s = make_scene(1);
    retouch(s);
    const ZIntRect r = rect(10, 20, 50, 30);  // 400 pixels
    const ZGeneralPixelMap whole = render(s, r, 0, RENDER_FULL, false, 150);
    EXPECT_EQ(1, s.engine->inq_no_last_jobs());
    EXPECT_EQ(6, s.engine->inq_render_level());
    Scene t = make_scene(1);
    retouch(t);
    const ZGeneralPixelMap jobs = render(t, r, 0, RENDER_FULL, true, 150);
    ASSERT_EQ(3, t.engine->inq_no_last_jobs());
    const int rows[3][2] = {{0, 3}, {3, 6}, {6, 10}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(20 + rows[k][0], t.engine->inq_last_jobs()[std::size_t(k)].y0);
        EXPECT_EQ(20 + rows[k][1], t.engine->inq_last_jobs()[std::size_t(k)].y1);
    }
    // The caches hold the last job only: the next render starts at stage 0.
    EXPECT_EQ(0, t.engine->inq_render_level());
    // Each job's rows are that job rendered alone.
    for (int k = 0; k < 3; ++k) {
        const ZIntRect job = t.engine->inq_last_jobs()[std::size_t(k)];
        Scene alone = make_scene(1);
        retouch(alone);
        const ZGeneralPixelMap part = render(alone, job);
        const ZGeneralPixelMap rows(jobs, rect(0, job.y0 - r.y0, r.x1 - r.x0, job.y1 - r.y0));
        EXPECT_TRUE(same_pixels(part, rows)) << "job " << k;
    }
    EXPECT_EQ(whole.inq_width(), jobs.inq_width());
}

TEST(Beautifier3RenderTest, ThreadCountsGiveTheSamePixels)
{
    const ZIntRect r = rect(4, 2, 70, 58);
    Scene one = make_scene(1);
    retouch(one);
    const ZGeneralPixelMap reference = render(one, r);
    const int n = std::max(4, QThread::idealThreadCount());
    for (const int threads : {2, 3, n}) {
        Scene s = make_scene(threads);
        retouch(s);
        const ZGeneralPixelMap first = render(s, r);
        EXPECT_TRUE(same_pixels(reference, first)) << threads;
        ASSERT_EQ(std::size_t(threads), s.engine->inq_last_bands().size());
        // Every band took part in the same barrier cycles.
        const int cycles = s.engine->inq_render_caches().inq_barriers(0);
        EXPECT_GT(cycles, 0);
        for (int b = 1; b < threads; ++b)
            EXPECT_EQ(cycles, s.engine->inq_render_caches().inq_barriers(b)) << threads << " band " << b;
        // Skewed times move the boundaries; a render from stage 0 again
        // gives the same pixels.
        ZLoadBalancer* balancer = s.engine->inq_balancer(Beautifier3::EDIT_NORMAL);
        ASSERT_NE(nullptr, balancer);
        std::vector<int> times(std::size_t(threads), 1);
        times[0] = 40;
        const int boundary = balancer->inq_part(1);
        balancer->update_from_times(times.data());
        EXPECT_NE(boundary, balancer->inq_part(1));
        s.engine->force_rerender();
        set(s, 1, 0.0);
        s.engine->clear_caches();
        const ZGeneralPixelMap second = render(s, r);
        EXPECT_TRUE(same_pixels(reference, second)) << threads;
    }
}

TEST(Beautifier3RenderTest, RerenderEqualsAFreshRender)
{
    // A change at each of the levels 3 (HSV), 4 (RGB) and 5 (composite):
    // the cached rerender equals a fresh engine's full render.
    const struct
    {
        int param;
        double value;
        int level;
    } changes[] = {{100, -0.3, 3}, {31, 0.1, 3}, {44, -0.2, 3}, {73, 0.05, 3}, {38, 0.5, 3},
                   {162, 0.4, 4},  {165, 3.0, 4}, {351, 0.6, 5}, {358, 0.3, 5}};
    const ZIntRect r = rect(0, 0, W, H);
    for (const int threads : {1, 3}) {
        Scene s = make_scene(threads);
        retouch(s);
        render(s, r);
        for (const auto& c : changes) {
            set(s, c.param, c.value);
            EXPECT_EQ(c.level, s.engine->inq_render_level()) << c.param;
            const ZGeneralPixelMap cached = render(s, r);
            EXPECT_EQ(0, runs(s, B3RenderCaches::RUN_WARP) - threads) << "no warp rerun for " << c.param;
            Scene fresh = make_scene(threads);
            fresh.params = s.params;
            fresh.engine->set_params(fresh.params.data());
            const ZGeneralPixelMap full = render(fresh, r);
            EXPECT_TRUE(same_pixels(full, cached)) << "param " << c.param << " threads " << threads;
        }
    }
}

TEST(Beautifier3RenderTest, NewPictureAfterARenderRendersAsAFreshEngine)
{
    // The shading model measured the face on the first picture's pyramid;
    // a picture set after a render (the face section entered again) must
    // not leave it reading the pyramid that went.
    const ZIntRect r = rect(0, 0, W, H);
    for (const int threads : {1, 3}) {
        Scene s = make_scene(threads);
        retouch(s);
        render(s, r);
        s.engine->set_image_to_process(ramp_picture(false, true), nullptr);
        s.engine->clear_masks();
        paint_skin(s.engine->inq_mask(Beautifier3::MASK_SKIN));
        const ZGeneralPixelMap again = render(s, r);
        Scene fresh = make_scene(threads, false, true, true);
        fresh.params = s.params;
        fresh.engine->set_params(fresh.params.data());
        EXPECT_TRUE(same_pixels(render(fresh, r), again)) << "threads " << threads;
    }
}

TEST(Beautifier3RenderTest, OnlyTheChangedSubStageReruns)
{
    Scene s = make_scene(2);
    retouch(s);
    const ZIntRect r = rect(0, 0, W, H);
    render(s, r);
    const long value = runs(s, B3RenderCaches::RUN_VALUE), saturation = runs(s, B3RenderCaches::RUN_SATURATION),
               hue = runs(s, B3RenderCaches::RUN_HUE), warp = runs(s, B3RenderCaches::RUN_WARP);
    EXPECT_EQ(2, value);
    // The same state again: nothing reruns.
    render(s, r);
    EXPECT_EQ(value, runs(s, B3RenderCaches::RUN_VALUE));
    EXPECT_EQ(hue, runs(s, B3RenderCaches::RUN_HUE));
    // A hue parameter: the hue sub-stage alone (one run per band).
    set(s, 100, 0.5);
    render(s, r);
    EXPECT_EQ(value, runs(s, B3RenderCaches::RUN_VALUE));
    EXPECT_EQ(saturation, runs(s, B3RenderCaches::RUN_SATURATION));
    EXPECT_EQ(hue + 2, runs(s, B3RenderCaches::RUN_HUE));
    EXPECT_EQ(warp, runs(s, B3RenderCaches::RUN_WARP));
    // An iris parameter reruns the whole HSV stage.
    set(s, 76, 0.1);
    render(s, r);
    EXPECT_EQ(value + 2, runs(s, B3RenderCaches::RUN_VALUE));
    EXPECT_EQ(saturation + 2, runs(s, B3RenderCaches::RUN_SATURATION));
    EXPECT_EQ(hue + 4, runs(s, B3RenderCaches::RUN_HUE));
    for (int i : {25, 29, 44, 103})
        EXPECT_TRUE(B3BandRenderer::s_value_param(i)) << i;
    for (int i : {24, 31, 35, 104})
        EXPECT_FALSE(B3BandRenderer::s_value_param(i)) << i;
    for (int i : {28, 31, 49, 98})
        EXPECT_TRUE(B3BandRenderer::s_saturation_param(i)) << i;
    for (int i : {31, 52, 83, 99, 102})
        EXPECT_TRUE(B3BandRenderer::s_hue_param(i)) << i;
    for (int i : {30, 84, 103})
        EXPECT_FALSE(B3BandRenderer::s_hue_param(i)) << i;
}

TEST(Beautifier3RenderTest, GeometryDecidesTheFirstStage)
{
    Scene s = make_scene(1);
    retouch(s);
    const ZIntRect r = rect(0, 0, 64, 48);
    render(s, r);
    EXPECT_EQ(1, runs(s, B3RenderCaches::RUN_WARP));
    EXPECT_EQ(r, s.engine->inq_last_dest_rect());
    EXPECT_EQ(0, s.engine->inq_last_mip_level());
    render(s, r);  // the same rectangle, level and depth
    EXPECT_EQ(1, runs(s, B3RenderCaches::RUN_WARP));
    render(s, rect(0, 0, 60, 48));  // another rectangle
    EXPECT_EQ(2, runs(s, B3RenderCaches::RUN_WARP));
    render(s, rect(0, 0, 60, 48), 1);  // another level
    EXPECT_EQ(3, runs(s, B3RenderCaches::RUN_WARP));
    EXPECT_EQ(1, s.engine->inq_last_mip_level());
    render(s, rect(0, 0, 60, 48), 1, RENDER_FULL, true, -1, true);  // a 16-bit destination
    EXPECT_EQ(4, runs(s, B3RenderCaches::RUN_WARP));
    EXPECT_TRUE(s.engine->inq_last_render_16bit());
    EXPECT_EQ(6, s.engine->inq_reached_level());
}

TEST(Beautifier3RenderTest, MaskUpdateAreaIsTheSourceRectangle)
{
    Scene s = make_scene(1);
    render(s, rect(0, 0, W, H));
    ZIntRect area = rect(20, 10, 40, 30);
    s.engine->set_display_to_upate_mask(Beautifier3::MASK_SKIN, area);
    const ZGeneralPixelMap dst = render(s, rect(0, 0, W, H));
    ASSERT_EQ(1u, s.engine->inq_last_bands().size());
    EXPECT_EQ(area, s.engine->inq_last_bands()[0]);
    EXPECT_EQ(rect(0, 0, W, H), s.engine->inq_last_dest_rect());
    EXPECT_TRUE(s.engine->inq_mask_update_area().inq_is_null());
    // Outside the area the destination keeps what it held.
    EXPECT_EQ(77, dst.inq_pixel(5, 5)[0]);
    EXPECT_NE(77, dst.inq_pixel(30, 20)[3]);
}

TEST(Beautifier3RenderTest, QuickRenderKeepsTheLastRenderedState)
{
    Scene s = make_scene(1);
    const ZIntRect r = rect(0, 0, W, H);
    render(s, r);
    EXPECT_FALSE(s.engine->inq_result_provisional());
    set(s, 3, 0.5);  // a shape parameter: level 0
    ASSERT_EQ(0, s.engine->inq_render_level());
    ASSERT_FALSE(s.engine->inq_full_render_request());
    render(s, r, 0, RENDER_QUICK);
    EXPECT_EQ(1, runs(s, B3RenderCaches::RUN_QUICK_SHAPE));
    EXPECT_TRUE(s.engine->inq_result_provisional());
    EXPECT_EQ(0.0, s.engine->inq_last_param(3));
    EXPECT_EQ(0, s.engine->inq_render_level());
    // The next full render runs the whole pipeline and commits.
    render(s, r);
    EXPECT_EQ(2, runs(s, B3RenderCaches::RUN_WARP));
    EXPECT_EQ(0.5, s.engine->inq_last_param(3));
    EXPECT_FALSE(s.engine->inq_result_provisional());
}

TEST(Beautifier3RenderTest, RenderIrisesOnlyFromMeasuredIrises)
{
    Scene s = make_scene(1);
    render(s, rect(0, 0, W, H));
    EXPECT_FALSE(s.engine->inq_iris(2).inq_valid());  // source irises unset
    EXPECT_FALSE(s.engine->inq_iris(3).inq_valid());
    s.engine->update_iris(0).set(ZVector2(40.0, 30.0), 6.0, 6.0, 2.4);
    render(s, rect(8, 4, 72, 60), 1);
    const Iris& iris = s.engine->inq_iris(2);
    ASSERT_TRUE(iris.inq_valid());
    EXPECT_TRUE(iris.inq_usable());
    EXPECT_NEAR(40.0 / 2 - 4, iris.inq_centre().x, 1e-9);
    EXPECT_NEAR(30.0 / 2 - 2, iris.inq_centre().y, 1e-9);
    EXPECT_NEAR(3.0, iris.inq_axis_a().x, 1e-9);
    EXPECT_FALSE(s.engine->inq_iris(3).inq_valid());
}

TEST(Beautifier3RenderTest, ParameterFormulas)
{
    EXPECT_DOUBLE_EQ(1.5, Beautifier3::s_skin_texture_scale(1.0));
    EXPECT_DOUBLE_EQ(1.0 / 1.5, Beautifier3::s_skin_texture_scale(-1.0));
    EXPECT_DOUBLE_EQ(1.0, Beautifier3::s_skin_texture_scale(0.0));
    EXPECT_DOUBLE_EQ(7.875, Beautifier3::s_makeup_sharpness(10.0, 0.5, 30.0, 0));
    EXPECT_DOUBLE_EQ(7.875 / 4, Beautifier3::s_makeup_sharpness(10.0, 0.5, 30.0, 2));
    EXPECT_DOUBLE_EQ(0.5 * 600.0 / 30.0, Beautifier3::s_makeup_sharpness(10.0, 0.5, 600.0, 0));
    EXPECT_DOUBLE_EQ(10.0 * 0.25 * 0.35, Beautifier3::s_makeup_sharpness(10.0, -0.5, 600.0, 0));
    const struct
    {
        double open_cm, d;
    } mouth[] = {{0.0, 0.0}, {0.3, 0.0}, {0.8, 0.5}, {1.3, 1.0}, {2.5, 1.0}, {std::nan(""), 0.0}};
    for (const auto& m : mouth)
        EXPECT_DOUBLE_EQ(m.d, B3BandRenderer::s_mouth_factor(m.open_cm)) << m.open_cm;
    std::vector<double> p(Beautifier3::no_params, 0.0);
    p[165] = 10.0;
    double d[14];
    Beautifier3::s_picture_tone_values(p.data(), d);
    EXPECT_DOUBLE_EQ(2.0, d[7]);
    EXPECT_DOUBLE_EQ(1.0, d[8]);
    EXPECT_DOUBLE_EQ(0.5, d[9]);
    p[167] = 0.1;
    p[168] = 0.2;
    p[176] = 0.3;
    Beautifier3::s_picture_tone_values(p.data(), d);
    EXPECT_DOUBLE_EQ(0.2, d[0]);
    EXPECT_DOUBLE_EQ(0.1, d[2]);
    EXPECT_DOUBLE_EQ(0.0, d[4]);
    EXPECT_DOUBLE_EQ(0.3, d[5]);
    Beautifier3::s_lighting_tone_values(10.0, 0.0, 2.0, d);
    EXPECT_DOUBLE_EQ(0.2, d[2]);
    EXPECT_DOUBLE_EQ(2.0, d[7]);
    EXPECT_DOUBLE_EQ(1.0, d[8]);
    EXPECT_DOUBLE_EQ(0.5, d[9]);
}

TEST(Beautifier3RenderTest, NoToneMappingWithAllPictureControlsZero)
{
    Scene s = make_scene(1);
    render(s, rect(0, 0, W, H));  // every parameter changed since the start
    EXPECT_EQ(0, s.engine->inq_pixel_ops().inq_no_tone_builds());
    set(s, 166, 2.0);
    render(s, rect(0, 0, W, H));
    EXPECT_EQ(1, s.engine->inq_pixel_ops().inq_no_tone_builds());
}

TEST(Beautifier3RenderTest, BadInputRendersNothingOrFinitePixels)
{
    {
        Beautifier3 engine(false, false);  // no picture
        ZGeneralPixelMap dst = destination(rect(0, 0, 16, 16), 0, false);
        engine.update_area(&dst, rect(0, 0, 16, 16), 0, false, RENDER_FULL, true, 1.0, -1);
        EXPECT_EQ(77, dst.inq_pixel(3, 3)[1]);
        engine.update_area(nullptr, rect(0, 0, 16, 16), 0, false, RENDER_FULL, true, 1.0, -1);
    }
    Scene s = make_scene(3);
    // Outside the picture: nothing written.
    ZGeneralPixelMap dst = destination(rect(100, 100, 120, 120), 0, false);
    s.engine->update_area(&dst, rect(100, 100, 120, 120), 0, false, RENDER_FULL, true, 1.0, -1);
    EXPECT_EQ(77, dst.inq_pixel(3, 3)[1]);
    // Levels outside the picture's pyramid or 0 .. 8.
    for (const int level : {-1, 9, 30}) {
        ZGeneralPixelMap small = destination(rect(0, 0, 8, 8), 0, false);
        s.engine->update_area(&small, rect(0, 0, W, H), level, false, RENDER_FULL, true, 1.0, -1);
        EXPECT_EQ(77, small.inq_pixel(1, 1)[0]) << level;
    }
    // Every level the pyramid has, and a rectangle larger than the map.
    for (int level = 0; level <= 5; ++level) {
        ZGeneralPixelMap out = destination(rect(0, 0, W, H), level, false);
        s.engine->update_area(&out, rect(-50, -50, 500, 500), level, false, RENDER_FULL, true, 0.5, -1);
        EXPECT_NE(77, out.inq_pixel(0, 0)[3]) << level;
    }
    ZGeneralPixelMap tiny(5, 4, zpf_bgra8);
    s.engine->update_area(&tiny, rect(0, 0, W, H), 0, false, RENDER_FULL, true, 1.0, -1);
    // The first render fixed the band count.
    EXPECT_FALSE(s.engine->set_no_render_threads(2));
    EXPECT_EQ(3, s.engine->inq_no_render_threads());
    // Parameters that are not numbers or out of range.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        Scene b = make_scene(2, true);
        for (int i = 0; i < Beautifier3::no_params; ++i)
            b.params[std::size_t(i)] = (i % 3 == 0) ? bad : 0.0;
        b.engine->set_params(b.params.data());
        const ZGeneralPixelMap out = render(b, rect(0, 0, W, H), 0, RENDER_FULL, true, -1, true);
        EXPECT_EQ(W, out.inq_width());
        const ZGeneralPixelMap again = render(b, rect(0, 0, W, H), 0, RENDER_FULL_FAST, true, -1, true);
        EXPECT_EQ(H, again.inq_height());
    }
}

TEST(Beautifier3RenderTest, MaskOverlayAndTheCleanResult)
{
    Scene s = make_scene(2);
    retouch(s);
    const ZIntRect r = rect(0, 0, W, H);
    ZGeneralPixelMap dst = destination(r, 0, false);
    s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
    const ZGeneralPixelMap clean(dst);
    s.engine->set_mask_color(Beautifier3::MASK_SKIN, 0x80FF0000u);  // half-transparent red
    ASSERT_TRUE(s.engine->show_mask(Beautifier3::MASK_SKIN));
    s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
    EXPECT_EQ(7, s.engine->inq_render_level());
    EXPECT_TRUE(s.engine->inq_result_provisional());
    // Inside the skin disc the overlay pulls towards red; where the mask is
    // 0 the clean result stays.
    const unsigned char* in = dst.inq_pixel(36, 30);
    const unsigned char* was = clean.inq_pixel(36, 30);
    EXPECT_GT(in[2], was[2]);
    EXPECT_LT(in[0], was[0]);
    EXPECT_EQ(0, std::memcmp(dst.inq_pixel(2, 2), clean.inq_pixel(2, 2), 4));
    // A second render with the overlay shown keeps the clean copy.
    s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
    EXPECT_EQ(in[2], dst.inq_pixel(36, 30)[2]);
    s.engine->hide_mask();
    s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
    EXPECT_EQ(6, s.engine->inq_render_level());
    EXPECT_TRUE(same_pixels(clean, dst));
}

TEST(Beautifier3RenderTest, FullFastLeavesOutTheSkinPasses)
{
    const ZIntRect r = rect(0, 0, W, H);
    for (const int threads : {1, 3}) {
        Scene neutral = make_scene(threads);
        const ZGeneralPixelMap plain = render(neutral, r, 0, RENDER_FULL_FAST);
        Scene skin = make_scene(threads);
        retouch(skin);
        skin.params[44] = skin.params[45] = 0.0;
        skin.engine->set_params(skin.params.data());
        const ZGeneralPixelMap fast = render(skin, r, 0, RENDER_FULL_FAST);
        EXPECT_TRUE(same_pixels(plain, fast)) << threads;
        const int fast_cycles = skin.engine->inq_render_caches().inq_barriers(0);
        Scene full = make_scene(threads);
        full.params = skin.params;
        full.engine->set_params(full.params.data());
        const ZGeneralPixelMap slow = render(full, r, 0, RENDER_FULL);
        EXPECT_FALSE(same_pixels(plain, slow)) << "the skin passes change the skin";
        EXPECT_LT(fast_cycles, full.engine->inq_render_caches().inq_barriers(0));
        for (int b = 1; b < threads; ++b) {
            EXPECT_EQ(fast_cycles, skin.engine->inq_render_caches().inq_barriers(b));
            EXPECT_EQ(full.engine->inq_render_caches().inq_barriers(0),
                      full.engine->inq_render_caches().inq_barriers(b));
        }
        // The picture pass still runs under the fast hints.
        set(neutral, 44, 0.5);
        neutral.engine->clear_caches();
        const ZGeneralPixelMap exposed = render(neutral, r, 0, RENDER_FULL_FAST);
        EXPECT_FALSE(same_pixels(plain, exposed));
    }
}

TEST(Beautifier3RenderTest, FeatureAreasOfAMissingFace)
{
    B3ShapeModel shape;  // no model: every index table entry absent
    ZIntRect band_areas[17], dest_areas[17], eyes_at_level[2], eyes_full[2];
    ZIntVector2 origins[17];
    for (int i = 0; i < 17; ++i)
        origins[i] = ZIntVector2(5, 5);
    B3BandRenderer::s_feature_areas(shape, ZVector(), 1, rect(0, 0, 40, 30), rect(0, 10, 40, 20), band_areas,
                                    dest_areas, origins, eyes_at_level, eyes_full);
    for (int i = 0; i < 17; ++i) {
        EXPECT_TRUE(band_areas[i].inq_is_null()) << i;
        EXPECT_TRUE(dest_areas[i].inq_is_null()) << i;
        EXPECT_EQ(0, origins[i].x) << i;
        EXPECT_EQ(0, origins[i].y) << i;
    }
    EXPECT_TRUE(eyes_at_level[0].inq_is_null());
    EXPECT_TRUE(eyes_full[1].inq_is_null());
}

TEST(Beautifier3RenderTest, ScaledCatchLightAndContactLens)
{
    QTemporaryDir dir;
    const QString light_file = QDir(dir.path()).filePath("light.jpg");
    ASSERT_TRUE(cv::imwrite(light_file.toStdString(), cv::Mat(16, 16, CV_8UC3, cv::Scalar(250, 250, 250))));
    Scene s = make_scene(1);
    s.engine->set_catch_light_path(ZFileLocation(light_file, false));
    ASSERT_NE(nullptr, s.engine->inq_catch_light_image());
    // Eyes of 30 x 10 and 20 x 12: a box of 30 x 12 with the light in the
    // 12 x 12 square from x = 9.
    const ZIntRect eyes[2] = {rect(5, 5, 35, 15), rect(50, 4, 70, 16)};
    s.engine->make_scaled_catch_light_image(0, eyes);
    const ZGeneralPixelMap* scaled = s.engine->inq_scaled_catch_light().get();
    ASSERT_NE(nullptr, scaled);
    EXPECT_EQ(30, scaled->inq_width());
    EXPECT_EQ(12, scaled->inq_height());
    for (int y = 1; y < 11; ++y) {
        EXPECT_EQ(0, scaled->inq_pixel(2, y)[1]) << y;    // left of the square: cleared
        EXPECT_GT(scaled->inq_pixel(15, y)[1], 200) << y;  // inside it
        EXPECT_EQ(0, scaled->inq_pixel(27, y)[1]) << y;   // right of it
    }
    const ZIntRect none[2] = {ZIntRect(), ZIntRect()};
    s.engine->make_scaled_catch_light_image(0, none);
    EXPECT_EQ(nullptr, s.engine->inq_scaled_catch_light().get());

    // The lens follows the render iris: none without a measured iris.
    const QString lens_file = QDir(dir.path()).filePath("lens.tif");
    ASSERT_TRUE(cv::imwrite(lens_file.toStdString(), cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 100, 200))));
    s.engine->set_contact_lens_path(ZFileLocation(lens_file, false));
    ASSERT_NE(nullptr, s.engine->inq_contact_lens_image());
    s.engine->make_scaled_contact_lens_image(0, eyes, 0.0, 0.0);
    EXPECT_EQ(nullptr, s.engine->inq_scaled_contact_lens(0).get());
    s.engine->update_iris(0).set(ZVector2(20.0, 10.0), 4.0, 4.0, 1.0);
    render(s, rect(0, 0, W, H));
    ASSERT_TRUE(s.engine->inq_iris(2).inq_usable());
    s.engine->make_scaled_contact_lens_image(0, eyes, 0.0, 0.0);
    const ZGeneralPixelMap* lens = s.engine->inq_scaled_contact_lens(0).get();
    ASSERT_NE(nullptr, lens);
    EXPECT_EQ(30, lens->inq_width());
    EXPECT_EQ(10, lens->inq_height());
    // The iris (centre 15, 5 in the box, axes 4 x 1.1) is covered, the
    // box's far corner is not.
    EXPECT_GT(lens->inq_pixel(15, 5)[2], 150);
    EXPECT_EQ(0, lens->inq_pixel(1, 1)[2]);
    EXPECT_EQ(nullptr, s.engine->inq_scaled_contact_lens(1).get());
}

TEST(Beautifier3RenderTest, GreaseReductionStaysOnTheSkin)
{
    // P[29] = 0.4 reduces shine in the RGB stage through the skin mask:
    // where the mask is 0 the picture is the render without it.
    const ZIntRect r = rect(0, 0, W, H);
    Scene plain = make_scene(2, false, true, true);
    const ZGeneralPixelMap without = render(plain, r);
    Scene greased = make_scene(2, false, true, true);
    set(greased, 29, 0.4);
    const ZGeneralPixelMap with = render(greased, r);
    int changed_inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool off_skin = std::hypot(x - 36.0, y - 30.0) >= 22.0;
            const bool same = std::memcmp(without.inq_pixel(x, y), with.inq_pixel(x, y), 4) == 0;
            if (off_skin)
                EXPECT_TRUE(same) << x << " " << y;
            else if (!same)
                ++changed_inside;
        }
    EXPECT_GT(changed_inside, 0);
}

TEST(Beautifier3RenderTest, QuickShapePathWithTheMaskShown)
{
    for (const int threads : {1, 3}) {
        Scene s = make_scene(threads);
        const ZIntRect r = rect(0, 0, W, H);
        ZGeneralPixelMap dst = destination(r, 0, false);
        s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
        const ZGeneralPixelMap clean(dst);
        s.engine->set_mask_color(Beautifier3::MASK_SKIN, 0xFF0000FFu);  // opaque blue
        ASSERT_TRUE(s.engine->show_mask(Beautifier3::MASK_SKIN));
        s.engine->update_area(&dst, r, 0, false, RENDER_FULL, true, 1.0, -1);
        set(s, 3, 0.5);
        ASSERT_EQ(0, s.engine->inq_render_level());
        s.engine->update_area(&dst, r, 0, false, RENDER_QUICK, true, 1.0, -1);
        EXPECT_EQ(long(threads), runs(s, B3RenderCaches::RUN_QUICK_SHAPE));
        EXPECT_TRUE(s.engine->inq_result_provisional());
        for (int b = 0; b < threads; ++b)
            EXPECT_EQ(1, s.engine->inq_render_caches().inq_barriers(b)) << threads << " band " << b;
        // Without a face the shape does not move: the overlay is drawn over
        // the clean result again, blue on the skin, nothing off it.
        EXPECT_GT(dst.inq_pixel(36, 30)[0], clean.inq_pixel(36, 30)[0]) << threads;
        EXPECT_EQ(0, std::memcmp(dst.inq_pixel(1, 1), clean.inq_pixel(1, 1), 4)) << threads;
    }
}

TEST(Beautifier3RenderTest, SixteenBitsFollowEightBits)
{
    // The same picture widened x 257 renders as the 8-bit render x 257,
    // within two 8-bit levels: at zero parameters (the skin value pass at
    // work) and with the skin's hue settings.
    auto narrow = ramp_picture(false);
    auto wide = std::make_shared<ZGeneralPixelMap>(W, H, zpf_bgra16);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 4 * W; ++x)
            wide->inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(narrow->inq_row(y)[x] * 257);
    const ZIntRect r = rect(0, 0, W, H);
    const struct
    {
        int param;
        double value;
    } settings[] = {{0, 0.0}, {31, 0.4}, {100, 0.2}, {101, 0.3}};
    for (const auto& setting : settings) {
        Scene a = make_scene(2, false);
        Scene b = make_scene(2, true);
        b.engine->set_image_to_process(wide, nullptr);
        b.engine->clear_masks();
        paint_skin(b.engine->inq_mask(Beautifier3::MASK_SKIN));
        set(a, setting.param, setting.value);
        set(b, setting.param, setting.value);
        const ZGeneralPixelMap eight = render(a, r);
        const ZGeneralPixelMap sixteen = render(b, r, 0, RENDER_FULL, true, -1, true);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < 4 * W; ++x)
                worst = std::max(worst, std::abs(int(sixteen.inq_row_as<std::uint16_t>(y)[x]) -
                                                 int(eight.inq_row(y)[x]) * 257));
        EXPECT_LE(worst, 2 * 257) << "P[" << setting.param << "] = " << setting.value;
    }
}

TEST(Beautifier3RenderTest, HairPassesStayInTheHairAndAgreeAcrossThreads)
{
    struct HairOn
    {
        bool was = B3Config::inq_hair_processing_enabled();
        HairOn() { B3Config::set_hair_processing_enabled(true); }
        ~HairOn() { B3Config::set_hair_processing_enabled(was); }
    } hair_on;
    const ZIntRect r = rect(0, 0, W, H);
    // Hair in the top twelve rows.
    const auto with_hair = [](Scene& s) {
        s.engine->set_section_enabled(4, true, true);
        ZGeneralPixelMap* hair = s.engine->inq_mask(Beautifier3::MASK_HAIR);
        ASSERT_NE(nullptr, hair);
        for (int y = H - 12; y < H; ++y)
            std::memset(hair->inq_row(y), 255, std::size_t(hair->inq_row_bytes()));
    };
    Scene bare = make_scene(1);
    with_hair(bare);
    const ZGeneralPixelMap untouched = render(bare, r);
    ZGeneralPixelMap reference;
    for (const int threads : {1, 2, 3}) {
        Scene s = make_scene(threads);
        with_hair(s);
        s.params[82] = 0.6;  // shine
        s.params[83] = 0.4;  // brightness
        s.params[84] = 0.5;
        s.params[85] = 0.3;
        s.engine->set_params(s.params.data());
        const ZGeneralPixelMap got = render(s, r);
        if (threads == 1) {
            reference = got;
            int changed = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool same = std::memcmp(untouched.inq_pixel(x, y), got.inq_pixel(x, y), 4) == 0;
                    if (y < H - 12)
                        EXPECT_TRUE(same) << x << " " << y;
                    else
                        changed += same ? 0 : 1;
                }
            EXPECT_GT(changed, 0);
        } else {
            EXPECT_TRUE(same_pixels(reference, got)) << threads;
        }
    }
}

// Pixels no HSV pass changed take the warped colour back: on 4 x 3 maps
// whose HSV differs from the unchanged HSV at three pixels (one sample
// each: hue, saturation, value), every other pixel of the area gets the
// colour of the source 2 right and 1 up, its alpha left; the three, and
// pixels outside the area, keep the converted colour; at 16 bits the same;
// maps of other formats change nothing.
TEST(Beautifier3RenderTest, UnchangedHsvKeepsTheWarpedColour)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        const zpixelformat_t colour = wide ? zpf_bgra16 : zpf_bgra8;
        const int k = wide ? 2 : 1;  // bytes per sample
        ZGeneralPixelMap unchanged(4, 3, zpf_bgra8), hsv(4, 3, zpf_bgra8);
        ZGeneralPixelMap from(7, 5, colour), to(4, 3, colour);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c) {
                    unchanged.inq_pixel(x, y)[c] = static_cast<unsigned char>(10 * x + y + 40 * c);
                    hsv.inq_pixel(x, y)[c] = unchanged.inq_pixel(x, y)[c];
                    for (int b = 0; b < k; ++b)
                        to.inq_pixel(x, y)[k * c + b] = static_cast<unsigned char>(200 + c);
                }
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int i = 0; i < 4 * k; ++i)
                    from.inq_pixel(x, y)[i] = static_cast<unsigned char>(16 * x + 3 * y + i);
        // Changed: (1, 0) in hue, (2, 1) in saturation, (0, 2) in value;
        // the fourth sample differs at (3, 1) and counts for nothing.
        hsv.inq_pixel(1, 0)[0] ^= 1;
        hsv.inq_pixel(2, 1)[1] ^= 4;
        hsv.inq_pixel(0, 2)[2] ^= 2;
        hsv.inq_pixel(3, 1)[3] ^= 8;
        const ZIntRect area(ZIntVector2(0, 0), 3, 3);  // column 3 left out
        const ZGeneralPixelMap before(to);
        B3BandRenderer::s_keep_unchanged_colour(&unchanged, &hsv, &from, ZIntVector2(2, 1), &to, area);
        const bool kept_converted[3][4] = {{false, true, false, true}, {false, false, true, true},
                                           {true, false, false, true}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int i = 0; i < 4 * k; ++i) {
                    const bool colour_sample = i < 3 * k;
                    const int expected = kept_converted[y][x] || !colour_sample ? before.inq_pixel(x, y)[i]
                                                                                 : 16 * (x + 2) + 3 * (y + 1) + i;
                    EXPECT_EQ(int(to.inq_pixel(x, y)[i]), expected) << x << ", " << y << " byte " << i;
                }
        // Other formats: nothing.
        ZGeneralPixelMap other_from(7, 5, wide ? zpf_bgra8 : zpf_bgra16);
        ZGeneralPixelMap again(before);
        B3BandRenderer::s_keep_unchanged_colour(&unchanged, &hsv, &other_from, ZIntVector2(2, 1), &again, area);
        EXPECT_EQ(std::memcmp(again.inq_row(0), before.inq_row(0), size_t(4 * 4 * k)), 0);
        ZGeneralPixelMap grey(4, 3, zpf_y8);
        B3BandRenderer::s_keep_unchanged_colour(&unchanged, &grey, &from, ZIntVector2(2, 1), &again, area);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(again.inq_row(y), before.inq_row(y), size_t(4 * 4 * k)), 0) << y;
        B3BandRenderer::s_keep_unchanged_colour(nullptr, &hsv, &from, ZIntVector2(2, 1), &again, area);
        B3BandRenderer::s_keep_unchanged_colour(&unchanged, &hsv, &from, ZIntVector2(2, 1), &again, ZIntRect());
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(again.inq_row(y), before.inq_row(y), size_t(4 * 4 * k)), 0) << y;
    }
}
