// photometric_data: writes the torso exemplar files of the belly tuck,
// "torso_female.bin" and "torso_male.bin", into a folder.
//
//   photometric_data FOLDER              both makers without exemplars
//   photometric_data FOLDER PROJECTS     authored from the annotated projects
//                                        of PROJECTS/female and PROJECTS/male
//
// Authoring takes each sex's views as the target maker finds them
// ("torso_0", "torso_-45" as .xml or .bin with their pictures; the 45 view
// is the mirror of -45); a view that is missing is left out, and a sex
// without a folder gets a maker without exemplars. The build passes the
// projects of tools/photometric_data_projects (made by
// photometric_data_markup): front views only, as no photograph at hand shows
// a torso turned by 45 degrees.
#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/PhotometricTargetMakerPart.h"
#include "HLXVisionLib/Base/VDir.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cstdio>
#include <memory>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: photometric_data FOLDER [PROJECTS]\n");
        return 2;
    }
    const std::string folder(argv[1]);
    const std::string projects = argc == 3 ? std::string(argv[2]) : std::string();
    try {
        for (const bool female : {true, false}) {
            const std::string views = projects.empty() ? std::string() : projects + (female ? "/female" : "/male");
            std::unique_ptr<PhotometricTargetMakerPart> maker;
            if (!views.empty() && VDir::exists(VString(views)))
                maker = std::make_unique<PhotometricTargetMakerPart>(2, VString(views));
            else
                maker = std::make_unique<PhotometricTargetMakerPart>(2);
            const std::string path = folder + "/" + PhotometricManipulator::inq_torso_file_name(female);
            const std::string part = path + ".part";
            {
                VFile out(VString(part), VFile::WRITE);
                if (!maker->write_to_file(&out) || !out.flush()) {
                    std::fprintf(stderr, "photometric_data: cannot write %s\n", part.c_str());
                    return 1;
                }
            }
            if (std::rename(part.c_str(), path.c_str()) != 0) {
                std::fprintf(stderr, "photometric_data: cannot replace %s\n", path.c_str());
                return 1;
            }
            std::printf("photometric_data: %s holds %u exemplars\n", path.c_str(), maker->inq_no_exemplars());
        }
    } catch (const VException& e) {
        std::fprintf(stderr, "photometric_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
