/*
 * Paints a two-colour linear gradient into 8 or 16-bit colour maps. composite checks the map, has
 * inq_frame turn the canvas rectangle into a start value and steps of the gradient parameter, and
 * hands that Frame to composite_typed, which writes the pixels at either depth.
 * inq_writes_every_sample makes the same checks without drawing, so the tests in the two must stay
 * in step.
 */
#include "Beautifier/Background/BGGradientColorLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// A unit value on the sample scale 0..M, halves down: ceil(v M - 0.5),
// taken as the truncation plus one where it fell short (the same integer,
// without a call for the rounding).
inline uint32_t quantise(double v, uint32_t M)
{
    // The negated test also sends NaN to 0, so it never reaches the integer conversion.
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return M;
    // With M = 255, v = 0.5 gives x = 127.0 and stays 127, while v = 0.003 gives x = 0.265,
    // truncates to 0 and is raised to 1.
    const double x = v * double(M) - 0.5;
    const int t = static_cast<int>(x);
    return static_cast<uint32_t>(t + (double(t) < x ? 1 : 0));
}

}  // namespace

// With these positions s is 1 - v, the same along a row, so composite_typed takes its
// one-colour-per-row path.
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
    // composite_typed writes four samples a pixel in blue, green, red, alpha order, so another
    // format must be stopped here.
    if (dest->inq_pixelformat() != zpf_bgra8 && dest->inq_pixelformat() != zpf_bgra16) {
        VWarn("BGGradientColorLayer::composite -- the destination is not an 8 or 16-bit colour map; "
              "nothing drawn\n");
        return;
    }
    Frame frame;
    if (const char* fault = inq_frame(dest->inq_width(), dest->inq_height(), rect, &frame)) {
        VWarn("BGGradientColorLayer::composite -- %s; nothing drawn\n", fault);
        return;
    }
    if (dest->inq_pixelformat() == zpf_bgra16)
        composite_typed<uint16_t>(dest, frame);
    else
        composite_typed<uint8_t>(dest, frame);
}

bool BGGradientColorLayer::inq_writes_every_sample(const ZGeneralPixelMap& dest, const ZRect& rect) const
{
    if (dest.inq_is_empty() || (dest.inq_pixelformat() != zpf_bgra8 && dest.inq_pixelformat() != zpf_bgra16))
        return false;
    // Opacity is judged at the map's own depth: 0.999 rounds to 255 of 255 and counts as full, but
    // at 16 bits to 65469 of 65535 and does not.
    const uint32_t M = dest.inq_pixelformat() == zpf_bgra16 ? 65535u : 255u;
    Frame frame;
    return quantise(opacity, M) == M && inq_frame(dest.inq_width(), dest.inq_height(), rect, &frame) == nullptr;
}

const char* BGGradientColorLayer::inq_frame(int W, int H, const ZRect& rect, Frame* frame) const
{
    Frame& f = *frame;
    // With an original size of zero either way, the Frame's initial values stay and the map shows
    // the range 0 to 1. Otherwise, for a 400 x 300 photograph, a rect from y = 75 to 225 gives
    // v_min = 0.25 and dv = 0.5.
    const ZSize S = inq_original_image_size();
    if (S.width != 0 && S.height != 0) {
        f.u_min = rect.x0 / S.width;
        f.du = (rect.x1 - rect.x0) / S.width;
        f.v_min = rect.y0 / S.height;
        f.dv = (rect.y1 - rect.y0) / S.height;
    }
    // dv is a divisor in the hard-edge branch of composite_typed, hence the zero test. du may be
    // zero: every column then gets the same parameter.
    if (!std::isfinite(f.u_min) || !std::isfinite(f.du) || !std::isfinite(f.v_min) || !std::isfinite(f.dv) ||
        f.dv == 0.0)
        return "the canvas rectangle has no height";
    const ZVector2 d = position[1] - position[0];
    const double d2 = d.x * d.x + d.y * d.y;
    // Coinciding positions would make s_of divide by zero. The hard edge needs only v_min and dv,
    // which are set by now.
    if (d2 < 1e-6) {
        f.hard_edge = true;
        return nullptr;
    }
    auto s_of = [&](double u, double v) {
        return ((u - position[0].x) * d.x + (v - position[0].y) * d.y) / d2;
    };
    // s is linear in u and v, so three corners fix it over the whole map. The default positions
    // over the whole photograph give s00 = 1, dc = 0 and dr = -1 / H; with H = 4 the bottom row's
    // centre gets 1 - 0.125 = 0.875. W and H are not zero, as both callers turn empty maps away
    // first.
    f.s00 = s_of(f.u_min, f.v_min);
    const double s10 = s_of(f.u_min + f.du, f.v_min);
    const double s01 = s_of(f.u_min, f.v_min + f.dv);
    f.dc = (s10 - f.s00) / W;
    f.dr = (s01 - f.s00) / H;
    if (!std::isfinite(f.s00) || !std::isfinite(f.dc) || !std::isfinite(f.dr))
        return "the gradient's positions are not numbers";
    return nullptr;
}

template <class T> void BGGradientColorLayer::composite_typed(ZGeneralPixelMap* dest, const Frame& frame) const
{
    const int W = dest->inq_width();
    const int H = dest->inq_height();
    const uint32_t M = sizeof(T) == 2 ? 65535u : 255u;
    const int k = sizeof(T) == 2 ? 16 : 8;
    const uint32_t o = quantise(opacity, M);
    // Only the hard edge reads these rounded colours; the smooth gradient interpolates in double
    // and rounds afterwards, so that rounding happens once.
    uint32_t c[2][3];
    for (int n = 0; n < 2; ++n) {
        c[n][0] = quantise(colour[n].blue, M);
        c[n][1] = quantise(colour[n].green, M);
        c[n][2] = quantise(colour[n].red, M);
    }
    // Writes one pixel of the hard edge. At 8 bits with o = 128, an old sample of 200 under a
    // colour of 100 becomes (200 * 127 + 100 * 128) >> 8 = 149, and an old alpha of 0 becomes 255
    // - 127 = 128.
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
    if (frame.hard_edge) {
        // A hard edge: rows from t up take colour 0, the rows below colour 1.
        const double tv = std::ceil(double(H) * (position[0].y - frame.v_min) / frame.dv - 0.5);
        // tv is compared as a double first, so a value outside 0..H, or NaN, is never converted to
        // int. With H = 10, v_min = 0, dv = 1 and position 0 at height 0.25, tv is 2: row 2, whose
        // centre lies exactly on the edge, takes colour 0.
        const int t = !(tv > 0.0) ? 0 : (tv > double(H) ? H : int(tv));
        for (int j = 0; j < H; ++j) {
            T* row = dest->inq_row_as<T>(j);
            const uint32_t* bgr = j >= t ? c[0] : c[1];
            for (int i = 0; i < W; ++i)
                put(row + 4 * i, bgr);
        }
        return;
    }
    const double s00 = frame.s00, dc = frame.dc, dr = frame.dr;
    const double c0[3] = {colour[0].blue, colour[0].green, colour[0].red};
    const double c1[3] = {colour[1].blue, colour[1].green, colour[1].red};
    const double dcol[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
    const double Mf = double(M);
    // s = s00 + (i + 0.5) dc + (j + 0.5) dr, summed in that order: the
    // column part once per column, the row part once per row. s is held to
    // 0..1, where c0 + (c1 - c0) s gives the two end colours exactly (the
    // difference of two floats is exact in double), and each channel is
    // q(v) = ceil(v M - 0.5) held to 0..M, v first held to -1..2 (which
    // keeps q and the integer conversion in range).
    std::vector<double> column(static_cast<std::size_t>(W));
    for (int i = 0; i < W; ++i)
        column[std::size_t(i)] = s00 + (i + 0.5) * dc;
    // Truncation goes towards zero, so a negative x is already rounded up and only a positive
    // fraction adds one. v = 1 at 8 bits gives x = 254.5, then 254, then 255.
    auto q_row = [&](double sv, int ch) {
        double v = c0[ch] + dcol[ch] * sv;
        v = v < -1.0 ? -1.0 : v;
        v = v > 2.0 ? 2.0 : v;
        const double x = v * Mf - 0.5;
        int t = static_cast<int>(x);
        t += double(t) < x ? 1 : 0;
        t = t < 0 ? 0 : t;
        return T(t > int(M) ? int(M) : t);
    };
    // Holds the gradient's row when it must still be blended; at full opacity the colours go
    // straight into the destination.
    std::vector<T> line(static_cast<std::size_t>(W) * 4);
    // Each channel's runs of one level along a row: the column after the
    // run's last, and the level.
    typedef typename std::conditional<sizeof(T) == 2, uint64_t, uint32_t>::type pixel_t;
    // Declared outside the row loop so that clear() keeps their storage from one row to the next.
    std::vector<int> run_ends[3];
    std::vector<T> run_levels[3];
    for (int j = 0; j < H; ++j) {
        const double rj = (j + 0.5) * dr;
        T* row = dest->inq_row_as<T>(j);
        // The row's colours, opaque.
        T* out = o == M ? row : line.data();
        if (dc == 0.0) {
            double sv = column[0] + rj;
            sv = sv < 0.0 ? 0.0 : (sv > 1.0 ? 1.0 : sv);
            const T b = q_row(sv, 0), g = q_row(sv, 1), r = q_row(sv, 2);
            for (int i = 0; i < W; ++i) {
                out[4 * i] = b;
                out[4 * i + 1] = g;
                out[4 * i + 2] = r;
                out[4 * i + 3] = T(M);
            }
        } else {
            // Each channel's runs, then the row in the stretches where no
            // channel changes.
            for (int ch = 0; ch < 3; ++ch) {
                std::vector<int>& ends = run_ends[ch];
                std::vector<T>& levels = run_levels[ch];
                ends.clear();
                levels.clear();
                // Both ways of finding runs below take their levels from this one function, so the
                // choice between them affects speed, not pixels.
                auto qv = [&](int i) {
                    double sv = column[std::size_t(i)] + rj;
                    sv = sv < 0.0 ? 0.0 : (sv > 1.0 ? 1.0 : sv);
                    return q_row(sv, ch);
                };
                // Levels changing less than once in four pixels: the runs of
                // equal levels are found by probing. Every step of the value
                // is monotonic in the column, so a level seen at both ends of
                // a stretch holds all along it.
                if (std::fabs(dcol[ch] * dc) * Mf >= 0.25) {
                    // One run per column, even where neighbours are equal; the merge below accepts
                    // that. Black to white over 400 columns at 8 bits moves 255 / 400 = 0.64
                    // levels a column and comes here; over 2040 columns it moves 0.125 and is
                    // probed.
                    for (int i = 0; i < W; ++i) {
                        ends.push_back(i + 1);
                        levels.push_back(qv(i));
                    }
                    continue;
                }
                int i = 0, guess = 1;
                T val = qv(0);
                while (i < W) {
                    // Throughout the search lo is a column known to hold val, and hi is a later
                    // one known to differ, or W, or -1 while none is found. next is the level at
                    // hi when hi lies inside the row.
                    int lo = i, hi = -1;
                    T next = val;
                    // The run as long as the last one, or one shorter (a
                    // steady slope gives runs of two neighbouring lengths).
                    const int probe = std::min(W - 1, i + guess - 1);
                    if (probe > lo) {
                        // After a run of 8, a run starting at column 8 is probed at 15. If 15
                        // matches and 16 differs, the run has 8 columns; if 15 differs and 14
                        // matches, it has 7. Either way two evaluations settle it.
                        const T pv = qv(probe);
                        if (pv == val) {
                            lo = probe;
                        } else {
                            hi = probe, next = pv;
                            if (probe - 1 > lo) {
                                const T before = qv(probe - 1);
                                if (before == val)
                                    lo = probe - 1;
                                else
                                    hi = probe - 1, next = before;
                            }
                        }
                    }
                    // Runs only while no end is known. The steps double, so a long run costs few
                    // evaluations, and a step past the row sets hi = W without reading a column
                    // there.
                    for (int step = 1; hi < 0; step *= 2) {
                        if (lo + step >= W) {
                            hi = W;
                            break;
                        }
                        const T pv = qv(lo + step);
                        if (pv == val) {
                            lo += step;
                        } else {
                            hi = lo + step;
                            next = pv;
                        }
                    }
                    // Bisects until hi is lo + 1. mid stays below hi, so it is a valid column even
                    // when hi is W.
                    while (hi - lo > 1) {
                        const int mid = lo + (hi - lo) / 2;
                        const T pv = qv(mid);
                        if (pv == val) {
                            lo = mid;
                        } else {
                            hi = mid;
                            next = pv;
                        }
                    }
                    ends.push_back(lo + 1);
                    levels.push_back(val);
                    guess = lo - i + 1;
                    i = lo + 1;
                    // The level at hi is known only when hi was probed last
                    // as the first different one.
                    val = i < W ? (hi == i ? next : qv(i)) : val;
                }
            }
            // Here k is each channel's index into its runs; it hides the outer k, the shift count,
            // which the blend further down uses. Run ends of {3, 8}, {5, 8} and {8} give the
            // stretches 0 to 2, 3 to 4 and 5 to 7.
            std::size_t k[3] = {0, 0, 0};
            for (int i = 0; i < W;) {
                const int e = std::min(run_ends[0][k[0]], std::min(run_ends[1][k[1]], run_ends[2][k[2]]));
                const T px[4] = {run_levels[0][k[0]], run_levels[1][k[1]], run_levels[2][k[2]], T(M)};
                pixel_t word;
                // pixel_t is as wide as four samples, so a whole pixel is stored at once; memcpy
                // keeps this free of alignment and aliasing rules.
                std::memcpy(&word, px, sizeof word);
                for (int n = i; n < e; ++n)
                    std::memcpy(out + 4 * n, &word, sizeof word);
                // Several channels may end at e and all of them must advance. Each channel's last
                // run ends at W, so an index passes its last run only when the loop is over.
                for (int ch = 0; ch < 3; ++ch)
                    k[ch] += run_ends[ch][k[ch]] == e ? 1 : 0;
                i = e;
            }
        }
        if (o == M)
            continue;
        // The same arithmetic as put, so that hard and smooth gradients blend alike; change both
        // together.
        const uint32_t keep = M - o;
        for (int i = 0; i < 4 * W; i += 4) {
            for (int ch = 0; ch < 3; ++ch)
                row[i + ch] = T((uint64_t(row[i + ch]) * keep + uint64_t(line[std::size_t(i + ch)]) * o) >> k);
            row[i + 3] = T(M - (uint64_t(M - row[i + 3]) * keep) / M);
        }
    }
}

std::shared_ptr<ZGeneralPixelMap> BGGradientColorLayer::make_image(int w, int h, int bytes_per_sample,
                                                                   std::shared_ptr<const ZICC> icc,
                                                                   const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}

// The reads stop at the first one that fails, so true means that all four succeeded.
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
