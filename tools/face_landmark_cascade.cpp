// face_landmark_cascade: trains the landmark cascade the face finder runs
// (a frontal main model and refiners for both eyes, the mouth and the jaw)
// and writes it as the data folder's cr/cr_refine_mp_jr_mr_er.bin.bin, and
// the side shape model that completes the 49 points to 51 (the cheeks;
// VFaceSideShapeModelBuilder, from the meshes of the same training faces)
// as cr/sm51.bin.
// Faces and targets: the face networks' meshes of the sample pictures
// (face_points_turned.txt of the face tests' data, as face_mean_shapes
// harvested them, each picture also mirrored), each face also turned by
// +-10 degrees, with the multi-view detector's rectangles
// (VFaceLandmarkHarvest). Held out, never trained on: face_swapped.jpg,
// faceDetection.png and lfw faces 80-99.
//
//   face_landmark_cascade <data folder> <targets file> <skimage data> <opencv html> <opencv samples> [--choose]
//
// Without the face networks it writes nothing and says so. --choose trains
// on four fifths of the faces (by picture) with a few settings and prints
// the error on the rest, writing nothing; the settings were picked so.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionTrainer.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXFaceLib/Landmarks/VFaceSideShapeModelBuilder.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXVisionLib/Base/VRandom.h"

#include <QDir>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VPoint2DVec;
using Sample = VFaceLandmarkHarvest::Sample;

namespace {

// Faces never trained on.
bool held_out(const std::string& name)
{
    if (name.rfind("face_swapped.jpg", 0) == 0 || name.rfind("faceDetection.png", 0) == 0)
        return true;
    const std::string lfw = "lfw_subset_";
    return name.rfind(lfw, 0) == 0 && std::atoi(name.c_str() + lfw.size()) >= 80;
}

// A training picture and the targets of its faces.
struct Picture {
    std::string name;
    cv::Mat bgr;
    std::vector<VPoint2DVec> targets;
};

// The pictures of the targets file that are not held out.
std::vector<Picture> training_pictures(const std::string& targets_path, const VFaceLandmarkHarvest::Folders& folders)
{
    std::vector<Picture> out;
    for (const auto& entry : VFaceLandmarkHarvest::s_read_targets(targets_path)) {
        if (held_out(entry.first))
            continue;
        const cv::Mat bgr = VFaceLandmarkHarvest::s_picture(entry.first, folders);
        if (bgr.empty())
            std::fprintf(stderr, "face_landmark_cascade: cannot read the picture of %s\n", entry.first.c_str());
        else
            out.push_back({entry.first, bgr, entry.second});
    }
    return out;
}

std::vector<Sample> harvest(VFaceLandmarkHarvest* h, const std::vector<Picture>& pictures)
{
    const std::vector<double> turns = {10.0, -10.0};
    for (const Picture& p : pictures)
        h->add_picture(p.bgr, p.name, p.targets, turns);
    return h->inq_samples();
}

// The picture a sample comes from (its name up to a mirror or turn), so
// that a face and its mirror image fall on the same side of a split.
std::string picture_of(const Sample& s)
{
    std::string name = s.name.substr(0, s.name.find(' '));
    const std::string mirrored = "_mirrored";
    if (name.size() > mirrored.size() && name.compare(name.size() - mirrored.size(), mirrored.size(), mirrored) == 0)
        name.resize(name.size() - mirrored.size());
    return name;
}

// The side shape model of the training faces' meshes, written tagged to
// path; false when it cannot be built or written.
bool write_side_model(const std::string& data, const std::vector<Picture>& pictures, const std::string& path)
{
    VFaceSideShapeModelBuilder side(data.c_str());
    for (const Picture& p : pictures)
        side.add_picture(p.bgr, p.targets);
    const auto model = side.build();
    if (!model)
        return false;
    std::printf("face_landmark_cascade: side shape model of %d faces, %d modes\n", side.inq_no_shapes(),
                model->inq_no_modes());
    return model->save(path.c_str(), true);
}

// Mean error on the samples from the mean shape in perturbed rectangles
// (five seeded starts each), before and after the cascade.
void measure(const std::shared_ptr<const VCascadedRegressionModelBase>& main,
             const std::vector<std::shared_ptr<VCascadedRegressionModelBase>>& refiners,
             const std::vector<Sample>& samples, double* before, double* after)
{
    HLXVisionLib::VSRand(7);
    double b = 0, a = 0;
    int n = 0;
    for (const Sample& s : samples) {
        VCascadedRegressionSession session(main, s.image, nullptr, refiners);
        for (int k = 0; k < 5; ++k) {
            VFaceResult face;
            face.rect = s.detection.inq_perturb_rect(0.07, 0.07, 0.1);
            const auto start = main->init_average_face_points_from_face_detection(face);
            auto r = std::make_shared<VCascadedRegressionResult>(start->features);
            session.update_face_result(r, s.detection, 999);
            b += VCascadedRegressionTrainer::normalised_error(start->features, s.target);
            a += VCascadedRegressionTrainer::normalised_error(r->features, s.target);
            ++n;
        }
    }
    *before = n ? b / n : -1;
    *after = n ? a / n : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: face_landmark_cascade <data folder> <targets file> <skimage data> "
                             "<opencv html> <opencv samples> [--choose]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string data = argv[1];
    const bool choose = argc > 6 && std::string(argv[6]) == "--choose";
    const auto t0 = std::chrono::steady_clock::now();
    if (!VFaceLandmarkHarvest::s_networks_installed(data.c_str())) {
        std::printf("face_landmark_cascade: the face networks are not installed in %s; no landmark cascade "
                    "written\n",
                    data.c_str());
        return 0;
    }
    const std::vector<Picture> pictures = training_pictures(argv[2], {argv[3], argv[4], argv[5]});
    VFaceLandmarkHarvest h(data.c_str());
    const std::vector<Sample> samples = harvest(&h, pictures);
    std::printf("face_landmark_cascade: %zu training faces in %.0f s\n", samples.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (samples.empty())
        return 1;

    VCascadedRegressionTrainer::Settings settings;
    if (choose) {
        std::vector<Sample> train, valid;
        for (const Sample& s : samples)
            (std::hash<std::string>()(picture_of(s)) % 5 == 0 ? valid : train).push_back(s);
        std::vector<VCascadedRegressionTrainer::Settings> tries(3, settings);
        tries[1].ridge = 1e-1;
        tries[2].components = 64;
        for (const auto& t : tries) {
            std::vector<VCascadedRegressionTrainer::Output> out;
            const auto m = VCascadedRegressionTrainer::train_frontal(train, t, &out);
            double b = 0, a = 0;
            measure(m, {}, valid, &b, &a);
            std::printf("crop %u scale %.2f its %zu comps %d ridge %g: valid %.4f -> %.4f (%zu train, %zu valid)\n",
                        t.crop_size, t.rect_scale, t.region_sizes.size(), t.components, t.ridge, b, a, train.size(),
                        valid.size());
        }
        return 0;
    }

    std::vector<VCascadedRegressionTrainer::Output> outputs;
    const auto main_model = VCascadedRegressionTrainer::train_frontal(samples, settings, &outputs);
    if (!main_model)
        return 1;
    std::vector<std::shared_ptr<const VCascadedRegressionModelBase>> models{main_model};
    VCascadedRegressionTrainer::Settings refine = settings;
    refine.crop_size = 32;
    refine.rect_scale = 1.5;
    refine.region_sizes = {12, 8};
    refine.components = 64;
    for (int type : {0, 1, 2, 5}) {
        const auto r = VCascadedRegressionTrainer::train_refiner(samples, outputs, type, refine);
        if (r)
            models.push_back(r);
    }
    QDir().mkpath(QString::fromStdString(data + "/cr"));
    const std::string out = data + "/cr/cr_refine_mp_jr_mr_er.bin.bin";
    if (!VCascadedRegressionModelFile::write_models(out.c_str(), models)) {
        std::fprintf(stderr, "face_landmark_cascade: cannot write %s\n", out.c_str());
        return 1;
    }
    const std::string side = data + "/cr/sm51.bin";
    if (!write_side_model(data, pictures, side)) {
        std::fprintf(stderr, "face_landmark_cascade: cannot write %s\n", side.c_str());
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("face_landmark_cascade: %zu models written to %s and the side shape model to %s in %.0f s\n",
                models.size(), out.c_str(), side.c_str(), secs);
    return 0;
}
