/*
 * Exercises how background layers draw, mark their owner as changed and store themselves. Most
 * drawing tests fill a map with a repeatable pattern, let a layer composite onto it, and compare
 * the samples as hex text with a result reached another way: a reference script, a general warp or
 * composite, or levels worked out by hand. A KYBackground acts as owner where a test needs the
 * photograph's size, its pictures and mask, or the change mark; other layers get a null owner.
 * Record tests write a layer to memory, read it back under an owner and write it again.
 */
#include "Beautifier/Background/BGFlatColorLayer.h"
#include "Beautifier/Background/BGGradientColorLayer.h"
#include "Beautifier/Background/BGImageLayer.h"
#include "Beautifier/Background/BGLayerFactory.h"
#include "Beautifier/Background/BGOriginalImageLayer.h"
#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/Background/MultiTypeKeyVals.h"

#include "tests/Beautifier/Background/BackgroundTestSupport.h"

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// A null profile. The levels expected by the tests that pass it are the layer's own colours scaled
// to the sample depth, with no colour conversion in between.
std::shared_ptr<const ZICC> no_icc() { return nullptr; }

// Takes a corner and a size, not two corners: canvas(100, 50, 200, 100) runs from 100 to 300
// across and from 50 to 150 up.
ZRect canvas(double x0, double y0, double w, double h) { return ZRect(ZVector2(x0, y0), w, h); }

// A map whose samples follow a fixed pattern, alpha included.
ZGeneralPixelMap patterned(int w, int h, int bytes)
{
    ZGeneralPixelMap m(w, h, ZGeneralPixelMap::rgba_pixelformat(bytes));
    // A fixed seed makes each call with the same size and depth give the same samples, so two
    // calls can stand for one destination and a failure repeats exactly.
    uint32_t x = 12345;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i) {
            // A linear congruential step; the unsigned product wraps modulo 2^32 by definition.
            // The samples are cut from higher bits because the low bits of such a sequence repeat
            // quickly: the lowest one merely alternates between 0 and 1.
            x = x * 1103515245u + 12345u;
            if (bytes == 2)
                m.inq_row_as<uint16_t>(y)[i] = uint16_t(x >> 9);
            else
                m.inq_row_as<uint8_t>(y)[i] = uint8_t(x >> 16);
        }
    return m;
}

std::string hex_of(const ZGeneralPixelMap& m)
{
    std::string s;
    // Room for two digits and the terminating zero. The row is read as unsigned char, so a byte of
    // 0x80 or more cannot be sign-extended into a longer number.
    char b[3];
    for (int y = 0; y < m.inq_height(); ++y) {
        const unsigned char* r = m.inq_row(y);
        for (int i = 0; i < m.inq_row_bytes(); ++i) {
            std::snprintf(b, sizeof b, "%02x", r[i]);
            s += b;
        }
    }
    return s;
}

// The samples with the colour of fully transparent pixels taken as 0: the
// map composites give such a pixel the colour of a transparent source
// pixel over it (8 bits) or leave it (16 bits), and it shows nothing.
std::string visible_hex(const ZGeneralPixelMap& m)
{
    // Works on a copy, so the map under test keeps its samples and can still be compared in full.
    ZGeneralPixelMap v(m);
    for (int y = 0; y < v.inq_height(); ++y)
        for (int x = 0; x < v.inq_width(); ++x) {
            unsigned char* p = v.inq_pixel(x, y);
            const int bytes = v.inq_bytes_per_pixel();
            bool transparent = true;
            // Alpha is the last quarter of the pixel: byte 3 of 4, or bytes 6 and 7 of 8. Both
            // bytes must be zero at 16 bits, since an alpha of 256 has one zero byte and is still
            // not fully transparent.
            for (int b = bytes * 3 / 4; b < bytes; ++b)
                transparent = transparent && p[b] == 0;
            if (transparent)
                std::memset(p, 0, std::size_t(bytes));
        }
    return hex_of(v);
}

// Answers the samples in stored order, blue, green, red, alpha, widened to int so that both depths
// can be compared with plain numbers. Pure red at 8 bits therefore reads {0, 0, 255, 255}.
std::vector<int> pixel(const ZGeneralPixelMap& m, int x, int y)
{
    std::vector<int> v(4);
    for (int c = 0; c < 4; ++c)
        v[std::size_t(c)] = m.inq_bytes_per_sample() == 2 ? m.inq_row_as<uint16_t>(y)[4 * x + c]
                                                          : m.inq_row_as<uint8_t>(y)[4 * x + c];
    return v;
}

std::vector<unsigned char> record_bytes(const BGLayer& layer)
{
    ZData d;
    ZWMemory out(&d);
    layer.write(out);
    return bgtest::bytes_of(d);
}

// The buffer holds one record and nothing after it, so its whole size is passed as the record's
// length. A null result means that the bytes gave no layer.
std::shared_ptr<BGLayer> read_back(const std::vector<unsigned char>& b, KYBackground* owner)
{
    const ZData d = bgtest::data_of(b);
    ZRMemory in(d);
    return BGLayer::read(in, static_cast<int>(b.size()), owner);
}

// Installs the LittleCMS engine for one test and puts the previous one back.
class LcmsEngine
{
public:
    LcmsEngine() { ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>()); }
    ~LcmsEngine() { ZColorConvertor::set_engine(nullptr); }
};

}  // namespace

TEST(BGLayer, OpacityThresholds)
{
    const struct {
        double opacity;
        bool opaque;
        bool transparent;
    } table[] = {{1.0, true, false}, {0.999, true, false}, {511.0 / 512.0, true, false}, {0.9979, false, false},
                 {0.5, false, false}, {0.001, false, true}, {1.0 / 512.0, false, true}, {0.0, false, true}};
    // The table places the upper limit between 0.9979 and 511/512, which is 0.998047, and the
    // lower one somewhere from 1/512, which is 0.001953, up to 0.5. An opacity need not be exactly
    // 1 or 0 to be treated as such.
    for (const auto& c : table) {
        BGFlatColorLayer layer(nullptr);
        layer.set_opacity(c.opacity);
        EXPECT_EQ(layer.is_opacity_opaque(), c.opaque) << c.opacity;
        EXPECT_EQ(layer.is_opacity_transparent(), c.transparent) << c.opacity;
        // A flat colour fills whatever rectangle it is given, so here the answer follows the
        // opacity alone, unlike a picture, which must also cover the rectangle.
        EXPECT_EQ(layer.find_if_opaque(canvas(0, 0, 10, 10)), c.opaque) << c.opacity;
    }
}

TEST(BGLayer, FactoryMakesTheThreeUserKinds)
{
    KYBackground owner;
    const struct {
        BGLayer::type_t type;
        bool made;
    } table[] = {{BGLayer::type_none, false}, {BGLayer::type_flat_color, true}, {BGLayer::type_gradient_color, true},
                 {BGLayer::type_image, true}, {BGLayer::type_original_image, false},
                 {static_cast<BGLayer::type_t>(9), false}};
    // The original-photograph kind needs a size and a part that make_bglayer is not given, so it
    // must answer null, just as type_none and the unnamed code 9 do.
    for (const auto& c : table) {
        const std::shared_ptr<BGLayer> layer = BGLayerFactory::make_bglayer(c.type, &owner);
        ASSERT_EQ(layer != nullptr, c.made) << c.type;
        if (layer) {
            EXPECT_EQ(layer->inq_type(), c.type);
            EXPECT_EQ(layer->inq_owner(), &owner);
            EXPECT_EQ(layer->inq_opacity(), 1.0);
        }
    }
}

TEST(BGLayer, SettersMarkTheOwnerChanged)
{
    KYBackground owner;
    BGGradientColorLayer g(&owner);
    BGImageLayer im(&owner);
    BGFlatColorLayer f(&owner);
    // The actions capture the layers by reference and run later, in the loop. They also leave
    // values behind that the checks after the loop use: gradient colour 1 becomes 0.5 and position
    // 0 becomes (0.1, 0.2).
    const std::vector<std::pair<const char*, std::function<void()>>> marking = {
        {"opacity", [&] { f.set_opacity(0.5); }},
        {"flat colour", [&] { f.set_color(ZRGBColour(1.0)); }},
        {"gradient colour", [&] { g.set_color(1, ZRGBColour(0.5)); }},
        {"gradient position", [&] { g.set_position(0, ZVector2(0.1, 0.2)); }},
        {"image path", [&] { im.set_image_path(ZUString(L"x.png")); }},
        {"image centre", [&] { im.set_image_center(ZVector2(1, 2)); }},
        {"image height", [&] { im.set_image_height(3.0); }},
        {"image rotation", [&] { im.set_image_rotation(0.5); }},
    };
    for (const auto& m : marking) {
        // Clearing before each action keeps a mark left by the one before from hiding a setter
        // that marks nothing.
        owner.clear_any_changes();
        m.second();
        EXPECT_TRUE(owner.inq_any_changes_set()) << m.first;
    }
    // Indices other than 0 and 1 change nothing and mark nothing.
    owner.clear_any_changes();
    const ZRGBColour before0 = g.inq_color(0);
    g.set_color(2, ZRGBColour(0.25));
    g.set_position(-1, ZVector2(9, 9));
    EXPECT_FALSE(owner.inq_any_changes_set());
    EXPECT_EQ(g.inq_color(0), before0);
    // Reading with an index other than 0 and 1 is allowed and falls back to end 0: colour 5
    // answers colour 0, and position 7 answers position 0.
    EXPECT_EQ(g.inq_color(5), before0);
    EXPECT_EQ(g.inq_color(1), ZRGBColour(0.5));
    EXPECT_EQ(g.inq_position(7), ZVector2(0.1, 0.2));
    // set_part only stores.
    BGOriginalImageLayer o(&owner, ZSize(4, 4), BGOriginalImageLayer::part_background);
    o.set_part(BGOriginalImageLayer::part_foreground);
    // The mark was last cleared before the out-of-range calls, so this also shows that
    // constructing the layer with this owner leaves the mark unset.
    EXPECT_FALSE(owner.inq_any_changes_set());
    EXPECT_EQ(o.inq_part(), BGOriginalImageLayer::part_foreground);
}

// The default gradient: black at the top of the photograph, white at the
// bottom; rows are counted from the bottom.
TEST(BGGradientColorLayer, DefaultIsBlackAtTopWhiteAtBottom)
{
    KYBackground owner;
    owner.set_original_image_size(ZSize(8, 100));
    BGGradientColorLayer g(&owner);
    // One pixel for each canvas unit and a canvas the size of the photograph, so a pixel centre
    // divided by the photograph's height is directly the height at which the gradient is
    // evaluated.
    const std::shared_ptr<ZGeneralPixelMap> m = g.make_image(8, 100, 1, no_icc(), canvas(0, 0, 8, 100));
    ASSERT_TRUE(m);
    // Row j's centre lies at height (j + 0.5) / 100; its parameter is 1 minus that.
    EXPECT_EQ(pixel(*m, 3, 99), (std::vector<int>{1, 1, 1, 255}));    // q(0.005)
    // A level is ceil(v * 255 - 0.5): 0.995 gives ceil(253.225) = 254, and 0.005 at the top gives
    // ceil(0.775) = 1. The end rows miss pure black and white because pixel centres never reach
    // the ends themselves.
    EXPECT_EQ(pixel(*m, 3, 0), (std::vector<int>{254, 254, 254, 255}));  // q(0.995)
    EXPECT_EQ(pixel(*m, 0, 49), (std::vector<int>{129, 129, 129, 255}));  // ceil(0.505 * 255 - 0.5)
}

// Positions closer than 0.001: a hard edge at the height of position 0.
TEST(BGGradientColorLayer, ClosePositionsGiveAHardEdge)
{
    KYBackground owner;
    owner.set_original_image_size(ZSize(10, 40));
    BGGradientColorLayer g(&owner);
    g.set_color(0, ZRGBColour(1.0, 0.0, 0.0));
    g.set_color(1, ZRGBColour(0.0, 0.0, 1.0));
    g.set_position(0, ZVector2(0.3, 0.25));
    // The positions differ by 0.0005 across and 0.0004 up, about 0.00064 apart, which is under the
    // 0.001 limit, so no ramp is drawn between them.
    g.set_position(1, ZVector2(0.3005, 0.2504));
    const std::shared_ptr<ZGeneralPixelMap> m = g.make_image(10, 40, 1, no_icc(), canvas(0, 0, 10, 40));
    ASSERT_TRUE(m);
    for (int j = 0; j < 40; ++j) {
        // t = ceil(40 * 0.25 - 0.5) = 10: colour 0 (red) from row 10 up.
        const std::vector<int> want = j >= 10 ? std::vector<int>{0, 0, 255, 255} : std::vector<int>{255, 0, 0, 255};
        // Blue is stored first, so {0, 0, 255, 255} is red. Row 9 has its centre at 9.5, below the
        // edge at height 10, and row 10 has its centre at 10.5, above it.
        EXPECT_EQ(pixel(*m, 4, j), want) << j;
    }
}

// The gradient answers that it writes every sample exactly where its
// opacity is the full level at the map's depth and it draws at all; where
// it says so, what the map held before makes no difference and every pixel
// comes out opaque.
TEST(BGGradientColorLayer, WritesEverySampleOnlyWhereItSaysSo)
{
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        zpixelformat_t format;
        double opacity;
        ZVector2 p0, p1;
        ZRect rect;
        // The answer expected from inq_writes_every_sample. Rows marked true go on to be drawn
        // over two unlike destinations; for the others only the answer is checked.
        bool every;
    } table[] = {
        {"opaque, 8 bits", zpf_bgra8, 1.0, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9), true},
        {"opaque, 16 bits", zpf_bgra16, 1.0, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9), true},
        // 0.999 x 255 - 0.5 rounds up to 255, 0.999 x 65535 - 0.5 to 65470.
        {"0.999, 8 bits", zpf_bgra8, 0.999, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(2, 1, 12, 9), true},
        {"0.999, 16 bits", zpf_bgra16, 0.999, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(2, 1, 12, 9), false},
        {"0.99, 8 bits", zpf_bgra8, 0.99, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9), false},
        {"half", zpf_bgra8, 0.5, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9), false},
        {"hard edge", zpf_bgra8, 1.0, ZVector2(0.3, 0.5), ZVector2(0.3, 0.5), canvas(0, 0, 12, 9), true},
        {"no height", zpf_bgra8, 1.0, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 4, 12, 0), false},
        {"position not a number", zpf_bgra8, 1.0, ZVector2(nan, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9),
         false},
        {"grey map", zpf_y8, 1.0, ZVector2(0.1, 0.9), ZVector2(0.8, 0.1), canvas(0, 0, 12, 9), false},
    };
    for (const auto& c : table) {
        KYBackground owner;
        owner.set_original_image_size(ZSize(12, 9));
        BGGradientColorLayer g(&owner);
        g.set_color(0, ZRGBColour(0.2, 0.3, 0.8));
        g.set_color(1, ZRGBColour(0.9, 0.8, 0.3));
        g.set_position(0, c.p0);
        g.set_position(1, c.p1);
        // The promise depends on the map's depth and is stricter than is_opacity_opaque, which
        // accepts 0.999 whatever the map. An opacity of 0.99 fails even at 8 bits: ceil(252.45 -
        // 0.5) = 252, short of 255.
        g.set_opacity(c.opacity);
        const int bytes = ZGeneralPixelMap::inq_bytes_per_sample(c.format);
        ZGeneralPixelMap a(12, 9, c.format), b(12, 9, c.format);
        // The pattern helper makes maps of four samples a pixel, so the single-channel grey map is
        // filled with two different plain levels instead.
        if (c.format == zpf_y8) {
            a.fill(static_cast<unsigned char>(3));
            b.fill(static_cast<unsigned char>(250));
        } else {
            a = patterned(12, 9, bytes);
            b.clear();
        }
        EXPECT_EQ(g.inq_writes_every_sample(a, c.rect), c.every) << c.name;
        if (!c.every)
            continue;
        // Both maps receive the same drawing, one from a pattern and one from zeros. Any sample
        // the layer skipped or blended with what lay below would differ between them.
        g.composite(&a, no_icc(), c.rect);
        g.composite(&b, no_icc(), c.rect);
        EXPECT_EQ(hex_of(a), hex_of(b)) << c.name;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(pixel(a, x, y)[3], bytes == 2 ? 65535 : 255) << c.name << " " << x << ", " << y;
    }
    // An empty map, and the other kinds of layer, never.
    KYBackground owner;
    owner.set_original_image_size(ZSize(12, 9));
    BGGradientColorLayer g(&owner);
    EXPECT_FALSE(g.inq_writes_every_sample(ZGeneralPixelMap(), canvas(0, 0, 12, 9)));
    // The flat colour answers false even for an ordinary colour map, so a caller that gets false
    // has to give the map defined contents before compositing.
    BGFlatColorLayer f(&owner);
    EXPECT_FALSE(f.inq_writes_every_sample(ZGeneralPixelMap(12, 9, zpf_bgra8), canvas(0, 0, 12, 9)));
}

TEST(BGGradientColorLayer, HalfOpaqueWhiteOverTransparent)
{
    KYBackground owner;
    owner.set_original_image_size(ZSize(4, 4));
    BGGradientColorLayer g(&owner);
    g.set_color(0, ZRGBColour(1.0));
    g.set_color(1, ZRGBColour(1.0));
    g.set_opacity(0.5);
    ZGeneralPixelMap m(4, 4, zpf_bgra8);
    // The pixels must start as transparent zeros, because a half-opaque layer blends with whatever
    // is already there.
    m.clear();
    g.composite(&m, no_icc(), canvas(0, 0, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(m, x, y), (std::vector<int>{126, 126, 126, 127}));
}

// 64 x 48 pictures (and rows of 2000) against the rule written out in
// numpy, 8 and 16 bits, over a patterned destination: every sample exact.
TEST(BGGradientColorLayer, MatchesNumpyRule)
{
    const struct {
        const char* what;
        double opacity;
        // The first row gives its colours alphas of 0.3 and 0. Only red, green and blue are handed
        // to the script, so a match shows that the colours' own alpha plays no part in the
        // drawing.
        ZRGBColour c0, c1;
        ZVector2 p0, p1;
        ZRect rect;
        ZSize original;
        // Rows that leave out the last two values get a map of 64 x 48. The map need not match the
        // rectangle: the 160 x 120 crop is drawn at 0.4 pixels for each canvas unit.
        int w = 64, h = 48;
    } table[] = {
        {"diagonal, opaque", 1.0, ZRGBColour(0.9, 0.2, 0.1, 0.3), ZRGBColour(0.05, 0.6, 1.0, 0.0), ZVector2(0.1, 0.9),
         ZVector2(0.8, 0.2), canvas(0, 0, 64, 48), ZSize(64, 48)},
        {"crop of a larger photograph, 0.7", 0.7, ZRGBColour(0.3, 0.35, 0.4), ZRGBColour(0.95, 0.1, 0.5),
         ZVector2(0.2, 0.1), ZVector2(0.6, 0.8), canvas(130, 50, 160, 120), ZSize(640, 480)},
        {"beyond both ends, 0.25", 0.25, ZRGBColour(0.0), ZRGBColour(1.0), ZVector2(0.45, 0.5),
         ZVector2(0.55, 0.5), canvas(0, 0, 64, 48), ZSize(64, 48)},
        {"hard edge, 0.9", 0.9, ZRGBColour(0.2, 0.8, 0.4), ZRGBColour(0.7, 0.1, 0.9), ZVector2(0.4, 0.37),
         ZVector2(0.4002, 0.3701), canvas(0, 0, 64, 48), ZSize(64, 48)},
        {"no photograph size", 0.6, ZRGBColour(0.1, 0.2, 0.3), ZRGBColour(0.9, 0.8, 0.7), ZVector2(0.0, 0.0),
         ZVector2(1.0, 1.0), canvas(10, 10, 30, 20), ZSize(0, 0)},
        // Rows of 2000 pixels whose levels change every few pixels or less
        // often: the long runs of one level.
        {"wide and shallow", 1.0, ZRGBColour(0.2, 0.5, 0.9), ZRGBColour(0.6, 0.45, 0.1), ZVector2(0.05, 0.4),
         ZVector2(0.97, 0.6), canvas(0, 0, 2000, 3), ZSize(2000, 3), 2000, 3},
        {"wide, nearly flat, 0.8", 0.8, ZRGBColour(0.5, 0.5, 0.5), ZRGBColour(0.5005, 0.5, 0.4993),
         ZVector2(0.0, 0.5), ZVector2(1.0, 0.45), canvas(0, 0, 2000, 3), ZSize(2000, 3), 2000, 3},
        // A diagonal across wide rows, one row crossing into the next's
        // levels; and rows where one channel changes every few pixels, one
        // slowly and one not at all.
        {"wide diagonal", 1.0, ZRGBColour(0.2, 0.3, 0.8), ZRGBColour(0.9, 0.8, 0.3), ZVector2(0.1, 0.9),
         ZVector2(0.8, 0.1), canvas(0, 0, 3000, 4), ZSize(3000, 4), 3000, 4},
        {"wide, steep, slow and flat channels, 0.5", 0.5, ZRGBColour(0.0, 0.4, 0.4),
         ZRGBColour(1.0, 0.4, 0.45), ZVector2(0.3, 0.5), ZVector2(0.7, 0.5), canvas(0, 0, 2000, 2),
         ZSize(2000, 2), 2000, 2},
        {"wide, steep, slow and flat channels, opaque", 1.0, ZRGBColour(0.0, 0.4, 0.4),
         ZRGBColour(1.0, 0.4, 0.45), ZVector2(0.3, 0.5), ZVector2(0.7, 0.5), canvas(0, 0, 2000, 2),
         ZSize(2000, 2), 2000, 2},
    };
    for (int bytes : {1, 2})
        for (const auto& c : table) {
            KYBackground owner;
            owner.set_original_image_size(c.original);
            BGGradientColorLayer g(&owner);
            g.set_color(0, c.c0);
            g.set_color(1, c.c1);
            g.set_position(0, c.p0);
            g.set_position(1, c.p1);
            g.set_opacity(c.opacity);
            ZGeneralPixelMap m = patterned(c.w, c.h, bytes);
            // Taken before the layer draws, because the script must blend over the same
            // destination to reach the same samples.
            const std::string before = hex_of(m);
            g.composite(&m, no_icc(), c.rect);
            char args[512];
            // 17 significant digits carry a double through text exactly, and 9 do so for a float;
            // with fewer, the script could round a borderline sample the other way. Exactly one
            // space parts the numbers, since the text is split at each space and a double space
            // would give an empty argument.
            std::snprintf(args, sizeof args,
                          "%d %d %d %.17g %.9g %.9g %.9g %.9g %.9g %.9g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                          "%.17g %d %d",
                          c.w, c.h, bytes, c.opacity, c.c0.red, c.c0.green, c.c0.blue, c.c1.red, c.c1.green, c.c1.blue, c.p0.x,
                          c.p0.y, c.p1.x, c.p1.y, c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1, c.original.width,
                          c.original.height);
            std::string why;
            const std::string want = bgtest::run_script(
                "gradient_reference.py", QString(args).split(' '), &why, QByteArray::fromStdString(before));
            // An empty answer means that the script gave nothing to compare with; this is told
            // apart from a wrong picture, and the reason is passed on.
            KYTEST_REQUIRE(!want.empty(), why);
            EXPECT_EQ(hex_of(m), want) << c.what << ", " << bytes << " byte(s) per sample";
        }
}

// The flat colour, converted from sRGB to Adobe RGB by LittleCMS, against
// transicc with colord's profile.
TEST(BGFlatColorLayer, AdobeRgbAgainstTransicc)
{
    const QString transicc = visiontest::find_tool("transicc");
    const std::string icc_file = KY_ADOBE_RGB_ICC;
    KYTEST_REQUIRE(!transicc.isEmpty() && !icc_file.empty(), "transicc or the AdobeRGB1998 profile is not installed");
    auto profile = std::make_shared<ZICC>();
    ASSERT_TRUE(profile->read(ZFileLocation(icc_file.c_str(), false)));
    // Lives to the end of the test, so each make_image below converts with LittleCMS; its
    // destructor takes the engine out again.
    LcmsEngine engine;
    const ZRGBColour colours[] = {ZRGBColour(0.8, 0.3, 0.1), ZRGBColour(0.1, 0.7, 0.35), ZRGBColour(0.5),
                                  ZRGBColour(0.0, 0.2, 0.9)};
    for (int bytes : {1, 2})
        for (const ZRGBColour& c : colours) {
            BGFlatColorLayer layer(nullptr);
            layer.set_color(c);
            const std::shared_ptr<ZGeneralPixelMap> m = layer.make_image(3, 2, bytes, profile, canvas(0, 0, 3, 2));
            ASSERT_TRUE(m);
            // The components go in on a scale of 0 to 255 with six decimals, so the reference is
            // not rounded to whole levels first: 0.35 is sent as 89.25.
            const QByteArray input = QByteArray::number(c.red * 255.0, 'f', 6) + " " +
                                     QByteArray::number(c.green * 255.0, 'f', 6) + " " +
                                     QByteArray::number(c.blue * 255.0, 'f', 6) + "\n";
            const visiontest::ProcessResult r = visiontest::run_process(
                transicc, QStringList{"-i", "*sRGB", "-o", QString::fromStdString(icc_file), "-n"}, input);
            ASSERT_EQ(r.code, 0) << r.err;
            std::vector<double> want;
            // Tokens that do not parse as numbers are dropped, which lets words in the tool's
            // answer pass. The size check below then makes sure that exactly three channels are
            // left.
            for (const QByteArray& w : QByteArray::fromStdString(r.out).simplified().split(' ')) {
                bool ok = false;
                const double v = w.toDouble(&ok);
                if (ok)
                    want.push_back(v);
            }
            ASSERT_EQ(want.size(), 3u) << r.out;
            // 65535 / 255 is 257, so dividing a 16-bit sample by it gives the 0 to 255 scale of
            // the reference, and one tolerance serves both depths.
            const double scale = bytes == 2 ? 257.0 : 1.0;
            const std::vector<int> got = pixel(*m, 1, 1);
            // Stored blue, green, red; transicc answers red, green, blue in 0..255.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(got[std::size_t(ch)] / scale, want[std::size_t(2 - ch)], 1.0)
                    << "channel " << ch << ", " << bytes << " byte(s)";
            EXPECT_EQ(got[3], bytes == 2 ? 65535 : 255);
            // The conversion moved the colour: the test sees the profile.
            if (c.red != c.green) {
                // The red and green shifts are added, in 8-bit levels. Grey is exempt because both
                // colour spaces share a white point and nearly the same tone curve: 0.5 moves by
                // only about one level.
                EXPECT_GT(std::fabs(got[2] / scale - c.red * 255.0) + std::fabs(got[1] / scale - c.green * 255.0), 2.0);
            }
        }
}

TEST(BGImageLayer, UnreadablePictureDrawsNothing)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string bad = dir.file("broken.png");
    FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The bytes open like a PNG signature and the name ends in .png, yet no picture follows, so
    // the failure has to come from decoding and not from a missing file.
    std::fputs("\x89PNG not really", f);
    std::fclose(f);
    for (const std::string& path : {bad, dir.file("missing.png"), dir.file("text.txt"), std::string()}) {
        // A new layer for each path, so no earlier load or failed attempt can influence the next.
        BGImageLayer layer(nullptr);
        layer.set_image_path(ZUString(path.c_str()));
        layer.set_image_height(10.0);
        // Centre (5, 5) and height 10 put the picture in the middle of the canvas; if nothing is
        // drawn, the placement cannot be the reason.
        layer.set_image_center(ZVector2(5, 5));
        ZGeneralPixelMap m(6, 6, zpf_bgra8);
        m.fill(ZRGBColour(0.2, 0.4, 0.6));
        const std::string before = hex_of(m);
        layer.composite(&m, no_icc(), canvas(0, 0, 10, 10));
        EXPECT_EQ(hex_of(m), before) << path;
        EXPECT_FALSE(layer.find_if_opaque(canvas(0, 0, 10, 10))) << path;
        // Without a picture make_image answers null, not an empty map, so callers must test the
        // pointer.
        EXPECT_FALSE(layer.make_image(6, 6, 1, no_icc(), canvas(0, 0, 10, 10))) << path;
    }
}

// A picture written by Qt, placed over the canvas: it is drawn where it
// lies, opaque where it covers the rectangle, and cached per profile.
TEST(BGImageLayer, PicturePlacedOnTheCanvas)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The picture is twice as wide as high. Only the height is set on the layer, and the width
    // follows from this ratio: height 20 gives width 40, so it spans 30 to 70 across and 20 to 40
    // up.
    QImage q(20, 10, QImage::Format_RGB32);
    q.fill(QColor(200, 100, 50));
    const std::string file = dir.file("orange.png");
    ASSERT_TRUE(q.save(QString::fromStdString(file)));
    BGImageLayer layer(nullptr);
    layer.set_image_path(ZUString(file.c_str()));
    // 40 x 20 canvas units centred at (50, 30).
    layer.set_image_center(ZVector2(50, 30));
    layer.set_image_height(20.0);
    // The question does not load the file itself: until something draws the layer, the answer is
    // false even for a rectangle that the picture covers.
    EXPECT_FALSE(layer.find_if_opaque(canvas(40, 25, 10, 10)));  // not loaded yet
    const std::shared_ptr<ZGeneralPixelMap> m = layer.make_image(100, 60, 1, no_icc(), canvas(0, 0, 100, 60));
    ASSERT_TRUE(m);
    EXPECT_EQ(layer.inq_image_size(), ZSize(20, 10));
    EXPECT_DOUBLE_EQ(layer.inq_image_aspect_ratio(), 2.0);
    EXPECT_EQ(pixel(*m, 50, 30), (std::vector<int>{50, 100, 200, 255}));
    // Just inside the corner at (30, 20). The two checks that follow lie outside the picture,
    // where the map must stay fully transparent: left of and below it at (10, 10), and past its
    // upper edge at (50, 45).
    EXPECT_EQ(pixel(*m, 31, 21), (std::vector<int>{50, 100, 200, 255}));
    EXPECT_EQ(pixel(*m, 10, 10), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*m, 50, 45), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(layer.find_if_opaque(canvas(40, 25, 10, 10)));
    EXPECT_FALSE(layer.find_if_opaque(canvas(0, 0, 100, 60)));
    const ZRect b = layer.inq_canvas_bounds();
    EXPECT_DOUBLE_EQ(b.x0, 30.0);
    EXPECT_DOUBLE_EQ(b.x1, 70.0);
    EXPECT_DOUBLE_EQ(b.y0, 20.0);
    EXPECT_DOUBLE_EQ(b.y1, 40.0);
    // A quarter turn: 20 wide and 40 high.
    layer.set_image_rotation(M_PI / 2);
    const ZRect t = layer.inq_canvas_bounds();
    // Compared with a small tolerance because the cosine of M_PI / 2 is not exactly zero in
    // floating point.
    EXPECT_NEAR(t.x1 - t.x0, 20.0, 1e-9);
    EXPECT_NEAR(t.y1 - t.y0, 40.0, 1e-9);
    // The clone shares the loaded picture, so it is opaque at once.
    layer.set_image_rotation(0.0);
    const std::shared_ptr<BGLayer> copy = layer.clone();
    EXPECT_TRUE(copy->find_if_opaque(canvas(40, 25, 10, 10)));
    // A new path drops the picture.
    layer.set_image_path(ZUString(file.c_str()));
    // The path is the same one as before, so it is the act of setting it, not a change of name,
    // that drops the loaded picture.
    EXPECT_FALSE(layer.find_if_opaque(canvas(40, 25, 10, 10)));
}

TEST(BGLayer, RecordsRoundTripPerKind)
{
    KYBackground owner;
    BGFlatColorLayer f(&owner);
    // These numbers are sums of powers of two, which binary floating point holds exactly, so
    // storing them in a narrower type loses nothing.
    f.set_color(ZRGBColour(0.25, 0.5, 0.75, 0.5));
    f.set_opacity(0.75);
    BGGradientColorLayer g(&owner);
    g.set_color(0, ZRGBColour(0.125, 0.25, 0.375));
    g.set_position(1, ZVector2(0.25, 0.75));
    BGImageLayer im(&owner);
    im.set_image_path(ZUString(L"/pictures/sky.jpg"));
    im.set_image_center(ZVector2(120.5, -3.25));
    im.set_image_height(480.0);
    im.set_image_rotation(0.5);
    for (const BGLayer* layer : std::vector<const BGLayer*>{&f, &g, &im}) {
        const std::vector<unsigned char> b = record_bytes(*layer);
        KYBackground other;
        // A new owner may carry a mark from its construction. Clearing it first means that the
        // mark checked below was set by reading the layer.
        other.clear_any_changes();
        const std::shared_ptr<BGLayer> back = read_back(b, &other);
        ASSERT_TRUE(back) << layer->inq_type();
        EXPECT_EQ(back->inq_type(), layer->inq_type());
        EXPECT_EQ(back->inq_owner(), &other);
        EXPECT_TRUE(other.inq_any_changes_set());
        // Comparing the second record with the first covers each stored field at once, without
        // asking every kind of layer for its own values.
        EXPECT_EQ(record_bytes(*back), b) << layer->inq_type();
    }
    // The record's first keys: "TC" then "OP".
    const std::vector<unsigned char> b = record_bytes(f);
    // An entry is two key letters, a type byte and the value. The type code takes 4 bytes, and the
    // opacity entry starts at offset 4 and takes 7, which leaves 4 bytes for its value; hence at
    // least 11.
    ASSERT_GE(b.size(), 11u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 3), std::string("TC\x01", 3));
    EXPECT_EQ(b[3], 'F');
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 7), std::string("OP\x03", 3));
}

TEST(BGLayer, RecordsThatGiveNoLayer)
{
    KYBackground owner;
    // An original-photograph layer is written with code 0.
    BGOriginalImageLayer o(&owner, ZSize(8, 8), BGOriginalImageLayer::part_background);
    const std::vector<unsigned char> ob = record_bytes(o);
    // The record holds the 4-byte type entry and the 7-byte opacity entry and nothing more, so
    // neither the size nor the part is stored. Reading it back must give null.
    ASSERT_EQ(ob.size(), 4u + 7u);
    EXPECT_EQ(ob[3], 0);
    EXPECT_FALSE(read_back(ob, &owner));
    // Builds a well-formed record from chosen entries, so that each case below differs from a
    // readable one in a single respect: an entry left out, an unknown code, or a value of the
    // wrong kind.
    auto record = [](std::function<void(MultiTypeKeyVals&)> fill) {
        MultiTypeKeyVals r;
        fill(r);
        ZData d;
        ZWMemory out(&d);
        r.write(out);
        return bgtest::bytes_of(d);
    };
    // The u16 case shows that an entry counts only with the expected value type: the key and the
    // letter are right, yet no layer results. The last case is raw bytes, since the writer would
    // not produce a type byte of 9.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } table[] = {
        {"no type", record([](MultiTypeKeyVals& r) { r.add("OP", 1.0); })},
        {"type code 'X'", record([](MultiTypeKeyVals& r) { r.add("TC", static_cast<unsigned char>('X')); })},
        {"type as a u16", record([](MultiTypeKeyVals& r) { r.add("TC", static_cast<unsigned short>('F')); })},
        {"flat colour without its colour",
         record([](MultiTypeKeyVals& r) { r.add("TC", static_cast<unsigned char>('F')); })},
        {"gradient missing G3", record([](MultiTypeKeyVals& r) {
             r.add("TC", static_cast<unsigned char>('G'));
             r.add("G0", ZRGBColour(0.0));
             r.add("G1", ZRGBColour(1.0));
             r.add("G2", ZVector2(0.5, 1.0));
         })},
        {"picture missing RR", record([](MultiTypeKeyVals& r) {
             r.add("TC", static_cast<unsigned char>('I'));
             r.add("RP", ZUString(L"a.png"));
             r.add("RH", 2.0);
             r.add("RC", ZVector2(1, 1));
         })},
        {"damaged record", {'T', 'C', 9, 'F'}},
    };
    for (const auto& c : table)
        EXPECT_FALSE(read_back(c.bytes, &owner)) << c.what;
}

TEST(BGLayer, OlderProjectsSingleLayer)
{
    KYBackground owner;
    const struct {
        int rt;
        BGLayer::type_t type;
    } table[] = {{1, BGLayer::type_image}, {2, BGLayer::type_flat_color}, {3, BGLayer::type_gradient_color},
                 {0, BGLayer::type_none}, {4, BGLayer::type_none}, {-1, BGLayer::type_none}};
    for (const auto& c : table) {
        MultiTypeKeyVals r;
        // A value of -1 stands for a record without the entry, which must give no layer, just as
        // the codes 0 and 4 do.
        if (c.rt >= 0)
            r.add("RT", static_cast<unsigned char>(c.rt));
        // Each record carries the entries of all three kinds, so the code alone decides which
        // layer is made, and a null result cannot be blamed on a missing value.
        r.add("RP", ZUString(L"old.jpg"));
        r.add("RH", 100.0);
        r.add("RC", ZVector2(50, 50));
        r.add("RR", 0.0);
        r.add("BC", ZRGBColour(1.0, 0.0, 0.0, 1.0));
        r.add("G0", ZRGBColour(0.0));
        r.add("G1", ZRGBColour(1.0));
        r.add("G2", ZVector2(0.5, 1.0));
        r.add("G3", ZVector2(0.5, 0.0));
        const std::shared_ptr<BGLayer> layer = BGLayer::read_v17_bglayer(r, &owner);
        ASSERT_EQ(layer != nullptr, c.type != BGLayer::type_none) << c.rt;
        if (layer) {
            EXPECT_EQ(layer->inq_type(), c.type);
        }
    }
}

TEST(BGLayer, CanvasTransformAndCoverage)
{
    // The rectangle's lower corner goes to the origin and its size is stretched to the map's: 200
    // units over 400 pixels is a factor of 2, so x = 300 lands on (300 - 100) * 2 = 400.
    const ZTransform2 t = BGLayer::get_canvas_to_dest_image_transform(canvas(100, 50, 200, 100), 400, 200);
    const ZVector2 a = t * ZVector2(100, 50);
    const ZVector2 b = t * ZVector2(300, 150);
    EXPECT_NEAR(a.x, 0.0, 1e-9);
    EXPECT_NEAR(a.y, 0.0, 1e-9);
    EXPECT_NEAR(b.x, 400.0, 1e-9);
    EXPECT_NEAR(b.y, 200.0, 1e-9);
    const struct {
        ZRect rect;
        bool covered;
    } table[] = {{canvas(0, 0, 64, 48), true}, {canvas(10, 10, 20, 20), true}, {canvas(-5, 0, 64, 48), false},
                 {canvas(0, 0, 64, 49), false}, {canvas(0.3, 0.3, 63.5, 47.5), true}};
    // With the identity transform the picture spans 0 to 64 by 0 to 48. One unit past an edge is
    // enough to fail, as with the height of 49, while the fractional rectangle ends at 63.8 and
    // 47.8 and still lies inside.
    for (const auto& c : table)
        EXPECT_EQ(BGLayer::inq_image_covers_bounds(ZSize(64, 48), ZTransform2(), c.rect), c.covered)
            << c.rect.x0 << " " << c.rect.x1 << " " << c.rect.y1;
    // A picture shown at half size covers half the canvas.
    ZTransform2 half;
    half.scale(0.5);
    EXPECT_TRUE(BGLayer::inq_image_covers_bounds(ZSize(64, 48), half, canvas(0, 0, 32, 24)));
    // At half size the 64 x 48 picture reaches only to 32 x 24, so a rectangle 33 wide sticks out
    // by one unit.
    EXPECT_FALSE(BGLayer::inq_image_covers_bounds(ZSize(64, 48), half, canvas(0, 0, 33, 24)));
}

// Drawing only where the picture reaches gives the pixels of compositing
// the layer's whole image (make_image), turned, cut by the map's edges, at
// either depth (over a destination with transparent pixels, whose colour
// is not compared).
TEST(BGImageLayer, CompositeEqualsItsWholeImage)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The colour differs from pixel to pixel, so a shifted or mirrored drawing shows, and no
    // column has an alpha of 0 or 255, so each picture pixel really blends with the destination.
    QImage q(23, 17, QImage::Format_ARGB32);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            q.setPixel(x, y, qRgba(10 * x, 15 * y, (x * y) % 256, 128 + 7 * x));
    const std::string file = dir.file("pattern.png");
    ASSERT_TRUE(q.save(QString::fromStdString(file)));
    // In turn: a picture wholly inside the canvas (46 x 34, from 17 to 63 across), a turned one
    // cut by the edges, a turned one on a canvas stretched by 1.6 across and 1.5 up, and one far
    // outside that must leave the map alone.
    const struct {
        ZVector2 centre;
        double height, rotation, opacity;
        ZRect rect;
    } table[] = {{ZVector2(40, 30), 34.0, 0.0, 1.0, canvas(0, 0, 80, 60)},
                 {ZVector2(3, 55), 40.0, 0.3, 0.6, canvas(0, 0, 80, 60)},
                 {ZVector2(70, 10), 25.5, -1.1, 0.9, canvas(20, 5, 50, 40)},
                 {ZVector2(500, 500), 10.0, 0.0, 1.0, canvas(0, 0, 80, 60)}};
    for (int bytes : {1, 2})
        for (const auto& c : table) {
            BGImageLayer layer(nullptr);
            layer.set_image_path(ZUString(file.c_str()));
            layer.set_image_center(c.centre);
            layer.set_image_height(c.height);
            layer.set_image_rotation(c.rotation);
            layer.set_opacity(c.opacity);
            ZGeneralPixelMap drawn = patterned(80, 60, bytes);
            ZGeneralPixelMap want = drawn;
            layer.composite(&drawn, no_icc(), c.rect);
            const std::shared_ptr<ZGeneralPixelMap> whole = layer.make_image(80, 60, bytes, no_icc(), c.rect);
            // Must hold for the picture at (500, 500) too: a readable picture that misses the
            // canvas gives a transparent map, not the null of an unreadable one.
            ASSERT_TRUE(whole);
            // The opacity is applied at this step, so the two results can agree only if make_image
            // leaves it out of the map it returns.
            want.composite(whole.get(), c.opacity);
            EXPECT_EQ(visible_hex(drawn), visible_hex(want)) << c.centre.x << ", " << bytes << " byte(s)";
        }
}

// The original photograph at a whole-pixel shift gives the pixels of the
// bilinear warp it stands for.
TEST(BGOriginalImageLayer, ShiftEqualsTheWarp)
{
    for (int bytes : {1, 2})
        for (int part : {0, 1}) {
            KYBackground owner;
            auto picture = std::make_shared<ZGeneralPixelMap>(patterned(30, 20, bytes));
            picture->set_opaque();
            auto mask = std::make_shared<ZGeneralPixelMap>(30, 20, zpf_y8);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 30; ++x)
                    *mask->inq_pixel(x, y) = uint8_t((x * 37 + y * 11) % 256);
            // The layer holds no pixels of its own: it gets the mask and the pictures from its
            // owner, so these have to be set before anything is composited.
            owner.set_alpha_mask(mask);
            owner.set_unmixed_background_image(picture);
            owner.set_unmixed_foreground_image(picture);
            BGOriginalImageLayer layer(&owner, ZSize(30, 20), static_cast<BGOriginalImageLayer::part_t>(part));
            for (const ZRect& rect : {canvas(0, 0, 30, 20), canvas(5, 3, 16, 12), canvas(-4, -2, 40, 25)}) {
                // The map has as many pixels as the rectangle has units, so the scale is 1 and the
                // transform is a pure whole-pixel shift. The last rectangle reaches past all four
                // sides of the 30 x 20 picture.
                const int w = int(rect.inq_width()), h = int(rect.inq_height());
                ZGeneralPixelMap drawn = patterned(w, h, bytes);
                ZGeneralPixelMap want = drawn;
                layer.composite(&drawn, no_icc(), rect);
                // The warp of the photograph (with the mask as alpha for the person).
                auto source = std::make_shared<ZGeneralPixelMap>(*picture);
                // Only part 1 takes the mask as its alpha; part 0 is compared with the opaque
                // picture as it is.
                if (part == 1)
                    source->set_alpha_channel(mask.get());
                ZMipMap mip(std::shared_ptr<const ZGeneralPixelMap>(source), true, false);
                ZGeneralPixelMap temp(w, h, picture->inq_pixelformat());
                // Pixels that the warp does not reach keep this transparency, so the destination
                // shows through outside the photograph.
                temp.clear();
                temp.set_flags(9);
                temp.copy(&mip, BGLayer::get_canvas_to_dest_image_transform(rect, w, h));
                want.composite(&temp, 1.0);
                // Compares visible samples only, since the two routes may leave different colours
                // under an alpha of 0.
                EXPECT_EQ(visible_hex(drawn), visible_hex(want)) << "part " << part << ", " << bytes << " byte(s), x0 " << rect.x0;
            }
        }
}

// The person at a whole-pixel shift composites exactly as the picture with
// the mask written into its alpha would (a 16-bit mask's high byte on 8
// bits, an 8-bit level times 257 on 16, alpha 0 past the mask), byte for
// byte, transparent pixels included: over a destination with transparent,
// opaque and partial pixels, also marked opaque (colour only), with masks
// the size of the picture and smaller.
// Long runs of mask level 0 and of the full level, of every length up to
// 19, over destination rows that are opaque but for one transparent pixel
// (at every column in turn), wholly opaque, wholly transparent or mixed: the
// runs are taken several pixels at a time, and a single transparent pixel
// anywhere in a run must still take the picture's colours.
TEST(BGOriginalImageLayer, PersonOverLongRunsEqualsTheMaskedPictureComposited)
{
    // 67 is prime, so a row never divides evenly into groups of pixels and the leftover ones are
    // always exercised. There is one row for each column's lone transparent pixel, and three more:
    // wholly opaque, wholly transparent and mixed.
    const int w = 67, h = w + 3;
    for (int bytes : {1, 2}) {
        const uint32_t M = bytes == 2 ? 65535u : 255u;
        KYBackground owner;
        auto picture = std::make_shared<ZGeneralPixelMap>(patterned(w, h, bytes));
        auto mask = std::make_shared<ZGeneralPixelMap>(w, h, zpf_y8);
        ZGeneralPixelMap masked(*picture);
        for (int y = 0; y < h; ++y) {
            // The loop below counts from 0 up to and including run, so a stretch is run + 1 pixels
            // long, 1 to 19. Even rows start with level 0 and odd rows with 255.
            int x = 0, run = y % 19, level = y % 2 == 0 ? 0 : 255;
            while (x < w) {
                for (int k = 0; k <= run && x < w; ++k, ++x) {
                    // Now and then a level between, ending a run early.
                    const int v = (x * 7 + y) % 23 == 0 ? 1 + (x + y) % 254 : level;
                    mask->inq_row_as<uint8_t>(y)[x] = uint8_t(v);
                    if (bytes == 2)
                        masked.inq_row_as<uint16_t>(y)[4 * x + 3] = uint16_t(v * 257);
                    else
                        masked.inq_row_as<uint8_t>(y)[4 * x + 3] = uint8_t(v);
                }
                // 5 and 19 share no factor, so repeated steps pass through all 19 lengths before
                // repeating: from 0 the stretches are 1, 6, 11, 16, 2 and 7 pixels long.
                run = (run + 5) % 19;
                level = 255 - level;
            }
        }
        owner.set_alpha_mask(mask);
        owner.set_unmixed_foreground_image(picture);
        BGOriginalImageLayer layer(&owner, ZSize(w, h), BGOriginalImageLayer::part_foreground);
        // Colours other than the picture's (the same pattern, inverted).
        ZGeneralPixelMap drawn = patterned(w, h, bytes);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const bool alpha = c == 3 && y < w + 2;
                    // For rows 0 to 66 the one transparent pixel is at x = y. Row 67 has no such
                    // column and stays opaque, and row 68 is transparent throughout. Row 69 fails
                    // the test on y above and keeps the inverted pattern as its alpha.
                    const uint32_t a = y == w + 1 || x == y ? 0u : M;
                    if (bytes == 2) {
                        uint16_t& v = drawn.inq_row_as<uint16_t>(y)[4 * x + c];
                        v = uint16_t(alpha ? a : M - v);
                    } else {
                        uint8_t& v = drawn.inq_row_as<uint8_t>(y)[4 * x + c];
                        v = uint8_t(alpha ? a : M - v);
                    }
                }
        ZGeneralPixelMap want = drawn;
        layer.composite(&drawn, no_icc(), canvas(0, 0, w, h));
        // The general composite of a picture whose alpha already holds the mask serves as the
        // reference; offset (0, 0) matches a canvas that starts at the picture's own corner.
        want.composite_offset(&masked, ZIntVector2(0, 0), 1.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint32_t got = bytes == 2 ? drawn.inq_row_as<uint16_t>(y)[4 * x + c]
                                                    : drawn.inq_row_as<uint8_t>(y)[4 * x + c];
                    const uint32_t expected = bytes == 2 ? want.inq_row_as<uint16_t>(y)[4 * x + c]
                                                         : want.inq_row_as<uint8_t>(y)[4 * x + c];
                    // Compares each sample, including colours under zero alpha, and stops at the
                    // first difference, so that the message names one pixel instead of two long
                    // texts.
                    ASSERT_EQ(got, expected) << bytes << " byte(s), pixel " << x << ", " << y << " sample " << c;
                }
    }
}

TEST(BGOriginalImageLayer, PersonEqualsTheMaskedPictureComposited)
{
    const int pw = 30, ph = 20;
    for (int bytes : {1, 2})
        for (int mask_bytes : {1, 2})
            for (const ZSize& msize : {ZSize(pw, ph), ZSize(22, 13)})
                for (bool colour_only : {false, true}) {
                    KYBackground owner;
                    auto picture = std::make_shared<ZGeneralPixelMap>(patterned(pw, ph, bytes));
                    auto mask = std::make_shared<ZGeneralPixelMap>(msize.width, msize.height,
                                                                   mask_bytes == 2 ? zpf_y16 : zpf_y8);
                    const uint32_t mask_max = mask_bytes == 2 ? 65535u : 255u;
                    // Runs of 0 and of full level, and levels between.
                    auto mask_level = [&](int x, int y) -> uint32_t {
                        // Along a row the levels come in threes: zero, full, then in between. The
                        // product with 251 spreads the last group over the 16-bit range: pixel (6,
                        // 0) has 6 * 37 = 222 at 8 bits and 222 * 251 = 55722 at 16.
                        if ((x + y) % 9 < 3)
                            return 0;
                        if ((x + y) % 9 < 6)
                            return mask_max;
                        return (uint32_t(x * 37 + y * 11) * (mask_bytes == 2 ? 251u : 1u)) % (mask_max + 1);
                    };
                    for (int y = 0; y < msize.height; ++y)
                        for (int x = 0; x < msize.width; ++x) {
                            if (mask_bytes == 2)
                                mask->inq_row_as<uint16_t>(y)[x] = uint16_t(mask_level(x, y));
                            else
                                mask->inq_row_as<uint8_t>(y)[x] = uint8_t(mask_level(x, y));
                        }
                    owner.set_alpha_mask(mask);
                    owner.set_unmixed_foreground_image(picture);
                    BGOriginalImageLayer layer(&owner, ZSize(pw, ph), BGOriginalImageLayer::part_foreground);
                    // The picture with the mask's levels as alpha.
                    ZGeneralPixelMap masked(*picture);
                    const uint32_t M = bytes == 2 ? 65535u : 255u;
                    for (int y = 0; y < ph; ++y)
                        for (int x = 0; x < pw; ++x) {
                            // Stays 0 beyond the mask: with the 22 x 13 mask, picture pixel (25,
                            // 5) has no level of its own and must count as transparent.
                            uint32_t a = 0;
                            if (x < msize.width && y < msize.height) {
                                a = mask_level(x, y);
                                // Brings the mask to the picture's depth. Going down, 55722 >> 8
                                // is 217; going up, 222 * 257 is 57054, and 255 becomes exactly
                                // 65535.
                                if (bytes == 1 && mask_bytes == 2)
                                    a >>= 8;
                                if (bytes == 2 && mask_bytes == 1)
                                    a *= 257u;
                            }
                            if (bytes == 2)
                                masked.inq_row_as<uint16_t>(y)[4 * x + 3] = uint16_t(a);
                            else
                                masked.inq_row_as<uint8_t>(y)[4 * x + 3] = uint8_t(a);
                        }
                    for (const ZRect& rect : {canvas(0, 0, 30, 20), canvas(5, 3, 16, 12), canvas(-4, -2, 40, 25)}) {
                        const int w = int(rect.inq_width()), h = int(rect.inq_height());
                        ZGeneralPixelMap drawn = patterned(w, h, bytes);
                        // Transparent and opaque destination pixels among the partial ones.
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x) {
                                // One pixel in five becomes transparent and one opaque. The value
                                // 1000000 exceeds the full level at either depth and marks the
                                // rest, which keep the alpha of the pattern.
                                const uint32_t a = (x * 3 + y) % 5 == 0 ? 0u : (x * 3 + y) % 5 == 1 ? M : 1000000u;
                                if (a > M)
                                    continue;
                                if (bytes == 2)
                                    drawn.inq_row_as<uint16_t>(y)[4 * x + 3] = uint16_t(a);
                                else
                                    drawn.inq_row_as<uint8_t>(y)[4 * x + 3] = uint8_t(a);
                            }
                        ZGeneralPixelMap want = drawn;
                        if (colour_only) {
                            drawn.set_flags(drawn.inq_flags() | ZGeneralPixelMap::flag_colour_only);
                            // Both maps must carry the same flags; otherwise the reference would
                            // write alpha where the layer's result may change only colour.
                            want.set_flags(drawn.inq_flags());
                        }
                        layer.composite(&drawn, no_icc(), rect);
                        int tx = 0, ty = 0;
                        // Yields the offset for the reference and also proves that the case is a
                        // whole-pixel shift: the rectangle at (5, 3) gives (-5, -3), and the one
                        // at (-4, -2) gives (4, 2).
                        ASSERT_TRUE(BGOriginalImageLayer::s_whole_pixel_shift(
                            BGLayer::get_canvas_to_dest_image_transform(rect, w, h), &tx, &ty));
                        want.composite_offset(&masked, ZIntVector2(tx, ty), 1.0);
                        // The full hex text is compared here, not just the visible samples, so the
                        // colours left under transparent pixels have to agree as well.
                        EXPECT_EQ(hex_of(drawn), hex_of(want))
                            << bytes << " byte(s), mask " << mask_bytes << " byte(s) " << msize.width << " x "
                            << msize.height << (colour_only ? ", colour only" : "") << ", x0 " << rect.x0;
                    }
                }
}
