// photometric_data: writes the torso exemplar files of the belly tuck,
// "torso_female.bin" and "torso_male.bin", into a folder. No photographed
// torso exemplars ship yet, so both makers hold none: the tuck blurs and
// adds nothing until real exemplars replace them.
//
//   photometric_data FOLDER
#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cstdio>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: photometric_data FOLDER\n");
        return 2;
    }
    const std::string folder(argv[1]);
    try {
        for (const bool female : {true, false}) {
            const std::string path = folder + "/" + PhotometricManipulator::inq_torso_file_name(female);
            const std::string part = path + ".part";
            {
                VFile out(VString(part), VFile::WRITE);
                if (!PhotometricTargetMakerPart(2).write_to_file(&out) || !out.flush()) {
                    std::fprintf(stderr, "photometric_data: cannot write %s\n", part.c_str());
                    return 1;
                }
            }
            if (std::rename(part.c_str(), path.c_str()) != 0) {
                std::fprintf(stderr, "photometric_data: cannot replace %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const VException& e) {
        std::fprintf(stderr, "photometric_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
