// Measuring and drawing on ZGeneralPixelMap: the grey-level correlation
// test of two pictures, the box of the opaque pixels, the scaled addition
// of grey maps, point markers and soft discs.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"

namespace {

const char* const k_source = "ZGeneralPixelMap";

typedef long long ll;

// ---- Similarity --------------------------------------------------------------------

// An 8-bit grey copy of a map for the comparison, or null when the format
// does not convert to grey.
std::unique_ptr<ZGeneralPixelMap> grey_copy(const ZGeneralPixelMap& m)
{
    if (m.pixelformat != zpf_y16 && m.pixelformat != zpf_bgra8 && m.pixelformat != zpf_bgra16)
        return nullptr;
    std::unique_ptr<ZGeneralPixelMap> g(new ZGeneralPixelMap(m.width, m.height, m.pixelformat));
    g->copy_rect(&m, m.inq_irect(), ZIntVector2(0, 0), false);
    g->convert_to_8bps();
    if (g->pixelformat == zpf_bgra8)
        g->convert_rgba_to_y8();
    // Confirms that the conversions really arrived at y8, since the comparison reads one byte per
    // pixel.
    if (g->pixelformat != zpf_y8)
        return nullptr;
    return g;
}

// Pixels promised by the size but no buffer to read them from.
bool lacks_data(const ZGeneralPixelMap& m)
{
    return m.width > 0 && m.height > 0 && m.data == nullptr;
}

// ---- Soft discs ----------------------------------------------------------------------

template <class T>
void soft_disc(ZGeneralPixelMap& m, zpixelformat_t format, double value, const ZIntRect& rect,
               int line)
{
    if (rect.empty_flag)
        return;
    const ll rows = ll(rect.y1) - rect.y0;
    const ll cols = ll(rect.x1) - rect.x0;
    if (rows <= 0 || cols <= 0)
        return;
    if (m.pixelformat != format)
        return;
    if (m.data == nullptr || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > m.width ||
        rect.y1 > m.height) {
        ZProgramErrorOutput::do_warn("Soft disc rectangle reaches outside the pixel map",
                                     k_source, line);
        return;
    }
    const int r = int(rows / 2);
    // Height 1 halves to radius 0, which would divide by zero below.
    if (r == 0) {
        ZProgramErrorOutput::do_warn("Soft disc of radius 0", k_source, line + 1);
        return;
    }
    const double rr = r;
    for (int j = 0; j < int(rows); ++j) {
        T* p = m.inq_row_as<T>(rect.y0 + j) + rect.x0;
        const double dy = double(j - r);
        for (int i = 0; i < int(cols); ++i) {
            const double dx = double(i - r);
            const double d = std::sqrt(dx * dx + dy * dy);
            // Full strength up to half the radius, then a linear fade to nothing at the radius.
            // For r = 4, distance 2 gives 1, distance 3 gives 0.5 and distance 4 gives 0.
            double f = 2.0 * (1.0 - d / rr);
            if (f <= 0.0)
                continue;  // beyond the radius the sample stays
            if (f > 1.0)
                f = 1.0;
            T s;
            std::memcpy(&s, p + i, sizeof(T));
            // Mixes old sample and value by f and cuts off the fraction: 100 and 200 at f = 0.5
            // give 150. With f held to 0..1 the result lies between the two, so it fits T.
            s = T(int((1.0 - f) * double(s) + f * value));
            std::memcpy(p + i, &s, sizeof(T));
        }
    }
}

// Clamps a marker coordinate into the range where clipping gives the same
// result, so that the rectangle's int fields cannot overflow.
int clamp_coord(ll v, int extent)
{
    return int(std::min<ll>(std::max<ll>(v, -2), ll(extent) + 2));
}

}  // namespace

// Correlates the grey levels of two pictures of equal size and compares the coefficient, from -1
// to 1, with the threshold. Brightness and contrast drop out: samples 0, 10 against 50, 70 give
// exactly 1. Formats that do not convert to grey give false.
bool ZGeneralPixelMap::is_similar(const ZGeneralPixelMap& other, double threshold) const
{
    if (lacks_data(*this) || lacks_data(other))
        return false;
    const ZGeneralPixelMap* a = this;
    const ZGeneralPixelMap* b = &other;
    // Own the converted copies until the function returns; a and b only point at them or at the
    // original maps.
    std::unique_ptr<ZGeneralPixelMap> ga, gb;
    if (a->pixelformat != zpf_y8) {
        ga = grey_copy(*a);
        if (!ga)
            return false;
        a = ga.get();
    }
    if (b->pixelformat != zpf_y8) {
        gb = grey_copy(*b);
        if (!gb)
            return false;
        b = gb.get();
    }
    if (a->width != b->width || a->height != b->height)
        return false;
    const ll n = ll(a->width) * a->height;
    // Two empty maps of equal size count as similar, and the divisions by n below are avoided.
    if (n <= 0)
        return true;
    const int w = a->width, h = a->height;

    // The means need a pass of their own, because the second pass sums deviations from them.
    double s1 = 0.0, s2 = 0.0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p1 = a->inq_row(y);
        const unsigned char* p2 = b->inq_row(y);
        for (int x = 0; x < w; ++x) {
            s1 += p1[x];
            s2 += p2[x];
        }
    }
    const double N = double(n);
    const double m1 = s1 / N;
    const double m2 = s2 / N;

    double s11 = 0.0, s22 = 0.0, s12 = 0.0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p1 = a->inq_row(y);
        const unsigned char* p2 = b->inq_row(y);
        for (int x = 0; x < w; ++x) {
            const double d1 = p1[x] - m1;
            const double d2 = p2[x] - m2;
            s11 += d1 * d1;
            s22 += d2 * d2;
            s12 += d1 * d2;
        }
    }
    // A picture of one single grey level has no deviation and would make the divisor zero. The
    // answer is then false, even for two equal flat pictures.
    if (s11 == 0.0 || s22 == 0.0)
        return false;
    const double r = (s12 / N) / (std::sqrt(s22 / N) * std::sqrt(s11 / N));
    return threshold <= r;
}

// The box includes left and top and excludes right and bottom: counting pixels at (3, 2) and (7,
// 5) give 3, 2 to 8, 6. No counting pixel gives a default rectangle.
ZIntRect ZGeneralPixelMap::inq_opaque_box(double threshold) const
{
    if (width <= 0 || height <= 0 || data == nullptr || bytes_per_pixel <= 0)
        return ZIntRect();
    // Has to come before the conversion to int, which is undefined for NaN.
    if (std::isnan(threshold)) {
        ZProgramErrorOutput::do_warn("Opaque box threshold is not a number", k_source, 8300);
        return ZIntRect();
    }
    // (int)(threshold * 255), with values past the byte range held where
    // they give the same answer.
    const double scaled = std::min(std::max(threshold * 255.0, -1.0), 256.0);
    // The comparison is strictly greater: 0.5 gives 127, so 128 is the first value that counts. At
    // 1.0 no byte can pass, and at -1 all of them do.
    const int t = int(scaled);
    // bgra8 is judged by its alpha; every other format by the first byte of each pixel.
    const int at = pixelformat == zpf_bgra8 ? 3 : 0;
    const int bpp = bytes_per_pixel;
    auto counts = [&](int x, int y) { return int(inq_row(y)[ll(x) * bpp + at]) > t; };
    auto row_counts = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (counts(x, y))
                return true;
        return false;
    };

    int top = 0;
    while (top < height && !row_counts(top))
        ++top;
    if (top == height)
        return ZIntRect();
    int last = height - 1;
    // Needs no test for failure, since row top is known to hold a counting pixel.
    while (last > top && !row_counts(last))
        --last;
    const int bottom = last + 1;

    // Left and right go row by row (memory order); each row is read only
    // up to the best column found so far, which gives the same columns as
    // scanning column by column.
    int left = width;
    for (int y = top; y < bottom && left > 0; ++y)
        for (int x = 0; x < left; ++x)
            if (counts(x, y)) {
                left = x;
                break;
            }
    // Column left holds a counting pixel, so the search for the right edge need not look at or
    // before it.
    int last_col = left;
    for (int y = top; y < bottom && last_col < width - 1; ++y)
        for (int x = width - 1; x > last_col; --x)
            if (counts(x, y)) {
                last_col = x;
                break;
            }
    const int right = last_col + 1;
    return ZIntRect(ZIntVector2(left, top), ZIntVector2(right, bottom));
}

// Adds factor / 255 of the other map to this one. The other map may be larger; only its top left
// part of this map's size is read.
void ZGeneralPixelMap::add_scaled(const ZGeneralPixelMap* other, int factor)
{
    if (pixelformat != zpf_y8 || width <= 0 || height <= 0 || data == nullptr)
        return;
    if (other == nullptr) {
        ZProgramErrorOutput::do_warn("No pixel map to add", k_source, 8310);
        return;
    }
    if (other->pixelformat != zpf_y8 || other->data == nullptr || other->width < width ||
        other->height < height) {
        ZProgramErrorOutput::do_warn("Added pixel map is not a grey map of this size", k_source,
                                     8311);
        return;
    }
    for (int y = 0; y < height; ++y) {
        unsigned char* d = inq_row(y);
        const unsigned char* s = other->inq_row(y);
        for (int x = 0; x < width; ++x) {
            // Widened first, as a large factor times 255 can exceed an int. The division truncates
            // toward zero, also for negative factors.
            const ll q = ll(factor) * s[x] / 255;
            // The sum wraps at 256 and is not clamped: 200 plus 100 is stored as 44, and 50 minus
            // 100 as 206.
            d[x] = (unsigned char)((ll(d[x]) + q) & 0xFF);
        }
    }
}

// Points are x, y pairs, and an odd last value is ignored. Each marker is a square reaching h to
// either side of its point; size 5 gives h = 3.
void ZGeneralPixelMap::draw_points(ZIntVector points, Z8_Pixel_tag colour, int size)
{
    const int n = points.inq_size() / 2;
    if (n <= 0)
        return;
    const ll h = (ll(size) + 1) / 2;
    if (h <= 0)
        return;  // markers without pixels
    const int a = colour.alpha;
    // The outline fades faster than the colour: alpha 255 gives 255, 200 gives 35, and 191 or less
    // gives 0.
    const Z8_Pixel_tag outline(0, 0, 0, (uint8_t)std::max(0, 4 * a - 765));
    for (int i = 0; i < n; ++i) {
        // Drops the low eight bits of the coordinate, so 2600 becomes 10.
        const ll px = points[2 * i] >> 8;
        const ll py = points[2 * i + 1] >> 8;
        ll l = px - h, t = py - h, r = px + h, b = py + h;
        // Captures the edges by reference, so the second call sees them after they have moved
        // inward.
        auto rect = [&]() {
            return ZIntRect(ZIntVector2(clamp_coord(l, width), clamp_coord(t, height)),
                            ZIntVector2(clamp_coord(r, width), clamp_coord(b, height)));
        };
        // True from h = 2 on. At h = 1 the square is two wide, and taking one off each side would
        // leave nothing for the colour. The outline is painted as a full square first, so the
        // colour must follow to cover its middle.
        if (2 * h >= 3) {
            paint_rect(outline, rect());
            ++l;
            ++t;
            --r;
            --b;
        }
        paint_rect(colour, rect());
    }
}

// Does nothing unless the map is y8. Warning 8320 reports a rectangle outside the map and 8321 a
// radius of 0.
void ZGeneralPixelMap::soft_circle8(unsigned char value, const ZIntRect& rect)
{
    soft_disc<uint8_t>(*this, zpf_y8, double(value), rect, 8320);
}

// Counterpart for y16 maps, with the warnings 8330 and 8331.
void ZGeneralPixelMap::soft_circle16(unsigned short value, const ZIntRect& rect)
{
    soft_disc<uint16_t>(*this, zpf_y16, double(value), rect, 8330);
}
