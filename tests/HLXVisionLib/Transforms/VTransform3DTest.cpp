/*
 * Tests the rigid and the rotation-only transforms in three dimensions: construction, mapping,
 * composition, fitting, XML, factories and printing. Results are compared with Eigen's matrices,
 * SVD and umeyama fit, or with a motion fixed in advance. Points are the columns of 3 x N arrays
 * throughout. Refused input gets as much attention as good input: the tests start from a transform
 * that is not the identity, so that a reset and an untouched state can be told apart, and they
 * capture the messages to check the warning.
 */
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <memory>

using namespace HLXVisionLib;

namespace {

// Gives an n x 1 array, the shape translations and axis-angle vectors need; tests that want a row
// transpose it.
VArray column(std::initializer_list<double> v)
{
    return VArray(std::vector<double>(v));
}

// Copies by row and column index, so the result does not depend on how either library orders its
// storage.
Eigen::MatrixXd eigen(const VArray& a)
{
    Eigen::MatrixXd m(a.inq_no_rows(), a.inq_no_cols());
    for (unsigned int i = 0; i < a.inq_no_rows(); ++i)
        for (unsigned int j = 0; j < a.inq_no_cols(); ++j)
            m(i, j) = a.inq_new(i, j);
    return m;
}

// For an orthonormal matrix this is +1 for a proper rotation and -1 for one that mirrors; the
// tests use it to tell the two apart.
double det(const VArray& R)
{
    return eigen(R).determinant();
}

// One point per column. The tests call VSRand before using it.
VArray random_points(unsigned int n)
{
    return VArray::randn_array(3, n) * 2.0;
}

// A known rigid motion: a quarter turn about an oblique axis and a shift.
VTransform3DEuc known_motion()
{
    // Built anew on each call, so a test can spoil its copy and still compare with an unspoiled
    // motion.
    const double t[3] = {0.5, -2, 3.25};
    return VTransform3DEuc(VRotation3DAxisAngle(0.3, -0.8, 0.6).to_rotation_matrix(), VArray(t, 3u));
}

// Joins the captured messages with a bar after each one, so a comparison checks where one message
// ends and the next begins as well as the text.
std::string print_text(const VTransform3DEuc& t)
{
    visiontest::Messages m;
    t.print("pose");
    std::string all;
    for (const std::string& s : m.texts())
        all += s + "|";
    return all;
}

}  // namespace

TEST(VTransform3DEuc, ConstructionFromMatricesAndVectors)
{
    const VTransform3DEuc id;
    EXPECT_TRUE(id.inq_is_identity());
    EXPECT_EQ(id.inq_type(), V_TRANSFORM3D_EUCLIDEAN);
    EXPECT_EQ(id.inq_min_no_points(), 3);

    const VArray R = VRotation3DAxisAngle(0.1, 0.2, 0.3).to_rotation_matrix();
    const VTransform3DEuc a(R, column({1, 2, 3}));
    EXPECT_EQ(a.inq_rotation_matrix(), R);
    EXPECT_EQ(a.inq_translation_vector(), column({1, 2, 3}));
    EXPECT_EQ(VTransform3DEuc(R, VPoint3D(1, 2, 3)), a);
    EXPECT_FALSE(a.inq_is_identity());

    // [R | t] as 3 x 4 and 4 x 4, and the array form of a transform.
    const VArray Rt = VArray(a);
    // The shape is asserted first because the checks below index column 3, which holds the
    // translation: row 1 of it is the 2 of (1, 2, 3).
    ASSERT_EQ(Rt.inq_no_rows(), 3u);
    ASSERT_EQ(Rt.inq_no_cols(), 4u);
    EXPECT_EQ(Rt.inq_new(1, 3), 2.0);
    EXPECT_EQ(Rt.inq_new(2, 2), R.inq_new(2, 2));
    EXPECT_EQ(VTransform3DEuc(Rt), a);
    VArray square = Rt;
    // The column has to be transposed to a 1 x 4 row before it fits under the 3 x 4 array; the
    // result is the usual homogeneous form.
    square.concat_below(column({0, 0, 0, 1}).inq_transpose());
    EXPECT_EQ(VTransform3DEuc(square), a);

    // Quaternion and translation: the length-7 form and its inverse.
    const VTransform3DEuc q(column({2, 0, 0, 0, 4, 5, 6}));
    // The quaternion has its scalar part first and need not have unit length: (2, 0, 0, 0) is the
    // identity rotation and comes back as (1, 0, 0, 0).
    EXPECT_TRUE(q.inq_rotation_matrix().inq_is_identity());
    EXPECT_EQ(q.to_quat_trans(), column({1, 0, 0, 0, 4, 5, 6}));
    // The seven numbers are accepted as a row as well as a column. The comparison has a tolerance
    // because going through a quaternion rounds the matrix.
    const VTransform3DEuc back(a.to_quat_trans().inq_transpose());
    EXPECT_TRUE(back.inq_is_close(a, 1e-14));

    VTransform3DEuc r;
    r.set(VTransform3DRot(R));
    EXPECT_EQ(r.inq_rotation_matrix(), R);
    EXPECT_TRUE(r.inq_translation_vector().inq_is_zeros());
    EXPECT_EQ(r.inq_rotation().inq_rotation_matrix(), R);
}

TEST(VTransform3DEuc, WrongSizesWarnAndGiveTheIdentity)
{
    const VArray R = VRotation3DAxisAngle(0.1, 0.2, 0.3).to_rotation_matrix();
    struct Case {
        VArray R, t;
    };
    // Covers a rotation with too few rows, a translation with too few elements, one with three
    // elements lying in a row, and a rotation with two layers. The shape counts, not just the
    // number of elements.
    for (const Case& c : {Case{VArray(2, 3), column({1, 2, 3})}, Case{R, column({1, 2})}, Case{R, VArray(1, 3)},
                          Case{VArray(3, 3, 2), column({1, 2, 3})}}) {
        visiontest::Messages m;
        // Starting from a real motion shows that the identity found afterwards was put there by
        // set.
        VTransform3DEuc t = known_motion();
        t.set(c.R, c.t);
        EXPECT_TRUE(t.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DEuc::set(rotationmatrix, translationvector) -- inputs incorrect size\n"));
    }
    // Four columns need three or four rows; two would leave R and t empty.
    for (const VArray& bad : {VArray(2, 4), VArray(5, 4), VArray(3, 3), column({1, 2, 3, 4, 5, 6}), VArray()}) {
        // A fresh capture for each case, so a warning from an earlier one cannot satisfy the
        // check.
        visiontest::Messages m;
        VTransform3DEuc t = known_motion();
        t.set(bad);
        EXPECT_TRUE(t.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DEuc::set -- incoming array is not correct size\n"));
        // After a refusal the transform must still be usable, and as the identity it returns the
        // point unchanged.
        EXPECT_EQ(t.apply(VPoint3D(1, 2, 3)), VPoint3D(1, 2, 3));
    }
    visiontest::Messages m;
    VTransform3DEuc t = known_motion();
    // Unlike set, this setter leaves the whole transform as it was when the size is wrong, rather
    // than falling back to the identity.
    t.set_rotation_matrix(VArray(3, 2));
    EXPECT_TRUE(m.has("VTransform3DEuc::set_rotation_matrix -- input matrix wrong size\n"));
    EXPECT_EQ(t, known_motion());
    t.set_rotation_matrix(R);
    EXPECT_EQ(t.inq_rotation_matrix(), R);
}

TEST(VTransform3DEuc, ApplyComposeAndInvert)
{
    const VTransform3DEuc T = known_motion();
    const Eigen::MatrixXd R = eigen(T.inq_rotation_matrix());
    const Eigen::Vector3d t(0.5, -2, 3.25);
    const VPoint3D p(1, -1, 2);
    // The convention under test is rotate first, then shift: q = R p + t.
    const Eigen::Vector3d ref = R * Eigen::Vector3d(1, -1, 2) + t;
    const VPoint3D q = T * p;
    EXPECT_NEAR(q.x, ref.x(), 1e-14);
    EXPECT_NEAR(q.y, ref.y(), 1e-14);
    EXPECT_NEAR(q.z, ref.z(), 1e-14);

    // Arrays, lists and the base's array form agree.
    VSRand(5);
    const VArray pts = random_points(6);
    const VArray mapped = T * pts;
    // The shift is added to each column, that is to each point, after the rotation of the whole
    // array.
    const Eigen::MatrixXd refs = (R * eigen(pts)).colwise() + t;
    EXPECT_LT((eigen(mapped) - refs).cwiseAbs().maxCoeff(), 1e-13);
    EXPECT_TRUE(T.apply_to_array(pts).inq_is_close(mapped, 1e-13));
    // Calling through the base type picks the operator declared there, which has to give the same
    // points as the one of the derived class.
    const VTransform3DBase& base = T;
    EXPECT_TRUE((base * pts).inq_is_close(mapped, 1e-13));
    EXPECT_TRUE(VArray(T * VPoint3D::array_to_point_vector(pts)).inq_is_close(mapped, 1e-13));
    {
        visiontest::Messages m;
        // Two rows cannot be 3D points, so the product is empty and warns; callers have to check
        // for an empty result.
        EXPECT_TRUE((T * VArray(2, 5)).inq_is_empty());
        EXPECT_TRUE(m.has("VTransform3DEuc::operator * -- not an array of 3D points\n"));
    }

    // b first, then this.
    const VTransform3DEuc B(VRotation3DAxisAngle(-0.5, 0.1, 0.2).to_rotation_matrix(), column({-1, 0, 1}));
    const VPoint3D composed = T.apply(B).apply(p);
    const VPoint3D stepwise = T.apply(B.apply(p));
    EXPECT_NEAR(composed.x, stepwise.x, 1e-13);
    EXPECT_NEAR(composed.y, stepwise.y, 1e-13);
    EXPECT_NEAR(composed.z, stepwise.z, 1e-13);

    // The inverse is checked on both sides, so a mistake in the order of composition or in the
    // inverted translation shows up.
    EXPECT_TRUE(T.apply(T.inq_inverse()).inq_is_close(VTransform3DEuc(), 1e-14));
    EXPECT_TRUE(T.inq_inverse().apply(T).inq_is_close(VTransform3DEuc(), 1e-14));
    EXPECT_NE(T, B);
    EXPECT_EQ(T, known_motion());
}

TEST(VTransform3DRot, ConstructionApplyAndCompose)
{
    const VTransform3DRot id;
    EXPECT_TRUE(id.inq_is_identity());
    EXPECT_EQ(id.inq_type(), V_TRANSFORM3D_ROTATION);
    EXPECT_EQ(id.inq_min_no_points(), 3);

    const VRotation3DQuat q(0.8, 0.2, -0.4, 0.1);
    const VArray R = q.to_rotation_matrix();
    // Four elements are read as a quaternion, whether they come as a column or as a row.
    EXPECT_EQ(VTransform3DRot(VArray(q)).inq_rotation_matrix(), R);
    EXPECT_EQ(VTransform3DRot(VArray(q).inq_transpose()).inq_rotation_matrix(), R);
    EXPECT_EQ(VTransform3DRot(q).inq_rotation_matrix(), R);
    EXPECT_EQ(VTransform3DRot(R).inq_rotation_matrix(), R);
    const VRotation3DAxisAngle v(0.3, 0.2, -0.1);
    // Three elements in a column are read as an axis-angle vector. The same three in a row are
    // refused further down.
    EXPECT_EQ(VTransform3DRot(column({0.3, 0.2, -0.1})).inq_rotation_matrix(), v.to_rotation_matrix());
    EXPECT_EQ(VTransform3DRot(v).inq_rotation_matrix(), v.to_rotation_matrix());
    // Only the rotation is taken over; the translation (1, 1, 1) is dropped.
    EXPECT_EQ(VTransform3DRot(VTransform3DEuc(R, column({1, 1, 1}))).inq_rotation_matrix(), R);
    // The 3 x 4 form that the rigid kind reads is refused here, and a refusal resets the rotation
    // to the identity.
    for (const VArray& bad : {VArray(2, 2), column({1, 2, 3}).inq_transpose(), VArray(3, 4)}) {
        visiontest::Messages m;
        VTransform3DRot r(R);
        r.set(bad);
        EXPECT_TRUE(r.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DRot::set -- incoming array is not correct size\n"));
    }

    // This rotation first, then b: the opposite order to the rigid kind.
    const VTransform3DRot A(R), B(v);
    const VPoint3D p(1, 2, -3);
    // The matrix of the composed rotation is therefore B's matrix times A's. Exchanging the two
    // kinds in calling code means exchanging the operands as well.
    const VPoint3D composed = A.apply(B).apply(p);
    const VPoint3D stepwise = B.apply(A.apply(p));
    EXPECT_NEAR(composed.x, stepwise.x, 1e-14);
    EXPECT_NEAR(composed.y, stepwise.y, 1e-14);
    EXPECT_NEAR(composed.z, stepwise.z, 1e-14);
    EXPECT_TRUE(A.apply(A.inq_inverse()).inq_is_close(VTransform3DRot(), 1e-14));

    VSRand(6);
    const VArray pts = random_points(5);
    const Eigen::MatrixXd ref = eigen(R) * eigen(pts);
    EXPECT_LT((eigen(A * pts) - ref).cwiseAbs().maxCoeff(), 1e-14);
    {
        visiontest::Messages m;
        EXPECT_TRUE((A * VArray(4, 2)).inq_is_empty());
        EXPECT_TRUE(m.has("Transform3DRot:: * -- data dimension must be 3\n"));
    }
    EXPECT_EQ(A, VTransform3DRot(R));
    EXPECT_NE(A, B);

    // Random rotations are proper.
    for (int i = 0; i < 10; ++i) {
        const VArray M = VTransform3DRot::random_rotation().inq_rotation_matrix();
        // Both checks are needed: a determinant of 1 alone would admit a shear, and orthonormal
        // rows alone would admit a mirror.
        EXPECT_NEAR(det(M), 1.0, 1e-12);
        EXPECT_TRUE((M * M.inq_transpose()).inq_is_close(VArray::eye_array(3), 1e-12));
    }
    const VTransform3DEuc rt = VTransform3DEuc::random_transform();
    EXPECT_NEAR(det(rt.inq_rotation_matrix()), 1.0, 1e-12);
    EXPECT_FALSE(rt.inq_translation_vector().inq_is_zeros());
}

TEST(VTransform3D, FitsRecoverKnownMotions)
{
    VSRand(7);
    const VArray from = random_points(8);
    VTransform3DEuc fit;
    EXPECT_TRUE(fit.compute(from, from));
    EXPECT_TRUE(fit.inq_is_close(VTransform3DEuc(), 1e-12));

    const VTransform3DEuc T = known_motion();
    // The same object is fitted again and again, so each call has to replace the previous result
    // completely.
    EXPECT_TRUE(fit.compute(from, T * from));
    EXPECT_TRUE(fit.inq_is_close(T, 1e-12));
    EXPECT_TRUE(fit.compute_from_point_vector(VPoint3D::array_to_point_vector(from),
                                              VPoint3D::array_to_point_vector(T * from)));
    EXPECT_TRUE(fit.inq_is_close(T, 1e-12));

    // The rotation about the centroids.
    VTransform3DRot rot;
    const VTransform3DRot R(T.inq_rotation_matrix());
    // Rotating the points rotates their centroid with them, so subtracting the centroids leaves
    // the same rotation to be found.
    EXPECT_TRUE(rot.compute(from, R * from));
    EXPECT_TRUE(rot.inq_is_close(R, 1e-12));
    // Two points are enough for the rotation kind, not for the rigid one.
    EXPECT_TRUE(rot.compute(from.inq_cols(0, 1), (R * from).inq_cols(0, 1)));
    {
        visiontest::Messages m;
        VTransform3DEuc two = known_motion();
        // The column bounds are inclusive: 0 to 1 is two points, and 0 to 6 below is seven of the
        // eight.
        EXPECT_FALSE(two.compute(from.inq_cols(0, 1), from.inq_cols(0, 1)));
        EXPECT_TRUE(two.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DEuc::compute - need at least 3 data points"));
    }
    struct Bad {
        VArray from, to;
    };
    // Matching counts with two rows, 8 points against 7, and no points at all. Both kinds must
    // return false and end as the identity.
    for (const Bad& b : {Bad{VArray(2, 5), VArray(2, 5)}, Bad{from, from.inq_cols(0, 6)}, Bad{VArray(), VArray()}}) {
        visiontest::Messages m;
        VTransform3DEuc e = known_motion();
        EXPECT_FALSE(e.compute(b.from, b.to));
        EXPECT_TRUE(e.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DEuc::compute -- the data must be in matching 3 x N arrays\n"));
        VTransform3DRot r(T.inq_rotation_matrix());
        EXPECT_FALSE(r.compute(b.from, b.to));
        EXPECT_TRUE(r.inq_is_identity());
        EXPECT_TRUE(m.has("VTransform3DRot::compute -- the data must be in matching 3 x N arrays\n"));
    }
    {
        visiontest::Messages m;
        VTransform3DRot r(T.inq_rotation_matrix());
        // A single point minus its own centroid is zero, which leaves no direction to fit a
        // rotation to.
        EXPECT_FALSE(r.compute(from.inq_cols(0, 0), from.inq_cols(0, 0)));
        EXPECT_TRUE(m.has("VTransform3DRot::compute - need at least 3 data points"));
    }
    {
        // Points that are not numbers fit nothing.
        visiontest::Messages m;
        VArray nan_pts = from;
        // One bad coordinate is enough, since it spreads through the centroid into everything
        // computed from it.
        nan_pts.inq_data_ptr()[3] = std::nan("");
        VTransform3DEuc e = known_motion();
        EXPECT_FALSE(e.compute(nan_pts, from));
        EXPECT_TRUE(e.inq_is_identity());
        // Exactly one message is expected; its wording is left open.
        EXPECT_EQ(m.count(), 1u);
    }
    // The base kind fits nothing.
    struct Plain : VTransform3DBase {
        // Only what a concrete kind has to supply is overridden, so the checks below reach the
        // base's own fitting, identity test, point count and array mapping.
        void set_identity() override {}
        VTransform3DType inq_type() const override { return V_TRANSFORM3D_ROTATION; }
        // Doubling is a mapping that neither real kind can produce, so a doubled array proves that
        // the base's array form goes through this override.
        VPoint3D apply(const VPoint3D& p) const override { return p * 2.0; }
        VXmlNode write_params_to_xml(VXmlDoc& doc, VString) const override { return VXmlNode(doc, "P"); }
        bool read_params_from_xml(const VXmlNode&) override { return true; }
    } plain;
    EXPECT_FALSE(plain.compute(from, from));
    EXPECT_FALSE(plain.inq_is_identity());
    EXPECT_EQ(plain.inq_min_no_points(), 0);
    EXPECT_EQ(plain.apply_to_array(from), from * 2.0);
    EXPECT_TRUE(plain.apply_to_vec({}).empty());
}

TEST(VTransform3D, FitsMatchEigenUmeyamaAndNeverMirror)
{
    VSRand(8);
    const VTransform3DEuc T = known_motion();
    const VArray base = random_points(20);
    VArray flat = random_points(20);
    for (unsigned int j = 0; j < 20; ++j)
        *flat.inq_data_ptr(2, j) = 0.0;
    // Becomes diag(-1, 1, 1), which reverses x and has determinant -1.
    VArray mirror = VArray::eye_array(3);
    *mirror.inq_data_ptr(0, 0) = -1.0;

    struct Set {
        const char* name;
        VArray from, to;
    };
    // The mirrored sets tempt a least-squares fit into a reflection. In the coplanar one z is 0,
    // so diag(-1, 1, 1) moves the points exactly as the half turn diag(-1, 1, -1) does, and a
    // proper rotation fits perfectly. Coplanar points leave the third direction undetermined by
    // the data, so its sign has to come from the determinant.
    const std::vector<Set> sets{
        {"noisy", base, T * base + VArray::randn_array(3, 20) * 0.05},
        {"coplanar", flat, T * flat},
        {"noisy coplanar", flat, T * flat + VArray::randn_array(3, 20) * 0.05},
        {"mirrored", base, T * (mirror * base) + VArray::randn_array(3, 20) * 0.01},
        {"mirrored coplanar", flat, T * (mirror * flat)},
        {"pure noise", base, VArray::randn_array(3, 20)},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        // The last argument switches scaling off, so the reference is rigid too. It is a 4 x 4
        // matrix with the rotation in the upper left 3 x 3 block and the translation in the last
        // column.
        const Eigen::Matrix4d ref = Eigen::umeyama(eigen(s.from), eigen(s.to), false);
        VTransform3DEuc fit;
        ASSERT_TRUE(fit.compute(s.from, s.to));
        EXPECT_LT((eigen(fit.inq_rotation_matrix()) - ref.block<3, 3>(0, 0)).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_LT((eigen(fit.inq_translation_vector()) - ref.block<3, 1>(0, 3)).cwiseAbs().maxCoeff(), 1e-9);
        // Checked separately from the comparison with Eigen, so a mirror is reported as such.
        EXPECT_NEAR(det(fit.inq_rotation_matrix()), 1.0, 1e-12);

        // The rotation kind fits the same rotation about the centroids.
        VTransform3DRot rot;
        ASSERT_TRUE(rot.compute(s.from, s.to));
        EXPECT_LT((eigen(rot.inq_rotation_matrix()) - ref.block<3, 3>(0, 0)).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_NEAR(det(rot.inq_rotation_matrix()), 1.0, 1e-12);
    }
}

TEST(VTransform3DRot, SetClosest)
{
    VSRand(9);
    // A noisy rotation comes back as the proper rotation nearest to it, a
    // mirrored one too: U diag(1, 1, det(U V^T)) V^T of Eigen's SVD.
    for (double flip : {1.0, -1.0}) {
        // Noise on each element leaves a matrix that is no longer orthonormal; negating its last
        // row in the second pass reverses the sign of the determinant.
        VArray M = VTransform3DRot::random_rotation().inq_rotation_matrix() + VArray::randn_array(3, 3) * 0.1;
        for (unsigned int j = 0; j < 3; ++j)
            *M.inq_data_ptr(2, j) *= flip;
        VTransform3DRot r;
        r.set_closest(M);
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(eigen(M), Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
        // Eigen sorts the singular values in decreasing order, so index 2 is the weakest
        // direction, and reversing that one moves the result least from M.
        D(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0 ? -1.0 : 1.0;
        const Eigen::MatrixXd ref = svd.matrixU() * D * svd.matrixV().transpose();
        EXPECT_LT((eigen(r.inq_rotation_matrix()) - ref).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_NEAR(det(r.inq_rotation_matrix()), 1.0, 1e-12);
    }
    // Two rows: the nearest orthonormal pair and their cross product.
    const VArray R = VRotation3DAxisAngle(0.4, -0.2, 0.9).to_rotation_matrix();
    VTransform3DRot two;
    // The common factor of 1.5 has to drop out, and the third row, which is not passed in, has to
    // be rebuilt from the other two.
    two.set_closest(R.inq_rows(0, 1) * 1.5);
    EXPECT_TRUE(two.inq_rotation_matrix().inq_is_close(R, 1e-12));
    two.set_closest(R.inq_rows(0, 1) + VArray::randn_array(2, 3) * 0.05);
    const VArray Q = two.inq_rotation_matrix();
    // With noise there is no exact answer to compare with, so only the properties of a proper
    // rotation are checked.
    EXPECT_TRUE((Q * Q.inq_transpose()).inq_is_close(VArray::eye_array(3), 1e-12));
    EXPECT_NEAR(det(Q), 1.0, 1e-12);

    // A refusal here keeps the old rotation, whereas set falls back to the identity. Since 3 x 2
    // is refused as well, two directions have to be passed as rows.
    for (const VArray& bad : {VArray(3, 2), VArray(4, 4), VArray()}) {
        visiontest::Messages m;
        VTransform3DRot keep(R);
        keep.set_closest(bad);
        EXPECT_EQ(keep.inq_rotation_matrix(), R);
        EXPECT_TRUE(m.has("VTranform3DEuc::set_closest -- input matrix must be 3x3, 2x3 or 3x2\n"));
    }
}

TEST(VTransform3D, XmlRoundTripAndRefusedSizes)
{
    const VTransform3DEuc T = known_motion();
    VXmlDoc doc;
    // The node is created in the same document that then takes it as its root. The name passed in
    // has no effect: the element is named after the class.
    ASSERT_TRUE(doc.set_root(T.write_params_to_xml(doc, "ignored")));
    EXPECT_EQ(doc.inq_root().inq_name(), VString("VTransform3DEuc"));
    VTransform3DEuc back;
    EXPECT_TRUE(back.read_params_from_xml(doc.inq_root()));
    // Exact equality: writing and reading back may not lose any digits.
    EXPECT_EQ(back, T);

    const VTransform3DRot R(T.inq_rotation_matrix());
    VXmlDoc rdoc;
    ASSERT_TRUE(rdoc.set_root(R.write_params_to_xml(rdoc, "")));
    EXPECT_EQ(rdoc.inq_root().inq_name(), VString("VTransform3DRot"));
    VTransform3DRot rback;
    EXPECT_TRUE(rback.read_params_from_xml(rdoc.inq_root()));
    EXPECT_EQ(rback, R);

    // Matrices of another size, or of the right rows and columns but no
    // elements, are refused: apply indexes R and t as 3 x 3 and 3 x 1.
    struct Case {
        VArray R, t;
        // True when the node's rotation is valid and is taken over even though the read as a whole
        // fails.
        bool r_kept;
    };
    const VArray good_R = VRotation3DAxisAngle(0.1, 0.1, 0.1).to_rotation_matrix();
    // The third size of 0 makes arrays with the right rows and columns but no elements, which a
    // check of rows and columns alone would let through.
    for (const Case& c : {Case{VArray(2, 2), column({1, 2, 3}), false}, Case{VArray(3, 4), column({1, 2, 3}), false},
                          Case{VArray(3u, 3u, 0u), column({1, 2, 3}), false}, Case{good_R, column({1, 2}), true},
                          Case{good_R, VArray(3, 3), true}, Case{good_R, VArray(3u, 1u, 0u), true}}) {
        VXmlDoc d;
        VXmlNode node(d, "VTransform3DEuc");
        node.add_property("rotation_matrix", c.R, d);
        node.add_property("translation_vector", c.t, d);
        ASSERT_TRUE(d.set_root(node));
        VTransform3DEuc e = T;
        EXPECT_FALSE(e.read_params_from_xml(d.inq_root()));
        // Reading is not all or nothing: with a good rotation and a bad translation the result is
        // false, yet the new rotation is in place beside the old translation. Callers that need
        // the old state must keep a copy.
        EXPECT_EQ(e.inq_rotation_matrix(), c.r_kept ? good_R : T.inq_rotation_matrix());
        EXPECT_EQ(e.inq_translation_vector(), T.inq_translation_vector());
        // The origin maps to the translation itself, so this shows that t can still be used after
        // the refusal.
        EXPECT_EQ(e.apply(VPoint3D(0, 0, 0)), T.apply(VPoint3D(0, 0, 0)));
        VTransform3DRot r = R;
        // The rotation kind looks only at the rotation property, so it succeeds on nodes that the
        // rigid kind refuses for their translation, and the element's name does not stop it.
        const bool r_ok = r.read_params_from_xml(d.inq_root());
        EXPECT_EQ(r_ok, c.r_kept);
        EXPECT_EQ(r.inq_rotation_matrix(), c.r_kept ? good_R : R.inq_rotation_matrix());
    }
    // A missing translation keeps t; a missing rotation reads nothing.
    VXmlDoc partial;
    VXmlNode only_t(partial, "VTransform3DEuc");
    only_t.add_property("translation_vector", column({9, 9, 9}), partial);
    ASSERT_TRUE(partial.set_root(only_t));
    VTransform3DEuc e = T;
    // Although a valid translation is present, it is not taken without a rotation: (9, 9, 9) must
    // not show up in e.
    EXPECT_FALSE(e.read_params_from_xml(partial.inq_root()));
    EXPECT_EQ(e, T);
}

TEST(VTransform3D, KindsNamesAndArrays)
{
    // Names are matched without regard to case, and a name that is not known, such as affine,
    // gives the Euclidean kind instead of an error.
    EXPECT_EQ(VTransform3DBase::inq_transform_type("ROTATION"), V_TRANSFORM3D_ROTATION);
    EXPECT_EQ(VTransform3DBase::inq_transform_type("Euclidean"), V_TRANSFORM3D_EUCLIDEAN);
    EXPECT_EQ(VTransform3DBase::inq_transform_type("affine"), V_TRANSFORM3D_EUCLIDEAN);
    EXPECT_EQ(VTransform3DBase::inq_transform_name(V_TRANSFORM3D_ROTATION), VString("Rotation"));
    EXPECT_EQ(VTransform3DBase::inq_transform_name(V_TRANSFORM3D_EUCLIDEAN), VString("Euclidean"));
    EXPECT_EQ(VTransform3DBase::inq_transform_name(static_cast<VTransform3DType>(7)), VString("Unknown"));

    // The caller owns the new object, hence the smart pointer. An unknown number, unlike an
    // unknown name, gives a null pointer.
    std::unique_ptr<VTransform3DBase> r(VTransform3DBase::new_instance("rotation"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->inq_type(), V_TRANSFORM3D_ROTATION);
    EXPECT_TRUE(r->inq_is_identity());
    std::unique_ptr<VTransform3DBase> e(VTransform3DBase::new_instance(V_TRANSFORM3D_EUCLIDEAN));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->inq_type(), V_TRANSFORM3D_EUCLIDEAN);
    EXPECT_EQ(VTransform3DBase::new_instance(static_cast<VTransform3DType>(2)), nullptr);

    VTransform3DBase** list = VTransform3DBase::new_array(V_TRANSFORM3D_ROTATION, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(list[i], nullptr);
        EXPECT_EQ(list[i]->inq_type(), V_TRANSFORM3D_ROTATION);
        // Each element is an object of its own, so the elements are deleted one by one before the
        // array of pointers is released.
        delete list[i];
    }
    delete[] list;
    // An unknown kind still gives an array of the requested length, filled with null pointers, and
    // the array itself has to be released.
    VTransform3DBase** none = VTransform3DBase::new_array(static_cast<VTransform3DType>(5), 2);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(none[1], nullptr);
    delete[] none;
}

TEST(VTransform3D, PrintAndArrayForms)
{
    const VTransform3DEuc T(VArray::eye_array(3), column({1, 2, 3}));
    // The title comes first, then one message per row with three decimals: the row of the
    // rotation, a wider gap, and the matching element of the translation.
    EXPECT_EQ(print_text(T),
              "pose\n|1.000 0.000 0.000   1.000\n|0.000 1.000 0.000   2.000\n|0.000 0.000 1.000   3.000\n|");
    visiontest::Messages m;
    VTransform3DRot(VArray::eye_array(3)).print("ignored");
    // The rotation kind prints differently: a fixed heading in place of the title passed in, then
    // three rows without line ends.
    ASSERT_EQ(m.count(), 4u);
    EXPECT_EQ(m.texts()[0], "Message");
    EXPECT_EQ(m.texts()[1], "1.000 0.000 0.000");

    const VTransform2DProj H(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Converting the planar projective transform to an array gives its 3 x 3 matrix.
    EXPECT_EQ(VArray(H), H.inq_homography_matrix());
}
