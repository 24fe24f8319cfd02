// Colour swatch recolouring of a 24-megapixel photograph (6000 x 4000,
// zpf_bgra8 and zpf_bgra16): the warp grid kernels (scaled, unscaled and
// masked) on one thread and on all cores, beside LittleCMS carrying the same
// buffer through a device link of one 17-node CLUT stage on one thread (not
// optimised, so the lattice itself is interpolated); the lattice made from
// 128 swatch pairs; sampling 2048 swatches with the alignment of 128; and
// the whole recolouring of a face's skin (apply_modes_and_sliders) with the
// build's skin model ("data/col.zd") on astronaut.png enlarged to 24
// megapixels.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

#include "ImagingCore/SwatchModel.h"
#include "ImagingCore/WarpGrid.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_pixel_pattern.h"

namespace {

const int k_w = 6000;
const int k_h = 4000;

ZGeneralPixelMap& picture(bool wide)
{
    static ZGeneralPixelMap p8(k_w, k_h, zpf_bgra8), p16(k_w, k_h, zpf_bgra16);
    static bool filled = false;
    if (!filled) {
        fill_pattern(p8, 12345);
        fill_pattern(p16, 12345);
        filled = true;
    }
    return wide ? p16 : p8;
}

ZGeneralPixelMap& mask(bool wide)
{
    static ZGeneralPixelMap m8(k_w, k_h, zpf_y8), m16(k_w, k_h, zpf_y16);
    static bool filled = false;
    if (!filled) {
        fill_pattern(m8, 999);
        fill_pattern(m16, 999);
        filled = true;
    }
    return wide ? m16 : m8;
}

// 128 swatch pairs: the new ones lighter (a gained grid) or darker (unscaled).
void swatch_pairs(bool lighter, ZShortVectorN* new_sw, ZShortVectorN* old_sw)
{
    new_sw->set_size(384);
    old_sw->set_size(384);
    uint32_t x = 777;
    for (int k = 0; k < 384; ++k) {
        x = x * 1103515245u + 12345u;
        const int v = 20 + static_cast<int>((x >> 24) % 200);
        (*old_sw)[k] = static_cast<short>(v);
        (*new_sw)[k] = static_cast<short>(lighter ? std::min(255, v + 25) : v - 15);
    }
}

const WarpGrid& grid(bool gained)
{
    static WarpGrid g_scaled(3), g_unscaled(3);
    static bool made = false;
    if (!made) {
        ZShortVectorN n, o;
        swatch_pairs(true, &n, &o);
        g_scaled.calc(n, o);
        swatch_pairs(false, &n, &o);
        g_unscaled.calc(n, o);
        made = true;
    }
    return gained ? g_scaled : g_unscaled;
}

// Arguments: 16-bit, kernel (0 unscaled, 1 scaled, 2 unscaled masked),
// threads (0: all cores).
void BM_WarpGridKernel(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    const int kind = static_cast<int>(state.range(1));
    const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : omp_get_num_procs();
    ZGeneralPixelMap& src = picture(wide);
    ZGeneralPixelMap dst(k_w, k_h, src.inq_pixelformat());
    const WarpGrid& g = grid(kind == 1);
    const ZGeneralPixelMap* m = kind == 2 ? &mask(wide) : nullptr;
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    for (auto _ : state) {
        if (wide) {
            if (kind == 1)
                SwatchModel::apply_warp_grid_scaled_16bit(&src, &dst, m, &g, true);
            else
                SwatchModel::apply_warp_grid_16bit(&src, &dst, m, &g, true);
        } else {
            if (kind == 1)
                SwatchModel::apply_warp_grid_scaled_8bit(&src, &dst, m, &g, true);
            else
                SwatchModel::apply_warp_grid_8bit(&src, &dst, m, &g, true);
        }
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(saved);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_WarpGridKernel)
    ->ArgNames({"wide", "kind", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A device link holding one 17-node CLUT stage made from the unscaled grid.
cmsHTRANSFORM clut_transform(bool wide)
{
    const WarpGrid& g = grid(false);
    std::vector<cmsUInt16Number> table(static_cast<size_t>(WarpGrid::no_nodes) * 3);
    // LittleCMS orders the CLUT by its first input (red) slowest.
    for (int r = 0; r < 17; ++r)
        for (int gr = 0; gr < 17; ++gr)
            for (int b = 0; b < 17; ++b) {
                const size_t at = ((static_cast<size_t>(r) * 17 + gr) * 17 + b) * 3;
                const int level[3] = {16 * r, 16 * gr, 16 * b};
                const int off[3] = {g.inq_node(b, gr, r, 2), g.inq_node(b, gr, r, 1), g.inq_node(b, gr, r, 0)};
                for (int c = 0; c < 3; ++c)
                    table[at + c] = static_cast<cmsUInt16Number>(
                        std::min(65535, std::max(0, (std::min(255, level[c]) + off[c]) * 257)));
            }
    cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 17, 3, 3, table.data()));
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipe);
    cmsPipelineFree(pipe);
    const cmsUInt32Number format = wide ? TYPE_BGRA_16 : TYPE_BGRA_8;
    cmsHTRANSFORM t = cmsCreateTransform(link, format, nullptr, format, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    cmsCloseProfile(link);
    return t;
}

void BM_LittleCmsClut(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    ZGeneralPixelMap& src = picture(wide);
    ZGeneralPixelMap dst(k_w, k_h, src.inq_pixelformat());
    cmsHTRANSFORM t = clut_transform(wide);
    if (!t) {
        state.SkipWithError("LittleCMS refused the device link");
        return;
    }
    for (auto _ : state) {
        cmsDoTransformLineStride(t, src.inq_row(0), dst.inq_row(0), k_w, k_h, src.inq_row_bytes(),
                                 dst.inq_row_bytes(), 0, 0);
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    state.SetItemsProcessed(state.iterations() * int64_t(k_w) * k_h);
}
BENCHMARK(BM_LittleCmsClut)->ArgNames({"wide"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpGridCalc128(benchmark::State& state)
{
    ZShortVectorN n, o;
    swatch_pairs(true, &n, &o);
    WarpGrid g(3);
    for (auto _ : state) {
        g.calc(n, o);
        benchmark::DoNotOptimize(g.inq_nodes());
    }
}
BENCHMARK(BM_WarpGridCalc128)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2048 swatches from the masked photograph, then 128 of them aligned to a
// reference of 128.
void BM_Extract2048Align128(benchmark::State& state)
{
    const SwatchModel model;
    ZShortVectorN n, reference;
    swatch_pairs(true, &n, &reference);
    for (auto _ : state) {
        ZShortVectorN sampled;
        model.extract_swatches(&picture(false), &mask(false), sampled, 0.5, 2048);
        ZShortVectorN some(sampled, 0, 384);
        benchmark::DoNotOptimize(SwatchModel::align(some, reference, 3, 3));
    }
}
BENCHMARK(BM_Extract2048Align128)->Unit(benchmark::kMillisecond)->UseRealTime();

// astronaut.png enlarged to 4899 x 4899 (24 megapixels) as zpf_bgra8, and a
// mask of her face: an ellipse about the cheeks and chin placed by eye on
// the picture (centre 224, 135; half axes 38 and 48 pixels), enlarged alike.
// Empty maps without python3-skimage.
struct SkinPicture {
    ZGeneralPixelMap picture, mask;
};

const SkinPicture& astronaut_24mp()
{
    static const SkinPicture skin = [] {
        SkinPicture out;
        const std::string folder = KY_SKIMAGE_SAMPLES;
        const cv::Mat small = folder.empty() ? cv::Mat() : cv::imread(folder + "/astronaut.png", cv::IMREAD_COLOR);
        if (small.empty())
            return out;
        const int side = 4899;
        const double f = side / 512.0;
        cv::Mat big, bgra;
        cv::resize(small, big, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
        cv::cvtColor(big, bgra, cv::COLOR_BGR2BGRA);
        cv::Mat face(side, side, CV_8UC1, cv::Scalar(0));
        cv::ellipse(face, cv::Point(int(224 * f), int(135 * f)), cv::Size(int(38 * f), int(48 * f)), 0.0, 0.0, 360.0,
                    cv::Scalar(255), cv::FILLED);
        out.picture = ZGeneralPixelMap(side, side, zpf_bgra8);
        out.mask = ZGeneralPixelMap(side, side, zpf_y8);
        for (int y = 0; y < side; ++y) {
            std::copy(bgra.ptr<unsigned char>(y), bgra.ptr<unsigned char>(y) + 4 * side, out.picture.inq_row(y));
            std::copy(face.ptr<unsigned char>(y), face.ptr<unsigned char>(y) + side, out.mask.inq_row(y));
        }
        return out;
    }();
    return skin;
}

// Tan at full strength on the face, with the rest of the picture following
// by rest_strength (the argument, in tenths), on all cores. The picture is
// copied back between runs, outside the timing.
void BM_ModesAndSlidersAstronaut24MP(benchmark::State& state)
{
    SwatchModel model;
    const std::string file = std::string(KY_DATA_DIR) + "/data/col.zd";
    if (!model.load_zd(ZFileLocation(file.c_str(), false), nullptr) || model.inq_n_sliders() < 3) {
        state.SkipWithError("data/col.zd (the build writes it) is missing");
        return;
    }
    const SkinPicture& skin = astronaut_24mp();
    if (skin.picture.inq_width() == 0) {
        state.SkipWithError("astronaut.png (python3-skimage) is missing");
        return;
    }
    const double rest = state.range(0) / 10.0;
    ZGeneralPixelMap work(skin.picture);
    for (auto _ : state) {
        state.PauseTiming();
        work = skin.picture;
        state.ResumeTiming();
        model.apply_modes_and_sliders(0, &work, &skin.mask, ZVector{0.0, 0.0, 1.0}, ZVector(), rest, 0.0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(skin.picture.inq_width()) * skin.picture.inq_height());
}
BENCHMARK(BM_ModesAndSlidersAstronaut24MP)
    ->ArgNames({"rest_tenths"})
    ->Arg(0)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
