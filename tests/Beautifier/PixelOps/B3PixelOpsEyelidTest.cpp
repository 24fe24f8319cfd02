// The warm eyelid shade against a numpy reference of its formula
// (eyelid_reference.py), byte for byte, at 8 and 16 bits: full and partial
// strengths, a negative one (held to the sample range), a lid of strength
// 0 left alone, masks placed by their offsets, rectangles reaching past
// the map and masks that cover only part of their rectangle.
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Lid
{
    int mask_width, mask_height;
    ZIntRect rect;
    ZIntVector2 offset;
};

struct EyelidCase
{
    const char* what;
    bool wide;
    int width, height;
    double strength[2];
    Lid lid[2];
};

const EyelidCase k_cases[] = {
    {"full shade, both lids", false, 9, 7, {1.0, 1.0},
     {{5, 4, ZIntRect(ZIntVector2(1, 1), ZIntVector2(6, 5)), ZIntVector2(1, 1)}, {4, 3, ZIntRect(ZIntVector2(5, 3), ZIntVector2(9, 6)), ZIntVector2(5, 3)}}},
    {"partial strengths", false, 9, 7, {0.5, 0.3},
     {{9, 7, ZIntRect(ZIntVector2(0, 0), ZIntVector2(9, 7)), ZIntVector2(0, 0)}, {6, 6, ZIntRect(ZIntVector2(2, 0), ZIntVector2(8, 6)), ZIntVector2(2, 0)}}},
    {"lid 1 of strength 0", false, 8, 6, {0.75, 0.0},
     {{8, 6, ZIntRect(ZIntVector2(0, 0), ZIntVector2(8, 6)), ZIntVector2(0, 0)}, {8, 6, ZIntRect(ZIntVector2(0, 0), ZIntVector2(8, 6)), ZIntVector2(0, 0)}}},
    {"rectangles past the map, masks smaller", false, 8, 6, {0.9, 0.6},
     {{3, 3, ZIntRect(ZIntVector2(-2, -2), ZIntVector2(5, 4)), ZIntVector2(0, 0)}, {5, 2, ZIntRect(ZIntVector2(4, 3), ZIntVector2(12, 9)), ZIntVector2(6, 4)}}},
    {"negative strength", false, 7, 5, {-0.4, 0.2},
     {{7, 5, ZIntRect(ZIntVector2(0, 0), ZIntVector2(7, 5)), ZIntVector2(0, 0)}, {4, 4, ZIntRect(ZIntVector2(3, 1), ZIntVector2(7, 5)), ZIntVector2(3, 1)}}},
    {"16 bits, full shade", true, 9, 7, {1.0, 1.0},
     {{5, 4, ZIntRect(ZIntVector2(1, 1), ZIntVector2(6, 5)), ZIntVector2(1, 1)}, {4, 3, ZIntRect(ZIntVector2(5, 3), ZIntVector2(9, 6)), ZIntVector2(5, 3)}}},
    {"16 bits, partial and past the map", true, 8, 6, {0.45, 0.8},
     {{3, 3, ZIntRect(ZIntVector2(-2, -2), ZIntVector2(5, 4)), ZIntVector2(0, 0)}, {5, 2, ZIntRect(ZIntVector2(4, 3), ZIntVector2(12, 9)), ZIntVector2(6, 4)}}},
};

// The case's map and masks: pseudo-random samples, one mask of each lid
// holding 0 and 255 among its values (full and no shade).
void make(const EyelidCase& c, unsigned seed, ZGeneralPixelMap* map, ZGeneralPixelMap masks[2])
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(0, c.wide ? 65535 : 255), byte(0, 255);
    *map = ZGeneralPixelMap(c.width, c.height, c.wide ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < 4 * c.width; ++x) {
            const int v = sample(random);
            if (c.wide)
                map->inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(v);
            else
                map->inq_row(y)[x] = static_cast<unsigned char>(v);
        }
    for (int k = 0; k < 2; ++k) {
        masks[k] = ZGeneralPixelMap(c.lid[k].mask_width, c.lid[k].mask_height, zpf_y8);
        for (int y = 0; y < c.lid[k].mask_height; ++y)
            for (int x = 0; x < c.lid[k].mask_width; ++x)
                masks[k].inq_row(y)[x] = static_cast<unsigned char>(byte(random));
        masks[k].inq_row(0)[0] = 0;
        masks[k].inq_row(c.lid[k].mask_height - 1)[c.lid[k].mask_width - 1] = 255;
    }
}

void append_map(std::vector<unsigned char>* out, const ZGeneralPixelMap& m, int row_bytes)
{
    for (int y = 0; y < m.inq_height(); ++y)
        out->insert(out->end(), m.inq_row(y), m.inq_row(y) + row_bytes);
}

int pixel_bytes(const EyelidCase& c)
{
    return 4 * c.width * (c.wide ? 2 : 1);
}

}  // namespace

TEST(B3PixelOpsEyelid, MatchesTheNumpyFormula)
{
    const int n = int(sizeof(k_cases) / sizeof(k_cases[0]));
    std::vector<unsigned char> input;
    imagingtest::append_i32(&input, n);
    std::vector<std::vector<unsigned char>> before(static_cast<std::size_t>(n)), after(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const EyelidCase& c = k_cases[i];
        ZGeneralPixelMap map, masks[2];
        make(c, 1000u + unsigned(i), &map, masks);
        imagingtest::append_i32(&input, c.wide ? 1 : 0);
        imagingtest::append_i32(&input, c.width);
        imagingtest::append_i32(&input, c.height);
        imagingtest::append_f64(&input, c.strength[0]);
        imagingtest::append_f64(&input, c.strength[1]);
        for (int k = 0; k < 2; ++k) {
            const Lid& l = c.lid[k];
            for (int v : {l.mask_width, l.mask_height, l.rect.x0, l.rect.y0, l.rect.x1, l.rect.y1, l.offset.x, l.offset.y})
                imagingtest::append_i32(&input, v);
            append_map(&input, masks[k], l.mask_width);
        }
        append_map(&input, map, pixel_bytes(c));
        append_map(&before[std::size_t(i)], map, pixel_bytes(c));
        B3PixelOps ops(false);
        const ZIntRect all(ZIntVector2(0, 0), c.width, c.height);
        ops.add_eyelid(&map, all, all, c.strength[0], c.strength[1], &masks[0], c.lid[0].rect, c.lid[0].offset,
                       &masks[1], c.lid[1].rect, c.lid[1].offset);
        append_map(&after[std::size_t(i)], map, pixel_bytes(c));
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/eyelid_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty() || error != "no Python with numpy", error);
    ASSERT_FALSE(ref.empty()) << error;
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(k_cases[i].what);
        const std::vector<unsigned char>& mine = after[std::size_t(i)];
        ASSERT_LE(at + mine.size(), ref.size());
        const std::vector<unsigned char> theirs(ref.begin() + long(at), ref.begin() + long(at + mine.size()));
        at += mine.size();
        EXPECT_EQ(mine, theirs);
        // The shade did something in every case (and the reference agrees).
        EXPECT_NE(mine, before[std::size_t(i)]);
    }
    EXPECT_EQ(at, ref.size());
}
