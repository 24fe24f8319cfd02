// VRegressKNN: single-output k-nearest-neighbour regression in a whitened
// input space. Training stores the inputs whitened row by row and the
// targets normalised to zero mean and unit deviation (a constant row or
// target keeps deviation 1); a prediction averages the normalised targets
// of the k nearest stored samples (L1 or Euclidean distance), uniformly or
// with weights exp(-distance / sigma), and undoes the target normalisation.
//
// Side file (".xml" of the parameters' path replaced by ".bin"),
// little-endian: uint32 0 (the float layout's marker), uint32 input
// dimension, float64 target mean and deviation, then the stored inputs,
// normalised targets, input means and input deviations as float arrays
// (dimension count 5, the five dimensions, float32 elements). An older
// layout starts with the non-zero dimension and holds the arrays as
// doubles.
#pragma once

#include "HLXVisionLib/Learning/VRegressSinglePredBase.h"

namespace HLXVisionLib {

enum VRegressKNNParam {
    VRegressKNNParam_k = 0,
    VRegressKNNParam_distance_metric = 1,
    VRegressKNNParam_weighted = 2,
    VRegressKNNParam_sigma = 3
};

class VRegressKNN : public VRegressSinglePredBase
{
public:
    VRegressKNN();
    ~VRegressKNN() override;

    // "k" (1 .. 10) and "sigma" (0.1, 0.25, 0.5, 1, 2).
    unsigned int inq_opt_no_params() override { return 2; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("VRegressKNN"); }
    // "regressor_config" with "k", "distance_metric",
    // "weighted_regression_flag" and "distance_sigma".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // "regressor_params" with "dimensions" and "src", writing the side
    // file; without properties when untrained.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    bool train_regressor(const VArray& data, const VArray& targets) override;
    using VRegressSinglePredBase::train_regressor;
    bool inq_trained() const override { return !inputs.inq_is_empty(); }
    // The prediction for one column; second, when given, is set to 0. A
    // row, another length or an untrained regressor warn and give 0.
    double predict(const VArray& x, double* second) const override;
    using VRegressSinglePredBase::predict;

    bool save_binary(const VString& path) const;
    // Either layout; false, with the regressor unchanged, when the file is
    // missing, cut short or its arrays do not fit together.
    bool load_binary(const VString& path) override;

    // k below 1 is taken as 1.
    bool set_parameter(VRegressKNNParam which, double value);
    // 1 for any other index.
    double inq_parameter(VRegressKNNParam which) const;

    unsigned int inq_dimension() const { return dimension; }

private:
    VArray inputs;
    VArray targets_normalised;
    VArray input_means;
    VArray input_devs;
    double target_mean = 0.0;
    double target_dev = 1.0;
    unsigned int dimension = 0;
    int k = 3;
    int distance_metric = 2;
    bool weighted = true;
    double sigma = 0.5;
};

}  // namespace HLXVisionLib
