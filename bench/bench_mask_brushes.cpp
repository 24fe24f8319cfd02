// The mask brushes on a 6000 x 4000 photograph with an 8-bit mask (colour
// level 3, 500 rows): smart dabs of radius 20, 100 and 400 with and without
// the graph cut, the cut's max-flow beside the same graph solved by Boost
// directly and one masked cv::grabCut iteration over the dab's square at
// that level; the soft maximum at radius 2, 20, 200 beside cv::dilate with
// an elliptical kernel and cv::GaussianBlur; a 4000 x 6000 flood fill beside
// cv::floodFill; the region search and a fill; the cross smart blur at
// radius 10 and height / 15 beside cv::ximgproc::guidedFilter and
// jointBilateralFilter.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ImagingCore/BrushMethodRenderer.h"
#include "ImagingCore/CrossSmartBlurInternal.h"
#include "ImagingCore/GridMaxFlow.h"
#include "ImagingCore/SoftMaxInternalTyped.h"
#include "ImagingCore/ZGeneralPixelMapFiller.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/ImagingCore/RecordingGridMaxFlow.h"

namespace {

const int k_w = 6000, k_h = 4000;

// Blobs of colour over gradients, with a little noise.
void draw_photo(ZGeneralPixelMap* p)
{
    // The fixed seed gives the same noise in each run, so timings on the photograph stay
    // comparable.
    std::uint32_t s = 12345;
    for (int y = 0; y < p->inq_height(); ++y) {
        unsigned char* row = p->inq_row(y);
        for (int x = 0; x < p->inq_width(); ++x) {
            s = s * 1103515245u + 12345u;
            // The top four bits of the generator give noise from 0 to 15. A blob's brightest value
            // is therefore 200 + 15 = 215, which fits a byte, while the gradients wrap at 256
            // through the mask.
            const unsigned n = s >> 28;
            // Cells of 300 x 200 pixels are blobs where column plus row is divisible by 3, which
            // gives diagonal chains of blobs: cells (0, 0), (1, 2) and (2, 1) are among them.
            const bool blob = ((x / 300) + (y / 200)) % 3 == 0;
            row[4 * x + 0] = static_cast<unsigned char>(blob ? 200 + n : (x / 7 + n) & 255);
            row[4 * x + 1] = static_cast<unsigned char>(blob ? 150 + n : (y / 5 + n) & 255);
            row[4 * x + 2] = static_cast<unsigned char>(blob ? 120 + n : ((x + y) / 11 + n) & 255);
            row[4 * x + 3] = 255;
        }
    }
}

// The matrix is a header over the map's own memory: nothing is copied, writes go straight into the
// map, and the map must outlive it. Passing the bytes per row as the step keeps this right for
// rows with padding.
cv::Mat as_mat(ZGeneralPixelMap* m, int type)
{
    return cv::Mat(m->inq_height(), m->inq_width(), type, m->inq_data(), static_cast<size_t>(m->inq_bytes_per_row()));
}

using KeepingFlow = imagingtest::RecordingGridMaxFlow;

// The photograph, masks and renderer shared by most benchmarks here. The renderer and the mip map
// are given pointers to the members declared above them, so the declaration order matters: the
// maps are built first and destroyed last.
struct Scene
{
    ZGeneralPixelMap photo{k_w, k_h, zpf_bgra8};
    ZGeneralPixelMap mask{k_w, k_h, zpf_y8};
    ZGeneralPixelMap original{k_w, k_h, zpf_y8};
    std::unique_ptr<ZMipMap> mip;
    std::unique_ptr<BrushMethodRenderer> renderer;
    // Does not own the graph: the renderer receives the unique_ptr through set_graph, so this
    // pointer is good just as long as the renderer keeps that graph.
    KeepingFlow* flow = nullptr;

    Scene()
    {
        draw_photo(&photo);
        mask.clear();
        original.clear();
        mip = std::make_unique<ZMipMap>(&photo, true, false);
        renderer = std::make_unique<BrushMethodRenderer>(&mask, &original, mip.get());
        auto keeping = std::make_unique<KeepingFlow>();
        flow = keeping.get();
        renderer->set_graph(std::move(keeping));
    }
    // Puts one dab at the centre of the photograph. The mask is not cleared first, so repeated
    // calls paint over what earlier ones left.
    void dab(int radius, bool cut)
    {
        ZIntRect unused, dirty;
        // The radius is divided by 1.2 in floating point before it is passed on: a radius of 400
        // becomes about 333.3.
        renderer->set_params(radius / 1.2, 0.3, 1.0, true, cut, unused);
        renderer->set_value(1);
        renderer->draw_brush_stroke(3000, 2000, dirty, true, nullptr);
    }
};

// One instance serves all benchmarks that call this, so what one of them leaves in the mask, the
// original or the renderer is what the next one starts from.
Scene& scene()
{
    static Scene s;
    return s;
}

// The cut's graph of a first dab of the given radius on the clear mask,
// kept per radius, so that both solvers are timed on one and the same graph
// (a later dab sees the mask and stroke history the earlier ones left).
const KeepingFlow& cut_graph(int radius)
{
    static std::map<int, std::unique_ptr<KeepingFlow>> graphs;
    // operator[] inserts an empty pointer for a new radius, and the dab below is run just in that
    // case. Later calls return the stored graph, and references to it stay valid because entries
    // are not erased.
    std::unique_ptr<KeepingFlow>& kept = graphs[radius];
    if (!kept) {
        Scene& s = scene();
        // The dab must start from empty masks to give the same graph whatever ran before. This
        // also wipes what other benchmarks painted in the shared scene.
        s.mask.clear();
        s.original.clear();
        // A local renderer is used so that the shared one keeps its own stroke history and graph;
        // it still paints into the shared masks.
        BrushMethodRenderer renderer(&s.mask, &s.original, s.mip.get());
        auto keeping = std::make_unique<KeepingFlow>();
        // The pointer has to be taken before the move, which leaves keeping empty.
        KeepingFlow* flow = keeping.get();
        renderer.set_graph(std::move(keeping));
        ZIntRect unused, dirty;
        renderer.set_params(radius / 1.2, 0.3, 1.0, true, true, unused);
        renderer.set_value(1);
        renderer.draw_brush_stroke(3000, 2000, dirty, true, nullptr);
        // The recording belongs to the local renderer and goes away with it at the end of this
        // block, so its size and capacities are copied into an object the map owns.
        kept = std::make_unique<KeepingFlow>();
        kept->w = flow->w;
        kept->h = flow->h;
        kept->arcs = flow->arcs;
        kept->source = flow->source;
        kept->sink = flow->sink;
        // The recording dab painted into the shared masks, so they are cleared again for whoever
        // uses the scene next.
        s.mask.clear();
        s.original.clear();
    }
    return *kept;
}

void BM_SmartDab(benchmark::State& state)
{
    Scene& s = scene();
    const int radius = static_cast<int>(state.range(0));
    const bool cut = state.range(1) != 0;
    for (auto _ : state) {
        s.dab(radius, cut);
        // Tells the compiler that memory may be read here, so the writes into the mask cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmartDab)->ArgsProduct({{20, 100, 400}, {0, 1}})->Unit(benchmark::kMillisecond);

// The cut's max-flow alone: ours (capacities reset and set, then solved)
// beside the same graph laid out once in Boost and solved there directly.
void BM_CutMaxFlow(benchmark::State& state)
{
    // Fetched before the loop, so the dab that records the graph is not timed.
    const KeepingFlow& k = cut_graph(static_cast<int>(state.range(0)));
    GridMaxFlow flow;
    std::int64_t value = 0;
    for (auto _ : state) {
        // Set-up is repeated in each iteration and is part of the time. The runs with second
        // argument 0 measure it alone, so the cost of solving is the difference between the two.
        flow.init(k.w, k.h);
        for (int n = 0; n < k.w * k.h; ++n) {
            flow.set_terminal_arc_cap(n, k.source[static_cast<size_t>(n)], k.sink[static_cast<size_t>(n)]);
            // Node n keeps its eight directions at n * 8 + a: direction 3 of node 10 is entry 83.
            // Negative entries are skipped, so those arcs stay as init left them.
            for (int a = 0; a < 8; ++a)
                if (k.arcs[static_cast<size_t>(n * 8 + a)] >= 0)
                    flow.set_arc_cap(n, a, k.arcs[static_cast<size_t>(n * 8 + a)]);
        }
        if (state.range(1))
            benchmark::DoNotOptimize(value = flow.find_max_flow());
    }
    state.counters["nodes"] = k.w * k.h;
    if (state.range(1))
        state.counters["flow"] = static_cast<double>(value);
}
// Second argument 0: the capacities only, without solving.
BENCHMARK(BM_CutMaxFlow)->ArgsProduct({{20, 100, 400}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_CutBoostDirect(benchmark::State& state)
{
    // The graph type below carries what Boost's algorithm needs: colour, distance and predecessor
    // on the vertices, and capacity, residual capacity and reverse edge on the edges.
    const KeepingFlow& k = cut_graph(static_cast<int>(state.range(0)));
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using G = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long,
                                        boost::property<boost::vertex_predecessor_t, Traits::edge_descriptor>>>,
        boost::property<boost::edge_capacity_t, std::int64_t,
                        boost::property<boost::edge_residual_capacity_t, std::int64_t,
                                        boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
    const int n = k.w * k.h;
    // Grid nodes take 0 to n - 1, the source is n and the sink is n + 1.
    G g(static_cast<size_t>(n) + 2);
    auto cap = boost::get(boost::edge_capacity, g);
    auto rev = boost::get(boost::edge_reverse, g);
    // Remembers an edge with its capacity, so that the loop can write the capacities again without
    // laying out the graph anew.
    struct Slot { Traits::edge_descriptor e; std::int64_t c; };
    std::vector<Slot> slots;
    // Adds both directions of a connection and makes them each other's reverse. The algorithm
    // needs a reverse for each edge, even where its capacity is 0, as on the terminal edges.
    auto add = [&](int u, int v, std::int64_t c, std::int64_t back) {
        auto e1 = boost::add_edge(static_cast<size_t>(u), static_cast<size_t>(v), g).first;
        auto e2 = boost::add_edge(static_cast<size_t>(v), static_cast<size_t>(u), g).first;
        rev[e1] = e2;
        rev[e2] = e1;
        slots.push_back({e1, c});
        slots.push_back({e2, back});
    };
    // The offsets are ordered so that direction 7 - a is the opposite of a: 1 is (0, -1) and 6 is
    // (0, 1). The lookup of the back capacity below depends on this order.
    const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int i = 0; i < n; ++i) {
        const std::int64_t s0 = k.source[static_cast<size_t>(i)], t0 = k.sink[static_cast<size_t>(i)];
        // What source and sink have in common can flow straight through the node, so it is taken
        // out here and added to the result at the end. With 7 from the source and 3 to the sink,
        // base is 3 and the edges get 4 and 0.
        const std::int64_t base = std::min(s0, t0);
        add(n, i, s0 - base, 0);
        add(i, n + 1, t0 - base, 0);
        const int x = i % k.w, y = i / k.w;
        for (int a = 0; a < 8; ++a) {
            const int nx = x + dx[a], ny = y + dy[a];
            const int nb = ny * k.w + nx;
            // Skips neighbours outside the grid, and those with a smaller index, because that pair
            // was added when the other node was visited. Without the index test neighbours would
            // be linked twice and their capacity doubled.
            if (nx < 0 || ny < 0 || nx >= k.w || ny >= k.h || nb < i)
                continue;
            // The back capacity is the neighbour's own arc in the opposite direction. Negative
            // entries become 0, which leaves an edge that carries nothing.
            add(i, nb, std::max(0, k.arcs[static_cast<size_t>(i * 8 + a)]), std::max(0, k.arcs[static_cast<size_t>(nb * 8 + 7 - a)]));
        }
    }
    std::int64_t value = 0;
    for (auto _ : state) {
        for (const Slot& sl : slots)
            cap[sl.e] = sl.c;
        // The call fills the residual capacities from the capacities before it searches, so the
        // same graph can be solved repeatedly.
        benchmark::DoNotOptimize(value = boost::boykov_kolmogorov_max_flow(g, static_cast<size_t>(n), static_cast<size_t>(n + 1)));
    }
    // The same value as the grid's: the terminal pairs' common part added back.
    for (int i = 0; i < n; ++i)
        value += std::min<std::int64_t>(k.source[static_cast<size_t>(i)], k.sink[static_cast<size_t>(i)]);
    state.counters["flow"] = static_cast<double>(value);
}
BENCHMARK(BM_CutBoostDirect)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// One masked grabCut iteration over the dab's square at the colour level.
void BM_GrabCutIteration(benchmark::State& state)
{
    Scene& s = scene();
    const int radius = static_cast<int>(state.range(0));
    const int L = s.renderer->inq_colour_level();
    ZGeneralPixelMap* level = s.mip->inq_pixmap_non_const(L);
    cv::Mat bgra = as_mat(level, CV_8UC4), bgr;
    // Coordinates halve with each level. At level 3, radius 400 becomes r = 50 around (375, 250),
    // a square of 101 x 101; radius 20 gives r = 2, the lower limit, and a square of 5 x 5.
    const int r = std::max(2, radius >> L), cx = 3000 >> L, cy = 2000 >> L;
    const cv::Rect box(cx - r, cy - r, 2 * r + 1, 2 * r + 1);
    // grabCut accepts just 8-bit images with three channels, so the alpha channel is dropped,
    // outside the timing.
    cv::cvtColor(bgra(box), bgr, cv::COLOR_BGRA2BGR);
    for (auto _ : state) {
        // grabCut writes its result into the mask and its models into bgd and fgd, so all three
        // start afresh in each iteration.
        cv::Mat mask(bgr.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD)), bgd, fgd;
        // A disc of a third of the radius is certain foreground (16 pixels for r = 50, at least
        // 1), the one-pixel frame is certain background and the rest is probably background. Both
        // classes need samples for the colour models to be built.
        cv::circle(mask, cv::Point(r, r), std::max(1, r / 3), cv::Scalar(cv::GC_FGD), -1);
        cv::rectangle(mask, cv::Rect(0, 0, mask.cols, mask.rows), cv::Scalar(cv::GC_BGD), 1);
        cv::grabCut(bgr, mask, cv::Rect(), bgd, fgd, 1, cv::GC_INIT_WITH_MASK);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(BM_GrabCutIteration)->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Soft maximum on a 1500 x 1000 mask of blobs.
struct SoftScene
{
    ZGeneralPixelMap src{1500, 1000, zpf_y8}, dst{1500, 1000, zpf_y8};
    SoftScene()
    {
        // The discs are drawn through this header straight into src. It is cleared first, so the
        // result does not depend on what the map held before.
        cv::Mat m = as_mat(&src, CV_8U);
        m.setTo(0);
        cv::RNG rng(3);
        for (int i = 0; i < 60; ++i)
            cv::circle(m, cv::Point(rng.uniform(0, 1500), rng.uniform(0, 1000)), rng.uniform(5, 60), cv::Scalar(255), -1);
    }
};
SoftScene& soft_scene()
{
    static SoftScene s;
    return s;
}

void BM_SoftMax(benchmark::State& state)
{
    SoftScene& s = soft_scene();
    // Built once, so any preparation in the constructor is not part of the time.
    SoftMaxInternalTyped<unsigned char> op(1, static_cast<float>(state.range(0)));
    for (auto _ : state)
        op.soft_max(&s.src, s.src.inq_irect(), &s.dst, ZIntVector2(0, 0), -1);
}
BENCHMARK(BM_SoftMax)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CvDilateEllipse(benchmark::State& state)
{
    SoftScene& s = soft_scene();
    const int r = static_cast<int>(state.range(0));
    // The kernel's side is 2r + 1, so radius 200 means 401 x 401.
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
    cv::Mat src = as_mat(&s.src, CV_8U), dst;
    for (auto _ : state)
        cv::dilate(src, dst, k);
}
BENCHMARK(BM_CvDilateEllipse)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CvGaussianBlur(benchmark::State& state)
{
    SoftScene& s = soft_scene();
    cv::Mat src = as_mat(&s.src, CV_8U), dst;
    // A kernel size of (0, 0) makes OpenCV derive it from sigma, for bytes about three sigma to
    // either side: sigma 2 gives 13 x 13.
    for (auto _ : state)
        cv::GaussianBlur(src, dst, cv::Size(0, 0), static_cast<double>(state.range(0)));
}
BENCHMARK(BM_CvGaussianBlur)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// Flood fill of a 4000 x 6000 mask of large blobs.
struct FillScene
{
    // cv::Mat takes rows before columns, so this is 4000 wide and 6000 high, matching the map that
    // BM_FloodFill creates with the width first.
    cv::Mat blobs{6000, 4000, CV_8U, cv::Scalar(0)};
    FillScene()
    {
        // Centres stay at least 300 pixels from the left and top borders and radii stay below 280,
        // so pixel (0, 0), the seed of both fills, is background.
        cv::RNG rng(5);
        for (int i = 0; i < 60; ++i)
            cv::circle(blobs, cv::Point(rng.uniform(300, 3700), rng.uniform(300, 5700)), rng.uniform(20, 280), cv::Scalar(9), -1);
    }
};
FillScene& fill_scene()
{
    static FillScene s;
    return s;
}

void BM_FloodFill(benchmark::State& state)
{
    FillScene& s = fill_scene();
    ZGeneralPixelMap map(4000, 6000, zpf_y8);
    cv::Mat m = as_mat(&map, CV_8U);
    for (auto _ : state) {
        state.PauseTiming();
        // Filling changes the map, so the blobs are restored untimed before each fill. Size and
        // type match, so copyTo writes into the map's memory instead of giving m a buffer of its
        // own.
        s.blobs.copyTo(m);
        state.ResumeTiming();
        // The last argument is the seed's old value, read from the untouched blobs, where it is 0.
        ZGeneralPixelMapFiller::fill(&map, 0, 0, 255, s.blobs.at<unsigned char>(0, 0));
    }
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond);

void BM_CvFloodFill(benchmark::State& state)
{
    FillScene& s = fill_scene();
    cv::Mat m;
    for (auto _ : state) {
        state.PauseTiming();
        s.blobs.copyTo(m);
        state.ResumeTiming();
        // floodFill returns the number of pixels it repainted; 4 selects neighbours that share an
        // edge.
        state.counters["pixels"] = cv::floodFill(m, cv::Point(0, 0), 255, nullptr, 0, 0, 4);
    }
}
BENCHMARK(BM_CvFloodFill)->Unit(benchmark::kMillisecond);

// Region search and one committed fill on the photograph's mask with holes.
void BM_CalcPartitions(benchmark::State& state)
{
    Scene& s = scene();
    // Writes into the shared mask: 255 everywhere except two discs of 0. Their centres are about
    // 3160 pixels apart and their radii add up to 1400, so they do not touch.
    cv::Mat m = as_mat(&s.mask, CV_8U);
    m.setTo(255);
    cv::circle(m, cv::Point(1500, 1500), 600, cv::Scalar(0), -1);
    cv::circle(m, cv::Point(4500, 2500), 800, cv::Scalar(0), -1);
    as_mat(&s.original, CV_8U).setTo(255);
    // The destination is a temporary header of the same size and type, so the copy lands in the
    // original map, which ends up equal to the mask.
    m.copyTo(as_mat(&s.original, CV_8U));
    s.renderer->set_value(1);
    for (auto _ : state)
        s.renderer->calc_partitions();
    state.counters["partitions"] = s.renderer->inq_no_partitions();
}
BENCHMARK(BM_CalcPartitions)->Unit(benchmark::kMillisecond);

void BM_FillRegion(benchmark::State& state)
{
    // Works on the partitions BM_CalcPartitions left in the shared renderer. Benchmarks run in the
    // order they are registered, so this one has to stay behind it.
    Scene& s = scene();
    for (auto _ : state) {
        // The fill is taken back in the same iteration, so fills do not pile up; the time covers
        // both calls.
        s.renderer->fill_region(0, false);
        s.renderer->remove_last_fill();
    }
}
BENCHMARK(BM_FillRegion)->Unit(benchmark::kMillisecond);

// The cross smart blur of the BGRA photograph guided by itself.
void BM_CrossSmartBlur(benchmark::State& state)
{
    Scene& s = scene();
    ZGeneralPixelMap out(k_w, k_h, zpf_bgra8);
    for (auto _ : state)
        simple_cross_smart_blur(&out, &s.photo, &s.photo, static_cast<int>(state.range(0)), 0.5, 30.0);
}
// k_h / 15 is an integer division and gives radius 266. The iteration count is fixed at 2, which
// keeps the library from choosing its own.
BENCHMARK(BM_CrossSmartBlur)->Arg(10)->Arg(k_h / 15)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CvGuidedFilter(benchmark::State& state)
{
    Scene& s = scene();
    cv::Mat src = as_mat(&s.photo, CV_8UC4), bgr, dst;
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
    // The filter's eps is on the scale of a variance, hence the square: 30 * 30 = 900.
    for (auto _ : state)
        cv::ximgproc::guidedFilter(bgr, bgr, dst, static_cast<int>(state.range(0)), 30.0 * 30.0);
}
BENCHMARK(BM_CvGuidedFilter)->Arg(10)->Arg(k_h / 15)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CvJointBilateral(benchmark::State& state)
{
    Scene& s = scene();
    cv::Mat src = as_mat(&s.photo, CV_8UC4), bgr, dst;
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
    // The diameter is 2 * 10 + 1 = 21, with the radius itself as the spatial sigma.
    for (auto _ : state)
        cv::ximgproc::jointBilateralFilter(bgr, bgr, dst, 2 * static_cast<int>(state.range(0)) + 1, 30.0,
                                           static_cast<double>(state.range(0)));
}
BENCHMARK(BM_CvJointBilateral)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
