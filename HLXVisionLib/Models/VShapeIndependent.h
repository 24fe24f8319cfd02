// VShapeIndependent: the shape prior that models every Procrustes-aligned
// coordinate of every point by its own 1-D Gaussian (point models 2k and
// 2k + 1 for the x and y of point k). predict maps the mean shape through
// the similarity fitted to the set points; fit places the N points on N
// confidence maps (one per point, in point order) by L-BFGS with numerical
// gradients over a similarity from the image into the model frame and the
// point positions, from the prediction of all map maxima, from the mean
// shape placed on every pair of maxima and, with four maps or more, from
// the prediction of all maxima but one for every map in turn; the lowest
// final cost wins. The cost is minus the summed log confidences minus
// shape_data_ratio times the points' log densities in the model frame.
//
// The local optimisations stop in the bump of a map they start in: a start
// whose similarity is pulled by one wrong maximum (an empty map, a decoy
// outranking the point) drags the other points off their bumps, and the
// pair starts put most points off theirs, so none of those reaches the
// minimum a start at the true shape finds. The starts that leave one
// maximum out take the similarity from the others and place the left-out
// point by the model; with up to three maps they are the pair starts again
// and are not run.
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
    // One local optimisation over the maps of the last fit (which must
    // still exist), from start (its unset points completed by predict,
    // whose similarity it starts from): the optimised points, and their cost
    // when cost is given. Before a fit, after a refused one or with a start
    // of another length: a warning and an empty list.
    VPoint2DVec fit_from(const VPoint2DVec& start, double* cost);
    // The cost of the shape the last fit returned; 1e20 when no start gave
    // a cost below it (the maps' maxima were returned) or before any fit.
    double inq_fit_cost() const { return fit_cost; }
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
    double fit_cost = 1e20;

    // The points after one local optimisation of the point positions
    // and of a copy of the similarity field, and their cost.
    VPoint2DVec optimise_from(const VPoint2DVec& start, double* cost);
};

}  // namespace HLXVisionLib
