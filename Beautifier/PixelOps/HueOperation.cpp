#include "Beautifier/PixelOps/HueOperation.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <class Tag>
void HueOperation<Tag>::process_pixel(double w, double, double, double p1, ZGeneralPixelMap* map, int x, int y,
                                      int, int, int, Extra, int, int, int, int)
{
    unsigned char* p = map->inq_pixel(x, y);
    const double k = p[1] / 128.0;
    const double f = k < 1.0 ? k * w : w;
    const double shift = f * p1;
    if (std::isnan(shift))
        return;
    const double limit = double(1 << 30);
    const std::int64_t steps = std::int64_t(s_truncate_blend(std::min(limit, std::max(-limit, shift))));
    // For shifts down to -252 the sum is not negative and this is its plain
    // remainder; the outer step keeps larger turns on the circle too.
    const std::int64_t h = ((std::int64_t(p[0]) + steps + 252) % 252 + 252) % 252;
    p[0] = static_cast<unsigned char>(h);
}

template class HueOperation<Z8_PixelHSV_tag>;
template class HueOperation<Z16_PixelHSV_tag>;
