// The inner loops of the matrix code against the plain loops they replace:
// the same bits from the portable and the processor-specific builds, on any
// team size, for shapes around the vector and tile widths.
#include "ZLibrary/Geometry/ZMatrixKernels.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Random values of mixed magnitudes, with zeros of both signs and a few
// infinities among them (their products give the one default NaN).
std::vector<double> random_values(size_t n, unsigned seed, bool specials = true)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) {
        unsigned pick = gen() % 64;
        if (specials && pick == 0)
            x = 0.0;
        else if (specials && pick == 1)
            x = -0.0;
        else if (specials && pick == 2 && gen() % 8 == 0)
            x = (gen() % 2 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
        else
            x = std::ldexp(dist(gen), int(gen() % 41) - 20);
    }
    return v;
}

bool same_bits(std::vector<double> const& a, std::vector<double> const& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Runs f with the portable and the processor-specific builds in turn.
template <class F> void both_builds(F f)
{
    for (bool simd : {false, true}) {
        zmatrix::set_simd_enabled(simd);
        f(simd);
    }
    zmatrix::set_simd_enabled(true);
}

}  // namespace

TEST(ZMatrixKernelsTest, ProductMatchesPlainLoopBitForBit)
{
    struct Shape
    {
        int rows, inner, cols;
    };
    // Rows around the tile height (4), columns around the panel widths (6 and
    // 12) and inner counts across the k blocks (256).
    const Shape shapes[] = {{1, 1, 1},    {1, 7, 1},    {1, 300, 13},  {13, 1, 300}, {5, 3, 1},
                            {1, 3, 5},    {4, 12, 12},  {7, 13, 5},    {2, 2, 25},   {3, 257, 11},
                            {33, 257, 25}, {65, 513, 31}, {130, 9, 257}, {9, 256, 6},  {6, 255, 7}};
    for (Shape const& s : shapes) {
        const unsigned seed = unsigned(s.rows * 1000003 + s.inner * 1009 + s.cols);
        std::vector<double> a = random_values(size_t(s.rows) * size_t(s.inner), seed);
        std::vector<double> b = random_values(size_t(s.inner) * size_t(s.cols), seed + 1);
        std::vector<double> expect(size_t(s.rows) * size_t(s.cols));
        for (int i = 0; i < s.rows; ++i)
            for (int j = 0; j < s.cols; ++j) {
                double sum = 0.0;
                for (int k = 0; k < s.inner; ++k)
                    sum += a[size_t(i) * size_t(s.inner) + size_t(k)] *
                           b[size_t(k) * size_t(s.cols) + size_t(j)];
                expect[size_t(i) * size_t(s.cols) + size_t(j)] = sum;
            }
        both_builds([&](bool simd) {
            for (int threads : {1, 2, 8}) {
                for (bool team : {false, true}) {
                    int before = omp_get_max_threads();
                    omp_set_num_threads(threads);
                    std::vector<double> p(expect.size(), 12345.0);
                    zmatrix::product(a.data(), b.data(), p.data(), s.rows, s.inner, s.cols, team);
                    omp_set_num_threads(before);
                    EXPECT_TRUE(same_bits(p, expect))
                        << s.rows << "x" << s.inner << "x" << s.cols << " simd " << simd << " on "
                        << threads << " team " << team;
                }
            }
        });
    }
}

TEST(ZMatrixKernelsTest, ProductWithoutInnerValuesIsZero)
{
    std::vector<double> p(12, 7.0);
    zmatrix::product(nullptr, nullptr, p.data(), 3, 0, 4, true);
    for (double x : p)
        EXPECT_EQ(x, 0.0);
    // No rows or no columns: nothing is written.
    zmatrix::product(nullptr, nullptr, nullptr, 0, 5, 4, true);
    zmatrix::product(nullptr, nullptr, nullptr, 4, 5, 0, true);
}

TEST(ZMatrixKernelsTest, RowLoopsMatchPlainLoops)
{
    for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
        const unsigned seed = 500 + unsigned(n);
        const std::vector<double> y0 = random_values(size_t(n), seed);
        const std::vector<double> r = random_values(size_t(n), seed + 1);
        const std::vector<double> u = random_values(size_t(n), seed + 2);
        const double x = -0.7310981, f = 1.25e-3, g = -3.5;
        both_builds([&](bool simd) {
            std::vector<double> y = y0, ey = y0;
            zmatrix::axpy(y.data(), r.data(), x, n);
            for (int j = 0; j < n; ++j)
                ey[size_t(j)] += x * r[size_t(j)];
            EXPECT_TRUE(same_bits(y, ey)) << "axpy " << n << " simd " << simd;

            y = y0;
            ey = y0;
            zmatrix::axmy(y.data(), r.data(), x, n);
            for (int j = 0; j < n; ++j)
                ey[size_t(j)] -= x * r[size_t(j)];
            EXPECT_TRUE(same_bits(y, ey)) << "axmy " << n << " simd " << simd;

            y = y0;
            ey = y0;
            zmatrix::rank2_row(y.data(), r.data(), u.data(), f, g, n);
            for (int k = 0; k < n; ++k)
                ey[size_t(k)] -= f * r[size_t(k)] + g * u[size_t(k)];
            EXPECT_TRUE(same_bits(y, ey)) << "rank2_row " << n << " simd " << simd;

            std::vector<double> xs = y0, ys = r, ex = y0, eys = r;
            const double s = 0.6, c = -0.8;
            zmatrix::rotate(xs.data(), ys.data(), s, c, n);
            for (int k = 0; k < n; ++k) {
                double t = eys[size_t(k)];
                eys[size_t(k)] = s * ex[size_t(k)] + c * t;
                ex[size_t(k)] = c * ex[size_t(k)] - s * t;
            }
            EXPECT_TRUE(same_bits(xs, ex) && same_bits(ys, eys)) << "rotate " << n;
        });
    }
}

TEST(ZMatrixKernelsTest, AccumulatedRowsKeepTheirOrder)
{
    for (int nk : {0, 1, 3, 4, 5, 9, 64}) {
        for (int n : {1, 2, 3, 5, 8, 13, 37}) {
            const long ldz = n + 3;
            const unsigned seed = 900 + unsigned(nk * 100 + n);
            const std::vector<double> z = random_values(size_t(nk) * size_t(ldz), seed);
            const std::vector<double> x = random_values(size_t(nk), seed + 1);
            const std::vector<double> y0 = random_values(size_t(n), seed + 2);
            std::vector<double> expect = y0;
            for (int k = 0; k < nk; ++k)
                for (int j = 0; j < n; ++j)
                    expect[size_t(j)] += x[size_t(k)] * z[size_t(k * ldz + j)];
            both_builds([&](bool simd) {
                std::vector<double> y = y0;
                zmatrix::accumulate_rows(y.data(), z.data(), ldz, x.data(), nk, n);
                EXPECT_TRUE(same_bits(y, expect)) << nk << " x " << n << " simd " << simd;
            });
        }
    }
}
