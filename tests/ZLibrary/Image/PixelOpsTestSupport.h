// Helpers for the tests of in-place pixel-map operations: run one operation
// on an owning map, on a wrap of foreign memory with a wider stride, and on
// a sub-rectangle wrap of a larger map, and check both the result and that
// nothing outside the map's own pixels was touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace opstest {

using imgtest::Pic;
using imgtest::Px;

typedef std::function<void(ZGeneralPixelMap&)> Op;

const unsigned char k_pad = 0xEE;
const unsigned char k_frame = 0xA5;

// True when every byte of p[0..n) equals v.
inline bool all_bytes(const unsigned char* p, std::size_t n, unsigned char v)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != v)
            return false;
    return true;
}

// Runs op on the three layouts of the same picture and expects the same
// result on each; the padding of the strided wrap and the frame around the
// sub-rectangle wrap must stay as they were.
inline void expect_on_layouts(zpixelformat_t f, Pic const& input, Op const& op,
                              Pic const& expected)
{
    {
        SCOPED_TRACE("owning map");
        ZGeneralPixelMap m = imgtest::make_map(f, input);
        op(m);
        EXPECT_TRUE(imgtest::matches(m, expected));
    }
    {
        SCOPED_TRACE("wrap with a wider stride");
        std::vector<unsigned char> storage;
        ZGeneralPixelMap m = imgtest::make_strided(f, input, storage, 7, k_pad);
        op(m);
        EXPECT_TRUE(imgtest::matches(m, expected));
        const int row = m.inq_row_bytes();
        for (int y = 0; y < m.height; ++y)
            EXPECT_TRUE(all_bytes(m.inq_row(y) + row, 7, k_pad)) << "padding of row " << y;
        EXPECT_EQ(storage.back(), k_pad);
    }
    {
        SCOPED_TRACE("sub-rectangle wrap");
        const int h = int(input.size());
        const int w = h > 0 ? int(input[0].size()) : 0;
        ZGeneralPixelMap parent(w + 3, h + 2, f);
        const std::size_t total = std::size_t(parent.bytes_per_row) * std::size_t(parent.height);
        std::memset(parent.data, k_frame, total);
        ZGeneralPixelMap inner(&parent, ZIntRect(ZIntVector2(2, 1), w, h));
        imgtest::fill_from(inner, input);
        op(inner);
        EXPECT_TRUE(imgtest::matches(inner, expected));
        const int bpp = parent.bytes_per_pixel;
        for (int y = 0; y < parent.height; ++y)
            for (int x = 0; x < parent.width; ++x) {
                if (x >= 2 && x < 2 + w && y >= 1 && y < 1 + h)
                    continue;
                EXPECT_TRUE(all_bytes(parent.inq_pixel(x, y), std::size_t(bpp), k_frame))
                    << "frame pixel " << x << "," << y;
            }
    }
}

// A picture of w x h pixels of format f with distinct, deterministic samples.
inline Pic pattern(zpixelformat_t f, int w, int h, unsigned seed = 1)
{
    const int n = imgtest::sample_count(f);
    const int sb = imgtest::sample_bytes(f);
    const uint64_t mask = sb >= 8 ? ~uint64_t(0) : ((uint64_t(1) << (8 * sb)) - 1);
    uint64_t state = seed * 2654435761u + 12345u;
    Pic p;
    for (int r = 0; r < h; ++r) {
        std::vector<Px> row;
        for (int x = 0; x < w; ++x) {
            Px px;
            for (int i = 0; i < n; ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                px.push_back((state >> 17) & mask);
            }
            row.push_back(px);
        }
        p.push_back(row);
    }
    return p;
}

// The map's pixel bytes as an OpenCV matrix of bytes_per_pixel channels,
// one matrix row per map row (map row 0 first, so the matrix shows the
// picture upside down). The matrix shares the map's memory.
inline cv::Mat as_mat(ZGeneralPixelMap& m)
{
    return cv::Mat(m.height, m.width, CV_8UC(m.bytes_per_pixel), m.data,
                   std::size_t(m.bytes_per_row));
}

// Byte-for-byte equality of a map and an OpenCV matrix of the same shape.
inline ::testing::AssertionResult same_bytes(ZGeneralPixelMap& m, cv::Mat const& ref)
{
    if (ref.rows != m.height || ref.cols != m.width ||
        int(ref.elemSize()) != m.bytes_per_pixel)
        return ::testing::AssertionFailure()
               << "shape " << m.width << "x" << m.height << " against " << ref.cols << "x"
               << ref.rows;
    const std::size_t n = std::size_t(m.inq_row_bytes());
    for (int y = 0; y < m.height; ++y)
        if (std::memcmp(m.inq_row(y), ref.ptr(y), n) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

}  // namespace opstest
