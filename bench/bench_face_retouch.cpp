// The retouch engine on a real face at camera size: astronaut.png enlarged
// to 4000 x 4000 (cubic) in a 6000 x 4000 frame, the face found on the
// picture (its points scaled with it), on 1 thread and on all cores.
//
// - the nearest OpenCV chain on the face region: the face warp as cv::remap
//   with the warp's piecewise-affine map (made before timing), to HSV_FULL
//   and back, a guided filter and a bilateral filter of the value at 0.2 cm;
// - the engine's full render of the same region from stage 0 at level 0;
// - rerenders after a change that reruns from stage 3, 4 or 5;
// - a face slider step as the program makes it: one skin value, then the
//   face in a 2560 x 1440 view at level 1 with margin 0.5; and the quick
//   shape path (a shape value with the quick hint);
// - ten full renders on all cores after the others (and after level-1
//   renders of the view), with the rows and work times of the last render's
//   bands (counters).
#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/BaseB3ModeEditor.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000, kFace = 4000, kLeft = 1000;
constexpr int kViewW = 2560, kViewH = 1440;

struct Scene
{
    std::string error;
    std::shared_ptr<ZGeneralPixelMap> picture;  // rows bottom-up
    cv::Mat bgr;                                // the same, rows down
    realface::FoundFace face;
    std::array<realface::FaceEngine, 2> engines;  // 1 thread, all cores
    ZIntRect region;                              // the face region (engine rows)
    cv::Mat map_x, map_y;                         // the warp of the region (rows down)
    double one_cm = 0;
};

// Rows-down BGR into the engine's bottom-up 8-bit map.
std::shared_ptr<ZGeneralPixelMap> to_engine(const cv::Mat& bgr)
{
    auto map = std::make_shared<ZGeneralPixelMap>(bgr.cols, bgr.rows, zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* src = bgr.ptr<cv::Vec3b>(bgr.rows - 1 - y);
        unsigned char* dst = map->inq_row(y);
        for (int x = 0; x < bgr.cols; ++x, dst += 4)
            dst[0] = src[x][0], dst[1] = src[x][1], dst[2] = src[x][2], dst[3] = 255;
    }
    return map;
}

// The piecewise-affine map of the face warp over the region: each
// destination triangle's pixels read at their place in the source
// triangle (engine coordinates rows up, maps rows down from the region's
// top).
void warp_map(const B3ShapeModel& shape, const ZIntRect& region, cv::Mat* mx, cv::Mat* my)
{
    const int w = region.x1 - region.x0, h = region.y1 - region.y0;
    *mx = cv::Mat(h, w, CV_32F);
    *my = cv::Mat(h, w, CV_32F);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mx->at<float>(y, x) = float(x), my->at<float>(y, x) = float(y);
    const ZVector& s = shape.inq_source_warp_points();
    const ZVector& d = shape.inq_dest_warp_points();
    const ZIntVector& t = shape.inq_warp_triangles();
    // Rows down inside the region: row = y1 - 1 - y.
    auto px = [&](const ZVector& v, int i) { return v[2 * i] - region.x0; };
    auto py = [&](const ZVector& v, int i) { return region.y1 - 1 - v[2 * i + 1]; };
    for (int k = 0; k + 2 < t.inq_size(); k += 3) {
        const int a = t[k], b = t[k + 1], c = t[k + 2];
        const double ax = px(d, a), ay = py(d, a), bx = px(d, b), by = py(d, b), cx = px(d, c), cy = py(d, c);
        const double det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
        if (std::fabs(det) < 1e-9)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx})))), x1 = std::min(w - 1, int(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, int(std::floor(std::min({ay, by, cy})))), y1 = std::min(h - 1, int(std::ceil(std::max({ay, by, cy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double u = ((x - ax) * (cy - ay) - (cx - ax) * (y - ay)) / det;
                const double v = ((bx - ax) * (y - ay) - (x - ax) * (by - ay)) / det;
                if (u < 0 || v < 0 || u + v > 1)
                    continue;
                const double sx = px(s, a) + u * (px(s, b) - px(s, a)) + v * (px(s, c) - px(s, a));
                const double sy = py(s, a) + u * (py(s, b) - py(s, a)) + v * (py(s, c) - py(s, a));
                mx->at<float>(y, x) = float(sx);
                my->at<float>(y, x) = float(sy);
            }
    }
}

Scene& scene()
{
    static Scene s = [] {
        HLXVisionLib::VQuietWarnings quiet;
        Scene out;
        const std::string data = KY_DATA_DIR;
        const std::string path = std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png";
        const cv::Mat small = cv::imread(path, cv::IMREAD_COLOR);
        if (small.empty()) {
            out.error = path + " is not installed";
            return out;
        }
        std::shared_ptr<ZGeneralPixelMap> original = to_engine(small);
        out.face = realface::find_face(*original, data, FaceInfo::GENDER_FEMALE);
        if (!out.face.error.empty()) {
            out.error = out.face.error;
            return out;
        }
        // The face's points and irises with the picture: scale, then the
        // frame's left margin.
        const double k = double(kFace) / small.cols;
        for (unsigned i = 0; i < out.face.features.inq_no_points(); ++i)
            if (out.face.features[i].inq_is_set())
                out.face.features[i] = HLXVisionLib::VPoint2D(kLeft + k * out.face.features[i].x, k * out.face.features[i].y);
        for (int e = 0; e < 2; ++e) {
            out.face.iris_centre[std::size_t(e)] = HLXVisionLib::VPoint2D(kLeft + k * out.face.iris_centre[std::size_t(e)].x,
                                                                          k * out.face.iris_centre[std::size_t(e)].y);
            out.face.iris_radius[std::size_t(e)] *= k;
        }
        cv::Mat large;
        cv::resize(small, large, cv::Size(kFace, kFace), 0, 0, cv::INTER_CUBIC);
        out.bgr = cv::Mat(kH, kW, CV_8UC3, cv::Scalar(128, 128, 128));
        large.copyTo(out.bgr(cv::Rect(kLeft, 0, kFace, kFace)));
        out.picture = to_engine(out.bgr);
        for (int all = 0; all < 2; ++all) {
            realface::FaceEngine& f = out.engines[std::size_t(all)];
            f.picture = out.picture;
            f.face = out.face;
            f.engine = std::make_unique<Beautifier3>(all == 1);
            realface::set_up(&f, data);
        }
        B3ShapeModel& shape = out.engines[0].engine->inq_shape_model();
        out.one_cm = shape.inq_one_cm_in_pixels();
        // The face region: the markup's box grown by a centimetre.
        const ZIntRect box = shape.inq_markup_bounding_box();
        const int m = int(out.one_cm);
        out.region = ZIntRect(ZIntVector2(std::max(0, box.x0 - m), std::max(0, box.y0 - m)),
                              ZIntVector2(std::min(kW, box.x1 + m), std::min(kH, box.y1 + m)));
        // A reshaped face for the warp: the jaw narrowed.
        std::array<double, Beautifier3::no_params> p = realface::neutral_params();
        p[17] = -0.5;
        for (realface::FaceEngine& f : out.engines)
            f.engine->set_params(p.data());
        // One render brings the warp points up to date.
        ZGeneralPixelMap dst(out.region.x1 - out.region.x0, out.region.y1 - out.region.y0, zpf_bgra8);
        out.engines[0].engine->update_area(&dst, out.region, 0, false, RENDER_FULL, true, 1.0);
        warp_map(shape, out.region, &out.map_x, &out.map_y);
        std::printf("face region %d x %d at (%d, %d), one centimetre %.1f pixels\n", out.region.x1 - out.region.x0,
                    out.region.y1 - out.region.y0, out.region.x0, out.region.y0, out.one_cm);
        return out;
    }();
    return s;
}

bool ready(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return false;
    }
    const int threads = state.range(0) ? 1 : omp_get_num_procs();
    omp_set_num_threads(threads);
    cv::setNumThreads(threads);
    return true;
}

Beautifier3& engine_of(benchmark::State& state)
{
    return *scene().engines[state.range(0) ? 0 : 1].engine;
}

// The region rows down in the OpenCV picture.
cv::Rect cv_region(const ZIntRect& r)
{
    return cv::Rect(r.x0, kH - r.y1, r.x1 - r.x0, r.y1 - r.y0);
}

void BM_OpenCvChain(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    const cv::Mat face = s.bgr(cv_region(s.region));
    const int radius = std::max(1, int(std::lround(0.2 * s.one_cm)));
    cv::Mat warped, hsv, rgb, guided, bilateral;
    std::vector<cv::Mat> channels;
    for (auto _ : state) {
        cv::remap(face, warped, s.map_x, s.map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::cvtColor(warped, hsv, cv::COLOR_BGR2HSV_FULL);
        cv::split(hsv, channels);
        cv::ximgproc::guidedFilter(channels[2], channels[2], guided, radius, 0.01 * 255 * 255);
        cv::bilateralFilter(channels[2], bilateral, 2 * radius + 1, 25.0, radius);
        cv::addWeighted(guided, 0.5, bilateral, 0.5, 0.0, channels[2]);
        cv::merge(channels, hsv);
        cv::cvtColor(hsv, rgb, cv::COLOR_HSV2BGR_FULL);
        benchmark::DoNotOptimize(rgb.data);
    }
    state.counters["radius"] = radius;
    state.counters["MP"] = double(face.total()) / 1e6;
}

void BM_FullRender(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    Beautifier3& engine = engine_of(state);
    ZGeneralPixelMap dst(s.region.x1 - s.region.x0, s.region.y1 - s.region.y0, zpf_bgra8);
    for (auto _ : state) {
        engine.invalidate_update_image();
        engine.update_area(&dst, s.region, 0, false, RENDER_FULL, true, 1.0);
        benchmark::DoNotOptimize(dst.inq_row(0));
    }
}

// A change of one parameter of the group that reruns from the stage.
void BM_Rerender(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    Beautifier3& engine = engine_of(state);
    const int stage = int(state.range(1));
    // 3: skin smoothing (25-104); 4: eye whitening (106-196); 5: a makeup
    // value (203-359).
    const int index = stage == 3 ? 25 : stage == 4 ? 137 : 204;
    ZGeneralPixelMap dst(s.region.x1 - s.region.x0, s.region.y1 - s.region.y0, zpf_bgra8);
    std::array<double, Beautifier3::no_params> p{};
    for (int i = 0; i < Beautifier3::no_params; ++i)
        p[std::size_t(i)] = engine.inq_param(i);
    engine.update_area(&dst, s.region, 0, false, RENDER_FULL, true, 1.0);
    const double base = p[std::size_t(index)];
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        p[std::size_t(index)] = flip ? base + 0.5 : base;
        engine.set_params(p.data());
        engine.update_area(&dst, s.region, 0, false, RENDER_FULL, true, 1.0);
        benchmark::DoNotOptimize(dst.inq_row(0));
    }
    p[std::size_t(index)] = base;
    engine.set_params(p.data());
    state.counters["reached"] = engine.inq_reached_level();
}

// The face in the right canvas's view: the view's photograph area at level
// 1 centred on the face, cut to the picture.
ZIntRect view_rect()
{
    const ZIntRect& r = scene().region;
    const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    const int x0 = std::max(0, std::min(kW - 2 * kViewW, cx - kViewW)), y0 = std::max(0, std::min(kH - 2 * kViewH, cy - kViewH));
    return ZIntRect(ZIntVector2(std::max(r.x0, x0), std::max(r.y0, y0)),
                    ZIntVector2(std::min(r.x1, x0 + 2 * kViewW), std::min(r.y1, y0 + 2 * kViewH)));
}

// A slider step: the slider's parameters moved by a tenth of their scales
// either way, then the interactive render of the face in the view.
struct Driven
{
    int index;
    double scale;
};

void slider_step(benchmark::State& state, const std::vector<Driven>& driven)
{
    if (!ready(state))
        return;
    Beautifier3& engine = engine_of(state);
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    const ZIntRect area = view_rect();
    std::array<double, Beautifier3::no_params> p{};
    for (int i = 0; i < Beautifier3::no_params; ++i)
        p[std::size_t(i)] = engine.inq_param(i);
    const std::array<double, Beautifier3::no_params> base = p;
    engine.update_area(&view, area, 1, false, RENDER_QUICK, true, 0.5);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (const Driven& d : driven)
            p[std::size_t(d.index)] = base[std::size_t(d.index)] + (flip ? 0.1 * d.scale : 0.0);
        engine.set_params(p.data());
        engine.update_area(&view, area, 1, false, RENDER_QUICK, true, 0.5);
        benchmark::DoNotOptimize(view.inq_row(0));
    }
    engine.set_params(base.data());
    // Back to a full, committed state for the next benchmark.
    engine.update_area(&view, area, 1, false, RENDER_FULL, true, 0.5);
}

// The face editor's smooth-skin slider: the skin value pass's smoothing
// (P[25], P[32]) and its pulls at half the scale (P[26], P[27]).
void BM_SkinSliderStep(benchmark::State& state)
{
    slider_step(state, {{25, 1.0}, {32, 1.0}, {26, 0.5}, {27, 0.5}});
}

// The jaw slider (P[17]): the quick shape path.
void BM_QuickShapeStep(benchmark::State& state)
{
    slider_step(state, {{17, 1.0}});
}

// Ten full renders on all cores (after five renders of the view at level 1
// with Arg 1, as slider steps leave the engine), then the rows and work
// times of the last one's bands: time_spread is the slowest band's time over
// the fastest's, less 1.
void BM_BandTimes(benchmark::State& state)
{
    if (!ready(state))
        return;
    Scene& s = scene();
    Beautifier3& engine = *s.engines[1].engine;
    ZGeneralPixelMap dst(s.region.x1 - s.region.x0, s.region.y1 - s.region.y0, zpf_bgra8);
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; state.range(0) == 1 && i < 5; ++i) {
            engine.invalidate_update_image();
            engine.update_area(&view, view_rect(), 1, false, RENDER_FULL, true, 0.5);
        }
        state.ResumeTiming();
        for (int i = 0; i < 10; ++i) {
            engine.invalidate_update_image();
            engine.update_area(&dst, s.region, 0, false, RENDER_FULL, true, 1.0);
        }
    }
    const std::vector<ZIntRect>& bands = engine.inq_last_bands();
    int lowest = 1 << 30, highest = 0;
    for (const ZIntRect& b : bands) {
        lowest = std::min(lowest, b.y1 - b.y0);
        highest = std::max(highest, b.y1 - b.y0);
    }
    state.counters["bands"] = double(bands.size());
    state.counters["rows_min"] = lowest;
    state.counters["rows_max"] = highest;
    const ZLoadBalancer* balancer = engine.inq_balancer(Beautifier3::EDIT_NORMAL);
    if (balancer && !balancer->inq_band_times().empty()) {
        const std::vector<double>& t = balancer->inq_band_times();
        const double t_min = *std::min_element(t.begin(), t.end()), t_max = *std::max_element(t.begin(), t.end());
        state.counters["time_min_ms"] = t_min;
        state.counters["time_max_ms"] = t_max;
        state.counters["time_spread"] = t_min > 0.0 ? t_max / t_min - 1.0 : -1.0;
    }
}

}  // namespace

BENCHMARK(BM_OpenCvChain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRender)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rerender)
    ->ArgsProduct({{1, 0}, {3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SkinSliderStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickShapeStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandTimes)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
