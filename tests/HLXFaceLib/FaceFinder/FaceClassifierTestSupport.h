// Test support of the face classifiers: scikit-image's lfw_subset.npy (100
// faces then 100 non-faces of 25 x 25) on the canvases the face mesh's
// harvest saw (each upscaled to 100 x 100 at (50, 50) of a grey 200 x 200
// canvas), the faces' outer eye corners as the mesh found them
// (face_points_turned.txt, "seen" lines; their mean for the non-faces),
// the training of a classifier's model files from templates of them, and
// the woman/man, adult/child table of the marked faces.
#pragma once

#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/FaceClassification.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Skips unless the trained model folder could be made.
#define REQUIRE_TRAINED_MODELS(folder)                                                                        \
    do {                                                                                                      \
        KYTEST_REQUIRE(!(folder).empty(), "scikit-image's lfw_subset.npy or the face points fixture is missing"); \
    } while (0)

namespace classifiertest {

struct LfwSample {
    HLXVisionLib::VImage canvas;  // grey, 200 x 200
    HLXVisionLib::VPoint2D left_eye, right_eye;  // outer corners, canvas pixels
    bool face = false;
    int index = 0;  // in lfw_subset.npy
};

// The 200 patches of lfw_subset.npy as 8-bit canvases; empty when the file
// cannot be read.
inline std::vector<cv::Mat> lfw_canvases()
{
    std::vector<cv::Mat> out;
    const std::string path = visiontest::skimage_sample("lfw_subset.npy");
    std::ifstream in(path, std::ios::binary);
    char magic[10];
    if (path.empty() || !in.read(magic, 10) || std::memcmp(magic, "\x93NUMPY", 6) != 0)
        return out;
    const int header_len = static_cast<unsigned char>(magic[8]) | (static_cast<unsigned char>(magic[9]) << 8);
    std::string header(static_cast<size_t>(header_len), '\0');
    if (!in.read(&header[0], header_len) || header.find("'<f8'") == std::string::npos ||
        header.find("(200, 25, 25)") == std::string::npos)
        return out;
    std::vector<double> patch(25 * 25);
    for (int f = 0; f < 200; ++f) {
        if (!in.read(reinterpret_cast<char*>(patch.data()), static_cast<std::streamsize>(patch.size() * 8)))
            return {};
        cv::Mat grey(25, 25, CV_8U);
        for (int k = 0; k < 25 * 25; ++k)
            grey.data[k] = cv::saturate_cast<uchar>(patch[size_t(k)] * 255.0);
        cv::Mat big, canvas(200, 200, CV_8U, cv::Scalar(128));
        cv::resize(grey, big, cv::Size(100, 100), 0, 0, cv::INTER_CUBIC);
        big.copyTo(canvas(cv::Rect(50, 50, 100, 100)));
        out.push_back(canvas);
    }
    return out;
}

// The faces with eye corners in the fixture (in index order), then the 100
// non-faces with the faces' mean corners; empty without the data.
inline std::vector<LfwSample> lfw_samples()
{
    std::vector<LfwSample> out;
    const std::vector<cv::Mat> canvases = lfw_canvases();
    std::ifstream in(kytest::source_dir() + "/tests/HLXFaceLib/data/face_points_turned.txt");
    if (canvases.size() != 200 || !in)
        return out;
    std::map<int, std::pair<HLXVisionLib::VPoint2D, HLXVisionLib::VPoint2D>> eyes;
    std::string line;
    const std::string prefix = "lfw_subset_";
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, view;
        fields >> name >> view;
        if (view != "seen" || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find("_mirrored") != std::string::npos)
            continue;
        std::vector<double> v;
        double x = 0.0;
        while (fields >> x)
            v.push_back(x);
        if (v.size() != 98)
            continue;
        // External landmarks 0 and 6: the outer eye corners.
        eyes[std::stoi(name.substr(prefix.size()))] = {HLXVisionLib::VPoint2D(v[0], v[1]),
                                                       HLXVisionLib::VPoint2D(v[12], v[13])};
    }
    double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    for (const auto& e : eyes) {
        if (e.first < 0 || e.first >= 100)
            continue;
        LfwSample s;
        s.canvas = HLXVisionLib::VImage(canvases[size_t(e.first)], false);
        s.left_eye = e.second.first;
        s.right_eye = e.second.second;
        s.face = true;
        s.index = e.first;
        sx1 += s.left_eye.x, sy1 += s.left_eye.y, sx2 += s.right_eye.x, sy2 += s.right_eye.y;
        out.push_back(s);
    }
    const double n = double(out.size());
    if (n == 0)
        return out;
    for (int k = 100; k < 200; ++k) {
        LfwSample s;
        s.canvas = HLXVisionLib::VImage(canvases[size_t(k)], false);
        s.left_eye = HLXVisionLib::VPoint2D(sx1 / n, sy1 / n);
        s.right_eye = HLXVisionLib::VPoint2D(sx2 / n, sy2 / n);
        s.index = k;
        out.push_back(s);
    }
    return out;
}

// Whether a sample is held out of training: every third face and
// non-face.
inline bool held_out(const LfwSample& s) { return s.index % 3 == 0; }

// Trains a descriptor (40 byte patches, fixed seed) on the preprocessed
// templates of the training faces and a boosted classifier on the
// descriptor columns of every training sample (faces class 1), and writes
// them into the folder (with its slash) as classifier_file and
// descriptor_file. pipeline has its chain, scale and crop set; templates
// makes a sample's template.
inline bool train_model_files(const std::string& folder, const std::string& classifier_file,
                              const std::string& descriptor_file, HLXFaceLib::FaceClassification& pipeline,
                              const std::vector<LfwSample>& samples,
                              const std::function<HLXVisionLib::VImage(const LfwSample&)>& templates)
{
    std::vector<HLXVisionLib::VArray> regions, face_regions;
    std::vector<double> labels;
    for (const LfwSample& s : samples) {
        if (held_out(s))
            continue;
        const HLXVisionLib::VImage t = templates(s);
        if (t.inq_is_empty())
            return false;
        const HLXVisionLib::VArray r = pipeline.preprocess(HLXVisionLib::VArray(t));
        regions.push_back(r);
        labels.push_back(s.face ? 1.0 : 0.0);
        if (s.face)
            face_regions.push_back(r);
    }
    HLXVisionLib::VRegionDescriptorCrossCorrUChar d;
    d.set_no_features(40);
    d.set_random_seed(7);
    if (!d.train(face_regions))
        return false;
    const unsigned int D = d.inq_descriptor_length();
    HLXVisionLib::VArray data(D, unsigned(regions.size())), y(1, unsigned(regions.size()));
    for (size_t i = 0; i < regions.size(); ++i) {
        const HLXVisionLib::VArray f = d.compute(regions[i]);
        if (f.inq_no_elements() != D)
            return false;
        for (unsigned int k = 0; k < D; ++k)
            data.inq_data_ptr()[k * regions.size() + i] = f.inq_data_ptr()[k];
        y.inq_data_ptr()[i] = labels[i];
    }
    HLXVisionLib::VClassifyLogBoostRBFProj c;
    c.set_parameter(HLXVisionLib::VClassifyLogBoostRBFProjParam_K, 6);
    c.set_parameter(HLXVisionLib::VClassifyLogBoostRBFProjParam_max_opt_iterations, 60);
    if (!c.train_classifier(data, y, 2))
        return false;
    HLXVisionLib::VXmlDoc doc;
    const std::string xml = folder + classifier_file.substr(0, classifier_file.rfind('.')) + ".xml";
    c.write_params_to_xml(doc, HLXVisionLib::VString(xml));
    return d.save(HLXVisionLib::VString(folder + descriptor_file)) &&
           QFile::exists(QString::fromStdString(folder + classifier_file));
}

// A scratch folder (with its slash) holding model files trained once per
// test run on the lfw samples, faces as class 1, under the classifiers'
// names: "fc1.bin", "fc1_uchar.bin" (frontal templates cut to 85 %, chain
// "blur"), "fc2.bin", "fc2_uchar.bin" (three-quarter templates cut to 85 %,
// "blur_uchar") and "fc3.bin", "fc3_uchar.bin" (frontal templates whole,
// "blur_uchar"); empty when the data is missing or training fails. The
// folder's parent holds no face networks.
inline std::string trained_model_folder()
{
    static std::unique_ptr<kytest::ScratchDir> dir;
    static std::string folder;
    static bool tried = false;
    if (tried)
        return folder;
    tried = true;
    const std::vector<LfwSample> samples = lfw_samples();
    if (samples.empty())
        return folder;
    dir = std::make_unique<kytest::ScratchDir>();
    const std::string f = dir->path() + "/c/";
    if (!QDir().mkpath(QString::fromStdString(f)))
        return folder;
    auto mid = [](const LfwSample& s) {
        return HLXVisionLib::VPoint2D(0.5 * (s.left_eye.x + s.right_eye.x), 0.5 * (s.left_eye.y + s.right_eye.y));
    };
    HLXFaceLib::FaceClassification frontal, three_quarters, age;
    frontal.set_crop_fraction(0.85);
    three_quarters.set_crop_fraction(0.85);
    if (!frontal.initialise_preprocessing_chain("blur") || !three_quarters.initialise_preprocessing_chain("blur_uchar") ||
        !age.initialise_preprocessing_chain("blur_uchar"))
        return folder;
    const bool ok =
        train_model_files(f, "fc1.bin", "fc1_uchar.bin", frontal, samples,
                          [&](const LfwSample& s) {
                              return HLXFaceLib::GenderClassifier::align_image(s.canvas, s.left_eye, mid(s), s.right_eye,
                                                                               false);
                          }) &&
        train_model_files(f, "fc2.bin", "fc2_uchar.bin", three_quarters, samples,
                          [&](const LfwSample& s) {
                              return HLXFaceLib::GenderClassifier::align_image_three_quarters(
                                  s.canvas, s.left_eye, mid(s), s.right_eye, false);
                          }) &&
        train_model_files(f, "fc3.bin", "fc3_uchar.bin", age, samples, [&](const LfwSample& s) {
            return HLXFaceLib::ChildAdultClassifier::align_image(s.canvas, s.left_eye, mid(s), s.right_eye, false);
        });
    if (ok)
        folder = f;
    return folder;
}

inline std::vector<HLXVisionLib::VString> gender_files()
{
    return {HLXVisionLib::VString("fc1.bin"), HLXVisionLib::VString("fc1_uchar.bin"), HLXVisionLib::VString("fc2.bin"),
            HLXVisionLib::VString("fc2_uchar.bin")};
}

inline std::vector<HLXVisionLib::VString> age_files()
{
    return {HLXVisionLib::VString("fc3.bin"), HLXVisionLib::VString("fc3_uchar.bin")};
}

// The share of held-out samples on the right side of 0.5 (faces above,
// non-faces below) under score.
inline double held_out_accuracy(const std::vector<LfwSample>& samples,
                                const std::function<double(const LfwSample&)>& score, int* count = nullptr)
{
    int right = 0, n = 0;
    for (const LfwSample& s : samples) {
        if (!held_out(s))
            continue;
        const double p = score(s);
        right += s.face ? p > 0.5 : p < 0.5;
        ++n;
    }
    if (count)
        *count = n;
    return n ? double(right) / n : 0.0;
}

// The file with its first three 32-bit words (the model files' counts) in
// the other byte order.
inline QByteArray counts_byte_swapped(QByteArray bytes)
{
    char* b = bytes.data();
    for (int k = 0; k + 3 < 12 && k + 3 < bytes.size(); k += 4) {
        std::swap(b[k], b[k + 3]);
        std::swap(b[k + 1], b[k + 2]);
    }
    return bytes;
}

// For each pose 1 to 3: at least 55 held-out samples, at least 80 % of
// them on the right side of 0.5 under score (printed).
inline void expect_held_out_accuracy_per_pose(const char* what,
                                              const std::function<double(const LfwSample&, unsigned)>& score)
{
    const std::vector<LfwSample> samples = lfw_samples();
    for (unsigned pose : {1u, 2u, 3u}) {
        SCOPED_TRACE(pose);
        int n = 0;
        const double accuracy = held_out_accuracy(samples, [&](const LfwSample& s) { return score(s, pose); }, &n);
        EXPECT_GE(n, 55);
        EXPECT_GE(accuracy, 0.8);
        std::printf("%s, pose %u: %.1f %% of %d held-out samples on the right side\n", what, pose, 100.0 * accuracy, n);
    }
}

struct FaceClass {
    bool woman = false;
    bool adult = true;
};

// Picture file to the classes given by eye.
inline std::map<std::string, FaceClass> face_classes()
{
    std::map<std::string, FaceClass> out;
    QFile f(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/FaceFinder/data/face_classes.json"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QJsonValue v : QJsonDocument::fromJson(f.readAll()).object().value("faces").toArray()) {
        const QJsonObject o = v.toObject();
        FaceClass c;
        c.woman = o.value("woman").toBool();
        c.adult = o.value("adult").toBool();
        out[o.value("file").toString().toStdString()] = c;
    }
    return out;
}

}  // namespace classifiertest
