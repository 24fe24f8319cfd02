#include "Beautifier/PixelOps/FindWhitePointPixelOperation.h"

#include "Beautifier/PixelOps/ColourSamples.h"

#include <algorithm>
#include <cstdint>

template <class T>
void FindWhitePointPixelOperation<T>::process_pixel(double w, double, double, double, ZGeneralPixelMap* map, int x,
                                                    int y, int, int, int half_height, Extra extra, int xa, int xb,
                                                    int ya, int yb)
{
    int* record = reinterpret_cast<int*>(extra);
    if (w < 0.3 || !record)
        return;
    const int b = std::max(1, half_height / 8);
    const long long c0 = std::max<long long>((long long)x - b, xa), c1 = std::min<long long>((long long)x + b, (long long)xb - 1);
    const long long r0 = std::max<long long>((long long)y - b, ya), r1 = std::min<long long>((long long)y + b, (long long)yb - 1);
    if (c0 > c1 || r0 > r1)
        return;
    std::int64_t sum[3] = {0, 0, 0};
    for (long long r = r0; r <= r1; ++r)
        for (long long c = c0; c <= c1; ++c) {
            const unsigned char* p = map->inq_pixel(int(c), int(r));
            for (int k = 0; k < 3; ++k)
                sum[k] += ColourSamples<T>::read(p, k);
        }
    const std::int64_t count = (c1 - c0 + 1) * (r1 - r0 + 1);
    int mean[3];
    for (int k = 0; k < 3; ++k)
        mean[k] = int(sum[k] / count);
    const int score = mean[0] + mean[1] + mean[2];
    if (score > record[3]) {
        record[0] = mean[0];
        record[1] = mean[1];
        record[2] = mean[2];
        record[3] = score;
    }
}

template class FindWhitePointPixelOperation<unsigned char>;
template class FindWhitePointPixelOperation<unsigned short>;
