// VShapeFactor: the shape prior whose model is a factor analyser over the
// Procrustes-aligned coordinates of the N shape points, the 2N-vector
// (x0, y0, x1, y1, ...) in the model frame. predict fills the missing
// points with the analyser's conditional estimate given the set ones. fit
// places the N points on N confidence maps (one per point, in point order)
// by L-BFGS over a similarity from the image into the model frame and
// either the point positions (observed mode, the default) or the hidden
// factors (constrain_to_subspace_flag), from restarts at the mean shape
// aligned onto pairs of the most confident map maxima; the lowest cost
// wins. The cost is minus the summed log confidences of the points minus
// shape_data_ratio times the model's log density of the aligned shape.
//
// Maps are borrowed for the fit. Map lists and partial shapes of another
// length than the model's point count warn and give an empty list.
//
// Settings element "VShapeFactor"; learnt element "VShapeFactorParams"
// naming the analyser's binary side file ("_FA" inserted before the
// extension of the model file's path, extension "bin"). The aligner and
// the similarity are not stored; the point count comes from the analyser.
//
// Random restarts draw from the calling thread's generator.
#pragma once

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"
#include "HLXVisionLib/Models/VShapeBase.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXVisionLib {

class VShapeFactor : public VShapeBase, public VOptNonLin
{
public:
    using VShapeBase::fit;
    using VShapeBase::train;

    VShapeFactor();
    ~VShapeFactor() override;

    unsigned int inq_opt_no_params() override { return 1; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;

    VString inq_sub_component_name() const override { return VString("VShapeFactor"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // Aligns the shapes and trains the analyser; an empty array gives
    // false, more factors than rows - 2 (or an odd row count) warn and give
    // false with nothing learnt.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    // One local optimisation from initial.
    VPoint2DVec fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps) override;
    // From another VShapeFactor or VShapePPCA; anything else warns.
    void copy_config(VShapeBase* other) override;

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;

    // The analyser's mean as N set points.
    VPoint2DVec inq_mean_positions() const;
    // The similarity from the set points of partial onto the mean points
    // of the same indices.
    void set_transform_to_template(const VPoint2DVec& partial);
    // The mean shape placed by the similarity taking partial[a] and
    // partial[b] onto their mean points; a and b keep their values.
    VPoint2DVec fit_to_mean(VPoint2DVec partial, int a, int b);

    // Multi-start fits over the stored maps.
    VPoint2DVec fit_observed();
    VPoint2DVec fit_hidden();
    // One local optimisation each.
    VPoint2DVec fit_observed(const VPoint2DVec& start, double* cost);
    VPoint2DVec fit_hidden(const VPoint2DVec& start);

    double compute_cost_function_observed();
    double compute_cost_function_hidden();
    void compute_cost_function_gradient_observed();
    void compute_cost_function_gradient_hidden();

    const VProbModelFactorAnalyser& inq_factor_analyser() const { return factor_analyser; }
    VProbModelFactorAnalyser& inq_factor_analyser() { return factor_analyser; }
    const VTransform2DSim& inq_similarity() const { return similarity; }
    // The local optimisations the last multi-start fit ran.
    int inq_last_no_runs() const { return last_no_runs; }

    // Parameters of the observed and hidden local fits, registered with the
    // optimiser by pointer.
    VPoint2DVec observed_points;
    VTransform2DSim hidden_similarity;
    VArray hidden_factors;

    double shape_data_ratio = 1.0;
    int no_factor_analyser_iterations = 10;
    int no_factors = 3;
    bool constrain_to_subspace_flag = false;
    int max_rand_starts = 10;
    bool use_finite_differences = false;
    bool project_to_subspace_after = false;

protected:
    // Two maps at least, and one per model point; else a warning.
    bool maps_usable(const std::vector<VConfidenceMapBase*>& list) const;
    VPoint2DVec multi_start_fit();

    VProbModelFactorAnalyser factor_analyser;
    VProcrustes aligner;
    std::vector<VConfidenceMapBase*> maps;
    VTransform2DSim similarity;
    int last_no_runs = 0;
};

}  // namespace HLXVisionLib
