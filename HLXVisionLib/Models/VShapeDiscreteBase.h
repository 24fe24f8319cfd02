// VShapeDiscreteBase: what the chain and triangulated shape priors share.
// Both keep the mean of the Procrustes-aligned training shapes, complete
// partial shapes by mapping it through the similarity fitted to the set
// points, and fit N confidence maps (one per point, in point order) by
// discrete inference over each map's estimates: every iteration maps the
// current points onto the mean shape by a similarity, solves the kind's
// model and moves the points to the chosen estimates, printing "Log prob
// before = %f, after = %f" (the independent choice's and the MAP's value)
// to standard output. The fit stops after no_shape_fit_iterations or at
// the first iteration that does not raise the value, returning the best
// iteration's points (empty when none is above -1e30).
//
// Maps without estimates, and map lists or partial shapes of another
// length than the model, warn and give an empty list.
//
// Settings element named after the kind ("shape_data_ratio",
// "no_shape_fit_iterations"); the kinds' learnt elements hold the point
// list "mean_shape" and "src", a side file named from the model file's
// path ("_probs" inserted before the extension, extension "bin").
#pragma once

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXVisionLib {

class VShapeDiscreteBase : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeDiscreteBase();
    ~VShapeDiscreteBase() override;

    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    // From a prior of the same kind; anything else warns.
    void copy_config(VShapeBase* other) override;

    const VPoint2DVec& inq_mean_shape() const { return mean_shape; }

    double shape_data_ratio = 1.0;
    int no_shape_fit_iterations = 3;

protected:
    // The kind's model rebuilt for T over the stored maps and solved: the
    // chosen estimate of every point, the value of the independent choice
    // and of the chosen one; false when the model cannot be solved.
    virtual bool solve(const VTransform2DSim& T, std::vector<unsigned int>* states, double* before,
                       double* after) = 0;
    // False when the kind's model does not fit the mean shape.
    virtual bool model_ready() const = 0;

    // Aligns the training array (the aligner trained on a copy) and takes
    // the mean shape; false for an empty array or an odd row count
    // (warned).
    bool train_mean_shape(const VArray& data, VArray* aligned);
    // "mean_shape" and "src" of a learnt element; false when either is
    // missing.
    static bool read_mean_and_side(const VXmlNode& node, VPoint2DVec* mean, VString* side);
    static VString side_file_path(const VString& path);

    VProcrustes aligner;
    std::vector<VConfidenceMapBase*> maps;
    VPoint2DVec mean_shape;
};

}  // namespace HLXVisionLib
