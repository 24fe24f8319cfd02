// The face matte and its guided smoothing at photograph size, one thread and
// all cores (argument 1: one, 0: all).
//
//   BM_SkinMatte: the skin matte of astronaut.png (python3-skimage) enlarged
//     to 4000 x 4000 in a 6000 x 4000 frame, with the drawn face of the shape
//     tests laid over her face (about 800 pixels high) and a prior of 200,
//     hair processing off (the program's case: the warped prior alone).
//   BM_GuidedSmooth: the matte's edge-aware smoothing of the face mask at
//     the smoothing level (4000 >> 2 = 1000 pixels wide), radius one
//     centimetre there, beside OpenCV's cv::ximgproc::guidedFilter and
//     jointBilateralFilter of the same mask, guide and radius.
//   BM_SmoothMask: the engine's smooth_mask of that skin mask (at the level
//     no wider than 1024 pixels, stretched back to 6000 x 4000).
//   BM_SmoothMaskLevel: its level filter alone on that level, at 8 bits and
//     widened to 16.
//   BM_BrushDab: one 40-pixel dab on the skin mask through the engine, to
//     its mask update area.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Beautifier/B3Config.h"
#include "Beautifier/Beautifier3.h"
#include "Beautifier/SkinHairFinderBase.h"
#include "Beautifier/Engine/B3Matte.h"
#include "Beautifier/Engine/GuidedSmoothParams.h"
#include "Beautifier/ModelData/FaceInfo.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/Beautifier/Shape/ShapeModelFixture.h"

namespace {

// Size of the frame that the photograph, the shape and the mattes share. The picture fills columns
// 1000 to 4999 over the full height, leaving 1000 grey columns on each side.
const int k_w = 6000, k_h = 4000;

// An empty path, given when the samples folder is undefined or blank, makes cv::imread return an
// empty picture; that leaves Scene::ok false and the benchmarks skip with an error.
std::string astronaut()
{
#ifdef KY_SKIMAGE_SAMPLES
    const std::string folder = KY_SKIMAGE_SAMPLES;
    return folder.empty() ? std::string() : folder + "/astronaut.png";
#else
    return std::string();
#endif
}

struct Scene
{
    ZGeneralPixelMap photo;
    // Kept after the constructor because engine_on_scene loads the same model data into each
    // engine's own shape. Null when the picture could not be read.
    std::unique_ptr<ZbData> data;
    B3ShapeModel shape;
    ZVector prior_points;
    ZGeneralPixelMap prior;
    // Set last in the constructor, so true means that every member is filled. Callers test it
    // before they use the shape or dereference data.
    bool ok = false;

    Scene()
    {
        const cv::Mat bgr = cv::imread(astronaut(), cv::IMREAD_COLOR);
        if (bgr.empty())
            return;
        cv::Mat big;
        cv::resize(bgr, big, cv::Size(4000, 4000), 0, 0, cv::INTER_CUBIC);
        photo = ZGeneralPixelMap(k_w, k_h, zpf_bgra8);
        photo.fill(static_cast<unsigned char>(128));
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 4000; ++x) {
                // The map's row 0 is the bottom of the picture and OpenCV's is the top, so row y
                // takes source row 3999 - y. The channels are already in B, G, R order; only an
                // opaque alpha is added.
                const cv::Vec3b p = big.at<cv::Vec3b>(4000 - 1 - y, x);
                unsigned char* q = photo.inq_pixel(x + 1000, y);
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            }
        // The drawn face, 1.3 times, centred on hers (225, 130 of 512, rows down).
        data = shapetest::make_model();
        std::vector<shapetest::FacePoint> f = shapetest::face_points();
        // The enlargement is 4000 / 512 = 7.8125, so her face centre lands at x = 1000 + 1757.8 =
        // 2757.8. The y is counted from the bottom to match the flipped rows: 4000 - 1015.6 =
        // 2984.4.
        const double cx = 1000 + 225 * 4000.0 / 512, cy = 4000 - 130 * 4000.0 / 512;
        for (auto& p : f)
            p.x = cx + (p.x - 500) * 1.3, p.y = cy + (p.y - 400) * 1.3;
        cv::Subdiv2D subdiv(cv::Rect(0, 0, k_w, k_h));
        for (const auto& p : f)
            subdiv.insert(cv::Point2f(float(p.x), float(p.y)));
        std::vector<cv::Vec6f> tris;
        subdiv.getTriangleList(tris);
        std::vector<int> idx;
        // Subdiv2D gives triangles as corner coordinates in float, while the model wants point
        // indices, so each corner is matched back to its point. The 0.05 pixel tolerance absorbs
        // the rounding from double; a corner that is none of the face's points gives -1 and its
        // triangle is dropped.
        auto find = [&](float x, float y) {
            for (std::size_t i = 0; i < f.size(); ++i)
                if (std::abs(f[i].x - x) < 0.05 && std::abs(f[i].y - y) < 0.05)
                    return int(i);
            return -1;
        };
        for (const cv::Vec6f& t : tris) {
            const int a = find(t[0], t[1]), b = find(t[2], t[3]), c = find(t[4], t[5]);
            if (a >= 0 && b >= 0 && c >= 0)
                idx.insert(idx.end(), {a, b, c});
        }
        // Three indices to a triangle, in one flat list. It has to be in the model data before the
        // two loads below, which read that data.
        data->template_triangles = ZIntVector(int(idx.size()), idx.data());
        shape.load_shape_data1(*data);
        shape.load_meshdata(*data);
        shape.set_image_size(k_w, k_h);
        const ZVector face = shapetest::to_shape(f);
        shape.set_markup_shape(face, false);
        shape.set_shape_data(face, true);
        prior_points = ZVector(face.inq_size());
        // Coordinates alternate x, y, so odd entries are taken from cy and even ones from cx.
        // Dividing by 5.2 undoes the 1.3 enlargement and leaves a quarter of the drawn size,
        // centred on 128 in the 256-pixel prior: a drawn x of 600 is 130 pixels right of cx in the
        // frame and lands at 130 / 5.2 + 128 = 153.
        for (int i = 0; i < face.inq_size(); ++i)
            prior_points[i] = (face[i] - (i % 2 ? cy : cx)) / 5.2 + 128.0;
        prior = ZGeneralPixelMap(256, 256, zpf_y8);
        prior.fill(static_cast<unsigned char>(200));
        ok = true;
    }
};

Scene& scene()
{
    // Built on the first call and shared by the benchmarks from then on, so the enlargement and
    // triangulation are paid once, outside the timed loops.
    static Scene s;
    return s;
}

void threads(benchmark::State& state)
{
    // Both settings outlast the benchmark that makes them, so each benchmark sets its own count
    // before its loop.
    omp_set_num_threads(state.range(0) ? 1 : omp_get_num_procs());
    cv::setNumThreads(state.range(0) ? 1 : omp_get_num_procs());
}

void BM_SkinMatte(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    // A process-wide switch, set again wherever a matte is prepared so that the result doesn't
    // depend on which benchmark ran before.
    B3Config::set_hair_processing_enabled(false);
    ZMipMap mip(&s.photo, true, false);
    ZGeneralPixelMap out(k_w, k_h, zpf_y8);
    for (auto _ : state) {
        // A new matte object for each pass, so nothing it holds carries over; its making and the
        // setting of the priors are part of the time. The pyramid object is made once, before the
        // loop.
        B3Matte m;
        m.set_priors(&s.prior, &s.prior_points, nullptr, nullptr, nullptr, nullptr);
        m.calc_mask_from(&mip, s.shape, FaceInfo(), &out, true, false);
        benchmark::DoNotOptimize(out.inq_data());
    }
}

// The matte of the scene at the smoothing level (width <= 1024) and the
// photograph there.
struct Level
{
    ZGeneralPixelMap guide, mask;
    // In pixels of the level. Zero means not built, which callers take as the picture missing.
    int radius = 0;
};

Level& level()
{
    static Level l;
    if (l.radius == 0 && scene().ok) {
        Scene& s = scene();
        ZMipMap mip(&s.photo, true, false);
        ZGeneralPixelMap out(k_w, k_h, zpf_y8);
        B3Matte m;
        m.set_priors(&s.prior, &s.prior_points, nullptr, nullptr, nullptr, nullptr);
        B3Config::set_hair_processing_enabled(false);
        m.calc_mask_from(&mip, s.shape, FaceInfo(), &out, true, false);
        ZMipMap masks(&out, true, false);
        int k = 0;
        // Halves the width until it is at most 1024: 6000, 3000, 1500, 750, so k = 3.
        while ((k_w >> k) > 1024)
            ++k;
        // Copies, because both pyramids end with this block while the level lives on. Guide and
        // mask come from the same k, so their pixels correspond.
        l.guide = ZGeneralPixelMap(*mip.inq_pixmap(k));
        l.mask = ZGeneralPixelMap(*masks.inq_pixmap(k));
        // The centimetre is cut to whole pixels and halved k times: 100 pixels would give 100 >> 3
        // = 12. The floor of 1 keeps a built level distinct from the zero that marks an unbuilt
        // one.
        l.radius = std::max(1, int(s.shape.inq_one_cm_in_pixels()) >> k);
    }
    return l;
}

cv::Mat wrap(ZGeneralPixelMap& m, int type)
{
    // A view of the map's own pixels, not a copy: the map must outlive it, and type must match the
    // map's pixel format. The row stride is passed on because rows may be longer than their
    // pixels.
    return cv::Mat(m.inq_height(), m.inq_width(), type, m.inq_data(), std::size_t(m.inq_bytes_per_row()));
}

void BM_GuidedSmooth(benchmark::State& state)
{
    Level& l = level();
    if (l.radius == 0) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    ZGeneralPixelMap out(l.mask.inq_width(), l.mask.inq_height(), zpf_y8);
    const ZIntRect all = l.mask.inq_irect();
    for (auto _ : state) {
        GuidedSmoothParams p;
        p.sampling_factor = -2;
        // Guide, mask and output have the same size, so one rectangle serves for both inputs with
        // a zero offset.
        guided_smooth(p, &l.guide, all, &l.mask, all, &out, l.radius, ZIntVector2(0, 0), 2500);
        benchmark::DoNotOptimize(out.inq_data());
    }
    state.counters["radius"] = l.radius;
}

void BM_OpenCvGuidedFilter(benchmark::State& state)
{
    Level& l = level();
    if (l.radius == 0) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    cv::Mat guide;
    // The alpha is dropped before the loop, so the filter is guided by the three colours alone and
    // the conversion isn't timed.
    cv::cvtColor(wrap(l.guide, CV_8UC4), guide, cv::COLOR_BGRA2BGR);
    const cv::Mat mask = wrap(l.mask, CV_8UC1);
    cv::Mat out;
    for (auto _ : state) {
        cv::ximgproc::guidedFilter(guide, mask, out, l.radius, 2500.0);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_OpenCvJointBilateral(benchmark::State& state)
{
    Level& l = level();
    if (l.radius == 0) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    cv::Mat guide;
    cv::cvtColor(wrap(l.guide, CV_8UC4), guide, cv::COLOR_BGRA2BGR);
    const cv::Mat mask = wrap(l.mask, CV_8UC1);
    cv::Mat out;
    for (auto _ : state) {
        // OpenCV takes a diameter here, so radius 12 becomes 25. The colour sigma of 50 is the
        // square root of the 2500 given to the guided filters.
        cv::ximgproc::jointBilateralFilter(guide, mask, out, 2 * l.radius + 1, 50.0, l.radius);
        benchmark::DoNotOptimize(out.data);
    }
}

// An engine on the scene's photograph with the shape's face and the skin
// matte as its skin mask.
class MatteFinder : public SkinHairFinderBase
{
public:
    // Holds the engine without owning it; the engine must be alive whenever a mask is asked for.
    explicit MatteFinder(Beautifier3* e) : engine(e) {}
    void get_skin_mask(ZGeneralPixelMap* mask) override
    {
        Scene& s = scene();
        B3Matte m;
        m.set_priors(&s.prior, &s.prior_points, nullptr, nullptr, nullptr, nullptr);
        // Reads the engine's own source pyramid but the scene's shape, which agree because
        // engine_on_scene gives the engine that photograph and shape.
        m.calc_mask_from(engine->inq_source_mip_map(), s.shape, FaceInfo(), mask, true, false);
    }
    void get_hair_mask(ZGeneralPixelMap* mask) override { mask->clear(); }

private:
    Beautifier3* engine;
};

// Needs scene().ok, since it dereferences the scene's model data. The shape and the image are set
// before reset_mask, because a skin mask made through MatteFinder reads the engine's source
// pyramid.
std::unique_ptr<Beautifier3> engine_on_scene()
{
    Scene& s = scene();
    B3Config::set_hair_processing_enabled(false);
    // A static hook, put in place before the engine is made; it stays set for engines made later.
    Beautifier3::s_skin_hair_mask_creator = [](Beautifier3* e) -> std::unique_ptr<SkinHairFinderBase> {
        return std::make_unique<MatteFinder>(e);
    };
    auto engine = std::make_unique<Beautifier3>(true, true);
    B3ShapeModel& shape = engine->inq_shape_model();
    shape.load_shape_data1(*s.data);
    shape.load_meshdata(*s.data);
    shape.set_image_size(k_w, k_h);
    shape.set_markup_shape(s.shape.inq_shape_data(), false);
    shape.set_shape_data(s.shape.inq_shape_data(), true);
    engine->set_image_to_process(std::make_shared<ZGeneralPixelMap>(s.photo), nullptr);
    engine->reset_mask(true, 1);
    return engine;
}

void BM_SmoothMask(benchmark::State& state)
{
    if (!scene().ok) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    auto engine = engine_on_scene();
    const ZGeneralPixelMap kept(*engine->inq_mask(Beautifier3::MASK_SKIN));
    for (auto _ : state) {
        state.PauseTiming();
        ZGeneralPixelMap* mask = engine->inq_mask(Beautifier3::MASK_SKIN);
        // smooth_mask works in place, so the unsmoothed mask is put back before each pass;
        // otherwise later passes would smooth an already smoothed mask. The copy is kept out of
        // the time.
        std::memcpy(mask->inq_data(), kept.inq_data(), std::size_t(kept.inq_bytes_per_row()) * k_h);
        state.ResumeTiming();
        engine->smooth_mask(Beautifier3::MASK_SKIN);
        benchmark::DoNotOptimize(mask->inq_data());
    }
}

// The level filter alone (Beautifier3::s_smooth_mask_level) on the level
// smooth_mask smooths, at 8 bits and with mask and guide widened to 16
// (x 257); arguments: bits, one thread.
void BM_SmoothMaskLevel(benchmark::State& state)
{
    if (!scene().ok) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    // Here argument 0 is the bit depth and argument 1 the thread choice, so threads(), which reads
    // argument 0, can't be used.
    omp_set_num_threads(state.range(1) ? 1 : omp_get_num_procs());
    auto engine = engine_on_scene();
    // Limited to the last level the source pyramid has, as the guide is taken from it at the same
    // index.
    const int s = std::min(Beautifier3::s_mask_smoothing_level(k_w), engine->inq_source_mip_map()->inq_no_levels() - 1);
    ZMipMap pyramid(engine->inq_mask(Beautifier3::MASK_SKIN), true, false);
    ZGeneralPixelMap mask(*pyramid.inq_pixmap(s));
    ZGeneralPixelMap guide(*engine->inq_source_mip_map()->inq_pixmap(s));
    const bool wide = state.range(0) == 16;
    if (wide) {
        // Mask and guide are widened together so that both have the same depth; 255 becomes 255 x
        // 257 = 65535, the full 16-bit range.
        mask = ZGeneralPixelMap(mask, zpf_y16);
        guide = ZGeneralPixelMap(guide, zpf_bgra16);
    }
    const double radius = double(int(engine->inq_shape_model().inq_one_cm_in_pixels()) >> s);
    // Made from the mask after any widening, so the two have equal layouts and the restoring
    // memcpy in the loop fits at either depth.
    ZGeneralPixelMap work(mask);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.inq_data(), mask.inq_data(), std::size_t(mask.inq_bytes_per_row()) * mask.inq_height());
        state.ResumeTiming();
        Beautifier3::s_smooth_mask_level(&work, &guide, radius, wide ? 272483534u : 4000u);
        benchmark::DoNotOptimize(work.inq_data());
    }
    state.counters["radius"] = radius;
}

void BM_BrushDab(benchmark::State& state)
{
    if (!scene().ok) {
        state.SkipWithError("astronaut.png is not installed");
        return;
    }
    threads(state);
    auto engine = engine_on_scene();
    engine->cur_tool_changed(true);
    // Taken from the scene's shape, whose points the engine's shape was also given, so the dab
    // falls on the eye in the engine's picture.
    const ZVector2 centre = scene().shape.inq_eye_center(0);
    // The first dab makes the brush's tables; not timed.
    engine->start_brushing(Beautifier3::MASK_SKIN, centre, 40, 0.5, 1, 1, false, 0);
    engine->finish_brushing();
    double value = 0;
    for (auto _ : state) {
        // Runs 1, 0, 1, 0, so successive timed dabs pull the mask in opposite directions instead
        // of repeating a value it already has.
        value = 1 - value;
        engine->commit_render_state(6);
        engine->start_brushing(Beautifier3::MASK_SKIN, centre, 40, 0.5, 1, value, false, 0);
        engine->apply_brush_strokes();
        engine->finish_brushing();
        benchmark::DoNotOptimize(engine->inq_mask_update_area());
    }
}

}  // namespace

// Wall-clock time is used because the CPU time measured by default is the main thread's alone and
// would leave out the work of the other threads.
BENCHMARK(BM_SmoothMask)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Pairs of bits and thread choice: {16, 0} is the 16-bit filter on all cores.
BENCHMARK(BM_SmoothMaskLevel)->Args({8, 1})->Args({16, 1})->Args({8, 0})->Args({16, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrushDab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinMatte)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GuidedSmooth)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvGuidedFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvJointBilateral)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
