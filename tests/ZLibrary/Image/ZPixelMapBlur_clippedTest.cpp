// Tests of the rectangle blurs of ZPixelMapBlur guided by masks: hand-worked
// weights, thresholds and tents, the range term, tap steps, sub-rectangles
// against whole-map runs, offsets, aborts, format gates and the per-pixel
// form.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMapBlur.h"
#include "ZLibrary/Image/ZPixelMapBlurKernels.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::sample;
using imgtest::set_sample;

namespace {

// Fills every sample with seeded raw mt19937 output, whose sequence the C++ standard fixes, so a
// given seed yields the same picture on each run. The lower bound lo is inclusive: lo = 100 on an
// 8-bit map gives 100 + rng() % 156, which is 100 to 255.
ZGeneralPixelMap random_map(int w, int h, zpixelformat_t f, unsigned seed, uint64_t lo = 0)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    m.clear();
    int n = imgtest::sample_count(f);
    uint64_t maxv = imgtest::sample_bytes(f) == 1 ? 255 : 65535;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < n; ++i)
                set_sample(m, x, y, i, lo + rng() % (maxv + 1 - lo));
    return m;
}

// Mask with a random mix of zeros, values at the threshold and any value.
ZGeneralPixelMap random_mask(int w, int h, zpixelformat_t f, unsigned seed)
{
    std::mt19937 rng(seed);
    ZGeneralPixelMap m(w, h, f);
    // Every format other than zpf_y8 is treated as a 16-bit mask here, so a new 8-bit mask format
    // would have to be added to this test.
    bool wide = f != zpf_y8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t v;
            // About a quarter of the pixels become zero, a quarter sit on either side of the
            // threshold (63 or 64, in 16 bits 16383 or 16384), and half are arbitrary. Purely
            // random values would seldom hit the threshold.
            switch (rng() % 4) {
            case 0: v = 0; break;
            case 1: v = wide ? 16383 + rng() % 2 : 63 + rng() % 2; break;
            default: v = wide ? rng() % 65536 : rng() % 256; break;
            }
            set_sample(m, x, y, 0, v);
        }
    return m;
}

// Gives every pixel the samples listed in px, in sample order. For the colour maps in these tests
// that is blue, green, red, alpha, and index 2 is the one the range term compares. Samples past
// the end of px are not written, so a list should cover the whole format.
ZGeneralPixelMap filled(int w, int h, zpixelformat_t f, std::vector<uint64_t> const& px)
{
    ZGeneralPixelMap m(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (size_t i = 0; i < px.size(); ++i)
                set_sample(m, x, y, int(i), px[i]);
    return m;
}

::testing::AssertionResult same(ZGeneralPixelMap const& a, ZGeneralPixelMap const& b)
{
    return imgtest::matches(a, imgtest::picture(b));
}

// Answers abort from the given call on (0: never); counts the calls.
class CountingPanel : public ZStatusPanel
{
public:
    explicit CountingPanel(int abort_from) : m_abort_from(abort_from) {}
    bool inq_abort() override
    {
        // The count goes up before the comparison, so abort_from = 1 already aborts on the first
        // question, and abort_from = 13 lets twelve rows through. Once reached, every later
        // question is answered with abort as well.
        ++calls;
        return m_abort_from > 0 && calls >= m_abort_from;
    }
    int calls = 0;

private:
    int m_abort_from;
};

// ---------------------------------------------------------------------------
// Tent and thresholds
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurTent, MidGreyWeighsMost)
{
    // The weight equals the mask value up to 126 and is 256 minus the value from 127 on, so the
    // peak is 129 at 127 and the weight drops to 1 at 255. The step from 126 to 129 is intended to
    // be exact, not rounded.
    EXPECT_EQ(zblur::tent(64), 64);
    EXPECT_EQ(zblur::tent(126), 126);
    EXPECT_EQ(zblur::tent(127), 129);
    EXPECT_EQ(zblur::tent(128), 128);
    EXPECT_EQ(zblur::tent(255), 1);
}

// Three pixels in a row, r = 1, k = 1: S = 1000, kernel 223, 1000, 223;
// equal reds, so the range term divides by 1.
struct Row3
{
    // Every pixel of A starts with red 50 and the constructor then changes only blue, so the reds
    // stay equal unless a test alters them. T starts with four distinct values, which makes an
    // unwritten sample easy to tell from a blurred one.
    ZGeneralPixelMap A = filled(3, 1, zpf_bgra8, {0, 0, 50, 255});
    ZGeneralPixelMap B = ZGeneralPixelMap(3, 1, zpf_y8);
    ZGeneralPixelMap T = filled(3, 1, zpf_bgra8, {1, 2, 3, 4});
    Row3(uint64_t left_mask)
    {
        set_sample(A, 0, 0, 0, 10);
        set_sample(A, 1, 0, 0, 100);
        set_sample(A, 2, 0, 0, 200);
        set_sample(B, 0, 0, 0, left_mask);
        set_sample(B, 1, 0, 0, 200);
        set_sample(B, 2, 0, 0, 64);
    }
    void run()
    {
        // The rectangle is the middle pixel alone, yet both neighbours still feed it. The second
        // last vector is the mask pixel that lies under the rectangle's top-left corner and the
        // last one the target pixel it lands on, so (1, 0) for both keeps all three maps aligned.
        ZPixelMapBlur b(&T);
        b.clipped_smart_blur(1.0, 1, &A, ZIntRect(ZIntVector2(1, 0), 1, 1), &B, ZIntVector2(1, 0),
                             ZIntVector2(1, 0), nullptr);
    }
};

// Centre weight is 1000 * tent(200) = 56000 and the right one 223 * 64 = 14272. The left
// neighbour, blue 10, either drops out at mask 63 or joins with the same 14272 at mask 64, which
// pulls the mean from 120 to 101.
TEST(ZPixelMapBlurMaskMap, MaskSixtyThreeContributesNothingSixtyFourContributes)
{
    Row3 skip(63);
    skip.run();
    // (56000 * 100 + 14272 * 200) / 70272 = 120.
    EXPECT_EQ(sample(skip.T, 1, 0, 0), 120u);
    EXPECT_EQ(sample(skip.T, 1, 0, 2), 50u);
    EXPECT_EQ(sample(skip.T, 1, 0, 3), 4u);  // alpha not written
    EXPECT_EQ(sample(skip.T, 0, 0, 0), 1u);  // outside the rectangle
    EXPECT_EQ(sample(skip.T, 2, 0, 0), 1u);

    Row3 use(64);
    use.run();
    // (56000 * 100 + 14272 * 10 + 14272 * 200) / 84544 = 101.
    EXPECT_EQ(sample(use.T, 1, 0, 0), 101u);
}

TEST(ZPixelMapBlurMaskMap, RedDifferenceLowersTheWeight)
{
    Row3 w(63);
    set_sample(w.A, 2, 0, 2, 60);  // dR = 10: 223 / (100 + 1) = 2
    w.run();
    // Horizontal: (56000 * 100 + 128 * 200) / 56128 = 100.
    // Vertical (one row): T's own tap only, so T's colour stays.
    EXPECT_EQ(sample(w.T, 1, 0, 0), (56000u * 100 + 128 * 200) / 56128);
    // The range division truncates before the mask is multiplied in: 223 / 101 = 2, then 2 * 64 =
    // 128. Red comes out as 50, the same as the source's centre, so the second pass sees no red
    // difference.
    EXPECT_EQ(sample(w.T, 1, 0, 2), (56000u * 50 + 128 * 60) / 56128);
}

TEST(ZPixelMapBlurMaskMap, StepTwoAndScaleAtRadiusForty)
{
    // c = 40: taps every second column, S = 1000 k / 20.
    const int W = 101;
    // Equal reds keep the range divisor at k for each tap. Only column 50 has any blue, so the
    // blue of an output pixel shows whether its taps hit that column.
    ZGeneralPixelMap A = filled(W, 1, zpf_bgra8, {0, 0, 9, 255});
    set_sample(A, 50, 0, 0, 255);
    ZGeneralPixelMap B = filled(W, 1, zpf_y8, {128});
    ZGeneralPixelMap T = filled(W, 1, zpf_bgra8, {7, 7, 7, 7});
    ZPixelMapBlur b(&T);
    // The step is 40 / 32 + 1 = 2 and the scale divides by 40 / 2 = 20, so S = 1000 * 3 / 20 = 150
    // and the centre kernel entry over k is 50.
    const int k = 3;
    b.clipped_smart_blur(40.0, k, &A, A.inq_irect(), &B, ZIntVector2(), ZIntVector2(), nullptr);
    // Taps start at x - 40 and advance by two. From column 51 they run over 11, 13 and so on, all
    // odd, so column 50 is never met; from column 52 they are even and include it.
    EXPECT_EQ(sample(T, 51, 0, 0), 0u);
    EXPECT_EQ(sample(T, 49, 0, 0), 0u);
    EXPECT_NE(sample(T, 52, 0, 0), 0u);
    const double S = 1000.0 * k / 20;
    // Repeats the integer steps of the weight in order: truncate the kernel entry, divide by k,
    // multiply by tent(128) = 128. Columns 10 to 90 lie inside the map, so all 41 taps around
    // column 50 count and no clipping enters the sum.
    uint64_t wsum = 0;
    for (int d = -40; d <= 40; d += 2)
        wsum += uint64_t(std::trunc(std::exp(-1.5 * d * d / 1600.0) * S)) / k * 128;
    EXPECT_EQ(sample(T, 50, 0, 0), 255 * (uint64_t(S) / k * 128) / wsum);
}

// ---------------------------------------------------------------------------
// Sub-rectangles agree with the whole map; offsets
// ---------------------------------------------------------------------------

struct Member
{
    // Wraps one blur member behind a common signature so that the parameterised tests can loop
    // over all of them. The vectors passed to run are the mask origin and then the target origin;
    // members that use the source's own alpha ignore the mask and its origin.
    const char* name;
    zpixelformat_t src, mask, dst;  // mask zpf_yf: no mask map
    std::function<void(ZPixelMapBlur&, double, const ZGeneralPixelMap*, const ZIntRect&,
                       const ZGeneralPixelMap*, const ZIntVector2&, const ZIntVector2&,
                       ZStatusPanel*)>
        run;
};

std::vector<Member> members()
{
    // The range constant is fixed at 5 here, because the other members have no such parameter and
    // the shared signature leaves it out.
    auto mm = [](ZPixelMapBlur& b, double r, const ZGeneralPixelMap* A, const ZIntRect& rc,
                 const ZGeneralPixelMap* B, const ZIntVector2& mo, const ZIntVector2& d,
                 ZStatusPanel* p) { b.clipped_smart_blur(r, 5, A, rc, B, mo, d, p); };
    auto ns = [](ZPixelMapBlur& b, double r, const ZGeneralPixelMap* A, const ZIntRect& rc,
                 const ZGeneralPixelMap* B, const ZIntVector2& mo, const ZIntVector2& d,
                 ZStatusPanel* p) { b.clipped_smart_blur_no_spot(r, A, rc, B, mo, d, p); };
    auto oa = [](ZPixelMapBlur& b, double r, const ZGeneralPixelMap* A, const ZIntRect& rc,
                 const ZGeneralPixelMap*, const ZIntVector2&, const ZIntVector2& d,
                 ZStatusPanel* p) { b.clipped_smart_blur(r, A, rc, d, p); };
    auto li = [](ZPixelMapBlur& b, double r, const ZGeneralPixelMap* A, const ZIntRect& rc,
                 const ZGeneralPixelMap*, const ZIntVector2&, const ZIntVector2& d,
                 ZStatusPanel* p) { b.clipped_smart_linear_blur(r, A, rc, d, p); };
    // The position in this list is the test parameter, so the range given at the instantiation
    // must match the number of entries. Mask and target depth always follow the source depth.
    return {
        {"mask8", zpf_bgra8, zpf_y8, zpf_bgra8, mm},
        {"mask16", zpf_bgra16, zpf_y16, zpf_bgra16, mm},
        {"nospot8", zpf_y8, zpf_y8, zpf_y8, ns},
        {"nospot16", zpf_y16, zpf_y16, zpf_y16, ns},
        {"alpha8", zpf_bgra8, zpf_yf, zpf_bgra8, oa},
        {"alpha16", zpf_bgra16, zpf_yf, zpf_bgra16, oa},
        {"linear8", zpf_bgra8, zpf_yf, zpf_bgra8, li},
        {"linear16", zpf_bgra16, zpf_yf, zpf_bgra16, li},
    };
}

class ZPixelMapBlurClipped : public ::testing::TestWithParam<int>
{
};

// The rectangle limits only what is written, not what is read: source pixels around it must still
// contribute. Each rectangle is therefore blurred into a small target and compared with the same
// pixels of a run over the whole map. Radius 33 brings in the tap step of 2, where the first tap
// must also fall on the same column in both runs.
TEST_P(ZPixelMapBlurClipped, SubRectangleMatchesWholeMapRun)
{
    const Member mb = members()[size_t(GetParam())];
    const int W = 37, H = 29;
    unsigned seed = 7;
    for (double r : {1.0, 2.5, 6.0, 33.0}) {
        ZGeneralPixelMap A = random_map(W, H, mb.src, seed++);
        bool has_mask = mb.mask != zpf_yf;
        ZGeneralPixelMap B = has_mask ? random_mask(W, H, mb.mask, seed++) : ZGeneralPixelMap();
        if (!has_mask)  // alpha as mask: mix in zeros and threshold values
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if ((x * 7 + y * 3) % 5 == 0)
                        set_sample(A, x, y, 3, (x + y) % 2 ? 0 : (mb.src == zpf_bgra8 ? 63 : 16383));
        const ZGeneralPixelMap* Bp = has_mask ? &B : nullptr;

        // The target starts as noise rather than cleared, so a pixel the blur failed to write
        // would not pass as a plausible result.
        ZGeneralPixelMap whole = random_map(W, H, mb.dst, seed++);
        ZPixelMapBlur bw(&whole);
        mb.run(bw, r, &A, A.inq_irect(), Bp, ZIntVector2(), ZIntVector2(), nullptr);

        // Rectangles inside, touching each edge, and a single pixel.
        const ZIntRect rects[] = {
            ZIntRect(ZIntVector2(5, 4), 20, 11), ZIntRect(ZIntVector2(0, 0), 9, 6),
            ZIntRect(ZIntVector2(30, 20), 7, 9), ZIntRect(ZIntVector2(12, 28), 3, 1),
            ZIntRect(ZIntVector2(17, 13), 1, 1)};
        for (ZIntRect const& rc : rects) {
            // Four extra columns and three extra rows, with the result placed at (3, 1), leave a
            // border on all four sides: three columns left, one right, one row above, two below. A
            // write outside the rectangle shows up there.
            ZGeneralPixelMap dst = random_map(rc.x1 - rc.x0 + 4, rc.y1 - rc.y0 + 3, mb.dst, seed++);
            ZGeneralPixelMap before(dst);
            ZPixelMapBlur bd(&dst);
            const ZIntVector2 off(3, 1);
            mb.run(bd, r, &A, rc, Bp, ZIntVector2(rc.x0, rc.y0), off, nullptr);
            int n = imgtest::sample_count(mb.dst);
            for (int y = 0; y < dst.height; ++y)
                for (int x = 0; x < dst.width; ++x) {
                    // Maps a target pixel back to the source. For the rectangle at (5, 4), target
                    // (3, 1) becomes source (5, 4), and target (2, 1) becomes (4, 4), which is
                    // outside, so the old content is expected.
                    int sx = x - off.x + rc.x0, sy = y - off.y + rc.y0;
                    bool inside = sx >= rc.x0 && sx < rc.x1 && sy >= rc.y0 && sy < rc.y1;
                    for (int i = 0; i < n; ++i) {
                        uint64_t expect = inside ? sample(whole, sx, sy, i) : sample(before, x, y, i);
                        // The mask-map members leave alpha alone.
                        if (inside && has_mask && n == 4 && i == 3)
                            expect = sample(before, x, y, i);
                        ASSERT_EQ(sample(dst, x, y, i), expect)
                            << mb.name << " r " << r << " rect " << rc.x0 << "," << rc.y0
                            << " at " << x << "," << y << " sample " << i;
                    }
                }
        }
    }
}

// A zero mask under the centre pixel stops all gathering in both passes, so the pixel must come
// through unchanged. Members with a mask map still leave the target's alpha as it was, while the
// own-alpha members write the source's alpha, here 0.
TEST_P(ZPixelMapBlurClipped, ZeroMaskCopiesTheSource)
{
    const Member mb = members()[size_t(GetParam())];
    ZGeneralPixelMap A = random_map(12, 9, mb.src, 3);
    bool has_mask = mb.mask != zpf_yf;
    // With own-alpha members this map is only a placeholder: null is passed in its place, and its
    // format does not matter.
    ZGeneralPixelMap B(12, 9, has_mask ? mb.mask : zpf_y8);
    B.clear();
    if (!has_mask)
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                set_sample(A, x, y, 3, 0);
    ZGeneralPixelMap dst = random_map(12, 9, mb.dst, 4);
    ZGeneralPixelMap before(dst);
    ZPixelMapBlur b(&dst);
    mb.run(b, 3.0, &A, A.inq_irect(), has_mask ? &B : nullptr, ZIntVector2(), ZIntVector2(),
           nullptr);
    int n = imgtest::sample_count(mb.dst);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int i = 0; i < n; ++i) {
                uint64_t expect = (has_mask && i == 3) ? sample(before, x, y, i) : sample(A, x, y, i);
                ASSERT_EQ(sample(dst, x, y, i), expect) << mb.name << " " << x << "," << y;
            }
}

TEST_P(ZPixelMapBlurClipped, AbortStopsAtTheNextRow)
{
    const Member mb = members()[size_t(GetParam())];
    const int W = 16, H = 14;
    ZGeneralPixelMap A = random_map(W, H, mb.src, 5, mb.src == zpf_bgra8 ? 100 : 30000);
    bool has_mask = mb.mask != zpf_yf;
    ZGeneralPixelMap B = has_mask ? filled(W, H, mb.mask, {mb.mask == zpf_y8 ? 128u : 40000u})
                                  : ZGeneralPixelMap();
    const ZIntRect rc(ZIntVector2(2, 3), 10, 6);  // r = 2: work rows 1 .. 10
    ZGeneralPixelMap ref = random_map(W, H, mb.dst, 6);
    // The copy has to be taken before ref is blurred, since it serves both as the starting content
    // of the later runs and as the expected value of rows that were not reached.
    ZGeneralPixelMap orig(ref);

    // No abort: one question per row of each pass.
    CountingPanel never(0);
    {
        ZPixelMapBlur b(&ref);
        mb.run(b, 2.0, &A, rc, has_mask ? &B : nullptr, ZIntVector2(2, 3), ZIntVector2(2, 3),
               &never);
    }
    // The horizontal pass also has to prepare the two rows above and below the rectangle that the
    // vertical pass will read, so it asks for ten rows, 1 to 10, and the vertical pass for the six
    // output rows 3 to 8.
    EXPECT_EQ(never.calls, 10 + 6) << mb.name;
    // Guards the checks that follow: if the full run changed nothing, an aborted run could not be
    // told from a finished one.
    EXPECT_FALSE(same(ref, orig)) << mb.name;

    // Abort at once: target untouched.
    ZGeneralPixelMap at_once(orig);
    CountingPanel first(1);
    {
        ZPixelMapBlur b(&at_once);
        mb.run(b, 2.0, &A, rc, has_mask ? &B : nullptr, ZIntVector2(2, 3), ZIntVector2(2, 3),
               &first);
    }
    // One question and no more, so the blur leaves at once instead of asking again in the second
    // pass. The target is untouched because nothing may be written during the horizontal pass.
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(same(at_once, orig)) << mb.name;

    // Abort before the third output row: rows 3 and 4 done, the rest as before.
    ZGeneralPixelMap part(orig);
    // Calls 1 to 10 pass the horizontal rows, calls 11 and 12 let output rows 3 and 4 through, and
    // call 13 stops before row 5.
    CountingPanel later(10 + 3);
    {
        ZPixelMapBlur b(&part);
        mb.run(b, 2.0, &A, rc, has_mask ? &B : nullptr, ZIntVector2(2, 3), ZIntVector2(2, 3),
               &later);
    }
    int n = imgtest::sample_count(mb.dst);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int i = 0; i < n; ++i) {
                // Whole rows can be compared without looking at the columns, because ref still
                // holds the original content to the left and right of the rectangle.
                bool done = y >= 3 && y < 5;
                uint64_t expect = done ? sample(ref, x, y, i) : sample(orig, x, y, i);
                ASSERT_EQ(sample(part, x, y, i), expect) << mb.name << " " << x << "," << y;
            }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, ZPixelMapBlurClipped, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest requires these names to be unique and to consist of
                             // letters, digits and underscores, which limits what the name field
                             // of a member may hold.
                             return std::string(members()[size_t(info.param)].name);
                         });

// ---------------------------------------------------------------------------
// Whole maps against a literal model of the two passes
// ---------------------------------------------------------------------------

typedef std::function<int64_t(int64_t kernel, int64_t m, int64_t dr)> WeightFn;

// A separate signed version of the tent, so that the model does not lean on the function it helps
// to check.
int64_t tent8(int64_t m) { return m < 127 ? m : 256 - m; }

// Colour members over the whole map, mask aligned (or the source's alpha
// when mask is null). Returns the expected target given its prior content.
ZGeneralPixelMap model_colour(ZGeneralPixelMap const& A, const ZGeneralPixelMap* B, double r,
                              double S, WeightFn wf, ZGeneralPixelMap const& before)
{
    // The reach is the radius rounded up, and the step grows by one for every 32 pixels of reach:
    // 34 gives 2, while 31 still gives 1.
    const int W = A.width, H = A.height, c = int(std::ceil(r)), st = c / 32 + 1;
    // Entry d + c holds the weight for distance d. The exponent uses the unrounded radius, so for
    // r = 3.5 the outermost taps at distance 4 still get exp(-1.96), about 0.14 of the scale.
    std::vector<int64_t> kern(size_t(2 * c + 1));
    for (int d = -c; d <= c; ++d)
        kern[size_t(d + c)] = int64_t(std::trunc(std::exp(-1.5 * d * d / (r * r)) * S));
    auto mask = [&](int x, int y) -> int64_t {
        return B ? int64_t(sample(*B, x, y, 0)) : int64_t(sample(A, x, y, 3));
    };
    // Four values per pixel: three blurred colours and, in the last place, the blurred mask that
    // steers the second pass.
    std::vector<int64_t> T(size_t(W * H * 4));
    auto t = [&](int x, int y, int i) -> int64_t& { return T[size_t((y * W + x) * 4 + i)]; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int64_t m0 = mask(x, y), acc[4] = {0, 0, 0, 0}, ws = 0;
            if (m0 != 0)
                for (int q = std::max(0, x - c); q <= std::min(W - 1, x + c); q += st) {
                    // Taps start at the clipped edge, not at the centre. With c = 34 and x = 3
                    // they fall on 0, 2, 4 and so on, so the pixel's own column is skipped;
                    // starting from the centre would give other results near the left edge.
                    int64_t w = wf(kern[size_t(q - x + c)], mask(q, y),
                                   int64_t(sample(A, q, y, 2)) - int64_t(sample(A, x, y, 2)));
                    if (w <= 0)
                        continue;
                    for (int i = 0; i < 3; ++i)
                        acc[i] += w * int64_t(sample(A, q, y, i));
                    // The mask is averaged with the same weights as the colours, so that in the
                    // vertical pass each entry carries the mask that belongs to its blurred
                    // colour.
                    acc[3] += w * mask(q, y);
                    ws += w;
                }
            // No weight at all, from a zero centre mask or from taps that are all too weak, means
            // that the source pixel and its mask are copied. This also avoids a division by zero.
            for (int i = 0; i < 3; ++i)
                t(x, y, i) = ws > 0 ? acc[i] / ws : int64_t(sample(A, x, y, i));
            t(x, y, 3) = ws > 0 ? acc[3] / ws : m0;
        }
    // Starting from the target's former content keeps its alpha where a mask map is used, as only
    // the three colours are then overwritten.
    ZGeneralPixelMap out(before);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int64_t acc[3] = {0, 0, 0}, ws = 0;
            if (mask(x, y) != 0)
                for (int q = std::max(0, y - c); q <= std::min(H - 1, y + c); q += st) {
                    // Weights come from the blurred mask, and the red difference is taken between
                    // the blurred tap and the original centre pixel. The test for a zero centre,
                    // by contrast, looks at the unblurred mask.
                    int64_t w = wf(kern[size_t(q - y + c)], t(x, q, 3),
                                   t(x, q, 2) - int64_t(sample(A, x, y, 2)));
                    if (w <= 0)
                        continue;
                    for (int i = 0; i < 3; ++i)
                        acc[i] += w * t(x, q, i);
                    ws += w;
                }
            // The fallback is the result of the horizontal pass, not the source pixel, so a pixel
            // with no usable vertical taps still keeps its horizontal blur.
            for (int i = 0; i < 3; ++i)
                set_sample(out, x, y, i, uint64_t(ws > 0 ? acc[i] / ws : t(x, y, i)));
            if (!B)
                set_sample(out, x, y, 3, sample(A, x, y, 3));
        }
    return out;
}

// Same two passes as the colour model, but with a single sample, no range term (the difference
// passed is always 0) and every output pixel written, so no former target content is needed.
ZGeneralPixelMap model_grey(ZGeneralPixelMap const& A, ZGeneralPixelMap const& B, double r,
                            double S, WeightFn wf)
{
    const int W = A.width, H = A.height, c = int(std::ceil(r)), st = c / 32 + 1;
    std::vector<int64_t> kern(size_t(2 * c + 1));
    for (int d = -c; d <= c; ++d)
        kern[size_t(d + c)] = int64_t(std::trunc(std::exp(-1.5 * d * d / (r * r)) * S));
    std::vector<int64_t> T(size_t(W * H)), M(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int64_t m0 = int64_t(sample(B, x, y, 0)), a = 0, am = 0, ws = 0;
            if (m0 != 0)
                for (int q = std::max(0, x - c); q <= std::min(W - 1, x + c); q += st) {
                    int64_t m = int64_t(sample(B, q, y, 0));
                    int64_t w = wf(kern[size_t(q - x + c)], m, 0);
                    if (w <= 0)
                        continue;
                    a += w * int64_t(sample(A, q, y, 0));
                    am += w * m;
                    ws += w;
                }
            T[size_t(y * W + x)] = ws > 0 ? a / ws : int64_t(sample(A, x, y, 0));
            M[size_t(y * W + x)] = ws > 0 ? am / ws : m0;
        }
    // Copied from A merely to get the right size and format; the loop below overwrites each pixel.
    ZGeneralPixelMap out(A);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int64_t a = 0, ws = 0;
            // Testing the blurred mask selects the same pixels as the given one: a zero centre
            // stores zero, and any average is taken over contributing masks, which the weight
            // functions used here only accept above the threshold.
            if (M[size_t(y * W + x)] != 0)
                for (int q = std::max(0, y - c); q <= std::min(H - 1, y + c); q += st) {
                    int64_t w = wf(kern[size_t(q - y + c)], M[size_t(q * W + x)], 0);
                    if (w <= 0)
                        continue;
                    a += w * T[size_t(q * W + x)];
                    ws += w;
                }
            set_sample(out, x, y, 0, uint64_t(ws > 0 ? a / ws : T[size_t(y * W + x)]));
        }
    return out;
}

TEST(ZPixelMapBlurClippedModel, ColourMembersMatchTheModel)
{
    const int W = 41, H = 35, k = 7;
    unsigned seed = 300;
    for (double r : {1.0, 3.5, 8.0, 34.0}) {
        // cs is the number of steps on one side. For r = 34 the step is 2 and cs is 17, and the
        // mask-map members scale by it, whereas the other members scale by the full reach c.
        const int c = int(std::ceil(r)), cs = c / (c / 32 + 1);
        ZGeneralPixelMap A8 = random_map(W, H, zpf_bgra8, seed++);
        ZGeneralPixelMap A16 = random_map(W, H, zpf_bgra16, seed++);
        ZGeneralPixelMap B8 = random_mask(W, H, zpf_y8, seed++);
        ZGeneralPixelMap B16 = random_mask(W, H, zpf_y16, seed++);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((x * 5 + y * 3) % 7 == 0) {
                    // One pixel in seven gets a special alpha: mostly 0, otherwise just below or
                    // exactly at the threshold, since random alpha alone would rarely hit these
                    // cases.
                    set_sample(A8, x, y, 3, (x + y) % 3 ? 0 : 63 + uint64_t(x % 2));
                    set_sample(A16, x, y, 3, (x + y) % 3 ? 0 : 16383 + uint64_t(x % 2));
                }
        ZGeneralPixelMap t8 = random_map(W, H, zpf_bgra8, seed++);
        ZGeneralPixelMap t16 = random_map(W, H, zpf_bgra16, seed++);
        const ZIntRect all(ZIntVector2(0, 0), W, H);
        {
            ZGeneralPixelMap t(t8);
            ZPixelMapBlur(&t).clipped_smart_blur(r, k, &A8, all, &B8, ZIntVector2(), ZIntVector2(), nullptr);
            EXPECT_TRUE(same(t, model_colour(A8, &B8, r, 1000.0 * k / cs,
                [](int64_t kw, int64_t m, int64_t dr) -> int64_t {
                    return m > 63 ? kw / (dr * dr + k) * tent8(m) : 0; }, t8))) << "mask8 r " << r;
        }
        {
            ZGeneralPixelMap t(t16);
            ZPixelMapBlur(&t).clipped_smart_blur(r, k, &A16, all, &B16, ZIntVector2(), ZIntVector2(), nullptr);
            // Here the scale is an integer division, unlike the 8-bit case: for r = 34 it is 28000
            // / 17 = 1647, while the 8-bit scale 7000 / 17 keeps its fraction. Mixing the two up
            // can shift kernel entries by one.
            EXPECT_TRUE(same(t, model_colour(A16, &B16, r, double(4000 * k / cs),
                [](int64_t kw, int64_t m, int64_t dr) -> int64_t {
                    // Brings the 16-bit red difference down to the 8-bit scale, truncating toward
                    // zero, so differences up to 256 in either direction count as equal.
                    int64_t d = dr / 257;
                    // The threshold is tested on the full value, then the tent works on the
                    // reduced one: 16384 passes and enters the tent as 16384 / 257 = 63. The
                    // product is formed before the last division by 257, which keeps more of its
                    // precision.
                    return m >= 16384 ? kw / (d * d + k) * tent8(m / 257) / 257 : 0; }, t16))) << "mask16 r " << r;
        }
        {
            ZGeneralPixelMap t(t8);
            ZPixelMapBlur(&t).clipped_smart_blur(r, &A8, all, ZIntVector2(), nullptr);
            // The own-alpha members have no range term, hence the ignored third argument, and the
            // tent multiplies the kernel without any division afterwards.
            EXPECT_TRUE(same(t, model_colour(A8, nullptr, r, 9000000.0 / c,
                [](int64_t kw, int64_t a, int64_t) -> int64_t { return a > 63 ? tent8(a) * kw : 0; }, t8)))
                << "alpha8 r " << r;
        }
        {
            ZGeneralPixelMap t(t16);
            ZPixelMapBlur(&t).clipped_smart_blur(r, &A16, all, ZIntVector2(), nullptr);
            EXPECT_TRUE(same(t, model_colour(A16, nullptr, r, 35000.0 / c,
                [](int64_t kw, int64_t a, int64_t) -> int64_t { return a >= 16384 ? tent8(a / 257) * kw : 0; }, t16)))
                << "alpha16 r " << r;
        }
        {
            ZGeneralPixelMap t(t8);
            ZPixelMapBlur(&t).clipped_smart_linear_blur(r, &A8, all, ZIntVector2(), nullptr);
            // The weight grows with alpha all the way up instead of falling again after the
            // middle. Multiplying before dividing by 256 matters, since alpha / 256 alone would
            // always be 0.
            EXPECT_TRUE(same(t, model_colour(A8, nullptr, r, 9000000.0 / c,
                [](int64_t kw, int64_t a, int64_t) -> int64_t { return a > 63 ? a * kw / 256 : 0; }, t8)))
                << "linear8 r " << r;
        }
        {
            ZGeneralPixelMap t(t16);
            ZPixelMapBlur(&t).clipped_smart_linear_blur(r, &A16, all, ZIntVector2(), nullptr);
            EXPECT_TRUE(same(t, model_colour(A16, nullptr, r, 35000.0 / c,
                [](int64_t kw, int64_t a, int64_t) -> int64_t { return a >= 16384 ? a * kw / 65536 : 0; }, t16)))
                << "linear16 r " << r;
        }
        {
            ZGeneralPixelMap G = random_map(W, H, zpf_y8, seed++);
            ZGeneralPixelMap t = random_map(W, H, zpf_y8, seed++);
            ZPixelMapBlur(&t).clipped_smart_blur_no_spot(r, &G, all, &B8, ZIntVector2(), ZIntVector2(), nullptr);
            EXPECT_TRUE(same(t, model_grey(G, B8, r, 4000000.0 / c,
                [](int64_t kw, int64_t m, int64_t) -> int64_t {
                    // The weight rises with the mask up to 126 and then stays constant just below
                    // half the kernel. For a kernel entry of 4000000, mask 126 gives 1968750 and
                    // every mask from 127 on gives 1992187.
                    return m <= 63 ? 0 : (m <= 126 ? m * kw / 256 : kw * 255 / 512); })))
                << "nospot8 r " << r;
        }
        {
            ZGeneralPixelMap G = random_map(W, H, zpf_y16, seed++);
            ZGeneralPixelMap t = random_map(W, H, zpf_y16, seed++);
            ZPixelMapBlur(&t).clipped_smart_blur_no_spot(r, &G, all, &B16, ZIntVector2(), ZIntVector2(), nullptr);
            EXPECT_TRUE(same(t, model_grey(G, B16, r, 15000.0 / c,
                [](int64_t kw, int64_t m, int64_t) -> int64_t {
                    return m < 16384 ? 0 : (m <= 32766 ? m * kw / 65536 : kw * 65535 / 131072); })))
                << "nospot16 r " << r;
        }
    }
}

TEST(ZPixelMapBlurClippedGates, WrongSourcesAndEmptyRectanglesChangeNothing)
{
    ZGeneralPixelMap colour = random_map(10, 8, zpf_bgra8, 1);
    ZGeneralPixelMap grey = random_map(10, 8, zpf_y8, 2);
    ZGeneralPixelMap mask = filled(10, 8, zpf_y8, {128});
    ZGeneralPixelMap tc = random_map(10, 8, zpf_bgra8, 3), tg = random_map(10, 8, zpf_y8, 4);
    ZGeneralPixelMap tc0(tc), tg0(tg);
    // Has to exist before the calls below, as the count checked at the end covers what is reported
    // while it is alive.
    imgtest::WarnCapture warn;
    ZPixelMapBlur bc(&tc), bg(&tg);
    // Grey source for the mask-map member, colour source for no_spot.
    bc.clipped_smart_blur(2.0, 4, &grey, grey.inq_irect(), &mask, ZIntVector2(), ZIntVector2(),
                          nullptr);
    bg.clipped_smart_blur_no_spot(2.0, &colour, colour.inq_irect(), &mask, ZIntVector2(),
                                  ZIntVector2(), nullptr);
    // Own alpha needs four samples.
    bg.clipped_smart_blur(2.0, &grey, grey.inq_irect(), ZIntVector2(), nullptr);
    bg.clipped_smart_linear_blur(2.0, &grey, grey.inq_irect(), ZIntVector2(), nullptr);
    // Null and empty rectangles.
    ZIntRect null_rect;
    ZIntRect flat(ZIntVector2(2, 2), 0, 5);
    bc.clipped_smart_blur(2.0, 4, &colour, null_rect, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    bc.clipped_smart_blur(2.0, 4, &colour, flat, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    bc.clipped_smart_blur(2.0, &colour, null_rect, ZIntVector2(), nullptr);
    bg.clipped_smart_blur_no_spot(2.0, &grey, flat, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    // A wrong format or an empty rectangle is refused silently, in contrast to the misuse cases of
    // the next test, which must each warn.
    EXPECT_EQ(warn.count(), 0);
    EXPECT_TRUE(same(tc, tc0));
    EXPECT_TRUE(same(tg, tg0));
}

TEST(ZPixelMapBlurClippedGates, MisuseWarnsAndChangesNothing)
{
    ZGeneralPixelMap colour = random_map(10, 8, zpf_bgra8, 1);
    ZGeneralPixelMap mask = filled(10, 8, zpf_y8, {128});
    ZGeneralPixelMap tc = random_map(10, 8, zpf_bgra8, 3), t16 = random_map(10, 8, zpf_bgra16, 5);
    ZGeneralPixelMap tc0(tc), t160(t16);
    imgtest::WarnCapture warn;
    ZPixelMapBlur bc(&tc), b16(&t16);
    const ZIntRect all = colour.inq_irect();
    bc.clipped_smart_blur(0.0, 4, &colour, all, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    bc.clipped_smart_blur(2.0, 0, &colour, all, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    // The depth-specific member is called directly with no mask map, so it has to check its own
    // arguments.
    bc.clipped_smart_blur8(2.0, 4, &colour, all, nullptr, ZIntVector2(), ZIntVector2(), nullptr);
    bc.clipped_smart_blur(-1.0, &colour, all, ZIntVector2(), nullptr);
    // An 8-bit source into a 16-bit target.
    b16.clipped_smart_blur(2.0, 4, &colour, all, &mask, ZIntVector2(), ZIntVector2(), nullptr);
    b16.clipped_smart_blur8(2.0, &colour, all, ZIntVector2(), nullptr);
    // One warning per call: zero radius, zero range constant, missing mask, negative radius, and
    // twice a source whose depth differs from the target's.
    EXPECT_EQ(warn.count(), 6);
    EXPECT_TRUE(same(tc, tc0));
    EXPECT_TRUE(same(t16, t160));
}

TEST(ZPixelMapBlurClippedGates, WritesStayInsideTargetAndMask)
{
    // A target smaller than the rectangle and a mask that covers only part
    // of the windows: only what lies inside both is touched, nothing read
    // or written outside (checked by the sanitizers).
    ZGeneralPixelMap A = random_map(30, 20, zpf_bgra8, 9);
    // With the mask origin at (1, 1), this 8 x 6 mask covers only the first 7 columns and 5 rows
    // of the 12 x 9 rectangle. The target origin (-2, -1) puts rectangle pixel (2, 1) on target
    // pixel (0, 0).
    ZGeneralPixelMap mask = filled(8, 6, zpf_y8, {200});
    ZGeneralPixelMap t = random_map(5, 4, zpf_bgra8, 10);
    ZGeneralPixelMap t0(t);
    ZPixelMapBlur b(&t);
    b.clipped_smart_blur(4.0, 2, &A, ZIntRect(ZIntVector2(10, 10), 12, 9), &mask,
                         ZIntVector2(1, 1), ZIntVector2(-2, -1), nullptr);
    // This rectangle runs past the source: of its 12 x 9 pixels only the 5 x 5 at its top left
    // exist in the 30 x 20 map.
    b.clipped_smart_blur(4.0, &A, ZIntRect(ZIntVector2(25, 15), 12, 9), ZIntVector2(0, 0),
                         nullptr);
    EXPECT_FALSE(same(t, t0));
}

// ---------------------------------------------------------------------------
// Own alpha: weights and output alpha
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurOwnAlpha, TentAndLinearWeightsDifferAndAlphaIsTheSources)
{
    // Green is the sample under test. The alphas 255, 128 and 64 are chosen so that the two
    // weightings disagree about the left pixel: the tent nearly ignores it, the linear form gives
    // it almost the full kernel.
    ZGeneralPixelMap A = filled(3, 1, zpf_bgra8, {0, 0, 0, 255});
    set_sample(A, 0, 0, 1, 200); set_sample(A, 0, 0, 3, 255);
    set_sample(A, 1, 0, 1, 100); set_sample(A, 1, 0, 3, 128);
    set_sample(A, 2, 0, 1, 0);   set_sample(A, 2, 0, 3, 64);
    ZGeneralPixelMap tt = filled(3, 1, zpf_bgra8, {9, 9, 9, 9}), tl(tt);
    ZPixelMapBlur(&tt).clipped_smart_blur(1.0, &A, ZIntRect(ZIntVector2(1, 0), 1, 1),
                                          ZIntVector2(1, 0), nullptr);
    ZPixelMapBlur(&tl).clipped_smart_linear_blur(1.0, &A, ZIntRect(ZIntVector2(1, 0), 1, 1),
                                                 ZIntVector2(1, 0), nullptr);
    // Kernel 9e6 (centre) and 2008171 (sides).
    const uint64_t kc = 9000000, ks = 2008171;
    // Tent: left 1, centre 128, right 64.
    uint64_t wt[3] = {ks * 1, kc * 128, ks * 64};
    // The right pixel has green 0, so it adds nothing to the sum but still counts in the divisor.
    // The result is 90, against 121 for the linear weights further down.
    uint64_t tg = (wt[0] * 200 + wt[1] * 100) / (wt[0] + wt[1] + wt[2]);
    uint64_t ta = (wt[0] * 255 + wt[1] * 128 + wt[2] * 64) / (wt[0] + wt[1] + wt[2]);
    // Second pass (one row): T's own alpha ta steers only T's own tap.
    EXPECT_EQ(sample(tt, 1, 0, 1), tg);
    EXPECT_GT(ta, 63u);
    // Linear: a * kernel / 256.
    uint64_t wl[3] = {255 * ks / 256, 128 * kc / 256, 64 * ks / 256};
    uint64_t lg = (wl[0] * 200 + wl[1] * 100) / (wl[0] + wl[1] + wl[2]);
    EXPECT_EQ(sample(tl, 1, 0, 1), lg);
    EXPECT_NE(tg, lg);
    // The written alpha is the source's 128, not the weighted mean of about 121 that is used
    // internally for the second pass.
    EXPECT_EQ(sample(tt, 1, 0, 3), 128u);
    EXPECT_EQ(sample(tl, 1, 0, 3), 128u);
    EXPECT_EQ(sample(tt, 0, 0, 1), 9u);
}

TEST(ZPixelMapBlurNoSpot, WeightRisesWithMaskThenStaysAtHalf)
{
    // Grey 0 | 200 | 100, masks 100 | 200 | 0 around the centre (r = 1).
    ZGeneralPixelMap A(3, 1, zpf_y8), B(3, 1, zpf_y8), T = filled(3, 1, zpf_y8, {5});
    const uint64_t g[3] = {0, 200, 100}, m[3] = {100, 200, 0};
    for (int x = 0; x < 3; ++x) {
        set_sample(A, x, 0, 0, g[x]);
        set_sample(B, x, 0, 0, m[x]);
    }
    ZPixelMapBlur(&T).clipped_smart_blur_no_spot(1.0, &A, ZIntRect(ZIntVector2(1, 0), 1, 1), &B,
                                                 ZIntVector2(1, 0), ZIntVector2(1, 0), nullptr);
    // Kernel 4e6 centre, 892520 sides; 100 -> 100 k / 256, 200 -> 255 k / 512.
    const uint64_t kc = 4000000, ks = uint64_t(std::trunc(std::exp(-1.5) * 4000000.0));
    // The left weight is 100 * 892520 / 256 = 348640 and the centre weight 1992187. The right
    // pixel has mask 0 and drops out, and the left one has grey 0, so the mean is 1992187 * 200 /
    // 2340827 = 170.
    uint64_t wl = 100 * ks / 256, wc = kc * 255 / 512;
    EXPECT_EQ(sample(T, 1, 0, 0), (wl * 0 + wc * 200) / (wl + wc));
    EXPECT_EQ(sample(T, 0, 0, 0), 5u);
}

// ---------------------------------------------------------------------------
// One pixel
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurSingle, NearTheEdgeThePixelItself)
{
    // The picture is 12 x 10 and the radius 2, so columns 2 and 10 and rows 2 and 8 still count as
    // too close to the edge, and the pixel's own three samples come back.
    ZGeneralPixelMap A = random_map(12, 10, zpf_bgra8, 20);
    ZGeneralPixelMap B = filled(12, 10, zpf_y8, {128});
    // Starts as null and is filled in by the first call that needs it. The caller keeps it for
    // later calls and has to release it with delete[].
    unsigned int* table = nullptr;
    const int pts[][2] = {{2, 5}, {5, 2}, {1, 1}, {10, 5}, {5, 8}, {0, 0}};
    for (auto const& p : pts) {
        int out[3] = {-1, -1, -1};
        ZPixelMapBlur::smart_blur_single8(2.0, &A, &B, p[0], p[1], table, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], int(sample(A, p[0], p[1], i))) << p[0] << "," << p[1];
    }
    // Every point above took the edge path, so the table is built even when it is not used for the
    // result.
    EXPECT_NE(table, nullptr);
    delete[] table;
}

TEST(ZPixelMapBlurSingle, GreyWeightsFromTheTable)
{
    // r = 1: t = 1, offsets -1 and 0; entries 448083, 2008171, 2008171, 9e6.
    ZGeneralPixelMap A = random_map(6, 6, zpf_y8, 21);
    ZGeneralPixelMap B = filled(6, 6, zpf_y8, {255});  // tent 1
    unsigned int* table = nullptr;
    int out[3] = {-1, -1, -1};
    ZPixelMapBlur::smart_blur_single8(1.0, &A, &B, 3, 2, table, out);
    uint64_t w00 = 448083, w01 = 2008171, w11 = 9000000;
    uint64_t s = w00 * sample(A, 2, 1, 0) + w01 * sample(A, 3, 1, 0) + w01 * sample(A, 2, 2, 0) +
                 w11 * sample(A, 3, 2, 0);
    EXPECT_EQ(out[0], int(s / (w00 + 2 * w01 + w11)));
    // A grey map sets only the first output value; the other two keep what the caller put there.
    EXPECT_EQ(out[1], -1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], w00);
    // Entry 4 is the middle of a 3 x 3 table and belongs to the pixel itself, while entry 0
    // belongs to offset (-1, -1).
    EXPECT_EQ(table[4], w11);
    unsigned int* kept = table;
    // Same radius, other pixel: the table must be reused, not replaced, or the pointer held by the
    // caller would leak.
    ZPixelMapBlur::smart_blur_single8(1.0, &A, &B, 4, 3, table, out);
    EXPECT_EQ(table, kept);
    delete[] table;
}

TEST(ZPixelMapBlurSingle, ColourSamplesEverySecondOffsetAndSkipsWeakMasks)
{
    // r = 2 (t = 2): offsets -2 and 0 in each direction.
    ZGeneralPixelMap A = random_map(9, 9, zpf_bgra8, 22);
    ZGeneralPixelMap B = filled(9, 9, zpf_y8, {0});
    unsigned int* table = nullptr;
    // For colour only green and red are computed away from the edge, so the first value must
    // survive; -7 makes that visible.
    int out[3] = {-7, -1, -1};
    // Only masks at offsets +1 or -1: never read, so the pixel's G and R.
    set_sample(B, 5, 4, 0, 255);
    set_sample(B, 3, 3, 0, 255);
    ZPixelMapBlur::smart_blur_single8(2.0, &A, &B, 4, 4, table, out);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(out[1], int(sample(A, 4, 4, 1)));
    EXPECT_EQ(out[2], int(sample(A, 4, 4, 2)));
    // A mask of 64 at offset (-2, 0): that tap alone.
    set_sample(B, 2, 4, 0, 64);
    // The centre mask is still 0 here, and yet the neighbour's colour is returned: unlike the
    // rectangle members, this function does not stop at a zero centre. With a single tap the
    // weight cancels out and its exact colour remains.
    ZPixelMapBlur::smart_blur_single8(2.0, &A, &B, 4, 4, table, out);
    EXPECT_EQ(out[1], int(sample(A, 2, 4, 1)));
    EXPECT_EQ(out[2], int(sample(A, 2, 4, 2)));
    delete[] table;
}

TEST(ZPixelMapBlurSingle, SixteenBitThresholdAndScaledTable)
{
    ZGeneralPixelMap A = random_map(9, 9, zpf_y16, 23);
    ZGeneralPixelMap B = filled(9, 9, zpf_y16, {0});
    set_sample(B, 3, 4, 0, 16383);  // offset (-1, 0): below the threshold
    set_sample(B, 4, 4, 0, 16384);  // offset (0, 0): tent(63) = 63
    unsigned int* table = nullptr;
    int out[3] = {-1, -1, -1};
    ZPixelMapBlur::smart_blur_single16(1.0, &A, &B, 4, 4, table, out);
    EXPECT_EQ(out[0], int(sample(A, 4, 4, 0)));
    ASSERT_NE(table, nullptr);
    // The 16-bit table is the 8-bit one divided by 256, here 35156 for the centre, which leaves
    // room for the larger sample values in the sums.
    EXPECT_EQ(table[4], 9000000u / 256);
    delete[] table;

    // Both taps used: weights 63 * table.
    set_sample(B, 3, 4, 0, 16384);
    // Must be reset after the delete, or the next call would take the freed pointer for a finished
    // table.
    table = nullptr;
    ZPixelMapBlur::smart_blur_single16(1.0, &A, &B, 4, 4, table, out);
    uint64_t wc = 9000000 / 256, ws = uint64_t(std::trunc(std::exp(-1.5) * 9000000.0 / 256));
    // Both taps carry the same tent weight of 63, which cancels, so the plain table entries 35156
    // and 7844 are enough for the expected mean.
    EXPECT_EQ(out[0], int((wc * sample(A, 4, 4, 0) + ws * sample(A, 3, 4, 0)) / (wc + ws)));
    delete[] table;
}

TEST(ZPixelMapBlurSingle, MisuseWarns)
{
    ZGeneralPixelMap A = random_map(9, 9, zpf_bgra8, 24);
    ZGeneralPixelMap B = filled(9, 9, zpf_y8, {128});
    unsigned int* table = nullptr;
    int out[3] = {-1, -1, -1};
    imgtest::WarnCapture warn;
    ZPixelMapBlur::smart_blur_single8(0.0, &A, &B, 4, 4, table, out);
    ZPixelMapBlur::smart_blur_single8(2.0, nullptr, &B, 4, 4, table, out);
    ZPixelMapBlur::smart_blur_single8(2.0, &A, &B, 40, 4, table, out);
    ZPixelMapBlur::smart_blur_single16(2.0, &A, &B, 4, 4, table, out);  // 8-bit colour
    EXPECT_EQ(warn.count(), 4);
    // Bad arguments are rejected before the table is allocated, so after a warning the caller has
    // nothing to free and the output values are unchanged.
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(out[0], -1);
}

}  // namespace
