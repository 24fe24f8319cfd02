// The contour chain model on a body-curve strip of 100 nodes and 200 states
// (homogeneous costs 0, 1.5, 3, far 20, band 2): the least-cost labelling
// and the marginals beside a plain C++ Viterbi and forward-backward over the
// same unary costs and band; its Canny edge costs beside OpenCV's Canny on
// the same strip, its Sobel edge costs beside cv::filter2D with the same
// kernels. Mean shift of 300 one-dimensional distances with weights and of
// 300 unit vectors, each from 100 start points.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VMeanShift.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Nodes are the strip's columns and states its rows, so a labelling gives one row for each column.
constexpr int kNodes = 100;
constexpr int kStates = 200;

// A strip with a bright body below a wavy outline, and a little texture.
cv::Mat strip_picture()
{
    cv::Mat m(kStates, kNodes, CV_8UC1);
    // A fixed start value makes the texture the same on every run; the unsigned multiplication
    // below wraps around by definition.
    unsigned x = 7;
    for (int r = 0; r < kStates; ++r)
        for (int c = 0; c < kNodes; ++c) {
            x = x * 1103515245u + 12345u;
            // The outline swings between rows 80 and 120. The texture adds 0 to 24, so the body
            // lies in 170..194 and the background in 60..84, both within a byte and well apart.
            const double edge = 100.0 + 20.0 * std::sin(c * 0.1);
            m.at<unsigned char>(r, c) = static_cast<unsigned char>((r > edge ? 170 : 60) + ((x >> 16) % 25));
        }
    return m;
}

// Member order matters: image is initialised from picture, so picture has to come first. The
// constructor then fills the array and the model's costs from the finished image.
struct Strip {
    cv::Mat picture = strip_picture();
    VImage image{picture, false};
    VArray array;
    VContourChainModel model{kNodes, kStates};
    Strip()
    {
        array.from_vimage(image, 1.0);
        // The step costs 0, 1.5, 3 and 20 are the ones pair_cost() returns; change both together
        // or the plain versions solve a different problem.
        model.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0);
        model.initialise_canny_edge_costs(image, 1.0, 20.0f, 3);
        for (int r = 0; r < kStates; ++r)
            for (int c = 0; c < kNodes; ++c)
                *model.external_costs.inq_data_ptr(r, c) = 0.01 * std::fabs(r - 100.0);
    }
};

// Built on first use and shared by the benchmarks. It is not const, so a change made to its model
// in one benchmark would reach those that run later.
Strip& strip()
{
    static Strip s;
    return s;
}

// Depends only on the size of the step: -2 and 2 both cost 3.0, and anything beyond 2 costs 20.
double pair_cost(int d)
{
    d = std::abs(d);
    return d == 0 ? 0.0 : d == 1 ? 1.5 : d == 2 ? 3.0 : 20.0;
}

// Plain Viterbi over the band (and state 0, as the chain does).
std::vector<int> plain_viterbi(const VArray& u)
{
    const int S = kStates, N = kNodes;
    std::vector<double> prev(S), cur(S);
    std::vector<int> back(static_cast<size_t>(S) * N);
    // prev holds the least cost of a path ending in each state at the current node; at node 0 that
    // is just the unary cost.
    for (int s = 0; s < S; ++s)
        prev[s] = u.inq_new(s, 0);
    for (int v = 1; v < N; ++v) {
        for (int s = 0; s < S; ++s) {
            // State 0 is a candidate from any distance, at the far cost outside the band. For s =
            // 50 the candidates are 0 and 48..52, which is why the loop below starts no lower than
            // 1.
            double best = prev[0] + pair_cost(s);
            int arg = 0;
            for (int k = std::max(s - 2, 1); k <= std::min(s + 2, S - 1); ++k) {
                const double c = prev[k] + pair_cost(s - k);
                // The strict comparison keeps the earlier candidate on a tie, state 0 first and
                // then the lowest k.
                if (c < best) {
                    best = c;
                    arg = k;
                }
            }
            cur[s] = best + u.inq_new(s, v);
            back[static_cast<size_t>(v) * S + s] = arg;
        }
        prev.swap(cur);
    }
    std::vector<int> labels(N);
    // After the last swap prev holds the final node's costs; min_element takes the lowest state
    // among equal minima.
    labels[N - 1] = static_cast<int>(std::min_element(prev.begin(), prev.end()) - prev.begin());
    // Walks back from the last node: the entry stored for node v under its chosen state names the
    // state at node v - 1.
    for (int v = N - 1; v > 0; --v)
        labels[v - 1] = back[static_cast<size_t>(v) * S + labels[v]];
    return labels;
}

// The log of a sum of exponentials, with the largest term factored out so that the sum is at least
// 1. For {-1000, -1000} plain exponentials would underflow to 0 and give minus infinity; here the
// result is -1000 + log 2, about -999.3. It needs at least one value.
double lse(const double* x, int n)
{
    double m = -1e100;
    for (int i = 0; i < n; ++i)
        m = std::max(m, x[i]);
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += std::exp(x[i] - m);
    return m + std::log(s);
}

// Plain forward-backward over the band, log marginals S x N.
std::vector<double> plain_marginals(const VArray& u)
{
    const int S = kStates, N = kNodes;
    std::vector<double> a(static_cast<size_t>(S) * N), b(static_cast<size_t>(S) * N, 0.0), out(a.size());
    // A state has at most five neighbours in the band, s - 2 to s + 2; at the ends there are
    // three, 0..2 for s = 0 and 197..199 for s = 199.
    double buf[5];
    for (int s = 0; s < S; ++s)
        a[s] = -u.inq_new(s, 0);
    for (int v = 1; v < N; ++v)
        for (int s = 0; s < S; ++s) {
            int n = 0;
            for (int k = std::max(s - 2, 0); k <= std::min(s + 2, S - 1); ++k)
                buf[n++] = a[static_cast<size_t>(v - 1) * S + k] - pair_cost(s - k);
            // The forward value includes the unary cost of its own node.
            a[static_cast<size_t>(v) * S + s] = lse(buf, n) - u.inq_new(s, v);
        }
    for (int v = N - 1; v > 0; --v)
        for (int s = 0; s < S; ++s) {
            int n = 0;
            for (int k = std::max(s - 2, 0); k <= std::min(s + 2, S - 1); ++k)
                buf[n++] = b[static_cast<size_t>(v) * S + k] - u.inq_new(k, v) - pair_cost(k - s);
            b[static_cast<size_t>(v - 1) * S + s] = lse(buf, n);
        }
    std::vector<double> col(S);
    for (int v = 0; v < N; ++v) {
        for (int s = 0; s < S; ++s)
            col[s] = a[static_cast<size_t>(v) * S + s] + b[static_cast<size_t>(v) * S + s];
        // Subtracting the column's log-sum makes the probabilities of each node add up to 1.
        const double z = lse(col.data(), S);
        for (int s = 0; s < S; ++s)
            out[static_cast<size_t>(s) * N + v] = col[s] - z;
    }
    return out;
}

void BM_ChainModelLabels(benchmark::State& state)
{
    Strip& s = strip();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.model.estimate_contour());
}
BENCHMARK(BM_ChainModelLabels)->Unit(benchmark::kMicrosecond);

void BM_PlainViterbi(benchmark::State& state)
{
    Strip& s = strip();
    for (auto _ : state) {
        // The unary cost is assembled on every estimate; so here.
        const VArray u = s.model.inq_unary_cost();
        benchmark::DoNotOptimize(plain_viterbi(u));
    }
}
BENCHMARK(BM_PlainViterbi)->Unit(benchmark::kMicrosecond);

void BM_ChainModelMarginals(benchmark::State& state)
{
    Strip& s = strip();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.model.estimate_contour_marginal());
}
BENCHMARK(BM_ChainModelMarginals)->Unit(benchmark::kMicrosecond);

void BM_PlainForwardBackward(benchmark::State& state)
{
    Strip& s = strip();
    for (auto _ : state) {
        // The unary cost is fetched inside the loop, as in the Viterbi benchmark, so that its
        // assembly is timed here too.
        const VArray u = s.model.inq_unary_cost();
        benchmark::DoNotOptimize(plain_marginals(u));
    }
}
BENCHMARK(BM_PlainForwardBackward)->Unit(benchmark::kMicrosecond);

void BM_ChainModelCannyCosts(benchmark::State& state)
{
    Strip& s = strip();
    // A separate model, so that recomputing its edge costs leaves the shared strip's model as the
    // labelling benchmarks expect it.
    VContourChainModel m(kNodes, kStates);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.initialise_canny_edge_costs(s.image, 1.0, 20.0f, 3));
}
BENCHMARK(BM_ChainModelCannyCosts)->Unit(benchmark::kMicrosecond);

void BM_CvCanny(benchmark::State& state)
{
    Strip& s = strip();
    cv::Mat edges;
    for (auto _ : state) {
        // The final false selects |gx| + |gy| as gradient strength instead of the Euclidean
        // length.
        cv::Canny(s.picture, edges, 20, 60, 3, false);
        benchmark::DoNotOptimize(edges.data);
    }
}
BENCHMARK(BM_CvCanny)->Unit(benchmark::kMicrosecond);

void BM_ChainModelSobelCosts(benchmark::State& state)
{
    Strip& s = strip();
    VContourChainModel m(kNodes, kStates);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.initialise_sobel_edge_costs(s.array, 1.0, 0.1, false));
}
BENCHMARK(BM_ChainModelSobelCosts)->Unit(benchmark::kMicrosecond);

void BM_CvFilter2DSobel(benchmark::State& state)
{
    Strip& s = strip();
    cv::Mat in;
    // The conversion to double stays outside the timing, just as the model is handed the
    // ready-made s.array.
    s.picture.convertTo(in, CV_64F);
    const cv::Mat blur = cv::Mat::ones(3, 3, CV_64F) / 9.0;
    const cv::Mat kx = (cv::Mat_<double>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
    const cv::Mat ky = (cv::Mat_<double>(3, 3) << -1, -2, -1, 0, 0, 0, 1, 2, 1);
    cv::Mat b, gx, gy, mag;
    for (auto _ : state) {
        // The 3 x 3 mean comes first and both gradients read its result. Pixels beyond the strip
        // count as 0, so its borders show up as edges.
        cv::filter2D(in, b, CV_64F, blur, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        cv::filter2D(b, gx, CV_64F, kx, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        cv::filter2D(b, gy, CV_64F, ky, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        cv::magnitude(gx, gy, mag);
        benchmark::DoNotOptimize(mag.data);
    }
}
BENCHMARK(BM_CvFilter2DSobel)->Unit(benchmark::kMicrosecond);

void BM_MeanShiftWeighted(benchmark::State& state)
{
    VArray d(1, 300), w(1, 300);
    for (int k = 0; k < 300; ++k) {
        // Three clusters around 0, 40 and 80, each spread by at most 5 either way, with weights
        // between 0.5 and 1.5.
        d.inq_data_ptr()[k] = (k % 3) * 40.0 + std::sin(k * 1.7) * 5.0;
        w.inq_data_ptr()[k] = 1.0 + 0.5 * std::cos(k * 0.3);
    }
    const VMeanShift shift(16.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(shift.find_modes(d, w));
}
BENCHMARK(BM_MeanShiftWeighted)->Unit(benchmark::kMicrosecond);

void BM_MeanShiftCircular(benchmark::State& state)
{
    VArray p(2, 300);
    for (int k = 0; k < 300; ++k) {
        // Each column is one unit vector; the angles gather around 0 and 2 radians, within 0.2 of
        // either.
        const double a = (k % 2) * 2.0 + std::sin(k * 1.3) * 0.2;
        *p.inq_data_ptr(0, k) = std::cos(a);
        *p.inq_data_ptr(1, k) = std::sin(a);
    }
    const VMeanShift shift(0.05);
    for (auto _ : state)
        benchmark::DoNotOptimize(shift.find_modes_circular(p));
}
BENCHMARK(BM_MeanShiftCircular)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
