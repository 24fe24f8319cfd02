/*
 * Pins down the writer from the inside out: tables check the rounding, shift and block-size
 * helpers, then small projects are written and single objects are picked out of the stream and
 * compared byte by byte. The byte tests use the same helpers' rules, so a change in rounding shows
 * up in the helper tables and again in the shape and iris payloads. The last two tests look at
 * what is left out: image blocks too large for one object, and face masks in a colour format.
 */
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"

#include "tests/Beautifier/FaceProject/SuperProjectFixtures.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace superproject;

namespace {

// A half goes towards minus infinity, not towards zero: 0.5 gives 0, but -0.5 gives -1. Values
// outside the int range stop at its ends and NaN gives 0. 2147483646.6 is different from 1e20: it
// rounds to exactly INT_MAX without being cut.
TEST(KYSuperProjectWriter, RoundingHalvesDown)
{
    struct Case { double v; int want; };
    const Case cases[] = {{0.5, 0},      {-0.5, -1},        {1.5, 1},        {2.5, 2},         {-1.5, -2},
                          {0.49, 0},     {0.51, 1},         {-0.51, -1},     {1e20, INT_MAX},  {-1e20, INT_MIN},
                          {std::numeric_limits<double>::quiet_NaN(), 0},     {2147483646.6, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(KYSuperProjectWriter::s_round_half_down(c.v), c.want) << c.v;
}

TEST(KYSuperProjectWriter, ShapeShiftFollowsTheLargestValue)
{
    // Each step down in shift doubles the largest magnitude allowed, limits included: up to 2048
    // gives 4, 4096 gives 3, 8192 gives 2, 16384 gives 1, and anything larger gives 0. The value
    // is rounded before the comparison, so 2048.5 still counts as 2048, while -2048.5 becomes
    // -2049 and loses one step. No values at all give the finest shift, NaN the coarsest.
    struct Case { std::vector<double> values; int shift; };
    const Case cases[] = {
        {{}, 4},           {{0.0}, 4},          {{2048.0, -1.0}, 4}, {{2048.5}, 4} /* rounds to 2048 */,
        {{-2048.5}, 3} /* rounds to -2049 */,   {{2048.6}, 3},       {{4096.0}, 3},  {{-4096.4, 10.0}, 3},
        {{4097.0}, 2},     {{8192.0}, 2},       {{8193.0}, 1},       {{16384.0}, 1}, {{16384.6}, 0},
        {{1e9}, 0},        {{std::numeric_limits<double>::quiet_NaN()}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYSuperProjectWriter::s_shape_shift(c.values.data(), static_cast<int>(c.values.size())), c.shift)
            << (c.values.empty() ? 0.0 : c.values[0]);
}

// The face shape object: shift, flag, the shape in fixed point, two empty
// vectors; values beyond 16 bits at that shift saturate.
TEST(KYSuperProjectWriter, ShapeObjectBytes)
{
    KYSuperProject p;
    auto* f = new KYProject;
    f->set_markup_shape(true, ZVector{3000.0, -0.0625, 1.25});
    p.add_face(f);
    const std::vector<Object> objs = objects_of(write_project(p, false));
    ASSERT_EQ(objs.size(), 5u);
    // The mask drops the top two bits of the type, so this check holds whatever they are; the iris
    // test below compares the whole type instead.
    ASSERT_EQ(objs[2].type & 0x3FFF, 0x1200);
    // Big-endian layout: shift 3 (3000 lies above 2048 but not above 4096), flag 1, a 32-bit count
    // of 3, three 16-bit values, then a zero 32-bit count for each empty vector, 20 bytes in all.
    const unsigned char want[] = {3, 1, 0, 0, 0, 3, 0x5D, 0xC0, 0xFF, 0xFF, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0};
    // 3000 x 8 = 24000 (0x5DC0), -0.0625 x 8 = -0.5 -> -1 (halves down),
    // 1.25 x 8 = 10.
    ASSERT_EQ(objs[2].payload.inq_nbytes(), static_cast<int>(sizeof want));
    // The asserted size keeps this comparison inside the payload.
    EXPECT_EQ(std::memcmp(objs[2].payload.inq_data(), want, sizeof want), 0);
}

// Iris values in quarter pixels and the ratio in hundredths, halves down.
TEST(KYSuperProjectWriter, IrisObjectBytes)
{
    KYSuperProject p;
    auto* f = new KYProject;
    Iris two[2];
    two[0].set_centre(ZVector2(1.125, -0.375));  // 4.5 -> 4, -1.5 -> -2
    two[0].set_axes(ZVector2(2.0, 0.0), ZVector2(0.0, 3.0));
    two[0].set_spare(ZVector2(0.0, 0.0));
    two[0].set_pupil_ratio(0.425);                // 42.5 -> 42
    f->set_irides(two);
    p.add_face(f);
    const std::vector<Object> objs = objects_of(write_project(p, false));
    ASSERT_EQ(objs.size(), 5u);
    ASSERT_EQ(objs[4].type, 0x1506) << "plain";
    // Two irides of nine 32-bit values each: 2 x 9 x 4 = 72. The loop below reads the nine of the
    // first iris.
    ASSERT_EQ(objs[4].payload.inq_nbytes(), 72);
    // Centre, third vector, first axis, second axis, ratio.
    const std::vector<int> want = {4, -2, 0, 0, 8, 0, 0, 12, 42};
    for (size_t i = 0; i < want.size(); ++i) {
        const unsigned char* q = objs[4].payload.inq_data() + 4 * i;
        // The top byte is made unsigned before the shift by 24, since 0xFF shifted there does not
        // fit a signed int; -2 arrives as FF FF FF FE.
        const int v = static_cast<int>((static_cast<unsigned>(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3]);
        EXPECT_EQ(v, want[i]) << i;
    }
}

// Image blocks are sized in 64 bits: maps whose block no object can hold
// are left out with a warning, among them sizes whose 32-bit product wraps
// to a small number. The maps only wrap a few bytes: nothing of them is
// read.
TEST(KYSuperProjectWriter, ImageBlocksTooLargeAreLeftOut)
{
    // The second case does not wrap at all: 2^30 bytes is simply more than one object takes. The
    // last wraps to exactly 0 in 32 bits.
    struct Case { int w, h; zpixelformat_t format; };
    const Case cases[] = {{65536, 65537, zpf_y8} /* 2^32 + 2^16 bytes: 65536 in 32 bits */,
                          {65536, 16384, zpf_y8} /* 2^30 */,
                          {32768, 32769, zpf_bgra16} /* 2^33 + 2^18 */,
                          {1 << 30, 4, zpf_y16} /* 2^33 */};
    unsigned char few[64] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto big = std::make_shared<ZGeneralPixelMap>();
        big->wrap(c.w, c.h, few, 0, c.format, false);
        KYSuperProject p;
        p.inq_background()->set_alpha_mask(big);
        p.set_restore_mask(nullptr);
        auto* f = new KYProject;
        f->set_is_processed(true);
        auto* slot = new ZGeneralPixelMap();
        // The four-channel format is replaced by a two-byte one here, because a colour mask is
        // left out of a face for its format, and this test wants it refused for its size.
        slot->wrap(c.w, c.h, few, 0, c.format == zpf_bgra16 ? zpf_y16 : c.format, false);
        f->set_selection_mask(0, slot);
        p.add_face(f);
        // The capture has to exist before either writer runs, or the direct call's warning would
        // be missed in the count of three.
        spinetest::QtLogCapture log;
        ZData s;
        ZWMemory m(&s);
        KYSuperProjectWriter w(&p, false);
        KYSuperProjectWriter(&p, false).write_image_obj(0x2300, big.get());  // no output stream: nothing
        w.write_stream(&m);
        // A block sized by the first case's wrapped product would add 65536 bytes, far above this
        // bound.
        EXPECT_LT(s.inq_nbytes(), 4096) << "no block written";
        int warned = 0;
        for (const auto& msg : log.messages())
            warned += msg.text.find("too large for one object") != std::string::npos ? 1 : 0;
        EXPECT_EQ(warned, 3) << "the alpha mask, the face's mask and the direct call";
        // A 12-byte head plus the pixels. The width is widened before the multiplication, so the
        // expected value does not wrap itself: the first case gives 12 + 4295032832.
        EXPECT_EQ(KYSuperProjectWriter::s_image_block_bytes(big.get()),
                  12 + static_cast<long long>(c.w) * c.h * ZGeneralPixelMap::inq_bytes_per_pixel(c.format));
    }
}

TEST(KYSuperProjectWriter, FaceMasksOfOneOrTwoBytesOnly)
{
    KYSuperProject p;
    auto* f = new KYProject;
    f->set_is_processed(true);
    // release() gives up the smart pointer's hold, so from here on the map belongs to the call
    // that takes the raw pointer.
    f->set_selection_mask(0, pattern_map(5, 4, zpf_bgra8, 1).release());
    f->set_selection_mask(2, pattern_map(5, 4, zpf_y16, 2).release());
    p.add_face(f);
    KYSuperProject back;
    ASSERT_EQ(read_project(write_project(p, false), &back), 0);
    EXPECT_EQ(back.inq_face(0)->inq_selection_mask(0), nullptr) << "a colour mask is not written";
    // The mask comes back in slot 2 although slot 0 was skipped, so the slot number travels with
    // the mask and is not counted from those written.
    EXPECT_TRUE(same_pixels(back.inq_face(0)->inq_selection_mask(2), pattern_map(5, 4, zpf_y16, 2).get()));
}

}  // namespace
