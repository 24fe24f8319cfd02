/*
 * Wraps OpenCV's KNearest as a multi-class classifier whose label is found by a vote among the k
 * closest training samples. Both training methods go through train_model, and both classifying
 * methods go through find_class, which uses -1 to say that there is no answer. The neighbour count
 * belongs to the configuration, while the model and label count travel as parameters, with the
 * model itself in a separate binary file. k is handed over at each query, so changing it needs no
 * new training.
 */
#include "HLXVisionLib/Learning/VClassifyNearestNeighbour.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VLearningCvModel.h"

#include <cmath>

namespace HLXVisionLib {

VClassifyNearestNeighbour::VClassifyNearestNeighbour() : model(cv::ml::KNearest::create()) {}

VClassifyNearestNeighbour::~VClassifyNearestNeighbour() = default;

void VClassifyNearestNeighbour::set_no_k_neighbours(int value)
{
    if (value > 32) {
        VWarn("VClassifyNearestNeighbour::set_no_k_neighbors - maximum allowed number of neighbors is 32. Using "
              "32.\n");
        value = 32;
    }
    // Together with the cap above this keeps k within 1 to 32: 40 becomes 32, and 0 or -5 becomes
    // 1.
    k = value < 1 ? 1 : value;
}

VXmlNode VClassifyNearestNeighbour::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "classifier_config");
    node.add_property("no_k_neighbour", k);
    return node;
}

bool VClassifyNearestNeighbour::read_config_from_xml(const VXmlNode& node)
{
    // A missing property leaves k as it was and still counts as success. A value that is present
    // goes through the setter, so a file cannot bring in a k outside the limits.
    int v = k;
    if (node.inq_prop_val("no_k_neighbour", &v))
        set_no_k_neighbours(v);
    return true;
}

VXmlNode VClassifyNearestNeighbour::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "VClassifyNearestNeighbour_params");
    // An untrained classifier yields an element without properties, which read_params_from_xml
    // refuses because it finds no "knn_src".
    if (!model || !model->isTrained())
        return node;
    // For example, "model.xml" gives "model_knn.bin".
    const VString src = path.inq_replace(VString(".xml"), VString("_knn.bin"));
    node.add_property("knn_src", src);
    node.add_property("no_labels", n_labels);
    VLearningCvModel::save(model, src, "VClassifyNearestNeighbour::write_params_to_xml");
    return node;
}

bool VClassifyNearestNeighbour::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    unsigned int labels = 0;
    if (!node.inq_prop_val("knn_src", &src) || !node.inq_prop_val("no_labels", &labels)) {
        VWarn("VClassifyNearestNeighbour::read_params_from_xml -- cannot read the binary file name or the label "
              "count\n");
        return false;
    }
    const char* who = "VClassifyNearestNeighbour::read_params_from_xml";
    // The file is checked before OpenCV loads it. Everything is read into locals, and the members
    // are assigned after the last check, so a failed read leaves the present classifier usable.
    if (!VLearningCvModel::knn_file_consistent(src, who))
        return false;
    const cv::Ptr<cv::ml::KNearest> loaded = VLearningCvModel::load<cv::ml::KNearest>(src, who);
    if (!loaded)
        return false;
    model = loaded;
    n_labels = labels;
    return true;
}

bool VClassifyNearestNeighbour::train_model(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    // Samples are columns: a 4 x 100 array needs 100 labels.
    if (data.inq_is_empty() || data.inq_no_dims() > 2 || labels.inq_no_elements() != data.inq_no_cols()
        || !VLearningCvModel::labels_valid(labels, no_labels)) {
        VWarn("VClassifyNearestNeighbour::train_classifier -- the data must be features x samples with one label "
              "in 0 .. no_labels-1 per sample\n");
        return false;
    }
    n_labels = no_labels;
    // Training works on a new object, and the model member is replaced once OpenCV reports
    // success.
    cv::Ptr<cv::ml::KNearest> fresh = cv::ml::KNearest::create();
    try {
        if (!fresh->train(VLearningCvModel::to_samples(data), cv::ml::ROW_SAMPLE,
                          VLearningCvModel::to_labels(labels, true))) {
            VWarn("VClassifyNearestNeighbour::train_classifier -- OpenCV did not train the model\n");
            return false;
        }
    } catch (const cv::Exception& e) {
        VWarn("VClassifyNearestNeighbour::train_classifier -- %s\n", e.what());
        return false;
    }
    model = fresh;
    return true;
}

bool VClassifyNearestNeighbour::train_classifier(const VArray& data, const VArray& labels, unsigned int no_labels)
{
    if (!train_model(data, labels, no_labels))
        return false;
    // The copies are taken after training has succeeded; train_without_copying leaves whatever
    // copies an earlier call made.
    training_data = data;
    training_labels = labels;
    return true;
}

bool VClassifyNearestNeighbour::train_without_copying(const VArray& data, const VArray& labels,
                                                      unsigned int no_labels)
{
    return train_model(data, labels, no_labels);
}

double VClassifyNearestNeighbour::find_class(const VArray& x, const char* who)
{
    if (x.inq_no_cols() != 1 || x.inq_no_dims() > 2) {
        VWarn("%s -- expects input variable data to be a column vector\n", who);
        return -1;
    }
    // Checking the length against the model's own feature count also covers a model that was read
    // from a file.
    if (!model || !model->isTrained() || static_cast<int>(x.inq_no_rows()) != model->getVarCount()) {
        VWarn("%s -- the classifier is not trained for inputs of this length\n", who);
        return -1;
    }
    try {
        cv::Mat result;
        return model->findNearest(VLearningCvModel::to_sample(x), k, result);
    } catch (const cv::Exception& e) {
        VWarn("%s -- %s\n", who, e.what());
        return -1;
    }
}

VArray VClassifyNearestNeighbour::classify_one(const VArray& x)
{
    const char* who = "VClassifyNearestNeighbour::classify_one";
    const double c = find_class(x, who);
    // Valid labels start at 0, so a negative value can stand for failure without hiding a class.
    if (c < 0)
        return VArray();
    return VLearningCvModel::one_hot(c, n_labels, who);
}

int VClassifyNearestNeighbour::closest_class(const VArray& x)
{
    const double c = find_class(x, "VClassifyNearestNeighbour::closest_class");
    // The class arrives as a floating-point number; rounding it, rather than cutting it off, gives
    // the whole label.
    return c < 0 ? -1 : static_cast<int>(std::lround(c));
}

std::shared_ptr<VClassifyBase> VClassifyNearestNeighbour::clone() const
{
    throw VException("The method or operation is not implemented.");
}

}  // namespace HLXVisionLib
