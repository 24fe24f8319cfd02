// The colour-conversion facade: when it calls the installed engine, with
// what, and that it is a pass-through without one.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <cstring>
#include <memory>

#include "tests/ZLibrary/Image/ColourEngineTestSupport.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZDisplayProfile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZRGBColour.h"

using colourtest::Call;
using colourtest::EngineScope;
using colourtest::RecordingEngine;

namespace {

typedef std::shared_ptr<ZICC const> icc_ptr;

// A null profile is an existing object without data. It is not the same as an empty pointer, and
// the facade treats the two differently as a source.
icc_ptr null_profile() { return std::make_shared<ZICC const>(); }
// The bytes need not form a real profile, because the recording engine is used in place of a real
// one. Each call returns a new object, so tests that compare pointers keep the one they passed.
icc_ptr some_profile()
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    return std::make_shared<ZICC const>(ZData(bytes, 8));
}

std::shared_ptr<ZGeneralPixelMap> small_map()
{
    auto m = std::make_shared<ZGeneralPixelMap>(3, 2, zpf_bgra8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 4; ++k)
                m->inq_pixel(x, y)[k] = static_cast<unsigned char>(10 * y + 3 * x + k);
    return m;
}

bool same_pixels(const ZGeneralPixelMap& a, const ZGeneralPixelMap& b)
{
    if (a.inq_width() != b.inq_width() || a.inq_height() != b.inq_height())
        return false;
    // Only the pixel bytes of each row are compared, not padding. The format is not checked, so
    // both maps must have the same one.
    for (int y = 0; y < a.inq_height(); ++y)
        if (std::memcmp(a.inq_row(y), b.inq_row(y), size_t(a.inq_row_bytes())) != 0)
            return false;
    return true;
}

// The engine is static state shared by all tests. It is cleared on both sides so that neither an
// earlier test nor this one leaves an engine behind.
class ZColorConvertorTest : public ::testing::Test
{
protected:
    void SetUp() override { ZColorConvertor::set_engine(nullptr); }
    void TearDown() override { ZColorConvertor::set_engine(nullptr); }
};

}  // namespace

// --- without an engine everything passes through ---------------------------------

TEST_F(ZColorConvertorTest, WithoutEngineEverythingPassesThrough)
{
    ASSERT_EQ(ZColorConvertor::inq_engine(), nullptr);
    icc_ptr a = some_profile(), b = null_profile();
    // Without an engine the answer is false even for differing profiles, so callers do not prepare
    // for a conversion that cannot happen.
    EXPECT_FALSE(ZColorConvertor::inq_transform_needed(a, b));

    std::shared_ptr<ZGeneralPixelMap const> m = small_map();
    // The very same map comes back, not an equal copy.
    EXPECT_EQ(ZColorConvertor::get_transformed(m, a, b).get(), m.get());
    EXPECT_EQ(ZColorConvertor::get_transformed_to_srgb(m, a).get(), m.get());
    EXPECT_EQ(ZColorConvertor::get_transformed_to_monitor(m, a).get(), m.get());

    auto w = small_map();
    ZColorConvertor::transform(*w, a, b);
    ZColorConvertor::transform_to_srgb(*w, a);
    ZColorConvertor::transform_to_monitor(*w, a);
    EXPECT_TRUE(same_pixels(*w, *small_map()));

    QImage img(4, 3, QImage::Format_ARGB32);
    img.fill(0x80402010u);
    // The copy shares its pixels with the image. Merely asking for writable access would detach
    // it, and the pointer comparison below would notice.
    QImage copy = img;
    ZColorConvertor::transform(img, a, b, QRect());
    ZColorConvertor::transform_to_srgb(img, a, QRect());
    ZColorConvertor::transform_to_monitor(img, a, QRect());
    EXPECT_EQ(img.pixel(1, 1), 0x80402010u);
    EXPECT_EQ(img.constBits(), copy.constBits());  // not even detached

    ZRGBColour c(0.25, 0.5, 0.75);
    ZColorConvertor::transform(c, a, b);
    ZColorConvertor::transform_to_srgb(c, a);
    ZColorConvertor::transform_to_monitor(c, a);
    EXPECT_EQ(c, ZRGBColour(0.25, 0.5, 0.75));

    ZVector v(3);
    v[0] = 0.5;
    ZColorConvertor::transform(v, a, b);
    ZColorConvertor::transform_to_srgb(v, a);
    ZColorConvertor::transform_to_monitor(v, a);
    EXPECT_EQ(v[0], 0.5);
}

TEST_F(ZColorConvertorTest, SetEngineSwapsAndDestroysThePreviousEngine)
{
    std::vector<Call> log1, log2;
    int destroyed1 = 0, destroyed2 = 0;
    // The engine writes to the log and the counter through these pointers, so both must live
    // longer than the engine. set_engine takes ownership and destroys the engine it replaces.
    ZColorConvertor::set_engine(std::make_unique<RecordingEngine>(&log1, &destroyed1));
    EXPECT_EQ(destroyed1, 0);
    ZColorConvertor::set_engine(std::make_unique<RecordingEngine>(&log2, &destroyed2));
    EXPECT_EQ(destroyed1, 1);
    EXPECT_EQ(destroyed2, 0);
    EXPECT_TRUE(ZColorConvertor::inq_transform_needed(some_profile(), null_profile()));
    EXPECT_TRUE(log1.empty());
    // The question whether a transform is needed is itself logged as a call, and it went to the
    // new engine alone.
    ASSERT_EQ(log2.size(), 1u);
    ZColorConvertor::set_engine(nullptr);
    EXPECT_EQ(destroyed2, 1);
    EXPECT_FALSE(ZColorConvertor::inq_transform_needed(some_profile(), null_profile()));
}

TEST_F(ZColorConvertorTest, TransformNeededAsksTheEngine)
{
    EngineScope s;
    icc_ptr a = some_profile(), b = null_profile();
    // The profiles stay the same while the prepared answer changes, which shows that the facade
    // passes on the engine's answer instead of comparing the profiles itself.
    s.engine->needed_answer = false;
    EXPECT_FALSE(ZColorConvertor::inq_transform_needed(a, b));
    s.engine->needed_answer = true;
    EXPECT_TRUE(ZColorConvertor::inq_transform_needed(a, b));
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[1].from, a);
    EXPECT_EQ(s.calls[1].to, b);
}

// --- rule for transform: skip only an empty source into nothing or sRGB ----------

TEST_F(ZColorConvertorTest, TransformSkipsOnlyEmptySourceIntoNullOrEmpty)
{
    // In the case names "empty" is an empty pointer and "null" is a profile object without data.
    // So "empty -> null" is skipped, while "null -> null" still reaches the engine.
    struct Case
    {
        const char* name;
        icc_ptr from, to;
        bool called;
    } cases[] = {
        {"empty -> empty", nullptr, nullptr, false},
        {"empty -> null", nullptr, null_profile(), false},
        {"empty -> profile", nullptr, some_profile(), true},
        {"null -> empty", null_profile(), nullptr, true},
        {"null -> null", null_profile(), null_profile(), true},
        {"profile -> null", some_profile(), null_profile(), true},
        {"profile -> empty", some_profile(), nullptr, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new scope for each case starts with an empty log, so the counts below belong to this
        // case only.
        EngineScope s;
        auto m = small_map();
        ZRGBColour c(0.25);
        ZVector v(2);
        v[0] = v[1] = 0;
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(0xff000000u);
        ZColorConvertor::transform(*m, k.from, k.to);
        ZColorConvertor::transform(c, k.from, k.to);
        ZColorConvertor::transform(v, k.from, k.to);
        ZColorConvertor::transform(img, k.from, k.to, QRect());
        if (!k.called) {
            EXPECT_TRUE(s.calls.empty());
            EXPECT_TRUE(same_pixels(*m, *small_map()));
            EXPECT_EQ(c.red, 0.25f);
            EXPECT_EQ(v[0], 0.0);
            EXPECT_EQ(img.pixel(0, 0), 0xff000000u);
            continue;
        }
        ASSERT_EQ(s.calls.size(), 4u);
        // The image is logged as a map: the facade wraps its pixels rather than using an operation
        // of its own for images.
        const char* ops[] = {"map", "colour", "vector", "map"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.calls[size_t(i)].op, ops[i]);
            EXPECT_EQ(s.calls[size_t(i)].from, k.from);
            EXPECT_EQ(s.calls[size_t(i)].to, k.to);
        }
        // The engine received the map's own memory, so the conversion is in place.
        EXPECT_EQ(s.calls[0].target, m->inq_data());
        // The recording engine leaves a visible mark: channel 0 goes from 0 to 1, the colour from
        // 0.25 to 0.375, the vector from 0 to 1, and the image pixel from ff000000 to ff010101
        // with its alpha kept.
        EXPECT_EQ(m->inq_pixel(0, 0)[0], 1);
        EXPECT_EQ(c.red, 0.375f);
        EXPECT_EQ(v[1], 1.0);
        EXPECT_EQ(img.pixel(0, 0), 0xff010101u);
    }
}

TEST_F(ZColorConvertorTest, TransformToSrgbSkipsOnlyAnEmptySource)
{
    {
        EngineScope s;
        auto m = small_map();
        ZRGBColour c(0.5);
        ZVector v(1);
        QImage img(2, 2, QImage::Format_ARGB32);
        ZColorConvertor::transform_to_srgb(*m, nullptr);
        ZColorConvertor::transform_to_srgb(c, nullptr);
        ZColorConvertor::transform_to_srgb(v, nullptr);
        ZColorConvertor::transform_to_srgb(img, nullptr, QRect());
        EXPECT_TRUE(s.calls.empty());
    }
    // A null source is converted just like one with data; only the empty pointer in the block
    // above is skipped.
    for (icc_ptr from : {null_profile(), some_profile()}) {
        EngineScope s;
        auto m = small_map();
        ZRGBColour c(0.5);
        ZVector v(1);
        QImage img(2, 2, QImage::Format_ARGB32);
        img.fill(0u);
        ZColorConvertor::transform_to_srgb(*m, from);
        ZColorConvertor::transform_to_srgb(c, from);
        ZColorConvertor::transform_to_srgb(v, from);
        ZColorConvertor::transform_to_srgb(img, from, QRect());
        ASSERT_EQ(s.calls.size(), 4u);
        for (const Call& call : s.calls) {
            EXPECT_EQ(call.from, from);
            ASSERT_TRUE(call.to);
            // sRGB is passed to the engine as a profile without data, so an engine must read a
            // null target as sRGB.
            EXPECT_TRUE(call.to->inq_is_null());
            // Even when the source is itself a null profile the target is a separate object, so a
            // pointer comparison in an engine would not find them equal.
            EXPECT_NE(call.to, from);  // a profile of its own
        }
        EXPECT_EQ(img.pixel(1, 1), 0x00010101u);
    }
}

TEST_F(ZColorConvertorTest, TransformToMonitorPassesTheDisplayProfile)
{
    EngineScope s;
    // Taken from the machine the test runs on, which may have no display profile, so the
    // expectations are built from this value instead of a fixed one.
    const ZData display = ZDisplayProfile::inq_main_display_profile();
    icc_ptr from = some_profile();
    auto m = small_map();
    ZRGBColour c(0.5);
    ZVector v(1);
    ZColorConvertor::transform_to_monitor(*m, from);
    ZColorConvertor::transform_to_monitor(c, from);
    ZColorConvertor::transform_to_monitor(v, from);
    ASSERT_EQ(s.calls.size(), 3u);
    for (const Call& call : s.calls) {
        EXPECT_EQ(call.from, from);
        ASSERT_TRUE(call.to);
        // Compares the profile's bytes, because the facade builds its own object around the
        // display data.
        EXPECT_TRUE(call.to->inq_data() == display);
    }
    // an empty source into the display: skipped exactly when the display has
    // no profile of its own (a null profile)
    s.calls.clear();
    ZColorConvertor::transform_to_monitor(*m, nullptr);
    // With no display data the target is a null profile and the rule for an empty source applies,
    // giving 0 calls; otherwise the engine is called once.
    EXPECT_EQ(s.calls.size(), display.inq_nbytes() == 0 ? 0u : 1u);
}

// --- converted copies ---------------------------------------------------------

TEST_F(ZColorConvertorTest, GetTransformedReturnsInputOnlyForTheSameNullProfile)
{
    EngineScope s;
    std::shared_ptr<ZGeneralPixelMap const> m = small_map();
    icc_ptr n = null_profile();
    // The shortcut needs the same null profile object on both sides. Two separate null profiles,
    // listed below, still go through the engine.
    EXPECT_EQ(ZColorConvertor::get_transformed(m, n, n).get(), m.get());
    EXPECT_TRUE(s.calls.empty());

    icc_ptr p = some_profile();
    // The in-place transform skips the first two pairs, but here they still produce a copy and one
    // engine call. Callers may not assume that the two forms share one rule.
    struct Case
    {
        const char* name;
        icc_ptr from, to;
    } cases[] = {
        {"empty, empty", nullptr, nullptr},
        {"empty -> null", nullptr, n},
        {"two null profiles", n, null_profile()},
        {"same non-null profile", p, p},
        {"profile -> null", p, n},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s.calls.clear();
        auto out = ZColorConvertor::get_transformed(m, k.from, k.to);
        ASSERT_TRUE(out);
        EXPECT_NE(out.get(), m.get());
        ASSERT_EQ(s.calls.size(), 1u);
        // The engine worked on the returned copy, which is why the shared input can stay const.
        EXPECT_EQ(s.calls[0].target, out->inq_data());
        EXPECT_EQ(s.calls[0].from, k.from);
        EXPECT_EQ(s.calls[0].to, k.to);
        EXPECT_TRUE(same_pixels(*m, *small_map()));  // input untouched
        // The first channel at (2, 1) goes from 10 + 6 = 16 to 17, while the alpha of 19 is kept.
        EXPECT_EQ(out->inq_pixel(2, 1)[0], small_map()->inq_pixel(2, 1)[0] + 1);
        EXPECT_EQ(out->inq_pixel(2, 1)[3], small_map()->inq_pixel(2, 1)[3]);
    }
}

TEST_F(ZColorConvertorTest, GetTransformedToSrgbConvertsACopy)
{
    EngineScope s;
    std::shared_ptr<ZGeneralPixelMap const> m = small_map();
    icc_ptr p = some_profile();
    auto out = ZColorConvertor::get_transformed_to_srgb(m, p);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_NE(out.get(), m.get());
    EXPECT_EQ(s.calls[0].from, p);
    ASSERT_TRUE(s.calls[0].to);
    EXPECT_TRUE(s.calls[0].to->inq_is_null());

    s.calls.clear();
    // The monitor variant also returns a converted copy, so the input map can be used for both
    // calls.
    auto out2 = ZColorConvertor::get_transformed_to_monitor(m, p);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_NE(out2.get(), m.get());
}

// --- image rectangles -----------------------------------------------------------

TEST_F(ZColorConvertorTest, ImageRectangleIsConvertedInTheImage)
{
    EngineScope s;
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(0xff000000u);
    // The rectangle covers x from 1 to 3 on row 2 only. The engine sees a map of 3 by 1, and its
    // changes must appear in the image without touching the neighbours.
    ZColorConvertor::transform(img, some_profile(), null_profile(), QRect(1, 2, 3, 1));
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].width, 3);
    EXPECT_EQ(s.calls[0].height, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            bool inside = y == 2 && x >= 1 && x <= 3;
            EXPECT_EQ(img.pixel(x, y), inside ? 0xff010101u : 0xff000000u) << x << "," << y;
        }
}

TEST_F(ZColorConvertorTest, ImageSharedWithACopyIsDetachedBeforeConversion)
{
    EngineScope s;
    QImage img(3, 3, QImage::Format_ARGB32);
    img.fill(0x10203040u);
    const QImage shared = img;  // implicitly shares the pixels
    ASSERT_EQ(shared.constBits(), img.constBits());
    // The image must get pixels of its own before the engine is handed a pointer to them; writing
    // into the shared block would change the other image too.
    ZColorConvertor::transform(img, some_profile(), null_profile(), QRect());
    ASSERT_EQ(s.calls.size(), 1u);
    // Red, green and blue each rise by 1, from 20 30 40 to 21 31 41, and the alpha of 10 stays.
    EXPECT_EQ(img.pixel(0, 0), 0x10213141u);
    EXPECT_EQ(shared.pixel(0, 0), 0x10203040u);
    EXPECT_EQ(shared.pixel(2, 2), 0x10203040u);
}

TEST_F(ZColorConvertorTest, ImageWithoutMapCounterpartIsLeftAlone)
{
    EngineScope s;
    // Indexed pixels are palette positions, so changing their bytes would select other colours
    // instead of converting them.
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorCount(2);
    indexed.fill(1);
    QImage rgb888(4, 4, QImage::Format_RGB888);
    rgb888.fill(Qt::red);
    QImage null_image;
    // None of these images can be wrapped as a map, so the call returns without reaching the
    // engine and reports nothing to the caller.
    ZColorConvertor::transform(indexed, some_profile(), null_profile(), QRect());
    ZColorConvertor::transform(rgb888, some_profile(), null_profile(), QRect());
    ZColorConvertor::transform(null_image, some_profile(), null_profile(), QRect());
    ZColorConvertor::transform_to_srgb(indexed, some_profile(), QRect());
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(indexed.pixelIndex(2, 2), 1);
    EXPECT_EQ(rgb888.pixel(0, 0), QColor(Qt::red).rgb());

    // a rectangle outside the image: nothing to wrap either
    QImage img(4, 4, QImage::Format_RGB32);
    // The rectangle starts at 10 in a 4 by 4 image, so no pixels remain to convert. It is not
    // taken to mean the whole image, as an empty rectangle is.
    ZColorConvertor::transform(img, some_profile(), null_profile(), QRect(10, 10, 2, 2));
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(ZColorConvertorTest, GreyImageIsWrappedAsGreyMap)
{
    EngineScope s;
    QImage img(3, 2, QImage::Format_Grayscale8);
    img.fill(7);
    ZColorConvertor::transform(img, some_profile(), null_profile(), QRect());
    ASSERT_EQ(s.calls.size(), 1u);
    // Grey pixels are one byte each, so index 2 is the last pixel of the second row. Its change
    // from 7 to 8 shows that the conversion reached the end of the image.
    EXPECT_EQ(img.constScanLine(1)[2], 8);
}
