// lip_models: trains the lip finder's files (the data folder's "lf/") and
// the mouth-closed classifier's 20 bagged members ("mcc/") from the real
// mouths of tools/lip_models/mouths.txt (LipMouthSamples), with the face
// mesh network's lips as truth (LipModelTrainer).
//
//   lip_models <data folder> <mouth list> <skimage data folder> <opencv html folder> <dlib examples folder> [--check]
//
// --check writes nothing: it trains the lip finder once per listed mouth
// without that mouth and prints how far the refined points of the mouth's
// first copy lie from its mesh lines, started from dlib's mouth, from the
// mesh's mouth moved 4 rows up and down and from the mesh's mouth itself; settings (LipModelSettings' field
// names) may be changed for it with name=value.
//
// Decided once (the floors and the prior's spread by --check on the
// training mouths, never on the test people):
// - shape mixtures: two components for open mouths (wide smiles and the
//   rest), one for closed ones; every covariance raised by 4 px^2 (2 rows:
//   the mesh's placement in the 100 x 80 frame is not finer, and a handful
//   of mouths cannot fill 36 dimensions; 1, 9 and 16 did worse); error
//   mixtures on the same components and floor;
// - transitions: steps of up to 8 rows between columns (a smile's corners
//   climb that steeply in the 100 x 80 frame), counts pooled over 5 columns
//   with one prior count per column step spread over the steps as a
//   Gaussian of 1 row (1.5 did worse);
// - colours: two components per L*a*b* mixture (OpenCV's 8-bit L*a*b*),
//   floor 100 (10 units a channel: lips and skin differ by about that much
//   in a*; with floors of 1 to 50 the colour term, once the gradient
//   magnitude it takes is there, pulls the outlines onto the teeth and the
//   mouth's line instead; 200 and 400 did as well as 100);
// - mouth-closed: members trained on 0 (open) / 1 (closed), seed 102;
//   the mixtures' k-means starts seeded with 131.
//
// Without the face networks or dlib's predictor it writes nothing and says
// so (exit 0); a list or picture that cannot be read, a listed face the mesh
// does not find or a fit that fails is an error (exit 1). Files are written
// into a temporary folder first, which then replaces "lf/" or "mcc/".
#include "tools/lip_models/LipModelTrainer.h"
#include "tools/lip_models/LipMouthSamples.h"

#include "HLXFaceLib/Lips/VLipFinder.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace HLXVisionLib;
using LipModels::LipModelSettings;
using LipModels::LipModelTrainer;
using LipModels::LipMouthSamples;
using LipModels::MouthSample;

namespace {

constexpr int kMembers = 20;
constexpr int kMemberSeed = 102;

bool fresh_folder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return std::filesystem::create_directories(folder, error);
}

bool replace_folder(const std::string& made, const std::string& target)
{
    std::error_code error;
    std::filesystem::remove_all(target, error);
    std::filesystem::rename(made, target, error);
    if (error) {
        std::fprintf(stderr, "lip_models: cannot move %s to %s\n", made.c_str(), target.c_str());
        return false;
    }
    return true;
}

// Leave-one-mouth-out figures of the lip finder.
int check(const LipMouthSamples& gathered, int no_mouths, const std::string& folder, LipModelSettings settings)
{
    settings.verbose = false;
    const LipModelTrainer trainer(settings);
    const char* names[4] = {"dlib's mouth", "4 rows up", "4 rows down", "the mesh's mouth"};
    double before_sum[4] = {0, 0, 0, 0}, after_sum[4] = {0, 0, 0, 0};
    int counted[4] = {0, 0, 0, 0};
    for (int m = 0; m < no_mouths; ++m) {
        std::vector<const MouthSample*> rest;
        const MouthSample* held = nullptr;
        for (const MouthSample& s : gathered.samples) {
            if (s.mouth != m)
                rest.push_back(&s);
            else if (!held)
                held = &s;
        }
        HLXFaceLib::VLipFinder finder(LipMouthSamples::s_width, LipMouthSamples::s_height);
        if (!held || !fresh_folder(folder) || !trainer.train_lip_finder(rest, folder) ||
            !finder.init(VString(folder.c_str())))
            return 1;
        const VPoint2DVec starts[4] = {held->image_start, LipModelTrainer::s_moved_mouth(*held, -4),
                                       LipModelTrainer::s_moved_mouth(*held, 4), held->image_points};
        for (int k = 0; k < 4; ++k) {
            if (k == 0 && !held->has_start)
                continue;
            const VPoint2DVec refined = finder.find_lip_contours(held->image, starts[k], held->open);
            const double before = LipModelTrainer::s_row_distance(*held, starts[k]);
            const double after = LipModelTrainer::s_row_distance(*held, refined);
            std::printf("lip_models: check %s, %s: %.2f -> %.2f rows\n", held->name.c_str(), names[k], before, after);
            before_sum[k] += before;
            after_sum[k] += after;
            ++counted[k];
        }
    }
    for (int k = 0; k < 4; ++k)
        if (counted[k] > 0)
            std::printf("lip_models: check mean, %s: %.2f -> %.2f rows\n", names[k], before_sum[k] / counted[k],
                        after_sum[k] / counted[k]);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool checking = argc >= 7 && std::strcmp(argv[6], "--check") == 0;
    LipModelSettings trial;
    bool usable = argc == 6 || checking;
    for (int a = 7; a < argc && usable; ++a)
        usable = trial.set(argv[a]);
    if (!usable) {
        std::fprintf(stderr, "usage: lip_models <data folder> <mouth list> <skimage data folder> "
                             "<opencv html folder> <dlib examples folder> [--check [setting=value ...]]\n");
        return 2;
    }
    const std::string data_folder = argv[1];
    const VString data(data_folder.c_str());
    if (!HLXFaceLib::FaceMeshEstimator::s_inq_installed(data)) {
        VWarn("lip_models -- the face networks are not installed: no lip finder or mouth-closed files written\n");
        return 0;
    }
    if (!std::ifstream(data_folder + "/shape_predictor_68_face_landmarks.dat").good()) {
        VWarn("lip_models -- dlib's 68-point predictor is not installed: no lip finder or mouth-closed files "
              "written\n");
        return 0;
    }
    std::vector<LipModels::ListedMouth> mouths;
    if (!LipMouthSamples::s_read_list(argv[2], &mouths))
        return 1;
    LipMouthSamples gathered(data);
    for (size_t i = 0; i < mouths.size(); ++i) {
        const std::string folder = mouths[i].folder == "skimage" ? argv[3] : mouths[i].folder == "html" ? argv[4] : argv[5];
        if (!gathered.add(mouths[i], static_cast<int>(i), folder + "/" + mouths[i].picture, 1020 + static_cast<int>(i)))
            return 1;
    }
    if (checking)
        return check(gathered, static_cast<int>(mouths.size()), data_folder + "/lf.check", trial);

    std::vector<const MouthSample*> all;
    unsigned int no_open = 0;
    for (const MouthSample& s : gathered.samples) {
        all.push_back(&s);
        no_open += s.open;
    }
    std::printf("lip_models: %u mouths, %u open and %u closed copies\n", static_cast<unsigned int>(mouths.size()),
                no_open, static_cast<unsigned int>(all.size()) - no_open);
    const LipModelTrainer trainer{LipModelSettings()};
    const std::string lf = data_folder + "/lf", lf_made = data_folder + "/lf.part";
    const std::string mcc = data_folder + "/mcc", mcc_made = data_folder + "/mcc.part";
    HLXFaceLib::VLipFinder finder(LipMouthSamples::s_width, LipMouthSamples::s_height);
    if (!fresh_folder(lf_made) || !trainer.train_lip_finder(all, lf_made) || !finder.init(VString(lf_made.c_str()))) {
        std::fprintf(stderr, "lip_models: no lip finder files the finder takes\n");
        return 1;
    }
    if (!fresh_folder(mcc_made) || !trainer.train_mouth_closed(all, kMembers, kMemberSeed, mcc_made)) {
        std::fprintf(stderr, "lip_models: cannot train the mouth-closed members\n");
        return 1;
    }
    if (!replace_folder(lf_made, lf) || !replace_folder(mcc_made, mcc))
        return 1;
    std::printf("lip_models: lip finder files in %s, mouth-closed members in %s\n", lf.c_str(), mcc.c_str());
    return 0;
}
