// Helpers shared by the source files of ZGeneralPixelMap: the source name of
// its warnings and the unaligned 16-bit sample access.
//
// For the map's own source files only; not part of the public interface.
#pragma once

#include <cstdint>
#include <cstring>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace ZGeneralPixelMapInternal {

// Source name that every warning of the map carries.
constexpr const char* k_source = "ZGeneralPixelMap";

// One 16-bit sample, read or written at any alignment.
inline uint32_t ld16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void st16(unsigned char* p, uint32_t v)
{
    uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// True when the map has memory and at least one pixel.
inline bool has_rows(const ZGeneralPixelMap* m)
{
    return m->data != nullptr && m->width > 0 && m->height > 0;
}

}  // namespace ZGeneralPixelMapInternal
