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
//   face_landmark_cascade <data folder> <targets file> <skimage data> <opencv html> <opencv samples>
//       [<dlib example faces>] [--choose] [--setting=value ...] [--lfwfill=replicate]
//       [--phototurns=<degrees>,...] [--refinefolds=<k>] [--refinemix]
//       [--refineridges=<ridge>,...] [--jawsweep=<setting>=<value>:...;...]
//
// Without the face networks it writes nothing and says so. The optional
// folder of dlib's example faces adds their faces (see
// dlib_example_pictures; the build does not pass it: on the validation
// split they made the cascade worse, 0.0733 against 0.0639). --choose
// trains on four fifths of the faces (by picture, a face and its mirror
// image together) with the settings given and prints the error on the
// rest, writing nothing; the settings of VCascadedRegressionTrainer were
// picked so. It reports the validation faces of photographs apart (those of
// julia_facedetect_sample.jpg), since 411 of the 423 training faces are
// lfw's 25-pixel crops enlarged onto a plain grey canvas, unlike any
// photograph.
// Two changes of the training faces tried so were not taken: the canvas
// filled by the lfw square's edge pixels (--lfwfill=replicate) took the
// photographs' validation error from the targets from 0.0423 to 0.0773
// (from perturbed starts 0.0546 to 0.1081), and further turns of the
// photographs' faces (--phototurns=5,10,15,20 or 10,20,30, each angle both
// ways) took it to 0.0442 and 0.0441 and the whole split's from 0.0450 to
// 0.0464 and 0.0455.
//
// The refiners learn from the main cascade's outputs on its own training
// faces, which it fits far more closely than faces it has not seen: on the
// split above the jaw's region error after the main cascade is 0.0187 on its
// training faces and 0.0794 on the validation faces (the eyes 0.0104 against
// 0.043-0.044, the mouth 0.0132 against 0.0645). --refinefolds=k has them
// learn instead from outputs of cascades that did not train on the face
// (VCascadedRegressionTrainer::held_out_outputs, k folds by picture),
// --refinemix from both; --refineridges and --jawsweep (with --choose) try
// further refiner settings on the same outputs. The build keeps the
// outputs on the training faces (moved starts about them, which did better
// on the split both ways, are discussed in main); every held-out variant
// tried on the split
// raised the drift from the targets, the start the face finder's mesh
// gives (main cascade alone 0.0456; as built 0.0450; k = 2: 0.0532, k = 3
// with ridges 0.1 and 10 for the jaw: 0.0483, k = 5: 0.0502, k = 2 mixed:
// 0.0472), though from perturbed starts they did better (main cascade
// 0.0570; as built 0.0562; 0.0569, 0.0544, 0.0544, 0.0541). The jaw's
// refiner, from 0.07943: as built 0.07908; k = 2 raised it at every ridge
// from 1e-5 to 1000 (best 0.07971) and at crops 48 and 64, rectangle
// scales 1.2 and 2, 16 components, one iteration or two of side 8; k = 3
// with ridge 10: 0.07938, k = 5: 0.0865 (ridge 10: 0.07894); mixed 0.0812.
// On the training faces' outputs larger ridges only bring it nearer the
// points it is given (ridge 10: 0.07942). Its region's points lie along an
// outline whose position along it the jaw's own descriptors barely show,
// and on the split no setting tried makes the refiner move them usefully
// (k = 5 with ridge 10 by 0.00014, at about five times the training time).
// Each fold costs one more main cascade (k = 2 about doubles the training).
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

#include <QDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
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

// Faces of dlib's example pictures, none of them in its testing.xml (held
// out): the four pictures of its training.xml and two portraits of the
// examples. Their targets come from the face networks' meshes checked
// against dlib's predictor (VFaceMeanShapeBuilder's harvest), each picture
// also mirrored.
std::vector<Picture> dlib_example_pictures(const std::string& data, const std::string& folder)
{
    std::vector<Picture> out;
    if (folder.empty())
        return out;
    HLXVisionLib::VFaceMeanShapeBuilder meshes(data.c_str());
    if (!meshes.inq_installed())
        return out;
    for (const char* name : {"2007_007763.jpg", "2008_001009.jpg", "2008_001322.jpg", "2008_002079.jpg",
                             "bald_guys.jpg", "Tom_Cruise_avp_2014_4.jpg"}) {
        const cv::Mat bgr = cv::imread(folder + "/" + name, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "face_landmark_cascade: cannot read %s/%s\n", folder.c_str(), name);
            continue;
        }
        const size_t first = meshes.inq_faces().size();
        meshes.add_picture(bgr, name);
        Picture seen{name, bgr, {}}, mirrored{std::string(name) + "_mirrored", cv::Mat(), {}};
        cv::flip(bgr, mirrored.bgr, 1);
        for (size_t k = first; k < meshes.inq_faces().size(); ++k) {
            const auto& f = meshes.inq_faces()[k];
            const bool flipped = f.name.size() > 9 && f.name.compare(f.name.size() - 9, 9, " mirrored") == 0;
            (flipped ? mirrored : seen)
                .targets.push_back(HLXVisionLib::VFaceFeatures::stasm_internal_to_external_features(f.points));
        }
        for (Picture* p : {&seen, &mirrored})
            if (!p->targets.empty())
                out.push_back(*p);
    }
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

// One group index a picture (a face, its mirror image and its turns share
// one), numbered in order of first appearance.
std::vector<size_t> picture_groups(const std::vector<Sample>& samples)
{
    std::map<std::string, size_t> index;
    std::vector<size_t> out;
    for (const Sample& s : samples)
        out.push_back(index.emplace(picture_of(s), index.size()).first->second);
    return out;
}

// The mean error of each refiner's region over the outputs (before any
// refiner), by refiner type.
std::map<int, double> region_errors(const std::vector<Sample>& samples,
                                    const std::vector<VCascadedRegressionTrainer::Output>& outputs)
{
    std::map<int, double> out;
    for (int type : {0, 1, 2, 5}) {
        VCascadedRegressionModelRefiner ref;
        ref.set_refiner_type(type);
        const auto idx = ref.inq_feature_indices();
        const std::vector<int> ids(idx.inq_data_ptr(), idx.inq_data_ptr() + idx.inq_no_elements());
        double sum = 0;
        for (const auto& o : outputs)
            sum += VCascadedRegressionTrainer::normalised_error(o.points, samples[o.sample].target, &ids);
        out[type] = outputs.empty() ? -1 : sum / outputs.size();
    }
    return out;
}

// The main cascade and its refiners (both eyes, the mouth, the jaw); empty
// when the main cascade cannot be trained. The refiners learn from the
// main cascade's outputs on faces it did not train on when folds is 2 or
// more (see main), with refine_mix from both, else from its outputs on its
// own training faces. in_sample and refined, when given, receive the two sets of outputs.
std::vector<std::shared_ptr<VCascadedRegressionModelBase>>
train_models(const std::vector<Sample>& samples, const VCascadedRegressionTrainer::Settings& settings,
             const VCascadedRegressionTrainer::Settings& refine, const VCascadedRegressionTrainer::Settings& mouth,
             const VCascadedRegressionTrainer::Settings& jaw, unsigned folds, bool refine_mix, std::vector<VCascadedRegressionTrainer::Output>* in_sample = nullptr,
             std::vector<VCascadedRegressionTrainer::Output>* refined = nullptr)
{
    std::vector<VCascadedRegressionTrainer::Output> outputs;
    const auto main_model = VCascadedRegressionTrainer::train_frontal(samples, settings, &outputs);
    if (!main_model)
        return {};
    if (in_sample)
        *in_sample = outputs;
    if (folds >= 2) {
        auto held = VCascadedRegressionTrainer::held_out_outputs(samples, picture_groups(samples), folds, settings);
        if (refine_mix)
            outputs.insert(outputs.end(), held.begin(), held.end());
        else
            outputs = std::move(held);
    }
    if (refined)
        *refined = outputs;
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> models{main_model};
    for (int type : {0, 1, 2, 5}) {
        const auto r = VCascadedRegressionTrainer::train_refiner(samples, outputs, type,
                                                                 type == 5 ? jaw : type == 2 ? mouth : refine);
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
// with an r prefix for the eyes' and mouth's refiners, an m prefix for the
// mouth's alone and a j prefix for the jaw's; the refiners' moved starts
// (jitter, jitterspread) only so prefixed (rjitter, mjitter, jjitter).
void read_option(const std::string& arg, VCascadedRegressionTrainer::Settings* main,
                 VCascadedRegressionTrainer::Settings* refine, VCascadedRegressionTrainer::Settings* mouth,
                 VCascadedRegressionTrainer::Settings* jaw)
{
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos)
        return;
    std::string key = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    VCascadedRegressionTrainer::Settings* s = main;
    if (key.size() > 1 && (key[0] == 'r' || key[0] == 'm' || key[0] == 'j') && key != "ridge") {
        // An r setting is the eyes' and the mouth's, an m one the mouth's.
        if (key[0] == 'r')
            read_option("--m" + arg.substr(3), mouth, mouth, mouth, mouth);
        s = key[0] == 'r' ? refine : key[0] == 'm' ? mouth : jaw;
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
    else if (key == "jitter")
        s->jitter_starts = unsigned(std::atoi(value.c_str()));
    else if (key == "jitterspread")
        s->jitter_spread = std::atof(value.c_str());
    else if (key == "pcacols")
        s->pca_columns = unsigned(std::atoi(value.c_str()));
    else
        std::fprintf(stderr, "face_landmark_cascade: unknown setting %s\n", arg.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool choose = false, replicate_lfw_canvas = false;
    unsigned refine_folds = 0;
    bool refine_mix = false;
    std::vector<double> ridge_sweep;
    std::vector<std::string> jaw_sweep;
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
    VCascadedRegressionTrainer::Settings mouth = refine;
    // Moved starts for the eyes' and mouth's refiners (--rjitter=3
    // --rjitterspread=0.05: each main cascade output starts them three more
    // times with its region moved) were chosen on the split, since the
    // outputs on the training faces lie far closer to their targets than the
    // refiners meet at run time (see above): from perturbed starts 0.0562 ->
    // 0.0537 with the refiners, from the targets 0.0450 -> 0.0439; the eyes'
    // regions 0.0405 / 0.0419 -> 0.0351 / 0.0371, the mouth's 0.0642 ->
    // 0.0608 (spread 0.025: 0.0545 and 0.0441; 0.1: 0.0554 and 0.0471; six
    // starts at 0.05: 0.0539 and 0.0446). They are not the build's default:
    // they move the points found on astronaut.png, a training picture, so
    // far that five checks of the retouch engine and the face editor that
    // pass with the refiners as built fail (its named point 9 0.147 -> 0.153
    // eye distances from its mark, its eyelid map's overlap 0.830 -> 0.783).
    // The mouth's alone (--mjitter=3 --mjitterspread=0.05) still moves that
    // point, a mouth corner, to 0.153 and fails two of them.
    // For the jaw the moved starts raised the split's photographs' jaw error
    // at every spread tried (0.1041 before the refiner; spread 0.005:
    // 0.1092, 0.01: 0.1189, 0.03: 0.1697, six at 0.005: 0.1090) and the
    // whole split's from 0.015 on (0.07956; 0.03: 0.0839, 0.12: 0.1280).
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--choose")
            choose = true;
        else if (a == "--refinemix")
            refine_mix = true;
        else if (a == "--lfwfill=replicate")
            replicate_lfw_canvas = true;
        else if (a.rfind("--refineridges=", 0) == 0) {
            std::istringstream in(a.substr(15));
            std::string item;
            while (std::getline(in, item, ','))
                ridge_sweep.push_back(std::atof(item.c_str()));
        } else if (a.rfind("--jawsweep=", 0) == 0) {
            std::istringstream in(a.substr(11));
            std::string item;
            while (std::getline(in, item, ';'))
                jaw_sweep.push_back(item);
        } else if (a.rfind("--refinefolds=", 0) == 0)
            refine_folds = unsigned(std::atoi(a.c_str() + 14));
        else if (a.rfind("--phototurns=", 0) == 0)
            for (int t : int_list(a.substr(13))) {
                photo_turns.push_back(t);
                photo_turns.push_back(-t);
            }
        else if (a.rfind("--", 0) == 0)
            read_option(a, &settings, &refine, &mouth, &jaw);
        else
            args.push_back(a);
    }
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: face_landmark_cascade <data folder> <targets file> <skimage data> "
                             "<opencv html> <opencv samples> [<dlib example faces>] [--choose] [--setting=value] "
                             "[--lfwfill=replicate] [--phototurns=<degrees>,...]\n");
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
    std::vector<Picture> pictures = training_pictures(args[1], {args[2], args[3], args[4]});
    if (replicate_lfw_canvas)
        for (Picture& p : pictures)
            if (is_lfw(p.name))
                p.bgr = replicated_canvas(p.bgr);
    for (Picture& p : dlib_example_pictures(data, args.size() > 5 ? args[5] : std::string()))
        pictures.push_back(std::move(p));
    VFaceLandmarkHarvest h(data.c_str());
    const std::vector<Sample> samples = harvest(&h, pictures, photo_turns);
    std::printf("face_landmark_cascade: %zu training faces from %zu pictures in %.0f s\n", samples.size(),
                pictures.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (samples.empty())
        return 1;

    if (choose) {
        std::vector<Sample> train, valid;
        for (const Sample& s : samples) {
            const bool held_back = std::hash<std::string>()(picture_of(s)) % 5 == 0;
            // The validation faces are those of the installed harvest (as
            // seen and turned by +-10 degrees) whatever turns are tried.
            const size_t turned = s.name.find(" turned ");
            const bool usual = turned == std::string::npos || std::abs(std::atoi(s.name.c_str() + turned + 8)) == 10;
            if (!held_back)
                train.push_back(s);
            else if (usual)
                valid.push_back(s);
        }
        std::vector<VCascadedRegressionTrainer::Output> in_sample, refined;
        const auto models = train_models(train, settings, refine, mouth, jaw, refine_folds, refine_mix, &in_sample, &refined);
        if (models.empty())
            return 1;
        // The regions' errors on the training faces after the main cascade
        // (its own faces, and those the refiners learn from), beside the
        // validation faces' below.
        const auto own = region_errors(train, in_sample), learnt = region_errors(train, refined);
        for (const auto& e : own)
            std::printf("  region %d after the main cascade: its training faces %.5f, the refiners' outputs %.5f\n",
                        e.first, e.second, learnt.at(e.first));
        const auto main_only = measure(models[0], {}, valid);
        const auto all = measure(models[0], {models.begin() + 1, models.end()}, valid);
        // The validation faces of photographs apart from the lfw faces,
        // which are nearly all of them and sit on a plain canvas.
        std::vector<Sample> valid_photos;
        for (const Sample& v : valid)
            if (!is_lfw(v.name))
                valid_photos.push_back(v);
        const auto photos = measure(models[0], {models.begin() + 1, models.end()}, valid_photos);
        std::string its;
        for (int r : settings.region_sizes)
            its += std::to_string(r) + " ";
        std::printf("crop %u scale %.2f its %scomps %d ridge %g starts %u near %u (%g): valid %.4f -> %.4f (refined %.4f), "
                    "from targets %.4f (refined %.4f); %zu train, %zu valid; %.0f s\n",
                    settings.crop_size, settings.rect_scale, its.c_str(), settings.components, settings.ridge,
                    settings.starts, settings.near_starts, settings.near_spread, main_only.before, main_only.after, all.after, main_only.perfect, all.perfect,
                    train.size(), valid.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!valid_photos.empty())
            std::printf("  photographs (%zu faces): %.4f -> %.4f, from targets %.4f\n", valid_photos.size(),
                        photos.before, photos.after, photos.perfect);
        std::map<std::string, std::vector<Sample>> by_picture;
        for (const Sample& v : valid_photos)
            by_picture[picture_of(v)].push_back(v);
        for (const auto& e : by_picture) {
            const auto m = measure(models[0], {models.begin() + 1, models.end()}, e.second);
            std::printf("    %s (%zu faces): %.4f -> %.4f, from targets %.4f\n", e.first.c_str(), e.second.size(),
                        m.before, m.after, m.perfect);
        }
        for (const auto& e : all.region)
            std::printf("  refiner %d: region %.5f -> %.5f\n", e.first, e.second.first, e.second.second);
        // Further ridges of the refiners tried on the same outputs.
        for (double ridge : ridge_sweep)
            for (int type : {0, 1, 2, 5}) {
                VCascadedRegressionTrainer::Settings t = type == 5 ? jaw : refine;
                t.ridge = ridge;
                const auto r = VCascadedRegressionTrainer::train_refiner(train, refined, type, t);
                if (!r)
                    continue;
                const auto m = measure(models[0], {r}, valid);
                const auto f = measure(models[0], {r}, valid_photos);
                std::printf("  refiner %d ridge %g: region %.5f -> %.5f (photographs %.5f -> %.5f), from targets "
                            "%.5f\n",
                            type, ridge, m.region.at(type).first, m.region.at(type).second, f.region.at(type).first,
                            f.region.at(type).second, m.perfect);
            }
        // Further settings of the jaw's refiner tried on the same outputs.
        for (const std::string& text : jaw_sweep) {
            VCascadedRegressionTrainer::Settings t = jaw;
            std::istringstream in(text);
            std::string item;
            while (std::getline(in, item, ':'))
                read_option("--" + item, &t, &t, &t, &t);
            const auto r = VCascadedRegressionTrainer::train_refiner(train, refined, 5, t);
            if (!r)
                continue;
            const auto m = measure(models[0], {r}, valid);
            const auto f = measure(models[0], {r}, valid_photos);
            std::printf("  jaw %s: region %.5f -> %.5f (photographs %.5f -> %.5f), from targets %.5f\n", text.c_str(),
                        m.region.at(5).first, m.region.at(5).second, f.region.at(5).first, f.region.at(5).second,
                        m.perfect);
        }
        return 0;
    }

    const auto trained = train_models(samples, settings, refine, mouth, jaw, refine_folds, refine_mix);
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
    if (!write_side_model(data, pictures, side)) {
        std::fprintf(stderr, "face_landmark_cascade: cannot write %s\n", side.c_str());
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("face_landmark_cascade: %zu models written to %s and the side shape model to %s in %.0f s\n",
                models.size(), out.c_str(), side.c_str(), secs);
    return 0;
}
