// Deterministic pseudo-random content for the pixel-map benchmarks.
#pragma once

#include <cstdint>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

// Fills every byte of every row (row padding included) from the seed.
inline void fill_pattern(ZGeneralPixelMap& m, uint32_t seed)
{
    uint32_t x = seed;
    for (int y = 0; y < m.height; ++y) {
        unsigned char* row = m.inq_row(y);
        for (int i = 0; i < m.inq_row_bytes(); ++i) {
            x = x * 1103515245u + 12345u;
            row[i] = (unsigned char)(x >> 24);
        }
    }
}
