// Pictures, masks and map helpers shared by the blur tests.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace blurtest {

using imagingtest::bytes_of;

// A sample picture as zpf_bgra8, map row y holding picture row y; the
// alpha byte carries a pattern that the blurs must leave alone. False when
// the picture cannot be read.
inline bool load_bgra8(const std::string& folder, const char* name, ZGeneralPixelMap* out)
{
    if (folder.empty())
        return false;
    const cv::Mat bgr = cv::imread(folder + "/" + name, cv::IMREAD_COLOR);
    if (bgr.empty())
        return false;
    *out = ZGeneralPixelMap(bgr.cols, bgr.rows, zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            unsigned char* q = out->inq_pixel(x, y);
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
        }
    return true;
}

// The map in another format (copy_rect's conversions: x 257 to 16 bits,
// (25 B + 154 G + 77 R) >> 8 to grey).
inline ZGeneralPixelMap converted(const ZGeneralPixelMap& map, zpixelformat_t format)
{
    return ZGeneralPixelMap(map, format);
}

// An owned copy of a rectangle of the map.
inline ZGeneralPixelMap crop(const ZGeneralPixelMap& map, int x, int y, int w, int h)
{
    return ZGeneralPixelMap(map, ZIntRect(ZIntVector2(x, y), w, h));
}

// Adds low-order noise to a 16-bit map so that the low byte matters.
inline void add_low_bits(ZGeneralPixelMap* map, unsigned seed)
{
    const int spp = map->inq_samples_per_pixel();
    for (int y = 0; y < map->inq_height(); ++y) {
        std::uint16_t* row = map->inq_row_as<std::uint16_t>(y);
        for (int i = 0; i < map->inq_width() * spp; ++i) {
            const unsigned n = (seed * 2654435761u + unsigned(y) * 40503u + unsigned(i) * 9973u) >> 24;
            row[i] = static_cast<std::uint16_t>(std::min(65535u, unsigned(row[i]) + n % 200));
        }
    }
}

enum mask_kind_t { mk_disc, mk_zero, mk_full, mk_speck, mk_stripes };

// A one-sample mask (zpf_y8 or zpf_y16 by bytes): a soft disc with a hole,
// nothing, everything, one isolated pixel, or vertical stripes of levels.
inline ZGeneralPixelMap make_mask(int w, int h, int bytes, mask_kind_t kind)
{
    ZGeneralPixelMap m(w, h, ZGeneralPixelMap::y_pixelformat(bytes));
    const double cx = w * 0.45, cy = h * 0.55, r = std::min(w, h) * 0.35;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            switch (kind) {
            case mk_disc: {
                const double d = std::hypot(x - cx, y - cy);
                v = d < r * 0.25 ? 0 : d < r ? 255 : d < r * 1.4 ? int(255 * (r * 1.4 - d) / (r * 0.4)) : 0;
                break;
            }
            case mk_zero:
                v = 0;
                break;
            case mk_full:
                v = 255;
                break;
            case mk_speck:
                v = (x == w / 2 && y == h / 3) ? 200 : 0;
                break;
            case mk_stripes:
                v = (x / 6) % 3 == 0 ? 0 : (x / 6) % 3 == 1 ? 128 : 255;
                break;
            }
            if (bytes == 2)
                m.inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(v * 257);
            else
                m.inq_row(y)[x] = static_cast<unsigned char>(v);
        }
    return m;
}

// A map of the format filled with one value per sample, alpha included.
inline ZGeneralPixelMap constant_map(int w, int h, zpixelformat_t format, int value)
{
    ZGeneralPixelMap m(w, h, format);
    const int spp = m.inq_samples_per_pixel();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * spp; ++i) {
            if (m.inq_bytes_per_sample() == 2)
                m.inq_row_as<std::uint16_t>(y)[i] = static_cast<std::uint16_t>(value);
            else
                m.inq_row(y)[i] = static_cast<unsigned char>(value);
        }
    return m;
}

// Sample i of pixel (x, y), 8 or 16 bits.
inline int sample(const ZGeneralPixelMap& m, int x, int y, int i)
{
    const int spp = m.inq_samples_per_pixel();
    if (m.inq_bytes_per_sample() == 2)
        return m.inq_row_as<std::uint16_t>(y)[x * spp + i];
    return m.inq_row(y)[x * spp + i];
}

// Each of our outputs against its stretch of the reference's bytes, which
// hold all cases one after another: the count of differing bytes is 0 for
// every case, and the reference holds nothing more. describe(i) names
// case i in a failure.
inline void expect_equal_to_reference(const std::vector<std::vector<unsigned char>>& ours,
                                      const std::vector<unsigned char>& ref,
                                      const std::function<std::string(std::size_t)>& describe)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(pos + ours[i].size(), ref.size()) << describe(i);
        std::size_t differing = 0;
        for (std::size_t k = 0; k < ours[i].size(); ++k)
            differing += ref[pos + k] != ours[i][k];
        EXPECT_EQ(differing, 0u) << describe(i);
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

}  // namespace blurtest
