// The skin and hair finder's installed forests (the data folder's shf/):
// the converted trees' evaluation of 3,000 region rows beside OpenCV's
// DTrees::predict of the same trees before conversion (target: not slower),
// and the whole process (joint pipeline, cfg_best2) on bald_guys.jpg
// (1986 x 1545) and on astronaut.png enlarged to 3000 x 3000 (target: under
// 1 s on all cores).
#include "SkinHairFinder/Segmentation/CompressedTree.h"
#include "SkinHairFinder/SkinHairFinder.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string k_shf = std::string(KY_DATA_DIR) + "/shf";
const std::string k_check = std::string(KY_DATA_DIR) + "/shf_check";

struct Forests
{
    std::vector<cv::Ptr<cv::ml::RTrees>> models;
    std::vector<SkinHair::SpxTree> trees;
    cv::Mat rows;  // 3,000 rows, CV_32F
    bool ok = false;
};

const Forests& forests()
{
    static const Forests f = [] {
        Forests out;
        std::ifstream in(k_check + "/unlabelled_rows.bin", std::ios::binary);
        int32_t n = 0, cols = 0;
        in.read(reinterpret_cast<char*>(&n), 4);
        in.read(reinterpret_cast<char*>(&cols), 4);
        if (!in || n <= 0 || cols <= 0)
            return out;
        cv::Mat rows(n, cols, CV_32F);
        in.read(reinterpret_cast<char*>(rows.ptr<float>()), std::streamsize(rows.total() * sizeof(float)));
        if (!in)
            return out;
        while (out.rows.rows < 3000)
            out.rows.push_back(rows);
        out.rows = out.rows.rowRange(0, 3000).clone();
        for (int t = 0; std::filesystem::exists(k_check + "/fast_skin_" + std::to_string(t) + ".yml"); ++t) {
            out.models.push_back(cv::ml::RTrees::load(k_check + "/fast_skin_" + std::to_string(t) + ".yml"));
            out.trees.emplace_back();
            SkinHair::load_compressed_tree(out.trees.back(), k_shf + "/fast_skin_" + std::to_string(t) + ".bin");
        }
        out.ok = !out.trees.empty();
        return out;
    }();
    return f;
}

// Every installed skin tree on every row, through one tree's output.
template <typename Output>
void run_forest(benchmark::State& state, Output output)
{
    const Forests& f = forests();
    if (!f.ok) {
        state.SkipWithError("no installed skin and hair finder data");
        return;
    }
    for (auto _ : state) {
        float sum = 0;
        for (int r = 0; r < f.rows.rows; ++r)
            for (size_t t = 0; t < f.trees.size(); ++t)
                sum += output(f, t, r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * f.rows.rows);
}

void BM_ConvertedForest(benchmark::State& state)
{
    run_forest(state, [](const Forests& f, size_t t, int r) { return f.trees[t].evaluate(f.rows.ptr<float>(r)); });
}
BENCHMARK(BM_ConvertedForest)->Unit(benchmark::kMicrosecond);

void BM_OpenCvForest(benchmark::State& state)
{
    run_forest(state, [](const Forests& f, size_t t, int r) { return f.models[t]->predict(f.rows.row(r)); });
}
BENCHMARK(BM_OpenCvForest)->Unit(benchmark::kMicrosecond);

ZGeneralPixelMap to_map(const cv::Mat& bgr)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, zpf_bgra8);
    for (int r = 0; r < bgr.rows; ++r) {
        unsigned char* row = m.inq_row(bgr.rows - 1 - r);
        for (int x = 0; x < bgr.cols; ++x) {
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = bgr.at<cv::Vec3b>(r, x)[c];
            row[4 * x + 3] = 255;
        }
    }
    return m;
}

// The whole process of one picture; eyes picked by eye in the picture's
// own pixels (bald_guys: the large face of the top right tile; astronaut:
// her eyes times the enlargement).
void run_process(benchmark::State& state, const std::string& path, double scale, const ZVector2 (&eyes)[2])
{
    SkinHairFinder finder;
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty() || !finder.init(k_shf.c_str(), SkinHairFinderParams::PROCESS_SPX_JOINT,
                                    SkinHairFinderParams::CFG_BEST2, false)) {
        state.SkipWithError("no picture or no installed skin and hair finder data");
        return;
    }
    if (scale != 1.0)
        cv::resize(bgr, bgr, cv::Size(), scale, scale, cv::INTER_CUBIC);
    const ZGeneralPixelMap input = to_map(bgr);
    for (auto _ : state) {
        ZGeneralPixelMap skin, hair;
        benchmark::DoNotOptimize(finder.process(&input, eyes, &skin, &hair));
    }
}

void BM_ProcessBaldGuys(benchmark::State& state)
{
    const ZVector2 eyes[2] = {ZVector2(1533, 205), ZVector2(1660, 205)};
    run_process(state, std::string(KY_DLIB_FACES) + "/bald_guys.jpg", 1.0, eyes);
}
BENCHMARK(BM_ProcessBaldGuys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ProcessAstronaut3000(benchmark::State& state)
{
    const double s = 3000.0 / 512.0;
    const ZVector2 eyes[2] = {ZVector2(203.2 * s, 102 * s), ZVector2(248.8 * s, 104 * s)};
    run_process(state, std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png", s, eyes);
}
BENCHMARK(BM_ProcessAstronaut3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
