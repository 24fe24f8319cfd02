// eye_trees: trains the eye detector's tree files from the committed real
// faces (tools/face-data/real_faces.txt, "test" faces left out) and, for
// eye detection and the face roll, python3-skimage's small lfw faces, with labels from the
// face networks, and writes them into the data folder's "eif/":
// every set of the eye detector (orientation, eye detection, corners,
// segmentation, iris centre, iris radius, pupil), ".tree" with the default
// settings and ".asian_tree" with the Asian ones.
//
//   eye_trees <data folder> <face list> <skimage data folder> <opencv html folder>
//             [<dlib examples folder>] [--draw <folder>] [--roll-cv] [--iris-cv]
//             [--iris-centre-cv] [--roll-size-cv] [--iris-copies-cv]
//
// The dlib examples folder (libdlib19.1's, where the list's "libdlib19.1"
// pictures are) defaults to its Debian place. --draw also writes every
// labelled training face, upright and enlarged, with its labels drawn over
// it (outline and corners green, iris circle red, pupil blue: measured or
// as checked by eye)
// below the same crop without them, as "<folder>/<n>_<picture>.png", for
// checking the labels by eye. --roll-cv writes no tree: it compares the
// face-roll set with and without dlib's example faces (the list's
// "libdlib19.1" faces) by leaving one training person out at a time
// (tools/eye_trees/RollCrossValidation.h) and prints the table. --iris-cv
// writes no tree either: it compares sizes of the iris-radius trees the same
// way (tools/eye_trees/IrisCrossValidation.h), with the tree files already
// in the data folder's "eif/" for the other sets; --iris-centre-cv the pixels
// the iris-centre trees learn on, --iris-copies-cv how many augmented copies
// the iris sets learn on; --roll-size-cv the face-roll trees' size
// (tools/eye_trees/RollCrossValidation.h).
//
// Without the face networks it writes nothing and says so (exit 0); a face
// list or picture that cannot be read, or a face the networks do not find,
// is an error (exit 1).
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeSamples.h"
#include "tools/eye_trees/EyeTreeTrainer.h"
#include "tools/eye_trees/IrisCrossValidation.h"
#include "tools/eye_trees/RealFaceList.h"
#include "tools/eye_trees/RollCrossValidation.h"
#include "tools/eye_trees/SmallFaceArray.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The labelled face upright with its eye distance 160 px, labels drawn.
void draw_labels(const cv::Mat& bgr, const EyeTrees::FaceLabels& labels, const std::string& path)
{
    const EyeTrees::UprightFace face =
        EyeTrees::EyeTreeSamples::s_upright(bgr, labels, 0, 160 / std::max(1.0, labels.inq_eye_distance()));
    cv::Mat rgb, out;
    cv::cvtColor(face.rgba, rgb, cv::COLOR_RGBA2BGR);
    const int top = static_cast<int>(0.4 * rgb.rows - 80), height = std::min(rgb.rows - std::max(0, top), 160);
    out = rgb(cv::Rect(0, std::max(0, top), rgb.cols, std::max(1, height))).clone();
    const cv::Mat plain = out.clone();
    const cv::Point2d shift(0, -std::max(0, top));
    for (const EyeTrees::EyeLabel& e : face.labels.eyes) {
        std::vector<cv::Point> outline;
        for (const cv::Point2d& p : e.outline)
            outline.emplace_back(cv::Point(p + shift));
        cv::polylines(out, outline, true, cv::Scalar(0, 255, 0), 1, cv::LINE_AA);
        cv::circle(out, cv::Point(e.left_corner + shift), 2, cv::Scalar(0, 255, 0), cv::FILLED);
        cv::circle(out, cv::Point(e.right_corner + shift), 2, cv::Scalar(0, 255, 0), cv::FILLED);
        cv::circle(out, cv::Point(e.iris_centre + shift), static_cast<int>(std::lround(e.iris_radius)),
                   cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
        if (e.pupil_ratio > 0)
            cv::circle(out, cv::Point(e.iris_centre + shift),
                       static_cast<int>(std::lround(e.iris_radius * e.pupil_ratio)), cv::Scalar(255, 0, 0), 1,
                       cv::LINE_AA);
    }
    cv::Mat both;
    cv::vconcat(plain, out, both);
    cv::imwrite(path, both);
    for (std::size_t k = 0; k < 2; ++k)
        std::printf("eye_trees: %s eye %zu: iris radius %.3f of the eye distance, pupil ratio %.2f\n", path.c_str(), k,
                    labels.eyes[k].iris_radius / labels.inq_eye_distance(), labels.eyes[k].pupil_ratio);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dlib_examples = EyeTrees::RealFaceList::s_dlib_examples, draw_folder;
    bool roll_cv = false, iris_cv = false, iris_centre_cv = false, roll_size_cv = false, iris_copies_cv = false;
    std::vector<char*> args(argv, argv + argc);
    for (std::size_t k = 1; k < args.size();)
        if (std::string(args[k]) == "--roll-cv" || std::string(args[k]) == "--iris-cv" ||
            std::string(args[k]) == "--iris-centre-cv" || std::string(args[k]) == "--roll-size-cv" ||
            std::string(args[k]) == "--iris-copies-cv") {
            const std::string a = args[k];
            (a == "--roll-cv"          ? roll_cv
             : a == "--iris-cv"        ? iris_cv
             : a == "--roll-size-cv"   ? roll_size_cv
             : a == "--iris-copies-cv" ? iris_copies_cv
                                       : iris_centre_cv) = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    argv = args.data();
    int no_args = static_cast<int>(args.size());
    if (no_args >= 7 && std::string(argv[no_args - 2]) == "--draw") {
        draw_folder = argv[no_args - 1];
        no_args -= 2;
    }
    if (no_args == 6)
        dlib_examples = argv[5];
    if (no_args != 5 && no_args != 6) {
        std::fprintf(stderr, "usage: eye_trees <data folder> <face list> <skimage data folder> <opencv html folder> "
                             "[<dlib examples folder>] [--draw <folder>] [--roll-cv] [--iris-cv] [--iris-centre-cv] [--roll-size-cv] [--iris-copies-cv]\n");
        return 2;
    }
    const std::string data_folder = argv[1];
    const HLXVisionLib::VString data(data_folder.c_str());
    if (!EyeTrees::EyeLabeller::s_inq_installed(data)) {
        VWarn("eye_trees -- the face networks are not installed: no eye tree files written\n");
        return 0;
    }
    EyeTrees::RealFaceList list;
    if (!list.read(argv[2]))
        return 1;
    EyeTrees::EyeLabeller labeller(data);
    EyeTrees::EyeTreeTrainer trainer{EyeTrees::EyeTreeTrainer::Settings()};
    if (!draw_folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(draw_folder, error);
    }
    // How many training faces each person has: a person's faces share its
    // copies.
    std::map<std::string, int> faces_of, ranks;
    // The person and roll use of each of the trainer's faces.
    std::vector<std::string> persons;
    std::vector<bool> roll, dlib;
    for (const EyeTrees::RealFace& face : list.faces)
        if (!face.test)
            ++faces_of[face.person];
    for (const EyeTrees::RealFace& face : list.faces) {
        if (face.test)
            continue;
        const cv::Mat bgr =
            cv::imread(EyeTrees::RealFaceList::s_path(face, argv[3], argv[4], dlib_examples), cv::IMREAD_COLOR);
        EyeTrees::FaceLabels labels;
        if (bgr.empty() || !labeller.label(bgr, face.box, &labels)) {
            std::fprintf(stderr, "eye_trees: no labelled face in %s\n", face.picture.c_str());
            return 1;
        }
        trainer.add_face(bgr, labels, false, faces_of[face.person], ranks[face.person]++, face.orientation);
        persons.push_back(face.person);
        dlib.push_back(face.package == "libdlib19.1");
        roll.push_back(face.orientation && !dlib.back());
        for (int k = 0; k < 2; ++k)
            if (face.pupils[k] != EyeTrees::RealFace::s_measured_pupil)
                trainer.set_pupil_ratio(trainer.no_faces() - 1, k, face.pupils[k]);
        if (!draw_folder.empty()) {
            std::string name = face.picture;
            std::replace(name.begin(), name.end(), '/', '_');
            draw_labels(bgr, trainer.inq_labels(trainer.no_faces() - 1),
                        draw_folder + "/" + std::to_string(trainer.no_faces() - 1) + "_" + name + ".png");
        }
    }
    // python3-skimage's lfw_subset faces 0 - 79 (80 - 99 stay held out, as
    // for the landmark cascade), enlarged eight times, for the eye-detection
    // and face-roll sets alone: at 25 x 25 they are too small for corners,
    // lids and irises.
    // Faces where the networks do not find both eyes are left out.
    const int small_faces = trainer.no_faces();
    for (const cv::Mat& grey : EyeTrees::SmallFaceArray::s_read(std::string(argv[3]) + "/lfw_subset.npy", 0, 80)) {
        cv::Mat big, bgr;
        cv::resize(grey, big, cv::Size(), 8, 8, cv::INTER_CUBIC);
        cv::cvtColor(big, bgr, cv::COLOR_GRAY2BGR);
        EyeTrees::FaceLabels labels;
        if (labeller.label(bgr, cv::Rect2d(0, 0, bgr.cols, bgr.rows), &labels)) {
            trainer.add_face(bgr, labels, true);
            persons.emplace_back();
            roll.push_back(true);
            dlib.push_back(false);
        }
    }
    std::printf("eye_trees: %d of 80 small faces labelled\n", trainer.no_faces() - small_faces);
    if (roll_size_cv) {
        std::vector<bool> trains(roll.size());
        for (std::size_t k = 0; k < roll.size(); ++k)
            trains[k] = roll[k] || dlib[k];
        const EyeTrees::RollCrossValidation::Summary summary = EyeTrees::RollCrossValidation::s_summarise(
            EyeTrees::RollCrossValidation::s_run_sizes(trainer, persons, trains, true));
        std::printf("%s(\"with\": the trainer's tree size; \"without\": depth 6, leaves of 64)\n",
                    EyeTrees::RollCrossValidation::s_table(summary).c_str());
        return 0;
    }
    if (roll_cv) {
        const EyeTrees::RollCrossValidation::Summary summary = EyeTrees::RollCrossValidation::s_summarise(
            EyeTrees::RollCrossValidation::s_run(trainer, persons, roll, dlib, true));
        std::printf("%s", EyeTrees::RollCrossValidation::s_table(summary).c_str());
        return 0;
    }
    if (iris_cv || iris_centre_cv || iris_copies_cv) {
        IrisDetector::Trees installed;
        if (!installed.loadDefaultTrees(data_folder + "/eif", false, true, false)) {
            std::fprintf(stderr, "eye_trees: --iris-cv reads the installed tree files of %s/eif\n", data_folder.c_str());
            return 1;
        }
        const EyeTrees::IrisCrossValidation::Summary summary =
            iris_cv ? EyeTrees::IrisCrossValidation::s_summarise(
                          EyeTrees::IrisCrossValidation::s_run(trainer, persons, installed, true),
                          static_cast<int>(EyeTrees::IrisCrossValidation::s_variants.size()))
                    : EyeTrees::IrisCrossValidation::s_summarise(
                          iris_copies_cv ? EyeTrees::IrisCrossValidation::s_run_copies(trainer, persons, installed, true)
                                         : EyeTrees::IrisCrossValidation::s_run_centre(trainer, persons, installed, true),
                          2);
        const std::vector<std::string> names =
            iris_cv ? EyeTrees::IrisCrossValidation::s_variant_names()
            : iris_copies_cv ? std::vector<std::string>{"the trainer's copies", "twice as many"}
                             : std::vector<std::string>{"centre in the eye", "centre beyond the outline"};
        std::printf("%s", EyeTrees::IrisCrossValidation::s_table(summary, names).c_str());
        return 0;
    }
    const std::string out = data_folder + "/eif";
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (!trainer.train(IrisDetector::defaultParameters, out, ".tree") ||
        !trainer.train(IrisDetector::defaultParametersAsian, out, ".asian_tree"))
        return 1;
    std::printf("eye_trees: %d faces, tree files in %s\n", trainer.no_faces(), out.c_str());
    return 0;
}
