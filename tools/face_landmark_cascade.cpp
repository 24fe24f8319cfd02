// face_landmark_cascade: trains the landmark cascade the face finder runs
// (a frontal main model and refiners for both eyes, the mouth and the jaw)
// and writes it as the data folder's cr/cr_refine_mp_jr_mr_er.bin.bin, and
// the side shape model that completes the 49 points to 51 (the cheeks;
// VFaceSideShapeModelBuilder, from the meshes of the targets file's
// pictures) as cr/sm51.bin.
// Faces and targets: the face networks' meshes of the sample pictures
// (face_points_turned.txt of the face tests' data, as face_mean_shapes
// harvested them, each picture also mirrored) and of the training faces of
// the real-face list (tools/face-data/real_faces.txt: sharp photographs of
// opencv-doc and libdlib19.1, see real_face_pictures), each face also
// turned by +-10 degrees, with the multi-view detector's rectangles
// (VFaceLandmarkHarvest). Held out, never trained on: face_swapped.jpg,
// faceDetection.png, lfw faces 80-99 and the pictures of dlib's
// faces/testing.xml.
//
//   face_landmark_cascade <data folder> <targets file> <skimage data> <opencv html> <opencv samples>
//       [<real face list> [<dlib examples folder>]] [--choose] [--folds=n] [--realtrain=0]
//       [--setting=value ...] [--lfwfill=replicate] [--phototurns=<degrees>,...]
//
// Without the face networks it writes nothing and says so; without dlib's
// predictor the real-face list adds nothing. --choose deals the faces into
// folds by person (see choose_settings; --folds=0 leaves one photographed
// person out at a time), trains on the other folds with the settings given
// and prints the error on each fold's faces, writing nothing; the settings
// of VCascadedRegressionTrainer were picked so. Of the harvest's 423 faces
// before the real-face list, 411 were lfw's 25-pixel crops enlarged onto a
// plain grey canvas, unlike any photograph; over five folds (12
// photographed persons, the list's faces measured but not trained on,
// --realtrain=0) the photographs' error from perturbed starts was 0.0579
// and from the targets 0.0460, with the list's faces trained on 0.0520 and
// 0.0368 (the lfw faces 0.0525 and 0.0431 against 0.0530 and 0.0424).
// Tried earlier on a split by picture and not taken: the canvas filled by
// the lfw square's edge pixels (--lfwfill=replicate) took the photographs'
// validation error from the targets from 0.0423 to 0.0773 (from perturbed
// starts 0.0546 to 0.1081), and further turns of the photographs' faces
// (--phototurns=5,10,15,20 or 10,20,30, each angle both ways) took it to
// 0.0442 and 0.0441 and the whole split's from 0.0450 to 0.0464 and 0.0455.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionTrainer.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXFaceLib/Landmarks/VFaceSideShapeModelBuilder.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeanShapeBuilder.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tools/eye_trees/RealFaceList.h"

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VPoint2DVec;
using Sample = VFaceLandmarkHarvest::Sample;

namespace {

bool is_lfw(const std::string& name) { return name.rfind("lfw_subset_", 0) == 0; }

// Faces never trained on.
bool held_out(const std::string& name)
{
    if (name.rfind("face_swapped.jpg", 0) == 0 || name.rfind("faceDetection.png", 0) == 0)
        return true;
    // The pictures of dlib's faces/testing.xml (libdlib19.1's examples).
    for (const char* testing : {"2008_002470.jpg", "2008_002506.jpg", "2008_004176.jpg", "2008_007676.jpg",
                                "2009_004587.jpg"})
        if (name.find(testing) != std::string::npos)
            return true;
    const std::string lfw = "lfw_subset_";
    return name.rfind(lfw, 0) == 0 && std::atoi(name.c_str() + lfw.size()) >= 80;
}

// An lfw picture whose plain canvas about the face's square is filled by
// the square's edge pixels.
cv::Mat replicated_canvas(const cv::Mat& bgr)
{
    const int side = 100, x0 = (bgr.cols - side) / 2, y0 = (bgr.rows - side) / 2;
    if (x0 <= 0 || y0 <= 0)
        return bgr;
    cv::Mat out;
    // The square copied first: a view into the picture would be extended by
    // the canvas pixels beside it.
    cv::copyMakeBorder(bgr(cv::Rect(x0, y0, side, side)).clone(), out, y0, bgr.rows - side - y0, x0,
                       bgr.cols - side - x0, cv::BORDER_REPLICATE);
    return out;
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

// Every face as seen and turned by +-10 degrees; the photographs' faces
// (not the lfw ones) by the turns given when there are any.
std::vector<Sample> harvest(VFaceLandmarkHarvest* h, const std::vector<Picture>& pictures,
                            const std::vector<double>& photo_turns)
{
    const std::vector<double> turns = {10.0, -10.0};
    for (const Picture& p : pictures)
        h->add_picture(p.bgr, p.name, p.targets, is_lfw(p.name) || photo_turns.empty() ? turns : photo_turns);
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

// The training faces of the committed real-face list
// (tools/face-data/real_faces.txt, as the eye trees take them): sharp
// photographs of python3-skimage, opencv-doc and libdlib19.1 (the larger
// faces of dlib's faces/training.xml and its johns/ face chips), far
// larger than lfw's crops. Left out: the list's test faces, the faces
// never trained on here, and pictures the targets file already holds. The
// targets are the face networks' meshes checked against dlib's predictor
// (VFaceMeanShapeBuilder's harvest, each picture also mirrored), kept where
// the mesh's centre lies in one of the picture's listed boxes. persons
// receives each listed picture's person (test ones too; the picture itself
// for a picture of several persons).
std::vector<Picture> real_face_pictures(const std::string& data, const std::string& list_path,
                                        const VFaceLandmarkHarvest::Folders& folders,
                                        const std::string& dlib_examples, const std::set<std::string>& known,
                                        std::map<std::string, std::string>* persons)
{
    std::vector<Picture> out;
    EyeTrees::RealFaceList list;
    if (list_path.empty() || !list.read(list_path))
        return out;
    HLXVisionLib::VFaceMeanShapeBuilder meshes(data.c_str());
    if (!meshes.inq_installed()) {
        std::printf("face_landmark_cascade: dlib's predictor is not installed; no faces of %s\n", list_path.c_str());
        return out;
    }
    std::map<std::string, std::vector<cv::Rect2d>> boxes;
    std::vector<std::string> order;
    for (const EyeTrees::RealFace& f : list.faces) {
        // A picture of several persons is a person of its own.
        const auto named = persons->find(f.picture);
        (*persons)[f.picture] = named == persons->end() || named->second == f.person ? f.person : f.picture;
        if (f.test || held_out(f.picture) || known.count(f.picture))
            continue;
        if (!boxes.count(f.picture))
            order.push_back(f.picture);
        boxes[f.picture].push_back(f.box);
    }
    int listed = 0, kept = 0;
    for (const std::string& name : order) {
        listed += 2 * int(boxes[name].size());
        EyeTrees::RealFace face;
        face.picture = name;
        for (const EyeTrees::RealFace& f : list.faces)
            if (f.picture == name)
                face.package = f.package;
        const std::string path =
            EyeTrees::RealFaceList::s_path(face, folders.skimage_data, folders.opencv_html, dlib_examples);
        const cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "face_landmark_cascade: cannot read %s\n", path.c_str());
            continue;
        }
        const size_t first = meshes.inq_faces().size();
        meshes.add_picture(bgr, name);
        Picture seen{name, bgr, {}}, mirrored{name + "_mirrored", cv::Mat(), {}};
        cv::flip(bgr, mirrored.bgr, 1);
        for (size_t k = first; k < meshes.inq_faces().size(); ++k) {
            const auto& f = meshes.inq_faces()[k];
            const bool flipped = f.name.size() > 9 && f.name.compare(f.name.size() - 9, 9, " mirrored") == 0;
            const HLXVisionLib::VPoint2D c = f.points.inq_mean();
            const double x = flipped ? bgr.cols - 1 - c.x : c.x;
            bool listed = false;
            for (const cv::Rect2d& b : boxes[name])
                listed = listed || (x >= b.x && x <= b.x + b.width && c.y >= b.y && c.y <= b.y + b.height);
            if (listed)
                (flipped ? mirrored : seen)
                    .targets.push_back(HLXVisionLib::VFaceFeatures::stasm_internal_to_external_features(f.points));
        }
        for (Picture* p : {&seen, &mirrored})
            if (!p->targets.empty()) {
                kept += int(p->targets.size());
                out.push_back(*p);
            }
    }
    // A face is dropped where the mesh and dlib's predictor disagree or
    // either finds no face.
    std::printf("face_landmark_cascade: %d of the real-face list's %d training faces (as seen and mirrored) kept\n",
                kept, listed);
    return out;
}

// What a cascade does on faces it was not trained on: the error from the
// mean shape in perturbed rectangles (five seeded starts a face) before and
// after the cascade and its refiners, and the error after them from the
// targets themselves.
struct Validation {
    double before = -1, after = -1, perfect = -1;
    // Refiner type: its region's error before and after it, each refiner
    // run in turn on the main cascade's points.
    std::map<int, std::pair<double, double>> region;
};

Validation measure(const std::shared_ptr<const VCascadedRegressionModelBase>& main,
                   const std::vector<std::shared_ptr<VCascadedRegressionModelBase>>& refiners,
                   const std::vector<Sample>& samples)
{
    HLXVisionLib::VSRand(7);
    double b = 0, a = 0, p = 0;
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
        auto perfect = std::make_shared<VCascadedRegressionResult>(s.target);
        session.update_face_result(perfect, s.detection, 999);
        p += VCascadedRegressionTrainer::normalised_error(perfect->features, s.target);
    }
    Validation v;
    HLXVisionLib::VSRand(7);
    for (const Sample& s : samples) {
        VCascadedRegressionSession session(main, s.image);
        for (int k = 0; k < 5 && !refiners.empty(); ++k) {
            VFaceResult face;
            face.rect = s.detection.inq_perturb_rect(0.07, 0.07, 0.1);
            auto r = std::make_shared<VCascadedRegressionResult>(
                main->init_average_face_points_from_face_detection(face)->features);
            session.update_face_result(r, s.detection, main->inq_max_itr());
            VPoint2DVec cur = r->features;
            for (const auto& m : refiners) {
                const auto* ref = dynamic_cast<const VCascadedRegressionModelRefiner*>(m.get());
                const auto idx = ref->inq_feature_indices();
                const std::vector<int> ids(idx.inq_data_ptr(), idx.inq_data_ptr() + idx.inq_no_elements());
                VCascadedRegressionSession pass(m, s.image);
                const auto refined = pass.inq_face_result(cur, 999);
                auto& e = v.region[ref->inq_refiner_type()];
                e.first += VCascadedRegressionTrainer::normalised_error(cur, s.target, &ids) / (5.0 * samples.size());
                cur = refined->features;
                e.second += VCascadedRegressionTrainer::normalised_error(cur, s.target, &ids) / (5.0 * samples.size());
            }
        }
    }
    if (n) {
        v.before = b / n;
        v.after = a / n;
        v.perfect = p / (n / 5);
    }
    return v;
}

// The main cascade and its refiners (both eyes, the mouth, the jaw); empty
// when the main cascade cannot be trained.
std::vector<std::shared_ptr<VCascadedRegressionModelBase>>
train_models(const std::vector<Sample>& samples, const VCascadedRegressionTrainer::Settings& settings,
             const VCascadedRegressionTrainer::Settings& refine, const VCascadedRegressionTrainer::Settings& jaw)
{
    std::vector<VCascadedRegressionTrainer::Output> outputs;
    const auto main_model = VCascadedRegressionTrainer::train_frontal(samples, settings, &outputs);
    if (!main_model)
        return {};
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> models{main_model};
    for (int type : {0, 1, 2, 5}) {
        const auto r = VCascadedRegressionTrainer::train_refiner(samples, outputs, type, type == 5 ? jaw : refine);
        if (r)
            models.push_back(r);
    }
    return models;
}

std::vector<int> int_list(const std::string& text)
{
    std::vector<int> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::atoi(item.c_str()));
    return out;
}

// Settings given as --name=value (for --choose runs): crop, scale, its
// (descriptor sides, comma-separated), comps, ridge, starts, near, nearspread, pcacols, and the same
// with an r prefix for the eyes' and mouth's refiners and a j prefix for
// the jaw's.
void read_option(const std::string& arg, VCascadedRegressionTrainer::Settings* main,
                 VCascadedRegressionTrainer::Settings* refine, VCascadedRegressionTrainer::Settings* jaw)
{
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return;
    std::string key = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    VCascadedRegressionTrainer::Settings* s = main;
    if (key.size() > 1 && (key[0] == 'r' || key[0] == 'j') && key != "ridge") {
        s = key[0] == 'r' ? refine : jaw;
        key = key.substr(1);
    }
    if (key == "crop")
        s->crop_size = unsigned(std::atoi(value.c_str()));
    else if (key == "scale")
        s->rect_scale = std::atof(value.c_str());
    else if (key == "its")
        s->region_sizes = int_list(value);
    else if (key == "comps")
        s->components = std::atoi(value.c_str());
    else if (key == "ridge" || key == "ridge_")
        s->ridge = std::atof(value.c_str());
    else if (key == "starts")
        s->starts = unsigned(std::atoi(value.c_str()));
    else if (key == "near")
        s->near_starts = unsigned(std::atoi(value.c_str()));
    else if (key == "nearspread")
        s->near_spread = std::atof(value.c_str());
    else if (key == "pcacols")
        s->pca_columns = unsigned(std::atoi(value.c_str()));
    else
        std::fprintf(stderr, "face_landmark_cascade: unknown setting %s\n", arg.c_str());
}

// The person of a sample: the list's person of its picture, else the
// picture itself (each lfw face its own person).
std::string person_of(const Sample& s, const std::map<std::string, std::string>& persons)
{
    const std::string picture = picture_of(s);
    const auto it = persons.find(picture);
    return it == persons.end() ? picture : it->second;
}

// --choose: the faces dealt into folds by person, the photographs' persons
// in turn and the lfw faces by their number (folds 0: one fold per
// photographed person, leaving one person out at a time); each fold's
// cascade is trained on the other folds (without the real-face list's
// faces when train_real is false) and measured on its faces as seen and
// turned by +-10 degrees. Prints each fold and the means: of the
// photographs per person (each person weighing the same), of the lfw faces
// and of the refiners' regions.
int choose_settings(const std::vector<Sample>& samples, const std::set<std::string>& real_pictures,
                    const std::map<std::string, std::string>& persons, int folds, bool train_real,
                    const VCascadedRegressionTrainer::Settings& settings,
                    const VCascadedRegressionTrainer::Settings& refine, const VCascadedRegressionTrainer::Settings& jaw,
                    std::chrono::steady_clock::time_point t0)
{
    std::set<std::string> photo_persons;
    for (const Sample& s : samples)
        if (!is_lfw(s.name))
            photo_persons.insert(person_of(s, persons));
    if (folds <= 0)
        folds = int(photo_persons.size());
    std::map<std::string, int> fold_of;
    int k = 0;
    for (const std::string& p : photo_persons)
        fold_of[p] = k++ % folds;
    auto fold = [&](const Sample& s) {
        if (is_lfw(s.name))
            return std::atoi(s.name.c_str() + 11) % folds;
        return fold_of[person_of(s, persons)];
    };
    // Per photographed person: sums of the starts' error, the error after
    // the cascade and refiners, and the drift from the targets, and the
    // number of faces.
    struct Sums {
        double before = 0, after = 0, perfect = 0;
        int n = 0;
    };
    std::map<std::string, Sums> by_person;
    Sums lfw;
    std::map<int, std::pair<double, double>> region;
    int region_faces = 0;
    for (int f = 0; f < folds; ++f) {
        std::vector<Sample> train, valid;
        for (const Sample& s : samples) {
            const size_t turned = s.name.find(" turned ");
            const bool usual = turned == std::string::npos || std::abs(std::atoi(s.name.c_str() + turned + 8)) == 10;
            if (fold(s) != f) {
                if (train_real || !real_pictures.count(picture_of(s)))
                    train.push_back(s);
            } else if (usual) {
                valid.push_back(s);
            }
        }
        if (valid.empty() || train.empty())
            continue;
        const auto models = train_models(train, settings, refine, jaw);
        if (models.empty())
            return 1;
        const std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners(models.begin() + 1, models.end());
        std::map<std::string, std::vector<Sample>> groups;
        std::vector<Sample> lfw_valid;
        for (const Sample& v : valid)
            (is_lfw(v.name) ? lfw_valid : groups[person_of(v, persons)]).push_back(v);
        for (const auto& g : groups) {
            const auto m = measure(models[0], refiners, g.second);
            Sums& p = by_person[g.first];
            p.before += m.before * g.second.size();
            p.after += m.after * g.second.size();
            p.perfect += m.perfect * g.second.size();
            p.n += int(g.second.size());
            std::printf("  fold %d %s (%zu faces): %.4f -> %.4f, from targets %.4f\n", f, g.first.c_str(),
                        g.second.size(), m.before, m.after, m.perfect);
        }
        if (!lfw_valid.empty()) {
            const auto m = measure(models[0], refiners, lfw_valid);
            lfw.before += m.before * lfw_valid.size();
            lfw.after += m.after * lfw_valid.size();
            lfw.perfect += m.perfect * lfw_valid.size();
            lfw.n += int(lfw_valid.size());
            for (const auto& e : m.region) {
                region[e.first].first += e.second.first * lfw_valid.size();
                region[e.first].second += e.second.second * lfw_valid.size();
            }
            region_faces += int(lfw_valid.size());
            std::printf("  fold %d lfw (%zu faces): %.4f -> %.4f, from targets %.4f; %zu train; %.0f s\n", f,
                        lfw_valid.size(), m.before, m.after, m.perfect, train.size(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    Sums photos;
    for (const auto& e : by_person) {
        photos.before += e.second.before / e.second.n;
        photos.after += e.second.after / e.second.n;
        photos.perfect += e.second.perfect / e.second.n;
        ++photos.n;
    }
    std::string its;
    for (int r : settings.region_sizes)
        its += std::to_string(r) + " ";
    std::printf("crop %u scale %.2f its %scomps %d ridge %g starts %u near %u (%g), %d folds, real faces %s:\n",
                settings.crop_size, settings.rect_scale, its.c_str(), settings.components, settings.ridge,
                settings.starts, settings.near_starts, settings.near_spread, folds,
                train_real ? "trained on" : "only measured");
    if (photos.n)
        std::printf("  photographs (%d persons): %.4f -> %.4f, from targets %.4f\n", photos.n,
                    photos.before / photos.n, photos.after / photos.n, photos.perfect / photos.n);
    if (lfw.n)
        std::printf("  lfw (%d faces): %.4f -> %.4f, from targets %.4f\n", lfw.n, lfw.before / lfw.n,
                    lfw.after / lfw.n, lfw.perfect / lfw.n);
    for (const auto& e : region)
        std::printf("  refiner %d on lfw: region %.5f -> %.5f\n", e.first, e.second.first / region_faces,
                    e.second.second / region_faces);
    std::printf("  %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool choose = false, replicate_lfw_canvas = false, train_real = true;
    int folds = 5;
    std::vector<double> photo_turns;
    VCascadedRegressionTrainer::Settings settings;
    // The refiners: small crops about their regions, two iterations.
    VCascadedRegressionTrainer::Settings refine = settings;
    refine.crop_size = 32;
    refine.rect_scale = 1.5;
    refine.region_sizes = {12, 8};
    refine.components = 64;
    // The jaw's refiner alike (its own settings only for --choose runs: on
    // the validation split none of 8, 16 or 64 components, crop 48 or 64
    // moved the jaw's error by more than 0.0001).
    VCascadedRegressionTrainer::Settings jaw = refine;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--choose")
            choose = true;
        else if (a == "--lfwfill=replicate")
            replicate_lfw_canvas = true;
        else if (a == "--realtrain=0")
            train_real = false;
        else if (a.rfind("--folds=", 0) == 0)
            folds = std::atoi(a.c_str() + 8);
        else if (a.rfind("--phototurns=", 0) == 0)
            for (int t : int_list(a.substr(13))) {
                photo_turns.push_back(t);
                photo_turns.push_back(-t);
            }
        else if (a.rfind("--", 0) == 0)
            read_option(a, &settings, &refine, &jaw);
        else
            args.push_back(a);
    }
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: face_landmark_cascade <data folder> <targets file> <skimage data> "
                             "<opencv html> <opencv samples> [<real face list> [<dlib examples>]] [--choose] "
                             "[--folds=n] [--realtrain=0] [--setting=value] [--lfwfill=replicate] "
                             "[--phototurns=<degrees>,...]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string data = args[0];
    const auto t0 = std::chrono::steady_clock::now();
    if (!VFaceLandmarkHarvest::s_networks_installed(data.c_str())) {
        std::printf("face_landmark_cascade: the face networks are not installed in %s; no landmark cascade "
                    "written\n",
                    data.c_str());
        return 0;
    }
    const VFaceLandmarkHarvest::Folders folders{args[2], args[3], args[4]};
    std::vector<Picture> pictures = training_pictures(args[1], folders);
    if (replicate_lfw_canvas)
        for (Picture& p : pictures)
            if (is_lfw(p.name))
                p.bgr = replicated_canvas(p.bgr);
    std::set<std::string> known, real_pictures;
    for (const Picture& p : pictures)
        known.insert(picture_of(Sample{p.name, nullptr, {}, {}}));
    // The side shape model keeps to the targets file's pictures.
    const std::vector<Picture> side_pictures = pictures;
    std::map<std::string, std::string> persons;
    for (Picture& p : real_face_pictures(data, args.size() > 5 ? args[5] : std::string(), folders,
                                         args.size() > 6 ? args[6] : EyeTrees::RealFaceList::s_dlib_examples, known,
                                         &persons)) {
        real_pictures.insert(picture_of(Sample{p.name, nullptr, {}, {}}));
        pictures.push_back(std::move(p));
    }
    VFaceLandmarkHarvest h(data.c_str());
    const std::vector<Sample> samples = harvest(&h, pictures, photo_turns);
    std::printf("face_landmark_cascade: %zu training faces from %zu pictures (%zu of the real-face list) in %.0f s\n",
                samples.size(), pictures.size(), real_pictures.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (samples.empty())
        return 1;

    if (choose)
        return choose_settings(samples, real_pictures, persons, folds, train_real, settings, refine, jaw, t0);

    const auto trained = train_models(samples, settings, refine, jaw);
    if (trained.empty())
        return 1;
    const std::vector<std::shared_ptr<const VCascadedRegressionModelBase>> models(trained.begin(), trained.end());
    QDir().mkpath(QString::fromStdString(data + "/cr"));
    const std::string out = data + "/cr/cr_refine_mp_jr_mr_er.bin.bin";
    if (!VCascadedRegressionModelFile::write_models(out.c_str(), models)) {
        std::fprintf(stderr, "face_landmark_cascade: cannot write %s\n", out.c_str());
        return 1;
    }
    const std::string side = data + "/cr/sm51.bin";
    if (!write_side_model(data, side_pictures, side)) {
        std::fprintf(stderr, "face_landmark_cascade: cannot write %s\n", side.c_str());
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("face_landmark_cascade: %zu models written to %s and the side shape model to %s in %.0f s\n",
                models.size(), out.c_str(), side.c_str(), secs);
    return 0;
}
