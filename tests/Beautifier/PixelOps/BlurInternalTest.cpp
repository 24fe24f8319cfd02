#include "Beautifier/PixelOps/BlurInternal.h"
#include "Beautifier/PixelOps/BlurInternalTyped.h"
#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ImagingCore/SimplePMOInternalApply.h"
#include "tests/Beautifier/PixelOps/BlurTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using blurtest::bytes_of;
using blurtest::constant_map;
using blurtest::make_mask;

TEST(BlurInternal, CreatedByFormatWithTagAndChannels)
{
    struct F
    {
        zpixelformat_t format;
        bool made;
        int channels;
        bool wide;
    };
    for (const F& f : {F{zpf_y8, true, 1, false}, F{zpf_y16, true, 1, true}, F{zpf_bgra8, true, 3, false},
                       F{zpf_bgra16, true, 3, true}, F{zpf_rgb16, false, 0, false}, F{zpf_bgrx8, false, 0, false},
                       F{zpf_yf, false, 0, false}, F{zpf_bgrad, false, 0, false}}) {
        auto op = BlurInternal::s_create(f.format);
        ASSERT_EQ(op != nullptr, f.made) << f.format;
        if (!op)
            continue;
        EXPECT_EQ(op->inq_family_tag(), 15157878);
        EXPECT_EQ(op->inq_channels(), f.channels);
        EXPECT_EQ(dynamic_cast<BlurInternalTyped<unsigned short>*>(op.get()) != nullptr, f.wide);
        EXPECT_FALSE(op->inq_masked());
        EXPECT_EQ(op->inq_cache(0).phase_count, 0);
    }
    EXPECT_EQ(BlurInternal::s_u_factor, 7);
    EXPECT_EQ(BlurInternal::s_sample_factor, 2.05);
}

TEST(BlurInternal, RadiusKeptAtLeastOneThousandth)
{
    BlurInternalTyped<unsigned char> op(1);
    struct R
    {
        double given, kept;
    };
    for (const R& r : {R{5.5, 5.5}, R{0.0, 0.001}, R{-3.0, 0.001}, R{0.0005, 0.001}, R{1e300, 1e300}})
        {
            op.set_radius(r.given);
            EXPECT_EQ(op.inq_radius(), r.kept) << r.given;
        }
    op.set_radius(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(op.inq_radius()));
    op.set_second_parameter(0.2);
    EXPECT_EQ(op.inq_second_parameter(), 0.2);
}

// Phase tables for 3, 5 and 7 taps (sharpness 4, 6, 8) and another count
// (sharpness 1), against the formula evaluated here.
TEST(BlurInternal, PhaseTablesFollowTheGaussianOfEachPhase)
{
    struct P
    {
        int half, cell;
        double width, scale, d;
    };
    for (const P& p : {P{1, 3, 1.5, 1000.0, 4.0}, P{2, 4, 2.2, 5000.0, 6.0}, P{3, 5, 3.1, 3000000.0, 8.0},
                       P{4, 2, 2.0, 700.0, 1.0}}) {
        BlurInternal::BlurCache c;
        BlurInternal::s_build_phase_tables(c, p.half, p.cell, p.width, p.scale);
        ASSERT_EQ(c.taps, 2 * p.half + 1);
        ASSERT_EQ(c.phase_count, p.cell);
        ASSERT_EQ(c.half_width, p.half);
        for (int ph = 0; ph < p.cell; ++ph) {
            long long sum = 0;
            for (int j = 0; j < c.taps; ++j) {
                const double x = j - 0.5 + 0.5 / p.cell + double(ph) / p.cell;
                const double e = std::exp(-(p.d / 2) * (x - p.half) * (x - p.half) / (p.width * p.width)) * p.scale;
                EXPECT_NEAR(c.phase_tables[std::size_t(ph)][std::size_t(j)], std::floor(e), 1.0)
                    << "half " << p.half << " phase " << ph << " tap " << j;
                sum += c.phase_tables[std::size_t(ph)][std::size_t(j)];
            }
            EXPECT_EQ(c.phase_sums[std::size_t(ph)], sum);
        }
        // Phases mirror each other: phase p of tap j equals phase o-1-p of
        // tap taps-1-j.
        for (int ph = 0; ph < p.cell; ++ph)
            for (int j = 0; j < c.taps; ++j)
                EXPECT_NEAR(c.phase_tables[std::size_t(ph)][std::size_t(j)],
                            c.phase_tables[std::size_t(p.cell - 1 - ph)][std::size_t(c.taps - 1 - j)], 1.0);
    }
}

// Slot 0 forwards to the blur with width radius / 2.05, the mask from the
// second input and the fill's coverage into the second output.
TEST(BlurInternal, ApplyForwardsToTheTypedBlur)
{
    ZGeneralPixelMap src(50, 40, zpf_bgra8);
    imagingtest::draw_picture(&src, 21);
    ZGeneralPixelMap mask = make_mask(50, 40, 1, blurtest::mk_disc);
    for (int mode : {-1, 0, 4}) {
        ZGeneralPixelMap a = constant_map(60, 50, zpf_bgra8, 3), b = constant_map(60, 50, zpf_bgra8, 3);
        ZGeneralPixelMap a2 = constant_map(60, 50, zpf_y8, 1), b2 = constant_map(60, 50, zpf_y8, 1);
        BlurInternalTyped<unsigned char> x(3), y(3);
        for (BlurInternal* op : {static_cast<BlurInternal*>(&x), static_cast<BlurInternal*>(&y)}) {
            op->set_radius(12);
            op->set_masked(mode >= 0);
            op->set_mask_mode(std::max(mode, 0));
        }
        const ZIntRect area(ZIntVector2(4, 6), 40, 30), mask_area(ZIntVector2(4, 6), 40, 30);
        ZGeneralPixelMap* in[2] = {&src, &mask};
        ZGeneralPixelMap* out[2] = {&a, &a2};
        ZIntRect rects[2] = {area, mask_area};
        ZIntVector2 offset(7, 9), unused(1000, 1000);
        x.apply(in, rects, out, offset, unused, 3);
        y.typed_apply(&src, area, &mask, mask_area, &b, 12 / 2.05, ZIntVector2(7, 9), &b2, 3);
        EXPECT_EQ(bytes_of(a), bytes_of(b)) << mode;
        EXPECT_EQ(bytes_of(a2), bytes_of(b2)) << mode;
        EXPECT_EQ(x.inq_cache(3).phase_count, 6);
        EXPECT_NE(bytes_of(a), bytes_of(constant_map(60, 50, zpf_bgra8, 3)));
    }
}

// The band runner blurs in place: its bands, run one after another on
// small areas or in parallel on large ones, read the map as it was and
// give what one serial call into a separate map gives, bit for bit; and so
// does a second pass over the result.
TEST(BlurInternal, BandRunnerInPlaceEqualsOneSerialCall)
{
    ZGeneralPixelMap picture;
    if (!blurtest::load_bgra8(KY_SKIMAGE_SAMPLES, "astronaut.png", &picture))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) not found");
    struct R
    {
        int w, h;     // small areas run serially, large ones in parallel
        int mode;     // -1 plain
        double radius;
        bool colour;
    };
    for (const R& r : {R{100, 90, -1, 8, true}, R{300, 280, -1, 8, true}, R{300, 280, -1, 40, false},
                       R{120, 100, 0, 12, true}, R{300, 280, 2, 12, false}, R{300, 280, 4, 12, true}}) {
        ZGeneralPixelMap part = blurtest::crop(picture, 100, 120, r.w, r.h);
        const ZGeneralPixelMap base = r.colour ? part : ZGeneralPixelMap(part, zpf_y8);
        const ZGeneralPixelMap mask = make_mask(r.w, r.h, 1, blurtest::mk_disc);
        auto serial = BlurInternal::s_create(base.inq_pixelformat());
        auto banded = BlurInternal::s_create(base.inq_pixelformat());
        for (BlurInternal* op : {serial.get(), banded.get()}) {
            op->set_radius(r.radius);
            op->set_masked(r.mode >= 0);
            op->set_mask_mode(std::max(r.mode, 0));
        }
        ZGeneralPixelMap expected(base), in_place(base);
        ZGeneralPixelMap expected_mask(mask), runner_mask(mask);
        const ZIntRect rect(ZIntVector2(5, 3), r.w - 12, r.h - 9);
        for (int pass = 0; pass < 2; ++pass) {
            const ZGeneralPixelMap source(expected), mask_source(expected_mask);
            serial->typed_apply(&source, rect, &mask_source, rect, &expected, r.radius / 2.05,
                                ZIntVector2(rect.x0, rect.y0), &expected_mask, 0);
            SimplePMOInternalApply::apply(banded.get(), &in_place, &runner_mask, rect);
            EXPECT_EQ(bytes_of(in_place), bytes_of(expected))
                << r.w << " x " << r.h << " mode " << r.mode << " pass " << pass;
            EXPECT_EQ(bytes_of(runner_mask), bytes_of(expected_mask)) << r.w << " x " << r.h << " mode " << r.mode;
        }
        EXPECT_NE(bytes_of(in_place), bytes_of(base));
    }
}

// typed_apply with thread index -1 on a large area forks; in place, and
// written at the area's own place or shifted, it equals a call from a copy.
TEST(BlurInternal, InPlaceForkAndShiftReadTheOriginal)
{
    ZGeneralPixelMap src(400, 150, zpf_bgra16);
    imagingtest::draw_picture(&src, 8);
    for (ZIntVector2 shift : {ZIntVector2(0, 0), ZIntVector2(3, 2), ZIntVector2(-2, -3)})
        for (int thread : {-1, 0}) {
            const ZIntRect area(ZIntVector2(10, 10), 380, 130);
            ZGeneralPixelMap expected(src), in_place(src);
            BlurInternalTyped<unsigned short> a(3), b(3);
            const ZIntVector2 at(area.x0 + shift.x, area.y0 + shift.y);
            a.typed_apply(&src, area, nullptr, ZIntRect(), &expected, 7.5, at, nullptr, thread);
            b.typed_apply(&in_place, area, nullptr, ZIntRect(), &in_place, 7.5, at, nullptr, thread);
            EXPECT_EQ(bytes_of(in_place), bytes_of(expected)) << shift.x << "," << shift.y << " thread " << thread;
        }
}

}  // namespace
