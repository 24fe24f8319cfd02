/*
 * Smooths a mask along the edges of a colour guide. guided_smooth checks and clips its arguments,
 * picks the tap spacing and runs one pass, or a sparse pass into a temporary followed by a finer
 * one. run_pass sends each pass to guided_smooth_pass, directly or as eight strips. The weights,
 * radius, step and range in the params object are rewritten between passes and only read during
 * one, so two calls must not share a params object at the same time.
 */
#include "Beautifier/Engine/GuidedSmoothParams.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Sigmas beyond this give radii no map of the engine needs.
constexpr double k_largest_sigma = 65536.0;

bool colour_guide(const ZGeneralPixelMap* m)
{
    return m && !m->inq_is_empty() && m->inq_bytes_per_sample() == 1 && m->inq_bytes_per_pixel() == 4;
}

bool mask_input(const ZGeneralPixelMap* m)
{
    return m && !m->inq_is_empty() && m->inq_bytes_per_sample() == 1 &&
           (m->inq_bytes_per_pixel() == 1 || m->inq_bytes_per_pixel() == 4);
}

bool mask_output(const ZGeneralPixelMap* m)
{
    return m && !m->inq_is_empty() && m->inq_bytes_per_sample() == 1 && m->inq_bytes_per_pixel() == 1;
}

// The input's sample at (x, y), read inside the map.
inline std::uint32_t input_value(const ZGeneralPixelMap* input, int x, int y)
{
    x = std::min(std::max(x, 0), input->inq_width() - 1);
    y = std::min(std::max(y, 0), input->inq_height() - 1);
    const unsigned char* p = input->inq_pixel(x, y);
    return input->inq_bytes_per_pixel() == 4 ? p[2] : p[0];
}

// Equal colours keep the whole spatial weight and a squared distance of h halves it: with h =
// 2500, a weight of 100000 falls to 50000 at d2 = 2500. The quotient is truncated, so small
// weights can become 0. h must be positive, or equal colours would divide by zero.
inline std::uint32_t colour_weight(int spatial, std::uint32_t h, const unsigned char* a, const unsigned char* b)
{
    const int db = int(a[0]) - int(b[0]), dg = int(a[1]) - int(b[1]), dr = int(a[2]) - int(b[2]);
    const std::uint32_t d2 = std::uint32_t(db * db + dg * dg + dr * dr);
    return std::uint32_t(spatial) * h / (d2 + h);
}

bool same_pixels(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b)
{
    // Two map objects can stand on one buffer, so the data pointers are compared as well.
    return a == b || (a && b && a->inq_data() == b->inq_data());
}

// One pass over rect, serially or in eight strips. An input that shares
// its pixels with the output is read from a copy when strips run, so that
// no strip reads rows another one has written.
void run_pass(const GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& rect,
              const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
              const ZIntVector2& offset)
{
    if (!guided_smooth_in_strips(rect)) {
        guided_smooth_pass(params, guide, rect, input, input_rect, output, offset);
        return;
    }
    ZGeneralPixelMap copy;
    // The serial pass needs no copy, because guided_smooth_pass has read all its input before it
    // writes the first output pixel.
    if (same_pixels(input, output)) {
        copy = ZGeneralPixelMap(*input);
        input = &copy;
    }
#pragma omp parallel for schedule(static, 1)
    for (int k = 0; k < 8; ++k)
        guided_smooth_strip_job(params, guide, rect, input, input_rect, output, offset, k);
}

}  // namespace

bool guided_smooth_in_strips(const ZIntRect& rect)
{
    return !rect.inq_is_empty() && rect.inq_height() >= 17 && rect.inq_width() >= 257;
}

void GuidedSmoothParams::set_weights(float sigma)
{
    const float s = std::max(sigma, 0.001f);
    radius = int(std::ceil(s));
    const float s2 = s * s;
    weights.assign(std::size_t(2 * radius + 1), 0);
    for (int i = 0; i <= 2 * radius; ++i) {
        const double k = double(i - radius);
        // Dividing by the radius keeps the total of the weights at a similar size for small and
        // large radii. Sigma 1 gives 22313, 100000, 22313; their sum times 255 is about 37
        // million, well within the 32-bit sums of the pass.
        weights[std::size_t(i)] = int(std::trunc(std::exp(-1.5 * k * k / double(s2)) * 100000.0 / radius));
    }
}

int GuidedSmoothParams::inq_step_for(double sigma) const
{
    const double s = std::max(sigma, 0.001);
    // With sampling_factor 0 the spacing is 0.3, so sigma 6 gives 1.8 and step 1, sigma 7 gives
    // 2.1 and step 2, and sigma 128 gives 38.4 and step 38.
    return int(std::trunc(std::max(1.0, std::ceil(s) * inq_spacing())));
}

// The horizontal pass fills two buffers with smoothed colours and mask values, and the vertical
// pass combines those into the output. The maps must already have the formats that guided_smooth
// checks.
void guided_smooth_pass(const GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& rect,
                        const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                        const ZIntVector2& offset)
{
    // The taps index the weights by offset plus radius, so a list of another length than 2 radius
    // + 1 ends the pass.
    if (rect.inq_is_empty() || params.weights.size() != std::size_t(2 * params.radius + 1))
        return;
    // A step of 0, the default in the params, would keep the tap loops from advancing.
    const int r = params.radius, step = std::max(1, params.step);
    const std::uint32_t h = std::uint32_t(params.range);
    const int gw = guide->inq_width(), gh = guide->inq_height();
    // The vertical taps reach r rows above and below rect, so the horizontal pass covers those
    // rows too. Columns are not widened, since horizontal taps read the guide directly.
    ZIntRect work(ZIntVector2(rect.x0, rect.y0 - r), ZIntVector2(rect.x1, rect.y1 + r));
    work.set_intersection(guide->inq_irect());
    if (work.inq_is_empty())
        return;
    ZIntRect area = rect;
    area.set_intersection(work);
    if (area.inq_is_empty())
        return;
    const int ww = work.inq_width(), wh = work.inq_height();
    // Adding dx and dy turns a guide position into the matching input position.
    const int dx = input_rect.x0 - rect.x0, dy = input_rect.y0 - rect.y0;
    std::vector<unsigned char> colours(std::size_t(ww) * std::size_t(wh) * 3);
    std::vector<unsigned char> values(std::size_t(ww) * std::size_t(wh));
    const int* w = params.weights.data();

    for (int y = work.y0; y < work.y1; ++y)
        for (int x = work.x0; x < work.x1; ++x) {
            const unsigned char* c = guide->inq_pixel(x, y);
            std::uint32_t s = 0, sb = 0, sg = 0, sr = 0, sv = 0;
            const int last = std::min(x + r, gw - 1);
            // Taps start at the left end of the window, or at column 0 near the edge, and advance
            // by step. The centre is therefore not always a tap.
            for (int p = std::max(x - r, 0); p <= last; p += step) {
                const unsigned char* t = guide->inq_pixel(p, y);
                const std::uint32_t wt = colour_weight(w[p - x + r], h, c, t);
                s += wt;
                sb += wt * t[0], sg += wt * t[1], sr += wt * t[2];
                sv += wt * input_value(input, p + dx, y + dy);
            }
            const std::size_t at = std::size_t(y - work.y0) * std::size_t(ww) + std::size_t(x - work.x0);
            unsigned char* g = &colours[3 * at];
            // If all tap weights are truncated to 0, the pixel keeps its own colour and value,
            // which avoids a division by zero.
            if (s == 0) {
                std::memcpy(g, c, 3);
                values[at] = static_cast<unsigned char>(input_value(input, x + dx, y + dy));
            } else {
                g[0] = static_cast<unsigned char>(sb / s);
                g[1] = static_cast<unsigned char>(sg / s);
                g[2] = static_cast<unsigned char>(sr / s);
                values[at] = static_cast<unsigned char>(sv / s);
            }
        }

    const int ow = output->inq_width(), oh = output->inq_height();
    for (int y = area.y0; y < area.y1; ++y) {
        // Output positions count from rect's corner and not from the clipped area's, so clipping
        // does not shift the result.
        const int oy = y - rect.y0 + offset.y;
        if (oy < 0 || oy >= oh)
            continue;
        unsigned char* out = output->inq_row(oy);
        for (int x = area.x0; x < area.x1; ++x) {
            const int ox = x - rect.x0 + offset.x;
            if (ox < 0 || ox >= ow)
                continue;
            const std::size_t col = std::size_t(x - work.x0);
            // The vertical pass compares the horizontally smoothed colours, not those of the guide
            // itself.
            const unsigned char* c = &colours[3 * (std::size_t(y - work.y0) * std::size_t(ww) + col)];
            std::uint32_t s = 0, sv = 0;
            const int last = std::min(y + r, gh - 1);
            // q stays within the buffered rows, because work was widened by the same r and clipped
            // to the same guide height.
            for (int q = std::max(y - r, 0); q <= last; q += step) {
                const std::size_t at = std::size_t(q - work.y0) * std::size_t(ww) + col;
                const std::uint32_t wt = colour_weight(w[q - y + r], h, c, &colours[3 * at]);
                s += wt;
                sv += wt * values[at];
            }
            out[ox] = s == 0 ? values[std::size_t(y - work.y0) * std::size_t(ww) + col]
                             : static_cast<unsigned char>(sv / s);
        }
    }
}

void guided_smooth_strip_job(const GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& rect,
                             const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                             const ZIntVector2& output_offset, int k)
{
    if (k < 0 || k > 7 || rect.inq_is_empty())
        return;
    const std::int64_t h = rect.inq_height();
    // A strip ends where the next begins, so no row is lost or done twice: 17 rows give seven
    // strips of 2 and a last one of 3. The product is formed in 64 bits.
    const int a = int(h * k / 8), b = int(h * (k + 1) / 8);
    if (a >= b)
        return;
    const ZIntRect strip(ZIntVector2(rect.x0, rect.y0 + a), ZIntVector2(rect.x1, rect.y0 + b));
    const ZIntRect input_strip(ZIntVector2(input_rect.x0, input_rect.y0 + a),
                               ZIntVector2(input_rect.x1, input_rect.y0 + b));
    // Each strip reads its own r extra rows, so its taps and results are the same as in one
    // undivided pass.
    guided_smooth_pass(params, guide, strip, input, input_strip, output,
                       ZIntVector2(output_offset.x, output_offset.y + a));
}

void guided_smooth(GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& guide_rect,
                   const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                   double sigma, const ZIntVector2& output_offset, int range)
{
    if (guide_rect.inq_is_empty())
        return;
    if (!colour_guide(guide) || !mask_input(input) || !mask_output(output)) {
        VWarn("guided_smooth -- the guide must be 8-bit colour, the input and output 8-bit masks\n");
        return;
    }
    if (input_rect.inq_is_empty() || input_rect.inq_width() != guide_rect.inq_width() ||
        input_rect.inq_height() != guide_rect.inq_height()) {
        VWarn("guided_smooth -- the input area is not the guide area's size\n");
        return;
    }
    // The negated comparison also rejects a NaN sigma. A range of 0 would make colour_weight
    // divide by zero for equal colours.
    if (!(sigma <= k_largest_sigma) || range <= 0) {
        VWarn("guided_smooth -- sigma %g or range %d out of range\n", sigma, range);
        return;
    }
    // The guide area within the guide, the input area moved alike.
    ZIntRect g = guide_rect;
    g.set_intersection(guide->inq_irect());
    if (g.inq_is_empty())
        return;
    // What clipping takes off the guide area's corner is added to the input and output corners: a
    // guide_rect starting at x = -5 moves all three by 5.
    const ZIntVector2 moved(g.x0 - guide_rect.x0, g.y0 - guide_rect.y0);
    const ZIntRect in(ZIntVector2(input_rect.x0 + moved.x, input_rect.y0 + moved.y), g.inq_width(), g.inq_height());
    const ZIntVector2 offset(output_offset.x + moved.x, output_offset.y + moved.y);

    params.range = range;
    const double s = std::max(sigma, 0.001);
    const int d = params.inq_step_for(s);
    params.step = d;
    if (d == 1) {
        params.set_weights(float(s));
        run_pass(params, guide, g, input, in, output, offset);
        return;
    }
    ZGeneralPixelMap temp(output->inq_width(), output->inq_height(), output->inq_pixelformat());
    temp.clear();
    ZIntRect a = g, b = in;
    // The second pass has radius d, so the first must also supply d pixels around the area.
    a.add_border(d);
    a.set_intersection(guide->inq_irect());
    b.add_border(d);
    b.set_intersection(input->inq_irect());
    if (a.inq_is_empty() || b.inq_is_empty())
        return;
    // The sparse pass gives up 0.3 d of sigma. With sigma 128 and sampling_factor 0, d is 38: this
    // pass has sigma 116.6, radius 117 and step 38, and the next has radius 38 and step 11.
    params.set_weights(float(s - 0.3 * d));
    // Writing at b's own corner gives temp the input's coordinates, so the second pass can read it
    // through the unchanged rectangle in.
    run_pass(params, guide, a, input, b, &temp, b.inq_bottom_left());
    params.set_weights(float(d));
    params.step = int(std::trunc(std::max(1.0, params.inq_spacing() * d)));
    run_pass(params, guide, g, &temp, in, output, offset);
}
