#include "BodySculpting/Manipulation/SmartBlurInternal.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using BodySculpting::SmartBlurInternal;
using BodySculpting::SmartBlurInternalTyped;
using imagingtest::bytes_of;
using imagingtest::draw_picture;

using Blur8 = SmartBlurInternalTyped<unsigned char, unsigned int>;
using Blur16 = SmartBlurInternalTyped<unsigned short, unsigned long long>;

struct Case
{
    int bytes;
    bool colour;
    bool guided;
    float radius;
};

zpixelformat_t format_of(int bytes, bool colour)
{
    return colour ? ZGeneralPixelMap::rgba_pixelformat(bytes) : ZGeneralPixelMap::y_pixelformat(bytes);
}

// A guide with zero, partial and full values.
void draw_guide(ZGeneralPixelMap* g, unsigned seed)
{
    draw_picture(g, seed);
    const bool wide = g->inq_bytes_per_sample() == 2;
    for (int y = 0; y < g->inq_height(); ++y)
        for (int x = 0; x < g->inq_width(); ++x) {
            int v = x < g->inq_width() / 4 ? 0 : (x > g->inq_width() / 2 ? 255 : (x * 37 + y * 11) % 256);
            if (wide)
                g->inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(v * 257);
            else
                g->inq_row(y)[x] = static_cast<unsigned char>(v);
        }
}

struct Maps
{
    ZGeneralPixelMap source, guide, dest;
};

Maps make_maps(const Case& c, int w, int h, unsigned seed)
{
    Maps m{ZGeneralPixelMap(w, h, format_of(c.bytes, c.colour)), ZGeneralPixelMap(w, h, format_of(c.bytes, false)),
           ZGeneralPixelMap(w, h, format_of(c.bytes, c.colour))};
    draw_picture(&m.source, seed);
    draw_guide(&m.guide, seed + 1);
    draw_picture(&m.dest, seed + 2);
    return m;
}

std::unique_ptr<SmartBlurInternal> make_op(const Case& c)
{
    if (c.bytes == 2)
        return std::make_unique<Blur16>(c.colour ? 3 : 1, c.radius, c.guided);
    return std::make_unique<Blur8>(c.colour ? 3 : 1, c.radius, c.guided);
}

void run(SmartBlurInternal* op, Maps* m, const ZIntRect& r, int band)
{
    ZGeneralPixelMap* in[2] = {&m->source, &m->guide};
    ZGeneralPixelMap* out[1] = {&m->dest};
    ZIntRect rects[2] = {r, r};
    ZIntVector2 o(r.x0, r.y0), o2(0, 0);
    op->apply(in, rects, out, o, o2, band);
}

void append_case(std::vector<unsigned char>* in, const Case& c, const Maps& m, const ZIntRect& r)
{
    using imagingtest::append_i32;
    append_i32(in, m.source.inq_width());
    append_i32(in, m.source.inq_height());
    append_i32(in, c.bytes);
    append_i32(in, c.colour ? 4 : 1);
    append_i32(in, c.colour ? 3 : 1);
    append_i32(in, c.guided ? 1 : 0);
    for (int v : {r.x0, r.y0, r.x1, r.y1})
        append_i32(in, v);
    unsigned char b[4];
    std::memcpy(b, &c.radius, 4);
    in->insert(in->end(), b, b + 4);
    std::vector<const ZGeneralPixelMap*> maps{&m.source};
    if (c.guided)
        maps.push_back(&m.guide);
    maps.push_back(&m.dest);
    for (const ZGeneralPixelMap* map : maps) {
        const std::vector<unsigned char> bytes = bytes_of(*map);
        in->insert(in->end(), bytes.begin(), bytes.end());
    }
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (int bytes : {1, 2})
        for (bool colour : {false, true})
            for (bool guided : {false, true})
                for (float radius : {3.0f, 10.0f, 40.0f})
                    cases.push_back(Case{bytes, colour, guided, radius});
    return cases;
}

// Every sample width, channel count, guide and radius against the plain
// loops written from the description (a scratch map of the whole source),
// bit for bit, over the whole map and over a region placed elsewhere.
TEST(SmartBlurInternal, EqualsPlainLoopReference)
{
    const std::vector<Case> cases = all_cases();
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    const int w = 21, h = 17;
    unsigned seed = 5;
    for (const Case& c : cases) {
        for (const ZIntRect& r : {ZIntRect(ZIntVector2(0, 0), w, h), ZIntRect(ZIntVector2(3, 5), 12, 7)}) {
            Maps m = make_maps(c, w, h, seed++);
            append_case(&input, c, m, r);
            run(make_op(c).get(), &m, r, 9);
            ours.push_back(bytes_of(m.dest));
        }
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/BodySculpting/Manipulation/smart_blur_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const Case& c = cases[i / 2];
        ASSERT_LE(pos + ours[i].size(), ref.size());
        EXPECT_TRUE(std::equal(ours[i].begin(), ours[i].end(), ref.begin() + static_cast<long>(pos)))
            << "bytes " << c.bytes << " colour " << c.colour << " guided " << c.guided << " radius " << c.radius
            << (i % 2 ? " (region)" : " (whole)");
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

// Bands in any order, each with its own slot, from parallel threads, equal
// one call over the whole map.
TEST(SmartBlurInternal, BandsEqualOneCall)
{
    for (const Case& c : {Case{1, true, false, 40}, Case{2, true, true, 10}, Case{1, false, true, 40}}) {
        const int w = 48, h = 37;
        Maps one = make_maps(c, w, h, 2), banded = make_maps(c, w, h, 2);
        run(make_op(c).get(), &one, ZIntRect(ZIntVector2(0, 0), w, h), 0);
        auto op = make_op(c);
        const int n = 9;
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i) {
            Maps* m = &banded;
            run(op.get(), m, ZIntRect(ZIntVector2(0, h * i / n), w, h * (i + 1) / n - h * i / n), i);
        }
        EXPECT_EQ(bytes_of(one.dest), bytes_of(banded.dest)) << c.radius;
    }
}

TEST(SmartBlurInternal, ThresholdsKernelsAndPasses)
{
    Blur8 small(3, 9.0);
    EXPECT_EQ(small.inq_pass_split(), 1);
    EXPECT_EQ(small.inq_range_threshold(false), 2602u);
    EXPECT_EQ(small.inq_range_threshold(true), 937u);
    Blur16 wide(3, 9.0);
    // (t 255)^2 + 1 and (0.6 t 255)^2 + 1 times 66049 in single precision,
    // before truncation: 16-bit differences judged like 8-bit ones.
    const double t = static_cast<double>(0.2f);
    EXPECT_EQ(wide.inq_range_threshold(false),
              static_cast<unsigned long long>(static_cast<float>((t * 255) * (t * 255) + 1) * 66049.0f));
    EXPECT_EQ(wide.inq_range_threshold(true),
              static_cast<unsigned long long>(static_cast<float>((0.6 * t * 255) * (0.6 * t * 255) + 1) * 66049.0f));
    EXPECT_NEAR(static_cast<double>(wide.inq_range_threshold(true)), 937.36 * 66049.0, 10.0);

    struct K
    {
        float radius;
        int split, R, step;
    };
    // The slot keeps the last kernel built: the single pass's, or pass 2's.
    for (const K& k : {K{9.0f, 1, 9, 1}, K{3.0f, 1, 3, 1}, K{40.0f, 8, 8, 1}, K{100.0f, 20, 20, 4}, K{0.0f, 1, 1, 1}}) {
        Maps m = make_maps(Case{1, true, false, k.radius}, 24, 24, 3);
        Blur8 b(3, k.radius);
        EXPECT_EQ(b.inq_pass_split(), k.split) << k.radius;
        run(&b, &m, ZIntRect(ZIntVector2(0, 0), 24, 24), 4);
        EXPECT_EQ(b.inq_slot(4).kernel_radius, k.R) << k.radius;
        EXPECT_EQ(b.inq_slot(4).step, k.step) << k.radius;
    }
    // Radius 0 is stored as 0.001, and so is a radius that is not a number.
    EXPECT_FLOAT_EQ(Blur8(1, 0.0).radius, 0.001f);
    EXPECT_FLOAT_EQ(Blur8(1, std::nan("")).radius, 0.001f);
}

// A flat picture stays flat; a guide of 0 everywhere keeps the source; the
// alpha of a colour destination keeps its value; unsupported channels and
// formats and a source that is the destination write nothing.
TEST(SmartBlurInternal, EdgeCases)
{
    for (int bytes : {1, 2}) {
        const int w = 30, h = 26;
        ZGeneralPixelMap flat(w, h, format_of(bytes, true)), dest(w, h, format_of(bytes, true));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x) {
                if (bytes == 1)
                    flat.inq_row(y)[x] = static_cast<unsigned char>(x % 4 == 3 ? 7 : 90 + x % 4);
                else
                    flat.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(x % 4 == 3 ? 7 : 23000 + x % 4);
            }
        for (float radius : {3.0f, 40.0f}) {
            dest.clear();
            std::unique_ptr<SmartBlurInternal> op(bytes == 1 ? static_cast<SmartBlurInternal*>(new Blur8(3, radius))
                                                             : new Blur16(3, radius));
            ZGeneralPixelMap* in[2] = {&flat, nullptr};
            ZGeneralPixelMap* out[1] = {&dest};
            ZIntRect rects[2] = {flat.inq_irect(), flat.inq_irect()};
            ZIntVector2 o(0, 0), o2(0, 0);
            op->apply(in, rects, out, o, o2, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 4; ++x) {
                    const int got = bytes == 1 ? dest.inq_row(y)[x] : dest.inq_row_as<std::uint16_t>(y)[x];
                    const int want = x % 4 == 3 ? 0 : (bytes == 1 ? 90 + x % 4 : 23000 + x % 4);
                    ASSERT_EQ(got, want) << bytes << " " << radius << " at " << x / 4 << "," << y;
                }
        }
    }
    // A zero guide: the output is the source.
    for (const Case& c : {Case{1, true, true, 40}, Case{2, false, true, 3}}) {
        Maps m = make_maps(c, 25, 20, 1);
        m.guide.clear();
        run(make_op(c).get(), &m, m.source.inq_irect(), 0);
        for (int y = 0; y < 20; ++y)
            for (int i = 0; i < 25 * m.source.inq_bytes_per_pixel(); ++i) {
                const bool alpha = c.colour && (i / c.bytes) % 4 == 3;
                if (!alpha) {
                    ASSERT_EQ(m.dest.inq_row(y)[i], m.source.inq_row(y)[i]);
                }
            }
    }
    // Refusals keep the destination.
    Maps m = make_maps(Case{1, true, false, 10}, 20, 20, 4);
    const std::vector<unsigned char> before = bytes_of(m.dest);
    for (int channels : {0, 2, 4}) {
        Blur8 b(channels, 10);
        run(&b, &m, m.source.inq_irect(), 0);
    }
    Blur16 wrong_width(3, 10);
    run(&wrong_width, &m, m.source.inq_irect(), 0);
    Blur8 bad_band(3, 10);
    run(&bad_band, &m, m.source.inq_irect(), 64);
    EXPECT_EQ(bytes_of(m.dest), before);
    Blur8 same(3, 10);
    ZGeneralPixelMap* in[2] = {&m.source, nullptr};
    ZGeneralPixelMap* out[1] = {&m.source};
    const std::vector<unsigned char> src_before = bytes_of(m.source);
    ZIntRect rects[2] = {m.source.inq_irect(), m.source.inq_irect()};
    ZIntVector2 o(0, 0), o2(0, 0);
    same.apply(in, rects, out, o, o2, 0);
    EXPECT_EQ(bytes_of(m.source), src_before);
}

// A region past the maps and an offset past the destination: only the
// destination's own pixels are written, equal to the unclipped result.
TEST(SmartBlurInternal, ClipsToTheMaps)
{
    const Case c{1, true, true, 40};
    Maps full = make_maps(c, 40, 30, 6);
    run(make_op(c).get(), &full, full.source.inq_irect(), 0);
    Maps part = make_maps(c, 40, 30, 6);
    ZGeneralPixelMap small(10, 9, part.dest.inq_pixelformat());
    small.clear();
    auto op = make_op(c);
    ZGeneralPixelMap* in[2] = {&part.source, &part.guide};
    ZGeneralPixelMap* out[1] = {&small};
    ZIntRect rects[2] = {ZIntRect(ZIntVector2(-5, -5), 100, 100), ZIntRect(ZIntVector2(-5, -5), 100, 100)};
    ZIntVector2 o(-20, -7), o2(0, 0);
    op->apply(in, rects, out, o, o2, 3);
    // Region pixel (x, y) lands at (x + 5 - 20, y + 5 - 7).
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
            for (int s = 0; s < 3; ++s)
                ASSERT_EQ(small.inq_row(y)[x * 4 + s], full.dest.inq_row(y + 2)[(x + 15) * 4 + s]) << x << "," << y;
}

// The 16-bit blur of a picture times 257 follows the 8-bit blur times 257.
// Each 8-bit stage truncates its mean (less than a level lost), which the
// 16-bit stage does 257 times finer: one pass (two stages) stays within 2
// levels, two passes within 4. The guided stages also shift by 8 bits where
// the full scale is 255 (a level more) and truncate the mix (another): 3
// levels a stage.
TEST(SmartBlurInternal, SixteenBitFollowsEightBit)
{
    struct C
    {
        Case c;
        int levels;
    };
    for (const C& k : {C{Case{1, true, false, 3}, 2}, C{Case{1, false, false, 9}, 2}, C{Case{1, true, false, 10}, 4},
                       C{Case{1, true, false, 40}, 4}, C{Case{1, true, true, 3}, 6}, C{Case{1, false, true, 40}, 12}}) {
        const Case& c = k.c;
        Maps m8 = make_maps(c, 36, 28, 12);
        const Case w16{2, c.colour, c.guided, c.radius};
        Maps m16{ZGeneralPixelMap(m8.source, format_of(2, c.colour)), ZGeneralPixelMap(m8.guide, format_of(2, false)),
                 ZGeneralPixelMap(m8.dest, format_of(2, c.colour))};
        ASSERT_EQ(m16.source.inq_row_as<std::uint16_t>(3)[5], 257 * m8.source.inq_row(3)[5]);
        run(make_op(c).get(), &m8, m8.source.inq_irect(), 0);
        run(make_op(w16).get(), &m16, m16.source.inq_irect(), 0);
        int worst = 0;
        const int spp = c.colour ? 4 : 1;
        for (int y = 0; y < 28; ++y)
            for (int i = 0; i < 36 * spp; ++i) {
                if (c.colour && i % 4 == 3)
                    continue;
                worst = std::max(worst, std::abs(m16.dest.inq_row_as<std::uint16_t>(y)[i] - 257 * m8.dest.inq_row(y)[i]));
            }
        EXPECT_LE(worst, k.levels * 257) << c.radius << " guided " << c.guided;
        // The 16-bit blur really ran on its own: the widths differ somewhere.
        EXPECT_GT(worst, 0);
    }
}

}  // namespace
