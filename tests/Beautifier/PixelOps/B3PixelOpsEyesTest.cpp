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
#include "Beautifier/PixelOps/WhitenEyePixelOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
        if (!prepare(r, &e))
            GTEST_SKIP() << "astronaut.png (python3-skimage) is not installed";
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
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/eye_effects_reference.py", in, &error);
    if (ref.empty())
        GTEST_SKIP() << error;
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

}  // namespace
