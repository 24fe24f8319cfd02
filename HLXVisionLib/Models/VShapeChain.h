// VShapeChain: the shape prior that links consecutive points (0-1, 1-2,
// ...) by full-covariance Gaussians over the pairs' Procrustes-aligned
// coordinates (x_a, y_a, x_b, y_b) and places the N points on N confidence
// maps (one per point, in point order) by MAP inference over each map's
// estimates in a directed chain (VDirModelDiscrete). Each fit iteration
// maps the current points onto the mean shape by a similarity, weighs
// every pair of estimates of neighbouring points by the pair model (rows
// normalised, in the log domain), solves the chain and moves the points to
// the chosen estimates; it stops after no_shape_fit_iterations or at the
// first iteration that does not raise the MAP log-probability, returning
// the best iteration's points (empty when none is above -1e30). Each
// iteration prints "Log prob before = %f, after = %f" to standard output.
// predict maps the mean shape through the similarity fitted to the set
// points.
//
// A point whose map has one estimate is an observed variable of the chain
// and takes that estimate. Maps without estimates, and map lists or
// partial shapes of another length than the model, warn and give an empty
// list.
//
// Settings element "VShapeChain" ("shape_data_ratio",
// "no_shape_fit_iterations"); learnt element "VShapeChainParams" with the
// point list "mean_shape" and "src", the side file of the pair models
// ("_probs" inserted before the extension of the model file's path,
// extension "bin"; a 32-bit count and the Gaussians). Reading a missing
// side file raises VFile's open error.
#pragma once

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VDirModelDiscrete.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXVisionLib {

class VShapeChain : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeChain();
    ~VShapeChain() override;

    VString inq_sub_component_name() const override { return VString("VShapeChain"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // False for a missing "mean_shape" or "src", a short side file, or a
    // pair list that does not fit the mean shape.
    bool read_params_from_xml(const VXmlNode& node) override;

    // An empty array, or an odd row count (warned), gives false.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    // From another VShapeChain; anything else warns.
    void copy_config(VShapeBase* other) override;

    // Over the maps of the last fit: for map k a 1 x K_k row of the log
    // confidences of its estimates.
    std::vector<VArray> inq_unary_terms() const;
    // For each pair (k, k + 1) the K_{k+1} x K_k table of shape_data_ratio
    // times the log of the pair model's density at the two estimates taken
    // into the model frame by T, each row normalised to sum 1 (rows of
    // zeros left as they are).
    std::vector<VArray> inq_pairwise_terms(const VTransform2DSim& T) const;
    void set_up_graphical_model(const std::vector<VArray>& unary, const std::vector<VArray>& pairwise);

    const VDirModelDiscrete& inq_chain_model() const { return chain_model; }
    const std::vector<VProbModelMVarGauss>& inq_pair_models() const { return pair_models; }
    const VPoint2DVec& inq_mean_shape() const { return mean_shape; }

    double shape_data_ratio = 1.0;
    int no_shape_fit_iterations = 3;

private:
    // The chain variable of point k.
    unsigned int position_variable(unsigned int k) const;

    VDirModelDiscrete chain_model;
    std::vector<VProbModelMVarGauss> pair_models;
    VProcrustes aligner;
    std::vector<VConfidenceMapBase*> maps;
    VPoint2DVec mean_shape;
};

}  // namespace HLXVisionLib
