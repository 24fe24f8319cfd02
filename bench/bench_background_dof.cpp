// The background's depth-of-field blur on a 24-megapixel photograph (6000 x
// 4000, zpf_bgra8 and zpf_bgra16) at strengths 2, 8, 32 and 64 on one
// thread, with a blur map that grows from a sharp band in the middle to the
// full blur at the top and bottom (as the background blur fills it), beside
// cv::GaussianBlur at sigma strength / 2 and a cv::pyrDown / cv::pyrUp
// pyramid of log2(strength) levels on the same pixels, also on one thread.
// Then the band runner with an operation that does nothing beside
// cv::parallel_for_ over as many stripes with an empty body, 1 to 15
// threads: the cost of waking the team and handing out the bands. On one
// thread the runner still calls the operation once per band (the settings'
// count, bands without rows too) where cv::parallel_for_ calls its body
// once, so that row weighs n virtual calls with fresh arguments against one.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "HLXVisionLib/Arrays/ImagingCoreSettings.h"
#include "ImagingCore/DepthOfFieldInternalTyped.h"
#include "ImagingCore/PMOInternal.h"
#include "ImagingCore/SimplePMOInternalApply.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

template <class T>
void fill_picture(ZGeneralPixelMap* p)
{
    const unsigned scale = sizeof(T) == 1 ? 1u : 257u;
    uint32_t s = 12345;
    for (int y = 0; y < k_h; ++y) {
        T* row = p->inq_row_as<T>(y);
        for (int x = 0; x < k_w; ++x) {
            s = s * 1103515245u + 12345u;
            const unsigned n = s >> 28;
            row[4 * x + 0] = T(((x / 7 + n) & 255) * scale);
            row[4 * x + 1] = T(((y / 5 + n) & 255) * scale);
            row[4 * x + 2] = T((((x + y) / 11 + n) & 255) * scale);
            row[4 * x + 3] = T(255 * scale);
        }
    }
}

// Sharp within 400 rows of the middle, full blur from 1600 rows away.
template <class T>
void fill_blur_map(ZGeneralPixelMap* b)
{
    const double D = sizeof(T) == 1 ? 255.0 : 65535.0;
    for (int y = 0; y < k_h; ++y) {
        const double t = std::min(1.0, std::max(0.0, (std::abs(y - k_h / 2) - 400.0) / 1200.0));
        const T v = T(std::lround(t * D));
        T* row = b->inq_row_as<T>(y);
        for (int x = 0; x < k_w; ++x)
            row[x] = v;
    }
}

struct Scene
{
    ZGeneralPixelMap image, blur, dest;
    cv::Mat mat;
};

template <class T>
Scene& scene()
{
    static Scene s = [] {
        const int bytes = int(sizeof(T));
        Scene sc{ZGeneralPixelMap(k_w, k_h, ZGeneralPixelMap::rgba_pixelformat(bytes)),
                 ZGeneralPixelMap(k_w, k_h, ZGeneralPixelMap::y_pixelformat(bytes)),
                 ZGeneralPixelMap(k_w, k_h, ZGeneralPixelMap::rgba_pixelformat(bytes)), cv::Mat()};
        fill_picture<T>(&sc.image);
        fill_blur_map<T>(&sc.blur);
        sc.dest.copy(&sc.image);
        sc.mat = cv::Mat(k_h, k_w, bytes == 1 ? CV_8UC4 : CV_16UC4);
        for (int y = 0; y < k_h; ++y)
            std::memcpy(sc.mat.ptr(y), sc.image.inq_row(y), size_t(k_w) * 4 * bytes);
        return sc;
    }();
    return s;
}

// Everything on the calling thread (the pyramid levels too).
struct OneThread
{
    int omp_before = omp_get_max_threads();
    int cv_before = cv::getNumThreads();
    OneThread()
    {
        omp_set_num_threads(1);
        cv::setNumThreads(1);
    }
    ~OneThread()
    {
        omp_set_num_threads(omp_before);
        cv::setNumThreads(cv_before);
    }
};

template <class T>
void BM_DepthOfField(benchmark::State& state)
{
    Scene& s = scene<T>();
    const OneThread one;
    DepthOfFieldInternalTyped<T> op(3);
    for (auto _ : state) {
        op.simple_apply(s.image, s.blur, s.dest, double(state.range(0)), ZIntRect());
        benchmark::DoNotOptimize(s.dest.inq_row(k_h / 2));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

template <class T>
void BM_CvGaussianBlur(benchmark::State& state)
{
    Scene& s = scene<T>();
    const OneThread one;
    cv::Mat out;
    const double sigma = double(state.range(0)) / 2.0;
    for (auto _ : state) {
        cv::GaussianBlur(s.mat, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

template <class T>
void BM_CvPyramid(benchmark::State& state)
{
    Scene& s = scene<T>();
    const OneThread one;
    const int levels = std::max(1, int(std::log2(double(state.range(0)))));
    std::unique_ptr<cv::Mat[]> down(new cv::Mat[levels + 1]);
    cv::Mat up;
    for (auto _ : state) {
        down[0] = s.mat;
        for (int i = 1; i <= levels; ++i)
            cv::pyrDown(down[i - 1], down[i]);
        up = down[levels];
        for (int i = levels - 1; i >= 0; --i) {
            cv::Mat next;
            cv::pyrUp(up, next, down[i].size());
            up = next;
        }
        benchmark::DoNotOptimize(up.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}

#define KY_DOF_STRENGTHS ->Arg(2)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK_TEMPLATE(BM_DepthOfField, unsigned char) KY_DOF_STRENGTHS;
BENCHMARK_TEMPLATE(BM_CvGaussianBlur, unsigned char) KY_DOF_STRENGTHS;
BENCHMARK_TEMPLATE(BM_CvPyramid, unsigned char) KY_DOF_STRENGTHS;
BENCHMARK_TEMPLATE(BM_DepthOfField, unsigned short) KY_DOF_STRENGTHS;
BENCHMARK_TEMPLATE(BM_CvGaussianBlur, unsigned short) KY_DOF_STRENGTHS;
BENCHMARK_TEMPLATE(BM_CvPyramid, unsigned short) KY_DOF_STRENGTHS;

// An operation that does nothing with its band.
class NothingInternal : public PMOInternal
{
public:
    void apply(ZGeneralPixelMap**, ZIntRect*, ZGeneralPixelMap**, ZIntVector2&, ZIntVector2&, int band) override
    {
        benchmark::DoNotOptimize(band);
    }
};

// The runner cuts the whole 24-megapixel map into the settings' bands; the
// OpenMP team has state.range(0) threads.
void BM_BandRunner(benchmark::State& state)
{
    Scene& s = scene<unsigned char>();
    const int before = omp_get_max_threads();
    omp_set_num_threads(int(state.range(0)));
    NothingInternal op;
    for (auto _ : state)
        SimplePMOInternalApply::apply(&op, &s.dest, nullptr, ZIntRect());
    omp_set_num_threads(before);
    state.counters["bands"] = HLXVisionLib::ImagingCoreSettings::s_settings.inq_n_threads();
}

// As many stripes as the runner's bands, an empty body.
void BM_CvParallelFor(benchmark::State& state)
{
    const int before = cv::getNumThreads();
    cv::setNumThreads(int(state.range(0)));
    const int n = HLXVisionLib::ImagingCoreSettings::s_settings.inq_n_threads();
    for (auto _ : state)
        cv::parallel_for_(cv::Range(0, n), [](const cv::Range& r) { benchmark::DoNotOptimize(r.start); }, n);
    cv::setNumThreads(before);
}

BENCHMARK(BM_BandRunner)->DenseRange(1, 15)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CvParallelFor)->DenseRange(1, 15)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
