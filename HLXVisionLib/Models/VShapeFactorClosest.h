// VShapeFactorClosest: the factor-analyser shape prior retrained locally.
// It keeps the Procrustes-aligned training shapes and, before every
// prediction and fit, retrains the factor analyser (no_factors factors,
// 100 iterations) on the no_closest training shapes nearest to the
// observation: for a prediction the set points aligned onto the mean shape,
// compared over their rows only; for a fit the map maxima placed on the
// mean by a robust similarity, compared over every row. The fits are those
// of VShapeFactor, whose runs predict, and so retrain, again from each
// start.
//
// Settings element "VShapeFactorClosest" with "no_closest" and the
// VShapeFactor settings element as its child; learnt element
// "VShapeFactorClosestParams" naming the side file of the training shapes
// (32-bit floats; "_FA_CL" inserted before the extension of the model
// file's path, extension "bin"). The analyser is not stored.
#pragma once

#include "HLXVisionLib/Models/VShapeFactor.h"

namespace HLXVisionLib {

class VShapeFactorClosest : public VShapeFactor
{
public:
    using VShapeBase::train;

    VShapeFactorClosest();
    // The settings given and the training shapes read from data_file (the
    // file's open failure is raised as VFile raises it).
    VShapeFactorClosest(const VString& data_file, int max_rand_starts, bool project_to_subspace_after,
                        bool constrain_to_subspace_flag, double shape_data_ratio, int no_closest);
    ~VShapeFactorClosest() override;

    VString inq_sub_component_name() const override { return VString("VShapeFactorClosest"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // Aligns and keeps the shapes; no analyser is trained. An odd row count
    // or an empty array gives false with nothing kept.
    bool train(const VArray& data) override;
    VPoint2DVec predict(const VPoint2DVec& partial) override;
    VPoint2DVec fit(std::vector<VConfidenceMapBase*> maps) override;
    VPoint2DVec fit(const VPoint2DVec& initial, std::vector<VConfidenceMapBase*> maps) override;
    // no_closest from another VShapeFactorClosest; anything else warns.
    void copy_config(VShapeBase* other) override;

    const VArray& inq_training_data() const { return training_data; }
    const VArray& inq_mean_shape() const { return mean_shape; }

    int no_closest = 100;

private:
    void compute_mean_shape();
    // Retrains the analyser on the columns of idx; false when it cannot.
    bool retrain(const VArray& columns);
    // The map count and the maxima's retraining; false (warned) when the
    // maps do not fit the model.
    bool prepare_fit(const std::vector<VConfidenceMapBase*>& maps);

    VArray training_data;
    VArray mean_shape;
};

}  // namespace HLXVisionLib
