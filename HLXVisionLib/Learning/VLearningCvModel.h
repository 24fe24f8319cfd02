#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include <exception>
#include <vector>

namespace HLXVisionLib {

// The bridge between the classifiers over OpenCV's ml module and this
// library's data sets: samples become rows of 32-bit floats, labels a
// column of 32-bit integers (or floats), a predicted class a column of
// label probabilities. OpenCV's model files are OpenCV's own format; an
// OpenCV exception while reading or writing one is reported as a warning
// and a failure, and so is a standard library exception while reading one
// (OpenCV's parsers raise some on damaged text). OpenCV reads the structure of a model file without
// checking it (a damaged tree can make its prediction read through a null
// pointer), so a model file is read only when the side file beside it
// holds its CRC-32 and length, or, for the nearest-neighbour model, which
// has no side file, when its samples and responses agree in shape.
class VLearningCvModel {
public:
    // features x samples -> samples x features, CV_32F.
    static cv::Mat to_samples(const VArray& data);
    // One column of a single sample, CV_32F 1 x d.
    static cv::Mat to_sample(const VArray& x);
    // One label per sample, CV_32S (or CV_32F when as_float).
    static cv::Mat to_labels(const VArray& labels, bool as_float);
    // no_labels zeros with 1 at the class; a class outside 0 .. no_labels-1
    // warns (who names the caller) and gives the zeros.
    static VArray one_hot(double label, unsigned int no_labels, const char* who);
    // Whether every label is a whole number in 0 .. no_labels-1.
    static bool labels_valid(const VArray& labels, unsigned int no_labels);

    // model->save(path); false with a warning on an OpenCV exception.
    static bool save(const cv::Ptr<cv::ml::StatModel>& model, const VString& path, const char* who);
    // The model of type T from path, empty (with a warning) when the file
    // is missing, unreadable or holds no trained model.
    template <typename T>
    static cv::Ptr<T> load(const VString& path, const char* who)
    {
        cv::Ptr<T> model;
        try {
            model = cv::Algorithm::load<T>(path.to_std_string());
        } catch (const std::exception& e) {
            warn_load(path, who, e.what());
            return cv::Ptr<T>();
        }
        if (!model || !model->isTrained()) {
            warn_load(path, who, "no trained model");
            return cv::Ptr<T>();
        }
        return model;
    }

    // The side file beside an OpenCV model: uint32 dimension, uint32 label
    // count, each of the arrays' dimension values as float64, then the
    // CRC-32 (uint32) and the length (uint64) of the model file, which must
    // be written first.
    static bool write_side_file(const VString& path, unsigned int dimension, unsigned int no_labels,
                                const std::vector<VArray>& arrays, const VString& model_path);
    // Reads what write_side_file wrote with no_arrays arrays (dimension x 1
    // each); false, with a warning, when it is missing or cut short, its
    // sizes are not the expected ones, or the model file's bytes are not
    // the ones it describes.
    static bool read_side_file(const VString& path, unsigned int dimension, unsigned int no_labels,
                               unsigned int no_arrays, std::vector<VArray>* arrays, const VString& model_path,
                               const char* who);
    // Whether a nearest-neighbour model file holds a samples matrix of 32-bit
    // floats and one response per sample (warned otherwise).
    static bool knn_file_consistent(const VString& path, const char* who);
    // The model's class for one column of length dimension, as a column of
    // label probabilities; empty, with a warning, for anything else.
    static VArray predict_one_hot(const cv::Ptr<cv::ml::StatModel>& model, const VArray& x,
                                  unsigned int dimension, unsigned int no_labels, const char* who);

private:
    // CRC-32 and length of a file's bytes; false when it cannot be read.
    static bool file_checksum(const VString& path, unsigned int* crc, unsigned long long* length);
    static void warn_load(const VString& path, const char* who, const char* why);
};

}  // namespace HLXVisionLib
