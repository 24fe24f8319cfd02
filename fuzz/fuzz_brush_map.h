// Feeds arbitrary bytes to the brush drawable: the first bytes choose the
// map's size (1 to 48 each way), a stored mask's region (its corner may lie
// off the map, by whole or quarter pixels, and its size up to 63 each way)
// and whether the rest also makes a matrix of the map's shape or of another
// one; then dabs of any radius and softness (also not numbers and far off
// the map). The stored mask read back gives the map its bytes inside the
// map and 0 elsewhere, the painted rectangle stays inside the map, the byte
// mask read out reads back to the same bytes, a matrix of another shape
// changes nothing, and every dab's footprint holds the bytes the dab left.
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "Source/Canvas/VQBrushDraw.h"
#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Geometry/VRect.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

inline void fuzz_brush_map_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_brush_map_detail {

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool left() const { return at < size; }
};

// A value of a dab from one byte: ordinary values mostly, and now and then
// one that is not a number, infinite, negative or huge.
inline double odd_value(uint8_t b, double scale)
{
    switch (b) {
    case 250: return std::numeric_limits<double>::quiet_NaN();
    case 251: return std::numeric_limits<double>::infinity();
    case 252: return -std::numeric_limits<double>::infinity();
    case 253: return -3.5;
    case 254: return 1e12;
    case 255: return 0.0;
    default: return b * scale;
    }
}

inline int byte_at(const VQBrushDraw& b, int x, int y)
{
    return b.image.constScanLine(y)[x];
}

inline void check_rectangle_inside(const VQBrushDraw& b)
{
    if (b.inq_painted_rect_empty())
        return;
    fuzz_support::check(b.brushed_min_x >= 0 && b.brushed_min_y >= 0);
    fuzz_support::check(b.brushed_max_x < b.image.width() && b.brushed_max_y < b.image.height());
}

inline void check_round_trip(VQBrushDraw& b)
{
    const int W = b.image.width(), H = b.image.height();
    const HLXVisionLib::VCharCompressedArray out = b.inq_char_compressed_brush_map();
    VQBrushDraw again(W, H, QColor(0, 0, 255), nullptr);
    again.set_brush_map(out);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = !b.inq_painted_rect_empty() && x >= b.brushed_min_x && x <= b.brushed_max_x &&
                                y >= b.brushed_min_y && y <= b.brushed_max_y;
            fuzz_support::check(byte_at(again, x, y) == (inside ? byte_at(b, x, y) : 0));
        }
}

}  // namespace fuzz_brush_map_detail

inline void fuzz_brush_map_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_brush_map_detail;
    using HLXVisionLib::VPoint2D;
    using HLXVisionLib::VRect;
    Reader in{data, size};
    const int W = 1 + in.next() % 48, H = 1 + in.next() % 48;
    // The stored mask: its corner from -32 to 31 in quarter pixels when the
    // high bit is set, its size up to 63 x 63, its bytes from the input.
    const uint8_t corner_x = in.next(), corner_y = in.next();
    const double mx = (corner_x & 0x80) ? (static_cast<int>(corner_x & 0x7f) - 64) / 4.0
                                        : static_cast<int>(corner_x & 0x7f) - 32;
    const double my = (corner_y & 0x80) ? (static_cast<int>(corner_y & 0x7f) - 64) / 4.0
                                        : static_cast<int>(corner_y & 0x7f) - 32;
    const unsigned int mw = in.next() % 64, mh = in.next() % 64;
    HLXVisionLib::VImage crop;
    if (mw > 0 && mh > 0) {
        crop = HLXVisionLib::VImage(mh, mw);
        for (unsigned int i = 0; i < mw * mh; ++i)
            crop.inq_data_ptr()[i] = in.next();
    }
    const VRect roi(VPoint2D(mx, my), VPoint2D(mx + (crop.inq_no_cols()), my + (crop.inq_no_rows())));
    const HLXVisionLib::VCharCompressedArray stored(crop, roi, VRect::image_rect(W, H));

    VQBrushDraw brush(W, H, QColor(255, 0, 0), nullptr);
    brush.set_brush_map(stored);
    check_rectangle_inside(brush);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = !brush.inq_painted_rect_empty() && x >= brush.brushed_min_x &&
                                x <= brush.brushed_max_x && y >= brush.brushed_min_y && y <= brush.brushed_max_y;
            const int want = inside ? stored.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0u) : 0;
            fuzz_support::check(byte_at(brush, x, y) == want);
        }
    check_round_trip(brush);

    // A matrix, of the map's shape or one row or column off.
    const uint8_t shape = in.next();
    const unsigned int rows = static_cast<unsigned int>(H + (shape % 3 == 1 ? 1 : 0));
    const unsigned int cols = static_cast<unsigned int>(W + (shape % 3 == 2 ? 1 : 0));
    HLXVisionLib::VArray values(rows, cols);
    for (unsigned int r = 0; r < rows && in.left(); ++r)
        for (unsigned int c = 0; c < cols && in.left(); c += 7)
            *values.inq_data_ptr(r, c) = odd_value(in.next(), 1.0 / 200.0);
    const QImage before = brush.image.copy();
    brush.set_brush_map(values);
    if (shape % 3 != 0) {
        for (int y = 0; y < H; ++y)
            fuzz_support::check(std::memcmp(before.constScanLine(y), brush.image.constScanLine(y), W) == 0);
    }
    check_rectangle_inside(brush);

    // Dabs.
    while (in.left()) {
        brush.set_brush_radius(odd_value(in.next(), 0.25));
        brush.set_brush_softness(odd_value(in.next(), 1.0 / 200.0));
        const double px = odd_value(in.next(), 0.5) - 16.0, py = odd_value(in.next(), 0.5) - 16.0;
        const double softness = brush.inq_brush_softness();
        fuzz_support::check(softness >= 0.0 && softness <= 1.0);
        const QImage old = brush.image.copy();
        const HLXVisionLib::VCharCompressedArray foot = brush.draw_at_point(QPointF(px, py));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int now = byte_at(brush, x, y), was = old.constScanLine(y)[x];
                const int f = foot.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0u);
                // A written pixel is in the footprint with its new value and
                // never went down; others are 0 there and unchanged.
                fuzz_support::check(now >= was);
                fuzz_support::check(f == 0 ? now == was || now == 0 : f == now);
            }
        check_rectangle_inside(brush);
    }
    check_round_trip(brush);
}
