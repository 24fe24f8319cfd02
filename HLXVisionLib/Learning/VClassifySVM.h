// VClassifySVM: multi-class support vector machine over OpenCV's ml module.
// Training whitens every feature row (a constant row keeps deviation 1),
// passes samples as rows of 32-bit floats and the labels as 32-bit
// integers, and trains a new OpenCV SVM with the settings here (C- or
// nu-support classification; linear, polynomial, radial-basis or sigmoid
// kernel). Classifying gives a column with 1 at the predicted label.
//
// Parameter element "classifier_params" with "no_dimensions",
// "no_categories", "src" (".xml" replaced by ".bin": uint32 dimension,
// uint32 label count, the feature means and deviations as float64, then
// the CRC-32 and length of the model file) and "svm_src" (OpenCV's model
// file, "_svm.bin"), read only when it matches the side file.
#pragma once

#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include <opencv2/ml.hpp>

namespace HLXVisionLib {

class VClassifySVM : public VClassifyMultiClassBase
{
public:
    VClassifySVM();
    ~VClassifySVM() override;

    // "svm_type" ("c", "nu"), "c_value", "nu_value", "kernel_type"
    // ("linear", "poly", "rbf", "sigmoid"), "degree", "gamma", "coef0",
    // "epsilon", "tolerance", "max_iter".
    unsigned int inq_opt_no_params() override { return 10; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("SupportVectorMachine"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Both side files; false, unchanged, when a name is missing or a file
    // does not read or disagrees with the stated sizes.
    bool read_params_from_xml(const VXmlNode& node) override;

    // False, with a warning, for labels outside 0 .. no_labels-1 or when
    // OpenCV refuses the settings or the data.
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    // Empty, with a warning, for anything but one column of the trained
    // length.
    VArray classify_one(const VArray& x) override;
    // Throws: this kind cannot be copied.
    std::shared_ptr<VClassifyBase> clone() const override;

    int svm_type = 0;
    double c_value = 1.0;
    double nu_value = 0.0;
    int kernel_type = 2;
    double degree = 0.0;
    double gamma = 1.0;
    double coef0 = 0.0;
    double epsilon = 0.0;
    double tolerance = 1e-10;
    int max_iterations = 1000;

    unsigned int inq_dimension() const { return dimension; }

private:
    unsigned int dimension = 0;
    VArray means;
    VArray devs;
    cv::Ptr<cv::ml::SVM> svm;
};

}  // namespace HLXVisionLib
