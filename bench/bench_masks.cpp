// Region-cropped masks in a 24-megapixel map (6000 x 4000), each beside its
// OpenCV peer doing the same work in the same run:
//   add of two 2000 x 2000 ROIs (offset by 500 x 300)  against cv::add over
//     into the union already held, and into a fresh      the union on ROI matrices
//     copy whose ROI grows
//   -= of the same two                                 against cv::subtract on
//                                                        the overlap's ROI matrices
//   the zlib block of a 24-megapixel brush mask        against compress2 and
//     (write_compressed, read_compressed)                uncompress at level 9
//   VMipMap::inq_cut_out_rect of a 1000 x 1000 region  against cv::resize
//     of opencv-doc's aloeL.jpg to 256 px                INTER_AREA of the crop
//   VContour::update_inside_map of a 2,000-point       against cv::fillPoly of
//     outline over the 6000 x 4000 map                   the same points (1/16 px)
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VMipMap.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <zlib.h>

#include <omp.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VMipMap;
using HLXVisionLib::VString;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const int k_w = 6000, k_h = 4000, k_roi = 2000;
// The second square lies 500 to the right of and 300 below the first, so their union is 2500 x
// 2300 and their overlap 1500 x 1700. The item counts below follow from these constants.
const int k_ax = 1000, k_ay = 800, k_bx = 1500, k_by = 1100;

VRect box(double x0, double y0, double w, double h)
{
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), w, h, 0);
    return r;
}

// Random bytes in a 2000 x 2000 square placed at (x, y) of the 6000 x 4000 map. Setting the seed
// first makes the pixels repeatable, and full_at draws the same ones for the same seed.
VCharCompressedArray mask_at(int x, int y, int seed)
{
    cv::Mat noise(k_roi, k_roi, CV_8UC1);
    cv::setRNGSeed(seed);
    cv::randu(noise, 0, 256);
    VImage crop(noise, false);
    return VCharCompressedArray(crop, box(x, y, k_roi, k_roi), VRect(k_w, k_h));
}

// The plain counterpart of mask_at: the same noise at the same place, but in a matrix that holds
// the whole map.
cv::Mat full_at(int x, int y, int seed)
{
    cv::Mat full = cv::Mat::zeros(k_h, k_w, CV_8UC1);
    cv::Mat noise(k_roi, k_roi, CV_8UC1);
    cv::setRNGSeed(seed);
    cv::randu(noise, 0, 256);
    noise.copyTo(full(cv::Rect(x, y, k_roi, k_roi)));
    return full;
}

void BM_mask_add(benchmark::State& state)
{
    // a lives outside the loop, so its region grows to the union once and later iterations add
    // into it as it stands.
    VCharCompressedArray a = mask_at(k_ax, k_ay, 1);
    const VCharCompressedArray b = mask_at(k_bx, k_by, 2);
    for (auto _ : state) {
        a.add(b, true);
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    // Counts the pixels of the union, 2500 * 2300 = 5,750,000 per iteration. The int64_t cast
    // makes the product 64 bits wide; 32 bits would overflow after a few hundred iterations.
    state.SetItemsProcessed(state.iterations() * int64_t(k_roi + k_bx - k_ax) * (k_roi + k_by - k_ay));
}
BENCHMARK(BM_mask_add)->Unit(benchmark::kMillisecond);

// The same sum into a fresh copy of the first mask each time, so that its
// ROI has to grow to the union (the copy is not timed).
void BM_mask_add_growing(benchmark::State& state)
{
    const VCharCompressedArray a0 = mask_at(k_ax, k_ay, 1);
    const VCharCompressedArray b = mask_at(k_bx, k_by, 2);
    for (auto _ : state) {
        state.PauseTiming();
        // A new copy is needed each time, because after one add the region already covers the
        // union and would not grow again.
        VCharCompressedArray a = a0;
        state.ResumeTiming();
        a.add(b, true);
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_roi + k_bx - k_ax) * (k_roi + k_by - k_ay));
}
BENCHMARK(BM_mask_add_growing)->Unit(benchmark::kMillisecond);

void BM_cv_add_roi(benchmark::State& state)
{
    const cv::Mat a = full_at(k_ax, k_ay, 1), b = full_at(k_bx, k_by, 2);
    const cv::Rect u(k_ax, k_ay, k_roi + k_bx - k_ax, k_roi + k_by - k_ay);
    for (auto _ : state) {
        // Declared inside the loop, so cv::add allocates the result each time and the allocation
        // is timed.
        cv::Mat sum;
        cv::add(a(u), b(u), sum);
        benchmark::DoNotOptimize(sum.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(u.area()));
}
BENCHMARK(BM_cv_add_roi)->Unit(benchmark::kMillisecond);

void BM_mask_subtract(benchmark::State& state)
{
    VCharCompressedArray a = mask_at(k_ax, k_ay, 1);
    const VCharCompressedArray b = mask_at(k_bx, k_by, 2);
    for (auto _ : state) {
        // a is not restored between iterations, so later ones subtract from values already
        // lowered.
        a -= b;
        benchmark::DoNotOptimize(a.inq_data_ptr());
    }
    // Counts the overlap, 1500 * 1700 = 2,550,000 pixels, the same area as the rectangle in
    // BM_cv_subtract_roi.
    state.SetItemsProcessed(state.iterations() * int64_t(k_roi - (k_bx - k_ax)) * (k_roi - (k_by - k_ay)));
}
BENCHMARK(BM_mask_subtract)->Unit(benchmark::kMillisecond);

void BM_cv_subtract_roi(benchmark::State& state)
{
    cv::Mat a = full_at(k_ax, k_ay, 1);
    const cv::Mat b = full_at(k_bx, k_by, 2);
    const cv::Rect i(k_bx, k_by, k_roi - (k_bx - k_ax), k_roi - (k_by - k_ay));
    for (auto _ : state) {
        // roi is a view into a. Its size and type fit the result, so cv::subtract writes back into
        // a without allocating.
        cv::Mat roi = a(i);
        cv::subtract(roi, b(i), roi);
        benchmark::DoNotOptimize(a.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(i.area()));
}
BENCHMARK(BM_cv_subtract_roi)->Unit(benchmark::kMillisecond);

// A brush mask the size of a photograph: soft discs on black.
const VImage& brush_mask()
{
    // Built once with a fixed seed, so both zlib benchmarks compress the same bytes.
    static const VImage mask = [] {
        cv::Mat m = cv::Mat::zeros(k_h, k_w, CV_8UC1);
        cv::RNG rng(3);
        for (int k = 0; k < 200; ++k)
            cv::circle(m, cv::Point(rng.uniform(0, k_w), rng.uniform(0, k_h)), rng.uniform(20, 300),
                       cv::Scalar(rng.uniform(1, 256)), cv::FILLED);
        // A sigma of 0 is derived from the kernel size; for 31 it comes to 5.0. The soft edges
        // give the compressor gradients as well as flat areas.
        cv::GaussianBlur(m, m, cv::Size(31, 31), 0);
        return VImage(m, false);
    }();
    return mask;
}

// Falls back to /tmp when TMPDIR is unset or empty. The process id in the name keeps two runs at
// the same time from writing to the same file.
std::string temp_path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(getpid()) + ".bin";
}

void BM_zlib_block_write_read(benchmark::State& state)
{
    const VImage& mask = brush_mask();
    const std::string path = temp_path("bench_masks_block");
    for (auto _ : state) {
        {
            // The inner block ends the writer's lifetime before the same path is opened for
            // reading.
            VFile f(VString(path), VFile::WRITE);
            f.write_compressed(mask);
        }
        VFile f(VString(path), VFile::READ);
        VImage back;
        f.read_compressed(&back);
        benchmark::DoNotOptimize(back.inq_data_ptr());
    }
    std::remove(path.c_str());
    // Throughput is stated in uncompressed bytes, 24,000,000 per iteration, as in
    // BM_zlib_compress2_uncompress, so the two rates can be compared.
    state.SetBytesProcessed(state.iterations() * int64_t(mask.inq_no_elements()));
}
BENCHMARK(BM_zlib_block_write_read)->Unit(benchmark::kMillisecond);

void BM_zlib_compress2_uncompress(benchmark::State& state)
{
    const VImage& mask = brush_mask();
    const uLong n = mask.inq_no_elements();
    const std::string path = temp_path("bench_masks_zlib");
    for (auto _ : state) {
        std::vector<unsigned char> packed(compressBound(n));
        // length goes in as the room available and comes back as the packed size. compressBound
        // gives the worst case, so data that does not shrink still fits.
        uLongf length = packed.size();
        compress2(packed.data(), &length, mask.inq_data_ptr(), n, 9);
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(packed.data(), 1, length, f);
            std::fclose(f);
        }
        // The packed bytes make the trip through a file here too, since the VFile benchmark's time
        // includes one.
        FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<unsigned char> in(length);
        const size_t got = std::fread(in.data(), 1, length, f);
        std::fclose(f);
        std::vector<unsigned char> out(n);
        // uncompress reads this as the capacity of out, so it has to be set before the call;
        // afterwards it holds the number of bytes produced.
        uLongf produced = n;
        uncompress(out.data(), &produced, in.data(), got);
        benchmark::DoNotOptimize(out.data());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_zlib_compress2_uncompress)->Unit(benchmark::kMillisecond);

const VImage& aloe()
{
    static const VImage image = [] {
        cv::Mat bgr;
#ifdef KY_OPENCV_SAMPLES
        const std::string folder = KY_OPENCV_SAMPLES;
        if (!folder.empty())
            bgr = cv::imread(folder + "/aloeL.jpg", cv::IMREAD_COLOR);
#endif
        if (bgr.empty()) {
            bgr = cv::Mat(1110, 1282, CV_8UC3);
            cv::randu(bgr, 0, 256);
        }
        return VImage(bgr, true);
    }();
    return image;
}

void BM_mip_map_cut_out_rect(benchmark::State& state)
{
    // Declared before the pyramid, so the photograph outlives it.
    VImage photo = aloe();
    VMipMap pyramid(photo);
    const VRect region = box(141, 55, 1000, 1000);
    pyramid.inq_cut_out_rect(region, 256);  // the level is built on first use
    for (auto _ : state) {
        VImage out = pyramid.inq_cut_out_rect(region, 256);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_mip_map_cut_out_rect)->Unit(benchmark::kMicrosecond);

void BM_cv_resize_area_crop(benchmark::State& state)
{
    // The conversion is done before the loop. The crop inside it is just a view, so the time is
    // that of shrinking 1000 to 256 pixels a side.
    const cv::Mat bgr = aloe().to_cv_mat_uchar(true);
    for (auto _ : state) {
        cv::Mat out;
        cv::resize(bgr(cv::Rect(141, 55, 1000, 1000)), out, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_cv_resize_area_crop)->Unit(benchmark::kMicrosecond);

// A wavy outline of 2,000 points filling most of the 6000 x 4000 map.
const VContour& outline()
{
    static const VContour c = [] {
        std::vector<VPoint2D> p;
        const int n = 2000;
        // Stops one step short of the full turn, so the first point is not repeated at the end.
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n;
            // The radius stays below 1400 * 1.35 = 1890. With the factor 1.4 in x, the outline
            // keeps within about 354 to 5647 across and 110 to 3891 down, inside the map.
            const double r = 1400 * (1 + 0.25 * std::sin(5 * a) + 0.1 * std::sin(17 * a + 1));
            p.push_back(VPoint2D(3000.37 + 1.4 * r * std::cos(a), 2000.21 + r * std::sin(a)));
        }
        return VContour(p, true);
    }();
    return c;
}

// Arguments: threads (0: the process's team, 1: one thread) and the
// outline's scale (1: the whole map; 0: a 1/20 copy, the few thousand
// pixels of a markup drag).
void BM_update_inside_map(benchmark::State& state)
{
    VImage map(k_h, k_w, 1);
    // A copy, because the scaling below must not touch the outline shared with BM_cv_fill_poly.
    VContour c = outline();
    if (state.range(1) == 0) {
        c *= 0.05;
        c += VPoint2D(2000, 1000);
    }
    // omp_set_num_threads stays in force after this function, so the old value is kept and put
    // back for the runs that follow.
    const int before = omp_get_max_threads();
    if (state.range(0) > 0)
        omp_set_num_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        c.update_inside_map(&map, 255);
        benchmark::DoNotOptimize(map.inq_data_ptr());
    }
    omp_set_num_threads(before);
    // Counts the whole map even for the small outline, whose area is 1/400 of the large one, so
    // item rates compare just between runs of the same scale.
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
// Wall-clock time is needed because the main thread's CPU time would leave out the work of the
// other OpenMP threads.
BENCHMARK(BM_update_inside_map)
    ->ArgNames({"threads", "whole"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_cv_fill_poly(benchmark::State& state)
{
    cv::Mat map = cv::Mat::zeros(k_h, k_w, CV_8UC1);
    const VContour& c = outline();
    std::vector<std::vector<cv::Point>> p(1);
    // fillPoly takes integers, and the shift of 4 in the call below makes it read them as
    // sixteenths of a pixel: 3000.37 becomes 48006, which stands for 3000.375.
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        p[0].emplace_back(cvRound(c.inq_points()[i].x * 16), cvRound(c.inq_points()[i].y * 16));
    for (auto _ : state) {
        cv::fillPoly(map, p, cv::Scalar(255), cv::LINE_8, 4);
        benchmark::DoNotOptimize(map.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_cv_fill_poly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
