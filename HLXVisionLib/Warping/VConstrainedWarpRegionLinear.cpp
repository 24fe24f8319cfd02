/*
 * Moves all mesh points of a region by one transform, fitted to weighted point pairs according to
 * the stored type. solve_constrained_mesh_vertices is the entry point: it drops the last
 * transform, lets estimate_linear_transformation fit a new one, falls back to the identity and
 * applies the result. inq_M and inq_translation report on that stored transform, so they say
 * something about a fit after a solve. Saving keeps the type but not the transform, so a region
 * that was read has to be solved before it can report one.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// The order matches the enum values 0 to 4, because names are looked up by type and types by
// position.
const char* const kTypeNames[5] = {"Fixed", "Translation", "Rigid", "Similarity", "Affine"};

bool finite_transform(const VTransform2DLinearBase& t)
{
    // Checks the linear part as well as the offset, since a degenerate fit can spoil either with
    // NaN or infinity.
    const VArray a = t.inq_a();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(a.inq_data_ptr()[i]))
            return false;
    const VPoint2D b = t.inq_offset();
    return std::isfinite(b.x) && std::isfinite(b.y);
}

// The sum of the weights of the set points when it can weight a fit: the
// same count of points and weights, and a positive finite sum.
bool usable_weights(const VPoint2DVec& source, const VPoint2DVec& target, const VArray& weights)
{
    const unsigned int n = source.inq_no_points();
    if (n == 0 || target.inq_no_points() != n || weights.inq_no_elements() != n)
        return false;
    double sum = 0.0;
    // A negative or non-finite weight rejects the whole set, even when its point is unset. Unset
    // points add nothing to the sum: with weights (1, 0) and just the second point set, the sum is
    // 0 and no fit is made.
    for (unsigned int i = 0; i < n; ++i) {
        const double w = weights.inq_data_ptr()[i];
        if (!std::isfinite(w) || w < 0)
            return false;
        if (source.inq(i).inq_is_set())
            sum += w;
    }
    return sum > 0.0 && std::isfinite(sum);
}

}  // namespace

VConstrainedWarpRegionLinear::VConstrainedWarpRegionLinear() : VConstrainedWarpRegionBase(-1, -1)
{
    // The type needs a valid value even before reading, because the region can be asked for its
    // name or solved at once.
    init(CONSTRAINT_LINEAR_FIXED);
}

VConstrainedWarpRegionLinear::VConstrainedWarpRegionLinear(int w, int h, CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type)
    : VConstrainedWarpRegionBase(w, h)
{
    init(type);
}

VConstrainedWarpRegionLinear::VConstrainedWarpRegionLinear(int w, int h, ConstraintCompositePatch* patch,
                                                           CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type)
    : VConstrainedWarpRegionBase(w, h, patch)
{
    init(type);
}

VConstrainedWarpRegionLinear::VConstrainedWarpRegionLinear(const VConstrainedWarpRegionLinear& other)
    : VConstrainedWarpRegionBase(other), transformation_type(other.transformation_type)
{
    if (!metric_calculator)
        init_metric_calculator();
    // The transform is owned by one region, so the copy gets its own clone and reports the same
    // fit without being solved again.
    if (other.transform)
        transform.reset(other.transform->clone());
}

VConstrainedWarpRegionLinear& VConstrainedWarpRegionLinear::operator=(const VConstrainedWarpRegionLinear& other)
{
    if (this == &other)
        return *this;
    copy_common_variables(&other);
    if (!metric_calculator)
        init_metric_calculator();
    transformation_type = other.transformation_type;
    // An unsolved source clears the transform here, so no fit from before the assignment is left
    // behind.
    transform.reset(other.transform ? other.transform->clone() : nullptr);
    return *this;
}

VConstrainedWarpRegionLinear::~VConstrainedWarpRegionLinear() = default;

void VConstrainedWarpRegionLinear::init(CONSTRAINT_LINEAR_TRANSFORMATION_TYPE type)
{
    // Replaces the calculator along with the type, but leaves a stored transform until the next
    // solve or estimate.
    transformation_type = type;
    init_metric_calculator();
}

void VConstrainedWarpRegionLinear::init_metric_calculator()
{
    // The calculator keeps a pointer to the region it serves, hence a new one bound to this
    // region.
    set_metric_calculator(std::make_unique<VConstrainedWarpRegionMetricCalculator>(this));
}

std::shared_ptr<VConstrainedWarpRegionBase> VConstrainedWarpRegionLinear::clone() const
{
    return std::make_shared<VConstrainedWarpRegionLinear>(*this);
}

VString VConstrainedWarpRegionLinear::inq_transformation_type() const
{
    const int t = static_cast<int>(transformation_type);
    // The constructors accept a type unchecked, so the range is tested before the table is
    // indexed.
    return t >= 0 && t <= 4 ? VString(kTypeNames[t]) : VString("");
}

void VConstrainedWarpRegionLinear::set_linear_transformation_type(const VString& name)
{
    for (int t = 0; t < 5; ++t)
        if (name == VString(kTypeNames[t])) {
            transformation_type = static_cast<CONSTRAINT_LINEAR_TRANSFORMATION_TYPE>(t);
            return;
        }
    VWarn("VConstrainedWarpRegionLinear::set_linear_transformation_type: unknown transformation type");
}

void VConstrainedWarpRegionLinear::estimate_linear_transformation(const VPoint2DVec& source,
                                                                  const VPoint2DVec& target, const VArray& weights)
{
    // Cleared first, so that each early exit and the Fixed type leave no transform, which callers
    // read as no fit.
    transform.reset();
    if (!usable_weights(source, target, weights))
        return;
    switch (transformation_type) {
    case CONSTRAINT_LINEAR_TRANSLATION: {
        // The offset is the difference of the weighted means. Source x of 0 and 4 with weights 1
        // and 3 has mean 3, target x of 2 and 6 has mean 5, so the region moves by 2.
        const VPoint2D ms = source.inq_mean(weights, 0.0), mt = target.inq_mean(weights, 0.0);
        transform = std::make_unique<VTransform2DEuc>(0.0, mt.x - ms.x, mt.y - ms.y);
        break;
    }
    case CONSTRAINT_LINEAR_RIGID:
        // Rigid and Translation share the transform class: here the constructor fits rotation and
        // offset from the points, above the angle is given as 0.
        transform = std::make_unique<VTransform2DEuc>(source, target, weights);
        break;
    case CONSTRAINT_LINEAR_SIMILARITY:
        transform = std::make_unique<VTransform2DSim>(source, target, weights);
        break;
    case CONSTRAINT_LINEAR_AFFINE:
        transform = std::make_unique<VTransform2DAff>(source, target, weights);
        break;
    default:
        break;
    }
    // A degenerate fit (collinear points for the affine one) moves nothing.
    if (transform && !finite_transform(*transform))
        transform.reset();
}

VPoint2DVec VConstrainedWarpRegionLinear::solve_constrained_mesh_vertices(const VPoint2DVec& source,
                                                                          const VPoint2DVec& target,
                                                                          const VArray& weights, const VArray&,
                                                                          const VPoint2DVec& mesh_points,
                                                                          const VArray&)
{
    // Fixed skips the estimate, so without this reset a region switched from Affine to Fixed would
    // go on using its old fit.
    transform.reset();
    const int t = static_cast<int>(transformation_type);
    // A type outside 0-4 can only come from a damaged record: it holds the
    // region in place like Fixed.
    if (t >= 1 && t <= 4)
        estimate_linear_transformation(source, target, weights);
    if (!transform)
        transform = std::make_unique<VTransform2DEuc>();
    return transform->apply_to_point_vec(mesh_points);
}

VArray VConstrainedWarpRegionLinear::inq_M() const
{
    const int t = static_cast<int>(transformation_type);
    // Relies on the enum order, with Rigid, Similarity and Affine next to each other. A
    // translation has no linear part of its own and takes the identity below.
    if (transform && t >= CONSTRAINT_LINEAR_RIGID && t <= CONSTRAINT_LINEAR_AFFINE)
        return transform->inq_a();
    return VArray::eye_array(2);
}

VPoint2D VConstrainedWarpRegionLinear::inq_translation() const
{
    if (transform && transformation_type != CONSTRAINT_LINEAR_FIXED)
        return transform->inq_offset();
    // The false flag marks the point as unset, which lets a caller tell no offset from a fitted
    // offset of zero.
    return VPoint2D(0, 0, false);
}

void VConstrainedWarpRegionLinear::write_to_stream(ZWStream& stream) const
{
    write_base_members_to_stream(stream);
    // The type follows the base members as one int; read_constraint_specific_members_from_stream
    // takes it back from the same place.
    stream.put(static_cast<int>(transformation_type));
}

bool VConstrainedWarpRegionLinear::read_constraint_specific_members_from_stream(ZRStream& stream)
{
    int type = 0;
    if (!stream.get(&type)) {
        VWarn("VConstrainedWarpRegionLinear::read_constraint_specific_members_from_stream -- no transformation type\n");
        return false;
    }
    // An unknown type is not a failure: the int has been consumed, the stream stands at the right
    // place, and the region stays usable without moving its points. A missing int returns false
    // instead.
    if (type < 0 || type > 4) {
        VWarn("VConstrainedWarpRegionLinear::read_constraint_specific_members_from_stream -- transformation type %d "
              "is not valid, the region is held fixed\n",
              type);
        type = 0;
    }
    transformation_type = static_cast<CONSTRAINT_LINEAR_TRANSFORMATION_TYPE>(type);
    return true;
}

bool VConstrainedWarpRegionLinear::write(VFile* file) const
{
    // The word is the same for all five types, and the type number comes last. The chain stops at
    // the first write that fails.
    return file && file->write(VString("LINEAR")) && write_base_members(file)
           && file->write(static_cast<int>(transformation_type));
}

bool VConstrainedWarpRegionLinear::read(VFile* file)
{
    // The old fit is dropped before anything is read, so it is gone even when reading fails.
    transform.reset();
    VString word;
    if (!file || !file->read(&word) || !(word == VString("LINEAR")))
        return false;
    bool ok = read_base_members(file);
    int type = 0;
    // The type changes just when the base members and the number were both read; otherwise the
    // region keeps its earlier type.
    if (ok && file->read(&type)) {
        if (type < 0 || type > 4) {
            VWarn("VConstrainedWarpRegionLinear::read -- transformation type %d is not valid, the region is held "
                  "fixed\n",
                  type);
            type = 0;
        }
        transformation_type = static_cast<CONSTRAINT_LINEAR_TRANSFORMATION_TYPE>(type);
    } else {
        ok = false;
    }
    return ok;
}

}  // namespace HLXVisionLib
