#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/CatchLightOperation.h"
#include "Beautifier/PixelOps/ContactLensOperation.h"
#include "Beautifier/PixelOps/CorrectRedPixelOperation.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/EyebrowPencilOperation.h"
#include "Beautifier/PixelOps/IrisColorOperation.h"
#include "Beautifier/PixelOps/IrisValueOperation.h"
#include "Beautifier/PixelOps/PixelOperationBase.h"
#include "Beautifier/PixelOps/SharpenOperation.h"
#include "Beautifier/PixelOps/SharpenOperation2.h"
#include "Beautifier/PixelOps/WhitenEyePixelOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using eyetest::EyeScene;
using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

enum Op { whitening = 0, red_eye, catch_light, lens, brow, iris_colour, eye_value, no_ops };
const char* const kOpNames[no_ops] = {"whitening", "red eye",     "catch light", "contact lens",
                                      "brow pencil", "iris colour", "pupil and iris value"};

struct Sharpness
{
    explicit Sharpness(double s) { PixelOperationBase::s_sharpness = s; }
    ~Sharpness() { PixelOperationBase::s_sharpness = 1.0; }
};

// A catch light: a bright round spot with a soft edge; a lens: a coloured
// ring with an alpha that fades in and out, its middle transparent.
ZGeneralPixelMap light_image(int size, bool lens_like, int tint)
{
    ZGeneralPixelMap m(size, size, zpf_bgra8);
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            unsigned char* p = m.inq_pixel(x, y);
            if (lens_like) {
                p[0] = static_cast<unsigned char>(120 + tint), p[1] = static_cast<unsigned char>(90 + x), p[2] = 40;
                p[3] = static_cast<unsigned char>(r < 0.35 || r > 1.0 ? 0 : 255 * std::sin(3.14159 * (r - 0.35) / 0.65));
            } else {
                const int v = r < 1.0 ? int(255 * (1.0 - r * r)) : 0;
                p[0] = static_cast<unsigned char>(v), p[1] = static_cast<unsigned char>(v * 9 / 10),
                p[2] = static_cast<unsigned char>(v * 8 / 10), p[3] = 255;
            }
        }
    return m;
}

// An HSV-like map of the colour map: hue bytes of a pattern, saturation
// (max - min) 255 / max, the value max(B, G, R) in 8 bits (zpf_bgra8) or
// the 16-bit value (zpf_bgrx8).
ZGeneralPixelMap hsv_of(const ZGeneralPixelMap& colour)
{
    const bool wide = colour.inq_pixelformat() == zpf_bgra16;
    ZGeneralPixelMap m(colour.inq_width(), colour.inq_height(), wide ? zpf_bgrx8 : zpf_bgra8);
    for (int y = 0; y < m.inq_height(); ++y)
        for (int x = 0; x < m.inq_width(); ++x) {
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = wide ? reinterpret_cast<const std::uint16_t*>(colour.inq_pixel(x, y))[k] : colour.inq_pixel(x, y)[k];
            const int mx = std::max(c[0], std::max(c[1], c[2])), mn = std::min(c[0], std::min(c[1], c[2]));
            unsigned char* p = m.inq_pixel(x, y);
            p[0] = static_cast<unsigned char>((x * 5 + y) % 252);
            p[1] = static_cast<unsigned char>(mx > 0 ? (mx - mn) * 255 / mx : 0);
            if (wide) {
                const std::uint16_t v = std::uint16_t(mx);
                std::memcpy(p + 2, &v, 2);
            } else {
                p[2] = static_cast<unsigned char>(mx);
                p[3] = 0;
            }
        }
    return m;
}

// A protect mask of the map's depth with a gradient across it.
ZGeneralPixelMap mask_of(const ZGeneralPixelMap& map)
{
    const bool wide = map.inq_pixelformat() == zpf_bgra16;
    ZGeneralPixelMap m(map.inq_width(), map.inq_height(), wide ? zpf_y16 : zpf_y8);
    for (int y = 0; y < m.inq_height(); ++y)
        for (int x = 0; x < m.inq_width(); ++x) {
            const int v = (x * 255) / std::max(1, m.inq_width() - 1) / 2;
            if (wide)
                *reinterpret_cast<std::uint16_t*>(m.inq_pixel(x, y)) = std::uint16_t(v * 257);
            else
                *m.inq_pixel(x, y) = static_cast<unsigned char>(v);
        }
    return m;
}

struct EffectRun
{
    Op op;
    int scale;
    bool wide;
    bool with_mask;
    double params[2][8];
};

// Everything one run needs: the scene, its images, the record, and what
// B3PixelOps made of the map.
struct EffectInputs
{
    EyeScene scene;
    ZGeneralPixelMap work;  // the colour map, or the HSV map for the value pass
    ZGeneralPixelMap lights[2];
    ZGeneralPixelMap mask;
    EyeWhitenData data[2];
    ZIntRect rects[2];
    // Six-point runs for the brow pencil: the eye's runs with their middle
    // point given twice.
    int brow_runs[2][2][6] = {};
    const int* brow_run_ptrs[2][2] = {};
    const int* const* brow_ptrs[2] = {};
    const int* const* const* brows()
    {
        for (int e = 0; e < 2; ++e) {
            for (int r = 0; r < 2; ++r) {
                const int pick[6] = {0, 1, 2, 2, 3, 4};
                for (int k = 0; k < 6; ++k)
                    brow_runs[e][r][k] = scene.runs[e][r][pick[k]];
                brow_run_ptrs[e][r] = brow_runs[e][r];
            }
            brow_ptrs[e] = brow_run_ptrs[e];
        }
        return brow_ptrs;
    }
};

bool prepare(const EffectRun& r, EffectInputs* in)
{
    if (!eyetest::astronaut_eyes(r.scale, r.wide, &in->scene))
        return false;
    EyeScene& s = in->scene;
    // The value pass reads the pupil's offset from the spare vector.
    s.irises[0].set_spare(ZVector2(0.4 * r.scale, -0.3 * r.scale));
    in->work = r.op == eye_value ? hsv_of(s.map) : ZGeneralPixelMap(s.map);
    if (r.with_mask)
        in->mask = mask_of(s.map);
    const int size = 3 * r.scale;
    in->lights[0] = light_image(size, r.op == lens, 0);
    in->lights[1] = light_image(size, r.op == lens, 60);
    for (int e = 0; e < 2; ++e) {
        in->rects[e] = ZIntRect(ZIntVector2(int(r.params[e][3]), int(r.params[e][4])), size, size);
        if (r.op == lens)
            in->rects[e] = ZIntRect(ZIntVector2(int(r.params[e][1]), int(r.params[e][2])), size, size);
        in->data[e].value_sum = std::int64_t(r.params[e][4]);
        in->data[e].value_sq_sum = std::int64_t(r.params[e][5]);
        in->data[e].white_count = 1;
    }
    return true;
}

void run_effect(const EffectRun& r, EffectInputs* in, const ZIntRect& area, const ZIntRect& placement)
{
    EyeScene& s = in->scene;
    B3PixelOps ops(false);
    const ZGeneralPixelMap* mask = r.with_mask ? &in->mask : nullptr;
    ZGeneralPixelMap* map = &in->work;
    const double(&p)[2][8] = r.params;
    switch (r.op) {
    case whitening: {
        const double cs[2] = {p[0][0], p[1][0]}, ws[2] = {p[0][1], p[1][1]}, ed[2] = {p[0][2], p[1][2]},
                     tol[2] = {p[0][3], p[1][3]};
        ops.whiten_eyes(map, mask, s.points, s.contours(), area, placement, cs, ws, ed, tol, in->data, s.irises);
        break;
    }
    case red_eye:
        ops.remove_red_eye(map, s.points, s.irises, s.contours(), area, placement);
        break;
    case catch_light: {
        const ZIntRect rects[2] = {ZIntRect(ZIntVector2(int(p[0][3]), int(p[0][4])), int(p[0][5] - p[0][3]), int(p[0][6] - p[0][4])),
                                   ZIntRect(ZIntVector2(int(p[1][3]), int(p[1][4])), int(p[1][5] - p[1][3]), int(p[1][6] - p[1][4]))};
        ops.add_catch_light(map, s.points, s.contours(), area, placement, &in->lights[0], rects, p[0][0], p[1][0],
                            p[0][1], p[0][2], p[1][1], p[1][2]);
        break;
    }
    case lens: {
        const ZGeneralPixelMap* lenses[2] = {&in->lights[0], &in->lights[1]};
        ops.add_contact_lens(map, s.points, s.contours(), area, placement, lenses, in->rects, p[0][0], p[1][0]);
        break;
    }
    case brow:
        ops.eyebrow_pencil(map, s.points, in->brows(), area, placement, p[0][0], p[0][1], p[0][2], p[0][3], p[1][0],
                           p[1][1], p[1][2], p[1][3]);
        break;
    case iris_colour:
        ops.process_iris_color(map, mask, s.points, s.contours(), area, placement, p[0][0], p[1][0], p[0][1],
                               p[1][1], p[0][2], p[1][2], s.irises);
        break;
    default: {
        double values[18] = {};
        for (int e = 0; e < 2; ++e) {
            values[10 + e] = p[e][0];
            values[12 + e] = p[e][1];
            values[14 + e] = p[e][2];
            values[16 + e] = p[e][3];
        }
        const ZIntRect none;
        const ZIntVector2 zero(0, 0);
        ops.process_eye_value(&s.map, map, mask, nullptr, nullptr, nullptr, nullptr, s.points, s.contours(), nullptr,
                              nullptr, area, placement, none, none, none, none, zero, zero, zero, zero, values,
                              s.irises, 1.0);
        break;
    }
    }
}

void append_case(std::vector<unsigned char>* in, const EffectRun& r, EffectInputs& e, const ZIntRect& region,
                 const std::vector<unsigned char>& before)
{
    EyeScene& s = e.scene;
    const int n = r.op == brow ? 6 : 5;
    for (int v : {int(r.op), s.map.inq_width(), s.map.inq_height(), r.wide ? 2 : 1, s.points.inq_size() / 2, n,
                  region.x0, region.y0, region.x1, region.y1})
        append_i32(in, v);
    append_f64(in, PixelOperationBase::s_sharpness);
    for (int i = 0; i < s.points.inq_size(); ++i)
        append_f64(in, s.points[i]);
    const int* const* const* runs = r.op == brow ? e.brows() : s.contours();
    for (int q = 0; q < 2; ++q)
        for (int r2 = 0; r2 < 2; ++r2)
            for (int k = 0; k < n; ++k)
                append_i32(in, runs[q][r2][k]);
    for (const Iris& iris : s.irises) {
        for (double v : {iris.inq_centre().x, iris.inq_centre().y, iris.inq_pupil_ratio(), iris.inq_pupil_ratio2(),
                         iris.inq_axis_a().x, iris.inq_axis_a().y, iris.inq_axis_b().x, iris.inq_axis_b().y,
                         iris.inq_determinant(), iris.inq_spare().x, iris.inq_spare().y})
            append_f64(in, v);
        append_i32(in, iris.inq_usable() ? 1 : 0);
    }
    for (int q = 0; q < 2; ++q)
        for (int k = 0; k < 8; ++k)
            append_f64(in, r.params[q][k]);
    const int images = r.op == catch_light ? 1 : (r.op == lens ? 2 : 0);
    append_i32(in, images);
    for (int k = 0; k < images; ++k) {
        append_i32(in, e.lights[k].inq_width());
        append_i32(in, e.lights[k].inq_height());
        const std::vector<unsigned char> b = bytes_of(e.lights[k]);
        in->insert(in->end(), b.begin(), b.end());
    }
    append_i32(in, r.with_mask ? (r.wide ? 2 : 1) : 0);
    if (r.with_mask) {
        const std::vector<unsigned char> b = bytes_of(e.mask);
        in->insert(in->end(), b.begin(), b.end());
    }
    in->insert(in->end(), before.begin(), before.end());
}

// Per op: params of eye 0 and eye 1 (see eye_effects_reference.py). Catch
// light and lens rectangles are in the map pixels of the crop enlarged four
// times: the irises lie near (94, 62) and (266, 56).
const EffectRun kRuns[] = {
    {whitening, 4, false, false, {{0.6, 0.8, 0.5, 0.3, 190, 14}, {0.3, 1.2, 1.0, 0.05, 170, 25}}},
    {whitening, 4, true, true, {{0.6, 0.8, 0.5, 0.3, 190 * 257, 14 * 257}, {0.3, 1.2, 1.0, 0.05, 170 * 257, 25 * 257}}},
    {red_eye, 4, false, false, {{}, {}}},
    {red_eye, 4, true, false, {{}, {}}},
    {catch_light, 4, false, false, {{1.0, 0.2, -0.1, 88, 60, 100, 72}, {0.7, 0.0, 0.0, 262, 52, 274, 64}}},
    {catch_light, 4, true, false, {{0.9, -0.3, 0.2, 88, 60, 100, 72}, {0.5, 0.0, 0.0, 262, 52, 274, 64}}},
    {lens, 4, false, false, {{0.8, 88, 56}, {0.0, 260, 50}}},
    {lens, 4, true, false, {{1.0, 88, 56}, {0.45, 260, 50}}},
    {brow, 4, false, false, {{0.7, 0.3, 0.2, 0.1}, {1.0, 0.9, 0.5, 0.6}}},
    {brow, 4, true, false, {{0.4, 0.3, 0.2, 0.1}, {1.0, 0.9, 0.5, 0.6}}},
    {iris_colour, 4, false, true, {{0.1, 0.4, 0.8}, {0.6, 0.9, 3.0}}},
    {iris_colour, 4, true, false, {{0.85, 0.2, 1.0}, {0.4, 0.5, 0.0}}},
    {eye_value, 4, false, false, {{0.8, 0.3, 0.5, 0.4}, {0.4, 0.0, -0.6, 0.5}}},
    {eye_value, 4, true, true, {{0.8, 0.3, 0.5, 0.4}, {0.0, 0.1, 0.9, 0.3}}},
};

// Every effect on astronaut's eyes (enlarged four times, 8 and 16 bits,
// with and without a protect mask, a feather of two pixels) against the
// plain loops of eye_effects_reference.py, byte for byte.
TEST(B3PixelOpsEyes, EffectsEqualPlainLoops)
{
    Sharpness sharp(2.0);
    std::vector<unsigned char> in;
    std::vector<std::vector<unsigned char>> ours;
    for (const EffectRun& r : kRuns) {
        EffectInputs e;
        KYTEST_REQUIRE(prepare(r, &e), "astronaut.png (python3-skimage) is not installed");
        const std::vector<unsigned char> before = bytes_of(e.work);
        // The map lies at (100, 200) of the photograph; the area leaves out
        // its first eight columns.
        const ZIntRect placement(ZIntVector2(100, 200), e.work.inq_width(), e.work.inq_height());
        const ZIntRect area(ZIntVector2(108, 200), e.work.inq_width() - 8, e.work.inq_height());
        run_effect(r, &e, area, placement);
        ours.push_back(bytes_of(e.work));
        EXPECT_NE(ours.back(), before) << kOpNames[r.op] << ": nothing changed";
        append_case(&in, r, e, ZIntRect(ZIntVector2(8, 0), e.work.inq_width() - 8, e.work.inq_height()), before);
    }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/eye_effects_reference.py", in)
    size_t pos = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        ASSERT_LE(pos + ours[k].size(), ref.size());
        const std::vector<unsigned char> expected(ref.begin() + long(pos), ref.begin() + long(pos + ours[k].size()));
        pos += ours[k].size();
        size_t diffs = 0;
        for (size_t b = 0; b < expected.size(); ++b)
            diffs += expected[b] != ours[k][b];
        EXPECT_EQ(diffs, 0u) << kOpNames[kRuns[k].op] << (kRuns[k].wide ? ", 16 bits" : ", 8 bits");
    }
    EXPECT_EQ(pos, ref.size());
}

ZGeneralPixelMap widened(const ZGeneralPixelMap& map)
{
    ZGeneralPixelMap out(map.inq_width(), map.inq_height(), zpf_bgra16);
    for (int y = 0; y < map.inq_height(); ++y)
        for (int x = 0; x < map.inq_width(); ++x)
            for (int c = 0; c < 4; ++c)
                reinterpret_cast<std::uint16_t*>(out.inq_pixel(x, y))[c] = std::uint16_t(map.inq_pixel(x, y)[c] * 257);
    return out;
}

// Each effect on the 8-bit eyes widened x 257 gives its 8-bit result x 257
// within 2 x 257 (the light and lens images stay 8-bit; the whitening's
// record is the one measured on the 8-bit map, x 257, so that the
// operation is judged and not the rounding of the record's spread).
TEST(B3PixelOpsEyes, WidenedImagesGiveWidenedResults)
{
    Sharpness sharp(2.0);
    for (const EffectRun& r8 : kRuns) {
        if (r8.wide)
            continue;
        SCOPED_TRACE(kOpNames[r8.op]);
        EffectInputs narrow, wide;
        if (!prepare(r8, &narrow))
            KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
        EffectRun r16 = r8;
        r16.wide = true;
        ASSERT_TRUE(prepare(r16, &wide));
        wide.scene.map = widened(narrow.scene.map);
        wide.work = r8.op == eye_value ? hsv_of(wide.scene.map) : ZGeneralPixelMap(wide.scene.map);
        if (r8.with_mask)
            wide.mask = mask_of(wide.scene.map);
        const ZIntRect all(ZIntVector2(0, 0), narrow.work.inq_width(), narrow.work.inq_height());
        if (r8.op == whitening) {
            B3PixelOps ops(false);
            EyeWhitenData fresh8[2];
            ops.calc_eye_data(&narrow.scene.map, narrow.scene.points, narrow.scene.contours(), all, all,
                              narrow.scene.irises, fresh8);
            for (int e = 0; e < 2; ++e) {
                narrow.data[e] = fresh8[e];
                wide.data[e] = fresh8[e];
                wide.data[e].value_sum *= 257;
                wide.data[e].value_sq_sum *= 257;
            }
        }
        run_effect(r8, &narrow, all, all);
        run_effect(r16, &wide, all, all);
        int worst = 0;
        long changed = 0;
        for (int y = 0; y < all.inq_height(); ++y)
            for (int x = 0; x < all.inq_width(); ++x) {
                const unsigned char* a = narrow.work.inq_pixel(x, y);
                const unsigned char* b = wide.work.inq_pixel(x, y);
                if (r8.op == eye_value) {
                    std::uint16_t v16;
                    std::memcpy(&v16, b + 2, 2);
                    worst = std::max(worst, std::abs(int(v16) - 257 * a[2]));
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const int v16 = reinterpret_cast<const std::uint16_t*>(b)[c];
                        worst = std::max(worst, std::abs(v16 - 257 * a[c]));
                        changed += a[c] != narrow.scene.map.inq_pixel(x, y)[c];
                    }
                }
            }
        std::cout << kOpNames[r8.op] << ": worst difference from 257 x the 8-bit result " << worst << "\n";
        EXPECT_LE(worst, 2 * 257);
        if (r8.op != eye_value) {
            EXPECT_GT(changed, 0);
        }
    }
}

struct PixelFixture
{
    ZGeneralPixelMap map;
    explicit PixelFixture(bool wide, int b, int g, int r) : map(11, 11, wide ? zpf_bgra16 : zpf_bgra8)
    {
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x)
                set(x, y, b, g, r);
    }
    void set(int x, int y, int b, int g, int r)
    {
        const int v[4] = {b, g, r, map.inq_pixelformat() == zpf_bgra16 ? 65535 : 255};
        for (int c = 0; c < 4; ++c) {
            if (map.inq_pixelformat() == zpf_bgra16)
                reinterpret_cast<std::uint16_t*>(map.inq_pixel(x, y))[c] = std::uint16_t(v[c]);
            else
                map.inq_pixel(x, y)[c] = static_cast<unsigned char>(v[c]);
        }
    }
    int at(int x, int y, int c) const
    {
        return map.inq_pixelformat() == zpf_bgra16 ? reinterpret_cast<const std::uint16_t*>(map.inq_pixel(x, y))[c]
                                                   : map.inq_pixel(x, y)[c];
    }
};

// The effects' per-pixel rules at chosen weights.
TEST(B3PixelOpsEyes, PixelRules)
{
    Iris iris;
    iris.set(ZVector2(5.0, 5.0), 4.0, 1.6, false);
    {
        // Whitening: inside the iris nothing changes; a pixel brighter than
        // T everywhere (D = 0) takes f0 = g = w without an iris.
        PixelFixture f(false, 50, 60, 70);
        WhitenEyePixelOperation<unsigned char> op(&iris, nullptr, 1.0, 40, 100, 1.0, 1.0);
        op.process_pixel(0.9, 1.0, 1.0, 0.3, &f.map, 6, 5, 5, 5, 1, 0, 0, 11, 0, 11);
        EXPECT_EQ(f.at(6, 5, 0), 50);
        EXPECT_EQ(f.at(6, 5, 2), 70);
        PixelFixture g(false, 200, 210, 220);
        WhitenEyePixelOperation<unsigned char> plain(nullptr, nullptr, 1.0, 40, 100, 1.0, 1.0);
        plain.process_pixel(0.5, 1.0, 0.0, 0.3, &g.map, 3, 3, 100, 100, 1, 0, 0, 11, 0, 11);
        EXPECT_EQ(g.at(3, 3, 0), 210);  // trunc(200 / 2 + 220 / 2)
        EXPECT_EQ(g.at(3, 3, 1), 215);
        EXPECT_EQ(g.at(3, 3, 2), 220);
        // The gradient colour only within half the eye's length (20) of
        // the centre: at 25 pixels the whitening alone acts.
        PixelFixture h(false, 200, 210, 220);
        WhitenEyePixelOperation<unsigned char> far(nullptr, nullptr, 0.0, 40, 100, 1.0, 1.0);
        far.process_pixel(1.0, 1.0, 1.0, 0.3, &h.map, 3, 3, 28, 3, 1, 0, 0, 11, 0, 11);
        EXPECT_EQ(h.at(3, 3, 0), 200);
        far.process_pixel(1.0, 1.0, 1.0, 0.3, &h.map, 3, 3, 3, 3, 1, 0, 0, 11, 0, 11);
        // r = 0 at the centre: the target is Sc times row 0 (blue 253).
        EXPECT_EQ(h.at(3, 3, 0), 253);
        EXPECT_EQ(h.at(3, 3, 2), 255);
    }
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        const int k = wide ? 257 : 1;
        // Red eye at the pupil centre with w = 1: floor(4 min / 5) all round.
        PixelFixture f(wide, 200 * k, 50 * k, 80 * k);
        if (wide) {
            CorrectRedPixelOperation<unsigned short> op(&iris);
            op.process_pixel(1.0, 1.0, 0, 0, &f.map, 5, 5, 5, 5, 1, 0, 0, 11, 0, 11);
        } else {
            CorrectRedPixelOperation<unsigned char> op(&iris);
            op.process_pixel(1.0, 1.0, 0, 0, &f.map, 5, 5, 5, 5, 1, 0, 0, 11, 0, 11);
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f.at(5, 5, c), 4 * 50 * k / 5);
        // A transparent lens pixel still darkens by the blend's >> 8.
        ZGeneralPixelMap clear(4, 4, zpf_bgra8);
        std::memset(clear.inq_pixel(0, 0), 0, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                std::memset(clear.inq_pixel(x, y), 90, 3), clear.inq_pixel(x, y)[3] = 0;
        PixelFixture l(wide, 200 * k, 100 * k, 51 * k);
        if (wide) {
            ContactLensOperation<unsigned short> op(&clear, ZIntRect(ZIntVector2(0, 0), 4, 4), 0);
            op.process_pixel(1.0, 1.0, 0, 0, &l.map, 2, 2, 5, 5, 1, 0, 0, 11, 0, 11);
            EXPECT_EQ(l.at(2, 2, 0), (200 * 257 * 255) >> 8);
        } else {
            ContactLensOperation<unsigned char> op(&clear, ZIntRect(ZIntVector2(0, 0), 4, 4), 0);
            op.process_pixel(1.0, 1.0, 0, 0, &l.map, 2, 2, 5, 5, 1, 0, 0, 11, 0, 11);
            EXPECT_EQ(l.at(2, 2, 0), 199);
            EXPECT_EQ(l.at(2, 2, 2), 50);
        }
        // Outside the lens image nothing happens.
        PixelFixture o(wide, 200 * k, 100 * k, 51 * k);
        ContactLensOperation<unsigned char> outside(&clear, ZIntRect(ZIntVector2(0, 0), 4, 4), 255);
        if (!wide) {
            outside.process_pixel(1.0, 1.0, 0, 0, &o.map, 7, 7, 5, 5, 1, 0, 0, 11, 0, 11);
            EXPECT_EQ(o.at(7, 7, 0), 200);
        }
    }
    {
        // A catch light at full strength and weight adds (light 255) >> 8.
        ZGeneralPixelMap light(2, 2, zpf_bgra8);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                unsigned char* p = light.inq_pixel(x, y);
                p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
            }
        PixelFixture f(false, 10, 20, 230);
        CatchLightOperation<unsigned char> op(&light, ZIntRect(ZIntVector2(4, 4), 2, 2), 255);
        op.process_pixel(1.0, 1.0, 0, 0, &f.map, 5, 4, 5, 5, 1, 0, 0, 11, 0, 11);
        EXPECT_EQ(f.at(5, 4, 0), 10 + (200 * 255 >> 8));
        EXPECT_EQ(f.at(5, 4, 1), 20 + (100 * 255 >> 8));
        EXPECT_EQ(f.at(5, 4, 2), 255) << "capped";
        op.process_pixel(1.0, 1.0, 0, 0, &f.map, 6, 4, 5, 5, 1, 0, 0, 11, 0, 11);
        EXPECT_EQ(f.at(6, 4, 0), 10) << "beyond the light image";
    }
    for (bool wide : {false, true}) {
        // The brow pencil: weight 0 changes nothing; weight 1 at opacity 1
        // paints the colour exactly.
        const int max = wide ? 65535 : 255;
        const double colour[3] = {0.2, 0.6, 1.0};
        int paint[3];
        for (int c = 0; c < 3; ++c)
            paint[c] = int(colour[c] * 256.0 * max);
        PixelFixture f(wide, 17, 99, 201);
        if (wide) {
            EyebrowPencilOperation<unsigned short> op(paint, 256);
            op.process_pixel(0.0, 1.0, 0, 0, &f.map, 1, 1, 5, 5, 1, 0, 0, 11, 0, 11);
            op.process_pixel(1.0, 1.0, 0, 0, &f.map, 2, 2, 5, 5, 1, 0, 0, 11, 0, 11);
        } else {
            EyebrowPencilOperation<unsigned char> op(paint, 256);
            op.process_pixel(0.0, 1.0, 0, 0, &f.map, 1, 1, 5, 5, 1, 0, 0, 11, 0, 11);
            op.process_pixel(1.0, 1.0, 0, 0, &f.map, 2, 2, 5, 5, 1, 0, 0, 11, 0, 11);
        }
        EXPECT_EQ(f.at(1, 1, 0), 17);
        EXPECT_EQ(f.at(1, 1, 2), 201);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f.at(2, 2, c), int(colour[c] * max)) << c;
    }
    {
        // Iris colour: position 0 is hue 2/3 (blue) with chroma half the
        // saturation; at f >= 1 the target is set exactly.
        int colour[3];
        IrisColorOperation<unsigned char>::s_target_colour(0.0, 0.6, 255, colour);
        EXPECT_EQ(colour[0], 255);                   // blue
        EXPECT_EQ(colour[1], 178);                   // 255 (1 - 0.3), halves down
        // Hue 0.66667 lies a hair past 2/3 (f = 2e-5): red is
        // 1 - 0.3 (1 - f) = 0.700006, 178.5015 less a half, up to 179.
        EXPECT_EQ(colour[2], 179);
        double h, b;
        IrisColorOperation<unsigned char>::s_hue_and_chroma(0.0, &h, &b);
        EXPECT_DOUBLE_EQ(h, 0.66667);
        EXPECT_DOUBLE_EQ(b, 0.0);
        PixelFixture f(false, 40, 80, 120);
        IrisColorOperation<unsigned char> op(&iris, 2.0, colour, nullptr);
        op.process_pixel(1.0, 1.0, 0, 0, &f.map, 7, 5, 5, 5, 1, 0, 0, 11, 0, 11);  // in the ring
        EXPECT_EQ(f.at(7, 5, 0), 255 * 120 / 255);
        EXPECT_EQ(f.at(7, 5, 1), 178 * 120 / 255);
        EXPECT_EQ(f.at(7, 5, 2), 179 * 120 / 255);
    }
    for (bool wide : {false, true}) {
        // The pupil and iris pass with gain 1, darkening 0, threshold max
        // leaves every value as it is.
        ZGeneralPixelMap hsv(11, 11, wide ? zpf_bgrx8 : zpf_bgra8);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                unsigned char* p = hsv.inq_pixel(x, y);
                p[0] = 7, p[1] = static_cast<unsigned char>(x * 20), p[2] = static_cast<unsigned char>(y * 23 + 1),
                p[3] = static_cast<unsigned char>(wide ? x * 19 : 0);
            }
        const std::vector<unsigned char> before = bytes_of(hsv);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                if (wide) {
                    IrisValueOperation<Z16_PixelHSV_tag, unsigned short> op(&iris, 0.0, 65535, 1.0, nullptr);
                    op.process_pixel(0.8, 1.0, 0, 0, &hsv, x, y, 5, 5, 1, 65535, 0, 11, 0, 11);
                } else {
                    IrisValueOperation<Z8_PixelHSV_tag, unsigned char> op(&iris, 0.0, 255, 1.0, nullptr);
                    op.process_pixel(0.8, 1.0, 0, 0, &hsv, x, y, 5, 5, 1, 255, 0, 11, 0, 11);
                }
            }
        EXPECT_EQ(bytes_of(hsv), before);
        // Darkening lowers the pupil's value, the gain raises the ring's.
        unsigned char* pupil = hsv.inq_pixel(5, 5);
        unsigned char* ring = hsv.inq_pixel(8, 5);
        const int pupil_before = pupil[2], ring_before = ring[2];
        if (!wide) {
            IrisValueOperation<Z8_PixelHSV_tag, unsigned char> op(&iris, 1.0, 255, 2.0, nullptr);
            op.process_pixel(1.0, 1.0, 0, 0, &hsv, 5, 5, 5, 5, 1, 255, 0, 11, 0, 11);
            op.process_pixel(1.0, 1.0, 0, 0, &hsv, 8, 5, 5, 5, 1, 255, 0, 11, 0, 11);
            EXPECT_LT(pupil[2], pupil_before);
            EXPECT_GT(ring[2], ring_before);
        }
    }
}

// The eyelid shade: blue fully, green by two thirds, red by half; a lid
// mask of 255 still shades slightly (254 / 256, 763 / 768, 509 / 512).
TEST(B3PixelOpsEyes, EyelidShade)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        const int k = wide ? 257 : 1;
        PixelFixture f(wide, 200 * k, 200 * k, 200 * k);
        ZGeneralPixelMap lid(3, 1, zpf_y8);
        lid.inq_pixel(0, 0)[0] = 255, lid.inq_pixel(1, 0)[0] = 0, lid.inq_pixel(2, 0)[0] = 128;
        B3PixelOps ops(false);
        const ZIntRect any;
        // Lid 0 over columns 2..4 of row 3 (mask offset (2, 3)); lid 1 of
        // strength 0 is skipped.
        ops.add_eyelid(&f.map, any, any, 1.0, 0.0, &lid, ZIntRect(ZIntVector2(2, 3), 3, 1), ZIntVector2(2, 3), &lid,
                       ZIntRect(ZIntVector2(0, 0), 11, 11), ZIntVector2(0, 0));
        const long long v = 200 * k;
        EXPECT_EQ(f.at(2, 3, 0), (v * 254) >> 8);
        EXPECT_EQ(f.at(2, 3, 1), v * 763 / 768);
        EXPECT_EQ(f.at(2, 3, 2), (v * 509) >> 9);
        EXPECT_EQ(f.at(3, 3, 0), 0);  // h = 0: blue gone
        EXPECT_EQ(f.at(3, 3, 1), v * 255 / 768);
        EXPECT_EQ(f.at(3, 3, 2), (v * 255) >> 9);
        const long long h = (128 * 255 + 0) >> 8;
        EXPECT_EQ(f.at(4, 3, 0), (v * h) >> 8);
        EXPECT_EQ(f.at(5, 3, 0), v) << "outside the rectangle";
        EXPECT_EQ(f.at(2, 4, 0), v);
    }
}

// An iris that is not valid or spans no area is no iris: red eye, iris
// colour and the pupil pass leave the eye alone, the whitening follows the
// walk's weight as it does without irises.
TEST(B3PixelOpsEyes, UnusableIrisesAreNoIrises)
{
    Sharpness sharp(2.0);
    for (const EffectRun& r : kRuns) {
        if (r.wide || (r.op != red_eye && r.op != iris_colour && r.op != eye_value && r.op != whitening))
            continue;
        SCOPED_TRACE(kOpNames[r.op]);
        EffectInputs e;
        KYTEST_REQUIRE(prepare(r, &e), "astronaut.png (python3-skimage) is not installed");
        e.scene.irises[0].reset();
        e.scene.irises[1].set(ZVector2(50.0, 50.0), 0.0, 0.0, false);
        const std::vector<unsigned char> before = bytes_of(e.work);
        const ZIntRect all(ZIntVector2(0, 0), e.work.inq_width(), e.work.inq_height());
        run_effect(r, &e, all, all);
        if (r.op != whitening) {
            EXPECT_EQ(bytes_of(e.work), before);
            continue;
        }
        EXPECT_NE(bytes_of(e.work), before);
        EffectInputs none;
        ASSERT_TRUE(prepare(r, &none));
        B3PixelOps ops(false);
        const double cs[2] = {r.params[0][0], r.params[1][0]}, ws[2] = {r.params[0][1], r.params[1][1]},
                     ed[2] = {r.params[0][2], r.params[1][2]}, tol[2] = {r.params[0][3], r.params[1][3]};
        ops.whiten_eyes(&none.work, nullptr, none.scene.points, none.scene.contours(), all, all, cs, ws, ed, tol,
                        none.data, nullptr);
        EXPECT_EQ(bytes_of(e.work), bytes_of(none.work));
    }
}

// Parameters that are not numbers or far out of range give finite pixels
// and no crash; wrong maps are refused.
TEST(B3PixelOpsEyes, BadParameters)
{
    HLXVisionLib::VQuietWarnings quiet;
    const double bad[] = {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        for (EffectRun r : kRuns) {
            if (r.wide)
                continue;
            for (auto& eye : r.params)
                for (int k = 0; k < 3; ++k)
                    eye[k] = v;
            EffectInputs e;
            KYTEST_REQUIRE(prepare(r, &e), "astronaut.png (python3-skimage) is not installed");
            const ZIntRect all(ZIntVector2(0, 0), e.work.inq_width(), e.work.inq_height());
            run_effect(r, &e, all, all);
        }
        EyeScene s;
        ASSERT_TRUE(eyetest::astronaut_eyes(2, false, &s));
        B3PixelOps ops(false);
        const ZIntRect all(ZIntVector2(0, 0), s.map.inq_width(), s.map.inq_height());
        ZGeneralPixelMap lid(4, 4, zpf_y8);
        ops.add_eyelid(&s.map, all, all, v, v, &lid, all, ZIntVector2(0, 0), &lid, all, ZIntVector2(1, 1));
        ZGeneralPixelMap light(4, 4, zpf_bgra8);
        const ZIntRect rects[2] = {all, all};
        ops.add_catch_light(&s.map, s.points, s.contours(), all, all, &light, rects, 0.5, 0.5, v, v, v, v);
    }
    EyeScene s;
    ASSERT_TRUE(eyetest::astronaut_eyes(1, false, &s));
    ZGeneralPixelMap grey(20, 20, zpf_y8);
    const std::vector<unsigned char> before = bytes_of(grey);
    B3PixelOps ops(false);
    ZGeneralPixelMap* g = &grey;
    ops.remove_red_eye(&grey, s.points, s.irises, s.contours(), ZIntRect(), ZIntRect());
    ops.process_iris_color(g, nullptr, s.points, s.contours(), ZIntRect(), ZIntRect(), 0, 0, 0, 0, 1, 1, s.irises);
    ops.add_eyelid(&grey, ZIntRect(), ZIntRect(), 1.0, 1.0, &grey, ZIntRect(), ZIntVector2(), &grey, ZIntRect(),
                   ZIntVector2());
    ops.whiten_eyes(&s.map, nullptr, s.points, s.contours(), ZIntRect(), ZIntRect(), nullptr, nullptr, nullptr, nullptr,
                    nullptr, s.irises);
    EXPECT_EQ(bytes_of(grey), before);
    EXPECT_GT(quiet.inq_count(), 0u);
}

// The sharpenings of the eye value passes: along both lid lines and inside
// the eye with the strength falling off from the mean of the ten contour
// points (radius ((r + 0.5) scale / 4)), p0 = 4 amount, then the extra pass
// with 3 amount; the same as the sharpening functors run by hand in that
// order with those numbers.
TEST(B3PixelOpsEyes, EyeValueSharpenings)
{
    EyeScene s;
    if (!eyetest::astronaut_eyes(3, false, &s))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    ZGeneralPixelMap hsv = hsv_of(s.map);
    const int w = hsv.inq_width(), h = hsv.inq_height();
    // Blurred value maps: a smooth ramp, offset by (2, 1) and (0, 3).
    ZGeneralPixelMap blur(w + 4, h + 4, zpf_y8), blur_extra(w + 4, h + 4, zpf_y8);
    for (int y = 0; y < h + 4; ++y)
        for (int x = 0; x < w + 4; ++x) {
            *blur.inq_pixel(x, y) = static_cast<unsigned char>(60 + (x + y) % 90);
            *blur_extra.inq_pixel(x, y) = static_cast<unsigned char>(140 - (x + 2 * y) % 70);
        }
    // Lid lines of seven points from the eye's runs.
    int lid_runs[2][2][2][7];
    const int* lid_run_ptrs[2][2][2];
    const int* const* lid_ptrs[2][2];
    const int* const* const* lids[2];
    const int pick[7] = {0, 1, 1, 2, 3, 3, 4};
    for (int e = 0; e < 2; ++e) {
        for (int l = 0; l < 2; ++l) {
            for (int r = 0; r < 2; ++r) {
                for (int k = 0; k < 7; ++k)
                    lid_runs[e][l][r][k] = s.runs[e][l == 0 ? r : 1 - r][pick[k]];
                lid_run_ptrs[e][l][r] = lid_runs[e][l][r];
            }
            lid_ptrs[e][l] = lid_run_ptrs[e][l];
        }
        lids[e] = lid_ptrs[e];
    }
    double values[18] = {};
    values[0] = 0.3, values[1] = 0.2, values[2] = 0.5, values[3] = 6.0;  // eye 0
    values[8] = 0.25;                                                     // extra, eye 0
    const ZIntRect sr(ZIntVector2(0, 0), w / 2, h), er(ZIntVector2(10, 0), w / 2 - 10, h), none;
    const ZIntVector2 off(2, 1), off_extra(0, 3), zero(0, 0);
    ZGeneralPixelMap ours = hsv;
    ZGeneralPixelMap* ours_ptr = &ours;
    B3PixelOps ops(false);
    const double scale = 1.5;
    const ZIntRect all(ZIntVector2(0, 0), w, h);
    ops.process_eye_value(&s.map, ours_ptr, nullptr, &blur, &blur, &blur_extra, &blur_extra, s.points, s.contours(),
                          lids, s.contours(), all, all, sr, none, er, none, off, zero, off_extra, zero, values, s.irises,
                          scale);
    EXPECT_NE(bytes_of(ours), bytes_of(hsv));

    ZGeneralPixelMap expected = hsv;
    long sx = 0, sy = 0;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 5; ++k) {
            sx += long(s.points[2 * s.runs[0][r][k]]);
            sy += long(s.points[2 * s.runs[0][r][k] + 1]);
        }
    const double radius = (6.0 + 0.5) * scale * 0.25;
    SharpenOperation<Z8_PixelHSV_tag, unsigned char> sharpen(&blur, 2, 1, int(sx / 10), int(sy / 10), radius * radius);
    const ZVector& pts = s.points;
    sharpen.apply_region(&expected, sr.x0, sr.y0, sr.x1, sr.y1, 4 * 0.3, 0, pts, lids[0][0], 7, 255, 0);
    sharpen.apply_region(&expected, sr.x0, sr.y0, sr.x1, sr.y1, 4 * 0.5, 0, pts, s.contours()[0], 5, 255, 0);
    sharpen.apply_region(&expected, sr.x0, sr.y0, sr.x1, sr.y1, 4 * 0.2, 0, pts, lids[0][1], 7, 255, 0);
    SharpenOperation2<Z8_PixelHSV_tag, unsigned char> extra(&blur_extra, 0, 3);
    extra.apply_region(&expected, er.x0, er.y0, er.x1, er.y1, 0.25 * 3.0, 0, pts, s.contours()[0], 5, 255, 0);
    EXPECT_EQ(bytes_of(ours), bytes_of(expected));
}

}  // namespace
