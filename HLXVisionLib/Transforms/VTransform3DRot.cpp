/*
 * Keeps a rotation as one 3 x 3 matrix, whatever form it arrives in, and fits it to matching
 * points. Quaternions and rotation vectors are converted on entry, so the other methods deal with
 * the matrix alone. A fit runs from compute, which checks the input, through fit_rotation, which
 * centres the points and multiplies them, to nearest_rotation, which makes the product a proper
 * rotation. An empty array carries failure back up that path, and VTransform3DEuc::compute relies
 * on the same signal.
 */
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"

namespace HLXVisionLib {

namespace {

bool is_3x3(const VArray& a)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == 3 && a.inq_no_cols() == 3 && a.inq_no_elements() == 9;
}

// Expansion along the first row. Only the sign is used by the callers, to tell a mirroring from a
// rotation: diag(1, 1, -1) gives -1.
double det3(const VArray& m)
{
    auto e = [&m](unsigned int i, unsigned int j) { return m.inq_new(i, j); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace

VTransform3DRot::VTransform3DRot() : rotation_matrix(VArray::eye_array(3)) {}

// The translation of t is dropped; only its matrix is taken over.
VTransform3DRot::VTransform3DRot(const VTransform3DEuc& t) : rotation_matrix(VArray::eye_array(3))
{
    set(t.inq_rotation_matrix());
}

VTransform3DRot::VTransform3DRot(const VRotation3DAxisAngle& r) : rotation_matrix(VArray::eye_array(3))
{
    set(r.to_rotation_matrix());
}

VTransform3DRot::VTransform3DRot(const VRotation3DQuat& q) : rotation_matrix(VArray::eye_array(3))
{
    set(q.to_rotation_matrix());
}

VTransform3DRot::VTransform3DRot(const VArray& a) : rotation_matrix(VArray::eye_array(3))
{
    set(a);
}

void VTransform3DRot::set(const VArray& a)
{
    const bool two_dims = a.inq_no_dims() <= 2;
    const bool vector = two_dims && (a.inq_is_column_vector() || a.inq_is_row_vector());
    // Four values are tested before the 3 x 1 case and are read with w first, so (1, 0, 0, 0) is
    // the identity.
    if (vector && a.inq_no_elements() == 4) {
        const double* d = a.inq_data_ptr();
        rotation_matrix = VRotation3DQuat(d[0], d[1], d[2], d[3]).to_rotation_matrix();
        return;
    }
    // Only a column counts as a rotation vector. A 1 x 3 row passes none of the tests and ends in
    // the warning and the identity.
    if (two_dims && a.inq_no_rows() == 3 && a.inq_no_cols() == 1) {
        rotation_matrix = VRotation3DAxisAngle(a).to_rotation_matrix();
        return;
    }
    if (is_3x3(a)) {
        rotation_matrix = a;
        return;
    }
    VWarn("VTransform3DRot::set -- incoming array is not correct size\n");
    set_identity();
}

void VTransform3DRot::set_identity()
{
    rotation_matrix = VArray::eye_array(3);
}

bool VTransform3DRot::inq_is_identity() const
{
    return rotation_matrix.inq_is_identity();
}

VPoint3D VTransform3DRot::apply(const VPoint3D& p) const
{
    const double* r = rotation_matrix.inq_data_ptr();
    return VPoint3D(r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
                    r[6] * p.x + r[7] * p.y + r[8] * p.z);
}

VTransform3DRot VTransform3DRot::apply(const VTransform3DRot& b) const
{
    VTransform3DRot out;
    // The product is the other way round from VTransform3DEuc::apply, where the argument acts
    // first. Rotations taken from two rigid motions must swap places here to compose alike.
    out.rotation_matrix = b.rotation_matrix * rotation_matrix;
    return out;
}

VArray VTransform3DRot::nearest_rotation(const VArray& M)
{
    // The finite test keeps NaN and infinity out of the decomposition.
    if (!is_3x3(M) || !M.inq_is_finite())
        return VArray();
    VArray U, W, V;
    M.inq_svd(U, W, V);
    if (!is_3x3(U) || !is_3x3(V))
        return VArray();
    // The singular values come largest first: a mirrored product turns
    // round the direction of the smallest one.
    if (det3(U * V) < 0.0)
        for (unsigned int i = 0; i < 3; ++i)
            *U.inq_data_ptr(i, 2) = -U.inq_new(i, 2);
    return U * V;
}

// Subtracting the centroids removes any shift between the two sets, so only the turn is left to
// fit. The 3 x 3 product sums to-point times from-point over the columns: points at +1 and -1 on x
// matched to +1 and -1 on y give 2 in row 1, column 0, which says that x goes to y. A non-finite
// coordinate carries into this product and gives an empty result.
VArray VTransform3DRot::fit_rotation(const VArray& from, const VArray& to)
{
    const VArray a = from.inq_subtract_from_columns(from.inq_mean(1));
    const VArray b = to.inq_subtract_from_columns(to.inq_mean(1));
    return nearest_rotation(b * a.inq_transpose());
}

// As in the rigid fit, a false return leaves the identity rather than the earlier rotation. With
// three or more points, a pure shift from one set to the other fits as the identity.
bool VTransform3DRot::compute(const VArray& from, const VArray& to)
{
    if (from.inq_no_dims() > 2 || from.inq_no_rows() != 3 || !from.inq_same_size(to)) {
        VWarn("VTransform3DRot::compute -- the data must be in matching 3 x N arrays\n");
        set_identity();
        return false;
    }
    if (from.inq_no_cols() < 2) {
        VWarn("VTransform3DRot::compute - need at least 3 data points");
        set_identity();
        return false;
    }
    VArray f = from, t = to;
    // Two centred points span only a line, which leaves the turn about it open. The added point is
    // the centroid of both points and the origin, off their line unless that line passes through
    // the origin: (3, 0, 0) and (0, 3, 0) get (1, 1, 0). Both sets need it so that the columns
    // still match.
    if (from.inq_no_cols() == 2) {
        f.concat_right(from.inq_sum(1) / 3.0);
        t.concat_right(to.inq_sum(1) / 3.0);
    }
    const VArray R = fit_rotation(f, t);
    if (R.inq_is_empty()) {
        VWarn("VTransform3DRot::compute -- the data must be finite\n");
        set_identity();
        return false;
    }
    rotation_matrix = R;
    return true;
}

bool VTransform3DRot::compute_from_point_vector(const std::vector<VPoint3D>& from, const std::vector<VPoint3D>& to)
{
    return compute(VArray(from), VArray(to));
}

VArray VTransform3DRot::operator*(const VArray& points) const
{
    if (points.inq_no_dims() > 2 || points.inq_no_rows() != 3) {
        VWarn("Transform3DRot:: * -- data dimension must be 3\n");
        return VArray();
    }
    return apply_to_array(points);
}

bool VTransform3DRot::inq_is_close(const VTransform3DRot& r, double tolerance) const
{
    return rotation_matrix.inq_is_close(r.rotation_matrix, tolerance);
}

VTransform3DRot VTransform3DRot::inq_inverse() const
{
    VTransform3DRot out;
    // The transpose is the inverse only for an orthonormal matrix, which set does not test for.
    out.rotation_matrix = rotation_matrix.inq_transpose();
    return out;
}

void VTransform3DRot::set_closest(const VArray& M)
{
    if (M.inq_no_dims() <= 2 && M.inq_no_rows() == 2 && M.inq_no_cols() == 3 && M.inq_is_finite()) {
        VArray U, W, V;
        M.inq_svd(U, W, V);
        // The two products below need two rows of three from V and a 2 x 2 block from U; with
        // less, R stays as it was.
        if (U.inq_no_rows() < 2 || U.inq_no_cols() < 2 || V.inq_no_rows() < 2 || V.inq_no_cols() != 3)
            return;
        // Unit singular values: the nearest pair of orthonormal rows.
        const VArray rows = U.inq_sub_array(0, 1, 0, 1) * V.inq_sub_array(0, 1, 0, 2);
        VArray R = rows;
        // The cross product is turned into a row to become the third one. Rows (2, 0, 0) and (0,
        // 3, 0) become (1, 0, 0) and (0, 1, 0), completed by (0, 0, 1). The sign test after it
        // keeps the determinant positive.
        R.concat_below(rows.inq_row(0).inq_cross_product(rows.inq_row(1)).inq_transpose());
        if (det3(R) < 0.0)
            for (unsigned int j = 0; j < 3; ++j)
                *R.inq_data_ptr(2, j) = -R.inq_new(2, j);
        rotation_matrix = R;
        return;
    }
    // Finiteness is tested here because nearest_rotation answers a non-finite matrix with an empty
    // array, which would then replace R.
    if (is_3x3(M) && M.inq_is_finite()) {
        rotation_matrix = nearest_rotation(M);
        return;
    }
    VWarn("VTranform3DEuc::set_closest -- input matrix must be 3x3, 2x3 or 3x2\n");
}

VXmlNode VTransform3DRot::write_params_to_xml(VXmlDoc& doc, VString) const
{
    VXmlNode node(doc, "VTransform3DRot");
    node.add_property("rotation_matrix", rotation_matrix, doc);
    return node;
}

bool VTransform3DRot::read_params_from_xml(const VXmlNode& node)
{
    // Reading into a local keeps the present rotation when the property is missing or misshapen.
    VArray R;
    if (!node.inq_prop_val("rotation_matrix", &R) || !is_3x3(R))
        return false;
    rotation_matrix = R;
    return true;
}

void VTransform3DRot::print(const VString&) const
{
    VPrintr("Message");
    for (unsigned int i = 0; i < 3; ++i)
        VPrintr("%3.3f %3.3f %3.3f", rotation_matrix.inq_new(i, 0), rotation_matrix.inq_new(i, 1),
                rotation_matrix.inq_new(i, 2));
}

VTransform3DRot VTransform3DRot::random_rotation()
{
    // Separate statements fix the order of the draws; as function arguments their order would be
    // left to the compiler, and a repeated random sequence could give another rotation.
    const double x = VRandNormal();
    const double y = VRandNormal();
    const double z = VRandNormal();
    return VTransform3DRot(VRotation3DAxisAngle(x, y, z));
}

}  // namespace HLXVisionLib
