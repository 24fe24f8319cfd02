#include "Beautifier/Background/BGGradientColorLayer.h"

#include <cmath>
#include <cstdint>

#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// A unit value on the sample scale 0..M, halves down.
uint32_t quantise(double v, uint32_t M)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return M;
    return static_cast<uint32_t>(std::ceil(v * double(M) - 0.5));
}

}  // namespace

BGGradientColorLayer::BGGradientColorLayer(KYBackground* o) : BGLayer(o)
{
    colour[0] = ZRGBColour(0.0);
    colour[1] = ZRGBColour(1.0);
    position[0] = ZVector2(0.5, 1.0);
    position[1] = ZVector2(0.5, 0.0);
}

std::shared_ptr<BGLayer> BGGradientColorLayer::clone() const
{
    return std::make_shared<BGGradientColorLayer>(*this);
}

bool BGGradientColorLayer::find_if_opaque(const ZRect&) { return is_opacity_opaque(); }

const ZRGBColour& BGGradientColorLayer::inq_color(int i) const { return colour[i == 1 ? 1 : 0]; }

const ZVector2& BGGradientColorLayer::inq_position(int i) const { return position[i == 1 ? 1 : 0]; }

void BGGradientColorLayer::set_color(int i, const ZRGBColour& c)
{
    if (i != 0 && i != 1)
        return;
    colour[i] = c;
    mark_changed();
}

void BGGradientColorLayer::set_position(int i, const ZVector2& p)
{
    if (i != 0 && i != 1)
        return;
    position[i] = p;
    mark_changed();
}

void BGGradientColorLayer::composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC>, const ZRect& rect) const
{
    if (dest == nullptr || dest->inq_is_empty())
        return;
    if (dest->inq_pixelformat() != zpf_bgra8 && dest->inq_pixelformat() != zpf_bgra16) {
        VWarn("BGGradientColorLayer::composite -- the destination is not an 8 or 16-bit colour map; "
              "nothing drawn\n");
        return;
    }
    if (dest->inq_pixelformat() == zpf_bgra16)
        composite_typed<uint16_t>(dest, rect);
    else
        composite_typed<uint8_t>(dest, rect);
}

template <class T> void BGGradientColorLayer::composite_typed(ZGeneralPixelMap* dest, const ZRect& rect) const
{
    const int W = dest->inq_width();
    const int H = dest->inq_height();
    const uint32_t M = sizeof(T) == 2 ? 65535u : 255u;
    const int k = sizeof(T) == 2 ? 16 : 8;
    const ZSize S = inq_original_image_size();
    double u_min = 0.0, du = 1.0, v_min = 0.0, dv = 1.0;
    if (S.width != 0 && S.height != 0) {
        u_min = rect.x0 / S.width;
        du = (rect.x1 - rect.x0) / S.width;
        v_min = rect.y0 / S.height;
        dv = (rect.y1 - rect.y0) / S.height;
    }
    if (!std::isfinite(u_min) || !std::isfinite(du) || !std::isfinite(v_min) || !std::isfinite(dv) ||
        dv == 0.0) {
        VWarn("BGGradientColorLayer::composite -- the canvas rectangle has no height; nothing drawn\n");
        return;
    }
    const uint32_t o = quantise(opacity, M);
    uint32_t c[2][3];
    for (int n = 0; n < 2; ++n) {
        c[n][0] = quantise(colour[n].blue, M);
        c[n][1] = quantise(colour[n].green, M);
        c[n][2] = quantise(colour[n].red, M);
    }
    const ZVector2 d = position[1] - position[0];
    const double d2 = d.x * d.x + d.y * d.y;
    auto put = [&](T* px, const uint32_t* bgr) {
        if (o == M) {
            px[0] = T(bgr[0]);
            px[1] = T(bgr[1]);
            px[2] = T(bgr[2]);
            px[3] = T(M);
            return;
        }
        for (int ch = 0; ch < 3; ++ch)
            px[ch] = T((uint64_t(px[ch]) * (M - o) + uint64_t(bgr[ch]) * o) >> k);
        px[3] = T(M - (uint64_t(M - px[3]) * (M - o)) / M);
    };
    if (d2 < 1e-6) {
        // A hard edge: rows from t up take colour 0, the rows below colour 1.
        const double tv = std::ceil(double(H) * (position[0].y - v_min) / dv - 0.5);
        const int t = !(tv > 0.0) ? 0 : (tv > double(H) ? H : int(tv));
        for (int j = 0; j < H; ++j) {
            T* row = dest->inq_row_as<T>(j);
            const uint32_t* bgr = j >= t ? c[0] : c[1];
            for (int i = 0; i < W; ++i)
                put(row + 4 * i, bgr);
        }
        return;
    }
    auto s_of = [&](double u, double v) {
        return ((u - position[0].x) * d.x + (v - position[0].y) * d.y) / d2;
    };
    const double s00 = s_of(u_min, v_min);
    const double s10 = s_of(u_min + du, v_min);
    const double s01 = s_of(u_min, v_min + dv);
    const double dc = (s10 - s00) / W;
    const double dr = (s01 - s00) / H;
    const double c0[3] = {colour[0].blue, colour[0].green, colour[0].red};
    const double c1[3] = {colour[1].blue, colour[1].green, colour[1].red};
    for (int j = 0; j < H; ++j) {
        T* row = dest->inq_row_as<T>(j);
        for (int i = 0; i < W; ++i) {
            const double s = s00 + (i + 0.5) * dc + (j + 0.5) * dr;
            if (s <= 0.0) {
                put(row + 4 * i, c[0]);
            } else if (s >= 1.0) {
                put(row + 4 * i, c[1]);
            } else {
                uint32_t bgr[3];
                for (int ch = 0; ch < 3; ++ch)
                    bgr[ch] = quantise(c0[ch] + (c1[ch] - c0[ch]) * s, M);
                put(row + 4 * i, bgr);
            }
        }
    }
}

std::shared_ptr<ZGeneralPixelMap> BGGradientColorLayer::make_image(int w, int h, int bytes_per_sample,
                                                                   std::shared_ptr<const ZICC> icc,
                                                                   const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}

bool BGGradientColorLayer::read_attributes(const MultiTypeKeyVals& record)
{
    return record.find_keyval("G0", &colour[0]) && record.find_keyval("G1", &colour[1]) &&
           record.find_keyval("G2", &position[0]) && record.find_keyval("G3", &position[1]);
}

void BGGradientColorLayer::write_attributes(MultiTypeKeyVals& record) const
{
    record.add("G0", colour[0]);
    record.add("G1", colour[1]);
    record.add("G2", position[0]);
    record.add("G3", position[1]);
}
