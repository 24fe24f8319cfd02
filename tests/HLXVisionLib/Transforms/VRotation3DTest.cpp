#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DEuler.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>

#include <cmath>

using namespace HLXVisionLib;

namespace {

Eigen::Matrix3d eigen_matrix(const VArray& R)
{
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = R.inq_new(i, j);
    return m;
}

VArray v_matrix(const Eigen::Matrix3d& m)
{
    VArray R(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            *R.inq_data_ptr(i, j) = m(i, j);
    return R;
}

double max_diff(const VArray& R, const Eigen::Matrix3d& m)
{
    return (eigen_matrix(R) - m).cwiseAbs().maxCoeff();
}

// The Euler angles' rotation, Ry(a0) Rz(a1) Rx(a2), built by Eigen.
Eigen::Matrix3d euler_reference(double a0, double a1, double a2)
{
    return (Eigen::AngleAxisd(a0, Eigen::Vector3d::UnitY()) * Eigen::AngleAxisd(a1, Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(a2, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

VArray column(std::initializer_list<double> v)
{
    return VArray(std::vector<double>(v));
}

}  // namespace

TEST(VRotation3D, EulerAnglesMatchTheirAxisProduct)
{
    const VRotation3DEuler e(0.3, -0.2, 0.1);
    EXPECT_LT(max_diff(e.to_rotation_matrix(), euler_reference(0.3, -0.2, 0.1)), 1e-12);
    const VRotation3DEuler back(e.to_quaternion());
    EXPECT_NEAR(back.a0, 0.3, 1e-12);
    EXPECT_NEAR(back.a1, -0.2, 1e-12);
    EXPECT_NEAR(back.a2, 0.1, 1e-12);

    // The pole: a2 folds into a0, which is twice atan2(x, w).
    const VRotation3DQuat q = VRotation3DEuler(0.5, M_PI / 2, 0).to_quaternion();
    const VRotation3DEuler pole(q);
    EXPECT_NEAR(pole.a0, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(pole.a1, M_PI / 2);
    EXPECT_EQ(pole.a2, 0.0);
    EXPECT_DOUBLE_EQ(pole.a0, 2 * std::atan2(q.x, q.w));
    const VRotation3DEuler south(VRotation3DEuler(-0.4, -M_PI / 2, 0).to_quaternion());
    EXPECT_NEAR(south.a0, -0.4, 1e-12);
    EXPECT_DOUBLE_EQ(south.a1, -M_PI / 2);

    // Random angles away from the poles come back, through every form.
    VSRand(120);
    for (int i = 0; i < 50; ++i) {
        const double a0 = VRandUniform(-3, 3), a1 = VRandUniform(-1.4, 1.4), a2 = VRandUniform(-3, 3);
        const VRotation3DEuler r(a0, a1, a2);
        EXPECT_LT(max_diff(r.to_rotation_matrix(), euler_reference(a0, a1, a2)), 1e-12);
        for (const VRotation3DEuler& b :
             {VRotation3DEuler(r.to_quaternion()), VRotation3DEuler(r.to_rotation_transformation()),
              VRotation3DEuler(r.to_axis_angle()), VRotation3DEuler(r.to_rotation_matrix())}) {
            EXPECT_NEAR(b.a0, a0, 1e-9);
            EXPECT_NEAR(b.a1, a1, 1e-9);
            EXPECT_NEAR(b.a2, a2, 1e-9);
        }
    }
}

TEST(VRotation3D, QuaternionsMatchEigen)
{
    VSRand(121);
    for (int i = 0; i < 100; ++i) {
        // Not normalised: every multiple is the same rotation.
        const double w = VRandNormal(), x = VRandNormal(), y = VRandNormal(), z = VRandNormal();
        const VRotation3DQuat q(w, x, y, z);
        const Eigen::Quaterniond eq(w, x, y, z);
        const Eigen::Matrix3d ref = eq.normalized().toRotationMatrix();
        EXPECT_LT(max_diff(q.to_rotation_matrix(), ref), 1e-12);

        // Back from the matrix: the unit quaternion, up to its sign.
        const VRotation3DQuat b(VTransform3DRot(v_matrix(ref)));
        const Eigen::Quaterniond eb(ref);
        // Every magnitude is the square root of a diagonal combination, so a
        // component near 0 carries the rounding of a small difference: about
        // 1e-11 in the matrix, 1e-9 in the component itself.
        const double sign = b.w * eb.w() + b.x * eb.x() + b.y * eb.y() + b.z * eb.z() < 0 ? -1.0 : 1.0;
        EXPECT_NEAR(sign * b.w, eb.w(), 1e-9);
        EXPECT_NEAR(sign * b.x, eb.x(), 1e-9);
        EXPECT_NEAR(sign * b.y, eb.y(), 1e-9);
        EXPECT_NEAR(sign * b.z, eb.z(), 1e-9);
        EXPECT_LT(max_diff(b.to_rotation_matrix(), ref), 1e-10);
    }
    // The identity and its multiples, the negated one included.
    for (const VRotation3DQuat& q : {VRotation3DQuat(), VRotation3DQuat(-1, 0, 0, 0), VRotation3DQuat(2, 0, 0, 0)})
        EXPECT_TRUE(q.to_rotation_matrix().inq_is_identity());
}

TEST(VRotation3D, MatrixToQuaternionCases)
{
    // A half turn about x (trace -1) goes through the x case.
    const VArray half_x = v_matrix(Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitX()).toRotationMatrix());
    VRotation3DQuat q;
    EXPECT_TRUE(q.set(VTransform3DRot(half_x)));
    EXPECT_NEAR(q.w, 0.0, 1e-15);
    EXPECT_NEAR(q.x, 1.0, 1e-15);
    EXPECT_NEAR(q.y, 0.0, 1e-15);
    EXPECT_NEAR(q.z, 0.0, 1e-15);
    // The y and z cases, each with a sign carried by the scalar part.
    for (const Eigen::Vector3d& axis : {Eigen::Vector3d(0.1, 1, 0.2), Eigen::Vector3d(-0.2, 0.1, 1)}) {
        const Eigen::Matrix3d m = Eigen::AngleAxisd(2.9, axis.normalized()).toRotationMatrix();
        const VRotation3DQuat r(VTransform3DRot(v_matrix(m)));
        EXPECT_LT(max_diff(r.to_rotation_matrix(), m), 1e-12);
    }
    // Elements that are not numbers fall through every case.
    VArray bad = VArray::eye_array(3);
    bad.inq_data_ptr()[4] = std::nan("");
    visiontest::Messages m;
    VRotation3DQuat n;
    EXPECT_FALSE(n.set(VTransform3DRot(bad)));
    EXPECT_TRUE(m.has("VRotation3DQuat::set -- Problem\n"));
}

TEST(VRotation3D, RotationVectorsMatchEigenAndRodrigues)
{
    EXPECT_TRUE(VRotation3DQuat(VRotation3DAxisAngle()).to_rotation_matrix().inq_is_identity());
    const VRotation3DQuat zero(VRotation3DAxisAngle(0, 0, 0));
    EXPECT_EQ(zero.w, 1.0);
    EXPECT_EQ(zero.x, 0.0);
    const VRotation3DAxisAngle none = VRotation3DQuat().to_axis_angle();
    EXPECT_EQ(none.rx, 0.0);
    EXPECT_EQ(none.ry, 0.0);
    EXPECT_EQ(none.rz, 0.0);

    VSRand(122);
    for (int i = 0; i < 100; ++i) {
        const double rx = VRandNormal(), ry = VRandNormal(), rz = VRandNormal();
        const VRotation3DAxisAngle r(rx, ry, rz);
        const double angle = std::sqrt(rx * rx + ry * ry + rz * rz);
        const Eigen::Matrix3d ref = Eigen::AngleAxisd(angle, Eigen::Vector3d(rx, ry, rz) / angle).toRotationMatrix();
        EXPECT_LT(max_diff(r.to_rotation_matrix(), ref), 1e-12);

        cv::Mat rvec = (cv::Mat_<double>(3, 1) << rx, ry, rz), R;
        cv::Rodrigues(rvec, R);
        Eigen::Matrix3d cvR;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                cvR(a, b) = R.at<double>(a, b);
        EXPECT_LT(max_diff(r.to_rotation_matrix(), cvR), 1e-12);

        // Back from the matrix: Rodrigues gives the angle in [0, pi]; ours
        // may be the same turn the long way round, 2 pi - angle about the
        // opposite axis.
        cv::Mat back;
        cv::Rodrigues(R, back);
        VRotation3DAxisAngle ours(VTransform3DRot(r.to_rotation_matrix()));
        double len = std::sqrt(ours.rx * ours.rx + ours.ry * ours.ry + ours.rz * ours.rz);
        if (len > M_PI) {
            const double f = 1.0 - 2.0 * M_PI / len;
            ours = VRotation3DAxisAngle(ours.rx * f, ours.ry * f, ours.rz * f);
        }
        EXPECT_NEAR(ours.rx, back.at<double>(0), 1e-9);
        EXPECT_NEAR(ours.ry, back.at<double>(1), 1e-9);
        EXPECT_NEAR(ours.rz, back.at<double>(2), 1e-9);
    }
}

TEST(VRotation3D, RotationVectorsFromQuaternionsKeepTheLongWay)
{
    // A scalar part below zero gives an angle above pi: the same rotation,
    // not brought to the shorter turn.
    const VRotation3DQuat q(-std::cos(0.3), std::sin(0.3), 0, 0);
    const VRotation3DAxisAngle r = q.to_axis_angle();
    EXPECT_NEAR(r.rx, 2 * M_PI - 0.6, 1e-12);
    EXPECT_LT(max_diff(r.to_rotation_matrix(), eigen_matrix(q.to_rotation_matrix())), 1e-12);
}

TEST(VRotation3D, QuaternionFromArrays)
{
    VRotation3DQuat q;
    // A 1 x 3 row is not a rotation vector: the identity, and true.
    EXPECT_TRUE(q.set(column({0.1, 0.2, 0.3}).inq_transpose()));
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
    EXPECT_TRUE(q.set(column({0.1, 0.2, 0.3})));
    const VRotation3DQuat rv(VRotation3DAxisAngle(0.1, 0.2, 0.3));
    EXPECT_EQ(q.w, rv.w);
    EXPECT_EQ(q.z, rv.z);
    // Four values are copied as they are, row or column.
    EXPECT_TRUE(q.set(column({2, 0, 0, 4}).inq_transpose()));
    EXPECT_EQ(q.w, 2.0);
    EXPECT_EQ(q.z, 4.0);
    // A 3 x 3 array is a rotation matrix.
    const Eigen::Matrix3d m = euler_reference(0.2, 0.3, -0.4);
    EXPECT_TRUE(q.set(v_matrix(m)));
    EXPECT_LT(max_diff(q.to_rotation_matrix(), m), 1e-12);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0, 1e-15);
    EXPECT_EQ(VArray(q), column({q.w, q.x, q.y, q.z}));

    // Anything else warns and keeps the quaternion.
    for (const VArray& bad : {VArray(2, 2), VArray(5, 1), VArray(3, 4), VArray()}) {
        visiontest::Messages msg;
        VRotation3DQuat keep(0.5, 0.5, 0.5, 0.5);
        EXPECT_FALSE(keep.set(bad));
        EXPECT_TRUE(msg.has("VRotation3DQuat::set(VArray) -- input array is not correct size\n"));
        EXPECT_EQ(keep.w, 0.5);
        EXPECT_EQ(keep.z, 0.5);
        // The constructor falls back to the identity.
        const VRotation3DQuat made(bad);
        EXPECT_EQ(made.w, 1.0);
        EXPECT_EQ(made.x, 0.0);
    }
}

TEST(VRotation3D, EulerAndVectorFromArrays)
{
    const VRotation3DQuat q(0.9, 0.1, -0.3, 0.2);
    const VRotation3DEuler from_q(q);
    VRotation3DEuler e;
    EXPECT_TRUE(e.set(VArray(q)));
    EXPECT_DOUBLE_EQ(e.a0, from_q.a0);
    EXPECT_DOUBLE_EQ(e.a2, from_q.a2);
    EXPECT_TRUE(e.set(column({0.1, 0.2, 0.3})));
    const VRotation3DEuler from_v(VRotation3DAxisAngle(0.1, 0.2, 0.3));
    EXPECT_DOUBLE_EQ(e.a1, from_v.a1);
    EXPECT_TRUE(e.set(q.to_rotation_matrix()));
    EXPECT_NEAR(e.a0, from_q.a0, 1e-12);

    VRotation3DAxisAngle r;
    EXPECT_TRUE(r.set(column({0.1, 0.2, 0.3})));
    EXPECT_EQ(r.rz, 0.3);
    EXPECT_TRUE(r.set(VArray(q)));
    EXPECT_LT(max_diff(r.to_rotation_matrix(), eigen_matrix(q.to_rotation_matrix())), 1e-12);
    EXPECT_TRUE(r.set(q.to_rotation_matrix()));
    EXPECT_LT(max_diff(r.to_rotation_matrix(), eigen_matrix(q.to_rotation_matrix())), 1e-12);

    // Other shapes give zero, false and no warning; rows are not columns.
    visiontest::Messages msg;
    for (const VArray& bad : {column({0.1, 0.2, 0.3}).inq_transpose(), column({1, 0, 0, 0}).inq_transpose(), VArray(2, 2)}) {
        VRotation3DEuler be(1, 2, 3);
        EXPECT_FALSE(be.set(bad));
        EXPECT_EQ(be.a0, 0.0);
        EXPECT_EQ(be.a2, 0.0);
        VRotation3DAxisAngle br(1, 2, 3);
        EXPECT_FALSE(br.set(bad));
        EXPECT_EQ(br.rx, 0.0);
        EXPECT_EQ(br.rz, 0.0);
    }
    EXPECT_EQ(msg.count(), 0u);
}

TEST(VRotation3D, ConversionsToTransforms)
{
    const VRotation3DEuler e(0.3, -0.2, 0.1);
    const VTransform3DEuc te = e.to_euclidean_transformation();
    EXPECT_EQ(te.inq_translation_vector(), VArray::ones_array(3, 1));
    EXPECT_LT(max_diff(te.inq_rotation_matrix(), euler_reference(0.3, -0.2, 0.1)), 1e-12);
    const VTransform3DEuc tq = e.to_quaternion().to_euclidean_transformation();
    EXPECT_TRUE(tq.inq_translation_vector().inq_is_zeros());
    const VTransform3DEuc tv = e.to_axis_angle().to_euclidean_transformation();
    EXPECT_TRUE(tv.inq_translation_vector().inq_is_zeros());
    EXPECT_TRUE(tq.inq_is_close(tv, 1e-12));
    EXPECT_TRUE(e.to_rotation_transformation().inq_is_close(e.to_axis_angle().to_rotation_transformation(), 1e-12));
    EXPECT_TRUE(e.to_rotation_transformation().inq_is_close(e.to_quaternion().to_rotation_transformation(), 1e-12));

    // From transforms back to each form.
    const VRotation3DQuat q(tq);
    const VRotation3DQuat qe = e.to_quaternion();
    const double sign = q.w * qe.w < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(sign * q.x, qe.x, 1e-12);
    VRotation3DQuat q2;
    EXPECT_TRUE(q2.set(te));
    EXPECT_NEAR(std::fabs(q2.y), std::fabs(qe.y), 1e-12);
    const VRotation3DAxisAngle v(te);
    EXPECT_LT(max_diff(v.to_rotation_matrix(), euler_reference(0.3, -0.2, 0.1)), 1e-12);
    const VRotation3DEuler back(te);
    EXPECT_NEAR(back.a1, -0.2, 1e-12);
    // The Euler-angle constructor of the quaternion.
    const VRotation3DQuat qa(0.3, -0.2, 0.1);
    EXPECT_EQ(qa.w, qe.w);
    EXPECT_EQ(qa.z, qe.z);
}
