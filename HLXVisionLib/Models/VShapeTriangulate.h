// VShapeTriangulate: the shape prior that links the points a Delaunay
// triangulation of the mean shape joins, each link (a, b) by a
// full-covariance Gaussian over the pair's Procrustes-aligned coordinates
// (x_a, y_a, x_b, y_b). Its fit iterations (VShapeDiscreteBase) take the
// MAP solution of an undirected model (VUndirModelDiscrete) over the
// estimates, valued by its score: unary costs minus the log confidences,
// pair costs minus the log densities of the estimates taken into the model
// frame. The triangulation is that of the mean shape's bounding rectangle
// enlarged 1.5 times with the mean points added; edges to the rectangle's
// corners are left out. shape_data_ratio is kept, copied and stored, and
// not used.
//
// Settings element "VShapeTriangulate"; learnt element
// "VShapeTriangulateParams", whose side file holds N and the N lists of N
// pair models. Reading a missing side file raises VFile's open error.
#pragma once

#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VShapeDiscreteBase.h"
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"

#include <utility>
#include <vector>

namespace HLXVisionLib {

class VShapeTriangulate : public VShapeDiscreteBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeTriangulate();
    ~VShapeTriangulate() override;

    VString inq_sub_component_name() const override { return VString("VShapeTriangulate"); }
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // False for a missing "mean_shape" or "src", a short side file, or a
    // table that does not fit the mean shape.
    bool read_params_from_xml(const VXmlNode& node) override;

    // An empty array, or an odd row count (warned), gives false.
    bool train(const VArray& data) override;

    // Rebuilds the model over the maps of the last fit.
    void set_up_graphical_model(const VTransform2DSim& T);
    // K_k x 1: minus the log confidence of every estimate of map k.
    VArray inq_unary_cost(int k) const;
    // K_a x K_b: minus the log density of pair model [a][b] at estimate i
    // of map a and estimate j of map b, both taken into the model frame.
    VArray inq_pairwise_cost(const VTransform2DSim& T, int a, int b) const;
    // The point pairs the triangulation of the mean shape joins, in the
    // mesh's edge order.
    std::vector<std::pair<int, int>> inq_shape_edges() const;

    const VUndirModelDiscrete& inq_model() const { return model; }
    const std::vector<std::vector<VProbModelMVarGauss>>& inq_pair_models() const { return pair_models; }

protected:
    bool solve(const VTransform2DSim& T, std::vector<unsigned int>* states, double* before, double* after) override;
    bool model_ready() const override { return pair_models.size() == mean_shape.inq_no_points(); }

private:
    VUndirModelDiscrete model{V_UNDIR_GRAPH_TRIANGULATED};
    std::vector<std::vector<VProbModelMVarGauss>> pair_models;
};

}  // namespace HLXVisionLib
