// The L-BFGS mix-in beside a direct liblbfgs call on the same problem:
// extended (chained) Rosenbrock over 1,000 variables from (-1.2, 1, ...),
// analytic gradients, default settings, run to convergence.
#include <benchmark/benchmark.h>

#include <lbfgs.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include <vector>

using namespace HLXVisionLib;

namespace {

// Both benchmarks minimise the function in rosen from the values start_point writes, so their
// times can be compared directly. Model gives x to its base class through add_parameter and
// supplies cost and gradient by overriding two methods, while the direct run passes
// direct_evaluate as a callback. Each iteration starts again from a fresh vector, because the
// solver overwrites it.
constexpr int N = 1000;

double rosen(const double* x, double* g, int n)
{
    double f = 0.0;
    for (int i = 0; i < n; ++i)
        g[i] = 0.0;
    // Each term adds to two neighbouring slots of g, which is why g is zeroed first. With x[0] =
    // -1.2 and x[1] = 1, t is -0.44, the term is 24.2, g[0] gets -215.6 and g[1] gets -88.
    for (int i = 0; i + 1 < n; ++i) {
        const double t = x[i + 1] - x[i] * x[i];
        f += 100.0 * t * t + (1.0 - x[i]) * (1.0 - x[i]);
        g[i] += -400.0 * x[i] * t - 2.0 * (1.0 - x[i]);
        g[i + 1] += 200.0 * t;
    }
    return f;
}

void start_point(double* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = i % 2 == 0 ? -1.2 : 1.0;
}

class Model : public VOptNonLin
{
public:
    Model() : x(N, 1), g(N, 1) {}
    double compute_cost_function() override { return rosen(x.inq_data_ptr(), g.inq_data_ptr(), N); }
    void compute_cost_function_gradient() override
    {
        rosen(x.inq_data_ptr(), g.inq_data_ptr(), N);
        // Index 0 stands for x, the only parameter added.
        set_gradient(0, g);
    }
    VArray x, g;
};

void BM_MixinRosenbrock(benchmark::State& state)
{
    for (auto _ : state) {
        Model m;
        start_point(m.x.inq_data_ptr(), N);
        m.initialise(-1, -1);
        m.add_parameter(&m.x, 0.0);
        benchmark::DoNotOptimize(m.optimise());
    }
}
BENCHMARK(BM_MixinRosenbrock)->Unit(benchmark::kMillisecond);

lbfgsfloatval_t direct_evaluate(void*, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n, lbfgsfloatval_t)
{
    return rosen(x, g, n);
}

void BM_DirectLbfgsRosenbrock(benchmark::State& state)
{
    for (auto _ : state) {
        // Memory from lbfgs_malloc meets the library's alignment needs and must go back through
        // lbfgs_free.
        lbfgsfloatval_t* x = lbfgs_malloc(N);
        start_point(x, N);
        lbfgs_parameter_t settings;
        lbfgs_parameter_init(&settings);
        lbfgsfloatval_t fx = 0;
        benchmark::DoNotOptimize(lbfgs(N, x, &fx, direct_evaluate, nullptr, nullptr, &settings));
        lbfgs_free(x);
    }
}
BENCHMARK(BM_DirectLbfgsRosenbrock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
