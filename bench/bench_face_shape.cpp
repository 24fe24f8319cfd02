// The face shape model on the synthetic frontal face of its tests (about
// 150 points): one slider step (set_params with one parameter changed and
// the warp points), the rebuild after a new base shape (training-shape
// selection, full 3-D rebuild, prediction) with 96 and 1024 training
// shapes, the decomposition of the rebuild's measurement matrix by
// compute_svd beside Eigen's BDCSVD, the markup completion after a set
// flag changed beside Eigen's CompleteOrthogonalDecomposition of the same
// reduced matrix, and the warp-point triangulation.
//
// Targets: a slider step under 1 ms, the triangulation under 5 ms; the
// decompositions within 3x of Eigen's.
#include "Beautifier/MarkupData.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "HLXVisionLib/Arrays/VSvd.h"
#include "tests/Beautifier/Shape/ShapeModelFixture.h"

#include <Eigen/Dense>
#include <Eigen/SVD>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Setup {
    std::unique_ptr<ZbData> data;
    std::unique_ptr<B3ShapeModel> model;
    ZVector face;
};

Setup make(int training)
{
    Setup s;
    shapetest::ModelOptions opt;
    opt.training = training;
    s.data = shapetest::make_model(opt);
    s.model = std::make_unique<B3ShapeModel>();
    s.model->load_shape_data1(*s.data);
    s.model->load_meshdata(*s.data);
    s.model->set_face_places_size(768, 960);
    s.model->set_image_size(1000, 800);
    s.face = shapetest::to_shape(shapetest::face_without({}));
    s.model->set_markup_shape(s.face, false);
    s.model->set_shape_data(s.face, true);
    return s;
}

void BM_FaceShapeSliderStep(benchmark::State& state)
{
    Setup s = make(96);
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
BENCHMARK(BM_FaceShapeSliderStep)->Unit(benchmark::kMicrosecond);

void BM_FaceShapeRebuild(benchmark::State& state)
{
    Setup s = make(static_cast<int>(state.range(0)));
    double p[25] = {};
    p[2] = 0.5;
    bool changed = false;
    for (auto _ : state) {
        s.model->set_shape_data(s.face, false);
        s.model->set_params(false, p, changed, true, false, false);
        benchmark::DoNotOptimize(s.model->inq_target_shape().inq_data());
    }
}
BENCHMARK(BM_FaceShapeRebuild)->Arg(96)->Arg(1024)->Unit(benchmark::kMillisecond);

// The rebuild's measurement matrix: 2F x P, F = selected shapes + 1.
ZMatrix measurement(int training)
{
    Setup s = make(training);
    const int l = std::min(training, std::max(64, training / 4));
    const ZMatrix& t = s.data->training_shapes;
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
    const ZMatrix w = measurement(static_cast<int>(state.range(0)));
    const int m = w.inq_rows(), n = w.inq_cols();
    for (auto _ : state) {
        ZMatrix a(w), u(m, n), d(n, n), v(n, n);
        HLXVisionLib::compute_svd(&a, &u, &d, &v);
        benchmark::DoNotOptimize(d.inq_data());
    }
}
BENCHMARK(BM_ComputeSvd)->Arg(96)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_EigenBDCSVD(benchmark::State& state)
{
    const ZMatrix w = measurement(static_cast<int>(state.range(0)));
    Eigen::MatrixXd e(w.inq_rows(), w.inq_cols());
    for (int r = 0; r < w.inq_rows(); ++r)
        for (int c = 0; c < w.inq_cols(); ++c)
            e(r, c) = w(r, c);
    for (auto _ : state) {
        Eigen::BDCSVD<Eigen::MatrixXd> svd(e, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}
BENCHMARK(BM_EigenBDCSVD)->Arg(96)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Regularise(benchmark::State& state)
{
    Setup s = make(96);
    MarkupData& mk = *s.model->inq_markup();
    const auto face = shapetest::face_without({});
    // Every other point placed.
    for (size_t i = 0; i < face.size(); i += 2)
        mk.find_point(ZString(shapetest::pname(face[i].name).c_str()))->set_is_set(1);
    MarkupPoint* toggled = mk.find_point(ZString("##00394"));
    int k = 0;
    for (auto _ : state) {
        // A set flag changes: the pseudo-inverse is made again.
        toggled->set_is_set((++k % 2) ? 1 : 0);
        s.model->regularise(1000, 800);
        benchmark::DoNotOptimize(s.model->inq_shape_pseudo_inverse().inq_data());
    }
}
BENCHMARK(BM_Regularise)->Unit(benchmark::kMillisecond);

void BM_EigenCompleteOrthogonalDecomposition(benchmark::State& state)
{
    Setup s = make(96);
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
BENCHMARK(BM_EigenCompleteOrthogonalDecomposition)->Unit(benchmark::kMillisecond);

void BM_FaceTriangulation(benchmark::State& state)
{
    Setup s = make(96);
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
BENCHMARK(BM_FaceTriangulation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
