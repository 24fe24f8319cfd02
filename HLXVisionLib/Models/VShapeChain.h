// VShapeChain: the shape prior that links consecutive points (0-1, 1-2,
// ...) by full-covariance Gaussians over the pairs' Procrustes-aligned
// coordinates (x_a, y_a, x_b, y_b). Its fit iterations (VShapeDiscreteBase)
// weigh every pair of estimates of neighbouring points by the pair model
// (rows normalised, in the log domain) and take the MAP solution of a
// directed chain (VDirModelDiscrete) over the estimates, valued by its
// log-probability. A point whose map has one estimate is an observed
// variable of the chain and takes that estimate.
//
// Settings element "VShapeChain"; learnt element "VShapeChainParams",
// whose side file holds the pair models (a 32-bit count and the
// Gaussians). Reading a missing side file raises VFile's open error.
#pragma once

#include "HLXVisionLib/Models/VDirModelDiscrete.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VShapeDiscreteBase.h"

#include <vector>

namespace HLXVisionLib {

class VShapeChain : public VShapeDiscreteBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeChain();
    ~VShapeChain() override;

    VString inq_sub_component_name() const override { return VString("VShapeChain"); }
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // False for a missing "mean_shape" or "src", a short side file, or a
    // pair list that does not fit the mean shape.
    bool read_params_from_xml(const VXmlNode& node) override;

    // An empty array, or an odd row count (warned), gives false.
    bool train(const VArray& data) override;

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

protected:
    bool solve(const VTransform2DSim& T, std::vector<unsigned int>* states, double* before, double* after) override;
    bool model_ready() const override { return true; }

private:
    VDirModelDiscrete chain_model;
    std::vector<VProbModelMVarGauss> pair_models;
};

}  // namespace HLXVisionLib
