// VTransform3DBase: the interface of the 3-D point transforms, the rotation
// about the origin (VTransform3DRot) and the rigid motion (VTransform3DEuc).
// Transforms map single points, point lists and 3 x N arrays (one point
// per column), are fitted to correspondences and keep their parameters in
// XML nodes. Instances made by new_instance and new_array belong to the
// caller.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint3D.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform3DType.h"

#include <vector>

namespace HLXVisionLib {

class VXmlDoc;

class VTransform3DBase
{
public:
    VTransform3DBase() = default;
    VTransform3DBase(const VTransform3DBase&) = default;
    VTransform3DBase& operator=(const VTransform3DBase&) = default;
    virtual ~VTransform3DBase();

    virtual void set_identity() = 0;
    virtual bool inq_is_identity() const { return false; }
    virtual VTransform3DType inq_type() const = 0;
    virtual VPoint3D apply(const VPoint3D& p) const = 0;
    // Each point through apply, in order.
    virtual std::vector<VPoint3D> apply_to_vec(const std::vector<VPoint3D>& points) const;
    // A node named after the kind, whatever the name.
    virtual VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const = 0;
    virtual bool read_params_from_xml(const VXmlNode& node) = 0;
    // Fits the transform carrying the columns of from onto those of to; the
    // base fits nothing and gives false.
    virtual bool compute(const VArray& from, const VArray& to);
    virtual int inq_min_no_points() const { return 0; }

    // The 3 x N array's columns through apply_to_vec, as a 3 x N array.
    VArray apply_to_array(const VArray& points) const;
    VArray operator*(const VArray& points) const { return apply_to_array(points); }
    std::vector<VPoint3D> operator*(const std::vector<VPoint3D>& points) const { return apply_to_vec(points); }

    // A new identity transform of the kind; null for an unknown kind.
    static VTransform3DBase* new_instance(VTransform3DType type);
    static VTransform3DBase* new_instance(VString name);
    // "rotation" (any case) gives the rotation; every other name the
    // Euclidean kind.
    static VTransform3DType inq_transform_type(VString name);
    // "Rotation", "Euclidean" or "Unknown".
    static VString inq_transform_name(VTransform3DType type);
    // n new identity transforms of the kind (null entries for an unknown
    // kind); the caller deletes the transforms and the array (delete[]).
    static VTransform3DBase** new_array(VTransform3DType type, unsigned int n);
};

}  // namespace HLXVisionLib
