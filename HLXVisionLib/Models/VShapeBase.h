// VShapeBase: the base and factory of the point-set shape priors, models of
// N ordered 2-D points learnt from example shapes. A prior completes a
// partial shape (predict) and places all N points on N confidence maps,
// one per point in point order (fit), so that the result is supported by
// the maps and plausible under the model. It is a pipeline component of the
// family "VShapeBase", created by kind name and owned by shared pointers.
//
// Training array: 2N rows and one column per example shape; row 2k holds
// the x and row 2k+1 the y coordinate of point k. Maps are borrowed for
// the call that receives them.
//
// Component element: "component_name" "VShapeBase", "component_sub_type"
// the kind's name; the settings element (named after the kind) first, the
// learnt-model element second. Kinds that store arrays write binary side
// files named from the model file's path.
//
// Kinds overriding train, fit or predict bring the other overloads back
// with using-declarations. One object runs one fit or training at a time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VConfidenceMapBase;

class VShapeBase : public VPipelineComponentBase
{
public:
    VShapeBase();
    ~VShapeBase() override;

    // A new prior of the kind named exactly (case-sensitively) as in
    // inq_object_types; any other name warns and gives an empty pointer.
    // Kinds this library does not build yet warn and give an empty pointer
    // too.
    static std::shared_ptr<VShapeBase> new_instance(const VString& type);
    // The thirteen kind names, "VShapeNone" first.
    static std::vector<VString> inq_object_types();

    VString inq_component_name() const override { return VString("VShapeBase"); }

    // Learns from a training array; false when it cannot.
    virtual bool train(const VArray& data) = 0;
    // N points: the set points of partial, the model's estimate of the rest.
    virtual VPoint2DVec predict(const VPoint2DVec& partial) = 0;
    // N points placed on the maps; empty when the kind refuses the maps.
    virtual VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) = 0;
    // fit(maps); the initial shape is not used here.
    virtual VPoint2DVec fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps);
    // Copies the settings of a compatible prior; nothing here.
    virtual void copy_config(VShapeBase* other);

    // The training array from point lists of N points each (set flags not
    // looked at), or from 2 x N arrays; no shapes, or shapes of different
    // sizes, give false (the latter with a warning) without training.
    bool train(const std::vector<VPoint2DVec>& shapes);
    bool train(const std::vector<VArray>& shapes);
    // A fit, then, when confidences is given, the confidence of every
    // fitted point on its map.
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps, std::vector<double>* confidences);
    VPoint2DVec fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps,
                    std::vector<double>* confidences);
    // inq_confidence(points[i]) of map i, over the shorter of the two lists.
    std::vector<double> inq_confidences(std::vector<VConfidenceMapBase*> maps, VPoint2DVec& points);

    // The number of model points (0 until a kind that learns sets it).
    int no_points = 0;
};

}  // namespace HLXVisionLib
