/*
 * Drives a gradient-based minimiser with small models whose cost and gradient read the model's own
 * members. A model registers those members as parameters, and the order of registration gives the
 * index that set_gradient and inq_opt_param use. While optimise runs, trial values are written
 * into the members and the cost is computed from them; a gradient that was not handed over is
 * replaced by finite differences. Wherever optimise is called here, initialise comes first and any
 * parameters are added after it. Results are held against scipy, central differences or known
 * minima, and a separate one-dimensional line search is checked last.
 */
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Optimisation/VLineSearch.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <lbfgs.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// scipy's chained Rosenbrock function and its gradient.
double rosen(const double* x, unsigned int n)
{
    // A sum over neighbouring pairs. At (-1.2, 1) the one pair gives 100 * 0.44^2 + 2.2^2 = 19.36
    // + 4.84 = 24.2; the sum is 0 when every entry is 1.
    double f = 0.0;
    // Written as i + 1 < n because n - 1 would wrap round for an unsigned n of 0.
    for (unsigned int i = 0; i + 1 < n; ++i)
        f += 100.0 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1.0 - x[i]) * (1.0 - x[i]);
    return f;
}

void rosen_der(const double* x, unsigned int n, double* g)
{
    for (unsigned int i = 0; i < n; ++i)
        g[i] = 0.0;
    // An inner entry sits in two terms, once as x[i] and once as x[i + 1], so both parts are added
    // up and g has to be cleared first.
    for (unsigned int i = 0; i + 1 < n; ++i) {
        const double t = x[i + 1] - x[i] * x[i];
        g[i] += -400.0 * x[i] * t - 2.0 * (1.0 - x[i]);
        g[i + 1] += 200.0 * t;
    }
}

enum class Gradients { analytic, partial, numerical };

// Extended Rosenbrock over n variables: the first half an array member, the
// second n/2 consecutive doubles. Analytic gradients for both, for the array
// only (the doubles then go by forward differences), or for neither.
class Rosenbrock : public VOptNonLin
{
public:
    // n / 2 entries go to head and the rest to tail, so an odd n would give tail the extra one.
    // The start alternates -1.2 and 1, the same point the scipy script uses.
    Rosenbrock(unsigned int n, Gradients mode) : n(n), mode(mode), head(n / 2, 1), tail(n - n / 2, 0.0)
    {
        for (unsigned int i = 0; i < n; ++i)
            set(i, i % 2 == 0 ? -1.2 : 1.0);
    }
    // The index counts across both members: with n = 10, entry 3 is head[3] and entry 7 is
    // tail[2].
    void set(unsigned int i, double v)
    {
        if (i < n / 2)
            head.inq_data_ptr()[i] = v;
        else
            tail[i - n / 2] = v;
    }
    // Reads the live members, so during a run it gives the point the minimiser is trying.
    std::vector<double> point() const
    {
        std::vector<double> x(head.inq_data_ptr(), head.inq_data_ptr() + n / 2);
        x.insert(x.end(), tail.begin(), tail.end());
        return x;
    }
    // head becomes parameter 0 and tail parameter 1, the indices used with set_gradient below. The
    // address of tail's storage is handed over, so tail must not be resized afterwards.
    void register_all()
    {
        add_parameter(&head, 0.0);
        add_parameters(tail.data(), static_cast<int>(tail.size()), 0.0);
    }
    double compute_cost_function() override
    {
        const std::vector<double> x = point();
        return rosen(x.data(), n);
    }
    void compute_cost_function_gradient() override
    {
        // Returning with nothing set leaves both parameters to finite differences.
        if (mode == Gradients::numerical)
            return;
        const std::vector<double> x = point();
        std::vector<double> g(n);
        rosen_der(x.data(), n, g.data());
        set_gradient(0, VArray(g.data(), n / 2));
        // Skipped in partial mode: parameter 0 then has an exact gradient while parameter 1 is
        // differenced.
        if (mode == Gradients::analytic)
            set_gradient(1, g.data() + n / 2);
    }

    unsigned int n;
    Gradients mode;
    VArray head;
    std::vector<double> tail;
};

}  // namespace

TEST(VOptNonLinKinds, RosenbrockMinimiserMatchesScipyByEveryGradient)
{
    // Each out() call in the script gives one row, so sizes below must keep the order of the
    // script's tuple. For larger n the function also has a local minimum away from the global one,
    // so both sides must start from the same point.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.optimize import minimize, rosen, rosen_der
for n in (2, 10, 100):
    x0 = np.array([-1.2 if i % 2 == 0 else 1.0 for i in range(n)])
    r = minimize(rosen, x0, jac=rosen_der, method='L-BFGS-B', options={'gtol': 1e-12, 'ftol': 1e-15, 'maxiter': 20000})
    out(r.x)
)");
    // Stops here when the script did not run, because the comparisons would then index missing
    // rows.
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 3u);
    const unsigned int sizes[] = {2, 10, 100};
    for (int s = 0; s < 3; ++s)
        for (Gradients mode : {Gradients::analytic, Gradients::partial, Gradients::numerical}) {
            SCOPED_TRACE(testing::Message() << "n " << sizes[s] << " mode " << int(mode));
            Rosenbrock model(sizes[s], mode);
            // The first -1 sets no iteration limit, so each run goes on until the minimiser itself
            // stops.
            model.initialise(-1, -1);
            model.register_all();
            EXPECT_EQ(model.optimise(), 0);
            const std::vector<double> x = model.point();
            for (unsigned int i = 0; i < sizes[s]; ++i)
                EXPECT_NEAR(x[i], ref.rows[s][i], 1e-4);
        }
}

TEST(VOptNonLinKinds, IterationLimitAndSettings)
{
    Rosenbrock model(100, Gradients::analytic);
    lbfgs_parameter_t defaults;
    // The library fills in its own defaults, so the comparisons ask that initialise leaves those
    // settings unchanged and depend on no fixed numbers.
    lbfgs_parameter_init(&defaults);
    EXPECT_TRUE(model.initialise(-1, 5));
    const lbfgs_parameter_t& s = model.inq_lbfgs_settings();
    EXPECT_EQ(s.m, defaults.m);
    EXPECT_EQ(s.epsilon, defaults.epsilon);
    EXPECT_EQ(s.past, defaults.past);
    EXPECT_EQ(s.delta, defaults.delta);
    // The -1 is turned into 0, which libLBFGS takes as no limit.
    EXPECT_EQ(s.max_iterations, 0);
    EXPECT_EQ(s.linesearch, defaults.linesearch);
    EXPECT_EQ(s.max_linesearch, defaults.max_linesearch);
    EXPECT_EQ(s.min_step, defaults.min_step);
    EXPECT_EQ(s.max_step, defaults.max_step);
    EXPECT_EQ(s.ftol, defaults.ftol);
    EXPECT_EQ(s.wolfe, defaults.wolfe);
    EXPECT_EQ(s.gtol, defaults.gtol);
    EXPECT_EQ(s.xtol, defaults.xtol);
    EXPECT_EQ(s.orthantwise_c, defaults.orthantwise_c);
    EXPECT_EQ(s.orthantwise_start, defaults.orthantwise_start);
    EXPECT_EQ(s.orthantwise_end, defaults.orthantwise_end);
    EXPECT_EQ(model.inq_show_progress_every_n_iter(), 5);

    // A second initialise replaces the limit set by the first.
    model.initialise(10, -1);
    EXPECT_EQ(model.inq_lbfgs_settings().max_iterations, 10);
    model.register_all();
    // Ten iterations do not suffice for these 100 variables. Stopping at the limit has a result of
    // its own, 2, while the library's code is kept as the status.
    EXPECT_EQ(model.optimise(), 2);
    EXPECT_EQ(model.inq_last_status(), LBFGSERR_MAXIMUMITERATION);
}

namespace {

// The lasso 1/2 |A x - b|^2 + s |x|_1 through a sparse array (the L1 term
// belongs to the minimiser), then a plain double that must not be touched
// by the orthant-wise penalty.
class Lasso : public VOptNonLin
{
public:
    // x gets one row per column of A. In this list A means the constructor's argument, which hides
    // the member.
    Lasso(const VArray& A, const VArray& b) : A(A), b(b), x(A.inq_no_cols(), 1) {}
    double compute_cost_function() override
    {
        // The second part has its minimum at offset = 3 and does not depend on x, so the two
        // parameters can be judged apart.
        const VArray r = A * x - b;
        return 0.5 * r.inq_norm_squared() + (offset - 3.0) * (offset - 3.0);
    }
    void compute_cost_function_gradient() override
    {
        // A^T (A x - b), the gradient of the smooth part. The L1 term has no derivative at 0 and
        // is left to the orthant-wise method.
        set_gradient(0, (A * x - b).inq_premultiply_by_transpose_of(A));
        set_gradient(1, 2.0 * (offset - 3.0));
    }
    VArray A, b, x;
    double offset = 0.0;
};

}  // namespace

TEST(VOptNonLinKinds, SparseArrayRunsOrthantWiseAndMatchesBoundedScipy)
{
    std::mt19937 gen(4);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray A(40, 20), truth(20, 1), b(40, 1);
    for (unsigned int i = 0; i < 800; ++i)
        A.inq_data_ptr()[i] = g(gen);
    // Five entries get a value: 2.0, 2.4, 2.8, 3.2 and 3.6 at positions 0, 4, 8, 12 and 16.
    for (unsigned int i = 0; i < 20; i += 4)
        truth.inq_data_ptr()[i] = 2.0 + i * 0.1;
    b = A * truth;
    for (unsigned int i = 0; i < 40; ++i)
        b.inq_data_ptr()[i] += 0.1 * g(gen);
    const double s = 5.0;
    // The L1 term has a kink at 0, so the script writes x as u - v with u and v at least 0 and
    // charges s times the sum of both. That problem is smooth with simple bounds and has the same
    // minimum. The s inside the script must equal the C++ one.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.optimize import minimize
A, b = A[0], A[1].ravel()
s = 5.0
n = A.shape[1]
def f(z):
    u, v = z[:n], z[n:]
    r = A @ (u - v) - b
    return 0.5 * r @ r + s * z.sum()
def df(z):
    u, v = z[:n], z[n:]
    g = A.T @ (A @ (u - v) - b)
    return np.concatenate([g + s, -g + s])
r = minimize(f, np.zeros(2 * n), jac=df, method='L-BFGS-B', bounds=[(0, None)] * (2 * n),
             options={'gtol': 1e-12, 'ftol': 1e-15, 'maxiter': 20000})
out(r.x[:n] - r.x[n:])
)",
                                                            {A, b});
    ASSERT_TRUE(ref.ok) << ref.error;
    Lasso model(A, b);
    model.initialise(-1, -1);
    // The sparse array goes first because the penalised variables form one range: 0 up to but not
    // including 20, with offset outside it as variable 20.
    model.add_parameter_sparse(&model.x, s);
    model.add_parameter(&model.offset, 0.0);
    EXPECT_EQ(model.optimise(), 0);
    const lbfgs_parameter_t& set = model.inq_lbfgs_settings();
    // libLBFGS runs its orthant-wise method with a backtracking line search and refuses its
    // default one.
    EXPECT_EQ(set.linesearch, LBFGS_LINESEARCH_BACKTRACKING);
    // The coefficient is 1 although s is 5, so the weight reaches the result by another way than
    // this setting; the comparison with scipy below covers it.
    EXPECT_EQ(set.orthantwise_c, 1.0);
    EXPECT_EQ(set.orthantwise_start, 0);
    EXPECT_EQ(set.orthantwise_end, 20);
    // Penalised with weight 1, offset would end at 2.5, where 2 * (offset - 3) + 1 = 0. Reaching 3
    // shows that it was left out.
    EXPECT_NEAR(model.offset, 3.0, 1e-4);
    int zeros = 0;
    for (unsigned int i = 0; i < 20; ++i) {
        const double ours = model.x.inq_data_ptr()[i];
        EXPECT_NEAR(ours, ref.rows[0][i], 1e-4);
        // The orthant-wise method sets entries to exactly 0, while the scipy difference u - v may
        // just come near it, hence a tolerance on that side alone.
        EXPECT_EQ(ours == 0.0, std::fabs(ref.rows[0][i]) < 1e-6) << i;
        zeros += ours == 0.0;
    }
    // Makes sure the comparison of zeros above had zeros to compare.
    EXPECT_GT(zeros, 5);

    // Without a sparse parameter the plain settings come back.
    Lasso plain(A, b);
    plain.initialise(-1, -1);
    // The same x as an ordinary parameter. The settings are what is checked, so the result of
    // optimise is not used.
    plain.add_parameter(&plain.x, 0.0);
    plain.add_parameter(&plain.offset, 0.0);
    plain.optimise();
    EXPECT_EQ(plain.inq_lbfgs_settings().linesearch, LBFGS_LINESEARCH_MORETHUENTE);
    EXPECT_EQ(plain.inq_lbfgs_settings().orthantwise_end, 0);

    Messages m;
    Lasso misordered(A, b);
    misordered.initialise(-1, -1);
    misordered.add_parameter(&misordered.offset, 0.0);
    // Refused because offset already holds variable 0; the count of 1 shows that nothing of x was
    // added.
    misordered.add_parameter_sparse(&misordered.x, s);
    EXPECT_TRUE(m.has("VOptNonLin::add_parameter_sprase -- must add all sparse parameters before non-sparse ones\n"));
    EXPECT_EQ(misordered.inq_no_variables(), 1u);
}

namespace {

// A model over one registered member whose cost and member gradient are
// given as functions; the kind turns the member gradient into the variable
// gradient.
class KindModel : public VOptNonLin
{
public:
    // Both functions must be set before anything is evaluated, since calling an empty
    // std::function throws.
    std::function<double()> cost;
    // Receives the model so that a lambda written outside the class can call set_gradient on it.
    std::function<void(KindModel*)> gradient;
    double compute_cost_function() override { return cost(); }
    void compute_cost_function_gradient() override { gradient(this); }
    // The total and its assembled gradient at the variables x.
    double total_at(const std::vector<double>& x, std::vector<double>* g)
    {
        // evaluate needs somewhere to write a gradient, so scratch takes it when the caller passes
        // null. The call also moves the registered members to x, and they stay there afterwards.
        std::vector<double> scratch(x.size());
        return evaluate(x.data(), g ? g->data() : scratch.data(), static_cast<int>(x.size()), 0.0);
    }
};

void expect_gradient_matches_central_differences(KindModel* model)
{
    // The call below also prints a table, which is captured and dropped.
    testing::internal::CaptureStdout();
    model->test_cost_function_gradient();  // sets up the variable vector
    testing::internal::GetCapturedStdout();
    // These are the minimiser's variables, which need not equal the member's values for kinds such
    // as positive or constrained.
    const VArray v = model->inq_variable_values();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_FALSE(v.inq_is_empty());
    const std::vector<double> x(v.inq_data_ptr(), v.inq_data_ptr() + v.inq_no_elements());
    std::vector<double> g(x.size());
    model->total_at(x, &g);
    for (size_t j = 0; j < x.size(); ++j) {
        const double h = 1e-6;
        // Fresh copies, so variable j alone is shifted.
        std::vector<double> up = x, down = x;
        up[j] += h;
        down[j] -= h;
        // The error of a central difference shrinks with h squared. The tolerance is relative for
        // slopes above 1 and absolute below, so small slopes are not held to an impossible
        // precision.
        const double fd = (model->total_at(up, nullptr) - model->total_at(down, nullptr)) / (2 * h);
        EXPECT_NEAR(g[j], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "variable " << j;
    }
}

}  // namespace

TEST(VOptNonLinKinds, EveryKindsGradientMatchesCentralDifferences)
{
    {
        SCOPED_TRACE("double with penalty");
        double p = 0.7;
        KindModel m;
        m.cost = [&] { return std::sin(p) * 3.0; };
        // The derivative of the cost alone is handed over. The part from the penalty has to be
        // added by the kind, or the differences of the total would not match.
        m.gradient = [&](KindModel* k) { k->set_gradient(0, std::cos(p) * 3.0); };
        m.add_parameter(&p, 0.5);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("positive");
        double p = 2.3;
        KindModel m;
        m.cost = [&] { return std::log(p) + p * p; };
        m.gradient = [&](KindModel* k) { k->set_gradient(0, 1.0 / p + 2 * p); };
        // The variable is not p itself, so the kind has to multiply the derivative handed over by
        // that of p with respect to the variable.
        m.add_parameter_positive(&p);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("constrained");
        double p = 3.0;
        KindModel m;
        m.cost = [&] { return (p - 7.0) * (p - 7.0) * p; };
        // Product rule: at p = 3 this is 2 * (-4) * 3 + 16 = -8.
        m.gradient = [&](KindModel* k) { k->set_gradient(0, 2 * (p - 7.0) * p + (p - 7.0) * (p - 7.0)); };
        m.add_parameter_constrained(&p, 1.0, 10.0);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("double pointer and array with penalties, sparse array");
        double p[3] = {0.1, -0.4, 0.9};
        VArray a(2, 2), s(3, 1);
        for (int i = 0; i < 4; ++i)
            a.inq_data_ptr()[i] = 0.3 * i - 0.2;
        // 0.5, 1.5 and 2.5 lie away from 0, where the absolute value has no derivative.
        for (int i = 0; i < 3; ++i)
            s.inq_data_ptr()[i] = 0.5 + i;
        KindModel m;
        m.cost = [&] {
            double c = 0;
            for (int i = 0; i < 3; ++i)
                c += std::exp(p[i]) * (i + 1) + std::cos(s.inq_data_ptr()[i]);
            for (int i = 0; i < 4; ++i)
                c += std::pow(a.inq_data_ptr()[i], 3);
            return c;
        };
        m.gradient = [&](KindModel* k) {
            // ga is a column of four although a is 2 by 2: the derivative is matched element by
            // element, not by shape.
            VArray gs(3, 1), ga(4, 1);
            double gp[3];
            for (int i = 0; i < 3; ++i) {
                gp[i] = std::exp(p[i]) * (i + 1);
                gs.inq_data_ptr()[i] = -std::sin(s.inq_data_ptr()[i]);
            }
            for (int i = 0; i < 4; ++i)
                ga.inq_data_ptr()[i] = 3 * std::pow(a.inq_data_ptr()[i], 2);
            // The indices follow the registration further down, where the sparse array has to come
            // first.
            k->set_gradient(0, gs);
            k->set_gradient(1, gp);
            k->set_gradient(2, ga);
        };
        m.add_parameter_sparse(&s, 4.0);
        m.add_parameters(p, 3, 0.25);
        m.add_parameter(&a, 0.75);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("proportions");
        VArray w(4, 1);
        // Starts on the constraint: positive and summing to 1.
        const double start[] = {0.1, 0.2, 0.3, 0.4};
        std::copy(start, start + 4, w.inq_data_ptr());
        const double target[] = {0.4, 0.1, 0.3, 0.2};
        KindModel m;
        m.cost = [&] {
            double c = 0;
            for (int i = 0; i < 4; ++i)
                c -= target[i] * std::log(w.inq_data_ptr()[i]);
            return c;
        };
        // Each derivative treats its weight as free, for example -0.4 / 0.1 = -4 for the first.
        // Accounting for the fixed sum is the kind's part.
        m.gradient = [&](KindModel* k) {
            VArray g(4, 1);
            for (int i = 0; i < 4; ++i)
                g.inq_data_ptr()[i] = -target[i] / w.inq_data_ptr()[i];
            k->set_gradient(0, g);
        };
        m.add_parameter_proportions(&w);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("positive definite");
        VArray S(3, 3);
        // Symmetric with leading minors 4, 11 and 21.29, so positive definite.
        const double s0[] = {4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2};
        std::copy(s0, s0 + 9, S.inq_data_ptr());
        VArray W(3, 3);
        const double w0[] = {1, 2, 0, -1, 0.5, 3, 0.3, 0, 1};
        std::copy(w0, w0 + 9, W.inq_data_ptr());
        KindModel m;
        // log det S + trace(W S): not symmetric in W, so the kind must
        // symmetrise the handed-over derivative itself.
        m.cost = [&] { return S.inq_log_det() + S.inq_pointwise_multiply(W.inq_transpose()).inq_sum_all(); };
        // With free entries the derivative of trace(W S) is the transpose of W. Once symmetrised,
        // W and its transpose give the same matrix, so W can be handed over.
        m.gradient = [&](KindModel* k) { k->set_gradient(0, S.inq_inverse().inq_transpose() + W); };
        m.add_parameter_positive_definite(&S);
        expect_gradient_matches_central_differences(&m);
    }
    // The same model twice: once with the derivative by the six entries of the 2 by 3 matrix, once
    // by angle, scale and the two offsets.
    for (bool six : {false, true}) {
        SCOPED_TRACE(six ? "similarity, matrix derivative" : "similarity, four derivatives");
        VTransform2DSim t(0.3, 1.5, 2.0, -1.0);
        const VPoint2D p(1.0, 2.0), q(4.0, 1.0);
        KindModel m;
        m.cost = [&] {
            const VPoint2D r = t * p;
            return (r.x - q.x) * (r.x - q.x) + (r.y - q.y) * (r.y - q.y);
        };
        m.gradient = [&](KindModel* k) {
            const VPoint2D r = t * p;
            const double ex = 2 * (r.x - q.x), ey = 2 * (r.y - q.y);
            if (six) {
                // Row by row: the x error times p.x, p.y and 1, then the same for the y error.
                const double g[6] = {ex * p.x, ex * p.y, ex, ey * p.x, ey * p.y, ey};
                k->set_gradient(0, VArray(g, 6u));
            } else {
                const double c = std::cos(t.angle), s = std::sin(t.angle);
                // Used as a holder for four derivatives, not as a transform. For the angle, c * x
                // - s * y turns into -s * x - c * y, times the scale.
                VTransform2DSim g;
                g.angle = ex * t.scale * (-s * p.x - c * p.y) + ey * t.scale * (c * p.x - s * p.y);
                g.scale = ex * (c * p.x - s * p.y) + ey * (s * p.x + c * p.y);
                g.x_offset = ex;
                g.y_offset = ey;
                k->set_gradient(0, g);
            }
        };
        m.add_parameter(&t);
        expect_gradient_matches_central_differences(&m);
    }
    {
        SCOPED_TRACE("points");
        VPoint2DVec pts;
        pts.push_back(VPoint2D(1.0, 2.0));
        pts.push_back(VPoint2D(-0.5, 0.25));
        pts.push_back(VPoint2D(3.0, -1.0));
        KindModel m;
        // The factor i + 1 makes the points unequal, so a mix-up of their order would show. For
        // point 0 at (1, 2) the derivatives are cos(1) + 4 and 4.
        m.cost = [&] {
            double c = 0;
            for (unsigned int i = 0; i < 3; ++i)
                c += std::sin(pts.inq(i).x) * (i + 1) + pts.inq(i).y * pts.inq(i).y * pts.inq(i).x;
            return c;
        };
        m.gradient = [&](KindModel* k) {
            VPoint2DVec g;
            for (unsigned int i = 0; i < 3; ++i) {
                const VPoint2D& a = pts.inq(i);
                g.push_back(VPoint2D(std::cos(a.x) * (i + 1) + a.y * a.y, 2 * a.y * a.x));
            }
            k->set_gradient(0, g);
        };
        m.add_parameter(&pts);
        expect_gradient_matches_central_differences(&m);
    }
}

TEST(VOptNonLinKinds, KindsKeepTheirConstraintsAndRoundTrip)
{
    // A positive parameter goes back to its value and stays positive.
    struct Target : public VOptNonLin {
        // The free minimum in p is c = -3, outside the positive range, so the minimiser pushes p
        // towards 0 without reaching it. No gradient is given, so differences are used.
        double compute_cost_function() override { return (p - c) * (p - c) + (q - 4.0) * (q - 4.0); }
        double p = 4.0, q = 5.0, c = -3.0;
    } model;
    model.initialise(-1, -1);
    model.add_parameter_positive(&model.p);
    model.add_parameter_constrained(&model.q, 0.0, 10.0);
    model.optimise();
    EXPECT_GT(model.p, 0.0);
    EXPECT_LT(model.p, 1e-2);
    EXPECT_NEAR(model.q, 4.0, 1e-4);
    double out = 0;
    // Parameter 1 is q, the second one added, and the value handed out equals the member exactly.
    model.inq_opt_param(1, &out);
    EXPECT_EQ(out, model.q);

    // Proportions fitted to a target stay positive and sum to 1.
    struct Mix : public VOptNonLin {
        // Smallest, for weights that sum to 1, where they equal the factors 0.5, 0.3 and 0.2. The
        // start is a third each.
        double compute_cost_function() override
        {
            return -(0.5 * std::log(w.inq_data_ptr()[0]) + 0.3 * std::log(w.inq_data_ptr()[1]) +
                     0.2 * std::log(w.inq_data_ptr()[2]));
        }
        VArray w = VArray::ones_array(3, 1) / 3.0;
    } mix;
    mix.initialise(-1, -1);
    mix.add_parameter_proportions(&mix.w);
    mix.optimise();
    EXPECT_NEAR(mix.w.inq_data_ptr()[0], 0.5, 1e-4);
    EXPECT_NEAR(mix.w.inq_data_ptr()[2], 0.2, 1e-4);
    // Much tighter than the tolerance on the weights, as the sum is kept by the way they are built
    // and not by how far the run converged.
    EXPECT_NEAR(mix.w.inq_sum_all(), 1.0, 1e-12);

    // A similarity and a point list come out through inq_opt_param.
    struct Fit : public VOptNonLin {
        double compute_cost_function() override
        {
            const VPoint2D a = t * VPoint2D(1, 0), b = t * VPoint2D(0, 1);
            double c = (a.x - 1) * (a.x - 1) + (a.y - 2) * (a.y - 2) + (b.x - 0) * (b.x - 0) + (b.y - 1) * (b.y - 1);
            // Point i is drawn to (i, -i), so the last of the three ends at (2, -2).
            for (unsigned int i = 0; i < pts.inq_no_points(); ++i)
                c += (pts.inq(i).x - i) * (pts.inq(i).x - i) + (pts.inq(i).y + i) * (pts.inq(i).y + i);
            return c;
        }
        VTransform2DSim t = VTransform2DSim(0.2, 0.8, 0.0, 0.0);
        VPoint2DVec pts = VPoint2DVec(std::vector<VPoint2D>(3, VPoint2D(0.5, 0.5)));
    } fit;
    fit.initialise(-1, -1);
    fit.add_parameter(&fit.t);
    fit.add_parameter(&fit.pts);
    fit.optimise();
    VTransform2DSim t;
    fit.inq_opt_param(0, &t);
    // (1, 0) onto (1, 2) and (0, 1) onto (0, 1): a quarter turn, offset (1, 1).
    EXPECT_NEAR(t.angle, M_PI / 2, 1e-4);
    EXPECT_NEAR(t.scale, 1.0, 1e-4);
    EXPECT_NEAR(t.x_offset, 1.0, 1e-4);
    EXPECT_NEAR(t.y_offset, 1.0, 1e-4);
    VPoint2DVec pts;
    fit.inq_opt_param(1, &pts);
    ASSERT_EQ(pts.inq_no_points(), 3u);
    EXPECT_NEAR(pts.inq(2).x, 2.0, 1e-4);
    EXPECT_NEAR(pts.inq(2).y, -2.0, 1e-4);

    Messages m;
    // Parameters 0 and 1 exist, so 2, 5 and -1 are out of range, and each call gives one message.
    fit.inq_opt_param(2, &t);
    fit.set_gradient(5, t);
    fit.set_gradient(-1, pts);
    EXPECT_EQ(m.count(), 3u);
    EXPECT_TRUE(m.has("VOptNonLin::inq_opt_param -- parameter out of bounds\n"));
}

TEST(VOptNonLinKinds, GradientCheckPrintsAnalyticBesideNumerical)
{
    // With n = 2 each member holds one entry, which is why both printed lines say Var 0.
    Rosenbrock model(2, Gradients::analytic);
    model.initialise(-1, -1);
    model.register_all();
    testing::internal::CaptureStdout();
    model.test_cost_function_gradient();
    // Here y - x^2 = -0.44, so the first slope is -400 * -1.2 * -0.44 - 2 * 2.2 = -211.2 - 4.4 and
    // the second 200 * -0.44. Fewer digits of fd_grad are matched, as differences are not exact to
    // six places.
    const std::string printed = testing::internal::GetCapturedStdout();
    // At (-1.2, 1): df/dx = -215.6, df/dy = -88.
    EXPECT_NE(printed.find("Parameter 0, Var 0, grad = -215.600000, fd_grad = -215.60"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Parameter 1, Var 0, grad = -88.000000, fd_grad = -88.0"), std::string::npos) << printed;
}

TEST(VOptNonLinKinds, MinimiserFailureIsToldAndTheStatusKept)
{
    // A gradient of the wrong sign: no line search can decrease the cost.
    struct Wrong : public VOptNonLin {
        double compute_cost_function() override { return x * x; }
        // At x = 1 the true slope is 2 but -3 is handed over, so the search heads for larger x,
        // where the cost rises.
        void compute_cost_function_gradient() override { set_gradient(0, -2.0 * x - 1.0); }
        double x = 1.0;
    } model;
    model.initialise(-1, -1);
    model.add_parameter(&model.x, 0.0);
    Messages m;
    // The result is 0 here as well, so a caller learns of the failure from the status and the
    // message.
    EXPECT_EQ(model.optimise(), 0);
    EXPECT_LT(model.inq_last_status(), 0);
    EXPECT_NE(model.inq_last_status(), LBFGSERR_MAXIMUMITERATION);
    EXPECT_TRUE(m.has(std::string("VOptNonLin::optimise -- the minimiser stopped with status ") +
                      std::to_string(model.inq_last_status()) + "\n"));

    // A run on differenced gradients that steps towards the minimum and then
    // ends in a line search unable to step further keeps that status quietly.
    struct Valley : public VOptNonLin {
        // The same function as rosen with n = 2, but with no gradient of its own. Close to the
        // minimum the error of the differences can outweigh the slope that is left.
        double compute_cost_function() override
        {
            return 100 * (y - x * x) * (y - x * x) + (1 - x) * (1 - x);
        }
        double x = -1.2, y = 1.0;
    } valley;
    valley.initialise(-1, -1);
    valley.add_parameter(&valley.x, 0.0);
    valley.add_parameter(&valley.y, 0.0);
    Messages quiet;
    EXPECT_EQ(valley.optimise(), 0);
    EXPECT_NEAR(valley.x, 1.0, 1e-3);
    EXPECT_NEAR(valley.y, 1.0, 1e-3);
    EXPECT_TRUE(valley.inq_last_status() == LBFGSERR_ROUNDING_ERROR ||
                valley.inq_last_status() == LBFGSERR_MINIMUMSTEP)
        << valley.inq_last_status();
    EXPECT_FALSE(quiet.has(std::string("VOptNonLin::optimise -- the minimiser stopped with status ") +
                           std::to_string(valley.inq_last_status()) + "\n"));

    Wrong empty;
    // Nothing is registered, so the library rejects a problem of zero variables and x keeps its
    // 1.0.
    empty.initialise(-1, -1);
    EXPECT_EQ(empty.optimise(), 0);
    EXPECT_EQ(empty.inq_last_status(), LBFGSERR_INVALID_N);
    EXPECT_EQ(empty.x, 1.0);
}

namespace {

struct Parabola : public VLineSearch {
    double centre = 0.0;
    int calls = 0;
    // The array is ignored. Each call is counted, so the test can tell how many costs a search
    // needs.
    double line_search_cost_function(double t, const VArray&) override
    {
        ++calls;
        return (t - centre) * (t - centre);
    }
};

}  // namespace

TEST(VOptNonLinKinds, LineSearchNarrowsByThirds)
{
    Parabola p;
    p.centre = 1.234;
    EXPECT_NEAR(p.line_search(0.0, 3.0, 0.0, VArray()), 1.234, 0.003);
    // The minimum lies beyond the range, so the lower third is dropped each time: [0, 3] is
    // compared at 1 and 2 and becomes [1, 3]. With 1.0 as third argument the narrowing ends once
    // the width, 8/9, is below it.
    p.centre = 10.0;  // smallest at the upper end
    p.calls = 0;
    // Exactly 3, which no inner point reaches: the result comes from trying the ends themselves.
    EXPECT_EQ(p.line_search(0.0, 3.0, 1.0, VArray()), 3.0);
    // 3 -> 2 -> 4/3 -> 8/9: three passes of two costs, then the two ends.
    EXPECT_EQ(p.calls, 8);
}
