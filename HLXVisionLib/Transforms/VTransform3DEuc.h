// VTransform3DEuc: a rigid motion of space, p -> R p + t, with the 3 x 3
// rotation matrix R and the 3 x 1 translation t. The pinhole camera keeps
// its pose in one; the optimiser moves it as a quaternion and a
// translation (to_quat_trans and the length-7 set).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VTransform3DBase.h"

namespace HLXVisionLib {

class VTransform3DRot;

class VTransform3DEuc : public VTransform3DBase
{
public:
    using VTransform3DBase::apply;

    // The identity.
    VTransform3DEuc();
    // R square with three columns and t a 3 x 1 column, else a warning and
    // the identity.
    VTransform3DEuc(const VArray& R, const VArray& t);
    VTransform3DEuc(const VArray& R, const VPoint3D& t);
    explicit VTransform3DEuc(const VArray& a);

    void set(const VArray& R, const VArray& t);
    // A vector of 7 is (w, x, y, z, tx, ty, tz); an array of four columns
    // and three or four rows is [R | t]; anything else warns and gives the
    // identity.
    void set(const VArray& a);
    // The rotation with t = 0.
    void set(const VTransform3DRot& r);
    // The quaternion of R, then t: the inverse of the length-7 set.
    VArray to_quat_trans() const;

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransform3DType inq_type() const override { return V_TRANSFORM3D_EUCLIDEAN; }
    int inq_min_no_points() const override { return 3; }
    VPoint3D apply(const VPoint3D& p) const override;
    // b first, then this: R Rb, R tb + t.
    VTransform3DEuc apply(const VTransform3DEuc& b) const;
    // The least-squares rigid motion carrying the columns of from onto
    // those of to (matching 3 x N arrays, N at least 3). A fit that would
    // mirror is turned into the nearest proper rotation.
    bool compute(const VArray& from, const VArray& to) override;
    bool compute_from_point_vector(const std::vector<VPoint3D>& from, const std::vector<VPoint3D>& to);

    VPoint3D operator*(const VPoint3D& p) const { return apply(p); }
    std::vector<VPoint3D> operator*(const std::vector<VPoint3D>& points) const { return apply_to_vec(points); }
    // R A plus t in every column of a 3-row array; other arrays warn and
    // give an empty array.
    VArray operator*(const VArray& points) const;
    bool operator==(const VTransform3DEuc& o) const;
    bool operator!=(const VTransform3DEuc& o) const { return !(*this == o); }
    bool inq_is_close(const VTransform3DEuc& o, double tolerance) const;
    // R^T, -R^T t.
    VTransform3DEuc inq_inverse() const;
    VArray inq_rotation_matrix() const { return rotation_matrix; }
    VArray inq_translation_vector() const { return translation_vector; }
    VTransform3DRot inq_rotation() const;
    // A 3 x 3 array replaces R; another shape warns and keeps it.
    void set_rotation_matrix(const VArray& R);

    // "rotation_matrix" and "translation_vector". Reading accepts only a
    // 3 x 3 R and then a 3 x 1 t: another size, like a missing property,
    // leaves that member and gives false; t is read only after R.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;
    void print(VString title) const;

    // A random rotation and a translation of three standard normal draws.
    static VTransform3DEuc random_transform();

private:
    VArray rotation_matrix;
    VArray translation_vector;
};

}  // namespace HLXVisionLib
