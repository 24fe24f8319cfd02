// VClassifyBayesian: one multivariate Gaussian per label, fitted by maximum
// likelihood; a sample's class probabilities are its normalised likelihoods,
// every label weighted equally.
//
// Side file (".xml" of the parameters' path replaced by ".bin"),
// little-endian: uint32 count, then count Gaussians in their binary form,
// label 0 first.
#pragma once

#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

enum VClassifyBayesianParam { VClassifyBayesianParam_regularisation = 0, VClassifyBayesianParam_covariance_type = 1 };

class VClassifyBayesian : public VClassifyMultiClassBase
{
public:
    VClassifyBayesian();
    ~VClassifyBayesian() override;

    // "regularisation" (0.1 down to 1e-6 by decades) and "covariance_type"
    // (0, 1, 2).
    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("BayesianClassifier"); }
    // "classifier_config" with "regularisation_value" and "covariance_type"
    // ("full", "diagonal", "spherical").
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // "classifier_params" with "no_dimensions", "no_categories" and "src",
    // writing the side file; empty when untrained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // An unknown or missing covariance type warns and selects full.
    bool read_config_from_xml(const VXmlNode& node) override;
    // Reads the side file named by "src"; without it, or with a side file
    // that cannot be read whole, a warning and false with the models
    // unchanged.
    bool read_params_from_xml(const VXmlNode& node) override;

    // One Gaussian per label 0 .. no_labels - 1 from the samples (columns)
    // carrying that label.
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    // One probability per model; a sample that is not a column of the
    // models' dimension, or no models, warn and give an empty array.
    VArray classify_one(const VArray& x) override;
    // Not offered: throws std::logic_error.
    std::shared_ptr<VClassifyBase> clone() const override;

    bool set_parameter(VClassifyBayesianParam which, double value);
    double inq_regularisation_value() const { return regularisation_value; }
    VGaussCovarType inq_covariance_type() const { return covariance_type; }
    const std::vector<VProbModelMVarGauss>& inq_models() const { return models; }
    // Reads a side file; false, with the models unchanged, when it cannot
    // be opened, is cut short, holds no model, more models than its bytes
    // can or models of different dimensions.
    bool load_models(const VString& path);

private:
    double regularisation_value = 1e-9;
    std::vector<VProbModelMVarGauss> models;
    VGaussCovarType covariance_type = V_GAUSS_FULL;
};

}  // namespace HLXVisionLib
