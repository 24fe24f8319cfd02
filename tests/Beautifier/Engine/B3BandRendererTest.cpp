// The engine's row bands across renders at different levels: the balancer
// keeps a split per level and hint, every band keeps rows, and the band
// times it learns from are the bands' own work.
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/BeautifyThread.h"
#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int W = 64, H = 96;

std::shared_ptr<const ZGeneralPixelMap> ramps()
{
    auto map = std::make_shared<ZGeneralPixelMap>(W, H, zpf_bgra8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned char* p = map->inq_row(y) + 4 * x;
            p[0] = static_cast<unsigned char>(60 + x);
            p[1] = static_cast<unsigned char>(40 + y);
            p[2] = static_cast<unsigned char>(100 + (x * y) % 9);
            p[3] = 255;
        }
    return map;
}

int key_of(int level, B3RenderHints hints)
{
    return BeautifyThread::s_balance_key(level, hints);
}

// The last job's bands: one per thread, each with rows, in order, covering
// the rectangle's rows.
::testing::AssertionResult bands_cover(const Beautifier3& engine, const ZIntRect& r, int threads)
{
    const std::vector<ZIntRect>& bands = engine.inq_last_bands();
    if (int(bands.size()) != threads)
        return ::testing::AssertionFailure() << bands.size() << " bands";
    int y = r.y0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].y0 != y || bands[i].y1 <= bands[i].y0 || bands[i].x0 != r.x0 || bands[i].x1 != r.x1)
            return ::testing::AssertionFailure() << "band " << i << " rows " << bands[i].y0 << " .. " << bands[i].y1;
        y = bands[i].y1;
    }
    if (y != r.y1)
        return ::testing::AssertionFailure() << "bands end at row " << y;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(B3BandRendererTest, EachLevelKeepsItsOwnSplit)
{
    const int threads = 3;
    Beautifier3 engine(false, false);
    ASSERT_TRUE(engine.set_no_render_threads(threads));
    engine.set_image_to_process(ramps(), nullptr);
    std::vector<double> params(Beautifier3::no_params, 0.0);
    params[100] = 0.2;  // hue: every band changes pixels
    engine.set_params(params.data());
    const ZIntRect r(ZIntVector2(0, 0), ZIntVector2(W, H));
    ZLoadBalancer* balancer = engine.inq_balancer(Beautifier3::EDIT_NORMAL);
    ASSERT_NE(nullptr, balancer);

    auto render = [&](int level) {
        ZGeneralPixelMap dst(W >> level, H >> level, zpf_bgra8);
        for (int y = 0; y < dst.inq_height(); ++y)
            std::memset(dst.inq_row(y), 0, std::size_t(dst.inq_row_bytes()));
        engine.force_rerender();
        engine.update_area(&dst, r, level, false, RENDER_FULL, true, 1.0);
    };

    render(0);
    ASSERT_TRUE(bands_cover(engine, r, threads));
    EXPECT_EQ(key_of(0, RENDER_FULL), balancer->inq_key());
    // The band times are the bands' work: one finite, non-negative value each.
    ASSERT_EQ(std::size_t(threads), balancer->inq_band_times().size());
    for (const double t : balancer->inq_band_times())
        EXPECT_TRUE(std::isfinite(t) && t >= 0.0) << t;

    // Level-1 renders, with a history that makes band 0 nearly empty at that
    // level (as a costly top of the picture would).
    render(1);
    const int level1 = key_of(1, RENDER_FULL);
    EXPECT_EQ(level1, balancer->inq_key());
    const double skew[threads] = {400.0, 1.0, 1.0};
    for (int i = 0; i < 8; ++i)
        balancer->update_from_times(skew, level1);
    const int level1_boundary = balancer->inq_part(1);
    EXPECT_LT(level1_boundary, H / 3 / 2);

    // Back at level 0 the split is level 0's again: after one render its
    // key's history (equal bands, blended once with one measurement) gives
    // the bands, not level 1's; every band keeps rows at every render.
    for (int i = 0; i < 3; ++i) {
        render(0);
        ASSERT_TRUE(bands_cover(engine, r, threads)) << i;
        EXPECT_EQ(key_of(0, RENDER_FULL), balancer->inq_key());
    }
    // Level 1's history is untouched by the level-0 renders.
    balancer->select_key(level1);
    EXPECT_EQ(level1_boundary, balancer->inq_part(1));
}
