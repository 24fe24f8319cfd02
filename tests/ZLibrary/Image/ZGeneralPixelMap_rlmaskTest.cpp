// Run-length masks of pixel maps: the mask of the non-transparent pixels,
// composites through a mask, and masked pixels to and from sample vectors.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace {

// Each int is narrowed to a short, so callers keep their values within -32768..32767. An empty
// list gives a vector of size 0.
ZShortVectorN shorts(std::vector<int> const& v)
{
    ZShortVectorN s(int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        s[int(i)] = short(v[i]);
    return s;
}

// Runs alternate outside, inside, outside and so on, starting with an outside run. A mask that
// begins inside therefore needs a leading 0, as in {0, 8}. Negative and zero runs are passed on
// unchanged, which the malformed-mask tests rely on.
ZRunLengthMask mask_of(std::vector<int> const& runs)
{
    return ZRunLengthMask(shorts(runs));
}

std::vector<int> runs_of(ZRunLengthMask const& m)
{
    std::vector<int> r;
    for (int i = 0; i < m.inq_runs().inq_size(); ++i)
        r.push_back(m.inq_runs()[i]);
    return r;
}

std::vector<int> values(ZShortVectorN const& s)
{
    std::vector<int> r;
    for (int i = 0; i < s.inq_size(); ++i)
        r.push_back(s[i]);
    return r;
}

// Inside flags of every index covered by the runs (the test's own reading).
std::vector<bool> expand(std::vector<int> const& runs)
{
    // Odd positions in the list are inside runs: {2, 1} gives false, false, true. Zero or negative
    // runs add no flags, so the result can be shorter or longer than the map and callers must
    // bound their index by its size.
    std::vector<bool> in;
    for (size_t k = 0; k < runs.size(); ++k)
        for (int i = 0; i < runs[k]; ++i)
            in.push_back(k % 2 == 1);
    return in;
}

// A zpf_bgra8 map with alphas given per index (row-major from row 0); the
// colour bytes are derived from the index.
ZGeneralPixelMap alpha_map(int w, int h, std::vector<int> const& alphas)
{
    // The alpha list is indexed without a check, so it must hold at least w * h entries.
    ZGeneralPixelMap m(w, h, zpf_bgra8);
    m.clear();
    for (int i = 0; i < w * h; ++i) {
        // Index i maps to column i % w and row i / w, the same order in which the masks count
        // pixels.
        unsigned char* p = m.inq_pixel(i % w, i / w);
        p[0] = (unsigned char)(i * 3);
        p[1] = (unsigned char)(i * 5 + 1);
        p[2] = (unsigned char)(i * 7 + 2);
        p[3] = (unsigned char)alphas[size_t(i)];
    }
    return m;
}

using imgtest::bytes_of;
using imgtest::scramble;

// ---- Mask of the non-transparent pixels -----------------------------------------

TEST(ZGeneralPixelMapRLMask, RunsOfNonTransparentPixelsContinueAcrossRows)
{
    // Index 0 is outside, 1..2 inside, 3..5 outside over the row end, 6..7 inside, which gives {1,
    // 2, 3, 2}. Alpha 9 counts just as 255 does, since the test is for non-zero.
    ZGeneralPixelMap m = alpha_map(4, 2, {0, 9, 9, 0, 0, 0, 255, 255});
    ZRunLengthMask mask;
    m.get_composite_mask(&mask);
    EXPECT_EQ(runs_of(mask), (std::vector<int>{1, 2, 3, 2}));
    // With a null mask the function only counts, returning the number of runs the encoding needs.
    EXPECT_EQ(m.find_ntp_mask(nullptr), 4);
}

// Runs are stored as shorts, so one run holds at most 32767 pixels. A longer stretch goes on after
// a zero-length run of the other kind, which keeps the alternation intact.
TEST(ZGeneralPixelMapRLMask, LongStretchesSplitAtTheLongestRun)
{
    struct Case
    {
        const char* name;
        int w, h;
        int alpha;
        std::vector<int> expected;
    };
    // 40000 pixels split into 32767 + 7233 with a 0 between them. Opaque maps start with an extra
    // 0 for the empty outside run, transparent ones do not. A stretch that ends exactly on 32767,
    // or on 2 * 32767 = 65534, gets no trailing pair.
    const std::vector<Case> cases = {
        {"SmallOpaque", 3, 2, 255, {0, 6}},
        {"Opaque40000", 200, 200, 1, {0, 32767, 0, 7233}},
        {"Transparent40000", 200, 200, 0, {32767, 0, 7233}},
        {"ExactlyOneLongRun", 32767, 1, 7, {0, 32767}},
        {"OneMoreThanARun", 32768, 1, 7, {0, 32767, 0, 1}},
        {"TwoLongRuns", 2, 32767, 200, {0, 32767, 0, 32767}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(c.w, c.h, zpf_bgra8);
        m.clear();
        m.fill_alpha((unsigned char)c.alpha);
        ZRunLengthMask mask;
        m.get_composite_mask(&mask);
        EXPECT_EQ(runs_of(mask), c.expected);
        EXPECT_EQ(m.find_ntp_mask(nullptr), int(c.expected.size()));
    }
}

// The walk written out pixel by pixel, as the test's own reference.
std::vector<int> reference_runs(std::vector<bool> const& inside)
{
    // The walk starts in the outside state with a count of 0, so an inside first pixel pushes a 0
    // run and an empty input yields {0}.
    std::vector<int> out;
    bool kind = false;
    int run = 0;
    for (bool c : inside) {
        if (c != kind) {
            out.push_back(run);
            kind = c;
            // The pixel that caused the switch already belongs to the new run, hence 1 and not 0.
            run = 1;
        } else if (run == 32767) {
            // The split happens only when one more pixel of the same kind arrives at a full run.
            // Splitting as soon as the count reached 32767 would add a needless pair to stretches
            // of exactly that length.
            out.push_back(32767);
            out.push_back(0);
            run = 1;
        } else {
            ++run;
        }
    }
    // The last run has no following switch to push it, so it is written here whatever its kind.
    out.push_back(run);
    return out;
}

TEST(ZGeneralPixelMapRLMask, EncodingMatchesAPixelByPixelWalk)
{
    struct Case
    {
        const char* name;
        int w, h;
        // Alpha of pixel index i.
        int (*alpha)(int i);
    };
    // FiveThenOpaque encodes as {5, 32767, 0, 7228}. In LongStretchesAcrossRows each full stretch
    // of 70001 pixels becomes 32767, 0, 32767, 0, 4467. ExactMultipleThenSwitch turns transparent
    // at index 65534, right after two full runs, so a real outside run follows there and not a 0.
    // SingleInside is {40, 1, 40}.
    const std::vector<Case> cases = {
        {"FiveThenOpaque", 40000, 1, [](int i) { return i < 5 ? 0 : 1; }},
        {"LongStretchesAcrossRows", 30001, 5, [](int i) { return (i / 70001) % 2 ? 0 : 200; }},
        {"ExactMultipleThenSwitch", 32767 * 2 + 3, 2,
         [](int i) { return i < 2 * 32767 ? 255 : (i % 3 == 0 ? 255 : 0); }},
        {"Alternating", 17, 13, [](int i) { return (i * 7 + i / 5) % 3 == 0 ? 4 : 0; }},
        {"SingleInside", 9, 9, [](int i) { return i == 40 ? 1 : 0; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(c.w, c.h, zpf_bgra8);
        // Only the alpha bytes are overwritten below, so the colours left by scramble must have no
        // influence on the runs.
        scramble(m, 77);
        std::vector<bool> inside;
        for (int i = 0; i < c.w * c.h; ++i) {
            const int a = c.alpha(i);
            m.inq_pixel(i % c.w, i / c.w)[3] = (unsigned char)a;
            inside.push_back(a != 0);
        }
        ZRunLengthMask mask;
        m.get_composite_mask(&mask);
        const std::vector<int> expected = reference_runs(inside);
        EXPECT_EQ(runs_of(mask), expected);
        EXPECT_EQ(m.find_ntp_mask(nullptr), int(expected.size()));
    }
}

TEST(ZGeneralPixelMapRLMask, MapWithoutPixelsGivesOneEmptyRun)
{
    ZGeneralPixelMap null_map;
    ZGeneralPixelMap no_rows(5, 0, zpf_bgra8);
    for (ZGeneralPixelMap* m : {&null_map, &no_rows}) {
        // The mask starts with old runs to prove that they are replaced: a map without pixels must
        // leave {0}, not {4, 4, 4}.
        ZRunLengthMask mask = mask_of({4, 4, 4});
        m->get_composite_mask(&mask);
        EXPECT_EQ(runs_of(mask), (std::vector<int>{0}));
        EXPECT_EQ(m->find_ntp_mask(nullptr), 1);
    }
}

TEST(ZGeneralPixelMapRLMask, FindWritesOnlyIntoAMaskLargeEnough)
{
    ZGeneralPixelMap m = alpha_map(3, 1, {5, 0, 5});  // 0, 1, 1, 1
    {
        // -1 can never be a run length, so it marks slots that were not written. Four runs go into
        // five slots and the last must keep its -1.
        ZRunLengthMask sized = mask_of({-1, -1, -1, -1, -1});
        EXPECT_EQ(m.find_ntp_mask(&sized), 4);
        EXPECT_EQ(runs_of(sized), (std::vector<int>{0, 1, 1, 1, -1}));
    }
    {
        imgtest::WarnCapture warn;
        // Two slots cannot hold four runs: the call writes nothing, not even the part that would
        // fit, warns once and still returns the size needed.
        ZRunLengthMask small = mask_of({-1, -1});
        EXPECT_EQ(m.find_ntp_mask(&small), 4);
        EXPECT_EQ(runs_of(small), (std::vector<int>{-1, -1}));
        EXPECT_EQ(warn.count(), 1);
    }
    {
        // Here a null mask is an error with a warning, whereas find_ntp_mask takes null as a
        // request to count.
        imgtest::WarnCapture warn;
        m.get_composite_mask(nullptr);
        EXPECT_EQ(warn.count(), 1);
    }
}

TEST(ZGeneralPixelMapRLMask, EncodingReadsRowsWithTheirStride)
{
    // The buffer is declared before the map so that it outlives it. Each row takes 2 * 4 pixel
    // bytes plus 5 bytes of padding.
    std::vector<unsigned char> storage;
    // Padding of 0xEE would read as non-transparent if it were walked.
    ZGeneralPixelMap m = imgtest::make_strided(
        zpf_bgra8, imgtest::Pic{{{1, 1, 1, 0}, {1, 1, 1, 3}}, {{1, 1, 1, 0}, {1, 1, 1, 0}}},
        storage, 5);
    ZRunLengthMask mask;
    m.get_composite_mask(&mask);
    // Row 0 is the bottom picture row (all transparent), row 1 the top.
    EXPECT_EQ(runs_of(mask), (std::vector<int>{3, 1}));
}

TEST(ZGeneralPixelMapRLMask, OtherFormatsTestTheirOwnAlpha)
{
    ZGeneralPixelMap m16(3, 1, zpf_bgra16);
    m16.clear();
    // An alpha of 1 leaves one of its two bytes zero, so both bytes must be tested for the pixel
    // to count as inside.
    imgtest::set_sample(m16, 1, 0, 3, 1);       // smallest 16-bit alpha
    imgtest::set_sample(m16, 2, 0, 0, 0xFFFF);  // colour only
    ZRunLengthMask mask;
    m16.get_composite_mask(&mask);
    EXPECT_EQ(runs_of(mask), (std::vector<int>{1, 1, 1}));

    // A format without alpha has no transparent pixels: even a cleared grey map is wholly inside,
    // giving {0, 4}.
    ZGeneralPixelMap grey(2, 2, zpf_y8);
    grey.clear();
    grey.get_composite_mask(&mask);
    EXPECT_EQ(runs_of(mask), (std::vector<int>{0, 4}));
}

// ---- Composites through a mask --------------------------------------------------

// The composite rule applied by the test itself, pixel by pixel.
template <int Bytes>
void reference_pixel(unsigned char* d, const unsigned char* s)
{
    // Copying through memcpy avoids unaligned 16-bit reads. The value starts at 0 because only the
    // first Bytes bytes are filled, which reads correctly on little-endian machines.
    auto ld = [](const unsigned char* p, int i) {
        uint32_t v = 0;
        std::memcpy(&v, p + i * Bytes, Bytes);
        return v;
    };
    auto st = [](unsigned char* p, int i, uint32_t v) { std::memcpy(p + i * Bytes, &v, Bytes); };
    // M is the full alpha. For 16 bits the weighted sum is at most 65535 * 65535, which still fits
    // in uint32_t.
    const uint32_t M = Bytes == 1 ? 255u : 65535u;
    const int sh = Bytes == 1 ? 8 : 16;
    const uint32_t a = ld(s, 3);
    // A transparent source leaves the whole destination pixel alone, including its alpha.
    if (a == 0)
        return;
    // The blend shifts by 8 or 16 instead of dividing by M: with 8 bits, d = 100, s = 200 and a =
    // 128 give (12700 + 25600) >> 8 = 149. Full alpha must copy directly, because 255 * 255 >> 8
    // would be 254.
    for (int c = 0; c < 3; ++c)
        st(d, c, a == M ? ld(s, c) : (ld(d, c) * (M - a) + ld(s, c) * a) >> sh);
    // Any source pixel that is not transparent makes the destination fully opaque, even when its
    // own alpha is partial.
    st(d, 3, M);
}

struct CompositeCase
{
    const char* name;
    zpixelformat_t format;
    std::vector<int> runs;  // over the 7 x 5 source
};

TEST(ZGeneralPixelMapRLMask, MaskCompositeFollowsThePixelRuleInsideTheMask)
{
    // The scattered masks cover all 35 pixels, one with a zero-length pair in the middle and one
    // ending in an outside run. Pixels after the end of a short mask count as outside. {30, 40}
    // reaches index 69, but only 30..34 exist, and the surplus is cut without a warning.
    const std::vector<CompositeCase> cases = {
        {"Whole8", zpf_bgra8, {0, 35}},
        {"Whole16", zpf_bgra16, {0, 35}},
        {"Scattered8", zpf_bgra8, {2, 3, 4, 1, 0, 0, 5, 9, 6, 2, 1, 2}},
        {"Scattered16", zpf_bgra16, {0, 1, 10, 12, 3, 1, 8}},
        {"ShortMask8", zpf_bgra8, {3, 4}},
        {"MaskLongerThanSource8", zpf_bgra8, {30, 40}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap src(7, 5, c.format);
        ZGeneralPixelMap dst(7, 5, c.format);
        scramble(src, 11);
        scramble(dst, 12);
        const int bps = c.format == zpf_bgra8 ? 1 : 2;
        // Make some source pixels fully transparent and some fully opaque.
        for (int x = 0; x < 7; ++x) {
            // Alpha is the fourth sample, so it starts at byte 3 * bps. These rows make the skip
            // and the plain copy of the rule happen: in Scattered8, index 9 is transparent and
            // 21..23 are opaque.
            std::memset(src.inq_pixel(x, 1) + 3 * bps, 0, size_t(bps));
            std::memset(src.inq_pixel(x, 3) + 3 * bps, 0xFF, size_t(bps));
        }
        // Taken before the call under test, so it holds the original destination pixels for the
        // reference rule to work on.
        ZGeneralPixelMap expected(dst);
        const std::vector<bool> in = expand(c.runs);
        // Both bounds are needed: 35 stops a mask longer than the source, in.size() stops one that
        // is shorter.
        for (int i = 0; i < 35 && i < int(in.size()); ++i) {
            if (!in[size_t(i)])
                continue;
            if (bps == 1)
                reference_pixel<1>(expected.inq_pixel(i % 7, i / 7), src.inq_pixel(i % 7, i / 7));
            else
                reference_pixel<2>(expected.inq_pixel(i % 7, i / 7), src.inq_pixel(i % 7, i / 7));
        }
        const ZRunLengthMask mask = mask_of(c.runs);
        imgtest::WarnCapture warn;
        dst.mask_composite(&src, mask);
        EXPECT_EQ(bytes_of(dst), bytes_of(expected));
        EXPECT_EQ(runs_of(mask), c.runs);
        EXPECT_EQ(warn.count(), 0);
    }
}

TEST(ZGeneralPixelMapRLMask, MaskCompositeWithEmptyMaskChangesNothing)
{
    ZGeneralPixelMap src(4, 3, zpf_bgra8), dst(4, 3, zpf_bgra8);
    scramble(src, 1);
    scramble(dst, 2);
    const std::vector<unsigned char> before = bytes_of(dst);
    // None of these masks has an inside pixel: no runs, one empty run, outside only, and
    // zero-length inside runs at the end or between two outside runs.
    for (auto const& runs : std::vector<std::vector<int>>{{}, {0}, {12}, {12, 0}, {5, 0, 7}}) {
        dst.mask_composite(&src, mask_of(runs));
        EXPECT_EQ(bytes_of(dst), before);
    }
}

TEST(ZGeneralPixelMapRLMask, MaskCompositeRectStartsAtTheRectangleCorner)
{
    ZGeneralPixelMap src(10, 8, zpf_bgra8);
    scramble(src, 5);
    // With an opaque source the composite is a plain copy, so landed pixels can be compared byte
    // by byte, while alpha 0 in the cleared destination marks untouched ones.
    src.fill_alpha(255);
    ZGeneralPixelMap dst(4, 4, zpf_bgra8);
    dst.clear();
    // The mask counts over the whole 10 x 8 source, not over the rectangle.
    ZRunLengthMask all = mask_of({0, 80});
    dst.mask_composite_rect(&src, all, ZIntRect(ZIntVector2(5, 3), ZIntVector2(8, 5)),
                            ZIntVector2(0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // The upper corner is exclusive: 8 - 5 = 3 columns and 5 - 3 = 2 rows, moved to the
            // destination origin.
            const bool landed = x < 3 && y < 2;
            if (landed) {
                EXPECT_EQ(0, std::memcmp(dst.inq_pixel(x, y), src.inq_pixel(x + 5, y + 3), 4));
            } else {
                EXPECT_EQ(0u, uint32_t(dst.inq_pixel(x, y)[3]));
            }
        }
}

TEST(ZGeneralPixelMapRLMask, MaskCompositeOffsetIsClippedToBothMaps)
{
    ZGeneralPixelMap src(5, 4, zpf_bgra8);
    scramble(src, 9);
    src.fill_alpha(255);
    // Source pixel index 6 = (1, 1) and index 13 = (3, 2) inside.
    ZRunLengthMask mask = mask_of({6, 1, 6, 1});
    struct Case
    {
        ZIntVector2 offset;
        int x6, y6, x13, y13;  // where the two pixels land (-1: nowhere)
    };
    // The offset is added to the source position: (1, 1) + (2, 1) lands on (3, 2). A pixel that
    // leaves the map is dropped by itself and does not stop the other one.
    const std::vector<Case> cases = {
        {ZIntVector2(0, 0), 1, 1, 3, 2},
        {ZIntVector2(2, 1), 3, 2, -1, -1},   // (5, 3) is beyond the 5 x 4 map
        {ZIntVector2(-1, -1), 0, 0, 2, 1},
        {ZIntVector2(-2, 0), -1, -1, 1, 2},  // column 1 falls off the left
        {ZIntVector2(9, 0), -1, -1, -1, -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset.x) + "," + std::to_string(c.offset.y));
        ZGeneralPixelMap dst(5, 4, zpf_bgra8);
        dst.clear();
        dst.mask_composite_offset(&src, mask, c.offset);
        int painted = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                painted += dst.inq_pixel(x, y)[3] != 0;
        // Counting all painted pixels also catches one that landed in a wrong place, which the two
        // comparisons below would miss.
        EXPECT_EQ(painted, (c.x6 >= 0) + (c.x13 >= 0));
        if (c.x6 >= 0) {
            EXPECT_EQ(0, std::memcmp(dst.inq_pixel(c.x6, c.y6), src.inq_pixel(1, 1), 4));
        }
        if (c.x13 >= 0) {
            EXPECT_EQ(0, std::memcmp(dst.inq_pixel(c.x13, c.y13), src.inq_pixel(3, 2), 4));
        }
    }
}

TEST(ZGeneralPixelMapRLMask, MaskCompositeRefusesMismatchedOrMalformedInput)
{
    ZGeneralPixelMap dst(4, 2, zpf_bgra8);
    scramble(dst, 3);
    const std::vector<unsigned char> before = bytes_of(dst);
    ZRunLengthMask all = mask_of({0, 8});
    {
        // A grey source read as colour would run past its rows.
        ZGeneralPixelMap grey(4, 2, zpf_y8);
        grey.clear();
        imgtest::WarnCapture warn;
        dst.mask_composite(&grey, all);
        EXPECT_EQ(warn.count(), 1);
    }
    {
        ZGeneralPixelMap src16(4, 2, zpf_bgra16);
        scramble(src16, 4);
        imgtest::WarnCapture warn;
        // The formats must match, so a 16-bit source is refused for this 8-bit destination. The
        // 16-bit rectangle call refuses the destination as well, and each call warns once.
        dst.mask_composite(&src16, all);
        dst.mask_composite_rect16(&src16, all, src16.inq_irect(), ZIntVector2(0, 0));
        EXPECT_EQ(warn.count(), 2);
    }
    {
        ZGeneralPixelMap src(4, 2, zpf_bgra8);
        scramble(src, 6);
        imgtest::WarnCapture warn;
        // The runs add up to 1 - 3 + 10 = 8, exactly the pixel count, so checking the total would
        // not be enough to find the negative run.
        dst.mask_composite(&src, mask_of({1, -3, 10}));
        EXPECT_EQ(warn.count(), 1);
        // A null source is ignored silently, so the count stays at 1.
        dst.mask_composite(nullptr, all);
        EXPECT_EQ(warn.count(), 1);
    }
    EXPECT_EQ(bytes_of(dst), before);

    // A destination format without a composite is left alone silently.
    ZGeneralPixelMap grey(4, 2, zpf_y8);
    scramble(grey, 8);
    const std::vector<unsigned char> gbefore = bytes_of(grey);
    ZGeneralPixelMap src(4, 2, zpf_bgra8);
    scramble(src, 7);
    imgtest::WarnCapture warn;
    // The two formats differ here too, yet there is no warning: a destination without a composite
    // returns quietly, unlike the mismatches above.
    grey.mask_composite(&src, all);
    EXPECT_EQ(bytes_of(grey), gbefore);
    EXPECT_EQ(warn.count(), 0);
}

// ---- Samples to and from vectors ------------------------------------------------

TEST(ZGeneralPixelMapRLMask, SamplesFromImageAreBytesTimesSixteenRedFirst)
{
    ZGeneralPixelMap m(3, 2, zpf_bgra8);
    m.clear();
    unsigned char* p = m.inq_pixel(2, 0);  // index 2
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    p[3] = 40;
    unsigned char* q = m.inq_pixel(0, 1);  // index 3
    q[0] = 255;
    q[1] = 1;
    q[2] = 0;
    q[3] = 128;
    const ZRunLengthMask mask = mask_of({2, 2, 2});  // indices 2 and 3, across the row end
    struct Case
    {
        int n;
        std::vector<int> expected;
    };
    // One sample means alpha alone: 40 * 16 = 640 and 128 * 16 = 2048. Three are red, green, blue,
    // the reverse of the byte order, so the bytes 10, 20, 30 become 480, 320, 160. Four append
    // alpha.
    const std::vector<Case> cases = {
        {1, {640, 2048}},
        {3, {480, 320, 160, 0, 16, 4080}},
        {4, {480, 320, 160, 640, 0, 16, 4080, 2048}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.n);
        // The vector starts empty and the call sizes it to n samples for each of the two inside
        // pixels.
        ZShortVectorN s;
        m.copy_samples_from_image(&s, c.n, mask);
        EXPECT_EQ(values(s), c.expected);
    }
}

TEST(ZGeneralPixelMapRLMask, SamplesToImageClampAndSetAlpha)
{
    struct Case
    {
        const char* name;
        int n;
        std::vector<int> samples;
        std::vector<int> bgra;  // the pixel afterwards
    };
    // Each sample is divided by 16 and limited to 0..255: 4096 would be 256 and becomes 255, -5
    // becomes 0, 100 becomes 6 and 15 becomes 0. Three samples also set alpha to 255. One sample
    // writes alpha only and keeps the colours.
    const std::vector<Case> cases = {
        {"Restore", 3, {480, 320, 160}, {10, 20, 30, 255}},
        {"Clamped", 3, {-5, 4096, 100}, {6, 255, 0, 255}},
        {"LowBitsDropped", 3, {4095, 15, 31}, {1, 0, 255, 255}},
        {"AlphaOnly", 1, {2047}, {1, 2, 3, 127}},
        {"AllFour", 4, {16, 32, 48, -32768}, {3, 2, 1, 0}},
        {"AllFourHigh", 4, {32767, 0, 0, 4080}, {0, 0, 255, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ZGeneralPixelMap m(2, 2, zpf_bgra8);
        m.clear();
        unsigned char* p = m.inq_pixel(1, 1);
        p[0] = 1;
        p[1] = 2;
        p[2] = 3;
        p[3] = 4;
        // {3, 1} selects index 3 alone, which is (1, 1) in a 2 x 2 map.
        m.copy_samples_to_image(shorts(c.samples), c.n, mask_of({3, 1}));
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), c.bgra);
        // The other pixels stay.
        const unsigned char zero[4] = {0, 0, 0, 0};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(0, std::memcmp(m.inq_pixel(i % 2, i / 2), zero, 4));
    }
}

TEST(ZGeneralPixelMapRLMask, SamplesRoundTripThroughAScatteredMask)
{
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_bgra8, imgtest::Pic(6, std::vector<imgtest::Px>(
                                                                              9, imgtest::Px{0, 0, 0, 0})),
                                               storage, 6);
    scramble(m, 21);
    // Inside are 7 + 5 + 1 + 6 = 19 pixels. The zero-length outside run joins 7 and 5 into one
    // stretch, indices 4..15, which crosses a row end.
    const ZRunLengthMask mask = mask_of({4, 7, 0, 5, 11, 1, 20, 6});  // 54 pixels covered
    ZShortVectorN s;
    m.copy_samples_from_image(&s, 4, mask);
    // This must stop the test on failure, because the samples are written back below and need
    // exactly this size.
    ASSERT_EQ(s.inq_size(), 4 * 19);
    // Inverting every sample and writing back changes exactly the masked
    // pixels.
    ZGeneralPixelMap expected(m);
    const std::vector<bool> in = expand({4, 7, 0, 5, 11, 1, 20, 6});
    for (int i = 0; i < 54; ++i)
        if (in[size_t(i)])
            for (int c = 0; c < 4; ++c) {
                unsigned char* px = expected.inq_pixel(i % 9, i / 9);
                px[c] = (unsigned char)(255 - px[c]);
            }
    // 4080 is 255 * 16, so the inversion is exact: byte 10 gives 160, then 3920, which comes back
    // as 245 = 255 - 10.
    for (int i = 0; i < s.inq_size(); ++i)
        s[i] = short(4080 - s[i]);
    m.copy_samples_to_image(s, 4, mask);
    EXPECT_EQ(bytes_of(m), bytes_of(expected));
    // The stride padding is untouched.
    for (int y = 0; y < 6; ++y)
        for (int b = 36; b < 42; ++b)
            EXPECT_EQ(storage[size_t(y * 42 + b)], 0xEE);
}

TEST(ZGeneralPixelMapRLMask, SampleVectorOfTheWrongSizeChangesNothing)
{
    ZGeneralPixelMap m(3, 3, zpf_bgra8);
    scramble(m, 31);
    const std::vector<unsigned char> before = bytes_of(m);
    const ZRunLengthMask mask = mask_of({1, 4});
    imgtest::WarnCapture warn;
    // Four inside pixels need exactly 12 samples at three each, so 11 and 13 miss by one on either
    // side. A wrong size is refused without a warning.
    m.copy_samples_to_image(ZShortVectorN(11), 3, mask);
    m.copy_samples_to_image(ZShortVectorN(13), 3, mask);
    m.copy_samples_to_image(ZShortVectorN(0), 1, mask);
    EXPECT_EQ(bytes_of(m), before);
    EXPECT_EQ(warn.count(), 0);
}

TEST(ZGeneralPixelMapRLMask, UnsupportedSampleCountWarnsPerRowStretch)
{
    ZGeneralPixelMap m(4, 3, zpf_bgra8);
    scramble(m, 41);
    const std::vector<unsigned char> before = bytes_of(m);
    // Inside: indices 2..5 (rows 0 and 1), 8 (row 2) and 10..11 (row 2, an
    // inside run joined across a zero-length outside run): 7 pixels in 4
    // stretches.
    const ZRunLengthMask mask = mask_of({2, 4, 2, 1, 1, 1, 0, 1});
    {
        imgtest::WarnCapture warn;
        // The size matches 2 samples for 7 pixels, so the call gets past the size check and the
        // warnings come from the sample count.
        m.copy_samples_to_image(ZShortVectorN(2 * 7), 2, mask);
        EXPECT_EQ(warn.count(), 4);
        for (auto const& r : warn.reports)
            EXPECT_EQ(r.text, "");
    }
    {
        imgtest::WarnCapture warn;
        ZShortVectorN s;
        // The vector is sized to n samples per pixel even though 5 is not a supported count.
        m.copy_samples_from_image(&s, 5, mask);
        EXPECT_EQ(s.inq_size(), 5 * 7);
        EXPECT_EQ(warn.count(), 4);
    }
    {
        imgtest::WarnCapture warn;
        // An empty vector is the matching size for 0 samples per pixel, so this too warns per
        // stretch.
        m.copy_samples_to_image(ZShortVectorN(0), 0, mask);
        EXPECT_EQ(warn.count(), 4);
    }
    EXPECT_EQ(bytes_of(m), before);
}

TEST(ZGeneralPixelMapRLMask, SampleCopiesRefuseMasksBeyondTheMap)
{
    ZGeneralPixelMap m(3, 2, zpf_bgra8);
    scramble(m, 51);
    const std::vector<unsigned char> before = bytes_of(m);
    struct Case
    {
        const char* name;
        std::vector<int> runs;
        int warnings;
    };
    // {4, 3} reaches index 6 in a map of 6 pixels. {1, -2, 3} adds up to only 2 but is refused for
    // its negative run. Only inside pixels must lie within the map, so 100 trailing outside pixels
    // do no harm.
    const std::vector<Case> cases = {
        {"InsideBeyondEnd", {4, 3}, 1},
        {"FarBeyond", {30000, 2}, 1},
        {"NegativeRun", {1, -2, 3}, 1},
        {"TrailingOutsideIsFine", {5, 1, 100}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        const ZRunLengthMask mask = mask_of(c.runs);
        imgtest::WarnCapture warn;
        // Two marker values show the outcome: a refused mask leaves both, an accepted one resizes
        // the vector to its single sample.
        ZShortVectorN s = shorts({7, 7});
        m.copy_samples_from_image(&s, 1, mask);
        if (c.warnings) {
            EXPECT_EQ(values(s), (std::vector<int>{7, 7}));
        } else {
            EXPECT_EQ(values(s), (std::vector<int>{int(m.inq_pixel(2, 1)[3]) << 4}));
        }
        // 64 samples fit none of the masks. The bad masks still warn, so the mask is checked
        // before the size, while the accepted mask fails on the size silently and the map stays as
        // it was.
        ZShortVectorN big(64);
        big.fill(4080);
        m.copy_samples_to_image(big, 1, mask);
        EXPECT_EQ(warn.count(), 2 * c.warnings);
        EXPECT_EQ(bytes_of(m), before);
    }
    imgtest::WarnCapture warn;
    m.copy_samples_from_image(nullptr, 1, mask_of({0, 1}));
    EXPECT_EQ(warn.count(), 1);
}

TEST(ZGeneralPixelMapRLMask, SampleCopiesServeOnlyEightBitColour)
{
    ZGeneralPixelMap m(2, 2, zpf_bgra16);
    scramble(m, 61);
    const std::vector<unsigned char> before = bytes_of(m);
    const ZRunLengthMask mask = mask_of({0, 4});
    ZShortVectorN s = shorts({1, 2, 3});
    imgtest::WarnCapture warn;
    m.copy_samples_from_image(&s, 1, mask);
    EXPECT_EQ(values(s), (std::vector<int>{1, 2, 3}));
    // Four samples are the right size for the four inside pixels, so it is the 16-bit format that
    // stops the copy, again without a warning.
    ZShortVectorN four(4);
    four.fill(0);
    m.copy_samples_to_image(four, 1, mask);
    EXPECT_EQ(bytes_of(m), before);
    EXPECT_EQ(warn.count(), 0);
}

}  // namespace
