// skeleton_data: writes the skeleton positioner's data files into a folder
// from synthetic people (SyntheticPoseGenerator): the training file
// "skeletons.bin" (the bodies' joints and image sizes) and
// "skeleton_positioner.bin", the mixture of eight full Gaussians over the
// "rotated_x_y" columns that the positioner's own build_model trains from
// that file, written with its save. It also writes the curve statistics'
// training bodies, "body_models_male_array.bin" and
// "body_models_female_array.bin": 2000 shape vectors each of synthetic
// people with their curve magnitudes and knot offsets
// (SyntheticCurveTrainingGenerator), in the float file form.
//
//   skeleton_data FOLDER [BODIES [SEED]]
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Training/SyntheticCurveTrainingGenerator.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr unsigned int default_bodies = 6000;
constexpr unsigned long long default_seed = 20161;
constexpr unsigned int components = 8;
constexpr unsigned int curve_bodies = 2000;

int usage()
{
    std::fprintf(stderr, "usage: skeleton_data FOLDER [BODIES [SEED]]\n");
    return 2;
}

bool parse_count(const char* text, unsigned long long max, unsigned long long* out)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || v > max)
        return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
        return usage();
    unsigned long long bodies = default_bodies, seed = default_seed;
    // Enough bodies for eight components of 37 dimensions; at most a
    // million.
    if (argc > 2 && (!parse_count(argv[2], 1000000, &bodies) || bodies < 100 * components))
        return usage();
    if (argc > 3 && !parse_count(argv[3], ~0ull, &seed))
        return usage();

    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromLocal8Bit(argv[1]), true));
    SyntheticPoseGenerator generator(seed);
    const std::vector<SyntheticPose> poses = generator.generate(static_cast<unsigned int>(bodies));
    const VString training(SkeletonPositionerBase::inq_training_file_location().inq_path());
    const VString model(SkeletonPositionerMoG::inq_model_file_location().inq_path());
    try {
        if (!SkeletonPositionerBase::write_training_data(training, SyntheticPoseGenerator::inq_bodies(poses),
                                                         SyntheticPoseGenerator::inq_image_sizes(poses)))
            return 1;
        // The fit starts from k-means on the vision library's shared
        // generator: seeded, the same mixture on every build.
        VSRand(1);
        const SkeletonPositionerMoG positioner("rotated_x_y", components);
        if (positioner.inq_model_no_dims() != positioner.inq_modelled_length()) {
            std::fprintf(stderr, "skeleton_data: the mixture could not be trained\n");
            return 1;
        }
        if (!positioner.save(model))
            return 1;
        // Men and women from generators of their own, so that the two files
        // hold different poses.
        for (bool female : {false, true}) {
            SyntheticCurveTrainingGenerator curves(seed + (female ? 2 : 1));
            const VString path = VString(ZDataPath::inq_app_folder_path().inq_path()) +
                                 VString(female ? "body_models_female_array.bin" : "body_models_male_array.bin");
            if (!SyntheticCurveTrainingGenerator::write(path, curves.generate(curve_bodies, female)))
                return 1;
            std::printf("skeleton_data: %u synthetic %s curve bodies in %s\n", curve_bodies, female ? "female" : "male",
                        path.to_std_string().c_str());
        }
    } catch (const VException& e) {
        std::fprintf(stderr, "skeleton_data: %s\n", e.what());
        return 1;
    }
    std::printf("skeleton_data: %llu synthetic bodies in %s, their mixture in %s\n", bodies,
                training.to_std_string().c_str(), model.to_std_string().c_str());
    return 0;
}
