/*
 * Builds, fits, composes, inverts and stores a rigid motion held as a rotation array and a
 * translation array. The set overloads that take arrays, and compute, check shapes first and fall
 * back to the identity with a warning. R therefore stays 3 x 3 and t 3 x 1, which apply,
 * to_quat_trans and print count on when they read elements directly. Fitting takes R from
 * VTransform3DRot::fit_rotation and then derives t from it. Quaternion forms go through
 * VRotation3DQuat.
 */
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VRotation3DQuat.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

namespace HLXVisionLib {

namespace {

// The element count is tested besides rows and columns because the members are later read through
// raw pointers, nine values of R and three of t.
bool is_size(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == rows && a.inq_no_cols() == cols &&
           a.inq_no_elements() == rows * cols;
}

}  // namespace

VTransform3DEuc::VTransform3DEuc() : rotation_matrix(VArray::eye_array(3)), translation_vector(3, 1) {}

// Delegating to the default constructor gives both members their identity values before set runs.
VTransform3DEuc::VTransform3DEuc(const VArray& R, const VArray& t) : VTransform3DEuc()
{
    set(R, t);
}

VTransform3DEuc::VTransform3DEuc(const VArray& R, const VPoint3D& t) : VTransform3DEuc()
{
    set(R, VArray(t));
}

VTransform3DEuc::VTransform3DEuc(const VArray& a) : VTransform3DEuc()
{
    set(a);
}

// Both inputs are checked before either is stored, so a bad t cannot leave a new R beside an old
// translation.
void VTransform3DEuc::set(const VArray& R, const VArray& t)
{
    if (!is_size(R, 3, 3) || !is_size(t, 3, 1)) {
        VWarn("VTransform3DEuc::set(rotationmatrix, translationvector) -- inputs incorrect size\n");
        set_identity();
        return;
    }
    rotation_matrix = R;
    translation_vector = t;
}

void VTransform3DEuc::set(const VArray& a)
{
    const bool two_dims = a.inq_no_dims() <= 2;
    if (two_dims && (a.inq_is_column_vector() || a.inq_is_row_vector()) && a.inq_no_elements() == 7) {
        const double* d = a.inq_data_ptr();
        rotation_matrix = VRotation3DQuat(d[0], d[1], d[2], d[3]).to_rotation_matrix();
        const double t[3] = {d[4], d[5], d[6]};
        translation_vector = VArray(t, 3u);
        return;
    }
    if (two_dims && a.inq_no_cols() == 4 && (a.inq_no_rows() == 3 || a.inq_no_rows() == 4)) {
        // The sub-array bounds are inclusive, rows before columns: columns 0 to 2 are R and column
        // 3 is t. The last row of a 4 x 4 array is not read.
        rotation_matrix = a.inq_sub_array(0, 2, 0, 2);
        translation_vector = a.inq_sub_array(0, 2, 3, 3);
        return;
    }
    VWarn("VTransform3DEuc::set -- incoming array is not correct size\n");
    set_identity();
}

void VTransform3DEuc::set(const VTransform3DRot& r)
{
    rotation_matrix = r.inq_rotation_matrix();
    translation_vector = VArray(3, 1);
}

VArray VTransform3DEuc::to_quat_trans() const
{
    // q and -q describe the same rotation, so a vector passed through set can come back with the
    // signs of its first four values turned while the motion is unchanged.
    const VRotation3DQuat q(inq_rotation());
    const double v[7] = {q.w, q.x, q.y, q.z, translation_vector.inq_data_ptr()[0], translation_vector.inq_data_ptr()[1],
                         translation_vector.inq_data_ptr()[2]};
    return VArray(v, 7u);
}

void VTransform3DEuc::set_identity()
{
    rotation_matrix = VArray::eye_array(3);
    translation_vector = VArray(3, 1);
}

bool VTransform3DEuc::inq_is_identity() const
{
    return rotation_matrix.inq_is_identity() && translation_vector.inq_is_zeros();
}

VPoint3D VTransform3DEuc::apply(const VPoint3D& p) const
{
    // R is stored row by row, so r[3] to r[5] is its second row.
    const double* r = rotation_matrix.inq_data_ptr();
    const double* t = translation_vector.inq_data_ptr();
    return VPoint3D(r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0], r[3] * p.x + r[4] * p.y + r[5] * p.z + t[1],
                    r[6] * p.x + r[7] * p.y + r[8] * p.z + t[2]);
}

VTransform3DEuc VTransform3DEuc::apply(const VTransform3DEuc& b) const
{
    VTransform3DEuc out;
    out.rotation_matrix = rotation_matrix * b.rotation_matrix;
    // The translation of b is turned by R before t is added, because b has already acted when this
    // motion starts.
    out.translation_vector = rotation_matrix * b.translation_vector + translation_vector;
    return out;
}

// A false return leaves the identity, not the earlier motion, so a caller that wants to keep the
// old one must copy it first.
bool VTransform3DEuc::compute(const VArray& from, const VArray& to)
{
    if (from.inq_no_dims() > 2 || from.inq_no_rows() != 3 || !from.inq_same_size(to)) {
        VWarn("VTransform3DEuc::compute -- the data must be in matching 3 x N arrays\n");
        set_identity();
        return false;
    }
    if (from.inq_no_cols() < 3) {
        VWarn("VTransform3DEuc::compute - need at least 3 data points");
        set_identity();
        return false;
    }
    const VArray R = VTransform3DRot::fit_rotation(from, to);
    // An empty array is how fit_rotation reports failure, for instance when a NaN has reached the
    // product of the two point sets.
    if (R.inq_is_empty()) {
        VWarn("VTransform3DEuc::compute -- the data must be finite\n");
        set_identity();
        return false;
    }
    rotation_matrix = R;
    // R has to be fixed first, since the best t for it is the mean of what R leaves over. With
    // from centred at (1, 0, 0), a quarter turn about z and to centred at (0, 1, 5), R moves the
    // centre to (0, 1, 0) and t becomes (0, 0, 5).
    translation_vector = (to - R * from).inq_mean(1);
    return true;
}

bool VTransform3DEuc::compute_from_point_vector(const std::vector<VPoint3D>& from, const std::vector<VPoint3D>& to)
{
    return compute(VArray(from), VArray(to));
}

VArray VTransform3DEuc::operator*(const VArray& points) const
{
    if (points.inq_no_dims() > 2 || points.inq_no_rows() != 3) {
        VWarn("VTransform3DEuc::operator * -- not an array of 3D points\n");
        return VArray();
    }
    return (rotation_matrix * points).inq_add_to_columns(translation_vector);
}

bool VTransform3DEuc::operator==(const VTransform3DEuc& o) const
{
    return rotation_matrix == o.rotation_matrix && translation_vector == o.translation_vector;
}

// One tolerance serves both parts. Entries of a rotation lie between -1 and 1 while t is in the
// units of the points, so choose it with both scales in mind.
bool VTransform3DEuc::inq_is_close(const VTransform3DEuc& o, double tolerance) const
{
    return rotation_matrix.inq_is_close(o.rotation_matrix, tolerance) &&
           translation_vector.inq_is_close(o.translation_vector, tolerance);
}

VTransform3DEuc VTransform3DEuc::inq_inverse() const
{
    VTransform3DEuc out;
    out.rotation_matrix = rotation_matrix.inq_transpose();
    // Transposing inverts R only while R is orthonormal. For a quarter turn about z with t = (1,
    // 2, 3), R^T t is (2, -1, 3) and the new t is (-2, 1, -3), which takes (1, 2, 3) back to the
    // origin.
    out.translation_vector = out.rotation_matrix * translation_vector * -1.0;
    return out;
}

VTransform3DRot VTransform3DEuc::inq_rotation() const
{
    return VTransform3DRot(rotation_matrix);
}

void VTransform3DEuc::set_rotation_matrix(const VArray& R)
{
    if (!is_size(R, 3, 3)) {
        VWarn("VTransform3DEuc::set_rotation_matrix -- input matrix wrong size\n");
        return;
    }
    // R is stored as given, with no orthonormality test, so the caller must pass a true rotation
    // for inq_inverse to hold.
    rotation_matrix = R;
}

VXmlNode VTransform3DEuc::write_params_to_xml(VXmlDoc& doc, VString) const
{
    VXmlNode node(doc, "VTransform3DEuc");
    // read_params_from_xml looks these two property names up, so a change here must be made there
    // too or stored nodes no longer load.
    node.add_property("rotation_matrix", rotation_matrix, doc);
    node.add_property("translation_vector", translation_vector, doc);
    return node;
}

bool VTransform3DEuc::read_params_from_xml(const VXmlNode& node)
{
    VArray R;
    if (!node.inq_prop_val("rotation_matrix", &R) || !is_size(R, 3, 3))
        return false;
    rotation_matrix = R;
    VArray t;
    if (!node.inq_prop_val("translation_vector", &t) || !is_size(t, 3, 1))
        return false;
    translation_vector = t;
    return true;
}

void VTransform3DEuc::print(VString title) const
{
    VPrint("%s\n", title.to_char());
    for (unsigned int i = 0; i < 3; ++i)
        VPrint("%3.3f %3.3f %3.3f   %3.3f\n", rotation_matrix.inq_new(i, 0), rotation_matrix.inq_new(i, 1),
               rotation_matrix.inq_new(i, 2), translation_vector.inq_data_ptr()[i]);
}

VTransform3DEuc VTransform3DEuc::random_transform()
{
    const VTransform3DRot r = VTransform3DRot::random_rotation();
    VTransform3DEuc out;
    out.rotation_matrix = r.inq_rotation_matrix();
    out.translation_vector = VArray::randn_array(3, 1, 1);
    return out;
}

}  // namespace HLXVisionLib
