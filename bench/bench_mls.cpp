// The affine moving-least-squares warp as a joint drag uses it: with the
// tables built, each step sets new output control points and asks for the
// moved mesh. Beside it, Eigen's dense product of the same cached table
// with the n_ctrl x 2 handle matrix, the least such a step can cost. Then
// the preprocessing that runs when a drag starts, at alpha 1 and 1.5.
// Arguments: mesh points, handles, threads. On a machine that other work
// keeps busy, OMP_WAIT_POLICY=PASSIVE keeps OpenMP's spinning workers from
// standing in each other's way.
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Bounds both coordinates of mesh points and handles. A handle moves by a normal draw with
// standard deviation 4 on each axis, about 0.4 percent of this side.
const double side = 1000.0;

// One set of input handles with two sets of moved ones, matched by index: out_a[j] and out_b[j]
// both belong to in[j]. With two targets the timed loops can change the output at each step while
// the input stays fixed.
struct Scene {
    std::vector<VPoint2D> mesh, in, out_a, out_b;
};

Scene make_scene(size_t n_mesh, size_t n_ctrl)
{
    // The fixed seed gives the drag and the Eigen product the same scene for the same sizes. The
    // order in which the two u(rng) arguments are evaluated is left to the compiler, so scenes can
    // differ between builds.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, side);
    std::normal_distribution<double> drag(0.0, 4.0);
    Scene s;
    for (size_t i = 0; i < n_mesh; ++i)
        s.mesh.emplace_back(u(rng), u(rng));
    for (size_t j = 0; j < n_ctrl; ++j) {
        const VPoint2D p(u(rng), u(rng));
        s.in.push_back(p);
        s.out_a.emplace_back(p.x + drag(rng), p.y + drag(rng));
        s.out_b.emplace_back(p.x + drag(rng), p.y + drag(rng));
    }
    return s;
}

// Only hands over points and alpha. A caller that wants the tables built outside its timing must
// ask for them before its loop.
void prepare(VTransform2DMLSAff& t, const Scene& s, double alpha)
{
    t.set_input_mesh_points(s.mesh, VRect());
    t.set_input_control_points(s.in);
    t.set_output_control_points(s.out_a);
    t.set_alpha(alpha);
}

class Threads
{
public:
    // The earlier count has to be read in the initialiser, ahead of the body, or the destructor
    // would put back n itself.
    explicit Threads(int n) : before(omp_get_max_threads())
    {
        omp_set_num_threads(n);
        Eigen::setNbThreads(n);
    }
    ~Threads()
    {
        omp_set_num_threads(before);
        Eigen::setNbThreads(before);
    }

private:
    int before;
};

void BM_MLSAffineDrag(benchmark::State& state)
{
    const Scene s = make_scene(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    Threads threads(static_cast<int>(state.range(2)));
    VTransform2DMLSAff t;
    prepare(t, s, 1.0);
    // An untimed first request, so that building the tables does not fall into the first
    // iteration.
    benchmark::DoNotOptimize(t.inq_output_mesh_points());
    bool flip = false;
    for (auto _ : state) {
        // flip turns true at the first step, so the order is out_b, out_a, out_b. Since prepare
        // left out_a in place, each step, the first included, brings points that differ from the
        // current ones.
        t.set_output_control_points((flip = !flip) ? s.out_b : s.out_a);
        std::vector<VPoint2D> moved = t.inq_output_mesh_points();
        benchmark::DoNotOptimize(moved.data());
    }
    if (!t.inq_preprocessed())
        state.SkipWithError("the tables were rebuilt during the drag");
    // An item is one pair of mesh point and handle: 2000 points with 100 handles count as 200,000
    // items a step.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_EigenTableProduct(benchmark::State& state)
{
    const Scene s = make_scene(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    Threads threads(static_cast<int>(state.range(2)));
    VTransform2DMLSAff t;
    prepare(t, s, 1.0);
    t.inq_output_mesh_points();
    const VArray table = t.inq_coefficients();
    using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The map borrows the table's memory, so table must stay alive and keep its size through the
    // loop. It needs one column per handle to be multiplied by qa or qb.
    const Eigen::Map<const RowMajor> c(table.inq_data_ptr(), table.inq_no_rows(), table.inq_no_cols());
    Eigen::Matrix<double, Eigen::Dynamic, 2> qa(s.in.size(), 2), qb(s.in.size(), 2);
    for (size_t j = 0; j < s.in.size(); ++j) {
        qa.row(j) << s.out_a[j].x, s.out_a[j].y;
        qb.row(j) << s.out_b[j].x, s.out_b[j].y;
    }
    Eigen::Matrix<double, Eigen::Dynamic, 2> out(c.rows(), 2);
    bool flip = false;
    for (auto _ : state) {
        // noalias lets Eigen write straight into out without a temporary, which is allowed because
        // out shares no memory with the factors.
        out.noalias() = c * ((flip = !flip) ? qb : qa);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_MLSAffinePreprocess(benchmark::State& state)
{
    const Scene s = make_scene(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    Threads threads(static_cast<int>(state.range(2)));
    // Benchmark arguments are integers, so alpha comes in tenths: 15 gives 1.5, and 10 gives
    // exactly 1.0, which the comparison for the label relies on.
    const double alpha = state.range(3) / 10.0;
    VTransform2DMLSAff t;
    prepare(t, s, alpha);
    t.preprocess();
    for (auto _ : state) {
        t.set_input_control_points(s.in);
        benchmark::DoNotOptimize(t.preprocess());
    }
    state.SetLabel(alpha == 1.0 ? "alpha 1" : "alpha 1.5");
}

void drag_sizes(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 8}) {
        b->Args({2000, 100, threads});
        b->Args({2000, 400, threads});
        b->Args({10000, 100, threads});
        b->Args({10000, 400, threads});
        b->Args({40000, 300, threads});
    }
}

}  // namespace

// Wall-clock time is used because the main thread's CPU time would leave out the work of the other
// OpenMP threads.
BENCHMARK(BM_MLSAffineDrag)->Apply(drag_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EigenTableProduct)->Apply(drag_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MLSAffinePreprocess)
    ->Args({10000, 400, 1, 10})
    ->Args({10000, 400, 1, 15})
    ->Args({10000, 400, 8, 10})
    ->Args({10000, 400, 8, 15})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
