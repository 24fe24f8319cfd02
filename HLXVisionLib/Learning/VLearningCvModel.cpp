/*
 * Converts between VArray and OpenCV's matrices for training and prediction, and guards the
 * reading of model files. A prediction passes through to_sample, the model and one_hot. When
 * storing, save must precede write_side_file, which fingerprints the finished model file; when
 * restoring, read_side_file must precede load, so that OpenCV parses only bytes that match the
 * fingerprint. The functions keep no state between calls and report failure through their return
 * value.
 */
#include "HLXVisionLib/Learning/VLearningCvModel.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

namespace HLXVisionLib {

cv::Mat VLearningCvModel::to_samples(const VArray& data)
{
    const unsigned int d = data.inq_no_rows(), n = data.inq_no_cols();
    cv::Mat out(static_cast<int>(n), static_cast<int>(d), CV_32F);
    // Transposes while copying: feature r of sample c goes to row c, column r, so 3 x 100 data
    // become 100 rows of 3, as ROW_SAMPLE training expects. Doubles are narrowed to float, so
    // 16777217 is stored as 16777216.
    for (unsigned int r = 0; r < d; ++r)
        for (unsigned int c = 0; c < n; ++c)
            out.at<float>(static_cast<int>(c), static_cast<int>(r)) = static_cast<float>(data.inq_new(r, c));
    return out;
}

cv::Mat VLearningCvModel::to_sample(const VArray& x)
{
    const unsigned int d = x.inq_no_elements();
    cv::Mat out(1, static_cast<int>(d), CV_32F);
    // Narrows to float just as to_samples does, so a value seen in training compares the same way
    // at prediction.
    for (unsigned int r = 0; r < d; ++r)
        out.at<float>(0, static_cast<int>(r)) = static_cast<float>(x.inq_data_ptr()[r]);
    return out;
}

cv::Mat VLearningCvModel::to_labels(const VArray& labels, bool as_float)
{
    const unsigned int n = labels.inq_no_elements();
    cv::Mat out(static_cast<int>(n), 1, as_float ? CV_32F : CV_32S);
    for (unsigned int i = 0; i < n; ++i) {
        // Rounding to the nearest integer keeps 1.9999999 at class 2, where a plain cast would
        // give 1.
        if (as_float)
            out.at<float>(static_cast<int>(i), 0) = static_cast<float>(labels.inq_data_ptr()[i]);
        else
            out.at<int>(static_cast<int>(i), 0) = static_cast<int>(std::lround(labels.inq_data_ptr()[i]));
    }
    return out;
}

VArray VLearningCvModel::one_hot(double label, unsigned int no_labels, const char* who)
{
    VArray out = VArray::zeros_array(no_labels, 1);
    const long c = std::lround(label);
    // lround has no specified result for NaN or infinity, so c is trusted only when label is
    // finite. With 3 labels, 1.6 selects class 2, while 2.5 rounds to 3 and is refused.
    if (!std::isfinite(label) || c < 0 || c >= static_cast<long>(no_labels)) {
        VWarn("%s -- the model answered a label outside the classifier's labels\n", who);
        return out;
    }
    out.inq_data_ptr()[c] = 1.0;
    return out;
}

bool VLearningCvModel::labels_valid(const VArray& labels, unsigned int no_labels)
{
    for (unsigned int i = 0; i < labels.inq_no_elements(); ++i) {
        const double v = labels.inq_data_ptr()[i];
        // Written as a negation so that NaN, which fails every comparison, is refused too. With 3
        // labels, 0, 1 and 2 pass; 3, 1.5 and -1 do not. An empty list passes, so callers must
        // check the count themselves.
        if (!(v >= 0) || v >= no_labels || v != std::floor(v))
            return false;
    }
    return true;
}

bool VLearningCvModel::save(const cv::Ptr<cv::ml::StatModel>& model, const VString& path, const char* who)
{
    if (!model)
        return false;
    try {
        model->save(path.to_std_string());
        return true;
    } catch (const cv::Exception& e) {
        VWarn("%s -- could not write %s: %s\n", who, path.to_std_string().c_str(), e.what());
        return false;
    }
}

bool VLearningCvModel::file_checksum(const VString& path, unsigned int* crc, unsigned long long* length)
{
    FILE* in = std::fopen(path.to_std_string().c_str(), "rb");
    if (!in)
        return false;
    // This call gives zlib's starting value. The loop then carries the checksum from block to
    // block, so a file of any size needs only the 64 KiB buffer.
    uLong c = ::crc32(0L, Z_NULL, 0);
    unsigned long long n = 0;
    unsigned char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        c = ::crc32(c, buffer, static_cast<uInt>(got));
        n += got;
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and
    // must be asked before the file is closed. The outputs are set even after an error, so callers
    // must look at the result first.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    *crc = static_cast<unsigned int>(c);
    *length = n;
    return ok;
}

bool VLearningCvModel::write_side_file(const VString& path, unsigned int dimension, unsigned int no_labels,
                                       const std::vector<VArray>& arrays, const VString& model_path)
{
    unsigned int crc = 0;
    unsigned long long length = 0;
    // Done before the side file is opened, so a missing model file leaves any existing side file
    // untouched.
    if (!file_checksum(model_path, &crc, &length))
        return false;
    try {
        VFile file(path, VFile::WRITE);
        bool ok = file.write(&dimension, 4, 1) && file.write(&no_labels, 4, 1);
        // After the first failure ok stays false and nothing more is written. An array whose
        // length is not dimension is a failure, because the reader relies on that length.
        for (const VArray& a : arrays)
            ok = ok && a.inq_no_elements() == dimension && file.write(a.inq_data_ptr(), 8, dimension);
        ok = ok && file.write(&crc, 4, 1) && file.write(&length, 8, 1);
        file.close();
        return ok;
    } catch (const VException&) {
        return false;
    }
}

bool VLearningCvModel::read_side_file(const VString& path, unsigned int dimension, unsigned int no_labels,
                                      unsigned int no_arrays, std::vector<VArray>* arrays, const VString& model_path,
                                      const char* who)
{
    try {
        VFile file(path, VFile::READ);
        unsigned int d = 0, labels = 0;
        // The remaining length is checked before any array is allocated. Dimension 3 with two
        // arrays needs 3 * 8 * 2 + 12 = 60 bytes after the two counts, the 12 being checksum and
        // length. Widening to long long keeps a large dimension from wrapping the product.
        if (!file.read(&d, 4, 1) || !file.read(&labels, 4, 1) || d != dimension || labels != no_labels
            || static_cast<long long>(d) * 8 * no_arrays + 12 > file.inq_nbytes_left()) {
            VWarn("%s -- %s does not hold the stated sizes\n", who, path.to_std_string().c_str());
            return false;
        }
        // Replaces whatever the caller's vector held. A later failure can leave it partly filled,
        // so its contents count only when the result is true.
        arrays->assign(no_arrays, VArray());
        for (VArray& a : *arrays) {
            a = VArray(d, 1);
            if (d > 0 && !file.read(a.inq_data_ptr(), 8, d))
                return false;
        }
        unsigned int crc = 0, actual_crc = 0;
        unsigned long long length = 0, actual_length = 0;
        if (!file.read(&crc, 4, 1) || !file.read(&length, 8, 1))
            return false;
        // The checksum is recomputed from the model file as it is now, so a model replaced or
        // altered since the side file was written is refused.
        if (!file_checksum(model_path, &actual_crc, &actual_length) || crc != actual_crc || length != actual_length) {
            VWarn("%s -- the model file %s is not the one its side file describes\n", who,
                  model_path.to_std_string().c_str());
            return false;
        }
        return true;
    } catch (const VException&) {
        VWarn("%s -- could not open %s\n", who, path.to_std_string().c_str());
        return false;
    }
}

VArray VLearningCvModel::predict_one_hot(const cv::Ptr<cv::ml::StatModel>& model, const VArray& x,
                                         unsigned int dimension, unsigned int no_labels, const char* who)
{
    // The shape is checked before the model is used, so a wrong input is reported as such even
    // when nothing is trained.
    if (x.inq_no_cols() != 1 || x.inq_no_dims() > 2 || x.inq_no_rows() != dimension) {
        VWarn("%s -- expects a column vector of the trained length\n", who);
        return VArray();
    }
    if (!model || !model->isTrained()) {
        VWarn("%s -- the classifier is not trained\n", who);
        return VArray();
    }
    try {
        // predict answers with the class number as a float, which one_hot rounds and checks
        // against no_labels.
        return one_hot(model->predict(to_sample(x)), no_labels, who);
    } catch (const cv::Exception& e) {
        VWarn("%s -- %s\n", who, e.what());
        return VArray();
    }
}

namespace {

// OpenCV sizes a stored matrix from its rows and cols before it reads the
// data (a count that is no number reads as the largest int), so a node is
// handed to it only as a single-channel float matrix whose data holds
// exactly rows x cols numbers.
bool float_matrix_node_fits(const cv::FileNode& node)
{
    if (!node.isMap() || !node["rows"].isInt() || !node["cols"].isInt() || !node["dt"].isString()
        || !node["data"].isSeq())
        return false;
    // The product is taken in 64 bits, since 65536 x 65536 would overflow an int. The sign tests
    // matter as well: -2 x -3 would otherwise match 6 stored numbers.
    const long long rows = static_cast<int>(node["rows"]), cols = static_cast<int>(node["cols"]);
    return rows >= 0 && cols >= 0 && static_cast<std::string>(node["dt"]) == "f"
           && rows * cols == static_cast<long long>(node["data"].size());
}

}  // namespace

bool VLearningCvModel::knn_file_consistent(const VString& path, const char* who)
{
    try {
        cv::FileStorage fs(path.to_std_string(), cv::FileStorage::READ);
        // The reader takes the first top-level node: only the brute-force
        // form, whose samples and responses are all it holds, is accepted.
        const cv::FileNode node = fs.getFirstTopLevelNode();
        cv::Mat samples, responses;
        // A file with another top-level node leaves both matrices empty, fails the test below and
        // ends at the last warning.
        if (!node.empty() && node.name() == "opencv_ml_knn") {
            if (!float_matrix_node_fits(node["samples"]) || !float_matrix_node_fits(node["responses"])) {
                warn_load(path, who, "its samples or responses do not hold the numbers their size gives");
                return false;
            }
            node["samples"] >> samples;
            node["responses"] >> responses;
        }
        // Responses are counted by total, so they may lie in a row or a column: samples of 50 x 3
        // need 50 of them.
        if (!samples.empty() && samples.type() == CV_32FC1 && samples.dims == 2 && samples.cols > 0
            && responses.type() == CV_32FC1 && static_cast<long long>(responses.total()) == samples.rows)
            return true;
    } catch (const std::exception& e) {
        // OpenCV's own parse errors, and the standard library's (a damaged
        // key makes its YAML parser ask for a string of negative length).
        warn_load(path, who, e.what());
        return false;
    }
    warn_load(path, who, "its samples and responses do not agree");
    return false;
}

// Shared with the load template in the header, so every refused model file is reported in the same
// form.
void VLearningCvModel::warn_load(const VString& path, const char* who, const char* why)
{
    VWarn("%s -- could not read the model file %s (%s)\n", who, path.to_std_string().c_str(), why);
}

}  // namespace HLXVisionLib
