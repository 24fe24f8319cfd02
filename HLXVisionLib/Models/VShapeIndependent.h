// VShapeIndependent: the shape prior that models every Procrustes-aligned
// coordinate of every point by its own 1-D Gaussian (point models 2k and
// 2k + 1 for the x and y of point k). predict maps the mean shape through
// the similarity fitted to the set points; fit places the N points on N
// confidence maps (one per point, in point order) by L-BFGS with numerical
// gradients over a similarity from the image into the model frame and the
// point positions, from the prediction of all map maxima and from the mean
// shape placed on every pair of maxima; the lowest cost wins. The cost is
// minus the summed log confidences minus shape_data_ratio times the points'
// log densities in the model frame.
//
// Map lists and partial shapes of another length than the model warn and
// give an empty list. Training replaces the point models.
//
// Settings element "VShapeIndependent" ("shape_data_ratio"); learnt element
// "VShapeIndependentParams" with the point models as the Gaussian-list
// property "prob_dists". No side file; the aligner is not stored.
#pragma once

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXVisionLib {

class VShapeIndependent : public VShapeBase, public VOptNonLin
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeIndependent();
    ~VShapeIndependent() override;

    VString inq_sub_component_name() const override { return VString("VShapeIndependent"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // An empty array, or an odd row count (warned), gives false.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    // The mean shape placed by the similarity taking partial[i] and
    // partial[j] onto their mean points; i and j keep their values.
    VPoint2DVec predict(VPoint2DVec partial, int i, int j);
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    // From another VShapeIndependent; anything else warns.
    void copy_config(VShapeBase* other) override;

    double compute_cost_function() override;

    // (mean of model 2k, mean of model 2k + 1) for every point, set; empty
    // while fewer than two models are held.
    VPoint2DVec inq_mean_positions() const;
    const std::vector<VProbModelGauss>& inq_point_models() const { return point_models; }
    const VTransform2DSim& inq_similarity() const { return similarity; }

    double shape_data_ratio = 1.0;

private:
    std::vector<VProbModelGauss> point_models;
    VProcrustes aligner;
    std::vector<VConfidenceMapBase*> maps;
    VTransform2DSim similarity;
};

}  // namespace HLXVisionLib
