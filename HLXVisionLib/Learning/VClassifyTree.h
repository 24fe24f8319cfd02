// VClassifyTree: multi-class decision tree over OpenCV's ml module (samples
// as rows of 32-bit floats, labels as 32-bit integers, so the responses are
// categorical). OpenCV's tree builds neither surrogate splits nor
// cross-validation pruning: both settings are kept and written, but the
// tree is trained without surrogates and with one fold (a warning tells
// when more was asked). Classifying gives a column with 1 at the predicted
// label.
//
// Parameter element "classifier_params" with "no_dimensions",
// "no_categories", "src" (".xml" replaced by ".bin": uint32 dimension,
// uint32 label count, the CRC-32 and length of the model file) and
// "tree_src" (OpenCV's model file, "_tree.bin"), read only when it
// matches the side file.
#pragma once

#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include <opencv2/ml.hpp>

namespace HLXVisionLib {

class VClassifyTree : public VClassifyMultiClassBase
{
public:
    VClassifyTree();
    ~VClassifyTree() override;

    // "max_depth", "min_sample_count", "use_surrogates_flag",
    // "max_categories_before_cluster", "cross_validation_k",
    // "pruning_harsh_flag", "truncate_flag".
    unsigned int inq_opt_no_params() override { return 7; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override { return VString("ClassificationTree"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    VArray classify_one(const VArray& x) override;
    // Throws: this kind cannot be copied.
    std::shared_ptr<VClassifyBase> clone() const override;

    int max_depth = 8;
    int min_samples_per_node = 10;
    bool use_surrogates = true;
    int max_categories = 15;
    int cross_validation_folds = 10;
    bool harsh_pruning = true;
    bool truncate_pruned = true;

    unsigned int inq_dimension() const { return dimension; }

private:
    unsigned int dimension = 0;
    cv::Ptr<cv::ml::DTrees> tree;
};

}  // namespace HLXVisionLib
