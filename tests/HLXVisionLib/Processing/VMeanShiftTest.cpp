// Mean shift: single runs of both kernels and the gathering of modes
// against the same algorithm written in numpy (random clusters, every
// column a start point so the starts are known), and the hand-computed
// kernel cases: the cutoff, the bandwidth without a factor one half, the
// 60 degree limit of the directional kernel, the iteration limit.
#include "HLXVisionLib/Processing/VMeanShift.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

VArray column(std::initializer_list<double> v)
{
    std::vector<double> values(v);
    return VArray(values.data(), static_cast<unsigned>(values.size()), 1u);
}

// Gaussian clusters around the centres (D x K), n points each.
VArray clusters(const std::vector<std::vector<double>>& centres, const std::vector<int>& n, double spread,
                unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, spread);
    const unsigned D = static_cast<unsigned>(centres[0].size());
    int total = 0;
    for (int k : n)
        total += k;
    VArray p(D, total);
    int col = 0;
    for (size_t c = 0; c < centres.size(); ++c)
        for (int i = 0; i < n[c]; ++i, ++col)
            for (unsigned d = 0; d < D; ++d)
                *p.inq_data_ptr(d, col) = centres[c][d] + g(gen);
    return p;
}

// The runs and the gathering in numpy: A[0] the points, A[1] the weights,
// A[2] (bandwidth, cutoff, iterations, circular). Prints the run end of
// every column, then the modes (position, count) in creation order.
const char* const kMeanShift = R"(
X, W, P = A
b, cut, iters, circ = P[0]
iters = int(iters)
D, N = X.shape
def run(m):
    m = m.copy()
    if iters <= 0:
        return m
    n = 0
    while True:
        if circ:
            c = X.T @ m
            w = np.where(c > 0.5, np.exp(-(1 - c) / b), 0.0)
        else:
            s = np.sum((X - m[:, None]) ** 2, axis=0) / b
            w = np.where(s < cut, np.exp(-s) * W[0], 0.0)
        new = (X @ w) / np.sum(w)
        if circ:
            new = new / np.linalg.norm(new)
        ch = np.sum((new - m) ** 2)
        m = new
        n += 1
        if not (ch > 1e-8 and n < iters):
            return m
ends = [run(X[:, k]) for k in range(N)]
modes = []
for e in ends:
    for md in modes:
        if np.sum((md[0] - e) ** 2) < 1e-6:
            md[1] += 1
            break
    else:
        modes.append([e, 1])
out(np.array(ends).T)
for md in modes:
    out(np.append(md[0], md[1]))
)";

struct NumpyModes {
    VArray ends;  // D x N
    std::vector<std::pair<std::vector<double>, int>> modes;
};

NumpyModes numpy_modes(const VArray& points, const VArray& weights, const VMeanShift& shift, bool circular)
{
    NumpyModes r;
    const VArray p = VArray(column({shift.bandwidth, shift.kernel_cutoff, double(shift.max_iterations),
                                    circular ? 1.0 : 0.0}))
                         .inq_transpose();
    const arraytest::NumpyResult res = arraytest::numpy_run(kMeanShift, {points, weights, p});
    EXPECT_TRUE(res.ok) << res.error;
    if (!res.ok || res.rows.empty())
        return r;
    const unsigned D = points.inq_no_rows(), N = points.inq_no_cols();
    r.ends = VArray(D, N);
    for (unsigned i = 0; i < D * N && i < res.rows[0].size(); ++i)
        r.ends.inq_data_ptr()[i] = res.rows[0][i];
    for (size_t k = 1; k < res.rows.size(); ++k) {
        std::vector<double> pos(res.rows[k].begin(), res.rows[k].end() - 1);
        r.modes.emplace_back(pos, static_cast<int>(res.rows[k].back()));
    }
    return r;
}

void expect_same_modes(const std::vector<VMeanShiftMode>& mine, const NumpyModes& ref, double tolerance)
{
    ASSERT_EQ(mine.size(), ref.modes.size());
    // Counts descending; equal counts keep their creation order.
    std::vector<std::pair<std::vector<double>, int>> expected = ref.modes;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t k = 0; k < mine.size(); ++k) {
        EXPECT_EQ(mine[k].count, expected[k].second) << k;
        ASSERT_EQ(mine[k].position.inq_no_elements(), expected[k].first.size());
        for (size_t d = 0; d < expected[k].first.size(); ++d)
            EXPECT_NEAR(mine[k].position.inq_data_ptr()[d], expected[k].first[d], tolerance) << k << " " << d;
    }
}

}  // namespace

TEST(VMeanShiftTest, Defaults)
{
    const VMeanShift shift(2.5);
    EXPECT_EQ(shift.bandwidth, 2.5);
    EXPECT_EQ(shift.max_iterations, 100);
    EXPECT_EQ(shift.no_start_points, 100);
    EXPECT_EQ(shift.kernel_cutoff, 100.0);
    const VMeanShiftMode mode(column({1.0, 2.0}));
    EXPECT_EQ(mode.count, 1);
    EXPECT_EQ(mode.position.inq_no_rows(), 2u);
    VMeanShiftMode more(column({0.0}));
    more.count = 3;
    EXPECT_TRUE(VMeanShiftMode::compare_descend(more, mode));
    EXPECT_FALSE(VMeanShiftMode::compare_descend(mode, more));
    EXPECT_FALSE(VMeanShiftMode::compare_descend(mode, mode));
}

TEST(VMeanShiftTest, EuclideanModesMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(11);
    const VArray points = clusters({{0.0, 0.0}, {6.0, 1.0}, {2.0, 7.0}}, {40, 30, 20}, 0.8, 5);
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> u(0.2, 2.0);
    VArray weights(1, points.inq_no_cols());
    for (unsigned k = 0; k < weights.inq_no_elements(); ++k)
        weights.inq_data_ptr()[k] = u(gen);
    VMeanShift shift(3.0);
    const NumpyModes ref = numpy_modes(points, weights, shift, false);
    ASSERT_EQ(ref.ends.inq_no_cols(), points.inq_no_cols());
    for (unsigned k = 0; k < points.inq_no_cols(); ++k) {
        const VArray end = shift.run_mean_shift(points.inq_col(k), points, weights);
        ASSERT_EQ(end.inq_no_elements(), 2u);
        EXPECT_NEAR(end.inq_data_ptr()[0], ref.ends.inq_new(0, k), 1e-10);
        EXPECT_NEAR(end.inq_data_ptr()[1], ref.ends.inq_new(1, k), 1e-10);
    }
    const std::vector<VMeanShiftMode> modes = shift.find_modes(points, weights);
    ASSERT_GE(ref.modes.size(), 3u);
    expect_same_modes(modes, ref, 1e-10);
    int total = 0;
    for (const VMeanShiftMode& m : modes)
        total += m.count;
    EXPECT_LE(total, int(points.inq_no_cols()));
}

TEST(VMeanShiftTest, DirectionalModesMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(3);
    // Unit vectors around two directions, 35 and 25 of them.
    std::mt19937 gen(8);
    std::normal_distribution<double> g(0.0, 0.15);
    VArray points(2, 60);
    for (unsigned k = 0; k < 60; ++k) {
        const double a = (k < 35 ? 0.3 : 2.4) + g(gen);
        *points.inq_data_ptr(0, k) = std::cos(a);
        *points.inq_data_ptr(1, k) = std::sin(a);
    }
    VMeanShift shift(0.05);
    const NumpyModes ref = numpy_modes(points, VArray::ones_array(1, 60), shift, true);
    for (unsigned k = 0; k < 60; ++k) {
        const VArray end = shift.run_mean_shift_circular(points.inq_col(k), points);
        ASSERT_EQ(end.inq_no_elements(), 2u);
        EXPECT_NEAR(end.inq_data_ptr()[0], ref.ends.inq_new(0, k), 1e-10);
        EXPECT_NEAR(end.inq_data_ptr()[1], ref.ends.inq_new(1, k), 1e-10);
        EXPECT_NEAR(end.inq_norm_squared(), 1.0, 1e-12);
    }
    const std::vector<VMeanShiftMode> modes = shift.find_modes_circular(points);
    expect_same_modes(modes, ref, 1e-10);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[0].count, 35);
    EXPECT_EQ(modes[1].count, 25);
}

TEST(VMeanShiftTest, TwoClustersOfIdenticalPoints)
{
    VSRand(21);
    VArray points(2, 100);
    for (unsigned k = 60; k < 100; ++k) {
        *points.inq_data_ptr(0, k) = 10.0;
        *points.inq_data_ptr(1, k) = -5.0;
    }
    // The larger cluster last in the columns still comes first.
    VArray flipped = points.inq_flip_x();
    for (const VArray* p : {&points, &flipped}) {
        const std::vector<VMeanShiftMode> modes = VMeanShift(1.0).find_modes(*p);
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(modes[0].count, 60);
        EXPECT_EQ(modes[1].count, 40);
        EXPECT_EQ(modes[0].position.inq_data_ptr()[0], 0.0);
        EXPECT_EQ(modes[1].position.inq_data_ptr()[0], 10.0);
        EXPECT_EQ(modes[1].position.inq_data_ptr()[1], -5.0);
    }
    // Fewer start points than columns: that many runs.
    VMeanShift few(1.0);
    few.no_start_points = 30;
    int total = 0;
    for (const VMeanShiftMode& m : few.find_modes(points))
        total += m.count;
    EXPECT_EQ(total, 30);
}

TEST(VMeanShiftTest, KernelCasesByHand)
{
    // Bandwidth 4: distance 2 weighs exp(-1), distance 20 (scaled 100)
    // nothing; one update from 0.
    VMeanShift shift(4.0);
    shift.max_iterations = 1;
    VArray points(1, 3);
    points.inq_data_ptr()[0] = 0.0;
    points.inq_data_ptr()[1] = 2.0;
    points.inq_data_ptr()[2] = -20.0;
    const VArray ones = VArray::ones_array(1, 3);
    VArray end = shift.run_mean_shift(column({0.0}), points, ones);
    ASSERT_EQ(end.inq_no_elements(), 1u);
    EXPECT_DOUBLE_EQ(end.inq_data_ptr()[0], 2.0 * std::exp(-1.0) / (1.0 + std::exp(-1.0)));
    // Weights scale the kernel; a zero weight removes the point.
    VArray w(1, 3);
    w.inq_data_ptr()[0] = 0.0;
    w.inq_data_ptr()[1] = 3.0;
    w.inq_data_ptr()[2] = 5.0;
    end = shift.run_mean_shift(column({0.0}), points, w);
    EXPECT_DOUBLE_EQ(end.inq_data_ptr()[0], 2.0);
    // A lower cutoff leaves out the point at scaled distance 0.5625.
    shift.kernel_cutoff = 0.5;
    end = shift.run_mean_shift(column({0.5}), points, ones);
    EXPECT_EQ(end.inq_data_ptr()[0], 0.0);
    shift.kernel_cutoff = 100.0;
    EXPECT_GT(shift.run_mean_shift(column({0.5}), points, ones).inq_data_ptr()[0], 0.5);
    // No iterations: the start comes back.
    shift.max_iterations = 0;
    EXPECT_EQ(shift.run_mean_shift(column({1.5}), points, ones).inq_data_ptr()[0], 1.5);
    // Two updates from 0 against one.
    shift.max_iterations = 2;
    shift.kernel_cutoff = 100.0;
    const double first = 2.0 * std::exp(-1.0) / (1.0 + std::exp(-1.0));
    const double w0 = std::exp(-first * first / 4.0), w1 = std::exp(-(2.0 - first) * (2.0 - first) / 4.0);
    EXPECT_NEAR(shift.run_mean_shift(column({0.0}), points, ones).inq_data_ptr()[0], 2.0 * w1 / (w0 + w1), 1e-14);

    // Directional: a point at exactly 60 degrees (dot 0.5) weighs nothing.
    VMeanShift dir(0.5);
    dir.max_iterations = 1;
    VArray unit(2, 2);
    *unit.inq_data_ptr(0, 0) = 1.0;
    *unit.inq_data_ptr(0, 1) = 0.5;
    *unit.inq_data_ptr(1, 1) = std::sqrt(0.75);
    end = dir.run_mean_shift_circular(column({1.0, 0.0}), unit);
    ASSERT_EQ(end.inq_no_elements(), 2u);
    EXPECT_EQ(end.inq_data_ptr()[0], 1.0);
    EXPECT_EQ(end.inq_data_ptr()[1], 0.0);
    // At 50 degrees it counts with exp(-(1 - cos) / bandwidth).
    *unit.inq_data_ptr(0, 1) = std::cos(50.0 * M_PI / 180.0);
    *unit.inq_data_ptr(1, 1) = std::sin(50.0 * M_PI / 180.0);
    end = dir.run_mean_shift_circular(column({1.0, 0.0}), unit);
    const double k = std::exp(-(1.0 - std::cos(50.0 * M_PI / 180.0)) / 0.5);
    const double ex = 1.0 + k * std::cos(50.0 * M_PI / 180.0), ey = k * std::sin(50.0 * M_PI / 180.0);
    EXPECT_NEAR(end.inq_data_ptr()[0], ex / std::hypot(ex, ey), 1e-14);
    EXPECT_NEAR(end.inq_data_ptr()[1], ey / std::hypot(ex, ey), 1e-14);
}

TEST(VMeanShiftTest, EmptyAndUnusableInput)
{
    EXPECT_TRUE(VMeanShift(1.0).find_modes(VArray()).empty());
    EXPECT_TRUE(VMeanShift(1.0).find_modes_circular(VArray()).empty());
    const VArray points = clusters({{0.0}, {5.0}}, {5, 5}, 0.1, 1);
    Messages log;
    // Weights of another size, a bandwidth that is not positive, points
    // that are not finite, a start of the wrong size.
    EXPECT_TRUE(VMeanShift(1.0).find_modes(points, VArray::ones_array(1, 9)).empty());
    EXPECT_TRUE(VMeanShift(0.0).find_modes(points).empty());
    EXPECT_TRUE(VMeanShift(-2.0).find_modes_circular(points).empty());
    EXPECT_TRUE(VMeanShift(std::nan("")).find_modes(points).empty());
    VArray bad(points);
    bad.inq_data_ptr()[3] = std::nan("");
    EXPECT_TRUE(VMeanShift(1.0).find_modes(bad).empty());
    EXPECT_TRUE(VMeanShift(1.0).run_mean_shift(column({0.0, 1.0}), points, VArray::ones_array(1, 10)).inq_is_empty());
    EXPECT_TRUE(VMeanShift(1.0).run_mean_shift(column({0.0}), points, VArray::ones_array(1, 3)).inq_is_empty());
    EXPECT_EQ(log.count(), 7u);

    // Every weight zero: no run has an estimate, so no mode, and no NaN.
    Messages quiet;
    EXPECT_TRUE(VMeanShift(1.0).find_modes(points, VArray(1, 10)).empty());
    // Directional points with no neighbour within 60 degrees of the start.
    VArray opposite(2, 2);
    *opposite.inq_data_ptr(0, 0) = 1.0;
    *opposite.inq_data_ptr(0, 1) = -1.0;
    EXPECT_TRUE(VMeanShift(0.5).run_mean_shift_circular(column({0.0, 1.0}), opposite).inq_is_empty());
    EXPECT_EQ(quiet.count(), 0u);
}

namespace {

// Every column a start point, gathered and checked run by run through the
// public single runs, drawing the moves as the mode finding does.
std::vector<VMeanShiftMode> modes_run_by_run(const VMeanShift& shift, const VArray& points, bool circular)
{
    const VArray weights = VArray::ones_array(1, points.inq_no_cols());
    auto run = [&](const VArray& start) {
        return circular ? shift.run_mean_shift_circular(start, points)
                        : shift.run_mean_shift(start, points, weights);
    };
    std::vector<VMeanShiftMode> modes;
    for (unsigned int k = 0; k < points.inq_no_cols(); ++k) {
        const VArray end = run(points.inq_col(k));
        if (end.inq_is_empty())
            continue;
        bool merged = false;
        for (VMeanShiftMode& m : modes)
            if (m.position.inq_dist_squared(end) < 1e-6) {
                ++m.count;
                merged = true;
                break;
            }
        if (!merged)
            modes.emplace_back(end);
    }
    std::vector<VMeanShiftMode> kept;
    for (const VMeanShiftMode& m : modes) {
        VArray moved = m.position + (VArray::rand_array(points.inq_no_rows(), 1) - 0.5) * 0.01;
        if (circular)
            moved.normalise_columns_euclidean();
        const VArray again = run(moved);
        if (!again.inq_is_empty() && again.inq_dist_squared(m.position) < 1e-6)
            kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), VMeanShiftMode::compare_descend);
    return kept;
}

void expect_identical(const std::vector<VMeanShiftMode>& a, const std::vector<VMeanShiftMode>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].count, b[k].count) << what << " " << k;
        ASSERT_EQ(a[k].position.inq_no_elements(), b[k].position.inq_no_elements()) << what << " " << k;
        for (unsigned int d = 0; d < a[k].position.inq_no_elements(); ++d)
            EXPECT_EQ(a[k].position.inq_data_ptr()[d], b[k].position.inq_data_ptr()[d]) << what << " " << k;
    }
}

}  // namespace

// Enough points and start points for the runs to go on several threads: the
// modes are the same to the last bit on one thread and on many, and the same
// as the runs one by one in start order.
TEST(VMeanShiftTest, SameModesOnAnyNumberOfThreads)
{
    const int threads = omp_get_max_threads();
    const VArray points = clusters({{0.0, 0.0}, {6.0, 1.0}, {2.0, 7.0}}, {400, 300, 200}, 1.2, 9);
    VArray directions = points - 3.0;
    directions.normalise_columns_euclidean();
    struct Case {
        const char* what;
        const VArray* points;
        bool circular;
        double bandwidth;
        int starts;
    };
    const Case cases[] = {
        {"every column", &points, false, 2.0, 100000},
        {"random starts", &points, false, 2.0, 300},
        {"directional, every column", &directions, true, 0.05, 100000},
        {"directional, random starts", &directions, true, 0.05, 300},
    };
    for (const Case& c : cases) {
        VMeanShift shift(c.bandwidth);
        shift.no_start_points = c.starts;
        auto find = [&](int n) {
            omp_set_num_threads(n);
            VSRand(33);
            std::vector<VMeanShiftMode> modes =
                c.circular ? shift.find_modes_circular(*c.points) : shift.find_modes(*c.points);
            omp_set_num_threads(threads);
            return modes;
        };
        const std::vector<VMeanShiftMode> one = find(1);
        ASSERT_GE(one.size(), 2u) << c.what;
        expect_identical(one, find(std::max(4, omp_get_num_procs())), c.what);
        expect_identical(one, find(3), c.what);
        if (c.starts >= static_cast<int>(c.points->inq_no_cols())) {
            VSRand(33);
            expect_identical(one, modes_run_by_run(shift, *c.points, c.circular), c.what);
        }
    }
}
