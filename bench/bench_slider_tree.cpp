// The slider tree's share of one slider move, on the whole named set
// configured over a full 648-element shape vector (the fixture of the
// slider tests). The warp that follows a move is not part of it.
//
// BM_SliderMoveSlim: "slim" moves the shape (one projection and one axpy),
// then update_slider_from_shape_vector runs over the whole tree (one
// projection per curve slider, the skeleton sliders' bone vectors, the
// compound's components).
// BM_SliderMoveBuilt: the compound "built" moves the shape (two proposals
// and a ternary search of 34 cost evaluations, each a shape step and a
// re-read of both components), then the same update over the tree.
// Beside each, BM_EigenSlim and BM_EigenBuilt: plain Eigen loops of the
// same dot products and axpys over the same vector length.
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "tests/Source/Sliders/SliderTrees.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;

namespace {

const int vector_length = 648;
// Curve projections in one update of the whole tree: 44 curve sliders and
// the compound's curve component.
const int tree_curve_projections = 45;
// Skeleton projections (30 bone coordinates): the two skeleton sliders and
// the compound's skeleton component.
const int tree_skeleton_projections = 3;
const int built_cost_evaluations = 34;

void update_tree(benchmark::State& state, const char* name)
{
    std::unique_ptr<KYBodySliderBase> root = slidertest::full_tree(nullptr);
    KYBodySliderBase* slider = root->inq_slider(VString(name));
    const VArray shape = slidertest::full_shape();
    double value = 0.3;
    for (auto _ : state) {
        const VArray moved = slider->update_shape_vector_from_slider(shape, value);
        root->update_slider_from_shape_vector(moved);
        benchmark::DoNotOptimize(root->inq_slider_value());
        value = value > 0.8 ? 0.3 : value + 0.01;
    }
}

void BM_SliderMoveSlim(benchmark::State& state)
{
    update_tree(state, "slim");
}
BENCHMARK(BM_SliderMoveSlim)->Unit(benchmark::kMicrosecond);

void BM_SliderMoveBuilt(benchmark::State& state)
{
    update_tree(state, "built");
}
BENCHMARK(BM_SliderMoveBuilt)->Unit(benchmark::kMicrosecond);

struct EigenTree {
    EigenTree()
    {
        s = Eigen::VectorXd::LinSpaced(vector_length, 0.0, 1.0);
        for (int k = 0; k < tree_curve_projections; ++k) {
            o.push_back(Eigen::VectorXd::Constant(vector_length, 0.01 * k));
            a.push_back(Eigen::VectorXd::LinSpaced(vector_length, -1.0, 0.1 * k));
        }
        for (int k = 0; k < tree_skeleton_projections; ++k) {
            bo.push_back(Eigen::VectorXd::Constant(30, 0.5 * k));
            bd.push_back(Eigen::VectorXd::LinSpaced(30, 0.0, 1.0 + k));
        }
    }
    // One update of the tree: every projection.
    double update(const Eigen::VectorXd& v) const
    {
        double sum = 0.0;
        for (int k = 0; k < tree_curve_projections; ++k)
            sum += (v - o[k]).dot(a[k]) / a[k].squaredNorm();
        for (int k = 0; k < tree_skeleton_projections; ++k) {
            const Eigen::VectorXd e = v.head(32).tail(30) - v.head(30);
            sum += (e - bo[k]).dot(bd[k]) / bd[k].squaredNorm();
        }
        return sum;
    }
    Eigen::VectorXd s;
    std::vector<Eigen::VectorXd> o, a, bo, bd;
};

void BM_EigenSlim(benchmark::State& state)
{
    const EigenTree t;
    double value = 0.3;
    for (auto _ : state) {
        const double t0 = (t.s - t.o[0]).dot(t.a[0]) / t.a[0].squaredNorm();
        const Eigen::VectorXd moved = t.s + t.a[0] * (value - t0);
        benchmark::DoNotOptimize(t.update(moved));
        value = value > 0.8 ? 0.3 : value + 0.01;
    }
}
BENCHMARK(BM_EigenSlim)->Unit(benchmark::kMicrosecond);

void BM_EigenBuilt(benchmark::State& state)
{
    const EigenTree t;
    double value = 0.3;
    for (auto _ : state) {
        // Two proposals and their mean.
        const double t0 = (t.s - t.o[1]).dot(t.a[1]) / t.a[1].squaredNorm();
        const Eigen::VectorXd p0 = t.s + t.a[1] * (value - t0);
        const Eigen::VectorXd p1 = t.s + t.a[2] * value;
        const Eigen::VectorXd direction = 0.5 * (p0 + p1) - t.s;
        double best = 0.0;
        for (int i = 0; i < built_cost_evaluations; ++i) {
            const Eigen::VectorXd v = t.s + direction * (0.2 + 0.1 * i);
            best += (v - t.o[1]).dot(t.a[1]) / t.a[1].squaredNorm();
            const Eigen::VectorXd e = v.head(32).tail(30) - v.head(30);
            best += (e - t.bo[0]).dot(t.bd[0]);
        }
        const Eigen::VectorXd moved = t.s + direction * best * 1e-9;
        benchmark::DoNotOptimize(t.update(moved));
        value = value > 0.8 ? 0.3 : value + 0.01;
    }
}
BENCHMARK(BM_EigenBuilt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
