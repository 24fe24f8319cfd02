// The face shape model on two models: the synthetic frontal face of its
// tests (about 150 points, 96 or 1024 training shapes) and the generated
// female model of the data folder (its own training shapes, and 1024 made
// by repeating them with a small deterministic jitter), its mean shape E14
// as the face. Per model: one slider step (set_params with one parameter
// changed and the warp points), the rebuild after a new base shape
// (training-shape selection, full 3-D rebuild, prediction), the
// decomposition of the rebuild's measurement matrix by compute_svd beside
// Eigen's BDCSVD, the markup completion after a set flag changed beside
// Eigen's CompleteOrthogonalDecomposition of the same reduced matrix, and
// the warp-point triangulation. The generated model's cases report an
// error when the data folder lacks it.
//
// Targets: a slider step under 1 ms, the triangulation under 5 ms; the
// decompositions within 3x of Eigen's.
#include "Beautifier/MarkupData.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "HLXVisionLib/Arrays/VSvd.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Beautifier/Shape/ShapeModelFixture.h"

#include <Eigen/Dense>
#include <Eigen/SVD>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

enum Source { synthetic_model = 0, generated_model = 1 };

// The generated female model with training shapes: 0 keeps its own, more
// repeat them with a jitter of about a pixel; null when it is not there.
std::unique_ptr<ZbData> generated(int training)
{
    const std::string path = std::string(KY_DATA_DIR) + "/data/female.zb";
    if (!std::ifstream(path).good())
        return nullptr;
    auto data = std::make_unique<ZbData>();
    try {
        data->load(ZFileLocation(path.c_str(), false), 0);
    } catch (...) {
        return nullptr;
    }
    const ZMatrix own = data->training_shapes;
    const int s = own.inq_cols();
    if (training > s && s > 0) {
        std::mt19937 rng(5);
        std::normal_distribution<double> jitter(0.0, 1.0);
        ZMatrix more(own.inq_rows(), training);
        for (int c = 0; c < training; ++c)
            for (int r = 0; r < own.inq_rows(); ++r)
                more(r, c) = own(r, c % s) + (c < s ? 0.0 : jitter(rng));
        data->training_shapes = more;
    }
    return data;
}

struct Setup {
    std::unique_ptr<ZbData> data;
    std::unique_ptr<B3ShapeModel> model;
    ZVector face;
};

// The model of a benchmark's arguments (source, training shapes); no model
// (and the benchmark told) when the generated model is missing.
Setup make(benchmark::State& state)
{
    Setup s;
    const int training = static_cast<int>(state.range(1));
    if (state.range(0) == generated_model) {
        s.data = generated(training);
        if (!s.data) {
            state.SkipWithError("the generated face model is not in the data folder");
            return s;
        }
        s.face = s.data->inq_mean_shape();
    } else {
        shapetest::ModelOptions opt;
        opt.training = training;
        s.data = shapetest::make_model(opt);
        s.face = shapetest::to_shape(shapetest::face_without({}));
    }
    state.SetLabel(std::string(state.range(0) == generated_model ? "generated" : "synthetic") + ", " +
                   std::to_string(s.data->inq_no_points()) + " points, " +
                   std::to_string(s.data->training_shapes.inq_cols()) + " training shapes");
    s.model = std::make_unique<B3ShapeModel>();
    s.model->load_shape_data1(*s.data);
    s.model->load_meshdata(*s.data);
    s.model->set_face_places_size(768, 960);
    if (state.range(0) == generated_model)
        s.model->set_image_size(768, 960);
    else
        s.model->set_image_size(1000, 800);
    s.model->set_markup_shape(s.face, false);
    s.model->set_shape_data(s.face, true);
    return s;
}

// Each model with its own training shapes, and both with 1024.
void own_training(benchmark::internal::Benchmark* b)
{
    b->Args({synthetic_model, 96})->Args({generated_model, 0});
}
void both_training_counts(benchmark::internal::Benchmark* b)
{
    own_training(b);
    b->Args({synthetic_model, 1024})->Args({generated_model, 1024});
}

void BM_FaceShapeSliderStep(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return;
    double p[25] = {};
    p[2] = 0.5;
    p[15] = 0.3;
    bool changed = false;
    s.model->set_params(false, p, changed, true, false, false);
    s.model->calc_warp_points();
    int k = 0;
    for (auto _ : state) {
        p[10] = (++k % 2) ? 0.4 : 0.6;
        s.model->set_params(false, p, changed, true, false, false);
        s.model->calc_warp_points();
        benchmark::DoNotOptimize(s.model->inq_dest_warp_points().inq_data());
    }
}
BENCHMARK(BM_FaceShapeSliderStep)->Apply(own_training)->Unit(benchmark::kMicrosecond);

void BM_FaceShapeRebuild(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return;
    double p[25] = {};
    p[2] = 0.5;
    bool changed = false;
    for (auto _ : state) {
        s.model->set_shape_data(s.face, false);
        s.model->set_params(false, p, changed, true, false, false);
        benchmark::DoNotOptimize(s.model->inq_target_shape().inq_data());
    }
}
BENCHMARK(BM_FaceShapeRebuild)->Apply(both_training_counts)->Unit(benchmark::kMillisecond);

// The rebuild's measurement matrix: 2F x P, F = selected shapes + 1 (empty
// without a model).
ZMatrix measurement(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return ZMatrix();
    const ZMatrix& t = s.data->training_shapes;
    const int training = t.inq_cols();
    const int l = std::min(training, std::max(64, training / 4));
    const int p = t.inq_rows() / 2;
    ZMatrix w(2 * (l + 1), p);
    for (int j = 0; j <= l; ++j)
        for (int i = 0; i < p; ++i) {
            const int c = j < l ? j : 0;
            w(2 * j, i) = t(2 * i, c);
            w(2 * j + 1, i) = t(2 * i + 1, c);
        }
    return w;
}

void BM_ComputeSvd(benchmark::State& state)
{
    const ZMatrix w = measurement(state);
    if (w.is_empty())
        return;
    const int m = w.inq_rows(), n = w.inq_cols();
    for (auto _ : state) {
        ZMatrix a(w), u(m, n), d(n, n), v(n, n);
        HLXVisionLib::compute_svd(&a, &u, &d, &v);
        benchmark::DoNotOptimize(d.inq_data());
    }
}
BENCHMARK(BM_ComputeSvd)->Apply(both_training_counts)->Unit(benchmark::kMillisecond);

void BM_EigenBDCSVD(benchmark::State& state)
{
    const ZMatrix w = measurement(state);
    if (w.is_empty())
        return;
    Eigen::MatrixXd e(w.inq_rows(), w.inq_cols());
    for (int r = 0; r < w.inq_rows(); ++r)
        for (int c = 0; c < w.inq_cols(); ++c)
            e(r, c) = w(r, c);
    for (auto _ : state) {
        Eigen::BDCSVD<Eigen::MatrixXd> svd(e, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}
BENCHMARK(BM_EigenBDCSVD)->Apply(both_training_counts)->Unit(benchmark::kMillisecond);

void BM_Regularise(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return;
    MarkupData& mk = *s.model->inq_markup();
    // Every other point placed; a point between them toggles.
    auto point = [&mk](int i) { return mk.find_point(mk.inq_point(i).name); };
    for (int i = 0; i < mk.inq_no_points(); i += 2)
        point(i)->set_is_set(1);
    MarkupPoint* toggled = point(3);
    int k = 0;
    for (auto _ : state) {
        // A set flag changes: the pseudo-inverse is made again.
        toggled->set_is_set((++k % 2) ? 1 : 0);
        s.model->regularise(s.model->inq_image_width(), s.model->inq_image_height());
        benchmark::DoNotOptimize(s.model->inq_shape_pseudo_inverse().inq_data());
    }
}
BENCHMARK(BM_Regularise)->Apply(own_training)->Unit(benchmark::kMillisecond);

void BM_EigenCompleteOrthogonalDecomposition(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return;
    const ZMatrix& t = s.data->training_shapes;
    // The rows of every other point, as the completion above keeps them
    // (give or take the toggled and the excluded point).
    const int n = t.inq_rows() / 2;
    Eigen::MatrixXd e((n + 1) / 2 * 2, t.inq_cols());
    for (int i = 0, r = 0; i < n; i += 2, r += 2)
        for (int c = 0; c < t.inq_cols(); ++c) {
            e(r, c) = t(2 * i, c);
            e(r + 1, c) = t(2 * i + 1, c);
        }
    for (auto _ : state) {
        Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(e);
        Eigen::MatrixXd pinv = cod.pseudoInverse();
        benchmark::DoNotOptimize(pinv.data());
    }
}
BENCHMARK(BM_EigenCompleteOrthogonalDecomposition)->Apply(own_training)->Unit(benchmark::kMillisecond);

void BM_FaceTriangulation(benchmark::State& state)
{
    Setup s = make(state);
    if (!s.model)
        return;
    double p[25] = {};
    p[15] = 1.0;
    bool changed = false;
    s.model->set_params(false, p, changed, true, false, false);
    s.model->calc_warp_points();
    for (auto _ : state) {
        const bool ok = s.model->initialise_triangles();
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_FaceTriangulation)->Apply(own_training)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
