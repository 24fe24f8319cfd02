// Depth and channel conversions, flips, turns, EXIF orientation, crop and
// borders of the general pixel map.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/PixelOpsTestSupport.h"

using imgtest::Pic;
using imgtest::grey;
using imgtest::make_map;
using imgtest::matches;

namespace {

using imgtest::k_all_formats;

// ---- Depth and channel conversions -------------------------------------------------

struct ConvCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    zpixelformat_t from;
    // Pointer to a member that takes nothing and returns nothing, so one table can drive each
    // in-place conversion through (m.*c.op)().
    void (ZGeneralPixelMap::*op)();
    Pic input;
    // When this equals from, the row states that op must leave the map alone; WrapWithWiderStride
    // derives its ownership check from that comparison.
    zpixelformat_t to;
    Pic expected;
};

// Pictures list the top row first and the channels of a pixel as blue, green, red, alpha. The rows
// named "Leaves" pair an operation with a format it does not handle, and there the expected
// picture equals the input.
std::vector<ConvCase> conversion_cases()
{
    typedef ZGeneralPixelMap G;
    // Going to 8 bits keeps the high byte: 511 is 0x01FF and gives 1, 255 gives 0. Going to 16
    // bits repeats the byte, which is a multiplication by 257: 128 gives 32896. Grey to colour
    // sets alpha to the full value of the depth. In colour to grey the weights 25, 154 and 77 add
    // up to 256, so white stays at 255 or 65535, while pure blue gives 25 * 255 >> 8 = 24. Alpha
    // has no part in the grey value.
    return {
        {"To8Colour", zpf_bgra16, &G::convert_to_8bps,
         Pic{{{65535, 257, 256, 255}, {0, 511, 32768, 65535}}}, zpf_bgra8,
         Pic{{{255, 1, 1, 0}, {0, 1, 128, 255}}}},
        {"To8Grey", zpf_y16, &G::convert_to_8bps, grey({{0x12FF, 0x00FF}, {0xFFFF, 0x0100}}),
         zpf_y8, grey({{0x12, 0x00}, {0xFF, 0x01}})},
        {"To16Colour", zpf_bgra8, &G::convert_to_16bps, Pic{{{255, 1, 0, 128}}}, zpf_bgra16,
         Pic{{{65535, 257, 0, 32896}}}},
        {"To16Grey", zpf_y8, &G::convert_to_16bps, grey({{0x80, 0}, {255, 1}}), zpf_y16,
         grey({{0x8080, 0}, {65535, 257}})},
        {"To8LeavesBgra8", zpf_bgra8, &G::convert_to_8bps, Pic{{{1, 2, 3, 4}}}, zpf_bgra8,
         Pic{{{1, 2, 3, 4}}}},
        {"To16LeavesY16", zpf_y16, &G::convert_to_16bps, grey({{1234}}), zpf_y16,
         grey({{1234}})},
        {"To8LeavesBgrx8", zpf_bgrx8, &G::convert_to_8bps, Pic{{{1, 2, 3, 4}}}, zpf_bgrx8,
         Pic{{{1, 2, 3, 4}}}},
        {"To16LeavesBgrx8", zpf_bgrx8, &G::convert_to_16bps, Pic{{{1, 2, 3, 4}}}, zpf_bgrx8,
         Pic{{{1, 2, 3, 4}}}},
        {"YToRgba8", zpf_y8, &G::convert_y_to_rgba, grey({{0, 77}, {255, 128}}), zpf_bgra8,
         Pic{{{0, 0, 0, 255}, {77, 77, 77, 255}}, {{255, 255, 255, 255}, {128, 128, 128, 255}}}},
        {"YToRgba16", zpf_y16, &G::convert_y_to_rgba, grey({{0, 40000}}), zpf_bgra16,
         Pic{{{0, 0, 0, 65535}, {40000, 40000, 40000, 65535}}}},
        {"YToRgbaLeavesColour", zpf_bgra8, &G::convert_y_to_rgba, Pic{{{1, 2, 3, 4}}},
         zpf_bgra8, Pic{{{1, 2, 3, 4}}}},
        {"YToRgba8LeavesY16", zpf_y16, &G::convert_y_to_rgba8, grey({{7}}), zpf_y16,
         grey({{7}})},
        // Blue, green, red, white, and a mixture: (25 B + 154 G + 77 R) >> 8.
        {"RgbaToY8", zpf_bgra8, &G::convert_rgba_to_y,
         Pic{{{255, 0, 0, 9}, {0, 255, 0, 9}, {0, 0, 255, 9}, {255, 255, 255, 0},
              {10, 20, 30, 255}}},
         zpf_y8, grey({{24, 153, 76, 255, (25 * 10 + 154 * 20 + 77 * 30) >> 8}})},
        {"RgbaToY16", zpf_bgra16, &G::convert_rgba_to_y,
         Pic{{{65535, 0, 0, 1}, {0, 0, 65535, 1}, {65535, 65535, 65535, 0}, {1000, 2000, 3000, 7}}},
         zpf_y16, grey({{6399, 19711, 65535, (25 * 1000 + 154 * 2000 + 77 * 3000) >> 8}})},
        {"RgbaToYLeavesBgrx8", zpf_bgrx8, &G::convert_rgba_to_y, Pic{{{1, 2, 3, 4}}},
         zpf_bgrx8, Pic{{{1, 2, 3, 4}}}},
        {"RgbaToY16LeavesBgra8", zpf_bgra8, &G::convert_rgba_to_y16, Pic{{{1, 2, 3, 4}}},
         zpf_bgra8, Pic{{{1, 2, 3, 4}}}},
    };
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ConvCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ConvCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no state of its own; it only ties the parameter type to the three tests below, each of
// which runs once per table row.
class ConversionTest : public ::testing::TestWithParam<ConvCase>
{
};

// Converts a map that owns its pixels and checks the bookkeeping as well as the picture: the flags
// must survive, and the rows must be packed, with no padding after the last pixel.
TEST_P(ConversionTest, OwningMap)
{
    const ConvCase& c = GetParam();
    ZGeneralPixelMap m = make_map(c.from, c.input);
    // An arbitrary non-zero value, so that a conversion that rebuilt the map with default flags
    // would show up.
    m.set_flags(5);
    (m.*c.op)();
    EXPECT_EQ(m.inq_pixelformat(), c.to);
    EXPECT_EQ(m.inq_bytes_per_pixel(), ZGeneralPixelMap::inq_bytes_per_pixel(c.to));
    EXPECT_EQ(m.inq_bytes_per_row(), m.inq_bytes_per_pixel() * m.inq_width());
    EXPECT_EQ(m.inq_flags(), 5);
    EXPECT_TRUE(m.inq_owns_data());
    EXPECT_TRUE(matches(m, c.expected));
}

// Runs the same table on a map laid over foreign memory whose rows are longer than their pixels.
// An operation that walks the buffer as one packed block would pick up padding bytes here.
TEST_P(ConversionTest, WrapWithWiderStride)
{
    const ConvCase& c = GetParam();
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(c.from, c.input, storage, 5);
    // Has to be taken before the operation, since it is the reference for proving that the wrapped
    // bytes were not written.
    const std::vector<unsigned char> before = storage;
    const bool changes = c.from != c.to;
    (m.*c.op)();
    EXPECT_TRUE(matches(m, c.expected));
    EXPECT_EQ(m.inq_pixelformat(), c.to);
    // A converted wrap owns a new packed buffer; the wrapped memory is left.
    EXPECT_EQ(m.inq_owns_data(), changes);
    // A row that changes nothing remains a wrap and keeps its wide stride, so the packed-row check
    // would be wrong for it.
    if (changes) {
        EXPECT_EQ(m.inq_bytes_per_row(), m.inq_bytes_per_pixel() * m.inq_width());
        EXPECT_TRUE(before == storage);
    }
}

// Converts a window into a larger map and requires each byte of the parent to stay as it was, both
// around the window and beneath it.
TEST_P(ConversionTest, SubRectangleWrap)
{
    const ConvCase& c = GetParam();
    // Taking the width from the first row means that a table entry needs at least one row, and
    // rows of equal length.
    const int h = int(c.input.size());
    const int w = int(c.input[0].size());
    // One spare pixel on each side: a 2 by 1 input gets a 4 by 3 parent, and the window starts at
    // (1, 1).
    ZGeneralPixelMap parent(w + 2, h + 2, c.from);
    const std::size_t total = std::size_t(parent.bytes_per_row) * std::size_t(parent.height);
    // A known filler makes a stray read visible in the converted picture and a stray write visible
    // in the final comparison.
    std::memset(parent.data, 0x5A, total);
    ZGeneralPixelMap inner(&parent, ZIntRect(ZIntVector2(1, 1), w, h));
    imgtest::fill_from(inner, c.input);
    // Copied after fill_from, so the comparison covers the window's own pixels too. Taken earlier,
    // it would differ from the parent through the fill alone.
    const ZGeneralPixelMap before(parent);
    (inner.*c.op)();
    EXPECT_TRUE(matches(inner, c.expected));
    EXPECT_EQ(std::memcmp(before.data, parent.data, total), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, ::testing::ValuesIn(conversion_cases()),
                         [](const ::testing::TestParamInfo<ConvCase>& i) {
                             // Replaces GoogleTest's default numeric suffix, so a failing case can
                             // be picked out by name in a filter.
                             return std::string(i.param.name);
                         });

// Widening and then narrowing must lose nothing: 200 becomes 200 * 257 = 51400, which is 0xC8C8,
// and its high byte is 200 again.
TEST(ConvertTest, DepthRoundTripKeepsEightBitValues)
{
    Pic p = opstest::pattern(zpf_bgra8, 9, 4);
    ZGeneralPixelMap m = make_map(zpf_bgra8, p);
    m.convert_to_16bps();
    m.convert_to_8bps();
    EXPECT_TRUE(matches(m, p));
}

struct BpsCase
{
    zpixelformat_t from;
    zpixelformat_t target;
    zpixelformat_t result;
};

// The target supplies a depth and nothing else: zpf_y16 with target zpf_bgra8 becomes zpf_y8, not
// a colour map. Targets zpf_yf and zpf_bgrad leave the source as it is, zpf_bgrx8 is not
// converted, and zpf_rgb16 acts as an 8-bit target.
TEST(ConvertTest, ConvertBpsIfNeededChangesOnlyTheDepth)
{
    const BpsCase cases[] = {
        {zpf_y16, zpf_bgra8, zpf_y8},     {zpf_bgrx8, zpf_bgra8, zpf_bgrx8},
        {zpf_y8, zpf_yf, zpf_y8},         {zpf_y8, zpf_bgra16, zpf_y16},
        {zpf_bgra8, zpf_y16, zpf_bgra16}, {zpf_bgra16, zpf_y8, zpf_bgra8},
        {zpf_y8, zpf_y8, zpf_y8},         {zpf_bgra16, zpf_bgrad, zpf_bgra16},
        {zpf_y16, zpf_rgb16, zpf_y8},     {zpf_y16, zpf_y16, zpf_y16},
    };
    for (const BpsCase& c : cases) {
        ZGeneralPixelMap m(3, 2, c.from);
        // Only the resulting format is checked, so the pixels just need defined values.
        m.clear();
        m.convert_bps_if_needed(c.target);
        EXPECT_EQ(m.inq_pixelformat(), c.result) << c.from << " to " << c.target;
    }
}

TEST(ConvertTest, GreyToColourAgreesWithOpenCV)
{
    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap m = make_map(f, opstest::pattern(f, 13, 7, 3));
        // This matrix shares the map's memory and uses its stride. The reference must therefore be
        // computed before convert_y_to_rgba, which replaces the pixels that src points at.
        cv::Mat src(m.height, m.width, f == zpf_y8 ? CV_8UC1 : CV_16UC1, m.data,
                    std::size_t(m.bytes_per_row));
        cv::Mat ref;
        cv::cvtColor(src, ref, cv::COLOR_GRAY2BGRA);
        m.convert_y_to_rgba();
        EXPECT_TRUE(opstest::same_bytes(m, ref)) << "format " << f;
    }
}

TEST(ConvertTest, EmptyMapsConvertToEmptyMaps)
{
    // With a width of 0 there are no pixels to convert, yet the format must still change and the
    // height of 4 must be kept.
    ZGeneralPixelMap m(0, 4, zpf_bgra16);
    m.convert_to_8bps();
    EXPECT_EQ(m.inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(m.inq_width(), 0);
    EXPECT_EQ(m.inq_height(), 4);
    // A default-constructed map has to accept a turn, a conversion and a flip, and still be empty
    // afterwards.
    ZGeneralPixelMap null_map;
    null_map.rotate(1);
    null_map.convert_y_to_rgba();
    null_map.flip_vertical();
    EXPECT_TRUE(null_map.inq_is_empty());
}

// ---- Flips -----------------------------------------------------------------------

TEST(ConvertTest, FlipVerticalAgreesWithOpenCVForEveryFormat)
{
    for (zpixelformat_t f : k_all_formats) {
        // One row has nothing to swap, four rows pair up fully, and five leave a middle row that
        // must stay in place.
        for (int h : {1, 4, 5}) {
            ZGeneralPixelMap m = make_map(f, opstest::pattern(f, 6, h, unsigned(h)));
            cv::Mat ref;
            // Flip code 0 reverses the order of the rows. The result goes into a separate matrix
            // before the map itself is flipped in place.
            cv::flip(opstest::as_mat(m), ref, 0);
            m.flip_vertical();
            EXPECT_TRUE(opstest::same_bytes(m, ref)) << "format " << f << " height " << h;
        }
    }
}

TEST(ConvertTest, FlipVerticalKeepsMiddleRowAndWorksOnWraps)
{
    Pic in = grey({{1, 2}, {3, 4}, {5, 6}});
    Pic out = grey({{5, 6}, {3, 4}, {1, 2}});
    opstest::expect_on_layouts(zpf_y8, in, [](ZGeneralPixelMap& m) { m.flip_vertical(); }, out);
    // One 16-bit colour pixel per row, so whole rows of eight bytes must change places with their
    // channels still in order.
    Pic in16 = Pic{{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    Pic out16 = Pic{{{5, 6, 7, 8}}, {{1, 2, 3, 4}}};
    opstest::expect_on_layouts(zpf_bgra16, in16, [](ZGeneralPixelMap& m) { m.flip_vertical(); },
                               out16);
}

TEST(ConvertTest, FlipVerticalOfASubRectangleAtTheTopOfItsParent)
{
    // The wrap's last row is the parent's last row: a stride-long row swap
    // would run past the parent's memory.
    ZGeneralPixelMap parent(8, 4, zpf_bgra8);
    // Each parent row gets its own byte value, so bytes that end up in the wrong row can be
    // recognised.
    for (int y = 0; y < 4; ++y)
        std::memset(parent.inq_row(y), 0x10 + y, std::size_t(parent.bytes_per_row));
    // Columns 5 to 7 and rows 2 to 3 of an 8 by 4 parent, so the window touches both the right
    // edge and the last row.
    ZGeneralPixelMap inner(&parent, ZIntRect(ZIntVector2(5, 2), 3, 2));
    imgtest::fill_from(inner, Pic{{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}},
                                  {{4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}}});
    inner.flip_vertical();
    EXPECT_TRUE(matches(inner, Pic{{{4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}},
                                   {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}}));
    // The first 20 bytes of a row are the five 4-byte pixels to the left of the window; they must
    // still hold that row's filler.
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(opstest::all_bytes(parent.inq_row(y), 20, (unsigned char)(0x10 + y)))
            << "row " << y;
}

TEST(ConvertTest, FlipHorizontalAgreesWithOpenCVOnBgra8)
{
    // Width 1 has nothing to swap, 6 splits into pairs, and 7 keeps its middle pixel.
    for (int w : {1, 6, 7}) {
        ZGeneralPixelMap m = make_map(zpf_bgra8, opstest::pattern(zpf_bgra8, w, 3, unsigned(w)));
        cv::Mat ref;
        cv::flip(opstest::as_mat(m), ref, 1);
        m.flip_horizontal();
        EXPECT_TRUE(opstest::same_bytes(m, ref)) << "width " << w;
    }
    // Whole pixels trade places: the channel order inside each one stays, and the middle pixel
    // does not move.
    Pic in = Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    Pic out = Pic{{{9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}}};
    opstest::expect_on_layouts(zpf_bgra8, in, [](ZGeneralPixelMap& m) { m.flip_horizontal(); },
                               out);
}

// The horizontal flip acts on zpf_bgra8; for the formats listed here the call must leave the
// pixels untouched.
TEST(ConvertTest, FlipHorizontalLeavesOtherFormats)
{
    for (zpixelformat_t f : {zpf_bgra16, zpf_y8, zpf_bgrx8}) {
        Pic p = opstest::pattern(f, 5, 2);
        ZGeneralPixelMap m = make_map(f, p);
        m.flip_horizontal();
        EXPECT_TRUE(matches(m, p)) << "format " << f;
    }
}

// ---- Turns -----------------------------------------------------------------------

TEST(ConvertTest, QuarterTurnOfThreeByTwo)
{
    // Map coordinates: value 10 * column + row.
    ZGeneralPixelMap m(3, 2, zpf_y8);
    // The value encodes the position, so each of the six pixels is distinct and its origin can be
    // read off after the turn.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            *m.inq_pixel(x, y) = (unsigned char)(10 * x + y);
    m.rotate(1);
    ASSERT_EQ(m.inq_width(), 2);
    ASSERT_EQ(m.inq_height(), 3);
    EXPECT_EQ(*m.inq_pixel(0, 2), 0);   // old (0, 0)
    // Old (x, y) must land at (y, 2 - x). The pixel at (2, 1), for instance, holds 21 and moves to
    // (1, 0).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(*m.inq_pixel(y, 3 - 1 - x), 10 * x + y);
}

TEST(ConvertTest, TurnsAgreeWithOpenCVForEveryFormat)
{
    // Matrix rows run bottom-up here, so a turn clockwise as seen is a
    // counter-clockwise turn of the matrix.
    const struct
    {
        // Number of quarter turns, clockwise as seen on screen.
        zrotate_t r;
        int cv_code;
    } turns[] = {{1, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {2, cv::ROTATE_180},
                 {3, cv::ROTATE_90_CLOCKWISE}};
    for (zpixelformat_t f : k_all_formats) {
        for (const auto& t : turns) {
            // The unequal sides of 5 and 3 make a missing swap of width and height show up for
            // turns 1 and 3.
            ZGeneralPixelMap m = make_map(f, opstest::pattern(f, 5, 3, unsigned(t.r)));
            m.set_flags(9);
            cv::Mat ref;
            cv::rotate(opstest::as_mat(m), ref, t.cv_code);
            m.rotate(t.r);
            EXPECT_TRUE(opstest::same_bytes(m, ref)) << "format " << f << " turn " << t.r;
            EXPECT_EQ(m.inq_pixelformat(), f);
            EXPECT_EQ(m.inq_flags(), 9);
            // Turned maps have packed rows, so the row length must follow the new width and not
            // the old one.
            EXPECT_EQ(m.inq_bytes_per_row(), m.inq_width() * m.inq_bytes_per_pixel());
        }
    }
}

// Turns 1 and 3 add up to a full turn, as do two half turns. Other values are not reduced modulo
// 4: -1 does nothing, although it would otherwise equal turn 3.
TEST(ConvertTest, TurnsUndoEachOtherAndOtherValuesDoNothing)
{
    Pic p = opstest::pattern(zpf_bgra16, 4, 3);
    ZGeneralPixelMap m = make_map(zpf_bgra16, p);
    m.rotate(1);
    m.rotate(3);
    EXPECT_TRUE(matches(m, p));
    m.rotate(2);
    m.rotate(2);
    EXPECT_TRUE(matches(m, p));
    for (zrotate_t r : {0, 4, -1}) {
        m.rotate(r);
        EXPECT_TRUE(matches(m, p)) << "value " << r;
        EXPECT_EQ(m.inq_width(), 4);
    }
}

TEST(ConvertTest, TurningASubRectangleWrapReadsOnlyItsPixels)
{
    ZGeneralPixelMap parent(6, 5, zpf_bgra8);
    imgtest::fill_from(parent, opstest::pattern(zpf_bgra8, 6, 5, 8));
    // Columns 1 to 4 and rows 2 to 4, so the window is 4 by 3 and has parent pixels on its left,
    // on its right and below it.
    const ZIntRect r(ZIntVector2(1, 2), 4, 3);
    // Both maps take the same rectangle, here through the constructor with a reference and below
    // through the one with a pointer. Turning them must give the same picture.
    ZGeneralPixelMap expected(parent, r);
    expected.rotate(1);
    ZGeneralPixelMap inner(&parent, r);
    inner.rotate(1);
    EXPECT_TRUE(matches(inner, imgtest::picture(expected)));
    EXPECT_EQ(inner.inq_width(), 3);
    EXPECT_EQ(inner.inq_height(), 4);
}

TEST(ConvertTest, TurningAWrapLeavesTheWrappedMemory)
{
    Pic p = opstest::pattern(zpf_y16, 3, 4);
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_y16, p, storage, 3);
    const std::vector<unsigned char> before = storage;
    // The turn moves the result into a buffer owned by the map, 4 wide instead of 3. The opposite
    // turn further down then works on that buffer and must restore the picture.
    m.rotate(3);
    EXPECT_TRUE(m.inq_owns_data());
    EXPECT_EQ(m.inq_width(), 4);
    EXPECT_TRUE(before == storage);
    m.rotate(1);
    EXPECT_TRUE(matches(m, p));
}

// ---- EXIF orientation ---------------------------------------------------------------

TEST(ConvertTest, FixOrientationBringsEachStoredOrientationUpright)
{
    // The stored picture "a b c / d e f" as each orientation asks to show it.
    const Pic stored = grey({{1, 2, 3}, {4, 5, 6}});
    const struct
    {
        // The values 1 to 8 are the EXIF orientations; 0 and 9 lie outside that range and must
        // leave the picture alone. The map is zpf_y8, which flip_horizontal ignores, so the
        // mirrored cases cannot be met by a call to that method alone.
        unsigned short orientation;
        Pic upright;
    } cases[] = {
        {1, grey({{1, 2, 3}, {4, 5, 6}})},
        {2, grey({{3, 2, 1}, {6, 5, 4}})},          // mirrored left-right
        {3, grey({{6, 5, 4}, {3, 2, 1}})},          // half turn
        {4, grey({{4, 5, 6}, {1, 2, 3}})},          // mirrored top-bottom
        {5, grey({{1, 4}, {2, 5}, {3, 6}})},        // transposed
        {6, grey({{4, 1}, {5, 2}, {6, 3}})},        // quarter turn clockwise
        {7, grey({{6, 3}, {5, 2}, {4, 1}})},        // transverse
        {8, grey({{3, 6}, {2, 5}, {1, 4}})},        // quarter turn counter-clockwise
        {0, grey({{1, 2, 3}, {4, 5, 6}})},
        {9, grey({{1, 2, 3}, {4, 5, 6}})},
    };
    for (const auto& c : cases) {
        // Each case starts from a new map, because fix_orientation changes its map in place.
        ZGeneralPixelMap m = make_map(zpf_y8, stored);
        m.fix_orientation(c.orientation);
        EXPECT_TRUE(matches(m, c.upright)) << "orientation " << c.orientation;
    }
}

// Orientation 6 is a quarter turn, so a large landscape map must come out as portrait, with both
// sizes exchanged.
TEST(ConvertTest, FixOrientationSixSwapsTheSize)
{
    ZGeneralPixelMap m(400, 300, zpf_bgra8);
    m.clear();
    m.fix_orientation(6);
    EXPECT_EQ(m.inq_width(), 300);
    EXPECT_EQ(m.inq_height(), 400);
}

// ---- Crop ------------------------------------------------------------------------

TEST(ConvertTest, CropInsideKeepsTheRectangle)
{
    Pic p = grey({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    m.set_flags(4);
    // Columns 1-2 of map rows 0-1 (the two bottom rows of the picture).
    m.crop(ZIntRect(ZIntVector2(1, 0), 2, 2));
    EXPECT_TRUE(matches(m, grey({{6, 7}, {10, 11}})));
    // Cropping does not carry the flags over: 4 was set before, and 1 is expected afterwards.
    // Conversions and turns keep them.
    EXPECT_EQ(m.inq_flags(), 1);
    EXPECT_TRUE(m.inq_owns_data());
}

TEST(ConvertTest, CropReachingOutsideGivesZeros)
{
    // Fresh heap memory is often non-zero under the sanitiser; the parts
    // outside the map must be zero all the same.
    for (zpixelformat_t f : {zpf_y8, zpf_bgra8, zpf_bgra16, zpf_yd}) {
        Pic p = opstest::pattern(f, 3, 2, 7);
        ZGeneralPixelMap m = make_map(f, p);
        // The crop replaces the contents of m, so the old pixels are needed from a separate map
        // for the comparison below.
        ZGeneralPixelMap original(m);
        // New pixel (x, y) comes from old (x - 2, y - 1). The old 3 by 2 map thus fills columns 2
        // to 4 and rows 1 to 2 of the 6 by 4 result.
        m.crop(ZIntRect(ZIntVector2(-2, -1), 6, 4));
        ASSERT_EQ(m.inq_width(), 6);
        ASSERT_EQ(m.inq_height(), 4);
        const int bpp = m.inq_bytes_per_pixel();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                if (inside)
                    EXPECT_EQ(std::memcmp(m.inq_pixel(x, y), original.inq_pixel(x - 2, y - 1),
                                          std::size_t(bpp)),
                              0);
                else
                    EXPECT_TRUE(opstest::all_bytes(m.inq_pixel(x, y), std::size_t(bpp), 0))
                        << "format " << f << " pixel " << x << "," << y;
            }
    }
}

TEST(ConvertTest, CropOfAStridedWrap)
{
    Pic p = grey({{1, 2, 3}, {4, 5, 6}});
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_y8, p, storage);
    // Map row 1 is the upper picture row, 1 2 3, and columns 1 to 2 of it leave 2 3. The result no
    // longer has the wide stride.
    m.crop(ZIntRect(ZIntVector2(1, 1), 2, 1));
    EXPECT_TRUE(matches(m, grey({{2, 3}})));
    EXPECT_EQ(m.inq_bytes_per_row(), 2);
}

TEST(ConvertTest, CropWithAnInvertedRectangleWarns)
{
    // Must exist before the crop so that the warning is caught and can be counted.
    imgtest::WarnCapture warn;
    Pic p = grey({{1, 2}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    // The two corners run from x = 2 back to x = 0, which gives a negative width. The crop must
    // warn once and leave the map as it was.
    m.crop(ZIntRect(ZIntVector2(2, 0), ZIntVector2(0, 1)));
    EXPECT_EQ(warn.count(), 1);
    EXPECT_TRUE(matches(m, p));
}

// ---- Borders ---------------------------------------------------------------------

TEST(ConvertTest, AddBorderSurroundsWithOpaqueBlack)
{
    const struct
    {
        zpixelformat_t f;
        // Colour formats need full alpha, 255 or 65535 depending on the depth; a plain zero fill
        // would give a transparent border.
        imgtest::Px black;
    } cases[] = {{zpf_y8, {0}}, {zpf_y16, {0}}, {zpf_bgra8, {0, 0, 0, 255}},
                 {zpf_bgra16, {0, 0, 0, 65535}}};
    for (const auto& c : cases) {
        Pic p = opstest::pattern(c.f, 10, 10, 5);
        ZGeneralPixelMap m = make_map(c.f, p);
        m.set_flags(9);
        // A single amount applies to all four sides, so 10 by 10 grows to 14 by 14.
        m.add_border(2);
        ASSERT_EQ(m.inq_width(), 14);
        ASSERT_EQ(m.inq_height(), 14);
        EXPECT_EQ(m.inq_flags(), 1);
        Pic got = imgtest::picture(m);
        for (int r = 0; r < 14; ++r)
            for (int x = 0; x < 14; ++x) {
                // Picture pixel (r, x) inside the frame comes from (r - 2, x - 2) of the input;
                // the rest must be the border colour.
                const bool inside = r >= 2 && r < 12 && x >= 2 && x < 12;
                EXPECT_EQ(got[r][x], inside ? p[r - 2][x - 2] : c.black)
                    << "format " << c.f << " at " << x << "," << r;
            }
    }
}

TEST(ConvertTest, AddBorderWithNothingToAddChangesNothing)
{
    Pic p = grey({{1, 2}, {3, 4}});
    // The first amount is for left and right, the second for top and bottom. With neither above
    // zero nothing happens, not even a cut, and the flags keep their 5 instead of becoming 1.
    for (auto amounts : {std::pair<int, int>(0, 0), std::pair<int, int>(-1, 0),
                         std::pair<int, int>(-3, -3)}) {
        ZGeneralPixelMap m = make_map(zpf_y8, p);
        m.set_flags(5);
        m.add_border(amounts.first, amounts.second);
        EXPECT_TRUE(matches(m, p));
        EXPECT_EQ(m.inq_flags(), 5);
    }
}

TEST(ConvertTest, NegativeTopBottomAmountCutsRows)
{
    Pic p = grey({{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    // Once one amount is positive, a negative one does cut. The width becomes 2 + 2 * 3 = 8 and
    // the height 4 - 2 * 1 = 2, so the first and last rows are lost.
    m.add_border(3, -1, ZRGBColour(1.0));
    EXPECT_TRUE(matches(m, grey({{255, 255, 255, 3, 4, 255, 255, 255},
                                 {255, 255, 255, 5, 6, 255, 255, 255}})));
}

TEST(ConvertTest, CloneWithBorderLeavesTheOriginal)
{
    Pic p = Pic{{{1, 2, 3, 4}}};
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_bgra16, p, storage);
    // The colour arguments are red, green, blue and alpha, the reverse of the stored colour order.
    // The border pixels go only to the left and right, because the second amount is 0.
    ZGeneralPixelMap b = m.clone_with_border(1, 0, ZRGBColour(1.0, 0.5, 0.0, 0.25));
    EXPECT_TRUE(matches(m, p));
    EXPECT_FALSE(m.inq_owns_data());
    // Colours are stored blue first; 0.5 -> 32767, 0.25 -> 16384.
    EXPECT_TRUE(matches(b, Pic{{{0, 32767, 65535, 16384}, {1, 2, 3, 4}, {0, 32767, 65535, 16384}}}));
}

// For zpf_bgrx8 the colour fill reports an invalid format, but the border is still added: the map
// grows to 3 by 3, the old pixel sits in the centre and the new ones are zero in all four
// channels.
TEST(ConvertTest, BorderOfAFormatWithoutColourFillIsZero)
{
    imgtest::WarnCapture warn;
    Pic p = Pic{{{9, 9, 9, 9}}};
    ZGeneralPixelMap m = make_map(zpf_bgrx8, p);
    m.add_border(1, 1);
    EXPECT_TRUE(warn.has("Invalid pixelformat", "ZGeneralPixelMap", 2410));
    EXPECT_TRUE(matches(m, Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
                               {{0, 0, 0, 0}, {9, 9, 9, 9}, {0, 0, 0, 0}},
                               {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}));
}

TEST(ConvertTest, BorderThatWouldMakeANegativeSizeWarns)
{
    imgtest::WarnCapture warn;
    Pic p = grey({{1, 2}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    // The width would be 2 - 2 * 2 = -2. Although the other amount is positive, the whole call
    // must be refused, with one warning and the map unchanged.
    m.add_border(-2, 1);
    EXPECT_EQ(warn.count(), 1);
    EXPECT_TRUE(matches(m, p));
}

}  // namespace
