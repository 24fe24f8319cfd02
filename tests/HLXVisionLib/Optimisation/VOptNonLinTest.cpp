#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <lbfgs.h>

#include <cmath>

using namespace HLXVisionLib;

namespace {

// Rosenbrock's valley over a 2 x 1 array member, optionally with the
// analytic gradient handed over.
class Rosenbrock : public VOptNonLin
{
public:
    explicit Rosenbrock(bool analytic) : analytic(analytic), point(2, 1) {}

    double compute_cost_function() override
    {
        ++evaluations;
        const double x = point.inq_data_ptr()[0];
        const double y = point.inq_data_ptr()[1];
        return (1 - x) * (1 - x) + 100 * (y - x * x) * (y - x * x);
    }
    void compute_cost_function_gradient() override
    {
        if (!analytic)
            return;
        const double x = point.inq_data_ptr()[0];
        const double y = point.inq_data_ptr()[1];
        VArray g(2, 1);
        g.inq_data_ptr()[0] = -2 * (1 - x) - 400 * x * (y - x * x);
        g.inq_data_ptr()[1] = 200 * (y - x * x);
        set_gradient(0, g);
    }

    bool analytic;
    VArray point;
    int evaluations = 0;
};

// -(x - 2)^2 over one double, to maximise.
class Peak : public VOptNonLin
{
public:
    double compute_cost_function() override { return -(x - 2) * (x - 2); }
    double x = -1;
};

struct DirectRosenbrock {
    static lbfgsfloatval_t evaluate(void*, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n, lbfgsfloatval_t)
    {
        auto f = [](const double* v) {
            return (1 - v[0]) * (1 - v[0]) + 100 * (v[1] - v[0] * v[0]) * (v[1] - v[0] * v[0]);
        };
        const double total = f(x);
        double probe[2] = {x[0], x[1]};
        for (int d = 0; d < n; ++d) {
            probe[d] = x[d] + 1e-7;
            g[d] = (f(probe) - total) / 1e-7;
            probe[d] = x[d];
        }
        return total;
    }
};

}  // namespace

TEST(VOptNonLin, MinimisesWithNumericalAndAnalyticGradients)
{
    for (bool analytic : {false, true}) {
        Rosenbrock model(analytic);
        model.initialise(500, -1);
        model.point.inq_data_ptr()[0] = -1.2;
        model.point.inq_data_ptr()[1] = 1.0;
        model.add_parameter(&model.point, 0);
        EXPECT_EQ(model.inq_no_variables(), 2u);
        EXPECT_EQ(model.optimise(), 0);
        EXPECT_NEAR(model.point.inq_data_ptr()[0], 1.0, 1e-3) << analytic;
        EXPECT_NEAR(model.point.inq_data_ptr()[1], 1.0, 2e-3) << analytic;
        EXPECT_EQ(model.point.inq_no_rows(), 2u);
    }
}

TEST(VOptNonLin, NumericalRunEqualsDirectLbfgsCallWithItsLineSearch)
{
    // The default search, then ones chosen with set_line_search (trials 0
    // keeps liblbfgs's limit).
    struct Case {
        int kind, trials;
        bool chosen;
    };
    const Case cases[] = {{LBFGS_LINESEARCH_MORETHUENTE, 0, false},
                          {LBFGS_LINESEARCH_BACKTRACKING_WOLFE, 12, true},
                          {LBFGS_LINESEARCH_BACKTRACKING_STRONG_WOLFE, 0, true},
                          {LBFGS_LINESEARCH_BACKTRACKING_ARMIJO, 5, true},
                          {LBFGS_LINESEARCH_MORETHUENTE, 3, true}};
    for (const Case& c : cases) {
        Rosenbrock model(false);
        model.initialise(200, -1);
        if (c.chosen)
            model.set_line_search(c.kind, c.trials);
        visiontest::Messages messages;  // runs ending in a failed search may warn
        model.point.inq_data_ptr()[0] = -1.2;
        model.point.inq_data_ptr()[1] = 1.0;
        model.add_parameter(&model.point, 0);
        model.optimise();

        lbfgs_parameter_t settings;
        lbfgs_parameter_init(&settings);
        settings.max_iterations = 200;
        settings.linesearch = c.kind;
        if (c.trials > 0)
            settings.max_linesearch = c.trials;
        EXPECT_EQ(model.inq_lbfgs_settings().linesearch, c.kind);
        EXPECT_EQ(model.inq_lbfgs_settings().max_linesearch, settings.max_linesearch);
        lbfgsfloatval_t x[2] = {-1.2, 1.0};
        lbfgsfloatval_t fx = 0;
        const int status = lbfgs(2, x, &fx, &DirectRosenbrock::evaluate, nullptr, nullptr, &settings);
        EXPECT_EQ(model.inq_last_status(), status) << c.kind;
        EXPECT_NEAR(model.point.inq_data_ptr()[0], x[0], 1e-12) << c.kind;
        EXPECT_NEAR(model.point.inq_data_ptr()[1], x[1], 1e-12) << c.kind;
    }
    // On a kink no step meets the curvature condition: a search that gives
    // up at the limit its caller chose keeps its status and is no failure,
    // even before the first step.
    struct Kink : public VOptNonLin {
        double compute_cost_function() override { return std::fabs(x - 0.3); }
        double x = 1.0;
    } kink;
    kink.initialise(-1, -1);
    kink.set_line_search(LBFGS_LINESEARCH_BACKTRACKING_WOLFE, 4);
    kink.add_parameter(&kink.x, 0.0);
    {
        visiontest::Messages messages;
        kink.optimise();
        EXPECT_EQ(kink.inq_last_status(), LBFGSERR_MAXIMUMLINESEARCH);
        EXPECT_EQ(messages.count(), 0u);
    }
    // initialise goes back to liblbfgs's defaults.
    Rosenbrock model(false);
    model.set_line_search(LBFGS_LINESEARCH_BACKTRACKING_ARMIJO, 4);
    model.initialise(-1, -1);
    lbfgs_parameter_t defaults;
    lbfgs_parameter_init(&defaults);
    EXPECT_EQ(model.inq_lbfgs_settings().linesearch, defaults.linesearch);
    EXPECT_EQ(model.inq_lbfgs_settings().max_linesearch, defaults.max_linesearch);
    // Sparse parameters still take the orthant-wise backtracking search.
    model.set_line_search(LBFGS_LINESEARCH_BACKTRACKING_ARMIJO, 4);
    model.point.inq_data_ptr()[0] = 0.5;
    model.point.inq_data_ptr()[1] = 0.5;
    model.add_parameter_sparse(&model.point, 0.1);
    model.optimise();
    EXPECT_EQ(model.inq_lbfgs_settings().linesearch, LBFGS_LINESEARCH_BACKTRACKING);
    EXPECT_EQ(model.inq_lbfgs_settings().orthantwise_c, 1.0);
}

TEST(VOptNonLin, IterationLimitReturnsTwo)
{
    Rosenbrock model(true);
    model.initialise(3, -1);
    model.point.inq_data_ptr()[0] = -1.2;
    model.point.inq_data_ptr()[1] = 1.0;
    model.add_parameter(&model.point, 0);
    EXPECT_EQ(model.optimise(), 2);
    // The members hold the last variables, away from the start.
    EXPECT_NE(model.point.inq_data_ptr()[0], -1.2);
}

TEST(VOptNonLin, MaximiseFindsThePeak)
{
    Peak model;
    model.initialise(-1, -1);
    model.add_parameter(&model.x, 0);
    EXPECT_EQ(model.maximise(), 0);
    EXPECT_NEAR(model.x, 2.0, 1e-4);
    // The minimise flag is back: minimising the same cost runs away from the
    // peak instead of staying on it.
    model.x = 1.5;
    model.initialise(5, -1);
    model.add_parameter(&model.x, 0);
    model.optimise();
    EXPECT_LT(model.x, 1.5);
}

TEST(VOptNonLin, PenaltyJoinsTheMinimisedCostOnly)
{
    Peak model;  // cost -(x - 2)^2, plus 2 x^2: minimum of x^2 + 4x - 4 at x = -2
    model.initialise(-1, -1);
    model.add_parameter(&model.x, 2.0);
    model.x = 1;
    EXPECT_DOUBLE_EQ(model.compute_cost_function_plus_reg(), -1 + 2);
    model.optimise();
    EXPECT_NEAR(model.x, -2.0, 1e-4);
    EXPECT_NEAR(model.compute_cost_function(), -16, 1e-6);
}

TEST(VOptNonLin, ParameterIndexOutOfBoundsWarnsAndCopiesNothing)
{
    Rosenbrock model(false);
    model.initialise(10, -1);
    model.add_parameter(&model.point, 0);
    model.point.inq_data_ptr()[0] = 7;
    VArray out(3, 3);
    double d = 5;
    visiontest::Messages messages;
    model.inq_opt_param(1, &out);
    model.inq_opt_param(-1, &d);
    model.set_gradient(4, 1.0);
    EXPECT_EQ(messages.count(), 3u);
    EXPECT_TRUE(messages.has("VOptNonLin::inq_opt_param -- parameter out of bounds\n"));
    EXPECT_EQ(out.inq_no_rows(), 3u);
    EXPECT_EQ(d, 5);
    model.inq_opt_param(0, &out);
    EXPECT_EQ(out.inq_no_rows(), 2u);
    EXPECT_EQ(out.inq_data_ptr()[0], 7);
}

TEST(VOptNonLin, NoParametersLeavesTheModelAlone)
{
    Rosenbrock model(false);
    model.initialise(10, -1);
    EXPECT_EQ(model.optimise(), 0);
    EXPECT_EQ(model.evaluations, 0);
}
