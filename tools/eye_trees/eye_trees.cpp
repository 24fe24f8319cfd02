// eye_trees: trains the eye detector's tree files from the committed real
// faces (tools/face-data/real_faces.txt, "test" faces left out) and, for
// eye detection and the face roll, python3-skimage's small lfw faces, with labels from the
// face networks, and writes them into the data folder's "eif/":
// every set of the eye detector (orientation, eye detection, corners,
// segmentation, iris centre, iris radius, pupil), ".tree" with the default
// settings and ".asian_tree" with the Asian ones.
//
//   eye_trees <data folder> <face list> <skimage data folder> <opencv html folder>
//
// Without the face networks it writes nothing and says so (exit 0); a face
// list or picture that cannot be read, or a face the networks do not find,
// is an error (exit 1).
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeTrainer.h"
#include "tools/eye_trees/RealFaceList.h"
#include "tools/eye_trees/SmallFaceArray.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: eye_trees <data folder> <face list> <skimage data folder> <opencv html folder>\n");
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
    for (const EyeTrees::RealFace& face : list.faces) {
        if (face.test)
            continue;
        const cv::Mat bgr = cv::imread(EyeTrees::RealFaceList::s_path(face, argv[3], argv[4]), cv::IMREAD_COLOR);
        EyeTrees::FaceLabels labels;
        if (bgr.empty() || !labeller.label(bgr, face.box, &labels)) {
            std::fprintf(stderr, "eye_trees: no labelled face in %s\n", face.picture.c_str());
            return 1;
        }
        trainer.add_face(bgr, labels);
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
        if (labeller.label(bgr, cv::Rect2d(0, 0, bgr.cols, bgr.rows), &labels))
            trainer.add_face(bgr, labels, true);
    }
    std::printf("eye_trees: %d of 80 small faces labelled\n", trainer.no_faces() - small_faces);
    const std::string out = data_folder + "/eif";
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (!trainer.train(IrisDetector::defaultParameters, out, ".tree") ||
        !trainer.train(IrisDetector::defaultParametersAsian, out, ".asian_tree"))
        return 1;
    std::printf("eye_trees: %d faces, tree files in %s\n", trainer.no_faces(), out.c_str());
    return 0;
}
