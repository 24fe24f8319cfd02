#include "ImagingCore/DepthOfFieldInternal.h"
#include "ImagingCore/DepthOfFieldInternalTyped.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using imagingtest::bytes_of;
using imagingtest::draw_picture;

using Dof8 = DepthOfFieldInternalTyped<unsigned char>;
using Dof16 = DepthOfFieldInternalTyped<unsigned short>;

std::unique_ptr<DepthOfFieldInternal> make_op(int bytes, int channels)
{
    if (bytes == 2)
        return std::unique_ptr<DepthOfFieldInternal>(new Dof16(channels));
    return std::unique_ptr<DepthOfFieldInternal>(new Dof8(channels));
}

zpixelformat_t image_format(int bytes, int channels)
{
    return channels == 1 ? ZGeneralPixelMap::y_pixelformat(bytes) : ZGeneralPixelMap::rgba_pixelformat(bytes);
}

struct Maps
{
    ZGeneralPixelMap image, blur, dest;
};

Maps make_maps(int bytes, int channels, int w, int h, unsigned seed)
{
    Maps m{ZGeneralPixelMap(w, h, image_format(bytes, channels)),
           ZGeneralPixelMap(w, h, ZGeneralPixelMap::y_pixelformat(bytes)),
           ZGeneralPixelMap(w, h, image_format(bytes, channels))};
    draw_picture(&m.image, seed);
    // A blur map with flat parts, edges and noise, so that every kernel form
    // and the depth cut meet.
    draw_picture(&m.blur, seed + 101);
    draw_picture(&m.dest, seed + 7);
    return m;
}

// Sample (x, y, s) of a map of either width.
unsigned sample(const ZGeneralPixelMap& m, int x, int y, int s)
{
    const int spp = m.inq_samples_per_pixel();
    if (m.inq_bytes_per_sample() == 2)
        return m.inq_row_as<std::uint16_t>(y)[x * spp + s];
    return m.inq_row(y)[x * spp + s];
}

void set_sample(ZGeneralPixelMap* m, int x, int y, int s, unsigned v)
{
    const int spp = m->inq_samples_per_pixel();
    if (m->inq_bytes_per_sample() == 2)
        m->inq_row_as<std::uint16_t>(y)[x * spp + s] = static_cast<std::uint16_t>(v);
    else
        m->inq_row(y)[x * spp + s] = static_cast<unsigned char>(v);
}

void fill_samples(ZGeneralPixelMap* m, unsigned v)
{
    for (int y = 0; y < m->inq_height(); ++y)
        for (int x = 0; x < m->inq_width(); ++x)
            for (int s = 0; s < m->inq_samples_per_pixel(); ++s)
                set_sample(m, x, y, s, v);
}

struct RefCase
{
    int bytes;
    int channels;
    double strength;
    bool sub_rect;
    bool row_map = false;  // a blur map that only grows away from a focus row
};

// Runs the cases on w x h pictures (sub the rectangle of the cases that
// take one) and compares the destinations with the numpy reference.
void expect_reference_bytes(const std::vector<RefCase>& cases, int w, int h, const ZIntRect& sub)
{
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    unsigned seed = 3;
    for (const RefCase& c : cases) {
        Maps m = make_maps(c.bytes, c.channels, w, h, seed);
        if (c.row_map) {
            const unsigned D = c.bytes == 1 ? 255u : 65535u;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    set_sample(&m.blur, x, y, 0, std::min(D, D * static_cast<unsigned>(std::abs(y - 20)) / 24u));
        }
        const ZIntRect r = c.sub_rect ? sub : ZIntRect();
        using imagingtest::append_f64;
        using imagingtest::append_i32;
        for (int v : {w, h, c.bytes, m.image.inq_samples_per_pixel(), c.channels})
            append_i32(&input, v);
        for (int v : {r.x0, r.y0, r.x1, r.y1})
            append_i32(&input, v);
        append_f64(&input, c.strength);
        for (const ZGeneralPixelMap* map : {&m.image, &m.blur, &m.dest}) {
            const std::vector<unsigned char> b = bytes_of(*map);
            input.insert(input.end(), b.begin(), b.end());
        }
        make_op(c.bytes, c.channels)->simple_apply(m.image, m.blur, m.dest, c.strength, r);
        ours.push_back(bytes_of(m.dest));
        seed += 5;
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/ImagingCore/depth_of_field_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const RefCase& c = cases[i];
        ASSERT_LE(pos + ours[i].size(), ref.size());
        const std::vector<unsigned char> expected(ref.begin() + static_cast<long>(pos),
                                                  ref.begin() + static_cast<long>(pos + ours[i].size()));
        EXPECT_EQ(ours[i], expected) << w << " x " << h << " bytes " << c.bytes << " channels " << c.channels
                                     << " strength " << c.strength << (c.sub_rect ? " (rectangle)" : "")
                                     << (c.row_map ? " (row map)" : "");
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

// The blur over the whole picture (and over a rectangle) against the numpy
// reference of the written rules, byte for byte: 8 and 16 bits, the first
// form alone (0.7), one, four and seven coarser levels (3, 20, 150; 150 also
// runs past the 1 x 1 level), grey and colour, and a 16-bit strength whose
// level-strength products leave the 32-bit range (150, 300).
TEST(DepthOfFieldInternal, EqualsNumpyReference)
{
    const std::vector<RefCase> cases = {
        {1, 3, 0.7, false}, {1, 3, 3, false},   {1, 3, 20, false},  {1, 3, 150, false},
        {2, 3, 0.7, false}, {2, 3, 3, false},   {2, 3, 20, false},  {2, 3, 150, false},
        {1, 1, 3, false},   {1, 1, 150, false}, {2, 1, 20, false},  {2, 1, 150, false},
        {1, 3, 20, true},   {2, 3, 3, true},    {2, 3, 300, false}, {1, 1, 0.4, true},
        {1, 3, 20, false, true}, {2, 3, 150, false, true}, {1, 1, 8, false, true}, {2, 3, 8, true, true},
    };
    expect_reference_bytes(cases, 64, 48, ZIntRect(ZIntVector2(9, 7), 33, 25));
}

// Odd widths and heights: pyramid levels whose last column or row halves a
// block of one pixel, at every level down to the coarsest, and rectangles
// at odd offsets.
TEST(DepthOfFieldInternal, EqualsNumpyReferenceOnOddSizes)
{
    const std::vector<RefCase> cases = {
        {1, 3, 3, false},  {1, 3, 20, false}, {1, 3, 150, false}, {2, 3, 3, false},
        {2, 3, 20, false}, {2, 3, 150, false}, {1, 1, 20, false}, {2, 1, 20, false},
        {1, 3, 8, true},   {2, 3, 8, true},    {1, 3, 20, false, true}, {2, 3, 20, false, true},
    };
    expect_reference_bytes(cases, 67, 45, ZIntRect(ZIntVector2(11, 5), 31, 27));
    expect_reference_bytes(cases, 37, 50, ZIntRect(ZIntVector2(3, 13), 29, 21));
}

TEST(DepthOfFieldInternal, PassCountAndLevelStrength)
{
    struct P
    {
        double strength;
        int n;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const P& p : {P{0.0, -1}, P{-3.0, -1}, P{0.5, -1}, P{0.50001, 0}, P{0.7, 0}, P{1.0, 0}, P{1.99, 0},
                       P{2.0, 1}, P{3.0, 1}, P{8.0, 3}, P{20.0, 4}, P{150.0, 7}, P{nan, -1}})
        EXPECT_EQ(DepthOfFieldInternal::s_no_coarsest_level(p.strength), p.n) << p.strength;
    struct L
    {
        double strength;
        int k;
        std::int32_t expected;
    };
    // 0.9 * 255 * strength / 2^k, truncated (single-precision product).
    for (const L& l : {L{0.7, 0, 160}, L{150.0, 0, 34425}, L{150.0, 7, 268}, L{3.0, 1, 344}, L{2.0, 0, 459},
                       L{1e300, 0, std::numeric_limits<std::int32_t>::max()}, L{0.0, 0, 0}})
        EXPECT_EQ(DepthOfFieldInternal::s_level_strength(l.strength, l.k), l.expected)
            << l.strength << " at " << l.k;
}

// Each block of the upsampling table sums to 4090; the blocks of the other
// row parity (1) and of both parities (3) are the first one mirrored, and
// the block of the other column parity (2) mirrors its first two columns
// (its third column is stored in the first block's row order).
TEST(DepthOfFieldInternal, UpsampleTableBlocks)
{
    Dof8 op(3);
    const std::int32_t* t = op.inq_upsample_weights();
    for (int b = 0; b < 4; ++b) {
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += t[9 * b + i];
        EXPECT_EQ(sum, 4090) << "block " << b;
    }
    for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
            const int w = t[3 * (dc + 1) + (dr + 1)];
            EXPECT_EQ(t[9 * 1 + 3 * (dc + 1) + (1 - dr)], w);  // other row parity
            EXPECT_EQ(t[9 * 3 + 3 * (1 - dc) + (1 - dr)], w);  // both
            if (dc != -1)
                EXPECT_EQ(t[9 * 2 + 3 * (1 - dc) + (dr + 1)], w);  // other column parity
            else
                EXPECT_EQ(t[9 * 2 + 3 * 2 + (1 - dr)], w);
        }
    // Largest for the covering coarse pixel, then the near side, then the far.
    EXPECT_EQ(t[4], 942);
    EXPECT_GT(t[3 * 0 + 1], t[3 * 2 + 1]);
    EXPECT_GT(t[3 * 1 + 0], t[3 * 1 + 2]);
}

// Single first-form passes (strength 0.7: level strength 160, r = 160 at
// d = 255; direct weight 65025 / (2 + 255) = 253, diagonal 65025 / (5 +
// 255) = 250, centre 255) on grey 8-bit maps, worked out by hand.
TEST(DepthOfFieldInternal, FirstFormEdgeCases)
{
    struct E
    {
        const char* what;
        int x, y;                   // pixel looked at
        std::vector<int> bright;    // pixels (x, y, value) set in a black image
        std::vector<int> low_blur;  // pixels (x, y, value) of the blur map below 255
        unsigned blur_level;        // the rest of the blur map
        unsigned expected;
    };
    const E cases[] = {
        // 255 v / (255 + 4 * 253 + 4 * 250) at the centre.
        {"lone bright pixel, centre", 5, 5, {5, 5, 200}, {}, 255, 200 * 255 / 2267},
        // 253 v / 2267 beside it, 250 v / 2267 on the diagonal.
        {"lone bright pixel, direct", 6, 5, {5, 5, 200}, {}, 255, 200 * 253 / 2267},
        {"lone bright pixel, diagonal", 6, 6, {5, 5, 200}, {}, 255, 200 * 250 / 2267},
        // Bottom row: row -1 is row 0 again, so the missing row weighs as a
        // second row 0: (253 + 2 * 250) * 200 / (2 * 753 + 761).
        {"bottom row counted twice", 5, 0, {4, 1, 200, 5, 1, 200, 6, 1, 200}, {}, 255, 753 * 200 / 2267},
        // Top row (row 11 of 12) likewise.
        {"top row counted twice", 5, 11, {4, 10, 200, 5, 10, 200, 6, 10, 200}, {}, 255, 753 * 200 / 2267},
        // Left column: column -1 is absent: 753 * 200 / (761 + 753).
        {"left column absent", 0, 5, {1, 4, 200, 1, 5, 200, 1, 6, 200}, {}, 255, 753 * 200 / 1514},
        {"right column absent", 11, 5, {10, 4, 200, 10, 5, 200, 10, 6, 200}, {}, 255, 753 * 200 / 1514},
        // A direct neighbour 12 below the centre's blur sample: 253 / (12 / 4
        // + 1) = 63, total 2267 - 253 + 63.
        {"lower neighbour cut", 5, 5, {6, 5, 200}, {6, 5, 243}, 255, 63 * 200 / 2077},
        // 2 below: (2 / 4 + 1) = 1, full weight.
        {"slightly lower neighbour kept", 5, 5, {6, 5, 200}, {6, 5, 253}, 255, 253 * 200 / 2267},
        // A higher neighbour keeps its weight (centre d = 243: r = 152, the
        // same weights).
        {"higher neighbour kept", 5, 5, {6, 5, 200}, {6, 5, 255}, 243, 253 * 200 / 2267},
        // d = 0 at the centre copies the pixel whatever its neighbours.
        {"sharp pixel copied", 5, 5, {5, 5, 90, 6, 5, 200}, {5, 5, 0}, 255, 90},
    };
    for (const E& e : cases) {
        ZGeneralPixelMap image(12, 12, zpf_y8), blur(12, 12, zpf_y8), dest(12, 12, zpf_y8);
        image.fill(static_cast<unsigned char>(0));
        blur.fill(static_cast<unsigned char>(e.blur_level));
        dest.fill(static_cast<unsigned char>(7));
        for (size_t i = 0; i + 2 < e.bright.size(); i += 3)
            image.inq_row(e.bright[i + 1])[e.bright[i]] = static_cast<unsigned char>(e.bright[i + 2]);
        for (size_t i = 0; i + 2 < e.low_blur.size(); i += 3)
            blur.inq_row(e.low_blur[i + 1])[e.low_blur[i]] = static_cast<unsigned char>(e.low_blur[i + 2]);
        Dof8 op(1);
        op.simple_apply(image, blur, dest, 0.7, ZIntRect());
        EXPECT_EQ(dest.inq_row(e.y)[e.x], e.expected) << e.what;
        EXPECT_FALSE(op.inq_use_coarse_level()) << e.what;
        EXPECT_EQ(op.inq_level_strength(), 160) << e.what;
    }
}

// The same hand-worked centre in 16 bits: d = 65535 gives r = 160 too, and
// the depth step is 1024 (a neighbour 3072 below: 253 / 4 = 63).
TEST(DepthOfFieldInternal, FirstFormSixteenBit)
{
    ZGeneralPixelMap image(8, 8, zpf_y16), blur(8, 8, zpf_y16), dest(8, 8, zpf_y16);
    fill_samples(&image, 0);
    fill_samples(&blur, 65535);
    set_sample(&image, 4, 4, 0, 60000);
    Dof16 op(1);
    op.simple_apply(image, blur, dest, 0.7, ZIntRect());
    EXPECT_EQ(sample(dest, 4, 4, 0), 60000u * 255u / 2267u);
    EXPECT_EQ(sample(dest, 3, 4, 0), 60000u * 253u / 2267u);
    set_sample(&blur, 5, 4, 0, 65535 - 3072);
    set_sample(&image, 5, 4, 0, 60000);
    set_sample(&image, 4, 4, 0, 0);
    op.simple_apply(image, blur, dest, 0.7, ZIntRect());
    EXPECT_EQ(sample(dest, 4, 4, 0), 60000u * 63u / (2267u - 253u + 63u));
}

struct Variant
{
    int bytes;
    int channels;
};
const Variant kVariants[] = {{1, 3}, {1, 1}, {2, 3}, {2, 1}};

// A strength of 0.5 or less copies the rectangle (and nothing else); a
// zero blur map leaves the picture as it is at any strength.
TEST(DepthOfFieldInternal, CopiesWhereNothingBlurs)
{
    for (const Variant& v : kVariants) {
        for (double s : {0.5, 0.3, 0.0, -2.0}) {
            Maps m = make_maps(v.bytes, v.channels, 40, 30, 21);
            const ZGeneralPixelMap before(m.dest);
            const ZIntRect r(ZIntVector2(5, 4), 20, 15);
            make_op(v.bytes, v.channels)->simple_apply(m.image, m.blur, m.dest, s, r);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    for (int c = 0; c < m.dest.inq_samples_per_pixel(); ++c)
                        ASSERT_EQ(sample(m.dest, x, y, c), sample(inside ? m.image : before, x, y, c))
                            << "strength " << s << " at " << x << "," << y;
                }
        }
        for (double s : {0.7, 3.0, 20.0, 150.0}) {
            Maps m = make_maps(v.bytes, v.channels, 40, 30, 23);
            fill_samples(&m.blur, 0);
            make_op(v.bytes, v.channels)->simple_apply(m.image, m.blur, m.dest, s, ZIntRect());
            if (v.channels == 1) {
                EXPECT_EQ(bytes_of(m.dest), bytes_of(m.image)) << "strength " << s;
                continue;
            }
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(sample(m.dest, x, y, c), sample(m.image, x, y, c)) << "strength " << s;
        }
    }
}

// Three-channel runs never touch the destination's fourth sample; a
// rectangle writes only itself; an empty rectangle is the whole picture.
TEST(DepthOfFieldInternal, WritesOnlyColourSamplesOfTheRectangle)
{
    for (int bytes : {1, 2}) {
        for (double s : {0.7, 3.0, 20.0, 150.0}) {
            Maps m = make_maps(bytes, 3, 50, 40, 31);
            fill_samples(&m.blur, bytes == 1 ? 255 : 65535);
            const ZGeneralPixelMap before(m.dest);
            const ZIntRect r(ZIntVector2(12, 9), 21, 17);
            make_op(bytes, 3)->simple_apply(m.image, m.blur, m.dest, s, r);
            int changed = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 50; ++x) {
                    const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    ASSERT_EQ(sample(m.dest, x, y, 3), sample(before, x, y, 3));
                    for (int c = 0; c < 3; ++c) {
                        if (!inside)
                            ASSERT_EQ(sample(m.dest, x, y, c), sample(before, x, y, c)) << x << "," << y;
                        else if (sample(m.dest, x, y, c) != sample(m.image, x, y, c))
                            ++changed;
                    }
                }
            EXPECT_GT(changed, 21 * 17) << "the rectangle is blurred, bytes " << bytes << " strength " << s;

            Maps a = make_maps(bytes, 3, 50, 40, 33), b = make_maps(bytes, 3, 50, 40, 33);
            make_op(bytes, 3)->simple_apply(a.image, a.blur, a.dest, s, ZIntRect());
            make_op(bytes, 3)->simple_apply(b.image, b.blur, b.dest, s, ZIntRect(ZIntVector2(0, 0), 50, 40));
            EXPECT_EQ(bytes_of(a.dest), bytes_of(b.dest));
        }
    }
}

// Channel counts other than 1 and 3, maps of the wrong size or format and
// the untyped base write nothing; an empty image is refused.
TEST(DepthOfFieldInternal, RefusesWhatItCannotBlur)
{
    for (int channels : {2, 4, 0}) {
        Maps m = make_maps(1, 3, 20, 20, 41);
        const ZGeneralPixelMap before(m.dest);
        Dof8(channels).simple_apply(m.image, m.blur, m.dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(before)) << "channel count " << channels;
    }
    {
        Maps m = make_maps(1, 3, 20, 20, 43);
        const ZGeneralPixelMap before(m.dest);
        DepthOfFieldInternal(3).simple_apply(m.image, m.blur, m.dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(before));
        ZGeneralPixelMap small_blur(10, 20, zpf_y8);
        small_blur.fill(static_cast<unsigned char>(255));
        Dof8(3).simple_apply(m.image, small_blur, m.dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(before));
        ZGeneralPixelMap wide_blur(20, 20, zpf_y16);
        fill_samples(&wide_blur, 65535);
        Dof8(3).simple_apply(m.image, wide_blur, m.dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(before));
        // 8-bit maps given to the 16-bit class.
        Dof16(3).simple_apply(m.image, m.blur, m.dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(before));
        ZGeneralPixelMap grey_dest(20, 20, zpf_y8);
        grey_dest.fill(static_cast<unsigned char>(9));
        Dof8(3).simple_apply(m.image, m.blur, grey_dest, 20.0, ZIntRect());
        EXPECT_EQ(bytes_of(grey_dest), std::vector<unsigned char>(400, 9));
        // A strength that is not a number copies.
        Dof8(3).simple_apply(m.image, m.blur, m.dest, std::numeric_limits<double>::infinity(), ZIntRect());
        EXPECT_EQ(bytes_of(m.dest), bytes_of(m.image));
    }
    ZGeneralPixelMap empty, dest(4, 4, zpf_y8), blur(4, 4, zpf_y8);
    dest.fill(static_cast<unsigned char>(3));
    Dof8(1).simple_apply(empty, blur, dest, 20.0, ZIntRect());
    EXPECT_EQ(bytes_of(dest), std::vector<unsigned char>(16, 3));
}

// Blurring a map into itself gives what a separate destination gets; so do
// thin maps without a pyramid and strengths far past the coarsest level.
TEST(DepthOfFieldInternal, InPlaceAndThinMaps)
{
    for (const Variant& v : kVariants) {
        Maps a = make_maps(v.bytes, v.channels, 37, 29, 51);
        ZGeneralPixelMap in_place(a.image);
        make_op(v.bytes, v.channels)->simple_apply(a.image, a.blur, a.dest, 40.0, ZIntRect());
        make_op(v.bytes, v.channels)->simple_apply(in_place, a.blur, in_place, 40.0, ZIntRect());
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < std::min(3, a.dest.inq_samples_per_pixel()); ++c)
                    ASSERT_EQ(sample(in_place, x, y, c), sample(a.dest, x, y, c));
    }
    // One row, one column and a two-row strip at strengths beyond their
    // pyramids: averages of a flat picture stay flat, nothing is read
    // outside the maps (the sanitizer build checks), and each run gives the
    // same bytes twice.
    for (const ZSize& size : {ZSize(30, 1), ZSize(1, 30), ZSize(100, 2)}) {
        for (double s : {3.0, 1000.0, 1e12}) {
            ZGeneralPixelMap image(size, zpf_bgra8), blur(size, zpf_y8), d1(size, zpf_bgra8), d2(size, zpf_bgra8);
            fill_samples(&image, 77);
            blur.fill(static_cast<unsigned char>(255));
            fill_samples(&d1, 1);
            fill_samples(&d2, 1);
            Dof8(3).simple_apply(image, blur, d1, s, ZIntRect());
            Dof8(3).simple_apply(image, blur, d2, s, ZIntRect());
            EXPECT_EQ(bytes_of(d1), bytes_of(d2));
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(sample(d1, x, y, c), 77u) << size.width << "x" << size.height << " strength " << s;
                    ASSERT_EQ(sample(d1, x, y, 3), 1u);
                }
        }
    }
}

// 16-bit blur at strengths where level_strength * d passes 2^31: a
// checkerboard of 0 and 65535 under a full blur map is averaged everywhere
// (a wrapped product would make r negative and copy the pixels).
TEST(DepthOfFieldInternal, SixteenBitLargeStrengthsBlur)
{
    for (double s : {150.0, 300.0, 5000.0}) {
        ZGeneralPixelMap image(32, 32, zpf_bgra16), blur(32, 32, zpf_y16), dest(32, 32, zpf_bgra16);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < 4; ++c)
                    set_sample(&image, x, y, c, ((x + y) & 1) ? 65535u : 0u);
        fill_samples(&blur, 65535);
        fill_samples(&dest, 0);
        Dof16(3).simple_apply(image, blur, dest, s, ZIntRect());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const unsigned v = sample(dest, x, y, 0);
                ASSERT_GT(v, 16384u) << "strength " << s << " at " << x << "," << y;
                ASSERT_LT(v, 49152u) << "strength " << s << " at " << x << "," << y;
            }
    }
}

}  // namespace
