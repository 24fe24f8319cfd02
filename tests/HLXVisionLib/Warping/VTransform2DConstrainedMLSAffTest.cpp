// The constrained moving-least-squares mesh warp: the closed-form 2 x 2
// logarithm and exponential against Eigen's MatrixFunctions; without
// regions the affine MLS of Schaefer et al. (2006) recomputed in numpy
// (weights from the manager's formula, for the defaults, a = 1.5 with
// s = 2, and a 200-pixel cut-off), global affine motions and the identity
// reproduced, one or two weighted points translating, collinear and folded
// control points giving no NaN; with regions the solver's positions kept at
// strength 1 and the strength-0.5 blend against scipy's logm and expm; the
// caches, the setters' checks and the scalar path.
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "tests/TestSupport.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

// The protected settings of the scalar path, and the coefficients.
class ExposedMLS : public VTransform2DConstrainedMLSAff
{
public:
    using VTransform2DConstrainedMLSAff::VTransform2DConstrainedMLSAff;
    void use_scalar_path(bool translations, double pruning)
    {
        set_matrix_path_flag(false);
        set_linear_translation_cp_flag(translations);
        set_weight_pruning_factor(pruning);
    }
    const VArray* coefficients() const { return cp_coefficients.get(); }
    void nonlinear(unsigned int k, int vertex, double N[6]) const { nonlinear_transformation(k, vertex, N); }
};

VPoint2DVec random_points(unsigned int n, unsigned int seed, double w, double h, double x0 = 0.0, double y0 = 0.0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(x0, x0 + w), y(y0, y0 + h);
    VPoint2DVec p;
    // The draws are sequenced (y first): the order of a call's arguments is
    // the compiler's choice, and the points must not depend on it.
    for (unsigned int i = 0; i < n; ++i) {
        const double py = y(rng);
        const double px = x(rng);
        p.push_back(VPoint2D(px, py));
    }
    return p;
}

VPoint2DVec displaced(const VPoint2DVec& p, unsigned int seed, double amount)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amount, amount);
    VPoint2DVec q;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        const double dy = d(rng);
        const double dx = d(rng);
        q.push_back(VPoint2D(p.inq(i).x + dx, p.inq(i).y + dy));
    }
    return q;
}

VArray as_array(const VPoint2DVec& p)
{
    VArray a(p.inq_no_points(), 2);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        a.inq_data_ptr()[2 * i] = p.inq(i).x;
        a.inq_data_ptr()[2 * i + 1] = p.inq(i).y;
    }
    return a;
}

bool all_finite(const VPoint2DVec& p)
{
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        if (!std::isfinite(p.inq(i).x) || !std::isfinite(p.inq(i).y))
            return false;
    return true;
}

// The affine MLS in numpy, weights from the manager's inverse power.
const char* kNumpyMLS = R"(
V, P, Q, S = A[0], A[1], A[2], A[3].ravel()
a, s, c = S
D = np.sqrt(((V[:, None, :] - P[None, :, :]) ** 2).sum(axis=2))
with np.errstate(divide='ignore'):
    W = np.minimum(1.0 / (D / s) ** (2 * a), 10.0)
W[D >= c] = 0.0
res = V.copy()
for i in range(len(V)):
    w = W[i]
    m = int((w > 0).sum())
    if m == 0:
        continue
    g = w.sum()
    ps = w @ P / g
    qs = w @ Q / g
    if m < 3:
        res[i] = V[i] + qs - ps
        continue
    ph = P - ps
    qh = Q - qs
    M = (w[:, None] * ph).T @ ph
    B = (w[:, None] * ph).T @ qh
    res[i] = (V[i] - ps) @ np.linalg.inv(M) @ B + qs
out(res)
)";

}  // namespace

TEST(VTransform2DConstrainedMLSAff, MatrixFunctionsMatchEigen)
{
    std::vector<Eigen::Matrix2d> cases;
    for (double th : {1e-9, 0.01, 0.3, 1.2, 2.5, 3.1})
        for (double sc : {1.0, 0.7, 1.9}) {
            Eigen::Matrix2d R;
            R << std::cos(th), -std::sin(th), std::sin(th), std::cos(th);
            cases.push_back(sc * R);
        }
    for (double k : {1e-12, 1e-6, 0.01, 0.5, 2.0}) {
        Eigen::Matrix2d S;
        S << 1.0, k, 0.0, 1.0;
        cases.push_back(S);
        cases.push_back(S.transpose() * 1.3);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.4, 0.4), tiny(-1e-7, 1e-7);
    for (int n = 0; n < 40; ++n) {
        Eigen::Matrix2d A = Eigen::Matrix2d::Identity();
        Eigen::Matrix2d E;
        E << u(rng), u(rng), u(rng), u(rng);
        cases.push_back(A + E);
        E << tiny(rng), tiny(rng), tiny(rng), tiny(rng);
        cases.push_back(A + E);
    }
    Eigen::Matrix2d D;
    D << 2.0, 0.0, 0.0, 0.5;
    cases.push_back(D);
    for (const Eigen::Matrix2d& A : cases) {
        SCOPED_TRACE(testing::Message() << A);
        const double in[4] = {A(0, 0), A(0, 1), A(1, 0), A(1, 1)};
        double L[4];
        ASSERT_TRUE(VArray::matrix_log_2x2(in, L));
        const Eigen::Matrix2d ref = A.log();
        const double scale = std::max(1.0, ref.norm());
        EXPECT_NEAR(L[0], ref(0, 0), 1e-12 * scale);
        EXPECT_NEAR(L[1], ref(0, 1), 1e-12 * scale);
        EXPECT_NEAR(L[2], ref(1, 0), 1e-12 * scale);
        EXPECT_NEAR(L[3], ref(1, 1), 1e-12 * scale);
        double X[4];
        VTransform2DConstrainedMLSAff::matrix_exp_2x2(L, X);
        Eigen::Matrix2d Lm;
        Lm << L[0], L[1], L[2], L[3];
        const Eigen::Matrix2d eref = Lm.exp();
        const double escale = std::max(1.0, eref.norm());
        EXPECT_NEAR(X[0], eref(0, 0), 1e-12 * escale);
        EXPECT_NEAR(X[1], eref(0, 1), 1e-12 * escale);
        EXPECT_NEAR(X[2], eref(1, 0), 1e-12 * escale);
        EXPECT_NEAR(X[3], eref(1, 1), 1e-12 * escale);
        EXPECT_NEAR(X[0], in[0], 1e-12 * escale);
        EXPECT_NEAR(X[3], in[3], 1e-12 * escale);
    }
    // No real logarithm: folded, singular, negative eigenvalues.
    const double folded[4] = {-1, 0, 0, 1}, singular[4] = {1, 2, 2, 4}, negative[4] = {-2, 0, 0, -0.5};
    double L[4];
    EXPECT_FALSE(VArray::matrix_log_2x2(folded, L));
    EXPECT_FALSE(VArray::matrix_log_2x2(singular, L));
    EXPECT_FALSE(VArray::matrix_log_2x2(negative, L));
}

TEST(VTransform2DConstrainedMLSAff, WithoutRegionsMatchesNumpyMLS)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VPoint2DVec mesh = random_points(400, 1, 800, 600), cps = random_points(40, 2, 800, 600);
    const VPoint2DVec moved = displaced(cps, 3, 25.0);
    struct Setting {
        double a, s, cut_off;
    };
    for (const Setting& st : {Setting{1.0, 1.0, 1e6}, Setting{1.5, 2.0, 1e6}, Setting{1.0, 1.0, 200.0}}) {
        SCOPED_TRACE(testing::Message() << "a " << st.a << " s " << st.s << " cut-off " << st.cut_off);
        auto m = std::make_shared<VWarpConstraintManager>();
        m->set_weight_function_parameter(st.a);
        m->set_weight_function_scale(st.s);
        m->set_weight_cut_off_distance(st.cut_off);
        VTransform2DConstrainedMLSAff mls(m);
        mls.set_input_control_points(cps);
        mls.set_input_mesh_points(mesh);
        mls.preprocess();
        mls.set_output_control_points(moved);
        const VPoint2DVec out = mls.inq_output_mesh_points();
        ASSERT_EQ(out.inq_no_points(), 400u);
        const double setting[3] = {st.a, st.s, st.cut_off};
        const arraytest::NumpyResult r =
            arraytest::numpy_run(kNumpyMLS, {as_array(mesh), as_array(cps), as_array(moved), VArray(setting, 3u)});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        ASSERT_EQ(r.rows[0].size(), 800u);
        double worst = 0.0;
        for (unsigned int i = 0; i < 400; ++i) {
            worst = std::max(worst, std::fabs(out.inq(i).x - r.rows[0][2 * i]));
            worst = std::max(worst, std::fabs(out.inq(i).y - r.rows[0][2 * i + 1]));
        }
        EXPECT_LT(worst, 1e-6);
        if (st.cut_off < 1e6) {
            // Some vertices reach fewer than three points, some none.
            int few = 0;
            const VArray& W = m->inq_mesh_vertex_to_cp_weights(cps, mesh, false);
            for (unsigned int i = 0; i < 400; ++i) {
                int n = 0;
                for (unsigned int j = 0; j < 40; ++j)
                    n += *W.inq_data_ptr(i, j) > 0.0;
                few += n < 3;
            }
            EXPECT_GT(few, 3);
        }
    }
}

TEST(VTransform2DConstrainedMLSAff, GlobalAffineMotionAndIdentity)
{
    const VPoint2DVec mesh = grid(15, 10, 40.0), cps = random_points(30, 5, 560, 360);
    auto m = std::make_shared<VWarpConstraintManager>();
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    EXPECT_TRUE(mls.inq_is_identity());
    const VPoint2DVec same = mls.inq_output_mesh_points();
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        EXPECT_NEAR(same.inq(i).x, mesh.inq(i).x, 1e-9);
        EXPECT_NEAR(same.inq(i).y, mesh.inq(i).y, 1e-9);
    }
    const double A[4] = {1.1, 0.2, -0.15, 0.9}, b[2] = {12.0, -7.5};
    VPoint2DVec moved;
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j) {
        const VPoint2D& p = cps.inq(j);
        moved.push_back(VPoint2D(A[0] * p.x + A[1] * p.y + b[0], A[2] * p.x + A[3] * p.y + b[1]));
    }
    mls.set_output_control_points(moved);
    EXPECT_FALSE(mls.inq_is_identity());
    const VPoint2DVec& out = mls.inq_output_mesh_points();
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const VPoint2D& v = mesh.inq(i);
        EXPECT_NEAR(out.inq(i).x, A[0] * v.x + A[1] * v.y + b[0], 1e-8);
        EXPECT_NEAR(out.inq(i).y, A[2] * v.x + A[3] * v.y + b[1], 1e-8);
    }
    // The vertex transformations hold log A.
    double L[4];
    ASSERT_TRUE(VArray::matrix_log_2x2(A, L));
    const VArray& e = (*mls.inq_p_vertex_transformations())[17];
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(e.inq_data_ptr()[k], L[k], 1e-9);
}

TEST(VTransform2DConstrainedMLSAff, FewAndCollinearPointsTranslate)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    m->set_weight_cut_off_distance(30.0);
    VPoint2DVec cps, moved;
    // Two points near (100, 100), four on the line y = 300, one far away.
    for (const VPoint2D& p : {VPoint2D(95, 100), VPoint2D(105, 100), VPoint2D(280, 300), VPoint2D(290, 300),
                              VPoint2D(300, 300), VPoint2D(310, 300), VPoint2D(600, 600)}) {
        cps.push_back(p);
        moved.push_back(VPoint2D(p.x + 0.05 * p.y, p.y + 0.02 * p.x + 3.0));
    }
    VPoint2DVec mesh;
    mesh.push_back(VPoint2D(100, 110));  // the two points
    mesh.push_back(VPoint2D(295, 310));  // the line
    mesh.push_back(VPoint2D(400, 400));  // nothing
    mesh.push_back(VPoint2D(600, 590));  // one point
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(moved);
    const VPoint2DVec& out = mls.inq_output_mesh_points();
    ASSERT_TRUE(all_finite(out));
    const VArray& W = m->inq_mesh_vertex_to_cp_weights(cps, mesh, false);
    for (unsigned int i : {0u, 1u, 3u}) {
        VArray row(W.inq_data_ptr(i, 0), 1, 7);
        const VPoint2D ps = mls.compute_weighted_mean_point(row, true), qs = mls.compute_weighted_mean_point(row, false);
        EXPECT_NEAR(out.inq(i).x, mesh.inq(i).x + qs.x - ps.x, 1e-9);
        EXPECT_NEAR(out.inq(i).y, mesh.inq(i).y + qs.y - ps.y, 1e-9);
    }
    EXPECT_EQ(out.inq(2), mesh.inq(2));
}

TEST(VTransform2DConstrainedMLSAff, FoldedControlPointsGiveNoNaN)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(400, 300, cv::Rect(150, 100, 60, 60), "Rigid", 0.5));
    m->add_new_constraint(box_region(400, 300, cv::Rect(300, 50, 50, 50), "Affine"));
    const VPoint2DVec mesh = grid(21, 16, 20.0), cps = random_points(25, 8, 400, 300);
    VPoint2DVec mirrored;
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j)
        mirrored.push_back(VPoint2D(400.0 - cps.inq(j).x, cps.inq(j).y));
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(mirrored);
    const VPoint2DVec& out = mls.inq_output_mesh_points();
    ASSERT_EQ(out.inq_no_points(), mesh.inq_no_points());
    EXPECT_TRUE(all_finite(out));
    for (const VArray& e : *mls.inq_p_vertex_transformations())
        for (unsigned int k = 0; k < 4; ++k)
            EXPECT_TRUE(std::isfinite(e.inq_data_ptr()[k]));
}

TEST(VTransform2DConstrainedMLSAff, FullStrengthKeepsTheSolversPositions)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(400, 300, cv::Rect(100, 100, 80, 80), "Fixed"));
    m->add_new_constraint(box_region(400, 300, cv::Rect(250, 60, 80, 80), "Translation"));
    const VPoint2DVec mesh = grid(21, 16, 20.0), cps = random_points(30, 9, 400, 300);
    const VPoint2DVec moved = displaced(cps, 10, 15.0);
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(moved);
    const VPoint2DVec out = mls.inq_output_mesh_points();
    VPoint2DVec solved = mesh;
    m->solve_constrained_mesh_points(cps, moved, mesh, solved);
    int held = 0;
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const int k = m->inq_constraint_index_at_vertex(static_cast<int>(i));
        if (k < 0)
            continue;
        ++held;
        EXPECT_EQ(out.inq(i), solved.inq(i));
        if (k == 0) {
            EXPECT_EQ(out.inq(i), mesh.inq(i));
        }
    }
    EXPECT_EQ(held, 32);
}

// At strength 0.5 a vertex takes half its own transform and half its
// region's, blended as logarithms: expm(0.5 logm(T) + 0.5 logm(M)) v +
// 0.5 t + 0.5 t_region, with T and t from the MLS in numpy.
TEST(VTransform2DConstrainedMLSAff, HalfStrengthBlendMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(400, 300, cv::Rect(140, 100, 90, 90), "Similarity", 0.5));
    const VPoint2DVec mesh = grid(21, 16, 20.0), cps = random_points(30, 12, 400, 300);
    VPoint2DVec moved;
    for (unsigned int j = 0; j < cps.inq_no_points(); ++j) {
        const VPoint2D& p = cps.inq(j);
        const double th = 0.15 + 0.0005 * p.x;
        moved.push_back(VPoint2D(std::cos(th) * p.x - std::sin(th) * p.y + 20.0 + 0.0002 * p.x * p.y,
                                 std::sin(th) * p.x + std::cos(th) * p.y - 35.0));
    }
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(moved);
    const VPoint2DVec out = mls.inq_output_mesh_points();
    auto region = std::dynamic_pointer_cast<VConstrainedWarpRegionLinear>(m->inq_constraint(0));
    ASSERT_TRUE(region && region->inq_transform());
    VArray Mr = region->inq_M();
    const VPoint2D tr = region->inq_translation();
    std::vector<unsigned int> blended;
    VArray strengths(1, mesh.inq_no_points());
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        const double s = m->inq_constraint_strength_at_vertex(static_cast<int>(i));
        strengths.inq_data_ptr()[i] = s;
        if (s > 0.0)
            blended.push_back(i);
    }
    ASSERT_EQ(blended.size(), 25u);
    const double extra[2] = {tr.x, tr.y};
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.linalg import expm, logm
V, P, Q, Mr, tr, S = A[0], A[1], A[2], A[3], A[4].ravel(), A[5].ravel()
D = np.sqrt(((V[:, None, :] - P[None, :, :]) ** 2).sum(axis=2))
W = np.minimum(1.0 / D ** 2, 10.0)
res = []
for i in range(len(V)):
    s = S[i]
    if s <= 0:
        continue
    w = W[i]
    g = w.sum()
    ps = w @ P / g
    qs = w @ Q / g
    ph = P - ps
    qh = Q - qs
    M = (w[:, None] * ph).T @ ph
    B = (w[:, None] * qh).T @ ph
    T = B @ np.linalg.inv(M)
    t = qs - T @ ps
    a = 1.0 - s
    L = a * logm(T) + s * logm(Mr)
    res.append(np.real(expm(L)) @ V[i] + a * t + s * tr)
out(np.array(res))
)",
                                                          {as_array(mesh), as_array(cps), as_array(moved), Mr,
                                                           VArray(extra, 2u), strengths});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    ASSERT_EQ(r.rows[0].size(), 2 * blended.size());
    double worst = 0.0, moved_by = 0.0;
    for (size_t k = 0; k < blended.size(); ++k) {
        const VPoint2D& o = out.inq(blended[k]);
        worst = std::max(worst, std::hypot(o.x - r.rows[0][2 * k], o.y - r.rows[0][2 * k + 1]));
        moved_by = std::max(moved_by, o.inq_dist(mesh.inq(blended[k])));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(moved_by, 10.0);
}

// Free vertices: alpha = g / (F + g); at alpha >= 0.99 the vertex goes to
// T v + alpha t; below, with every region's share at 0.01 or less, to
// exp(alpha log T) v + alpha t (Eigen's log and exp): such regions add
// nothing but still lower alpha.
TEST(VTransform2DConstrainedMLSAff, ShareOfTheControlPoints)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    for (cv::Rect box : {cv::Rect(60, 60, 12, 12), cv::Rect(330, 60, 12, 12), cv::Rect(60, 230, 12, 12),
                         cv::Rect(330, 230, 12, 12)})
        m->add_new_constraint(box_region(400, 300, box, "Rigid", 0.3));
    const VPoint2DVec mesh = grid(41, 31, 10.0), cps = random_points(30, 13, 400, 300);
    const VPoint2DVec moved = displaced(cps, 14, 10.0);
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(moved);
    const VPoint2DVec out = mls.inq_output_mesh_points();
    const VArray& W = m->inq_mesh_vertex_to_cp_weights(cps, mesh, false);
    const VArray C = m->inq_mesh_vertex_to_constraint_weight(mesh);
    int unblended = 0, small_shares = 0, blended = 0;
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        if (m->inq_constraint_index_at_vertex(static_cast<int>(i)) >= 0)
            continue;
        const VArray row(W.inq_data_ptr(i, 0), 1, cps.inq_no_points());
        const VPoint2D ps = mls.compute_weighted_mean_point(row, true), qs = mls.compute_weighted_mean_point(row, false);
        VArray T;
        double g = 0.0;
        int count = 0;
        ASSERT_TRUE(mls.calculate_unconstrained_affine_matrix(static_cast<int>(i), qs, &T, &g, &count));
        const VPoint2D t = VTransform2DConstrainedMLSAff::calculate_unconstrained_translation(T, ps, qs);
        double F = 0.0, largest = 0.0;
        for (unsigned int k = 0; k < 4; ++k)
            F += std::min(*C.inq_data_ptr(k, i), g * 0.3 / 0.7);
        for (unsigned int k = 0; k < 4; ++k)
            largest = std::max(largest,
                               VTransform2DConstrainedMLSAff::inq_adjusted_constraint_weight(0.3, g, *C.inq_data_ptr(k, i),
                                                                                            F + g));
        const double alpha = g / (F + g);
        const VPoint2D& v = mesh.inq(i);
        const double* A = T.inq_data_ptr();
        if (alpha >= 0.99) {
            ++unblended;
            EXPECT_NEAR(out.inq(i).x, A[0] * v.x + A[1] * v.y + alpha * t.x, 1e-9);
            EXPECT_NEAR(out.inq(i).y, A[2] * v.x + A[3] * v.y + alpha * t.y, 1e-9);
        } else if (largest <= 0.01) {
            ++small_shares;
            Eigen::Matrix2d Te;
            Te << A[0], A[1], A[2], A[3];
            const Eigen::Matrix2d E = (alpha * Te.log()).exp();
            EXPECT_NEAR(out.inq(i).x, E(0, 0) * v.x + E(0, 1) * v.y + alpha * t.x, 1e-8);
            EXPECT_NEAR(out.inq(i).y, E(1, 0) * v.x + E(1, 1) * v.y + alpha * t.y, 1e-8);
        } else {
            ++blended;
        }
    }
    EXPECT_GT(unblended, 0);
    EXPECT_GT(small_shares, 0);
    EXPECT_GT(blended, 0);
}

TEST(VTransform2DConstrainedMLSAff, CachesAndSetters)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(400, 300, cv::Rect(100, 100, 60, 60), "Rigid", 0.5));
    const VPoint2DVec mesh = grid(21, 16, 20.0), cps = random_points(30, 15, 400, 300);
    ExposedMLS mls(m);
    visiontest::Messages messages;
    EXPECT_TRUE(mls.inq_output_mesh_points().inq_no_points() == 0);
    EXPECT_TRUE(said(messages, "VTransform2DConstrainedMLSBase::calculate_output_mesh: A necessary member variable is "
                               "not instantiates. NULL pointer returned"));
    mls.preprocess();
    EXPECT_TRUE(said(messages, "VTransform2DConstrainedMLSAff::preprocess: A necessary member variable is not "
                               "instantiated. NULL pointer returned"));
    EXPECT_EQ(mls.apply(VPoint2D(3, 4)).inq_is_set(), false);
    EXPECT_EQ(mls.inq_type(), 7);

    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.preprocess();
    const VArray* coefficients = mls.coefficients();
    ASSERT_TRUE(coefficients);
    const VArray* W = m->inq_solver().inq_cached_mesh_to_cp_weights();
    mls.set_output_control_points(displaced(cps, 16, 8.0));
    const VPoint2DVec& first = mls.inq_output_mesh_points();
    const VPoint2DVec& second = mls.inq_output_mesh_points();
    EXPECT_EQ(&first, &second);
    // The reference is good until the output is dropped: keep a copy.
    const VPoint2DVec kept = first;
    // A new displacement reuses the preprocessing and the manager's weights.
    mls.set_output_control_points(displaced(cps, 17, 8.0));
    const VPoint2DVec third = mls.inq_output_mesh_points();
    EXPECT_EQ(mls.coefficients(), coefficients);
    EXPECT_EQ(m->inq_solver().inq_cached_mesh_to_cp_weights(), W);
    EXPECT_NE(third, kept);

    // A list of the wrong length changes nothing.
    mls.set_output_control_points(grid(2, 2, 1.0));
    EXPECT_TRUE(said(messages, "VTransform2DConstrainedMLSBase:set_output_control_points: Output number of control "
                               "points does not match input, not updating"));
    EXPECT_EQ(mls.inq_output_mesh_points(), third);

    // The stored input list again: the output control points are reset and
    // the preprocessing dropped.
    mls.set_input_control_points(cps);
    EXPECT_TRUE(mls.inq_is_identity());
    EXPECT_FALSE(mls.coefficients());
    mls.preprocess();
    ASSERT_TRUE(mls.coefficients());
    mls.set_input_mesh_points(mesh);
    EXPECT_TRUE(mls.coefficients());
    mls.set_input_mesh_points(grid(20, 15, 20.0));
    EXPECT_FALSE(mls.coefficients());
    EXPECT_EQ(mls.inq_output_mesh_points().inq_no_points(), 300u);
    mls.delete_null_output_cp_weights();
    EXPECT_FALSE(mls.coefficients());
    mls.set_identity();
    EXPECT_TRUE(mls.inq_is_identity());
}

// A weight power set on the manager after the preprocessing, then
// preprocess and the same output points again (the order a caller that
// forgets to drop the preprocessing uses): the warp is the MLS of the new
// power in numpy, and on the matrix path each vertex's logarithm is that of
// numpy's affine part (exponentiated in closed form), whether the output of
// the old power had been made or not.
TEST(VTransform2DConstrainedMLSAff, AWeightPowerSetAfterThePreprocessingIsApplied)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VPoint2DVec mesh = random_points(300, 31, 600, 450), cps = random_points(30, 32, 600, 450);
    const VPoint2DVec moved = displaced(cps, 33, 20.0);
    const double setting[3] = {2.0, 1.0, 1e6};
    // The numpy MLS's positions, then each vertex's affine part row by row.
    std::string script = kNumpyMLS;
    auto replace = [&script](const std::string& from, const std::string& to) {
        const size_t at = script.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        script.replace(at, from.size(), to);
    };
    replace("res = V.copy()\n", "res = V.copy()\nT = np.zeros((len(V), 4))\n");
    replace("    res[i] = (V[i] - ps) @ np.linalg.inv(M) @ B + qs\n",
            "    res[i] = (V[i] - ps) @ np.linalg.inv(M) @ B + qs\n    T[i] = (np.linalg.inv(M) @ B).T.ravel()\n");
    replace("out(res)", "out(res, T)");
    const arraytest::NumpyResult r =
        arraytest::numpy_run(script, {as_array(mesh), as_array(cps), as_array(moved), VArray(setting, 3u)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.rows[0].size(), 600u);
    ASSERT_EQ(r.rows[1].size(), 1200u);
    for (bool scalar : {false, true})
        for (bool made_before : {false, true}) {
            SCOPED_TRACE(testing::Message() << (scalar ? "scalar" : "matrix") << " path, "
                                            << (made_before ? "an output made before" : "no output before"));
            auto m = std::make_shared<VWarpConstraintManager>();
            ExposedMLS mls(m);
            if (scalar)
                mls.use_scalar_path(false, 0.0);
            mls.set_input_control_points(cps);
            mls.set_input_mesh_points(mesh);
            mls.preprocess();
            mls.set_output_control_points(moved);
            if (made_before)
                ASSERT_EQ(mls.inq_output_mesh_points().inq_no_points(), 300u);
            m->set_weight_function_parameter(2.0);
            mls.preprocess();
            mls.set_output_control_points(moved);
            const VPoint2DVec out = mls.inq_output_mesh_points();
            ASSERT_EQ(out.inq_no_points(), 300u);
            double worst = 0.0;
            for (unsigned int i = 0; i < 300; ++i) {
                worst = std::max(worst, std::fabs(out.inq(i).x - r.rows[0][2 * i]));
                worst = std::max(worst, std::fabs(out.inq(i).y - r.rows[0][2 * i + 1]));
            }
            EXPECT_LT(worst, 1e-6);
            if (scalar)
                continue;
            const std::vector<VArray>& logs = *mls.inq_p_vertex_transformations();
            ASSERT_EQ(logs.size(), 300u);
            double worst_T = 0.0;
            for (unsigned int i = 0; i < 300; ++i) {
                double T[4];
                VTransform2DConstrainedMLSBase::matrix_exp_2x2(logs[i].inq_data_ptr(), T);
                for (int e = 0; e < 4; ++e)
                    worst_T = std::max(worst_T, std::fabs(T[e] - r.rows[1][4 * i + e]));
            }
            // The positions' 1e-6 over coordinates of hundreds of pixels.
            EXPECT_LT(worst_T, 1e-6);
        }
}

TEST(VTransform2DConstrainedMLSAff, ScalarPathMatchesTheMatrixPath)
{
    const VPoint2DVec mesh = random_points(300, 18, 500, 400), cps = random_points(35, 19, 500, 400);
    const VPoint2DVec moved = displaced(cps, 20, 20.0);
    auto run = [&](bool scalar, double pruning, std::shared_ptr<VWarpConstraintManager> m) {
        ExposedMLS mls(m);
        if (scalar)
            mls.use_scalar_path(false, pruning);
        mls.set_input_control_points(cps);
        mls.set_input_mesh_points(mesh);
        mls.set_output_control_points(moved);
        return mls.inq_output_mesh_points();
    };
    const VPoint2DVec matrix = run(false, 0.0, std::make_shared<VWarpConstraintManager>());
    const VPoint2DVec scalar = run(true, 0.0, std::make_shared<VWarpConstraintManager>());
    const VPoint2DVec pruned = run(true, 0.05, std::make_shared<VWarpConstraintManager>());
    double worst = 0.0, pruned_worst = 0.0;
    for (unsigned int i = 0; i < mesh.inq_no_points(); ++i) {
        worst = std::max(worst, matrix.inq(i).inq_dist(scalar.inq(i)));
        pruned_worst = std::max(pruned_worst, matrix.inq(i).inq_dist(pruned.inq(i)));
    }
    EXPECT_LT(worst, 1e-7);
    EXPECT_GT(pruned_worst, 1e-6);

    // With the linear regions' translations as extra control points.
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(500, 400, cv::Rect(50, 50, 60, 60), "Vector"));
    m->add_new_constraint(box_region(500, 400, cv::Rect(300, 200, 60, 60), "Translation"));
    ExposedMLS mls(m);
    mls.use_scalar_path(true, 0.0);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(moved);
    const VPoint2DVec& out = mls.inq_output_mesh_points();
    ASSERT_EQ(out.inq_no_points(), mesh.inq_no_points());
    EXPECT_TRUE(all_finite(out));
    // One extra coefficient column for the one linear region, then the rule.
    ASSERT_TRUE(mls.coefficients());
    EXPECT_EQ(mls.coefficients()->inq_no_cols(), 35u + 1u + 1u);
}

// The blend reads the non-linear regions' outline transforms as the regions
// themselves blend them.
TEST(VTransform2DConstrainedMLSAff, NonLinearBlendsMatchTheRegions)
{
    const VPoint2DVec mesh = grid(26, 21, 20.0), cps = random_points(40, 23, 500, 400);
    auto m = std::make_shared<VWarpConstraintManager>();
    m->add_new_constraint(box_region(500, 400, cv::Rect(100, 100, 80, 60), "Vector"));
    m->add_new_constraint(box_region(500, 400, cv::Rect(300, 220, 80, 60), "VectorGlobal"));
    m->add_border_constraint(500, 400, mesh);
    ExposedMLS mls(m);
    mls.set_input_control_points(cps);
    mls.set_input_mesh_points(mesh);
    mls.set_output_control_points(displaced(cps, 24, 12.0));
    ASSERT_EQ(mls.inq_output_mesh_points().inq_no_points(), mesh.inq_no_points());
    double largest = 0.0;
    for (unsigned int k = 0; k < 3; ++k)
        for (int i = 0; i < static_cast<int>(mesh.inq_no_points()); i += 7) {
            VArray N, n;
            m->calculate_nonlinear_constraint_transformation_at_mesh_index(i, static_cast<int>(k), &N, &n);
            double mine[6] = {0, 0, 0, 0, 0, 0};
            mls.nonlinear(k, i, mine);
            for (int e = 0; e < 4; ++e)
                EXPECT_NEAR(mine[e], N.inq_data_ptr()[e], 1e-12);
            EXPECT_NEAR(mine[4], n.inq_data_ptr()[0], 1e-9);
            EXPECT_NEAR(mine[5], n.inq_data_ptr()[1], 1e-9);
            largest = std::max({largest, std::fabs(mine[4]), std::fabs(mine[5])});
        }
    EXPECT_GT(largest, 0.1);
}

TEST(VTransform2DConstrainedMLSAff, ResultsDoNotDependOnTheThreadCount)
{
    // The output mesh on the given thread count, with a rigid box (and,
    // when all_regions, a vector box and the border too).
    auto run = [](int threads, bool scalar, bool all_regions, const VPoint2DVec& mesh, const VPoint2DVec& cps,
                  const VPoint2DVec& moved) {
        const int old = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto m = std::make_shared<VWarpConstraintManager>();
        m->add_new_constraint(box_region(500, 400, cv::Rect(100, 100, 60, 60), "Rigid", 0.6));
        if (all_regions) {
            m->add_new_constraint(box_region(500, 400, cv::Rect(300, 220, 80, 60), "Vector"));
            m->add_border_constraint(500, 400, mesh);
        }
        ExposedMLS mls(m);
        if (scalar)
            mls.use_scalar_path(false, 0.0);
        mls.set_input_control_points(cps);
        mls.set_input_mesh_points(mesh);
        mls.set_output_control_points(moved);
        const VPoint2DVec out = mls.inq_output_mesh_points();
        omp_set_num_threads(old);
        return out;
    };
    const VPoint2DVec mesh = grid(26, 21, 20.0), cps = random_points(40, 21, 500, 400);
    const VPoint2DVec moved = displaced(cps, 22, 15.0);
    const VPoint2DVec one = run(1, false, true, mesh, cps, moved), many = run(4, false, true, mesh, cps, moved);
    EXPECT_TRUE(all_finite(one));
    EXPECT_EQ(one, many);

    // A mesh large enough for the vertex loops to run on a team, through
    // the matrix path and the scalar one.
    const VPoint2DVec big = grid(61, 51, 8.0), big_cps = random_points(120, 31, 480, 400);
    const VPoint2DVec big_moved = displaced(big_cps, 32, 12.0);
    for (const bool scalar : {false, true}) {
        const VPoint2DVec a = run(1, scalar, false, big, big_cps, big_moved);
        const VPoint2DVec b = run(4, scalar, false, big, big_cps, big_moved);
        ASSERT_EQ(a.inq_no_points(), big.inq_no_points());
        EXPECT_TRUE(all_finite(a));
        EXPECT_EQ(a, b) << (scalar ? "scalar" : "matrix");
        // The control points moved the mesh.
        double moved_most = 0;
        for (unsigned int i = 0; i < a.inq_no_points(); ++i)
            moved_most = std::max(moved_most, a.inq(i).inq_dist(big.inq(i)));
        EXPECT_GT(moved_most, 1.0);
    }
}
