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
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <functional>
#include <memory>
#include <vector>

namespace HLXVisionLib {

class VConfidenceMapBase;
class VFile;
class VProbModelMVarGauss;

class VShapeBase : public VPipelineComponentBase
{
public:
    VShapeBase();
    ~VShapeBase() override;

    // A new prior of the kind named exactly (case-sensitively) as in
    // inq_object_types; any other name warns and gives an empty pointer.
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

protected:
    // A copy of partial whose unset points are the mean points of the same
    // index mapped back by *to_mean, the similarity from the set points onto
    // their mean points, which is computed here. The lists have one length.
    static VPoint2DVec complete_from_mean(const VPoint2DVec& partial, const VPoint2DVec& mean,
                                          VTransform2DSim* to_mean);
    // The mean shape placed by *to_mean, the similarity taking partial[a]
    // and partial[b] onto mean[a] and mean[b], which is computed here; a
    // and b keep their values. Indices outside the lists, or lists of two
    // lengths, give partial unchanged.
    static VPoint2DVec place_mean_on_pair(VPoint2DVec partial, const VPoint2DVec& mean, int a, int b,
                                          VTransform2DSim* to_mean);
    // The points (mean of row 2k, mean of row 2k + 1) of a 2N x K array,
    // set; empty without columns.
    static VPoint2DVec row_means(const VArray& data);
    // True for n points; else the warning "<who> -- the partial shape must
    // hold one point per model point".
    static bool partial_matches(const VPoint2DVec& partial, unsigned int n, const char* who);
    // True for n maps, none missing, n above 0; else the warning "<who> --
    // need one confidence map per model point".
    static bool maps_match(const std::vector<VConfidenceMapBase*>& maps, unsigned int n, const char* who);
    // True when every map has an estimate; else the warning "<who> -- a
    // confidence map has no estimates".
    static bool maps_have_estimates(const std::vector<VConfidenceMapBase*>& maps, const char* who);
    // The log density of a Gaussian over (x_a, y_a, x_b, y_b) at the two
    // image points taken into the model frame by T.
    static double pair_log_density(const VProbModelMVarGauss& g, const VTransform2DSim& T, const VPoint2D& a,
                                   const VPoint2D& b);
    // The full-covariance Gaussian of rows 2a, 2a + 1 stacked above rows
    // 2b, 2b + 1 of a 2N x K array.
    static VProbModelMVarGauss fit_pair_model(const VArray& data, unsigned int a, unsigned int b);
    // Opens path for writing and hands the file to write; false when the
    // file cannot be opened or write fails.
    static bool write_side_file(const VString& path, const std::function<bool(VFile&)>& write);
};

}  // namespace HLXVisionLib
