// VShapeTriangulate: the shape prior that links the points a Delaunay
// triangulation of the mean shape joins, each link (a, b) by a
// full-covariance Gaussian over the pair's Procrustes-aligned coordinates
// (x_a, y_a, x_b, y_b), and places the N points on N confidence maps (one
// per point, in point order) by MAP inference over each map's estimates in
// an undirected model (VUndirModelDiscrete): unary costs minus the log
// confidences, pair costs minus the log densities of the estimates taken
// into the model frame. The triangulation is that of the mean shape's
// bounding rectangle enlarged 1.5 times with the mean points added; edges
// to the rectangle's corners are left out. The fit iterations, their
// printed line and their stopping rule are those of VShapeChain, with the
// model's score in place of the log-probability; predict is the chain's.
// shape_data_ratio is kept, copied and stored, and not used.
//
// Maps without estimates, and map lists or partial shapes of another
// length than the model, warn and give an empty list.
//
// Settings element "VShapeTriangulate" ("shape_data_ratio",
// "no_shape_fit_iterations"); learnt element "VShapeTriangulateParams"
// with "mean_shape" and "src", the side file ("_probs" inserted before the
// extension of the model file's path, extension "bin") holding N and the N
// lists of N pair models. Reading a missing side file raises VFile's open
// error.
#pragma once

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <utility>
#include <vector>

namespace HLXVisionLib {

class VShapeTriangulate : public VShapeBase
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeTriangulate();
    ~VShapeTriangulate() override;

    VString inq_sub_component_name() const override { return VString("VShapeTriangulate"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // False for a missing "mean_shape" or "src", a short side file, or a
    // table that does not fit the mean shape.
    bool read_params_from_xml(const VXmlNode& node) override;

    // An empty array, or an odd row count (warned), gives false.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    // From another VShapeTriangulate; anything else warns.
    void copy_config(VShapeBase* other) override;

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
    const VPoint2DVec& inq_mean_shape() const { return mean_shape; }

    double shape_data_ratio = 1.0;
    int no_shape_fit_iterations = 3;

private:
    VUndirModelDiscrete model{V_UNDIR_GRAPH_TRIANGULATED};
    std::vector<std::vector<VProbModelMVarGauss>> pair_models;
    VProcrustes aligner;
    std::vector<VConfidenceMapBase*> maps;
    VPoint2DVec mean_shape;
};

}  // namespace HLXVisionLib
