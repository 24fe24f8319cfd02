// The retouch pixel-operation frame: HSV both ways on a 24-megapixel
// photograph-sized map (6000 x 4000, 8 and 16 bits) through B3PixelOps
// beside cv::cvtColor, and the triangle-mesh warp of a 2000 x 2000 face
// region (a grid of 41 x 41 points moved smoothly, bilinear) beside
// cv::remap with the same piecewise-affine map computed beforehand. Each
// runs on one thread and on all the program's threads where it forks.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Beautifier/PixelOps/B3PixelOps.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Times pairs of equivalent image operations, one from B3PixelOps and one from OpenCV, on
// identical input pixels. The inputs come from function-local statics (picture, mesh and face)
// that are built on first use and then shared by the benchmarks, so each benchmark must touch them
// before its timed loop. The run_ functions hold the shared bodies, and the thin BM_ wrappers
// choose bit depth, direction and thread count. Thread counts are process-wide settings, so every
// body that changes one puts the old value back before the next benchmark starts.
const int k_w = 6000;
const int k_h = 4000;
const int k_face = 2000;

// Smooth colour fields with a little noise: hues all round the circle.
void fill_picture(ZGeneralPixelMap& m)
{
    std::uint32_t seed = 12345;
    const bool wide = m.inq_bytes_per_sample() == 2;
    for (int y = 0; y < m.inq_height(); ++y)
        for (int x = 0; x < m.inq_width(); ++x) {
            // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The
            // fixed seed gives the same picture on every run, so timings compare like with like.
            // The shift below keeps the top four bits, a noise value of 0 to 15.
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 28);
            // The & 255 makes each ramp start again from 0 instead of overflowing a byte: the
            // first repeats every 1792 columns (7 * 256), the second every 1280 rows. The fourth
            // sample is constant at full value.
            const int v[4] = {(x / 7 + noise) & 255, (y / 5 + 3 * noise) & 255, ((x + y) / 9) & 255, 255};
            for (int s = 0; s < 4; ++s) {
                if (wide) {
                    // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 128
                    // becomes 32896 and 255 becomes exactly 65535. Both depths therefore show the
                    // same picture. The memcpy avoids assuming that the byte pointer is aligned
                    // for 16-bit access.
                    const std::uint16_t w = std::uint16_t(v[s] * 257);
                    std::memcpy(m.inq_pixel(x, y) + 2 * s, &w, 2);
                } else {
                    m.inq_pixel(x, y)[s] = std::uint8_t(v[s]);
                }
            }
        }
}

// Both statics are initialised on the first call, whichever depth is asked for, so that call fills
// two 24-megapixel maps and is slow. Call it outside a timed loop. The reference stays valid until
// the program exits.
const ZGeneralPixelMap& picture(bool wide)
{
    static ZGeneralPixelMap p8 = [] {
        ZGeneralPixelMap m(k_w, k_h, zpf_bgra8);
        fill_picture(m);
        return m;
    }();
    static ZGeneralPixelMap p16 = [] {
        ZGeneralPixelMap m(k_w, k_h, zpf_bgra16);
        fill_picture(m);
        return m;
    }();
    return wide ? p16 : p8;
}

// Scope guard for the OpenMP thread count. The old maximum is read in the initialiser, before the
// body changes it, and the destructor restores it; otherwise a one-thread benchmark would also
// limit those that run after it. Zero means leave the count alone, since omp_set_num_threads needs
// a positive number.
struct Threads
{
    explicit Threads(int n) : before(omp_get_max_threads())
    {
        if (n > 0)
            omp_set_num_threads(n);
    }
    ~Threads() { omp_set_num_threads(before); }
    int before;
};

void run_to_hsv(benchmark::State& state, bool wide, int threads)
{
    Threads t(threads);
    B3PixelOps ops(false);
    const ZGeneralPixelMap& src = picture(wide);
    // Allocated once before the loop, so the timing covers the conversion and not the allocation.
    // run_to_rgb picks its HSV format by the same rule, and the two must stay in step for the
    // benchmarks to be a matching pair.
    ZGeneralPixelMap* hsv = new ZGeneralPixelMap(k_w, k_h, wide ? zpf_bgrx8 : zpf_bgra8);
    const ZIntRect all = src.inq_irect();
    for (auto _ : state) {
        ops.to_hsv(&src, hsv, false, all, all);
        benchmark::DoNotOptimize(hsv->inq_data());
    }
    delete hsv;
}

void run_to_rgb(benchmark::State& state, bool wide, int threads)
{
    Threads t(threads);
    B3PixelOps ops(false);
    const ZGeneralPixelMap& src = picture(wide);
    ZGeneralPixelMap* hsv = new ZGeneralPixelMap(k_w, k_h, wide ? zpf_bgrx8 : zpf_bgra8);
    ZGeneralPixelMap* rgb = new ZGeneralPixelMap(k_w, k_h, src.inq_pixelformat());
    const ZIntRect all = src.inq_irect();
    // Fills the HSV input once, untimed. The loop below then measures only the way back, and
    // without this step it would convert a map that was never given HSV values.
    ops.to_hsv(&src, hsv, false, all, all);
    for (auto _ : state) {
        ops.to_rgb(hsv, rgb, false, all, all);
        benchmark::DoNotOptimize(rgb->inq_data());
    }
    delete hsv;
    delete rgb;
}

void BM_ToHsv8(benchmark::State& s) { run_to_hsv(s, false, 0); }
void BM_ToHsv8_1thread(benchmark::State& s) { run_to_hsv(s, false, 1); }
void BM_ToHsv16(benchmark::State& s) { run_to_hsv(s, true, 0); }
void BM_ToHsv16_1thread(benchmark::State& s) { run_to_hsv(s, true, 1); }
void BM_ToRgb8(benchmark::State& s) { run_to_rgb(s, false, 0); }
void BM_ToRgb8_1thread(benchmark::State& s) { run_to_rgb(s, false, 1); }
void BM_ToRgb16(benchmark::State& s) { run_to_rgb(s, true, 0); }
// Real time is used because the default CPU time is that of the main thread, which would leave out
// work done by other OpenMP threads.
BENCHMARK(BM_ToHsv8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToHsv8_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToHsv16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToHsv16_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToRgb8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToRgb8_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToRgb16)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCV on the same pixels (three channels taken out first, outside the
// timing), its default threads or one.
void run_cv_hsv(benchmark::State& state, bool wide, bool back, int threads)
{
    const int before = cv::getNumThreads();
    // Zero must not reach cv::setNumThreads, where it means run sequentially rather than use the
    // default.
    if (threads > 0)
        cv::setNumThreads(threads);
    const ZGeneralPixelMap& src = picture(wide);
    // The Mat only wraps the picture's memory. No row step is passed, so this relies on rows
    // following each other without padding: 24000 bytes per row at 8 bits, 48000 at 16. The
    // const_cast is needed by the constructor; the shared picture is only read here.
    cv::Mat four(k_h, k_w, wide ? CV_16UC4 : CV_8UC4, const_cast<unsigned char*>(src.inq_data()));
    cv::Mat rgb, hsv, out;
    cv::cvtColor(four, rgb, cv::COLOR_BGRA2RGB);
    if (wide)
        rgb.convertTo(rgb, CV_32F, 1.0 / 65535.0);  // OpenCV's HSV takes 8 bits or floats
    // The _FULL codes spread an 8-bit hue over 0 to 255, where the plain ones store degrees
    // halved, 0 to 179. The float path has no such packing and expects input in 0 to 1, hence the
    // 1/65535 scaling above. The result is computed even when back is false, but outside the
    // timing.
    cv::cvtColor(rgb, hsv, wide ? cv::COLOR_RGB2HSV : cv::COLOR_RGB2HSV_FULL);
    for (auto _ : state) {
        if (back)
            cv::cvtColor(hsv, out, wide ? cv::COLOR_HSV2RGB : cv::COLOR_HSV2RGB_FULL);
        else
            cv::cvtColor(rgb, out, wide ? cv::COLOR_RGB2HSV : cv::COLOR_RGB2HSV_FULL);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(before);
}

void BM_CvRgbToHsv8(benchmark::State& s) { run_cv_hsv(s, false, false, 0); }
void BM_CvRgbToHsv8_1thread(benchmark::State& s) { run_cv_hsv(s, false, false, 1); }
void BM_CvRgbToHsvFloat(benchmark::State& s) { run_cv_hsv(s, true, false, 0); }
void BM_CvRgbToHsvFloat_1thread(benchmark::State& s) { run_cv_hsv(s, true, false, 1); }
void BM_CvHsvToRgb8(benchmark::State& s) { run_cv_hsv(s, false, true, 0); }
void BM_CvHsvToRgb8_1thread(benchmark::State& s) { run_cv_hsv(s, false, true, 1); }
void BM_CvHsvToRgbFloat(benchmark::State& s) { run_cv_hsv(s, true, true, 0); }
BENCHMARK(BM_CvRgbToHsv8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRgbToHsv8_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRgbToHsvFloat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRgbToHsvFloat_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvHsvToRgb8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvHsvToRgb8_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvHsvToRgbFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The face region's mesh: 41 x 41 points 50 pixels apart, moved by a smooth
// field of up to 12 pixels that leaves the border in place.
struct Mesh
{
    // Points are stored flat as x, y pairs, so point k sits at 2k and 2k + 1. The triangles hold
    // point numbers, three each: 40 * 40 cells with two triangles make 9600 entries.
    ZVector from, to;
    ZIntVector triangles;
    Mesh() : from(2 * 41 * 41), to(2 * 41 * 41), triangles(6 * 40 * 40)
    {
        const double pi = 3.14159265358979323846;
        for (int j = 0; j < 41; ++j)
            for (int i = 0; i < 41; ++i) {
                const int k = j * 41 + i;
                const double x = 50.0 * i, y = 50.0 * j;
                // The product of sines is zero on all four sides, up to rounding, which pins the
                // border. At x = 1000, y = 500 it is about 0.707, so the point moves right by 12 *
                // 0.707 = 8.5 pixels and not vertically. Shifts vary slowly compared with the
                // 50-pixel spacing, so no triangle folds over.
                const double bump = std::sin(pi * x / k_face) * std::sin(pi * y / k_face);
                from[2 * k] = x, from[2 * k + 1] = y;
                to[2 * k] = x + 12.0 * bump * std::sin(2 * pi * y / k_face);
                to[2 * k + 1] = y + 9.0 * bump * std::cos(3 * pi * x / k_face);
            }
        int t = 0;
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i) {
                // Corners of one cell: a top left, b top right, c bottom left, d bottom right.
                // Both triangles share the diagonal a-d and wind the same way. The first cell
                // gives 0, 1, 42 and 0, 42, 41.
                const int a = j * 41 + i, b = a + 1, c = a + 41, d = c + 1;
                for (int v : {a, b, d, a, d, c})
                    triangles[t++] = v;
            }
    }
};

const Mesh& mesh()
{
    static Mesh m;
    return m;
}

const ZGeneralPixelMap& face()
{
    static ZGeneralPixelMap f = [] {
        ZGeneralPixelMap m(k_face, k_face, zpf_bgra8);
        m.copy_rect(&picture(false), ZIntRect(ZIntVector2(2000, 1000), k_face, k_face), ZIntVector2(0, 0), false);
        return m;
    }();
    return f;
}

void BM_MeshWarpFace(benchmark::State& state)
{
    B3PixelOps ops(false);
    const Mesh& m = mesh();
    ZGeneralPixelMap* dst = new ZGeneralPixelMap(k_face, k_face, zpf_bgra8);
    // This first use of face() also builds the static region, and the large pictures if needed,
    // before timing starts. The calls inside the loop then just return the reference.
    const ZIntRect all = face().inq_irect();
    for (auto _ : state) {
        ops.warp(&face(), m.from, dst, m.to, true, m.triangles, all, all, 0, 0, true, false, false, nullptr,
                 ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
        benchmark::DoNotOptimize(dst->inq_data());
    }
    delete dst;
}
BENCHMARK(BM_MeshWarpFace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same piecewise-affine map for cv::remap, computed once outside the
// timing: per destination pixel centre, the source position of its
// triangle's affine map, moved back half a pixel to OpenCV's pixel centres.
void remap_maps(cv::Mat* mx, cv::Mat* my)
{
    // Both maps start at -1000, so a pixel that no triangle covers points far outside the source,
    // and the replicated border in run_cv_remap gives it an edge colour.
    const Mesh& m = mesh();
    *mx = cv::Mat(k_face, k_face, CV_32F, cv::Scalar(-1000));
    *my = cv::Mat(k_face, k_face, CV_32F, cv::Scalar(-1000));
    for (int t = 0; t < m.triangles.inq_size(); t += 3) {
        const int id[3] = {m.triangles[t], m.triangles[t + 1], m.triangles[t + 2]};
        double dx[3], dy[3], sx[3], sy[3];
        for (int q = 0; q < 3; ++q)
            dx[q] = m.to[2 * id[q]], dy[q] = m.to[2 * id[q] + 1], sx[q] = m.from[2 * id[q]],
            sy[q] = m.from[2 * id[q] + 1];
        // Twice the signed area of the destination triangle; an unmoved half cell gives 50 * 50 =
        // 2500. A triangle with practically no area is skipped because the weights below divide by
        // this value.
        const double det = (dx[0] - dx[2]) * (dy[1] - dy[2]) - (dx[1] - dx[2]) * (dy[0] - dy[2]);
        if (std::fabs(det) < 1e-12)
            continue;
        // Bounding box of the triangle, half open and clamped to the map so that the writes below
        // stay in range. Corners spanning 8.3 to 61.2 give columns 8 up to but not including 63.
        const int x0 = std::max(0, int(std::floor(std::min({dx[0], dx[1], dx[2]}))));
        const int x1 = std::min(k_face, int(std::ceil(std::max({dx[0], dx[1], dx[2]}))) + 1);
        const int y0 = std::max(0, int(std::floor(std::min({dy[0], dy[1], dy[2]}))));
        const int y1 = std::min(k_face, int(std::ceil(std::max({dy[0], dy[1], dy[2]}))) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double rx = x + 0.5 - dx[2], ry = y + 0.5 - dy[2];
                // Barycentric weights of the pixel centre: l0 is 1 at corner 0 and 0 on the
                // opposite edge, and the three sum to 1. Dividing by the signed det makes the
                // inside test work for either winding.
                const double l0 = ((dy[1] - dy[2]) * rx - (dx[1] - dx[2]) * ry) / det;
                const double l1 = (-(dy[0] - dy[2]) * rx + (dx[0] - dx[2]) * ry) / det;
                const double l2 = 1 - l0 - l1;
                // Zero weights are kept, so a centre exactly on a shared edge is not lost between
                // two triangles. Both may write it, with the same position up to rounding, because
                // their affine maps agree along that edge.
                if (l0 < 0 || l1 < 0 || l2 < 0)
                    continue;
                // In an unmoved area, pixel 10 has its centre at 10.5, maps to source 10.5 and is
                // stored as 10, which remap reads as exactly pixel 10.
                mx->at<float>(y, x) = float(l0 * sx[0] + l1 * sx[1] + l2 * sx[2] - 0.5);
                my->at<float>(y, x) = float(l0 * sy[0] + l1 * sy[1] + l2 * sy[2] - 0.5);
            }
    }
}

void run_cv_remap(benchmark::State& state, int threads)
{
    const int before = cv::getNumThreads();
    if (threads > 0)
        cv::setNumThreads(threads);
    // Building the maps and converting them to fixed point both happen before the loop, so only
    // the resampling is timed. The fixed form keeps whole coordinates in one map and interpolation
    // table indices in the other, which rounds positions to 1/32 pixel.
    cv::Mat mx, my, fixed_xy, fixed_a;
    remap_maps(&mx, &my);
    // OpenCV's fastest form of a precomputed map: fixed point.
    cv::convertMaps(mx, my, fixed_xy, fixed_a, CV_16SC2);
    // Wraps the face region without copying, again relying on unpadded rows, here 8000 bytes each.
    const cv::Mat src(k_face, k_face, CV_8UC4, const_cast<unsigned char*>(face().inq_data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::remap(src, out, fixed_xy, fixed_a, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(before);
}

void BM_CvRemapFace(benchmark::State& s) { run_cv_remap(s, 0); }
void BM_CvRemapFace_1thread(benchmark::State& s) { run_cv_remap(s, 1); }
BENCHMARK(BM_CvRemapFace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRemapFace_1thread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
