/*
 * Turns an image's bytes into pairs of value and count, and writes such pairs back as one flat
 * stretch of bytes. Both directions treat the image as a single run of memory, so the split into
 * layers is lost and decompress gives one layer whatever went in. Nothing is kept between calls.
 */
#include "HLXVisionLib/Image/VImageRunLengthCompressor.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace HLXVisionLib {

VImage VImageRunLengthCompressor::compress(const VImage& image)
{
    const unsigned char* p = image.inq_data_ptr();
    const size_t n = image.inq_no_elements();
    std::vector<unsigned char> pairs;
    if (n > 0 && p != nullptr) {
        unsigned char value = p[0];
        unsigned int run = 1;
        for (size_t i = 1; i < n; ++i) {
            if (p[i] == value) {
                // run is 254 before this element, so the element fills the pair to 255, the most a
                // byte holds. run = 0 then marks it as already written: 256 equal bytes give (v,
                // 255) and (v, 1).
                if (run == 254) {
                    pairs.push_back(value);
                    pairs.push_back(255);
                    run = 0;
                } else {
                    ++run;
                }
            } else {
                // run is 0 here when a full pair has just taken the last element; without the test
                // a pair of length 0 would follow.
                if (run != 0) {
                    pairs.push_back(value);
                    pairs.push_back(static_cast<unsigned char>(run));
                }
                value = p[i];
                run = 1;
            }
        }
        if (run != 0) {
            pairs.push_back(value);
            pairs.push_back(static_cast<unsigned char>(run));
        }
    }
    if (pairs.empty()) {
        VImage out;
        out.set_color_type(VImage::COLOR_GRAY);
        return out;
    }
    VImage out(pairs.data(), static_cast<unsigned int>(pairs.size()), 1, 1);
    out.set_color_type(VImage::COLOR_GRAY);
    return out;
}

VImage VImageRunLengthCompressor::decompress(const VImage& data, int w, int h)
{
    if (w <= 0 || h <= 0)
        return VImage();
    // Multiplied in 64 bits, so that two large ints cannot wrap round and pass the limit below.
    const unsigned long long total = static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
    if (total > 2147483647ULL) {
        VWarn("VImageRunLengthCompressor::decompress -- the size is too large for an image\n");
        return VImage();
    }
    VImage out(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    out.set_color_type(VImage::COLOR_GRAY);
    unsigned char* dst = out.inq_data_ptr();
    const unsigned char* src = data.inq_data_ptr();
    const size_t bytes = data.inq_no_elements();
    size_t pos = 0;
    for (size_t k = 0; k + 1 < bytes && pos < total; k += 2) {
        const size_t run = std::min<size_t>(src[k + 1], static_cast<size_t>(total - pos));
        std::memset(dst + pos, src[k], run);
        pos += run;
    }
    return out;
}

}  // namespace HLXVisionLib
