#include "Beautifier/Background/BlurImageWithDOF.h"
#include "ImagingCore/DepthOfFieldInternalTyped.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using imagingtest::bytes_of;

// Noise over stripes, every sample of the map (alpha too).
void draw(ZGeneralPixelMap* m, unsigned seed)
{
    std::mt19937 rng(seed);
    const int spp = m->inq_samples_per_pixel();
    const bool wide = m->inq_bytes_per_sample() == 2;
    for (int y = 0; y < m->inq_height(); ++y)
        for (int x = 0; x < m->inq_width(); ++x)
            for (int s = 0; s < spp; ++s) {
                const unsigned v = ((x / 3 + y / 2 + s) % 2 ? 200u : 40u) + rng() % 30;
                if (wide)
                    m->inq_row_as<std::uint16_t>(y)[x * spp + s] = static_cast<std::uint16_t>(v * 257 + rng() % 257);
                else
                    m->inq_row(y)[x * spp + s] = static_cast<unsigned char>(v);
            }
}

unsigned level_at(const ZGeneralPixelMap& m, int y)
{
    return m.inq_bytes_per_sample() == 2 ? m.inq_row_as<std::uint16_t>(y)[0] : m.inq_row(y)[0];
}

// Rows by hand: ceil(|j - focus| D / range - 0.5) within the range, else D.
TEST(BlurImageWithDOF, BlurMapRows)
{
    struct Case
    {
        zpixelformat_t format;
        double focus, range;
        std::vector<unsigned> rows;  // rows 0 .. 9
    };
    const unsigned F = 255, G = 65535;
    const Case cases[] = {
        {zpf_y8, 4.0, 3.0, {F, F, 170, 85, 0, 85, 170, F, F, F}},
        {zpf_y16, 4.0, 3.0, {G, G, 43690, 21845, 0, 21845, 43690, G, G, G}},
        // Half-way focus: 0.5 * 255 / 2 - 0.5 = 63.25 -> 64; 1.5 -> 190.75 -> 191.
        {zpf_y8, 4.5, 2.0, {F, F, F, 191, 64, 64, 191, F, F, F}},
        // A range of exactly 1 keeps only the focus row sharp.
        {zpf_y8, 4.0, 1.0, {F, F, F, F, 0, F, F, F, F, F}},
        // A range below 1 blurs every row fully.
        {zpf_y8, 4.0, 0.99, {F, F, F, F, F, F, F, F, F, F}},
        {zpf_y16, 4.0, 0.0, {G, G, G, G, G, G, G, G, G, G}},
        // A focus below the picture.
        {zpf_y8, -2.0, 5.0, {102, 153, 204, F, F, F, F, F, F, F}},
    };
    for (const Case& c : cases) {
        ZGeneralPixelMap map(3, 10, c.format);
        BlurImageWithDOF::s_fill_blur_map(&map, c.focus, c.range);
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(level_at(map, j), c.rows[static_cast<size_t>(j)])
                << "focus " << c.focus << " range " << c.range << " row " << j;
            const unsigned last = c.format == zpf_y16 ? map.inq_row_as<std::uint16_t>(j)[2] : map.inq_row(j)[2];
            EXPECT_EQ(last, c.rows[static_cast<size_t>(j)]);
        }
    }
}

struct Pair
{
    ZGeneralPixelMap src, dest;
};

Pair make_pair(zpixelformat_t f, int w, int h)
{
    Pair p{ZGeneralPixelMap(w, h, f), ZGeneralPixelMap(w, h, f)};
    draw(&p.src, 1);
    draw(&p.dest, 2);
    return p;
}

// The blur through the operation with the map filled by the row rule, into
// a copy of the destination's starting pixels (whose alpha it keeps).
std::vector<unsigned char> expected_blur(const ZGeneralPixelMap& src, const ZGeneralPixelMap& start, double strength,
                                         double focus, double range)
{
    const bool wide = src.inq_pixelformat() == zpf_bgra16;
    ZGeneralPixelMap blur(src.inq_width(), src.inq_height(), wide ? zpf_y16 : zpf_y8);
    BlurImageWithDOF::s_fill_blur_map(&blur, focus, range);
    ZGeneralPixelMap dest(start);
    if (wide)
        DepthOfFieldInternalTyped<unsigned short>(3).simple_apply(src, blur, dest, strength, ZIntRect());
    else
        DepthOfFieldInternalTyped<unsigned char>(3).simple_apply(src, blur, dest, strength, ZIntRect());
    return bytes_of(dest);
}

TEST(BlurImageWithDOF, EdgeCases)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        // A strength of 0.5 or less: the source unchanged.
        for (double s : {0.5, 0.2, 0.0}) {
            Pair p = make_pair(f, 30, 24);
            ZGeneralPixelMap map(p.src);
            BlurImageWithDOF(s, 12.0, 5.0).apply(p.dest, p.src, ZRect());
            EXPECT_EQ(bytes_of(p.dest), bytes_of(p.src)) << "strength " << s;
            // Blurring a map from its own copy leaves it as it was.
            BlurImageWithDOF(s, 12.0, 5.0).apply(map, p.src, ZRect());
            EXPECT_EQ(bytes_of(map), bytes_of(p.src)) << "strength " << s;
        }
        // A focus range below 1: every row fully blurred.
        {
            Pair p = make_pair(f, 30, 24);
            const ZGeneralPixelMap start(p.dest);
            BlurImageWithDOF(6.0, 12.0, 0.5).apply(p.dest, p.src, ZRect());
            EXPECT_EQ(bytes_of(p.dest), expected_blur(p.src, start, 6.0, 0.0, 0.0));
            EXPECT_NE(bytes_of(p.dest), bytes_of(p.src));
        }
        // Maps of different sizes or formats: nothing written.
        {
            Pair p = make_pair(f, 30, 24);
            ZGeneralPixelMap other(30, 23, f);
            draw(&other, 4);
            const std::vector<unsigned char> before = bytes_of(p.dest);
            BlurImageWithDOF(6.0, 12.0, 5.0).apply(p.dest, other, ZRect());
            EXPECT_EQ(bytes_of(p.dest), before);
            ZGeneralPixelMap narrow(29, 24, f);
            draw(&narrow, 4);
            BlurImageWithDOF(6.0, 12.0, 5.0).apply(p.dest, narrow, ZRect());
            EXPECT_EQ(bytes_of(p.dest), before);
            ZGeneralPixelMap other_format(30, 24, f == zpf_bgra8 ? zpf_bgra16 : zpf_bgra8);
            draw(&other_format, 4);
            BlurImageWithDOF(6.0, 12.0, 5.0).apply(p.dest, other_format, ZRect());
            EXPECT_EQ(bytes_of(p.dest), before);
        }
    }
    // Grey maps are not a background: "Invalid pixel format", nothing written.
    Pair g = make_pair(zpf_y8, 20, 20);
    const std::vector<unsigned char> before = bytes_of(g.dest);
    BlurImageWithDOF(6.0, 10.0, 4.0).apply(g.dest, g.src, ZRect());
    EXPECT_EQ(bytes_of(g.dest), before);
}

// The focus band stays sharp, the rows far from it are blurred, and a
// rectangle's units are scaled to the map (here a rectangle half the map's
// height, from y = 10: k = 2).
TEST(BlurImageWithDOF, FocusBandAndRectangleUnits)
{
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        Pair p = make_pair(f, 40, 32);
        const ZGeneralPixelMap start(p.dest);
        BlurImageWithDOF(20.0, 16.0, 6.0).apply(p.dest, p.src, ZRect());
        EXPECT_EQ(bytes_of(p.dest), expected_blur(p.src, start, 20.0, 16.0, 6.0));
        // The colour samples of a row.
        const int bps = p.src.inq_bytes_per_sample();
        const auto row = [&](const ZGeneralPixelMap& m, int y) {
            std::vector<unsigned char> out;
            for (int x = 0; x < 40; ++x)
                out.insert(out.end(), m.inq_row(y) + x * 4 * bps, m.inq_row(y) + x * 4 * bps + 3 * bps);
            return out;
        };
        EXPECT_EQ(row(p.dest, 16), row(p.src, 16)) << "the focus row is sharp";
        EXPECT_NE(row(p.dest, 2), row(p.src, 2));
        EXPECT_NE(row(p.dest, 30), row(p.src, 30));

        Pair q = make_pair(f, 40, 32);
        const ZGeneralPixelMap q_start(q.dest);
        const ZRect half(ZVector2(0.0, 10.0), ZVector2(40.0, 26.0));
        BlurImageWithDOF(10.0, 18.0, 3.0).apply(q.dest, q.src, half);
        EXPECT_EQ(bytes_of(q.dest), expected_blur(q.src, q_start, 20.0, 16.0, 6.0));
    }
}

}  // namespace
