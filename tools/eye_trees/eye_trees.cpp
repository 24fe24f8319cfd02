// eye_trees: trains the eye detector's tree files from the committed real
// faces (tools/face-data/real_faces.txt, "test" faces left out) with labels
// from the face networks, and writes them into the data folder's "eif/":
// the eye-detection, corner and segmentation sets, ".tree" with the default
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

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/imgcodecs.hpp>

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
    const std::string out = data_folder + "/eif";
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (!trainer.train(IrisDetector::defaultParameters, out, ".tree") ||
        !trainer.train(IrisDetector::defaultParametersAsian, out, ".asian_tree"))
        return 1;
    std::printf("eye_trees: %d faces, tree files in %s\n", trainer.no_faces(), out.c_str());
    return 0;
}
