// One fit per shape prior kind: 16-point shapes (noisy ellipses, 300 for
// training) and 16 maps of three estimates each (the truth and two decoys),
// from the empty prior's maxima through the continuous multi-start fits
// (independent, factor, PPCA, closest-examples) to the discrete ones
// (chain, triangulated, clustered chain). No peer library fits shape
// priors; the figures are reported as they are.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Models/VShapeClusteredChain.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"

#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace HLXVisionLib;

namespace {

constexpr unsigned int P = 16;

VPoint2DVec ellipse(VPseudoRandGen* g, double cx, double cy)
{
    const double a = 40 + 8 * g->uniform(), b = 25 + 8 * g->uniform(), t = 0.3 * (g->uniform() - 0.5);
    VPoint2DVec s;
    for (unsigned int k = 0; k < P; ++k) {
        const double u = 2 * M_PI * k / P;
        const double x = a * std::cos(u) + g->uniform(), y = b * std::sin(u) + g->uniform();
        s.push_back(VPoint2D(cx + x * std::cos(t) - y * std::sin(t), cy + x * std::sin(t) + y * std::cos(t), true));
    }
    return s;
}

struct Scene {
    std::vector<VPoint2DVec> train;
    std::vector<std::unique_ptr<visiontest::GaussianBumpConfidenceMap>> maps;
    std::vector<VConfidenceMapBase*> list;
    Scene()
    {
        VPseudoRandGen g(11);
        for (int i = 0; i < 300; ++i)
            train.push_back(ellipse(&g, 100, 100));
        const VPoint2DVec truth = ellipse(&g, 150, 140);
        for (unsigned int k = 0; k < P; ++k) {
            auto m = std::make_unique<visiontest::GaussianBumpConfidenceMap>();
            m->initialise(VRect(VPoint2D(150, 150, true), 300, 300, 0.0));
            m->add_estimate(truth[k].x, truth[k].y, 2.0);
            const double a = 2 * M_PI * g.uniform();
            for (const double b : {a, a + 2.0})
                m->add_estimate(truth[k].x + 30 * std::cos(b), truth[k].y + 30 * std::sin(b), 2.5);
            list.push_back(m.get());
            maps.push_back(std::move(m));
        }
    }
};

const Scene& scene()
{
    static const Scene s;
    return s;
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void fit_prior(benchmark::State& state, const char* kind)
{
    qInstallMessageHandler(quiet);
    std::shared_ptr<VShapeBase> prior = VShapeBase::new_instance(kind);
    if (auto* c = dynamic_cast<VShapeClusteredChain*>(prior.get())) {
        c->inq_clustering().no_desired_clusters = 2;
        c->inq_clustering().min_examples_per_cluster = 20;
    }
    VSRand(3);
    if (!prior || !prior->train(scene().train)) {
        state.SkipWithError("the prior does not train");
        return;
    }
    // The discrete kinds print a line per iteration: standard output goes
    // to /dev/null while they run.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, 1);
    size_t points = 0;
    for (auto _ : state) {
        VSRand(5);
        const VPoint2DVec r = prior->fit(scene().list);
        points += r.inq_no_points();
        benchmark::DoNotOptimize(points);
    }
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (null_fd >= 0)
        close(null_fd);
    state.counters["points"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(fit_prior, none, "VShapeNone")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, independent, "VShapeIndependent")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(fit_prior, factor, "VShapeFactor")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, ppca, "VShapePPCA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, factor_closest, "VShapeFactorClosest")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, chain, "VShapeChain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, triangulate, "VShapeTriangulate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_prior, clustered_chain, "VShapeClusteredChain")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
