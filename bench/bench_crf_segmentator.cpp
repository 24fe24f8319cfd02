// The superpixel random field on the astronaut (python3-skimage) normalised
// to an eye distance of 72 and cut into about 3000 superpixels, K = 3, on
// one thread (threads:1), with the installed model of a configuration
// (cfg:0 cfg_fast.xml with crf_fast.xml, cfg:1 cfg_best1.xml with
// crf_best.xml; their feature settings and forests, the superpixel count and
// eye distance set as above). Without the installed folder (KY_DATA_DIR/shf)
// every benchmark is skipped with the reason.
//   BM_CrfMove: one expansion move as alpha_expansion runs it (capacities
//     rewritten on the laid-out graph, then solved)    against
//   BM_BoostPlainMove: Boost's boykov_kolmogorov_max_flow alone on the same
//     move's graph, built beforehand                   (target: within 1.3 x)
//   BM_CrfExpansion: the pairwise weights and the whole alpha-expansion
//   BM_CrfInferenceFromRows: unary costs, weights and expansion from the
//     feature rows; BM_CrfWholeInference: the same from the extractor,
//     features and forest responses included (target: under 50 ms)
//   BM_RegionFeatureRows: every superpixel's region vector in one pass over
//     the picture                                      against
//   BM_RegionFeaturesOneByOne: the same vectors one superpixel at a time
//   BM_SortedNeighbours: the six sorted neighbours of every superpixel
#include "bench/bench_shf_support.h"
#include "bench/bench_thread_team.h"

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "SkinHairFinder/Segmentation/ForestRoutines.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "SkinHairFinder/SkinHairFinderImp.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>

#include <array>
#include <memory>

using namespace SkinHair;
using benchteam::Team;

namespace {

struct Scene {
    bool ok = false;
    FeatureParams params;
    cv::Mat norm;
    cv::Point ref;
    cv::Mat_<int> labels;
    std::vector<cv::Rect> boxes;
    std::unique_ptr<AllFeaturesExtractor> extractor;
    std::shared_ptr<const CrfSegmentator> model;
    CrfSegmentator::Neighbours neighbours;
    CrfSegmentator::Rows rows, costs, weights;
    std::vector<int> initial;  // least-cost labels
};

std::unique_ptr<Scene> make_scene(SkinHairFinderParams::processcfg_t cfg)
{
    auto sc = std::make_unique<Scene>();
    SkinHairFinderImp installed;
    if (!installed.init(KY_DATA_DIR "/shf", SkinHairFinderParams::PROCESS_SPX_CRF, cfg, true) || !installed.crf_segmentator)
        return sc;
    sc->params = installed.feature_params;
    sc->params.normalization_eyes_dist = 72;
    sc->params.spx_cluster_count = 3000;
    // The installed model with the scene's settings (its F, whitener,
    // logistic and forests unchanged).
    auto model = std::make_shared<CrfSegmentator>(*installed.crf_segmentator);
    model->feature_params = sc->params;
    sc->model = model;
    // The astronaut's eyes, read off the picture.
    normalize_face_resize(sc->norm, sc->ref, shfbench::astronaut(), {203, 101}, {246, 103}, 72);
    cv::Mat bgra, fimage;
    cv::cvtColor(sc->norm, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(fimage, CV_32FC4, 1.0 / 255.0, 0);
    SpImage view;
    view.data = fimage.ptr<float>();
    view.H = uint64_t(fimage.rows);
    view.W = uint64_t(fimage.cols);
    view.stride = fimage.step;
    const double n = double(sc->norm.total());
    const int r = std::max(1, int(std::sqrt(2.0 * n / (3.0 * 3000 * 1.7320508075688772))));
    sc->labels.create(sc->norm.rows, sc->norm.cols);
    uint64_t count = 0;
    sp_find(view, r, sc->labels.ptr<int>(), &count, sc->params.spx_iters, double(sc->params.spx_compactness));
    find_superpixels_boxes(sc->labels, int(count), sc->boxes);
    sc->extractor = std::make_unique<AllFeaturesExtractor>(sc->norm, sc->params, sc->ref, true);
    CrfSegmentator::s_sorted_neighbours(sc->neighbours, sc->labels, sc->boxes.size());
    if (!sc->model->spx_feature_rows(sc->rows, *sc->extractor, sc->labels, sc->boxes, sc->neighbours) ||
        !sc->model->unary_costs(sc->costs, sc->rows))
        return sc;
    sc->model->calc_contrast_spx_weights(sc->weights, sc->costs, sc->neighbours);
    CrfSegmentator zero = *sc->model;
    zero.contrastWeight = 0.0;
    zero.alpha_expansion(sc->initial, sc->costs, sc->neighbours, sc->weights);
    sc->ok = true;
    return sc;
}

// The scene of the benchmark's configuration (its second argument); null,
// with the benchmark skipped, without the installed model.
const Scene* scene(benchmark::State& state)
{
    static const std::array<std::unique_ptr<Scene>, 2> scenes = {make_scene(SkinHairFinderParams::CFG_FAST),
                                                                 make_scene(SkinHairFinderParams::CFG_BEST1)};
    const Scene* s = scenes[state.range(1) == 0 ? 0 : 1].get();
    if (s->ok)
        return s;
    state.SkipWithError("the installed random-field model (KY_DATA_DIR/shf, target shf_data) is missing");
    return nullptr;
}

// The move for alpha 1 from the least-cost labels, on a graph laid out like
// alpha_expansion's.
void BM_CrfMove(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    GraphMaxFlow g(int(s.costs.size()));
    const CrfSegmentator::MoveLayout layout = s.model->lay_out(g, s.costs, s.neighbours, s.weights);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.model->solve_move(g, layout, s.initial, 1));
    state.counters["superpixels"] = double(s.costs.size());
}

// The move's graph with its capacities added (laid out like
// alpha_expansion's).
void prepared_move(GraphMaxFlow& g, const Scene& s)
{
    s.model->lay_out(g, s.costs, s.neighbours, s.weights);
    s.model->add_unary_terms(g, s.costs, s.initial, 1);
    s.model->add_pairwise_terms(g, s.initial, s.neighbours, s.weights, 1);
}

// The solve alone on the move's capacities (the rewriting left out).
void BM_CrfMoveSolveOnly(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    GraphMaxFlow g(int(s.costs.size()));
    prepared_move(g, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(g.solve());
}

void BM_BoostPlainMove(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    GraphMaxFlow g(int(s.costs.size()));
    prepared_move(g, s);
    // The same network in a plain Boost graph, the capacities in Boost's own
    // edge properties: source n, sink n + 1.
    const size_t n = s.costs.size();
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Edge = Traits::edge_descriptor;
    using Plain = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long, boost::property<boost::vertex_predecessor_t, Edge>>>,
        boost::property<boost::edge_capacity_t, double,
                        boost::property<boost::edge_residual_capacity_t, double, boost::property<boost::edge_reverse_t, Edge>>>>;
    Plain plain(n + 2);
    auto add = [&plain](size_t u, size_t v, double c_uv, double c_vu) {
        const Edge e1 = boost::add_edge(u, v, plain).first, e2 = boost::add_edge(v, u, plain).first;
        boost::get(boost::edge_reverse, plain)[e1] = e2;
        boost::get(boost::edge_reverse, plain)[e2] = e1;
        boost::get(boost::edge_capacity, plain)[e1] = c_uv;
        boost::get(boost::edge_capacity, plain)[e2] = c_vu;
    };
    for (size_t u = 0; u < n; ++u) {
        add(n, u, g.inq_source_capacity(int(u)), 0.0);
        add(u, n + 1, g.inq_sink_capacity(int(u)), 0.0);
    }
    for (const GraphMaxFlow::EdgePair& p : g.inq_edge_pairs())
        add(size_t(p.u), size_t(p.v), p.c_uv, p.c_vu);
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::boykov_kolmogorov_max_flow(plain, n, n + 1));
}

void BM_CrfExpansion(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        CrfSegmentator::Rows w;
        std::vector<int> labels;
        s.model->calc_contrast_spx_weights(w, s.costs, s.neighbours);
        s.model->alpha_expansion(labels, s.costs, s.neighbours, w);
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["moves"] = double(CrfSegmentator::s_inq_last_no_moves());
    state.counters["contrast_weight"] = s.model->contrastWeight;
}

void BM_CrfInferenceFromRows(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        CrfSegmentator::Rows costs;
        std::vector<int> labels;
        s.model->unary_costs(costs, s.rows);
        s.model->infer_spx_labels(labels, costs, s.neighbours);
        benchmark::DoNotOptimize(labels.data());
    }
}

void BM_CrfWholeInference(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        std::vector<int> labels;
        s.model->infer_spx_labels(labels, *s.extractor, s.labels, s.boxes);
        benchmark::DoNotOptimize(labels.data());
    }
}


void BM_RegionFeatureRows(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        std::vector<std::vector<float>> rows;
        extract_spx_features(rows, *s.extractor, s.labels, s.boxes);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["length"] = double(s.extractor->get_region_features_length());
}

void BM_RegionFeaturesOneByOne(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        std::vector<std::vector<float>> rows(s.boxes.size());
        for (size_t i = 0; i < s.boxes.size(); ++i)
            s.extractor->get_region_feature_vec(rows[i], s.labels, int(i), s.boxes[i]);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_SortedNeighbours(benchmark::State& state)
{
    const Team team(state);
    const Scene* found = scene(state);
    if (!found)
        return;
    const Scene& s = *found;
    for (auto _ : state) {
        CrfSegmentator::Neighbours neighbours;
        CrfSegmentator::s_sorted_neighbours(neighbours, s.labels, s.boxes.size());
        benchmark::DoNotOptimize(neighbours.data());
    }
}

}  // namespace

BENCHMARK(BM_CrfMove)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrfMoveSolveOnly)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostPlainMove)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrfExpansion)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrfInferenceFromRows)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrfWholeInference)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionFeatureRows)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionFeaturesOneByOne)->ArgNames({"threads", "cfg"})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedNeighbours)->ArgNames({"threads", "cfg"})->Args({1, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
