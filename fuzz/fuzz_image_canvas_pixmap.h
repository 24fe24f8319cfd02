// Feeds arbitrary bytes to the picture item's conversion of rendered maps:
// the first bytes choose a pixel format (the ten formats and two values
// outside them), a width and height up to 40, the padding after each row
// and whether the stride is cut short; the rest fills the pixels. The map
// wraps a buffer that ends right after the last row's pixels, so a read past
// any row's pixels there leaves the allocation. A map with a short stride or
// an unknown format gives no image; any other gives an image of its size,
// an 8-bit map has its rows reversed in place, and no padding byte is ever
// written. Shared by the libFuzzer harness and the regression test over its
// corpus; any inconsistency aborts.
#pragma once

#include "Source/Canvas/KYBodyImageCanvas.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "fuzz/fuzz_support.h"

#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

inline void fuzz_image_canvas_pixmap_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_image_canvas_pixmap_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    if (size < 5 || size > (1u << 16))
        return;
    const int format = data[0] % 12;
    const int w = data[1] % 41, h = data[2] % 41, padding = data[3] % 8;
    const bool short_stride = (data[4] & 1) != 0;
    const uint8_t* fill = data + 5;
    const size_t fill_size = size - 5;

    const bool known = format <= 9;
    const int bpp = known ? ZGeneralPixelMap::inq_bytes_per_pixel(zpixelformat_t(format)) : 4;
    const int row = w * bpp;
    const int stride = short_stride ? std::max(0, row - 1) : row + padding;
    const size_t bytes = h > 0 ? size_t(h - 1) * size_t(stride) + size_t(row) : 0;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[std::max<size_t>(bytes, 1)]);
    std::memset(buffer.get(), 0xEE, std::max<size_t>(bytes, 1));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < row; ++i)
            buffer[size_t(y) * size_t(stride) + size_t(i)] =
                fill_size > 0 ? fill[(size_t(y) * size_t(row) + size_t(i)) % fill_size] : uint8_t(i);
    const std::vector<unsigned char> before(buffer.get(), buffer.get() + bytes);

    ZGeneralPixelMap map;
    map.wrap(w, h, buffer.get(), stride, zpixelformat_t(format), false);

    const QImage img = KYBodyImageCanvas::display_image(&map);
    const bool showable = known && w > 0 && h > 0 && !short_stride;
    check(img.isNull() == !showable);
    if (!showable) {
        // Refused: not a byte touched.
        check(bytes == 0 || std::memcmp(buffer.get(), before.data(), bytes) == 0);
        return;
    }
    check(img.width() == w && img.height() == h);
    check(img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32_Premultiplied);
    const bool eight_bit = format == zpf_y8 || format == zpf_bgra8 || format == zpf_bgrx8;
    for (int y = 0; y < h; ++y) {
        // An 8-bit map has its rows reversed; any other keeps them.
        const int from = eight_bit ? h - 1 - y : y;
        check(std::memcmp(buffer.get() + size_t(y) * size_t(stride), before.data() + size_t(from) * size_t(stride),
                          size_t(row)) == 0);
        if (y + 1 < h)
            for (int k = 0; k < padding; ++k)
                check(buffer[size_t(y) * size_t(stride) + size_t(row) + size_t(k)] == 0xEE);
    }
}
