/*
 * Checks the intrinsic, rotation and rigid-motion kinds, first alone and then inside a
 * minimisation. In the kind tests the member is changed through update, a hand-derived gradient
 * with respect to the member is passed to update_gradients, and the resulting variable gradient is
 * compared with central differences of the same cost. The cost lambdas hold the member by
 * reference, so they see each update. The last test runs small VOptNonLin subclasses to
 * convergence and compares the two pose fits with closed-form solutions and the intrinsics with
 * the values that generated the data.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DEuc.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DRot.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamIntrinsic.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <functional>

using namespace HLXVisionLib;

namespace {

VArray column(std::initializer_list<double> v)
{
    return VArray(std::vector<double>(v));
}

// Central differences of cost through the kind's update, at the variables v.
VArray central_differences(VOptNonLinParamBase& kind, const VArray& v, const std::function<double()>& cost)
{
    // The truncation error falls as h squared (1e-12) while rounding grows as about 1e-16 * cost /
    // h, that is 1e-10 times the cost, so a much smaller step would make the result worse.
    const double h = 1e-6;
    VArray g(v.inq_no_elements(), 1);
    for (unsigned int i = 0; i < v.inq_no_elements(); ++i) {
        VArray up = v, down = v;
        up.inq_data_ptr()[i] += h;
        down.inq_data_ptr()[i] -= h;
        kind.update(up);
        const double fu = cost();
        kind.update(down);
        const double fd = cost();
        g.inq_data_ptr()[i] = (fu - fd) / (2 * h);
    }
    // Puts the variables and the member back at v. Callers pass kind.inq_gradients() and this
    // function as arguments of one call, whose evaluation order is unspecified, so the kind must
    // be in the same state before and after.
    kind.update(v);
    return g;
}

// The tolerance is relative to the norm of want, but never tighter than absolute: a norm of 500
// with 1e-6 allows 5e-4 per element, a norm of 0.01 still allows 1e-6.
void expect_relative(const VArray& got, const VArray& want, double tolerance)
{
    ASSERT_EQ(got.inq_no_elements(), want.inq_no_elements());
    const double scale = std::max(1.0, want.inq_frobenius_norm());
    for (unsigned int i = 0; i < got.inq_no_elements(); ++i)
        EXPECT_NEAR(got.inq_data_ptr()[i], want.inq_data_ptr()[i], tolerance * scale) << i;
}

// A least-squares cost of a rigid motion: sum |R p + t - y|^2 over
// columns, with its derivatives with respect to R (3 x 3) and t (3 x 1).
struct PointCost {
    VArray P, Y;
    double value(const VArray& R, const VArray& t) const
    {
        const VArray d = (R * P).inq_add_to_columns(t) - Y;
        return d.inq_square_pointwise().inq_sum_all();
    }
    VArray gradient(const VArray& R, const VArray& t) const
    {
        // With d = 2 (R P + t - Y), the derivative is d P^T for R and the sum of the columns of d
        // for t. Joined, they form a 3 x 4 matrix with the rotation part in columns 0 to 2, the
        // part the rotation-only callers cut out.
        const VArray d = ((R * P).inq_add_to_columns(t) - Y) * 2.0;
        VArray g = d * P.inq_transpose();
        g.concat_right(d.inq_sum(1));
        return g;
    }
};

}  // namespace

TEST(VOptNonLinSpaceKinds, IntrinsicVariablesAndGradient)
{
    VIntrinsic k(800, 790, 320, 240, 1.5);
    VOptNonLinParamIntrinsic kind(&k);
    EXPECT_EQ(kind.inq_no_variables(), 5u);
    EXPECT_EQ(kind.inq_param_type(), 7);
    EXPECT_EQ(kind.inq_variables(), column({800, 790, 320, 240, 1.5}));
    kind.update(column({1, 2, 3, 4, 5}));
    EXPECT_EQ(k, VIntrinsic(1, 2, 3, 4, 5));
    VIntrinsic out;
    kind.inq_opt_param(&out);
    EXPECT_EQ(out, k);

    // A cost of the mapped points; the member gradient passes unchanged.
    VSRand(31);
    const VArray X = VArray::randn_array(2, 10), U = VArray::randn_array(2, 10) * 100.0;
    auto cost = [&]() { return (k.apply(X) - U).inq_square_pointwise().inq_sum_all(); };
    kind.update(column({700, 650, 300, 200, -2}));
    const VArray d = (k.apply(X) - U) * 2.0;
    // The mapping is u = k0 x + k4 y + k2 and v = k1 y + k3, with k in variable order. A point (2,
    // 3) with doubled residual (4, 6) therefore adds (8, 18, 4, 6, 12).
    const double g[5] = {(d.inq_row(0).inq_pointwise_multiply(X.inq_row(0))).inq_sum_all(),
                         (d.inq_row(1).inq_pointwise_multiply(X.inq_row(1))).inq_sum_all(), d.inq_row(0).inq_sum_all(),
                         d.inq_row(1).inq_sum_all(), (d.inq_row(0).inq_pointwise_multiply(X.inq_row(1))).inq_sum_all()};
    EXPECT_TRUE(kind.inq_gradients().inq_is_empty());
    kind.update_gradients(VArray(g, 5u));
    expect_relative(kind.inq_gradients(), central_differences(kind, kind.inq_variables(), cost), 1e-6);
    // Another count selects numerical differences.
    kind.update_gradients(VArray(g, 4u));
    EXPECT_TRUE(kind.inq_gradients().inq_is_empty());
}

TEST(VOptNonLinSpaceKinds, RotationVariablesAndGradient)
{
    const VRotation3DQuat q0(0.9, 0.2, -0.3, 0.1);
    VTransform3DRot R(q0);
    VOptNonLinParam3DRot kind(&R);
    EXPECT_EQ(kind.inq_no_variables(), 4u);
    EXPECT_EQ(kind.inq_param_type(), 11);
    // The variables are the unit quaternion; update then keeps the matrix.
    const VArray v = kind.inq_variables();
    // The squares sum to 0.95, so n is about 0.975 and the first variable is about 0.923, not the
    // 0.9 given.
    const double n = std::sqrt(0.81 + 0.04 + 0.09 + 0.01);
    EXPECT_TRUE(v.inq_is_close(column({0.9 / n, 0.2 / n, -0.3 / n, 0.1 / n}), 1e-12));
    const VArray before = R.inq_rotation_matrix();
    kind.update(v);
    EXPECT_TRUE(R.inq_rotation_matrix().inq_is_close(before, 1e-12));
    // Any quaternion gives a proper rotation.
    kind.update(column({-3, 0.5, 2, 7}));
    const VArray M = R.inq_rotation_matrix();
    EXPECT_TRUE((M * M.inq_transpose()).inq_is_close(VArray::eye_array(3), 1e-12));
    VTransform3DRot out;
    kind.inq_opt_param(&out);
    EXPECT_EQ(out, R);

    VSRand(32);
    PointCost pc{VArray::randn_array(3, 12), VArray::randn_array(3, 12)};
    const VArray zero(3, 1);
    auto cost = [&]() { return pc.value(R.inq_rotation_matrix(), zero); };
    // None of these quaternions has unit length (squared norms 0.95, 62.25 and 1.21), so the
    // comparison also covers how the rotation depends on the length of the variables.
    for (const VArray& at : {column({0.9, 0.2, -0.3, 0.1}), column({-3, 0.5, 2, 7}), column({0.1, 1, 0.2, -0.4})}) {
        // The update must come first: the member gradient below is evaluated at the R it writes.
        kind.update(at);
        kind.clear_gradient_set();
        EXPECT_TRUE(kind.inq_gradients().inq_is_empty());
        kind.update_gradients(pc.gradient(R.inq_rotation_matrix(), zero).inq_cols(0, 2));
        expect_relative(kind.inq_gradients(), central_differences(kind, at, cost), 1e-6);
    }
    // Twelve elements instead of the nine used in the loop: the gradient held from the last pass
    // must be dropped, not kept.
    kind.update_gradients(VArray(3, 4));
    EXPECT_TRUE(kind.inq_gradients().inq_is_empty());
}

TEST(VOptNonLinSpaceKinds, RigidVariablesAndGradient)
{
    const double tv[3] = {1, -2, 0.5};
    VTransform3DEuc T(VRotation3DAxisAngle(0.4, 0.1, -0.7).to_rotation_matrix(), VArray(tv, 3u));
    VOptNonLinParam3DEuc kind(&T);
    EXPECT_EQ(kind.inq_no_variables(), 7u);
    EXPECT_EQ(kind.inq_param_type(), 8);
    const VArray v = kind.inq_variables();
    EXPECT_EQ(v, T.to_quat_trans());
    const VTransform3DEuc before = T;
    kind.update(v);
    EXPECT_TRUE(T.inq_is_close(before, 1e-12));
    VTransform3DEuc out;
    kind.inq_opt_param(&out);
    EXPECT_EQ(out, T);

    VSRand(33);
    PointCost pc{VArray::randn_array(3, 15), VArray::randn_array(3, 15) * 3.0};
    auto cost = [&]() { return pc.value(T.inq_rotation_matrix(), T.inq_translation_vector()); };
    for (const VArray& at : {v, column({-0.5, 2, 0.3, 1, 4, -1, 2}), column({3, 0.1, 0.1, 0.1, 0, 0, 0})}) {
        kind.update(at);
        kind.update_gradients(pc.gradient(T.inq_rotation_matrix(), T.inq_translation_vector()));
        expect_relative(kind.inq_gradients(), central_differences(kind, at, cost), 1e-6);
    }
    kind.update_gradients(VArray(3, 3));
    EXPECT_TRUE(kind.inq_gradients().inq_is_empty());
}

namespace {

// The rigid fit as a minimisation: sum |R p + t - y|^2 over the pose,
// with the kinds' analytic gradients or with numerical ones.
class PoseFit : public VOptNonLin
{
public:
    PoseFit(PointCost c, bool analytic) : cost(std::move(c)), analytic(analytic) {}
    double compute_cost_function() override
    {
        // The test registers this same pose as parameter 0, so source and target are one object
        // here.
        inq_opt_param(0, &pose);
        return cost.value(pose.inq_rotation_matrix(), pose.inq_translation_vector());
    }
    void compute_cost_function_gradient() override
    {
        // When analytic is false no gradient is set, which leaves the optimiser to difference the
        // cost numerically.
        if (analytic)
            set_gradient(0, cost.gradient(pose.inq_rotation_matrix(), pose.inq_translation_vector()));
    }
    PointCost cost;
    bool analytic;
    VTransform3DEuc pose;
};

class RotationFit : public VOptNonLin
{
public:
    explicit RotationFit(PointCost c) : cost(std::move(c)) {}
    double compute_cost_function() override
    {
        inq_opt_param(0, &rotation);
        return cost.value(rotation.inq_rotation_matrix(), VArray(3, 1));
    }
    void compute_cost_function_gradient() override
    {
        set_gradient(0, cost.gradient(rotation.inq_rotation_matrix(), VArray(3, 1)).inq_cols(0, 2));
    }
    PointCost cost;
    VTransform3DRot rotation;
};

// Has no gradient override, so the minimisation relies on numerical differences. X, U and the
// start value of k must be filled in before optimise.
class IntrinsicFit : public VOptNonLin
{
public:
    double compute_cost_function() override
    {
        inq_opt_param(0, &k);
        return (k.apply(X) - U).inq_square_pointwise().inq_sum_all();
    }
    VArray X, U;
    VIntrinsic k;
};

Eigen::MatrixXd eigen(const VArray& a)
{
    Eigen::MatrixXd m(a.inq_no_rows(), a.inq_no_cols());
    for (unsigned int i = 0; i < a.inq_no_rows(); ++i)
        for (unsigned int j = 0; j < a.inq_no_cols(); ++j)
            m(i, j) = a.inq_new(i, j);
    return m;
}

}  // namespace

TEST(VOptNonLinSpaceKinds, MinimisationThroughTheOptimiserMatchesUmeyama)
{
    VSRand(34);
    const VArray P = VArray::randn_array(3, 30) * 2.0;
    const VTransform3DEuc truth(VRotation3DAxisAngle(0.8, -0.4, 1.1).to_rotation_matrix(), column({2, -1, 4}));
    const VArray Y = truth * P + VArray::randn_array(3, 30) * 0.1;
    // The false turns scale estimation off, leaving the closed-form minimum of the same sum over
    // rotation and translation. The fits are compared with this and not with truth, because the
    // noise moves the minimum away from truth.
    const Eigen::Matrix4d ref = Eigen::umeyama(eigen(P), eigen(Y), false);
    for (bool analytic : {true, false}) {
        SCOPED_TRACE(analytic ? "analytic" : "numerical");
        PoseFit fit({P, Y}, analytic);
        fit.initialise(0, -1);
        fit.add_parameter(&fit.pose);
        fit.optimise();
        EXPECT_LT((eigen(fit.pose.inq_rotation_matrix()) - ref.block<3, 3>(0, 0)).cwiseAbs().maxCoeff(),
                  analytic ? 1e-6 : 1e-4);
        EXPECT_LT((eigen(fit.pose.inq_translation_vector()) - ref.block<3, 1>(0, 3)).cwiseAbs().maxCoeff(),
                  analytic ? 1e-6 : 1e-4);
        VTransform3DEuc copy;
        fit.inq_opt_param(0, &copy);
        EXPECT_EQ(copy, fit.pose);
    }
    // The rotation alone, about the origin.
    const VArray Yr = truth.inq_rotation() * P + VArray::randn_array(3, 30) * 0.1;
    RotationFit rfit({P, Yr});
    rfit.initialise(0, -1);
    rfit.add_parameter(&rfit.rotation);
    rfit.optimise();
    // The Procrustes rotation of the uncentred sets.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(eigen(Yr) * eigen(P).transpose(), Eigen::ComputeFullU | Eigen::ComputeFullV);
    // With Y P^T = U S V^T the best orthogonal matrix is U V^T. If its determinant is -1 it is a
    // reflection, and D flips the last singular direction; Eigen sorts singular values in
    // decreasing order, so that flip raises the cost least.
    Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
    D(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0 ? -1 : 1;
    const Eigen::Matrix3d Rref = svd.matrixU() * D * svd.matrixV().transpose();
    EXPECT_LT((eigen(rfit.rotation.inq_rotation_matrix()) - Rref).cwiseAbs().maxCoeff(), 1e-6);
    VTransform3DRot rcopy;
    rfit.inq_opt_param(0, &rcopy);
    EXPECT_EQ(rcopy, rfit.rotation);

    // Intrinsics by numerical gradients: a linear least-squares problem.
    IntrinsicFit kfit;
    kfit.X = VArray::randn_array(2, 20);
    const VIntrinsic k_true(600, 580, 310, 250, 2);
    kfit.U = k_true.apply(kfit.X) + VArray::randn_array(2, 20) * 0.01;
    kfit.k = VIntrinsic(500, 500, 300, 300, 0);
    kfit.initialise(0, -1);
    kfit.add_parameter(&kfit.k);
    kfit.optimise();
    // Noise of 0.01 over 20 points shifts the estimates by only some thousandths, so 0.1 leaves
    // ample room for the numerical gradients.
    EXPECT_NEAR(kfit.k.fx, 600, 0.1);
    EXPECT_NEAR(kfit.k.cy, 250, 0.1);
    VIntrinsic kcopy;
    kfit.inq_opt_param(0, &kcopy);
    EXPECT_EQ(kcopy, kfit.k);
    visiontest::Messages m;
    // Only parameter 0 is registered, so index 3 must be reported; m is created first in order to
    // catch the message.
    kfit.inq_opt_param(3, &kcopy);
    EXPECT_TRUE(m.has("VOptNonLin::inq_opt_param -- parameter out of bounds\n"));
}
