// A photograph for the image benchmarks: smooth colour gradients with a fine
// deterministic texture, so that JPEG coding has real work at every scale.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

inline cv::Mat textured_photo(int height, int width)
{
    cv::Mat picture(height, width, CV_8UC3);
    unsigned s = 7;
    for (int r = 0; r < height; ++r) {
        uint8_t* p = picture.ptr<uint8_t>(r);
        for (int x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345u;
            const int noise = int((s >> 27) & 15) - 8;
            p[3 * x + 0] = static_cast<uint8_t>(((x + r) * 127 / (width + height) + 64 + noise) & 0xFF);
            p[3 * x + 1] = static_cast<uint8_t>((r * 255 / height + noise) & 0xFF);
            p[3 * x + 2] = static_cast<uint8_t>((x * 255 / width + noise) & 0xFF);
        }
    }
    return picture;
}
