/*
 * Complements samples in place, row by row, taking 8-bit formats as single bytes and 16-bit
 * formats as two-byte words.
 */
#include "ZLibrary/Image/ZGeneralPixelOpInvertValues.h"

#include <cstdint>
#include <cstring>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

bool ZGeneralPixelOpInvertValues::inq_can_transform(const ZGeneralPixelMap* map) const
{
    if (map == nullptr)
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    return f == zpf_y8 || f == zpf_y16 || f == zpf_bgra8 || f == zpf_bgra16;
}

void ZGeneralPixelOpInvertValues::transform(ZGeneralPixelMap* map)
{
    // The format check comes first because it also rejects a null map, which inq_is_empty() could
    // not be called on.
    if (!inq_can_transform(map) || map->inq_is_empty())
        return;
    const int height = map->inq_height();
    const zpixelformat_t f = map->inq_pixelformat();
    // The meaningful bytes of a row; the padding of a wider stride belongs
    // to whoever owns the memory.
    const int row_bytes = map->inq_row_bytes();
    if (f == zpf_y8 || f == zpf_bgra8) {
        for (int y = 0; y < height; ++y) {
            unsigned char* p = map->inq_row(y);
            for (int i = 0; i < row_bytes; ++i)
                p[i] = static_cast<unsigned char>(255 - p[i]);
        }
    } else {
        // A zpf_bgra16 row of 3 pixels has 24 meaningful bytes and so 12 samples.
        const int n = row_bytes / 2;
        for (int y = 0; y < height; ++y) {
            unsigned char* p = map->inq_row(y);
            for (int i = 0; i < n; ++i) {
                uint16_t v;
                // Copying through a local avoids any need for the row to be aligned for uint16_t.
                std::memcpy(&v, p + 2 * i, 2);
                v = static_cast<uint16_t>(65535 - v);
                std::memcpy(p + 2 * i, &v, 2);
            }
        }
    }
}
