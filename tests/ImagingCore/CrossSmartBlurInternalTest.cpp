#include "ImagingCore/CrossSmartBlurInternal.h"
#include "ImagingCore/CrossSmartBlurInternalTyped.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using imagingtest::bytes_of;
using imagingtest::draw_picture;

using Blur8 = CrossSmartBlurInternalTyped<unsigned char, unsigned int>;
using Blur16 = CrossSmartBlurInternalTyped<unsigned short, unsigned long long>;

struct Case
{
    int bytes;      // 1 or 2 bytes per sample
    bool colour_guide;
    bool colour_source;
    double radius;
    double mix;
    double threshold;
};

zpixelformat_t format_of(int bytes, bool colour)
{
    return colour ? ZGeneralPixelMap::rgba_pixelformat(bytes) : ZGeneralPixelMap::y_pixelformat(bytes);
}

struct Maps
{
    ZGeneralPixelMap guide, source, dest;
};

Maps make_maps(const Case& c, int w, int h, unsigned seed)
{
    Maps m{ZGeneralPixelMap(w, h, format_of(c.bytes, c.colour_guide)),
           ZGeneralPixelMap(w, h, format_of(c.bytes, c.colour_source)),
           ZGeneralPixelMap(w, h, format_of(c.bytes, c.colour_source))};
    draw_picture(&m.guide, seed);
    // The source follows the guide's edges, with its own noise.
    draw_picture(&m.source, seed);
    ZGeneralPixelMap noise(w, h, m.source.inq_pixelformat());
    draw_picture(&noise, seed + 77);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * m.source.inq_bytes_per_pixel(); i += m.source.inq_bytes_per_sample())
            m.source.inq_row(y)[i] ^= static_cast<unsigned char>(noise.inq_row(y)[i] & 0x0F);
    draw_picture(&m.dest, seed + 5);
    return m;
}

void append_case(std::vector<unsigned char>* in, const Case& c, const Maps& m, const ZIntRect& r)
{
    using imagingtest::append_f64;
    using imagingtest::append_i32;
    append_i32(in, m.source.inq_width());
    append_i32(in, m.source.inq_height());
    append_i32(in, c.bytes);
    append_i32(in, c.colour_guide ? 4 : 1);
    append_i32(in, c.colour_source ? 4 : 1);
    append_i32(in, r.x0);
    append_i32(in, r.y0);
    append_i32(in, r.x1);
    append_i32(in, r.y1);
    append_f64(in, c.radius);
    append_f64(in, c.mix);
    append_f64(in, c.threshold);
    for (const ZGeneralPixelMap* map : {&m.guide, &m.source, &m.dest}) {
        const std::vector<unsigned char> b = bytes_of(*map);
        in->insert(in->end(), b.begin(), b.end());
    }
}

std::unique_ptr<CrossSmartBlurInternal> make_op(const Case& c)
{
    std::unique_ptr<CrossSmartBlurInternal> op;
    if (c.bytes == 2)
        op.reset(new Blur16(c.colour_guide ? 3 : 1, c.colour_source ? 3 : 1));
    else
        op.reset(new Blur8(c.colour_guide ? 3 : 1, c.colour_source ? 3 : 1));
    op->set_blur_parameters(c.radius, c.mix);
    op->set_range_threshold(c.threshold);
    return op;
}

void run_apply(CrossSmartBlurInternal* op, Maps* m, const ZIntRect& r, int band)
{
    ZGeneralPixelMap* in[2] = {&m->guide, &m->source};
    ZGeneralPixelMap* out[1] = {&m->dest};
    ZIntRect rects[2] = {r, r};
    ZIntVector2 o(r.x0, r.y0), o2(r.x0, r.y0);
    op->apply(in, rects, out, o, o2, band);
}

const Case kCases[] = {
    {1, false, false, 3, 1.0, 0.2},  {1, false, false, 10, 1.0, 0.2}, {1, false, false, 40, 1.0, 0.2},
    {1, true, true, 3, 1.0, 0.2},    {1, true, true, 10, 1.0, 0.2},   {1, true, true, 40, 1.0, 0.2},
    {1, true, false, 10, 1.0, 0.03}, {1, true, false, 40, 0.5, 0.01}, {2, false, false, 3, 1.0, 0.2},
    {2, false, false, 10, 1.0, 0.2}, {2, false, false, 40, 1.0, 0.2}, {2, true, true, 3, 1.0, 0.2},
    {2, true, true, 10, 1.0, 0.2},   {2, true, true, 40, 1.0, 0.2},   {2, true, false, 40, 0.2, 0.01},
    {2, false, true, 10, 0.0, 0.05},
};

// The whole map through simple_cross_smart_blur and a sub-region through
// apply, against the plain loops of the reference, bit for bit; the fourth
// sample of colour destinations keeps its starting value in both.
TEST(CrossSmartBlurInternal, EqualsPlainLoopReference)
{
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    const int w = 23, h = 19;
    unsigned seed = 11;
    for (const Case& c : kCases) {
        Maps whole = make_maps(c, w, h, seed);
        append_case(&input, c, whole, ZIntRect(ZIntVector2(0, 0), w, h));
        simple_cross_smart_blur(&whole.dest, &whole.source, &whole.guide, static_cast<int>(c.radius), c.mix,
                                c.threshold);
        ours.push_back(bytes_of(whole.dest));

        Maps part = make_maps(c, w, h, seed + 1);
        const ZIntRect r(ZIntVector2(4, 3), 11, 9);
        append_case(&input, c, part, r);
        run_apply(make_op(c).get(), &part, r, 5);
        ours.push_back(bytes_of(part.dest));
        seed += 3;
    }
    std::string error;
    const std::vector<unsigned char> ref = imagingtest::run_reference("tests/ImagingCore/cross_smart_blur_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const Case& c = kCases[i / 2];
        ASSERT_LE(pos + ours[i].size(), ref.size());
        const std::vector<unsigned char> expected(ref.begin() + static_cast<long>(pos),
                                                  ref.begin() + static_cast<long>(pos + ours[i].size()));
        EXPECT_EQ(ours[i], expected) << "case " << i / 2 << (i % 2 ? " (region)" : " (whole)") << ": bytes "
                                     << c.bytes << " radius " << c.radius << " mix " << c.mix;
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

// Seven bands, in any order, and the runner's parallel bands write what one
// call over the whole map writes.
TEST(CrossSmartBlurInternal, BandsEqualOneCall)
{
    for (const Case& c : {kCases[2], kCases[4], kCases[13]}) {
        const int w = 40, h = 33;
        Maps one = make_maps(c, w, h, 3), banded = make_maps(c, w, h, 3);
        run_apply(make_op(c).get(), &one, ZIntRect(ZIntVector2(0, 0), w, h), 0);
        auto op = make_op(c);
        const int n = 7;
        for (int i = n - 1; i >= 0; --i)
            run_apply(op.get(), &banded, ZIntRect(ZIntVector2(0, h * i / n), w, h * (i + 1) / n - h * i / n), i);
        EXPECT_EQ(bytes_of(one.dest), bytes_of(banded.dest)) << "radius " << c.radius;

        Maps simple = make_maps(c, w, h, 3);
        simple_cross_smart_blur(&simple.dest, &simple.source, &simple.guide, static_cast<int>(c.radius), c.mix,
                                c.threshold);
        EXPECT_EQ(bytes_of(one.dest), bytes_of(simple.dest));
    }
}

// The product callers blur a map into itself: the result is the one of a
// separate destination, whatever the bands' timing.
TEST(CrossSmartBlurInternal, SourceAsDestinationReadsAnUnchangedCopy)
{
    const Case c{1, true, true, 20, 0.2, 0.01};
    Maps m = make_maps(c, 64, 48, 9);
    ZGeneralPixelMap dest(m.source);
    simple_cross_smart_blur(&dest, &m.source, &m.guide, 20, 0.2, 0.01);
    simple_cross_smart_blur(&m.source, &m.source, &m.guide, 20, 0.2, 0.01);
    EXPECT_EQ(bytes_of(dest), bytes_of(m.source));
    // The guide as destination too.
    Maps g = make_maps(c, 64, 48, 9);
    ZGeneralPixelMap guide_copy(g.guide);
    ZGeneralPixelMap expected(g.guide);
    simple_cross_smart_blur(&expected, &g.guide, &guide_copy, 20, 0.2, 0.01);
    simple_cross_smart_blur(&g.guide, &g.guide, &g.guide, 20, 0.2, 0.01);
    EXPECT_EQ(bytes_of(expected), bytes_of(g.guide));
}

TEST(CrossSmartBlurInternal, RangeThresholdsAndPassChoice)
{
    struct T8
    {
        double t;
        unsigned expected;
    };
    for (const T8& t : {T8{0.01, 7u}, T8{0.2, 2602u}, T8{0.03, 59u}, T8{0.0, 1u}}) {
        Blur8 b(1, 1);
        b.set_range_threshold(t.t);
        EXPECT_EQ(b.inq_range_threshold(), t.expected) << t.t;
    }
    Blur16 b16(1, 1);
    b16.set_range_threshold(0.01);
    EXPECT_EQ(b16.inq_range_threshold(), 828737ull);
    Blur8 zero8(1, 1);
    zero8.set_range_threshold(std::nan(""));
    EXPECT_EQ(zero8.inq_range_threshold(), 1u);
    // Not a number, or a threshold that squares to 0: the smallest
    // threshold, never a division by zero.
    for (double t : {std::nan(""), -255.0 / 65535.0}) {
        Blur16 n(1, 1);
        n.set_range_threshold(t);
        EXPECT_EQ(n.inq_range_threshold(), 1ull) << t;
    }

    // radius x m below 2: one pass with step 1 (the slot keeps the last
    // kernel built); from 2 on the second pass's narrow kernel.
    struct P
    {
        double radius, mix;
        int kernel_radius, step;
    };
    for (const P& p : {P{9, 1.0, 9, 1}, P{6, 0.0, 6, 1}, P{10, 1.0, 2, 1}, P{40, 1.0, 8, 1}, P{40, 0.0, 12, 3},
                       P{0, 1.0, 1, 1}}) {
        Maps m = make_maps(Case{1, false, false, p.radius, p.mix, 0.2}, 30, 30, 1);
        Blur8 b(1, 1);
        b.set_blur_parameters(p.radius, p.mix);
        b.set_range_threshold(0.2);
        run_apply(&b, &m, ZIntRect(ZIntVector2(0, 0), 30, 30), 3);
        EXPECT_EQ(b.inq_band_kernel(3).kernel_radius, p.kernel_radius) << p.radius << " " << p.mix;
        EXPECT_EQ(b.inq_band_kernel(3).kernel_step, p.step) << p.radius << " " << p.mix;
    }
}

// A uniform guide gives every sample its kernel weight: the source gets
// the plain separable blur, which keeps a flat source flat and spreads a
// step; a sharp guide edge keeps the two sides apart.
TEST(CrossSmartBlurInternal, GuideEdgesKeepSidesApart)
{
    const int w = 40, h = 10;
    ZGeneralPixelMap flat_guide(w, h, zpf_y8), edge_guide(w, h, zpf_y8), source(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            flat_guide.inq_row(y)[x] = 100;
            edge_guide.inq_row(y)[x] = x < 20 ? 0 : 255;
            source.inq_row(y)[x] = x < 20 ? 30 : 220;
        }
    ZGeneralPixelMap a(w, h, zpf_y8), b(w, h, zpf_y8);
    simple_cross_smart_blur(&a, &source, &flat_guide, 6, 1.0, 0.2);
    simple_cross_smart_blur(&b, &source, &edge_guide, 6, 1.0, 0.2);
    // Flat guide: the step is smoothed across the edge.
    EXPECT_GT(a.inq_row(5)[19], 100);
    EXPECT_LT(a.inq_row(5)[20], 150);
    // Sharp guide edge: each side keeps nearly its value.
    EXPECT_LT(b.inq_row(5)[19], 40);
    EXPECT_GT(b.inq_row(5)[20], 210);
    // Far from the edge both keep the flat values.
    EXPECT_EQ(a.inq_row(5)[2], 30);
    EXPECT_EQ(b.inq_row(5)[37], 220);
}

// Regions reaching past the maps, an output position past the destination,
// a band outside the slots and maps of the wrong width: nothing is written
// outside the destination, and what is written equals the clipped call.
TEST(CrossSmartBlurInternal, ClipsRegionsAndRefusesBadCalls)
{
    const Case c{1, true, true, 10, 1.0, 0.2};
    const int w = 30, h = 20;
    // A region beyond the right and bottom edges equals the clipped region.
    Maps big = make_maps(c, w, h, 4), clipped = make_maps(c, w, h, 4);
    run_apply(make_op(c).get(), &big, ZIntRect(ZIntVector2(10, 5), 100, 100), 0);
    run_apply(make_op(c).get(), &clipped, ZIntRect(ZIntVector2(10, 5), w - 10, h - 5), 0);
    EXPECT_EQ(bytes_of(big.dest), bytes_of(clipped.dest));

    // An output offset that would write past the destination: a smaller
    // destination gets only its own pixels, equal to the full result there.
    Maps full = make_maps(c, w, h, 6);
    ZGeneralPixelMap small(8, 6, full.dest.inq_pixelformat());
    small.clear();
    {
        auto op = make_op(c);
        ZGeneralPixelMap* in[2] = {&full.guide, &full.source};
        ZGeneralPixelMap* out[1] = {&small};
        ZIntRect rects[2] = {ZIntRect(ZIntVector2(0, 0), w, h), ZIntRect(ZIntVector2(0, 0), w, h)};
        ZIntVector2 o(-3, -2), o2(0, 0);
        op->apply(in, rects, out, o, o2, 1);
        run_apply(op.get(), &full, ZIntRect(ZIntVector2(0, 0), w, h), 2);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int s = 0; s < 3; ++s)
                ASSERT_EQ(small.inq_row(y)[x * 4 + s], full.dest.inq_row(y + 2)[(x + 3) * 4 + s]) << x << "," << y;

    // Bands outside 0 .. 63, and a guide of the other sample width given to
    // the operation directly, write nothing.
    for (int band : {-1, 64, 1000}) {
        Maps m = make_maps(c, w, h, 8);
        const std::vector<unsigned char> before = bytes_of(m.dest);
        run_apply(make_op(c).get(), &m, ZIntRect(ZIntVector2(0, 0), w, h), band);
        EXPECT_EQ(bytes_of(m.dest), before) << band;
    }
    Maps m = make_maps(c, w, h, 8);
    const std::vector<unsigned char> before = bytes_of(m.dest);
    Blur16 wrong(3, 3);
    wrong.set_blur_parameters(10, 1.0);
    run_apply(&wrong, &m, ZIntRect(ZIntVector2(0, 0), w, h), 0);
    EXPECT_EQ(bytes_of(m.dest), before);

    // simple_cross_smart_blur converts a guide of the other width: an 8-bit
    // guide of a 16-bit picture equals the guide widened by 257.
    ZGeneralPixelMap g8(w, h, zpf_bgra8), s16(w, h, zpf_bgra16);
    draw_picture(&g8, 2);
    draw_picture(&s16, 3);
    ZGeneralPixelMap g16(g8, zpf_bgra16);
    ZGeneralPixelMap d1(w, h, zpf_bgra16), d2(w, h, zpf_bgra16);
    d1.clear();
    d2.clear();
    simple_cross_smart_blur(&d1, &s16, &g8, 10, 1.0, 0.2);
    simple_cross_smart_blur(&d2, &s16, &g16, 10, 1.0, 0.2);
    EXPECT_EQ(bytes_of(d1), bytes_of(d2));
    // Maps of different sizes are refused.
    ZGeneralPixelMap other(w + 1, h, zpf_bgra16);
    const std::vector<unsigned char> d1_before = bytes_of(d1);
    simple_cross_smart_blur(&d1, &s16, &other, 10, 1.0, 0.2);
    EXPECT_EQ(bytes_of(d1), d1_before);
}

}  // namespace
