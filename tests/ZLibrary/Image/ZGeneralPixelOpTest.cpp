// Tests of the whole-map pixel operations: inversion on both map families,
// reduction to 8 bits, and the in-place / copy sides of the base classes.
#include <gtest/gtest.h>

#include <memory>

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelOp.h"
#include "ZLibrary/Image/ZGeneralPixelOpInvertValues.h"
#include "ZLibrary/Image/ZGeneralPixelOpTo8.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPixelOp.h"
#include "ZLibrary/Image/ZPixelOpInvertValues.h"
#include "tests/ZLibrary/Image/PixelOpsTestSupport.h"

using imgtest::Pic;
using imgtest::Px;

namespace {

// The alphas 255, 0, 64 and 6 all differ, so a pixel that lands in the wrong place, or an alpha
// that is skipped, shows up in the comparison.
const Pic k_bgra8 = {{Px{0, 10, 200, 255}, Px{1, 2, 3, 0}}, {Px{255, 128, 127, 64}, Px{9, 8, 7, 6}}};
// Each sample is 255 - v with alpha treated like a colour: 200 gives 55, and alpha 64 gives 191.
const Pic k_bgra8_inv = {{Px{255, 245, 55, 0}, Px{254, 253, 252, 255}}, {Px{0, 127, 128, 191}, Px{246, 247, 248, 249}}};

}  // namespace

TEST(ZGeneralPixelOpInvertValues, InvertsEverySampleOnEveryLayout)
{
    ZGeneralPixelOpInvertValues op;
    // Wraps the in-place call as a callable taking a map; op is captured by reference, so one
    // object serves all four formats and must not depend on the previous one.
    auto run = [&op](ZGeneralPixelMap& m) { op.transform(&m); };
    opstest::expect_on_layouts(zpf_bgra8, k_bgra8, run, k_bgra8_inv);
    opstest::expect_on_layouts(zpf_y8, imgtest::grey({{0, 1, 254}, {255, 100, 7}}), run,
                               imgtest::grey({{255, 254, 1}, {0, 155, 248}}));
    // Sixteen-bit samples invert against 65535, not 255: 0x1234 becomes 0xEDCB and 256 becomes
    // 65279.
    opstest::expect_on_layouts(zpf_y16, imgtest::grey({{0, 1, 0x1234}, {65535, 256, 32768}}), run,
                               imgtest::grey({{65535, 65534, 0xEDCB}, {0, 65279, 32767}}));
    opstest::expect_on_layouts(zpf_bgra16, Pic{{Px{0, 65535, 1000, 65535}}}, run,
                               Pic{{Px{65535, 0, 64535, 0}}});
}

TEST(ZGeneralPixelOpInvertValues, TwiceRestoresAndOtherFormatsAreLeftAlone)
{
    ZGeneralPixelOpInvertValues op;
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_bgra8);
    op.transform(&m);
    // Looking between the two calls matters: an operation that did nothing would also pass the
    // round trip below.
    EXPECT_EQ(imgtest::sample(m, 0, 1, 3), 0u);  // opaque alpha became 0
    op.transform(&m);
    EXPECT_TRUE(imgtest::matches(m, k_bgra8));

    // For these formats the query must say no and transform must still be harmless to call. The
    // map is cleared first, so an inverted byte would show as 255 where 0 is expected.
    for (zpixelformat_t f : {zpf_rgb16, zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad}) {
        ZGeneralPixelMap other(2, 2, f);
        other.clear();
        EXPECT_FALSE(op.inq_can_transform(&other)) << f;
        op.transform(&other);
        for (int y = 0; y < 2; ++y)
            EXPECT_TRUE(opstest::all_bytes(other.inq_row(y), size_t(other.inq_row_bytes()), 0)) << f;
    }
    // The counterpart of the loop above: these four formats are the ones accepted, so a query that
    // refused everything would fail here.
    for (zpixelformat_t f : {zpf_y8, zpf_y16, zpf_bgra8, zpf_bgra16}) {
        ZGeneralPixelMap ok(1, 1, f);
        EXPECT_TRUE(op.inq_can_transform(&ok)) << f;
    }
}

TEST(ZGeneralPixelOpInvertValues, MakeTransformedCopiesAndLeavesTheSource)
{
    ZGeneralPixelOpInvertValues op;
    const ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_bgra8);
    // make_transformed hands back a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<ZGeneralPixelMap> r(op.make_transformed(m));
    ASSERT_TRUE(r);
    // Different data pointers prove that the result has its own buffer; the two comparisons below
    // then show that only that buffer was inverted.
    EXPECT_NE(r->inq_data(), m.inq_data());
    EXPECT_TRUE(imgtest::matches(*r, k_bgra8_inv));
    EXPECT_TRUE(imgtest::matches(m, k_bgra8));
}

// The low byte is dropped without rounding: 0x12FF gives 0x12, not 0x13, and 0x0001 gives 0x00.
// The channel layout is kept, so y16 becomes y8 and bgra16 becomes bgra8.
TEST(ZGeneralPixelOpTo8, HighByteOfEverySample)
{
    ZGeneralPixelOpTo8 op;
    imgtest::WarnCapture warnings;
    const ZGeneralPixelMap g = imgtest::make_map(zpf_y16, imgtest::grey({{0x12FF, 0x0001}, {0xFF00, 0x8080}}));
    std::unique_ptr<ZGeneralPixelMap> r(op.make_transformed(g));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->inq_pixelformat(), zpf_y8);
    EXPECT_TRUE(imgtest::matches(*r, imgtest::grey({{0x12, 0x00}, {0xFF, 0x80}})));

    // Alpha is reduced like the colours: 0x7F00 gives 0x7F.
    const ZGeneralPixelMap c = imgtest::make_map(zpf_bgra16, Pic{{Px{0x0102, 0xA0FF, 0xFFFF, 0x7F00}}});
    std::unique_ptr<ZGeneralPixelMap> rc(op.make_transformed(c));
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->inq_pixelformat(), zpf_bgra8);
    EXPECT_TRUE(imgtest::matches(*rc, Pic{{Px{0x01, 0xA0, 0xFF, 0x7F}}}));
    EXPECT_EQ(warnings.count(), 0);
}

// A null result has two meanings for this operation. Here the format is accepted and null comes
// without a warning, since the map already has 8 bits; for a refused format null comes with one.
// Callers that need a map must handle both.
TEST(ZGeneralPixelOpTo8, EightBitMapsGiveNoMapWithoutReport)
{
    ZGeneralPixelOpTo8 op;
    imgtest::WarnCapture warnings;
    for (zpixelformat_t f : {zpf_y8, zpf_bgra8}) {
        ZGeneralPixelMap m(2, 2, f);
        m.clear();
        EXPECT_TRUE(ZGeneralPixelOpTo8::s_inq_can_transform(&m));
        EXPECT_EQ(op.make_transformed(m), nullptr) << f;
    }
    EXPECT_EQ(warnings.count(), 0);
}

TEST(ZGeneralPixelOpTo8, OtherFormatsAndInPlaceAreReported)
{
    ZGeneralPixelOpTo8 op;
    {
        imgtest::WarnCapture warnings;
        ZGeneralPixelMap m(2, 2, zpf_rgb16);
        m.clear();
        EXPECT_FALSE(op.inq_can_transform(&m));
        // The count of one below covers both calls, so the query and the failed conversion
        // together may report only once.
        EXPECT_EQ(op.make_transformed(m), nullptr);
        EXPECT_EQ(warnings.count(), 1);
        EXPECT_TRUE(warnings.has("Transform failure", "ZGeneralPixelOpTo8", 67));
    }
    {
        imgtest::WarnCapture warnings;
        ZGeneralPixelMap m = imgtest::make_map(zpf_y16, imgtest::grey({{0x1234}}));
        // An in-place call cannot succeed even for a format that make_transformed accepts; it must
        // warn once and leave both format and samples as they were.
        op.transform(&m);
        EXPECT_EQ(warnings.count(), 1);
        EXPECT_TRUE(warnings.has("can't transform in place", "ZGeneralPixelOpTo8", 57));
        EXPECT_EQ(m.inq_pixelformat(), zpf_y16);
        EXPECT_TRUE(imgtest::matches(m, imgtest::grey({{0x1234}})));
    }
}

namespace {

// Implements only make_transformed: transform must come from it, copying
// the result back (with conversion) into the map's own buffer.
class AddOneCopy : public ZGeneralPixelOp
{
public:
    bool inq_can_transform(const ZGeneralPixelMap*) const override { return true; }
    // Works on a copy and adds 1 to each byte of every row, 255 wrapping to 0. That equals adding
    // 1 to each sample only for 8-bit formats. The caller owns the result.
    ZGeneralPixelMap* make_transformed(const ZGeneralPixelMap& map) override
    {
        ZGeneralPixelMap* r = new ZGeneralPixelMap(map);
        for (int y = 0; y < r->inq_height(); ++y)
            for (int i = 0; i < r->inq_row_bytes(); ++i)
                r->inq_row(y)[i] = static_cast<unsigned char>(r->inq_row(y)[i] + 1);
        ++calls;
        return r;
    }
    // Lets the test prove that transform went through make_transformed, and did so once.
    int calls = 0;
};

}  // namespace

TEST(ZGeneralPixelOp, TransformComesFromMakeTransformed)
{
    AddOneCopy op;
    // The map uses this vector as its buffer, so it is declared first and outlives the map.
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_y8, imgtest::grey({{1, 2}, {3, 4}}), storage, 5);
    unsigned char* before = m.inq_data();
    op.transform(&m);
    EXPECT_EQ(op.calls, 1);
    EXPECT_EQ(m.inq_data(), before);  // the map keeps its own buffer
    EXPECT_TRUE(imgtest::matches(m, imgtest::grey({{2, 3}, {4, 5}})));
    // The last byte lies beyond the pixels of its row; copying the result back must write pixels
    // only and leave this fill value in place.
    EXPECT_EQ(storage.back(), opstest::k_pad);
}

TEST(ZPixelOpInvertValues, InvertsInPlaceAndAsCopy)
{
    ZPixelOpInvertValues op;
    // With true a pixel takes four bytes, so two pixels fill the 8 bytes copied below; with false,
    // as for the grey map further down, it takes one.
    ZPixelMap m(ZPixelMapAttrs(2, 1, true));
    const unsigned char px[8] = {0, 1, 2, 255, 100, 200, 50, 0};
    std::memcpy(m.inq_row(0), px, 8);
    EXPECT_TRUE(op.inq_can_transform(&m));

    // The copy is made before the in-place call, while m still holds the original values, so the
    // source can be checked for changes.
    std::unique_ptr<ZPixelMap> copy(op.make_transformed(m));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::vector<unsigned>(copy->inq_row(0), copy->inq_row(0) + 8),
              (std::vector<unsigned>{255, 254, 253, 0, 155, 55, 205, 255}));
    EXPECT_EQ(std::vector<unsigned>(m.inq_row(0), m.inq_row(0) + 8),
              (std::vector<unsigned>{0, 1, 2, 255, 100, 200, 50, 0}));

    op.transform(&m);
    EXPECT_EQ(std::vector<unsigned>(m.inq_row(0), m.inq_row(0) + 8),
              (std::vector<unsigned>{255, 254, 253, 0, 155, 55, 205, 255}));

    ZPixelMap grey(ZPixelMapAttrs(3, 2, false));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            grey.inq_row(y)[x] = static_cast<unsigned char>(10 * y + x);
    op.transform(&grey);
    // The pixel at x = 2, y = 1 was set to 10 * 1 + 2 = 12, so it ends as 243.
    EXPECT_EQ(grey.inq_row(1)[2], 255 - 12);
    EXPECT_EQ(grey.inq_row(0)[0], 255);
}

namespace {

// Implements only transform; make_transformed must work on a deep copy.
class ZeroOld : public ZPixelOp
{
public:
    bool inq_can_transform(const ZPixelMap*) const override { return true; }
    void transform(ZPixelMap* map) override
    {
        if (map)
            map->clear();
    }
};

// Implements only make_transformed; transform must share the new storage.
class SevenOld : public ZPixelOp
{
public:
    bool inq_can_transform(const ZPixelMap*) const override { return true; }
    // Takes only the attributes of the source and fills each row with 7. Setting inq_width() bytes
    // covers a row only at one byte per pixel, as in the test below.
    ZPixelMap* make_transformed(const ZPixelMap& map) override
    {
        ZPixelMap* r = new ZPixelMap(map.inq_attrs());
        for (int y = 0; y < r->inq_height(); ++y)
            std::memset(r->inq_row(y), 7, size_t(r->inq_width()));
        // Kept for comparing addresses only; this class does not own the storage.
        made = r->inq_storage();
        return r;
    }
    ZPixelMapData* made = nullptr;
};

}  // namespace

TEST(ZPixelOp, EachSideComesFromTheOther)
{
    ZPixelMap m(ZPixelMapAttrs(2, 2, false));
    for (int y = 0; y < 2; ++y)
        std::memset(m.inq_row(y), 9, 2);
    ZeroOld zero;
    std::unique_ptr<ZPixelMap> z(zero.make_transformed(m));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->inq_row(1)[1], 0);
    // The source keeps its 9s, so the clear ran on a copy with separate pixels.
    EXPECT_EQ(m.inq_row(1)[1], 9);

    SevenOld seven;
    seven.transform(&m);
    // Unlike ZGeneralPixelOp, where the map keeps its own buffer, transform here makes the map
    // adopt the storage of the new one, so row pointers taken earlier no longer point into the
    // map.
    EXPECT_EQ(m.inq_storage(), seven.made);
    EXPECT_EQ(m.inq_row(0)[0], 7);
    EXPECT_EQ(m.inq_row(1)[1], 7);
}
