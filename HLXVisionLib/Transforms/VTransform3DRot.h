// VTransform3DRot: a rotation of space about the origin, held as its 3 x 3
// matrix R. A matrix set directly is not checked for orthonormality; the
// quaternion and rotation-vector paths, the fits and set_closest give
// proper rotations (determinant +1).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VTransform3DBase.h"

namespace HLXVisionLib {

class VRotation3DAxisAngle;
class VRotation3DQuat;
class VTransform3DEuc;

class VTransform3DRot : public VTransform3DBase
{
public:
    using VTransform3DBase::apply;

    // The identity.
    VTransform3DRot();
    explicit VTransform3DRot(const VTransform3DEuc& t);
    explicit VTransform3DRot(const VRotation3DAxisAngle& r);
    explicit VTransform3DRot(const VRotation3DQuat& q);
    explicit VTransform3DRot(const VArray& a);

    // Four elements are a quaternion, a 3 x 1 column a rotation vector, a
    // 3 x 3 array is copied as it is; anything else warns and gives the
    // identity.
    void set(const VArray& a);
    void set(const VTransform3DRot& r) { rotation_matrix = r.rotation_matrix; }

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransform3DType inq_type() const override { return V_TRANSFORM3D_ROTATION; }
    int inq_min_no_points() const override { return 3; }
    VPoint3D apply(const VPoint3D& p) const override;
    // This rotation first, then b: Rb R.
    VTransform3DRot apply(const VTransform3DRot& b) const;
    // Least-squares rotation about the centroids of the 3 x N arrays, N at
    // least 2 (two points get a third at their sum over 3). A fit that
    // would mirror is turned into the nearest proper rotation.
    bool compute(const VArray& from, const VArray& to) override;
    bool compute_from_point_vector(const std::vector<VPoint3D>& from, const std::vector<VPoint3D>& to);

    VPoint3D operator*(const VPoint3D& p) const { return apply(p); }
    std::vector<VPoint3D> operator*(const std::vector<VPoint3D>& points) const { return apply_to_vec(points); }
    // Each column of a 3-row array rotated; other arrays warn and give an
    // empty array.
    VArray operator*(const VArray& points) const;
    bool operator==(const VTransform3DRot& r) const { return rotation_matrix == r.rotation_matrix; }
    bool operator!=(const VTransform3DRot& r) const { return !(*this == r); }
    bool inq_is_close(const VTransform3DRot& r, double tolerance) const;
    VTransform3DRot inq_inverse() const;
    VArray inq_rotation_matrix() const { return rotation_matrix; }

    // The proper rotation nearest to a 3 x 3 matrix, or, for a 2 x 3
    // matrix, the two orthonormal rows nearest to it completed by their
    // cross product. Other shapes warn and keep R.
    void set_closest(const VArray& M);

    // "rotation_matrix". Reading accepts only a 3 x 3 matrix: any other
    // size, like a missing property, leaves R and gives false.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;
    void print(const VString& title) const;

    // The rotation of a rotation vector of three standard normal draws.
    static VTransform3DRot random_rotation();
    // U diag(1, 1, d) V of the singular value decomposition U W V of a
    // 3 x 3 matrix, d the sign of det(U V): the proper rotation nearest to
    // it. Anything but a finite 3 x 3 matrix gives an empty array.
    static VArray nearest_rotation(const VArray& M);
    // The least-squares rotation about the centroids carrying the columns
    // of from onto those of to (two 3 x N arrays, N >= 3), proper as above.
    static VArray fit_rotation(const VArray& from, const VArray& to);

private:
    VArray rotation_matrix;
};

}  // namespace HLXVisionLib
