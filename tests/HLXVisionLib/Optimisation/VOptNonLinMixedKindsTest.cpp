// The parameter kinds one by one (their variables, members, penalties and
// gradients at hand-checked values) and together: a chained Rosenbrock cost
// over members of eight kinds minimised through VOptNonLin must end where a
// direct liblbfgs call on the same cost, written over the free variables
// with the chain rule done by hand, ends.
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParam2DSim.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamArraySparse.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDouble.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoubleConstrained.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePos.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamPosDef.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamProportions.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <gtest/gtest.h>

#include <lbfgs.h>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

double first(const VArray& a)
{
    return a.inq_data_ptr()[0];
}

}  // namespace

TEST(VOptNonLinParamKinds, ScalarKindsAtHandCheckedValues)
{
    double m = 4.0;
    VOptNonLinParamDoublePos pos(&m);
    EXPECT_EQ(first(pos.inq_variables()), 2.0);
    const double minus3 = -3.0;
    pos.update(VArray(&minus3, 1u));
    EXPECT_EQ(m, 9.0);
    // The variable is -3: the member gradient g becomes 2 v g = -6 g.
    pos.update_gradients(VArray(&minus3, 1u));
    EXPECT_DOUBLE_EQ(first(pos.inq_gradients()), 18.0);
    EXPECT_EQ(pos.inq_param_type(), 1);

    double c = 5.0;
    VOptNonLinParamDoubleConstrained con(&c, 0.0, 10.0);
    EXPECT_NEAR(first(con.inq_variables()), 0.0, 1e-15);
    for (double v : {5.0, 20.0, 40.0, 800.0}) {
        con.update(VArray(&v, 1u));
        EXPECT_LE(c, 10.0) << v;
        EXPECT_GT(c, 9.9) << v;
    }
    // Far out the member sits on the bound; the gradient still follows the
    // variable (tiny, never a NaN).
    const double one = 1.0;
    con.update_gradients(VArray(&one, 1u));
    const double g800 = first(con.inq_gradients());
    EXPECT_TRUE(std::isfinite(g800));
    EXPECT_GE(g800, 0.0);
    EXPECT_LT(g800, 1e-300);
    const double v2 = 2.0;
    con.update(VArray(&v2, 1u));
    EXPECT_NEAR(first(con.inq_gradients()), 10.0 * std::exp(-2.0) / std::pow(1 + std::exp(-2.0), 2), 1e-15);

    double d = 2.0;
    VOptNonLinParamDouble dbl(&d, 0.5);
    EXPECT_EQ(dbl.inq_regularisation_cost(), 2.0);
    EXPECT_TRUE(dbl.inq_gradients().inq_is_empty());
    const double g = 1.5;
    dbl.update_gradients(VArray(&g, 1u));
    EXPECT_TRUE(dbl.inq_gradient_set());
    EXPECT_EQ(first(dbl.inq_gradients()), 3.5);
    dbl.clear_gradient_set();
    EXPECT_TRUE(dbl.inq_gradients().inq_is_empty());

    VArray s(1, 1);
    s.inq_data_ptr()[0] = 0.3;
    VOptNonLinParamArraySparse sparse(&s, 10.0);
    EXPECT_TRUE(sparse.inq_is_sparse());
    EXPECT_EQ(sparse.inq_param_type(), 4);
    EXPECT_DOUBLE_EQ(first(sparse.inq_variables()), 3.0);
    const double g2 = 2.0;
    sparse.update_gradients(VArray(&g2, 1u));
    EXPECT_DOUBLE_EQ(first(sparse.inq_gradients()), 0.2);
}

TEST(VOptNonLinParamKinds, ProportionsPositiveDefiniteAndSimilarityAtHandCheckedValues)
{
    VArray p(3, 1);
    p.inq_data_ptr()[0] = 0.5;
    p.inq_data_ptr()[1] = 0.25;
    p.inq_data_ptr()[2] = 0.25;
    VOptNonLinParamProportions prop(&p);
    const VArray v = prop.inq_variables();
    ASSERT_EQ(v.inq_no_elements(), 2u);
    EXPECT_DOUBLE_EQ(v.inq_data_ptr()[0], std::log(0.5));
    EXPECT_DOUBLE_EQ(v.inq_data_ptr()[1], std::log(0.5));
    prop.update(VArray(2, 1));
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(p.inq_data_ptr()[k], 1.0 / 3.0);

    VArray S(2, 2);
    const double s0[] = {4.0, 1.0, 1.0, 3.0};
    std::copy(s0, s0 + 4, S.inq_data_ptr());
    VOptNonLinParamPosDef pd(&S);
    EXPECT_EQ(pd.inq_no_variables(), 3u);
    VArray L = pd.inq_variables();
    ASSERT_EQ(L.inq_no_elements(), 3u);
    L.inq_data_ptr()[1] = -0.7;
    pd.update(L);
    EXPECT_EQ(*S.inq_data_ptr(0, 1), *S.inq_data_ptr(1, 0));
    EXPECT_DOUBLE_EQ(*S.inq_data_ptr(0, 0), 4.0);
    EXPECT_DOUBLE_EQ(*S.inq_data_ptr(1, 0), 2.0 * -0.7);

    VTransform2DSim t(0.4, 2.0, 1.0, -1.0);
    VOptNonLinParam2DSim sim(&t);
    const double g4[] = {1.0, 2.0, 3.0, 4.0};
    sim.update_gradients(VArray(g4, 4u));
    const VArray four = sim.inq_gradients();
    ASSERT_EQ(four.inq_no_elements(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four.inq_data_ptr()[i], g4[i]);
    // d/d(scale) of the matrix entry (0, 0) = s cos: cos(angle).
    const double g6[] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    sim.update_gradients(VArray(g6, 6u));
    const VArray six = sim.inq_gradients();
    ASSERT_EQ(six.inq_no_elements(), 4u);
    EXPECT_DOUBLE_EQ(six.inq_data_ptr()[0], -2.0 * std::sin(0.4));
    EXPECT_DOUBLE_EQ(six.inq_data_ptr()[1], std::cos(0.4));
    EXPECT_EQ(six.inq_data_ptr()[2], 0.0);
    EXPECT_EQ(six.inq_data_ptr()[3], 0.0);
}

namespace {

// The chain: coordinates x_0 ... x_16 taken from the members
//   x0            a double (weight 0.01)
//   x1            a positive double
//   x2            a double inside (-2, 3)
//   x3, x4        two consecutive doubles
//   x5, x6        a 2 x 1 array (weight 0.02)
//   x7, x8        one point (x, y)
//   x9, x10       s cos a and s sin a of a similarity, x11, x12 its offsets
//   x13, x14      3 times proportions 1 and 2 of three
//   x15, x16      the diagonal of a 2 x 2 positive definite matrix, whose
//                 off-diagonal element is held near 0.5 by its own term.
constexpr int kCoords = 17;
constexpr int kVariables = 1 + 1 + 1 + 2 + 2 + 2 + 4 + 2 + 3;
const double kLo = -2.0, kHi = 3.0;
const double kW0 = 0.01, kW5 = 0.02;

double chain(const double* x, double offdiag, double* gx, double* goff)
{
    double f = 0.0;
    for (int i = 0; i < kCoords; ++i)
        gx[i] = 0.0;
    for (int i = 0; i + 1 < kCoords; ++i) {
        const double t = x[i + 1] - x[i] * x[i];
        f += 100.0 * t * t + (1.0 - x[i]) * (1.0 - x[i]);
        gx[i] += -400.0 * x[i] * t - 2.0 * (1.0 - x[i]);
        gx[i + 1] += 200.0 * t;
    }
    f += 3.0 * (offdiag - 0.5) * (offdiag - 0.5);
    *goff = 6.0 * (offdiag - 0.5);
    return f;
}

class Mixed : public VOptNonLin
{
public:
    Mixed() : array(2, 1), proportions(3, 1), spd(2, 2)
    {
        pointer[0] = 0.8;
        pointer[1] = -0.5;
        array.inq_data_ptr()[0] = 1.3;
        array.inq_data_ptr()[1] = 0.2;
        points.push_back(VPoint2D(-0.4, 0.9));
        sim = VTransform2DSim(0.3, 1.1, 0.5, 1.4);
        proportions.inq_data_ptr()[0] = 0.5;
        proportions.inq_data_ptr()[1] = 0.3;
        proportions.inq_data_ptr()[2] = 0.2;
        const double s0[] = {1.5, 0.4, 0.4, 0.9};
        std::copy(s0, s0 + 4, spd.inq_data_ptr());
    }
    void register_all()
    {
        add_parameter(&d0, kW0);
        add_parameter_positive(&positive);
        add_parameter_constrained(&constrained, kLo, kHi);
        add_parameters(pointer, 2, 0.0);
        add_parameter(&array, kW5);
        add_parameter(&points);
        add_parameter(&sim);
        add_parameter_proportions(&proportions);
        add_parameter_positive_definite(&spd);
    }
    void coordinates(double* x) const
    {
        const double c = std::cos(sim.angle), s = std::sin(sim.angle);
        x[0] = d0;
        x[1] = positive;
        x[2] = constrained;
        x[3] = pointer[0];
        x[4] = pointer[1];
        x[5] = array.inq_data_ptr()[0];
        x[6] = array.inq_data_ptr()[1];
        x[7] = points.inq(0).x;
        x[8] = points.inq(0).y;
        x[9] = sim.scale * c;
        x[10] = sim.scale * s;
        x[11] = sim.x_offset;
        x[12] = sim.y_offset;
        x[13] = 3.0 * proportions.inq_data_ptr()[1];
        x[14] = 3.0 * proportions.inq_data_ptr()[2];
        x[15] = *spd.inq_data_ptr(0, 0);
        x[16] = *spd.inq_data_ptr(1, 1);
    }
    double compute_cost_function() override
    {
        double x[kCoords], gx[kCoords], goff;
        coordinates(x);
        return chain(x, *spd.inq_data_ptr(0, 1), gx, &goff);
    }
    // Every gradient with respect to the members, in each kind's layout.
    void compute_cost_function_gradient() override
    {
        double x[kCoords], gx[kCoords], goff;
        coordinates(x);
        chain(x, *spd.inq_data_ptr(0, 1), gx, &goff);
        set_gradient(0, gx[0]);
        set_gradient(1, gx[1]);
        set_gradient(2, gx[2]);
        set_gradient(3, gx + 3);
        set_gradient(4, VArray(gx + 5, 2u));
        VPoint2DVec gp;
        gp.push_back(VPoint2D(gx[7], gx[8]));
        set_gradient(5, gp);
        // The 2 x 3 matrix (s cos, -s sin, x; s sin, s cos, y) row by row.
        const double gm[6] = {gx[9], 0.0, gx[11], gx[10], 0.0, gx[12]};
        set_gradient(6, VArray(gm, 6u));
        VArray gprop(3, 1);
        gprop.inq_data_ptr()[1] = 3.0 * gx[13];
        gprop.inq_data_ptr()[2] = 3.0 * gx[14];
        set_gradient(7, gprop);
        // The cost reads the off-diagonal element of the upper triangle.
        VArray gs(2, 2);
        *gs.inq_data_ptr(0, 0) = gx[15];
        *gs.inq_data_ptr(1, 1) = gx[16];
        *gs.inq_data_ptr(0, 1) = goff;
        set_gradient(8, gs);
    }

    double d0 = -1.2;
    double positive = 1.0;
    double constrained = -1.0;
    double pointer[2];
    VArray array;
    VPoint2DVec points;
    VTransform2DSim sim;
    VArray proportions;
    VArray spd;
};

// The same cost over the free variables, the chain rule written out.
struct Direct {
    // positive: x1 = v^2; constrained: logistic; similarity: angle, scale,
    // offsets; proportions: soft-max of (0, v13, v14); positive definite:
    // L = (l00; l10 l11), S = L L^T, its off-diagonal element into *off.
    static void coordinates(const double* v, double* x, double* off)
    {
        const double e2 = std::exp(-v[2]);
        const double a = v[9], s = v[10];
        const double Z = 1.0 + std::exp(v[13]) + std::exp(v[14]);
        x[0] = v[0];
        x[1] = v[1] * v[1];
        x[2] = kLo + (kHi - kLo) / (1.0 + e2);
        for (int i = 3; i <= 8; ++i)
            x[i] = v[i];
        x[9] = s * std::cos(a);
        x[10] = s * std::sin(a);
        x[11] = v[11];
        x[12] = v[12];
        x[13] = 3.0 * std::exp(v[13]) / Z;
        x[14] = 3.0 * std::exp(v[14]) / Z;
        x[15] = v[15] * v[15];
        x[16] = v[16] * v[16] + v[17] * v[17];
        *off = v[15] * v[16];
    }
    static lbfgsfloatval_t evaluate(void*, const lbfgsfloatval_t* v, lbfgsfloatval_t* g, int, lbfgsfloatval_t)
    {
        double x[kCoords], gx[kCoords], goff, off;
        coordinates(v, x, &off);
        const double e2 = std::exp(-v[2]);
        const double a = v[9], s = v[10];
        const double p1 = x[13] / 3.0, p2 = x[14] / 3.0;
        const double l00 = v[15], l10 = v[16], l11 = v[17];
        double f = chain(x, off, gx, &goff);
        f += kW0 * x[0] * x[0] + kW5 * (x[5] * x[5] + x[6] * x[6]);
        g[0] = gx[0] + 2.0 * kW0 * x[0];
        g[1] = gx[1] * 2.0 * v[1];
        g[2] = gx[2] * (kHi - kLo) * e2 / ((1.0 + e2) * (1.0 + e2));
        for (int i = 3; i <= 8; ++i)
            g[i] = gx[i];
        g[5] += 2.0 * kW5 * x[5];
        g[6] += 2.0 * kW5 * x[6];
        g[9] = gx[9] * -s * std::sin(a) + gx[10] * s * std::cos(a);
        g[10] = gx[9] * std::cos(a) + gx[10] * std::sin(a);
        g[11] = gx[11];
        g[12] = gx[12];
        // dp1/dv13 = p1 (1 - p1), dp2/dv13 = -p1 p2, and so on.
        g[13] = 3.0 * (gx[13] * p1 * (1 - p1) - gx[14] * p1 * p2);
        g[14] = 3.0 * (gx[14] * p2 * (1 - p2) - gx[13] * p1 * p2);
        g[15] = gx[15] * 2.0 * l00 + goff * l10;
        g[16] = gx[16] * 2.0 * l10 + goff * l00;
        g[17] = gx[16] * 2.0 * l11;
        return f;
    }
};

}  // namespace

TEST(VOptNonLinParamKinds, MixedKindsEndWhereADirectLbfgsCallEnds)
{
    for (int limit : {6, 12, 20, 30, 0}) {
        SCOPED_TRACE(testing::Message() << "iteration limit " << limit);
        Mixed model;
        model.initialise(limit, -1);
        model.register_all();
        ASSERT_EQ(model.inq_no_variables(), static_cast<unsigned int>(kVariables));
        const VArray start_v = [&] {
            // The start vector the optimiser builds from the members.
            Mixed probe;
            probe.initialise(1, -1);
            probe.register_all();
            testing::internal::CaptureStdout();
            probe.test_cost_function_gradient();
            testing::internal::GetCapturedStdout();
            return probe.inq_variable_values();
        }();
        ASSERT_EQ(start_v.inq_no_elements(), static_cast<unsigned int>(kVariables));
        model.optimise();

        lbfgs_parameter_t settings;
        lbfgs_parameter_init(&settings);
        settings.max_iterations = limit;
        lbfgsfloatval_t* v = lbfgs_malloc(kVariables);
        std::copy(start_v.inq_data_ptr(), start_v.inq_data_ptr() + kVariables, v);
        // The positive-definite start is the Cholesky factor of the member.
        EXPECT_NEAR(v[15], std::sqrt(1.5), 1e-15);
        lbfgsfloatval_t fx = 0;
        const int status = lbfgs(kVariables, v, &fx, &Direct::evaluate, nullptr, nullptr, &settings);
        EXPECT_EQ(model.inq_last_status(), status);

        // Along the path the two runs differ by rounding only. Run to
        // convergence, rounding may move the iteration at which the gradient
        // test stops them, or send them to mirror images (v and -v of the
        // positive kind, L and -L of the Cholesky factor): there the
        // members, not the variables, agree to the stopping tolerance.
        double theirs[kCoords], mine[kCoords], their_off;
        Direct::coordinates(v, theirs, &their_off);
        model.coordinates(mine);
        const VArray ours = model.inq_variable_values();
        ASSERT_EQ(ours.inq_no_elements(), static_cast<unsigned int>(kVariables));
        if (limit > 0) {
            for (int i = 0; i < kVariables; ++i)
                EXPECT_NEAR(ours.inq_data_ptr()[i], v[i], 1e-10) << "variable " << i;
        }
        const double tol = limit == 0 ? 1e-4 : 1e-10;
        for (int i = 0; i < kCoords; ++i)
            EXPECT_NEAR(mine[i], theirs[i], tol) << "member coordinate " << i;
        EXPECT_NEAR(*model.spd.inq_data_ptr(1, 0), their_off, tol);
        EXPECT_NEAR(model.proportions.inq_sum_all(), 1.0, 1e-12);
        if (limit == 0) {
            // Converged: the valley's floor is near 1 along the chain where
            // the members can reach it.
            EXPECT_NEAR(model.d0, 1.0, 0.05);
            EXPECT_NEAR(model.points.inq(0).x, 1.0, 0.05);
        }
        lbfgs_free(v);
    }
}
