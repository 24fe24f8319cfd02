/*
 * Creates 3D transforms from a type or a name and applies a transform to whole sets of points. The
 * batch methods all end in apply, called once per point, so order and count are kept.
 */
#include "HLXVisionLib/Transforms/VTransform3DBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"
#include "HLXVisionLib/Transforms/VTransform3DRot.h"

namespace HLXVisionLib {

VTransform3DBase::~VTransform3DBase() = default;

std::vector<VPoint3D> VTransform3DBase::apply_to_vec(const std::vector<VPoint3D>& points) const
{
    std::vector<VPoint3D> out;
    out.reserve(points.size());
    for (const VPoint3D& p : points)
        out.push_back(apply(p));
    return out;
}

bool VTransform3DBase::compute(const VArray&, const VArray&)
{
    // Ignores both arrays and reports failure, so a transform without its own compute cannot be
    // estimated from points.
    return false;
}

VArray VTransform3DBase::apply_to_array(const VArray& points) const
{
    return VArray(apply_to_vec(VPoint3D::array_to_point_vector(points)));
}

VTransform3DBase* VTransform3DBase::new_instance(VTransform3DType type)
{
    switch (type) {
    case V_TRANSFORM3D_ROTATION:
        return new VTransform3DRot();
    case V_TRANSFORM3D_EUCLIDEAN:
        return new VTransform3DEuc();
    }
    return nullptr;
}

VTransform3DBase* VTransform3DBase::new_instance(VString name)
{
    return new_instance(inq_transform_type(name));
}

VTransform3DType VTransform3DBase::inq_transform_type(VString name)
{
    const VString lower = name.inq_lower_case();
    if (lower == VString("rotation"))
        return V_TRANSFORM3D_ROTATION;
    // Any name but "rotation", in whatever case, falls through to Euclidean, so creating by name
    // never yields null; even "Unknown" gives a Euclidean transform.
    return V_TRANSFORM3D_EUCLIDEAN;
}

VString VTransform3DBase::inq_transform_name(VTransform3DType type)
{
    switch (type) {
    case V_TRANSFORM3D_ROTATION:
        return VString("Rotation");
    case V_TRANSFORM3D_EUCLIDEAN:
        return VString("Euclidean");
    }
    return VString("Unknown");
}

// The caller owns the array and each separately allocated element. Entries are null when
// new_instance does not handle the type.
VTransform3DBase** VTransform3DBase::new_array(VTransform3DType type, unsigned int n)
{
    VTransform3DBase** out = new VTransform3DBase*[n];
    for (unsigned int i = 0; i < n; ++i)
        out[i] = new_instance(type);
    return out;
}

}  // namespace HLXVisionLib
