/*
 * Tests the singular value decomposition at three levels, from the raw pointer routine through
 * ZMatrix to VArray, mainly by multiplying the factors back together. It also checks the rotation
 * that carries one direction onto another, first on cases known by hand and then on random pairs
 * weighted towards the difficult angles. The last test covers the thread count, which depends on
 * the environment at startup, by running the test program again with other settings.
 */
#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VFromToRotation.h"
#include "HLXVisionLib/Arrays/VSvd.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "ZLibrary/Core/ZException.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace HLXVisionLib;

namespace {

// svdcmp on a row-major m x n matrix; returns w and checks the product.
std::vector<double> run_svdcmp(const std::vector<double>& A, int m, int n, double* max_err)
{
    // svdcmp counts from 1 and takes an array of column pointers, so each vector has an unused
    // entry 0 and a[j][i] means column j, row i.
    std::vector<std::vector<double>> as(n + 1, std::vector<double>(m + 1)), vs(n + 1, std::vector<double>(n + 1));
    std::vector<double*> a(n + 1), v(n + 1);
    for (int j = 0; j <= n; ++j) {
        a[j] = as[j].data();
        v[j] = vs[j].data();
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[j + 1][i + 1] = A[i * n + j];
    std::vector<double> w(n + 1);
    // The input is overwritten: afterwards a holds the left factor, which is why the check below
    // compares with A.
    svdcmp(a.data(), m, n, w.data(), v.data());
    *max_err = 0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0;
            // Entry (i, j) of the product is the sum over k of U(i, k) * w(k) * V(j, k), with the
            // column index first in both pointer arrays.
            for (int k = 1; k <= n; ++k)
                s += a[k][i] * w[k] * v[k][j];
            *max_err = std::max(*max_err, std::fabs(s - A[(i - 1) * n + j - 1]));
        }
    return std::vector<double>(w.begin() + 1, w.end());
}

}  // namespace

TEST(VSvd, DiagonalMatricesKeepTheirOrderAndSign)
{
    double err;
    // The singular values aren't sorted: 1 stays ahead of 2.
    EXPECT_EQ(run_svdcmp({1, 0, 0, 2}, 2, 2, &err), (std::vector<double>{1, 2}));
    EXPECT_LT(err, 1e-15);
    // Singular values are non-negative, so -2 becomes 2 and the sign moves into one of the
    // factors; the small product error confirms it.
    EXPECT_EQ(run_svdcmp({-2, 0, 0, 1}, 2, 2, &err), (std::vector<double>{2, 1}));
    EXPECT_LT(err, 1e-15);
    // With fewer rows than columns there is still one value per column, four here, though the rank
    // is at most 2.
    const std::vector<double> w = run_svdcmp({1, 2, 3, 4, 5, 6, 7, 8}, 2, 4, &err);
    EXPECT_LT(err, 1e-12);
    EXPECT_EQ(w.size(), 4u);
    // Squaring 3e200 would overflow a double and squaring 3e-200 would underflow to zero, so the
    // length has to be computed with scaling.
    EXPECT_NEAR(svd_pythag(3e200, 4e200), 5e200, 1e185);
    EXPECT_EQ(svd_pythag(0, 0), 0);
    EXPECT_NEAR(svd_pythag(3e-200, -4e-200), 5e-200, 1e-214);
}

TEST(VSvd, ComputeSvdFillsTheGivenFactors)
{
    ZMatrix A(3, 2), U(3, 2), W(2, 2), V(2, 2);
    const double vals[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        A.inq_data()[i] = vals[i];
    // The caller provides the factors at their full size. Clearing them first means the
    // off-diagonal check on W passes whether compute_svd writes those entries or leaves them.
    for (ZMatrix* z : {&U, &W, &V})
        for (int i = 0; i < z->inq_no_elements(); ++i)
            z->inq_data()[i] = 0;
    compute_svd(&A, &U, &W, &V);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            double s = 0;
            for (int k = 0; k < 2; ++k)
                s += U(i, k) * W(k, k) * V(j, k);
            EXPECT_NEAR(s, A(i, j), 1e-13);
        }
    EXPECT_EQ(W(0, 1), 0);
}

TEST(VSvd, ComputeSvdOnEightThreadsAtOnce)
{
    VSRand(1);
    const VArray a = VArray::randn_array(30, 20);
    // One slot per thread is created up front, so the threads write to separate elements and need
    // no lock.
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&a, &results, t] {
            VArray U, W, V;
            for (int rep = 0; rep < 5; ++rep)
                a.inq_svd(U, W, V);
            results[t].assign(W.inq_data_ptr(), W.inq_data_ptr() + W.inq_no_elements());
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[t], results[0]);
}

TEST(VFromToRotation, SpecialCases)
{
    double m[3][3];
    const double x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, y[3] = {0, 1, 0};
    fromToRotation(x, x, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1 : 0, 1e-15);
    // For opposite vectors every half turn about a perpendicular axis would do. The test fixes the
    // choice: a half turn about y, which negates x and z.
    fromToRotation(x, mx, m);
    const double flip[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], flip[i][j], 1e-15);
    fromToRotation(x, y, m);
    const double quarter[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], quarter[i][j], 1e-15);
    // The inputs have lengths 2 and 5, so they must be normalised first; x is then carried onto z,
    // giving 1 in row 2 of column 0.
    const ZMatrix r = create_rotation_matrix(ZVector3(2, 0, 0), ZVector3(0, 0, 5));
    EXPECT_NEAR(r(0, 0) * 1 + r(0, 1) * 0, 0, 1e-15);
    EXPECT_NEAR(r(2, 0), 1, 1e-15);
    // A zero vector has no direction to rotate from.
    EXPECT_THROW(create_rotation_matrix(ZVector3(0, 0, 0), ZVector3(0, 0, 5)), ZException);
}

TEST(VFromToRotation, RandomPairsAreRotationsOntoTheTarget)
{
    std::mt19937 g(42);
    std::normal_distribution<double> n(0, 1);
    auto unit = [&](double* v) {
        double l;
        // Very short draws are repeated, since dividing by a length near zero would magnify
        // rounding errors.
        do {
            for (int i = 0; i < 3; ++i)
                v[i] = n(g);
            l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        } while (l < 1e-3);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    for (int k = 0; k < 10000; ++k) {
        double f[3], t[3], m[3][3];
        unit(f);
        unit(t);
        // Of every eight pairs, two are nearly parallel, two nearly opposite and one exactly
        // opposite; the other three stay random.
        if (k % 4 == 1) {  // nearly parallel
            for (int i = 0; i < 3; ++i)
                t[i] = f[i] + 1e-4 * t[i];
        } else if (k % 4 == 2) {  // nearly opposite
            for (int i = 0; i < 3; ++i)
                t[i] = -f[i] + 1e-4 * t[i];
        } else if (k % 4 == 3 && k % 8 == 3) {  // exactly opposite
            for (int i = 0; i < 3; ++i)
                t[i] = -f[i];
        }
        // Adding the small offset changes the length slightly, and the target must be a unit
        // vector again.
        const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (int i = 0; i < 3; ++i)
            t[i] /= l;
        fromToRotation(f, t, m);
        for (int i = 0; i < 3; ++i) {
            const double mf = m[i][0] * f[0] + m[i][1] * f[1] + m[i][2] * f[2];
            ASSERT_NEAR(mf, t[i], 1e-9) << k;
            for (int j = 0; j < 3; ++j) {
                const double rtr = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
                ASSERT_NEAR(rtr, i == j ? 1 : 0, 1e-9) << k;
            }
        }
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // Orthonormal columns alone would also allow a reflection with determinant -1.
        ASSERT_NEAR(det, 1, 1e-9) << k;
    }
}

TEST(ImagingCoreSettings, ThreadCountFromOpenMpLimitedTo64)
{
    // This branch runs in the child process: it compares the count and returns, so a child doesn't
    // start children of its own.
    if (const char* want = std::getenv("KY_EXPECT_IMAGING_THREADS")) {
        EXPECT_EQ(ImagingCoreSettings::s_settings.inq_n_threads(), std::atoi(want));
        EXPECT_EQ(ImagingCoreSettings().inq_n_threads(), std::atoi(want));
        return;
    }
    EXPECT_GE(ImagingCoreSettings::s_settings.inq_n_threads(), 1);
    // Each pair is the requested and the expected count; 96 is cut to the limit of 64.
    for (const auto& c : {std::make_pair("3", "3"), std::make_pair("8", "8"), std::make_pair("96", "64")}) {
        // OpenMP reads OMP_NUM_THREADS when a program starts, so changing it in this process would
        // come too late.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OMP_NUM_THREADS", c.first);
        env.insert("KY_EXPECT_IMAGING_THREADS", c.second);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        // The filter must match this test's name; after a rename the child would run no check at
        // all.
        p.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ImagingCoreSettings.ThreadCountFromOpenMpLimitedTo64"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << c.first << "\n" << p.readAllStandardOutput().toStdString();
    }
}
