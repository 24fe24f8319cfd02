// VClassifyNearestNeighbour: multi-class k-nearest-neighbour classification
// by OpenCV's ml module (KNearest, samples as rows). Classifying a sample
// gives a column with 1 at the class found and 0 elsewhere.
//
// Parameter element "VClassifyNearestNeighbour_params" with "knn_src" (the
// OpenCV model file: ".xml" of the path replaced by "_knn.bin") and
// "no_labels".
#pragma once

#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"

#include <opencv2/ml.hpp>

namespace HLXVisionLib {

class VClassifyNearestNeighbour : public VClassifyMultiClassBase
{
public:
    VClassifyNearestNeighbour();
    ~VClassifyNearestNeighbour() override;

    VString inq_sub_component_name() const override { return VString("VClassifyNearestNeighbour"); }
    // "classifier_config" with "no_k_neighbour".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    // Reads the OpenCV model of "knn_src"; false, unchanged, when it is
    // missing or does not read, or "no_labels" is missing.
    bool read_params_from_xml(const VXmlNode& node) override;

    // Labels must be whole numbers below no_labels, one per sample (else a
    // warning and false). Keeps copies of the data and labels.
    bool train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels) override;
    bool train_without_copying(const VArray& data, const VArray& labels, unsigned int no_labels);
    // Empty, with a warning, for anything but one column or before
    // training.
    VArray classify_one(const VArray& x) override;
    // The class index; -1 with a warning where classify_one is empty.
    int closest_class(const VArray& x);
    // Throws: this kind cannot be copied.
    std::shared_ptr<VClassifyBase> clone() const override;

    // Above 32 warns and uses 32; below 1 uses 1.
    void set_no_k_neighbours(int k);
    int inq_no_k_neighbours() const { return k; }

private:
    bool train_model(const VArray& data, const VArray& labels, unsigned int no_labels);
    // The OpenCV answer for one sample, or -1 (warned) when there is none.
    double find_class(const VArray& x, const char* who);

    cv::Ptr<cv::ml::KNearest> model;
    int k = 1;
    VArray training_data;
    VArray training_labels;
};

}  // namespace HLXVisionLib
