#include "ImagingCore/BrushMethodRenderer.h"
#include "ImagingCore/GridMaxFlow.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/ImagingCore/RecordingGridMaxFlow.h"
#include "tests/ImagingCore/TwoColourPicture.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using RecordingFlow = imagingtest::RecordingGridMaxFlow;

struct CutFixture
{
    ZGeneralPixelMap mask, original, colours;
    std::unique_ptr<ZMipMap> mip;
    std::unique_ptr<BrushMethodRenderer> renderer;
    RecordingFlow* flow = nullptr;

    CutFixture(int w, int h) : mask(w, h, zpf_y8), original(w, h, zpf_y8), colours(w, h, zpf_bgra8)
    {
        mask.clear();
        original.clear();
        colours.clear();
        mip = std::make_unique<ZMipMap>(&colours, true, false);
        renderer = std::make_unique<BrushMethodRenderer>(&mask, &original, mip.get());
        auto recording = std::make_unique<RecordingFlow>();
        flow = recording.get();
        renderer->set_graph(std::move(recording));
    }

    void dab(double size, double softness, bool cut, int value, int x, int y, bool renew)
    {
        ZIntRect unused, dirty;
        renderer->set_params(size, softness, 1.0, true, cut, unused);
        renderer->set_smartness(32.0);
        renderer->set_value(value);
        renderer->draw_brush_stroke(x, y, dirty, renew, nullptr);
    }
};

using Picture = imagingtest::TwoColourPicture;
constexpr int disc_x = Picture::disc_x, disc_y = Picture::disc_y, disc_r = Picture::disc_r;

bool in_disc(int x, int y) { return Picture::in_disc(x, y); }
bool in_island(int x, int y) { return Picture::in_island(x, y); }
void draw_two_colours(ZGeneralPixelMap* map) { Picture::draw(map); }

TEST(BrushMethodRendererGraphCut, RenewingDabSelectsTheDiscAndNotTheIsland)
{
    CutFixture f(160, 140);
    draw_two_colours(&f.colours);
    // R = int(1.2 * 47 - 0.1) = 56: 0.8 R = 44 reaches the island (34 .. 50 from the centre).
    f.dab(47, 0.3, true, 1, disc_x, disc_y, true);
    ASSERT_EQ(f.flow->no_inits, 1);
    ASSERT_EQ(f.renderer->inq_profile_radius(), 56);
    const int R = 56, reach = 8 * R / 10;
    int both = 0, either = 0, island = 0, island_sel = 0, b_sel = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 160; ++x) {
            const int d2 = (x - disc_x) * (x - disc_x) + (y - disc_y) * (y - disc_y);
            if (d2 >= reach * reach)
                continue;
            const bool sel = f.mask.inq_row(y)[x] > 127;
            both += sel && in_disc(x, y);
            either += sel || in_disc(x, y);
            if (in_island(x, y)) {
                ++island;
                island_sel += f.mask.inq_row(y)[x] > 0;
            } else if (!in_disc(x, y)) {
                b_sel += sel;
            }
        }
    ASSERT_GT(either, 0);
    const double iou = double(both) / either;
    ::testing::Test::RecordProperty("disc_iou", std::to_string(iou));
    EXPECT_GE(iou, 0.9) << "IoU " << iou;
    EXPECT_GT(island, 100);
    EXPECT_EQ(island_sel, 0);
    EXPECT_EQ(b_sel, 0);

    // Without the cut the same dab also takes the island (it has the brush's colour).
    CutFixture plain(160, 140);
    draw_two_colours(&plain.colours);
    plain.dab(47, 0.3, false, 1, disc_x, disc_y, true);
    EXPECT_EQ(plain.flow->no_inits, 0);
    int plain_island = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 160; ++x)
            plain_island += in_island(x, y) && plain.mask.inq_row(y)[x] > 127;
    EXPECT_GT(plain_island, 0);
}

TEST(BrushMethodRendererGraphCut, NonRenewingDabGrowsOnlyAlongA)
{
    CutFixture f(160, 140);
    draw_two_colours(&f.colours);
    f.dab(20, 0.5, true, 1, disc_x, disc_y, true);  // learns A under the brush
    f.renderer->set_total_dirty_area(f.mask.inq_irect());
    f.renderer->copy_brush_stroke_to_original_mask();
    const std::vector<unsigned char> before = imagingtest::bytes_of(f.mask);
    f.dab(20, 0.5, true, 1, disc_x + disc_r - 4, disc_y + 6, false);
    ASSERT_EQ(f.flow->no_inits, 2);
    int grown_a = 0, grown_b = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 160; ++x) {
            const int old = before[static_cast<size_t>(y * 160 + x)], now = f.mask.inq_row(y)[x];
            if (now > 127 && old <= 127) {
                if (in_disc(x, y) || in_island(x, y))
                    ++grown_a;
                else
                    ++grown_b;
            }
        }
    EXPECT_GT(grown_a, 0);
    EXPECT_EQ(grown_b, 0);
}

TEST(BrushMethodRendererGraphCut, CapacitiesEqualPythonOnASixteenBySixteenLevel)
{
    // 600 rows: colour level 1. A dab of R = 15 at (100, 100) covers the
    // level's pixels 42 .. 57: a 16 x 16 grid.
    struct Case { int value; bool renew; };
    const Case cases[] = {{1, true}, {0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value << " renew " << c.renew);
        const int W = 200, H = 600;
        CutFixture f(W, H);
        imagingtest::draw_picture(&f.colours, 5);
        std::mt19937 rng(9);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned char v = static_cast<unsigned char>(rng() % 256);
                f.mask.inq_row(y)[x] = v;
                f.original.inq_row(y)[x] = v;
            }
        ASSERT_EQ(f.renderer->inq_colour_level(), 1);
        if (!c.renew)
            f.dab(12.6, 0.3, false, c.value, 100, 100, true);  // tables first
        const std::vector<unsigned char> mask_before = imagingtest::bytes_of(f.mask);  // the mask the cut reads
        f.dab(12.6, 0.3, true, c.value, 100, 100, c.renew);
        ASSERT_EQ(f.renderer->inq_profile_radius(), 15);
        ASSERT_EQ(f.flow->w, 16);
        ASSERT_EQ(f.flow->h, 16);
        const ZGeneralPixelMap* level = f.mip->inq_pixmap(1);
        const ZIntRect& sa = f.renderer->inq_stroke_area();
        std::vector<unsigned char> in;
        for (int v : {1, 100, 100, 15, f.renderer->inq_sample_radius(), c.value, c.renew ? 1 : 0,
                      f.renderer->inq_colour_sigma(), W, H, sa.x0, sa.y0, sa.x1, sa.y1, 16, 16})
            imagingtest::append_i32(&in, v);
        const std::vector<unsigned char> cb = imagingtest::bytes_of(f.colours), ob = mask_before;
        in.insert(in.end(), cb.begin(), cb.end());
        in.insert(in.end(), ob.begin(), ob.end());
        const int gx0 = (sa.x0 >> 1), gy0 = (sa.y0 >> 1);
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col)
                imagingtest::append_i32(&in, f.renderer->colour_probability(level->inq_pixel(gx0 + col, gy0 + row)));
        std::string error;
        const std::vector<unsigned char> out =
            imagingtest::run_reference("tests/ImagingCore/graph_cut_reference.py", in, &error);
        ASSERT_EQ(out.size(), static_cast<size_t>(4 * (2 + 256 * 10))) << error;
        std::vector<int> want(out.size() / 4);
        std::memcpy(want.data(), out.data(), out.size());
        int arc_differ = 0, terminal_differ = 0, terms = 0;
        for (int node = 0; node < 256; ++node) {
            for (int a = 0; a < 8; ++a)
                arc_differ += f.flow->arcs[static_cast<size_t>(node * 8 + a)] != want[static_cast<size_t>(2 + node * 10 + a)];
            terminal_differ += f.flow->source[static_cast<size_t>(node)] != want[static_cast<size_t>(2 + node * 10 + 8)];
            terminal_differ += f.flow->sink[static_cast<size_t>(node)] != want[static_cast<size_t>(2 + node * 10 + 9)];
            terms += f.flow->source[static_cast<size_t>(node)] != 0;
        }
        EXPECT_EQ(arc_differ, 0);
        EXPECT_EQ(terminal_differ, 0);
        EXPECT_GT(terms, 100);

        // The cut's source side equals networkx's on the same graph.
        std::vector<unsigned char> graph_in;
        imagingtest::append_i32(&graph_in, 16);
        imagingtest::append_i32(&graph_in, 16);
        for (int node = 0; node < 256; ++node) {
            const int s = f.flow->source[static_cast<size_t>(node)], t = f.flow->sink[static_cast<size_t>(node)];
            const int base = std::min(s, t);
            imagingtest::append_i32(&graph_in, s - base);
            imagingtest::append_i32(&graph_in, t - base);
            for (int a = 0; a < 8; ++a)
                imagingtest::append_i32(&graph_in, std::max(0, f.flow->arcs[static_cast<size_t>(node * 8 + a)]));
        }
        const std::vector<unsigned char> side =
            imagingtest::run_reference("tests/ImagingCore/max_flow_reference.py", graph_in, &error);
        ASSERT_EQ(side.size(), 8u + 256u) << error;
        int side_differ = 0;
        for (int node = 0; node < 256; ++node)
            side_differ += f.flow->node_origin(node) != side[8 + static_cast<size_t>(node)];
        EXPECT_EQ(side_differ, 0);
    }
}

}  // namespace
