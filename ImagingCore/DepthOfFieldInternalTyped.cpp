#include "ImagingCore/DepthOfFieldInternalTyped.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Values of r above this one weigh as this one in every kernel form: the
// first form saturates from r = 361, the fine part ends at 1019 and the
// coarse factor stops growing at 828.
const int k_r_cap = 1020;

// The weights of one neighbourhood as functions of r (0 .. k_r_cap).
struct WeightTables
{
    // First form: direct and diagonal neighbours.
    std::uint32_t first_direct[k_r_cap + 1];
    std::uint32_t first_diagonal[k_r_cap + 1];
    // Fine part of the later form, by squared distance 0, 1, 2, bare and
    // times the ramp min(r - 63, 1020 - r, 63) / 63; 0 outside 64 .. 1019.
    std::uint32_t fine[3][k_r_cap + 1];
    std::uint32_t fine_ramped[3][k_r_cap + 1];
    // ceil(2^20 / k) for k = 1 .. 64: w / k = (w m) >> 20 for every w < 1024.
    std::uint32_t reciprocal[65];

    WeightTables()
    {
        for (int r = 0; r <= k_r_cap; ++r) {
            const std::uint32_t r2 = static_cast<std::uint32_t>(r) * static_cast<std::uint32_t>(r);
            first_direct[r] = r == 0 ? 0u : 65025u / (65025u / r2 + 255u);
            first_diagonal[r] = r == 0 ? 0u : 65025u / (130050u / r2 + 255u);
            const bool in_fine = r >= 64 && r <= 1019;
            const std::uint32_t g = static_cast<std::uint32_t>(std::min({r - 63, 1020 - r, 63}));
            for (std::uint32_t dist2 = 0; dist2 < 3; ++dist2) {
                const std::uint32_t w = in_fine ? 65025u / (dist2 * 132651000u / r2 + 255u) : 0u;
                fine[dist2][r] = w;
                fine_ramped[dist2][r] = in_fine ? w * g / 63u : 0u;
            }
        }
        reciprocal[0] = 0;
        for (std::uint32_t k = 1; k <= 64; ++k)
            reciprocal[k] = ((1u << 20) + k - 1) / k;
    }
};

const WeightTables& tables()
{
    static const WeightTables t;
    return t;
}

// One pass over R at one level. C colour samples of S per pixel; Q the
// depth step, D the sample scale.
template <class T, int C, int S>
struct Pass
{
    static constexpr std::uint32_t D = sizeof(T) == 1 ? 255u : 65535u;
    static constexpr std::uint32_t Q = sizeof(T) == 1 ? 4u : 1024u;

    const WeightTables& t = tables();

    // w cut for a neighbour dn below the centre's d.
    std::uint32_t attenuate(std::uint32_t w, std::uint32_t d, std::uint32_t dn) const
    {
        if (dn >= d)
            return w;
        const std::uint32_t k = (d - dn) / Q + 1u;
        return static_cast<std::uint32_t>((std::uint64_t(w) * t.reciprocal[k]) >> 20);
    }

    static std::int64_t r_of(std::int64_t level_strength, std::uint32_t d)
    {
        return level_strength * static_cast<std::int64_t>(d) / static_cast<std::int64_t>(D);
    }

    // Adds the 3 x 3 neighbourhood of (x, y) of img (rows clamped, columns
    // inside) with weights w[dist2] and depth cut against blur.
    static void add_neighbourhood(const Pass& p, const T* const img_rows[3], const T* const blur_rows[3], int x,
                                  int width, std::uint32_t d, const std::uint32_t w[3], std::uint32_t* acc,
                                  std::uint32_t* total)
    {
        for (int j = 0; j < 3; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int xx = x + i;
                if (xx < 0 || xx >= width)
                    continue;
                const bool centre = j == 1 && i == 0;
                std::uint32_t wt = w[(j != 1) + (i != 0)];
                if (!centre)
                    wt = p.attenuate(wt, d, blur_rows[j][xx]);
                if (wt == 0)
                    continue;
                const T* px = img_rows[j] + static_cast<std::ptrdiff_t>(xx) * S;
                for (int c = 0; c < C; ++c)
                    acc[c] += wt * px[c];
                *total += wt;
            }
    }

    void run(const ZGeneralPixelMap& img, const ZGeneralPixelMap& blur, const ZGeneralPixelMap* prev,
             const ZGeneralPixelMap* prev_blur, ZGeneralPixelMap& out, int x0, int x1, int y0, int y1, int shift_x,
             int shift_y, std::int64_t level_strength, const std::int32_t* upsample) const
    {
        const int width = img.inq_width(), height = img.inq_height();
        const bool coarse = prev != nullptr;
        const int pw = coarse ? prev->inq_width() : 0, ph = coarse ? prev->inq_height() : 0;
        for (int y = y0; y < y1; ++y) {
            const int rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, height - 1)};
            const T* img_rows[3];
            const T* blur_rows[3];
            for (int j = 0; j < 3; ++j) {
                img_rows[j] = img.inq_row_as<T>(rows[j]);
                blur_rows[j] = blur.inq_row_as<T>(rows[j]);
            }
            const T* prev_rows[3] = {nullptr, nullptr, nullptr};
            const T* prev_blur_rows[3] = {nullptr, nullptr, nullptr};
            if (coarse) {
                const int cy = std::min(y / 2, ph - 1);
                const int crows[3] = {std::max(cy - 1, 0), cy, std::min(cy + 1, ph - 1)};
                for (int j = 0; j < 3; ++j) {
                    prev_rows[j] = prev->inq_row_as<T>(crows[j]);
                    prev_blur_rows[j] = prev_blur->inq_row_as<T>(crows[j]);
                }
            }
            T* out_row = out.inq_row_as<T>(y + shift_y);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t d = blur_rows[1][x];
                const std::int64_t r = r_of(level_strength, d);
                const int ri = static_cast<int>(std::min<std::int64_t>(r, k_r_cap));
                std::uint32_t acc[C];
                for (int c = 0; c < C; ++c)
                    acc[c] = 0;
                std::uint32_t total = 0;
                if (!coarse) {
                    const std::uint32_t w[3] = {255u, t.first_direct[ri], t.first_diagonal[ri]};
                    if (w[1] != 0 || w[2] != 0)
                        add_neighbourhood(*this, img_rows, blur_rows, x, width, d, w, acc, &total);
                } else {
                    if (r >= 766) {
                        const std::uint32_t f = static_cast<std::uint32_t>(std::min<std::int64_t>(r, 828) - 765);
                        const int cx = std::min(x / 2, pw - 1);
                        const std::int32_t* block = upsample + 9 * (2 * (x & 1) + (y & 1));
                        for (int dc = -1; dc <= 1; ++dc) {
                            const int xx = cx + dc;
                            if (xx < 0 || xx >= pw)
                                continue;
                            for (int dr = -1; dr <= 1; ++dr) {
                                std::uint32_t wt = static_cast<std::uint32_t>(block[3 * (dc + 1) + (dr + 1)]);
                                if (C == 3)
                                    wt = wt * f / 63u;
                                if (dc != 0 || dr != 0)
                                    wt = attenuate(wt, d, prev_blur_rows[dr + 1][xx]);
                                if (wt == 0)
                                    continue;
                                const T* px = prev_rows[dr + 1] + static_cast<std::ptrdiff_t>(xx) * S;
                                for (int c = 0; c < C; ++c)
                                    acc[c] += wt * px[c];
                                total += wt;
                            }
                        }
                    }
                    if (r >= 64 && r <= 1019) {
                        const auto& fw = C == 3 ? t.fine_ramped : t.fine;
                        const std::uint32_t w[3] = {fw[0][ri], fw[1][ri], fw[2][ri]};
                        add_neighbourhood(*this, img_rows, blur_rows, x, width, d, w, acc, &total);
                    }
                }
                T* o = out_row + static_cast<std::ptrdiff_t>(x + shift_x) * S;
                if (total == 0) {
                    const T* px = img_rows[1] + static_cast<std::ptrdiff_t>(x) * S;
                    for (int c = 0; c < C; ++c)
                        o[c] = px[c];
                } else {
                    for (int c = 0; c < C; ++c)
                        o[c] = static_cast<T>(acc[c] / total);
                }
            }
        }
    }
};

bool same_size(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    return a->inq_width() == b->inq_width() && a->inq_height() == b->inq_height();
}

}  // namespace

template <class T>
DepthOfFieldInternalTyped<T>::DepthOfFieldInternalTyped(int channel_count)
    : DepthOfFieldInternal(channel_count, static_cast<int>(sizeof(T)))
{
}

template <class T>
void DepthOfFieldInternalTyped<T>::apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs,
                                         ZIntVector2& offset, ZIntVector2&, int)
{
    if (channel_count != 1 && channel_count != 3)
        return;
    if (!inputs || !rects || !outputs)
        return;
    const int bytes = static_cast<int>(sizeof(T));
    const zpixelformat_t format = channel_count == 3 ? ZGeneralPixelMap::rgba_pixelformat(bytes)
                                                     : ZGeneralPixelMap::y_pixelformat(bytes);
    const zpixelformat_t blur_format = ZGeneralPixelMap::y_pixelformat(bytes);
    ZGeneralPixelMap* img = inputs[0];
    ZGeneralPixelMap* blur = inputs[1];
    ZGeneralPixelMap* out = outputs[0];
    auto fits = [&](const ZGeneralPixelMap* m, zpixelformat_t f) {
        return m && !m->inq_is_empty() && m->inq_pixelformat() == f;
    };
    if (!fits(img, format) || !fits(blur, blur_format) || !same_size(img, blur) || !fits(out, format)) {
        VWarn("DepthOfFieldInternalTyped::apply -- image, blur map or output of the wrong format or size\n");
        return;
    }
    ZGeneralPixelMap* prev = nullptr;
    ZGeneralPixelMap* prev_blur = nullptr;
    if (use_coarse_level) {
        prev = inputs[2];
        prev_blur = inputs[3];
        if (!fits(prev, format) || !fits(prev_blur, blur_format) || !same_size(prev, prev_blur)) {
            VWarn("DepthOfFieldInternalTyped::apply -- previous result or its blur map of the wrong format\n");
            return;
        }
    }
    // R inside the image and where the output holds it.
    const ZIntRect& r = rects[0];
    if (r.inq_is_empty())
        return;
    const int shift_x = offset.x - r.x0, shift_y = offset.y - r.y0;
    const int x0 = std::max({r.x0, 0, -shift_x});
    const int x1 = std::min({r.x1, img->inq_width(), out->inq_width() - shift_x});
    const int y0 = std::max({r.y0, 0, -shift_y});
    const int y1 = std::min({r.y1, img->inq_height(), out->inq_height() - shift_y});
    if (x0 >= x1 || y0 >= y1)
        return;
    std::unique_ptr<ZGeneralPixelMap> prev_copy;
    if (prev && prev == out) {
        prev_copy.reset(new ZGeneralPixelMap(*prev));
        prev = prev_copy.get();
    }
    if (channel_count == 3)
        Pass<T, 3, 4>().run(*img, *blur, prev, prev_blur, *out, x0, x1, y0, y1, shift_x, shift_y, level_strength,
                            upsample_weights);
    else
        Pass<T, 1, 1>().run(*img, *blur, prev, prev_blur, *out, x0, x1, y0, y1, shift_x, shift_y, level_strength,
                            upsample_weights);
}

template class DepthOfFieldInternalTyped<unsigned char>;
template class DepthOfFieldInternalTyped<unsigned short>;
