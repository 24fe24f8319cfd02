// Tests of the row loops of the blurs: the processor-specific builds and
// the portable ones give exactly the integer results.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Image/ZPixelMapBlurKernels.h"

namespace {

// ---------------------------------------------------------------------------
// Row loops: the processor-specific builds give exactly the integer results
// ---------------------------------------------------------------------------

TEST(ZPixelMapBlurRowLoops, ConvolutionIsExactIntegerDivision)
{
    // The standard fixes what mt19937 yields for a given seed, so a failing trial comes back with
    // the same data on the next run.
    std::mt19937 rng(77);
    for (int trial = 0; trial < 400; ++trial) {
        const int ntaps = 1 + int(rng() % 45);
        const int n = 1 + int(rng() % 200);
        const bool round = rng() % 2 == 0, keep_alpha = rng() % 2 == 0;
        // Weights as large as the sums allow (255 * total below 2^32), some
        // equal in mirrored pairs, some zero.
        const uint32_t wmax = uint32_t((0xFFFFFFFFull / 256) / uint64_t(ntaps));
        std::vector<uint32_t> w(static_cast<size_t>(ntaps));
        // Every third trial draws weights below 1000, the others up to wmax. For 45 taps wmax is
        // 16777215 / 45 = 372827, so the total stays at or below 16777215, and 255 times it plus
        // half of it, at most 4286578432, still fits 32 bits.
        for (int k = 0; k < ntaps; ++k)
            w[size_t(k)] = trial % 3 == 0 ? uint32_t(rng() % 1000) : rng() % (wmax + 1);
        if (trial % 2 == 0)
            for (int k = 0; k < ntaps / 2; ++k)
                w[size_t(ntaps - 1 - k)] = w[size_t(k)];
        // This comes after the mirroring, so on trials that are multiples of 14 it can break the
        // symmetry at the two ends. With a single tap it makes d zero and reaches the case where
        // the centre row is returned.
        if (trial % 7 == 0)
            w[0] = 0;
        uint64_t d = 0;
        for (uint32_t v : w)
            d += v;
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(ntaps), std::vector<uint8_t>(static_cast<size_t>(n)));
        for (auto& r : rows)
            for (auto& v : r)
                v = trial % 5 == 0 ? 255 : uint8_t(rng() % 4 == 0 ? 255 * (rng() % 2) : rng() % 256);
        std::vector<uint8_t> centre(static_cast<size_t>(n));
        for (auto& v : centre)
            v = uint8_t(rng());
        std::vector<const uint8_t*> src;
        for (auto& r : rows)
            src.push_back(r.data());
        std::vector<uint8_t> expect(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            uint64_t a = round ? d / 2 : 0;
            for (int k = 0; k < ntaps; ++k)
                a += uint64_t(w[size_t(k)]) * rows[size_t(k)][size_t(i)];
            // The test for d == 0 is made before the division and guards it. With weights 1, 2, 1
            // and samples 10, 20, 33 the sum is 83: truncated 83 / 4 = 20, rounded (83 + 2) / 4 =
            // 21.
            expect[size_t(i)] = (keep_alpha && i % 4 == 3) || d == 0 ? centre[size_t(i)]
                                                                       : uint8_t(a / d);
        }
        for (bool simd : {true, false}) {
            zblur::set_simd_enabled(simd);
            // The filling shows a byte that the loop fails to write, for instance in a tail
            // shorter than one vector, unless the expected value happens to be 0xAB too.
            std::vector<uint8_t> out(static_cast<size_t>(n), 0xAB);
            zblur::convolve8(src.data(), w.data(), ntaps, n, uint32_t(d), round, out.data(),
                             centre.data(), keep_alpha);
            ASSERT_EQ(out, expect) << "trial " << trial << " simd " << simd;
        }
    }
    // The switch keeps its value between calls, and the loop ends with it off, so it is turned on
    // again for the tests that run later in this process.
    zblur::set_simd_enabled(true);
}

// Four taps of weights 1, 256, 65536 and w3 (at most 2^24) reach every sum
// from 0 to 255 times their total: a sum v is the bytes x3 = min(255,
// v / w3) and the three base-256 digits of v - x3 w3. The sums sit on
// either side of every multiple of the divisor and at the largest value
// (2^32 - 1 for w3 = 2^24), where a multiplier that is slightly off would
// show. Mirrored, the first three weights come again in reverse order on
// rows of zeros (the symmetric kernels' loops), with and without the
// fourth sample kept.
TEST(ZPixelMapBlurRowLoops, ConvolutionIsExactAtEveryQuotientEdge)
{
    const uint32_t w3s[] = {16777216u, 1u, 65536u, 9000001u, 12345678u, 257u, 16645000u};
    for (bool mirrored : {false, true})
        for (uint32_t w3 : w3s)
            for (uint32_t extra : {0u, 1u, 977u})
                for (int mode = 0; mode < 3; ++mode) {
                    // Mode 0 truncates, mode 1 adds half the divisor first, mode 2 truncates and
                    // takes the fourth samples from the centre row.
                    const bool round = mode == 1, keep_alpha = mode == 2;
                    std::vector<uint32_t> w = {1u, 256u, 65536u, w3};
                    if (mirrored)
                        w.insert(w.end(), {65536u, 256u, 1u});
                    uint64_t total = 0;
                    for (uint32_t v : w)
                        total += v;
                    // The mirrored rows hold zeros, so their weights count in the divisor but not
                    // in the sum. The largest sum is therefore 255 * reach with or without
                    // mirroring; 65793 is 1 + 256 + 65536.
                    const uint64_t reach = 65793u + uint64_t(w3);  // weights of the used rows
                    const uint64_t d = total + extra;
                    const uint64_t add = round ? d / 2 : 0;
                    // Combinations that would overflow 32 bits are left out. For w3 = 2^24
                    // unmirrored the total is 16843009 and 255 times it is exactly 2^32 - 1, so
                    // modes 0 and 2 run, while the rounding term of mode 1 goes over.
                    if (255 * total + add >= (uint64_t(1) << 32))
                        continue;
                    std::vector<uint64_t> sums;
                    for (uint64_t q = 0; q <= 256; ++q)
                        for (int delta = -3; delta <= 3; ++delta) {
                            // Taking add off again puts the samples around the edge that applies
                            // after rounding, since a + add is q * d + delta. For d = 1000, add =
                            // 500 and q = 3 the sums are 2497 to 2503; the first three give 2, the
                            // rest 3. The value is signed because small q can take it below zero.
                            const int64_t a = int64_t(q * d) + delta - int64_t(add);
                            if (a >= 0 && uint64_t(a) <= 255 * reach)
                                sums.push_back(uint64_t(a));
                        }
                    // The top sum and the one below it are added by hand, since the filter above
                    // may have kept no edge that close to the maximum.
                    sums.push_back(255 * reach);
                    sums.push_back(255 * reach - 1);
                    const int n = int(sums.size());
                    std::vector<std::vector<uint8_t>> rows(w.size(),
                                                           std::vector<uint8_t>(sums.size(), 0));
                    for (size_t i = 0; i < sums.size(); ++i) {
                        // For w3 = 257 and a sum of 70000, x3 is min(255, 272) = 255 and rest is
                        // 70000 - 65535 = 4465, whose digits are 113, 17 and 0: 113 + 17 * 256 +
                        // 255 * 257 gives 70000 again.
                        const uint64_t x3 = std::min<uint64_t>(255, sums[i] / w3);
                        const uint64_t rest = sums[i] - x3 * w3;
                        rows[0][i] = uint8_t(rest & 255);
                        rows[1][i] = uint8_t((rest >> 8) & 255);
                        rows[2][i] = uint8_t(rest >> 16);
                        rows[3][i] = uint8_t(x3);
                        // The bound keeps the third digit within a byte. Where x3 is below 255,
                        // rest is below w3, which is at most 2^24; where x3 is 255, rest is at
                        // most 255 * 65793 = 16777215.
                        ASSERT_LT(rest, uint64_t(1) << 24);
                    }
                    const std::vector<uint8_t> centre(sums.size(), 0x5A);
                    std::vector<uint8_t> expect(sums.size());
                    for (size_t i = 0; i < sums.size(); ++i)
                        expect[i] = keep_alpha && i % 4 == 3 ? centre[i]
                                                             : uint8_t((sums[i] + add) / d);
                    std::vector<const uint8_t*> src;
                    for (auto& row : rows)
                        src.push_back(row.data());
                    for (bool simd : {true, false}) {
                        zblur::set_simd_enabled(simd);
                        std::vector<uint8_t> out(sums.size(), 0xAB);
                        zblur::convolve8(src.data(), w.data(), int(w.size()), n, uint32_t(d), round,
                                         out.data(), centre.data(), keep_alpha);
                        EXPECT_EQ(out, expect) << "w3 " << w3 << " d " << d << " mode " << mode
                                               << " mirrored " << mirrored << " simd " << simd;
                    }
                }
    zblur::set_simd_enabled(true);
}

// The blurs' own kernels (symmetric, 3 to 33 taps) on rows of awkward
// lengths, against the plain loop.
TEST(ZPixelMapBlurRowLoops, BlurKernelsMatchThePlainLoop)
{
    std::mt19937 rng(79);
    for (int c = 1; c <= 16; ++c) {
        const double r = c - 0.3;
        // The quotient is taken in integers before the conversion, so c = 7 gives 1285714 and not
        // 1285714.29.
        const double scale = double(9000000 / c);
        std::vector<uint32_t> w;
        for (int k = -c; k <= c; ++k)
            w.push_back(zblur::kernel_weight(k, r, scale));
        uint32_t d = 0;
        for (uint32_t v : w)
            d += v;
        const int ntaps = int(w.size());
        // The lengths lie just below, at and just above 16, and on either side of 32; 247 leaves
        // three samples after the last whole group of four.
        for (int n : {1, 15, 16, 17, 31, 33, 100, 4 * 61 + 3}) {
            std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(ntaps),
                                                   std::vector<uint8_t>(static_cast<size_t>(n)));
            for (auto& row : rows)
                for (auto& v : row)
                    v = rng() % 3 == 0 ? 255 : uint8_t(rng());
            std::vector<uint8_t> centre(static_cast<size_t>(n));
            for (auto& v : centre)
                v = uint8_t(rng());
            std::vector<const uint8_t*> src;
            for (auto& row : rows)
                src.push_back(row.data());
            for (bool round : {false, true})
                for (bool keep_alpha : {false, true}) {
                    std::vector<uint8_t> expect(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i) {
                        uint64_t a = round ? d / 2 : 0;
                        for (int k = 0; k < ntaps; ++k)
                            a += uint64_t(w[size_t(k)]) * rows[size_t(k)][size_t(i)];
                        expect[size_t(i)] =
                            keep_alpha && i % 4 == 3 ? centre[size_t(i)] : uint8_t(a / d);
                    }
                    for (bool simd : {true, false}) {
                        zblur::set_simd_enabled(simd);
                        std::vector<uint8_t> out(static_cast<size_t>(n), 0xAB);
                        zblur::convolve8(src.data(), w.data(), ntaps, n, d, round, out.data(),
                                         centre.data(), keep_alpha);
                        EXPECT_EQ(out, expect) << "c " << c << " n " << n << " simd " << simd;
                    }
                }
        }
    }
    zblur::set_simd_enabled(true);
}

// A pixel whose centre alpha is 0 keeps the centre bytes; elsewhere taps of alpha 0 drop out of
// both the sum and the divisor. Weights 10, 20, 10 on samples 90, 30, 60 with the first tap
// transparent give (600 + 600) / 30 = 40.
TEST(ZPixelMapBlurRowLoops, MaskedConvolutionSkipsTransparentTaps)
{
    std::mt19937 rng(78);
    for (int trial = 0; trial < 300; ++trial) {
        const int ntaps = 1 + int(rng() % 41);
        const int npix = 1 + int(rng() % 60);
        const uint32_t wmax = uint32_t((0xFFFFFFFFull / 256) / uint64_t(ntaps));
        std::vector<uint32_t> w(static_cast<size_t>(ntaps));
        for (auto& v : w)
            v = rng() % (wmax + 1);
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(ntaps), std::vector<uint8_t>(size_t(npix) * 4));
        // Transparent taps keep their colours, so a loop that let them into the sums would show.
        for (auto& r : rows)
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = (i % 4 == 3 && rng() % 3 == 0) ? 0 : uint8_t(trial % 4 == 0 ? 255 : rng());
        std::vector<uint8_t> centre(size_t(npix) * 4);
        for (size_t i = 0; i < centre.size(); ++i)
            centre[i] = (i % 4 == 3 && rng() % 4 == 0) ? 0 : uint8_t(rng());
        std::vector<const uint8_t*> src;
        for (auto& r : rows)
            src.push_back(r.data());
        // Starting from the centre row settles three cases at once: alpha samples, transparent
        // centres, and pixels whose used weights add up to 0.
        std::vector<uint8_t> expect(centre);
        for (int p = 0; p < npix; ++p) {
            if (centre[size_t(4 * p + 3)] == 0)
                continue;
            uint64_t a[3] = {0, 0, 0}, ws = 0;
            for (int k = 0; k < ntaps; ++k) {
                const uint8_t* s = rows[size_t(k)].data() + 4 * p;
                if (s[3] == 0)
                    continue;
                for (int l = 0; l < 3; ++l)
                    a[l] += uint64_t(w[size_t(k)]) * s[l];
                ws += w[size_t(k)];
            }
            if (ws != 0)
                for (int l = 0; l < 3; ++l)
                    expect[size_t(4 * p + l)] = uint8_t(a[l] / ws);
        }
        for (bool simd : {true, false}) {
            zblur::set_simd_enabled(simd);
            std::vector<uint8_t> out(centre.size(), 0xAB);
            zblur::convolve8_masked(src.data(), w.data(), ntaps, npix, out.data(), centre.data());
            ASSERT_EQ(out, expect) << "trial " << trial << " simd " << simd;
            // The same through premasked rows.
            std::vector<std::vector<uint8_t>> pm(rows);
            std::vector<const uint8_t*> psrc;
            for (size_t k = 0; k < rows.size(); ++k) {
                // Premasking runs inside the loop over simd, so premask8 is tried under both
                // settings. The centre row is passed unmasked to both convolutions.
                zblur::premask8(rows[k].data(), pm[k].data(), npix);
                psrc.push_back(pm[k].data());
            }
            std::vector<uint8_t> out2(centre.size(), 0xAB);
            zblur::convolve8_premasked(psrc.data(), w.data(), ntaps, npix, out2.data(),
                                       centre.data());
            ASSERT_EQ(out2, expect) << "premasked, trial " << trial << " simd " << simd;
        }
    }
    zblur::set_simd_enabled(true);
}

}  // namespace
