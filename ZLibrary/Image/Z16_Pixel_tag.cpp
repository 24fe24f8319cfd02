#include "ZLibrary/Image/Z16_Pixel_tag.h"

#include <type_traits>

// The pixel values must keep the exact layout of the pixels of the maps.
static_assert(sizeof(Z8_Pixel_tag) == 4 && std::is_standard_layout<Z8_Pixel_tag>::value,
              "Z8_Pixel_tag must be four bytes");
static_assert(sizeof(Z16_Pixel_tag) == 8 && std::is_standard_layout<Z16_Pixel_tag>::value,
              "Z16_Pixel_tag must be eight bytes");
