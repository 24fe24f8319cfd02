// Fills, clamps, inversion, alpha fills, translucent paint, discs and the
// pixel scatter of the general pixel map.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Image/Z16_Pixel_tag.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/PixelOpsTestSupport.h"

using imgtest::Pic;
using imgtest::grey;
using imgtest::make_map;
using imgtest::matches;

namespace {

// The casts to these types choose the overload. A u8 level is widened on a 16-bit map, so 0x12
// becomes 0x1212, while a u16 level is written whole there and gives only its high byte to an
// 8-bit map.
typedef unsigned char u8;
typedef unsigned short u16;

// Takes a corner, a width and a height. The rect of the copy tests takes four edges instead, so
// numbers cannot be carried over from one to the other: rect(1, 1, 3, 4) here covers columns 1 to
// 3 and rows 1 to 4.
ZIntRect rect(int x, int y, int w, int h)
{
    return ZIntRect(ZIntVector2(x, y), w, h);
}

// ---- Table of fills ----------------------------------------------------------------

struct FillCase
{
    // Becomes part of the test's name, so it has to be unique in the table and may hold only
    // letters, digits and underscores. Only the pointer is stored, so it must point to text that
    // outlives the table, such as a literal.
    const char* name;
    zpixelformat_t format;
    // The operation receives just the map; colours, levels and rectangles are written into the
    // lambda. It can be run again on another layout of the same picture, so it must not carry
    // state from one run to the next.
    opstest::Op op;
    Pic input;
    // Where the operation must have no effect, this repeats the input.
    Pic expected;
};

// Pictures are written top row first; map row 0 is the last picture row.
std::vector<FillCase> fill_cases()
{
    // The lambda that uses this captures it by value, because it runs after the function has
    // returned and a reference would dangle. Its case expects 0: comparisons with NaN are false,
    // so the clamp has to be arranged in such a way that NaN ends at the low limit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        // Colours become samples by ceil(v * max - 0.5), clamped.
        {"ColourGreyHalfTo8", zpf_y8, [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(0.5)); },
         grey({{9, 9}}), grey({{127, 127}})},
        {"ColourGreyHalfTo16", zpf_y16, [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(0.5)); },
         grey({{9}}), grey({{32767}})},
        {"ColourGreyAboveOne", zpf_y8, [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(1.2)); },
         grey({{9}}), grey({{255}})},
        {"ColourGreyBelowZero", zpf_y8, [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(-0.1)); },
         grey({{9}}), grey({{0}})},
        {"ColourNotANumber", zpf_y16, [nan](ZGeneralPixelMap& m) { m.fill(ZRGBColour(nan)); },
         grey({{9}}), grey({{0}})},
        // inq_gray weighs 0.3 red, 0.6 green, 0.1 blue: pure green 0.6.
        {"ColourGreyWeights", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(0.0, 1.0, 0.0)); }, grey({{9}}),
         grey({{153}})},
        {"ColourBgra8", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(1.0, 0.5, 0.0, 0.25)); },
         Pic{{{9, 9, 9, 9}}}, Pic{{{0, 127, 255, 64}}}},
        {"ColourBgra16", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(1.0, 0.5, 0.0, 0.25)); },
         Pic{{{9, 9, 9, 9}}}, Pic{{{0, 32767, 65535, 16384}}}},
        {"ColourRectClipped", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_rect(ZRGBColour(1.0), rect(-1, -1, 3, 3)); },
         grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), grey({{1, 2, 3}, {255, 255, 6}, {255, 255, 9}})},
        {"SquareAroundCentre", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_square(ZRGBColour(1.0), ZIntVector2(2, 2), 3); },
         grey({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         grey({{0, 255, 255, 255}, {0, 255, 255, 255}, {0, 255, 255, 255}, {0, 0, 0, 0}})},
        {"SquareOfEvenSide", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_square(ZRGBColour(1.0), ZIntVector2(1, 1), 2); },
         grey({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), grey({{0, 0, 0}, {255, 255, 0}, {255, 255, 0}})},
        // set_all_samples_to: 16-bit maps go through the colour unless 0 or 1.
        {"AllSamplesOneOn16", zpf_y16, [](ZGeneralPixelMap& m) { m.set_all_samples_to(1.0); },
         grey({{1, 2}}), grey({{65535, 65535}})},
        {"AllSamplesHalfOn16", zpf_y16, [](ZGeneralPixelMap& m) { m.set_all_samples_to(0.5); },
         grey({{1, 2}}), grey({{32767, 32767}})},
        {"AllSamplesHalfOnBgra16", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.set_all_samples_to(0.5); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{32767, 32767, 32767, 32767}}}},
        {"AllSamplesHalfOn8", zpf_bgra8, [](ZGeneralPixelMap& m) { m.set_all_samples_to(0.5); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{127, 127, 127, 127}}}},
        {"AllSamplesOneOnBgrx8", zpf_bgrx8,
         [](ZGeneralPixelMap& m) { m.set_all_samples_to(1.0); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{255, 255, 255, 255}}}},
        {"AllSamplesZeroOnBgrad", zpf_bgrad,
         [](ZGeneralPixelMap& m) { m.set_all_samples_to(0.0); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{0, 0, 0, 0}}}},
        // Level fills.
        {"LevelOnY8", zpf_y8, [](ZGeneralPixelMap& m) { m.fill(u8(42)); }, grey({{1, 2}, {3, 4}}),
         grey({{42, 42}, {42, 42}})},
        {"LevelOnY16", zpf_y16, [](ZGeneralPixelMap& m) { m.fill(u8(0x12)); }, grey({{1, 2}}),
         grey({{0x1212, 0x1212}})},
        {"LevelOnBgra8DoesNothing", zpf_bgra8, [](ZGeneralPixelMap& m) { m.fill(u8(42)); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 4}}}},
        {"Level16OnY8TakesHighByte", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_rect(u16(0x12FF), m.inq_irect()); }, grey({{1}}),
         grey({{0x12}})},
        {"Level16OnY16", zpf_y16,
         [](ZGeneralPixelMap& m) { m.fill_rect(u16(0x12FF), rect(1, 0, 5, 1)); },
         grey({{1, 2}, {3, 4}}), grey({{1, 2}, {3, 0x12FF}})},
        {"LevelRectOnBgra16DoesNothing", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.fill_rect(u16(7), m.inq_irect()); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{1, 2, 3, 4}}}},
        // Pixel fills; constructors take red first, samples are blue first.
        {"PixelOnBgra8", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.fill(Z8_Pixel_tag(10, 20, 30, 40)); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{30, 20, 10, 40}, {30, 20, 10, 40}}}},
        {"PixelOnBgra16Widens", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.fill(Z8_Pixel_tag(1, 2, 3, 255)); }, Pic{{{0, 0, 0, 0}}},
         Pic{{{771, 514, 257, 65535}}}},
        {"Pixel16OnBgra8TakesHighBytes", zpf_bgra8,
         [](ZGeneralPixelMap& m) {
             // Red comes first in the constructor and blue first in the map. The high byte of each
             // sample is kept and the low byte dropped without rounding: blue 0x00FF becomes 0x00,
             // and red 0x1234 becomes 0x12 in the third place.
             m.fill_rect(Z16_Pixel_tag(0x1234, 0xFFFF, 0x00FF, 0x8000), m.inq_irect());
         },
         Pic{{{0, 0, 0, 0}}}, Pic{{{0x00, 0xFF, 0x12, 0x80}}}},
        {"Pixel16OnBgra16", zpf_bgra16,
         [](ZGeneralPixelMap& m) {
             // Map row 1 is the upper of the two picture rows, so the first row of the expected
             // picture changes and the second keeps its 2s.
             m.fill_rect(Z16_Pixel_tag(1000, 2000, 3000, 4000), rect(0, 1, 1, 1));
         },
         Pic{{{1, 1, 1, 1}}, {{2, 2, 2, 2}}}, Pic{{{3000, 2000, 1000, 4000}}, {{2, 2, 2, 2}}}},
        {"PixelOnBgrx8DoesNothing", zpf_bgrx8,
         [](ZGeneralPixelMap& m) { m.fill_rect(Z8_Pixel_tag(9, 9, 9), m.inq_irect()); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 4}}}},
        {"PixelRectOutsideDoesNothing", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.fill_rect(Z8_Pixel_tag(9, 9, 9), rect(1, 0, 3, 3)); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 4}}}},
        {"PixelNullRectDoesNothing", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.fill_rect(Z8_Pixel_tag(9, 9, 9), ZIntRect()); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 4}}}},
        // Clamps.
        {"RectToMax", zpf_y8,
         [](ZGeneralPixelMap& m) { m.set_rect_to_max(100, m.inq_irect()); }, grey({{50, 200}}),
         grey({{50, 100}})},
        {"RectToMaxLeavesY16", zpf_y16,
         [](ZGeneralPixelMap& m) { m.set_rect_to_max(100, m.inq_irect()); },
         grey({{50, 60000}}), grey({{50, 60000}})},
        {"RectToMinY8", zpf_y8,
         [](ZGeneralPixelMap& m) { m.set_rect_to_min(100, rect(0, 0, 3, 1)); },
         grey({{50, 200, 7}, {50, 200, 7}}), grey({{50, 200, 7}, {100, 200, 100}})},
        {"RectToMinY16", zpf_y16,
         [](ZGeneralPixelMap& m) { m.set_rect_to_min(100, m.inq_irect()); },
         grey({{25000, 30000, 25700}}), grey({{25700, 30000, 25700}})},
        // Inversion, alpha included.
        {"InvertBgra8", zpf_bgra8, [](ZGeneralPixelMap& m) { m.invert(); },
         Pic{{{10, 20, 30, 255}}}, Pic{{{245, 235, 225, 0}}}},
        {"InvertY16", zpf_y16, [](ZGeneralPixelMap& m) { m.invert(); }, grey({{1000, 0}}),
         grey({{64535, 65535}})},
        {"InvertBgra16", zpf_bgra16, [](ZGeneralPixelMap& m) { m.invert(); },
         Pic{{{1, 2, 3, 65535}}}, Pic{{{65534, 65533, 65532, 0}}}},
        {"InvertY8", zpf_y8, [](ZGeneralPixelMap& m) { m.invert(); }, grey({{0, 100}}),
         grey({{255, 155}})},
        // Alpha fills.
        {"AlphaBgra8", zpf_bgra8, [](ZGeneralPixelMap& m) { m.fill_alpha(128); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{1, 2, 3, 128}, {5, 6, 7, 128}}}},
        {"AlphaBgra16", zpf_bgra16, [](ZGeneralPixelMap& m) { m.fill_alpha(128); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 32896}}}},
        {"AlphaY8DoesNothing", zpf_y8, [](ZGeneralPixelMap& m) { m.fill_alpha(128); },
         grey({{1}}), grey({{1}})},
        {"Opaque", zpf_bgra16, [](ZGeneralPixelMap& m) { m.fill_opaque(); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{1, 2, 3, 65535}}}},
        {"Transparent", zpf_bgra8, [](ZGeneralPixelMap& m) { m.fill_transparent(); },
         Pic{{{1, 2, 3, 4}}}, Pic{{{1, 2, 3, 0}}}},
        {"OpaqueRect16", zpf_bgra16, [](ZGeneralPixelMap& m) { m.fill_opaque(rect(1, 0, 9, 9)); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{1, 2, 3, 4}, {5, 6, 7, 65535}}}},
        {"OpaqueRect8", zpf_bgra8, [](ZGeneralPixelMap& m) { m.fill_opaque(rect(0, 0, 1, 1)); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{1, 2, 3, 255}, {5, 6, 7, 8}}}},
        {"RectAlpha", zpf_bgra8, [](ZGeneralPixelMap& m) { m.fill_rect_alpha(9, rect(0, 0, 1, 2)); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{1, 2, 3, 9}, {5, 6, 7, 8}}}},
        {"RectAlphaBgra16DoesNothing", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.fill_rect_alpha(9, m.inq_irect()); }, Pic{{{1, 2, 3, 4}}},
         Pic{{{1, 2, 3, 4}}}},
        // Translucent paint: each quotient truncated separately.
        {"PaintHalf", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.paint_rect(Z8_Pixel_tag(200, 200, 200, 128), m.inq_irect()); },
         Pic{{{100, 100, 100, 7}}}, Pic{{{150, 150, 150, 255}}}},
        {"PaintTruncatesEachTerm", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.paint_rect(Z8_Pixel_tag(3, 255, 1, 255), m.inq_irect()); },
         Pic{{{255, 255, 255, 0}}}, Pic{{{(1 * 255) / 256 + 255 / 256, 254 + 0, 2 + 0, 255}}}},
        {"PaintTransparentOnlySetsAlpha", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.paint_rect(Z8_Pixel_tag(200, 0, 9, 0), m.inq_irect()); },
         Pic{{{10, 20, 30, 40}}}, Pic{{{10, 20, 30, 255}}}},
        {"PaintLeavesBgra16", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.paint_rect(Z8_Pixel_tag(200, 0, 9, 99), m.inq_irect()); },
         Pic{{{10, 20, 30, 40}}}, Pic{{{10, 20, 30, 40}}}},
        // Discs.
        {"DiscFiveByFive", zpf_y8, [](ZGeneralPixelMap& m) { m.fill_circle(u8(1), m.inq_irect()); },
         grey({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}),
         grey({{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}})},
        {"DiscFourByFour", zpf_y8, [](ZGeneralPixelMap& m) { m.fill_circle(u8(1), m.inq_irect()); },
         grey({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         // Map rows 0..3 hold 0, 2, 4, 2 pixels.
         grey({{0, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}, {0, 0, 0, 0}})},
        {"DiscOnY16FromLevel8", zpf_y16,
         [](ZGeneralPixelMap& m) { m.fill_circle(u8(2), m.inq_irect()); },
         grey({{0, 0, 0}, {0, 0, 0}}), grey({{514, 514, 514}, {0, 514, 0}})},
        {"DiscOnY8FromLevel16", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_circle(u16(0x3400), rect(0, 0, 3, 3)); },
         grey({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
         grey({{0, 0x34, 0}, {0x34, 0x34, 0x34}, {0, 0x34, 0}})},
        {"DiscOnBgra16FromPixel8", zpf_bgra16,
         [](ZGeneralPixelMap& m) { m.fill_circle(Z8_Pixel_tag(1, 2, 3, 4), rect(0, 0, 1, 1)); },
         Pic{{{0, 0, 0, 0}}}, Pic{{{771, 514, 257, 1028}}}},
        {"DiscOnBgra8FromPixel16", zpf_bgra8,
         [](ZGeneralPixelMap& m) {
             // The samples are multiples of 0x100, so their high bytes are 1, 2, 3 and 4; anything
             // below 0x100 would turn into 0 on this map. The 1 x 1 rectangle makes a disc of one
             // pixel.
             m.fill_circle(Z16_Pixel_tag(0x100, 0x200, 0x300, 0x400), rect(0, 0, 1, 1));
         },
         Pic{{{0, 0, 0, 0}}}, Pic{{{3, 2, 1, 4}}}},
        // A disc rectangle crossing the edge is fitted to the clipped part:
        // (-2, 0, 5 x 3) becomes (0, 0, 3 x 3), a 3 x 3 disc.
        {"DiscClippedAtTheEdge", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_circle(u8(7), rect(-2, 0, 5, 3)); },
         grey({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         grey({{0, 7, 0, 0}, {7, 7, 7, 0}, {0, 7, 0, 0}})},
        // Taller than wide: the spans stay inside the rectangle (1, 3, 3, 3, 1).
        {"DiscTallerThanWide", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_circle(u8(7), rect(0, 0, 3, 5)); },
         grey({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
         grey({{0, 7, 0}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {0, 7, 0}})},
        {"DiscPixelOnGreyDoesNothing", zpf_y8,
         [](ZGeneralPixelMap& m) { m.fill_circle(Z8_Pixel_tag(1, 2, 3), m.inq_irect()); },
         grey({{5}}), grey({{5}})},
        {"Disc8Unclipped", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.fill_circle8(Z8_Pixel_tag(1, 2, 3, 4), rect(0, 0, 3, 1)); },
         Pic{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
         // Height 1: radius 0, a single pixel at the centre column.
         Pic{{{0, 0, 0, 0}, {3, 2, 1, 4}, {0, 0, 0, 0}}}},
        {"Disc16Unclipped", zpf_y16,
         [](ZGeneralPixelMap& m) { m.fill_circle16(u16(9), rect(1, 0, 3, 3)); },
         grey({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         grey({{0, 0, 9, 0}, {0, 9, 9, 9}, {0, 0, 9, 0}})},
        {"Disc16PixelUnclipped", zpf_bgra16,
         [](ZGeneralPixelMap& m) {
             // Samples this small would become 0 if they were cut to their high bytes, so the
             // expected 3, 2, 1, 4 shows that fill_circle16 writes them in full.
             m.fill_circle16(Z16_Pixel_tag(1, 2, 3, 4), rect(0, 0, 1, 1));
         },
         Pic{{{0, 0, 0, 0}}}, Pic{{{3, 2, 1, 4}}}},
        {"Disc8OnWrongFormatDoesNothing", zpf_y16,
         [](ZGeneralPixelMap& m) { m.fill_circle8(u8(9), m.inq_irect()); }, grey({{1}}),
         grey({{1}})},
        // Amount 1 leaves every pixel where it is.
        {"MuddleByOne", zpf_y16, [](ZGeneralPixelMap& m) { m.muddle_rect(m.inq_irect(), 1); },
         grey({{1, 2, 3}, {4, 5, 6}}), grey({{1, 2, 3}, {4, 5, 6}})},
        {"MuddleLeavesColour", zpf_bgra8,
         [](ZGeneralPixelMap& m) { m.muddle_rect(m.inq_irect(), 5); },
         Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}, Pic{{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
    };
}

// Prints the name in place of the raw bytes of the case, pictures and callable included. It has to
// stay in the same namespace as FillCase to be found.
void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class FillTableTest : public ::testing::TestWithParam<FillCase>
{
};

TEST_P(FillTableTest, OnEveryLayout)
{
    const FillCase& c = GetParam();
    imgtest::WarnCapture warn;
    opstest::expect_on_layouts(c.format, c.input, c.op, c.expected);
    // A case whose format is not served has to be silent as well as without effect. The calls that
    // do report a wrong format have their own tests below.
    EXPECT_EQ(warn.count(), 0);
}

// Some numbers of the table: 0.5 * 255 - 0.5 is exactly 127, and 0.25 * 255 - 0.5 = 63.25 is
// raised to 64. Painting 200 at alpha 128 over 100 adds 200 * 128 / 256 = 100 and 100 * (256 -
// 128) / 256 = 50. At alpha 255 a blue of 1 over 255 gives two quotients of 255 / 256, both 0,
// where a joint division would give 1. On a 16-bit map set_rect_to_min widens its limit, 100 * 257
// = 25700.
INSTANTIATE_TEST_SUITE_P(Cases, FillTableTest, ::testing::ValuesIn(fill_cases()),
                         [](const ::testing::TestParamInfo<FillCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Warnings ----------------------------------------------------------------------

TEST(FillTest, ColourFillOfAnotherFormatWarns)
{
    for (zpixelformat_t f : {zpf_bgrx8, zpf_rgb16, zpf_yf, zpf_bgrad}) {
        // A new capture for each format starts from zero, so the count below is two: one report
        // for fill and one for fill_square.
        imgtest::WarnCapture warn;
        Pic p = opstest::pattern(f, 2, 2);
        ZGeneralPixelMap m = make_map(f, p);
        m.fill(ZRGBColour(0.5));
        // The square of side 2 around (1, 1) covers columns and rows 0 and 1, which is the whole
        // map. It is therefore the format check, not the clipping, that keeps the pixels as they
        // were.
        m.fill_square(ZRGBColour(0.5), ZIntVector2(1, 1), 2);
        EXPECT_EQ(warn.count(), 2) << "format " << f;
        EXPECT_TRUE(warn.has("Invalid pixelformat", "ZGeneralPixelMap", 2410));
        EXPECT_TRUE(matches(m, p));
    }
}

TEST(FillTest, InvertOfAnotherFormatWarns)
{
    // bgrx8 is refused although its pixels are four bytes like those of bgra8, which invert does
    // serve. The test asks for the report and for unchanged pixels, but does not fix the number of
    // reports.
    for (zpixelformat_t f : {zpf_bgrx8, zpf_rgb16, zpf_yf, zpf_bgraf}) {
        imgtest::WarnCapture warn;
        Pic p = opstest::pattern(f, 2, 1);
        ZGeneralPixelMap m = make_map(f, p);
        m.invert();
        EXPECT_TRUE(warn.has("Unsupported image type", "ZGeneralPixelMap", 2520)) << f;
        EXPECT_TRUE(matches(m, p));
    }
}

TEST(FillTest, UnclippedDiscOutsideTheMapWarnsAndDrawsNothing)
{
    // On the 3 x 3 map the first three rectangles reach out by one column on the left, one row at
    // the top and two columns on the right; the last one has its larger point first. fill_circle
    // fits a disc to the part inside the map, but fill_circle8 does not clip and must refuse the
    // whole disc.
    const ZIntRect outside[] = {rect(-1, 0, 3, 3), rect(0, 1, 3, 3), rect(2, 0, 3, 3),
                                ZIntRect(ZIntVector2(2, 2), ZIntVector2(0, 0))};
    for (const ZIntRect& r : outside) {
        imgtest::WarnCapture warn;
        Pic p = grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        ZGeneralPixelMap m = make_map(zpf_y8, p);
        // Level 0 is not among the map's values 1 to 9, so even one pixel drawn would fail the
        // comparison.
        m.fill_circle8(u8(0), r);
        EXPECT_EQ(warn.count(), 1);
        EXPECT_TRUE(matches(m, p));
    }
}

TEST(FillTest, MuddleAmountBelowOneWarns)
{
    imgtest::WarnCapture warn;
    Pic p = grey({{1, 2}});
    ZGeneralPixelMap m = make_map(zpf_y8, p);
    // An amount of 3 draws offsets from -2 to 2, so an amount of 1 leaves only the offset 0 and is
    // the smallest that makes sense. For 0 and -3 there is no range to draw from, and each call
    // has to report once and change nothing.
    m.muddle_rect(m.inq_irect(), 0);
    m.muddle_rect(m.inq_irect(), -3);
    EXPECT_EQ(warn.count(), 2);
    EXPECT_TRUE(matches(m, p));
}

// ---- Scatter -----------------------------------------------------------------------

TEST(FillTest, MuddleTakesNearbyPixelsOfTheRectangleOnly)
{
    // Values code their position: 16 * column + row (map coordinates).
    const int W = 12, H = 10, amount = 3;
    // muddle_rect leaves colour maps alone, so only the two grey formats are scattered. The
    // largest code is 16 * 11 + 9 = 185, which fits a byte. Both W and H must stay at 16 or below,
    // or codes would overflow the 8-bit map or mix up column and row.
    for (zpixelformat_t f : {zpf_y8, zpf_y16}) {
        ZGeneralPixelMap m(W, H, f);
        auto get = [&](int x, int y) {
            return f == zpf_y8 ? unsigned(*m.inq_pixel(x, y))
                               : unsigned(imgtest::sample(m, x, y, 0));
        };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                imgtest::set_sample(m, x, y, 0, uint64_t(16 * x + y));
        const ZIntRect r = rect(2, 3, 7, 5);  // columns 2-8, rows 3-7
        m.muddle_rect(r, amount);
        int moved = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned v = get(x, y);
                // Undoes the coding: a value of 69 is 16 * 4 + 5 and so started in column 4, row
                // 5.
                const int sx = int(v / 16), sy = int(v % 16);
                // These bounds repeat r by hand, 2 + 7 = 9 and 3 + 5 = 8, and have to change
                // together with it.
                const bool inside = x >= 2 && x < 9 && y >= 3 && y < 8;
                if (!inside) {
                    EXPECT_EQ(v, unsigned(16 * x + y)) << "outside pixel " << x << "," << y;
                    continue;
                }
                // Pixels outside must neither change nor be used as a source. At the rim a drawn
                // offset can point across the edge, and the muddle has to deal with it without
                // bringing in a value from there.
                EXPECT_TRUE(sx >= 2 && sx < 9 && sy >= 3 && sy < 8)
                    << "source " << sx << "," << sy << " outside the rectangle";
                // The limit applies to the whole distance a value has moved. If pixels were read
                // after they had been replaced, a value could be handed on step by step, farther
                // than the 2 columns or rows one draw allows.
                EXPECT_LT(std::abs(sx - x), amount);
                EXPECT_LT(std::abs(sy - y), amount);
                moved += (sx != x || sy != y) ? 1 : 0;
            }
        // 35 pixels with offsets drawn from -2..2: almost surely some move.
        EXPECT_GT(moved, 0) << "format " << f;
    }
}

// ---- Block paths against row paths -------------------------------------------------------

TEST(FillTest, WholeMapAndRowByRowFillsAgree)
{
    // Packed maps take the single-block path, wraps with a wider stride the
    // row path; both must write the same pixels and nothing else.
    const opstest::Op ops[] = {
        [](ZGeneralPixelMap& m) { m.fill(Z8_Pixel_tag(9, 8, 7, 6)); },
        [](ZGeneralPixelMap& m) { m.fill(ZRGBColour(0.3, 0.6, 0.9, 0.1)); },
        [](ZGeneralPixelMap& m) { m.set_all_samples_to(0.25); },
        [](ZGeneralPixelMap& m) { m.invert(); },
        [](ZGeneralPixelMap& m) { m.fill_opaque(); },
    };
    // The operations listed above are all served for these two formats, so the comparison is not
    // between maps that were simply left alone.
    for (zpixelformat_t f : {zpf_bgra8, zpf_bgra16}) {
        for (const opstest::Op& op : ops) {
            // Seventeen pixels make rows of 68 or 136 bytes. Neither is a multiple of 16, so code
            // that works in blocks of 16 bytes has a remainder to handle at the end of a row.
            Pic p = opstest::pattern(f, 17, 5, 3);
            ZGeneralPixelMap packed = make_map(f, p);
            op(packed);
            // The packed result is used as the expected picture, so this shows that the paths
            // agree, not that the values are right; the table above fixes the values.
            opstest::expect_on_layouts(f, p, op, imgtest::picture(packed));
        }
    }
}

}  // namespace

namespace {

// Rectangles from everywhere, extreme values included, on a sub-rectangle
// wrap inside a framed parent: no fill may touch the frame.
TEST(FillTest, WildRectanglesStayInsideTheMap)
{
    imgtest::ExtremeInts pick(7);
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap parent(9, 8, f);
        const std::size_t total = std::size_t(parent.bytes_per_row) * 8;
        // Marks the whole parent, row padding included. The byte is 60, which is none of the
        // levels, pixel samples or colour samples written below, so a stray fill cannot leave the
        // frame looking untouched.
        std::memset(parent.data, 0x3C, total);
        // The wrap shares the parent's memory and covers columns 2 to 6 and rows 2 to 5, which
        // leaves a frame two pixels wide on each side. A write that misses the wrap by one or two
        // pixels still lands in the parent, where it can be seen.
        ZGeneralPixelMap inner(&parent, ZIntRect(ZIntVector2(2, 2), 5, 4));
        inner.clear();
        imgtest::WarnCapture warn;
        for (int i = 0; i < 300; ++i) {
            // The two points come in no order, so the rectangle may be reversed, empty or far
            // outside. Each call that takes it has to clip it or draw nothing.
            const ZIntRect r(ZIntVector2(pick(), pick()), ZIntVector2(pick(), pick()));
            inner.fill_rect(ZRGBColour(0.5), r);
            // Here the edges must be worked out from a centre and a side. With extreme numbers the
            // centre plus or minus half the side can leave the range of int, and a wrapped edge
            // could look like one inside the map.
            inner.fill_square(ZRGBColour(0.25), ZIntVector2(pick(), pick()), pick());
            inner.fill_rect(Z8_Pixel_tag(1, 2, 3, 4), r);
            inner.fill_rect(Z16_Pixel_tag(1, 2, 3, 4), r);
            inner.fill_rect(u8(9), r);
            inner.fill_rect(u16(9), r);
            inner.set_rect_to_max(u8(200), r);
            inner.set_rect_to_min(u8(3), r);
            // The amount has to be at least 1 here, since a smaller one is reported and the count
            // below must be zero.
            inner.muddle_rect(r, 3);
            inner.fill_opaque(r);
            inner.fill_rect_alpha(7, r);
            inner.paint_rect(Z8_Pixel_tag(9, 9, 9, 99), r);
            // These overloads clip the rectangle before they fit the disc. fill_circle8 would not
            // suit this list, because it reports a rectangle that reaches outside the map.
            inner.fill_circle(u8(5), r);
            inner.fill_circle(u16(5), r);
            inner.fill_circle(Z8_Pixel_tag(5, 5, 5), r);
            inner.fill_circle(Z16_Pixel_tag(5, 5, 5), r);
        }
        // Only the colour fills of the four served formats run: no reports.
        EXPECT_EQ(warn.count(), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x) {
                // Skips the wrap's own pixels, which may hold anything after the fills. The limits
                // are 2 + 5 and 2 + 4 and have to follow the rectangle of the wrap.
                if (x >= 2 && x < 7 && y >= 2 && y < 6)
                    continue;
                // Read through the parent, so the check does not depend on the wrap's own
                // arithmetic. All bytes of a pixel are compared, from 1 for y8 to 8 for bgra16, so
                // a fill that spills over by part of a pixel is found too.
                EXPECT_TRUE(opstest::all_bytes(parent.inq_pixel(x, y),
                                               std::size_t(parent.bytes_per_pixel), 0x3C))
                    << "format " << f << " frame pixel " << x << "," << y;
            }
    }
}

}  // namespace
