// belly_button_data: writes the belly-button exemplar file of the belly
// tuck, "bb_female.bin", into a folder. None of the photographs the torso
// exemplars are authored from (tools/photometric_data_projects) shows a
// belly button, so the file holds no exemplars: the choices of a stored
// belly button keep the person's own until real exemplars replace it.
//
//   belly_button_data FOLDER
#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cstdio>
#include <string>

using namespace BodySculpting;
using namespace HLXVisionLib;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: belly_button_data FOLDER\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/" + ImageRetexturer::s_belly_button_file_name;
    const std::string part = path + ".part";
    try {
        {
            VFile out(VString(part), VFile::WRITE);
            if (!BellyButtonReplacer().write_to_file(&out) || !out.flush()) {
                std::fprintf(stderr, "belly_button_data: cannot write %s\n", part.c_str());
                return 1;
            }
        }
        if (std::rename(part.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "belly_button_data: cannot replace %s\n", path.c_str());
            return 1;
        }
    } catch (const VException& e) {
        std::fprintf(stderr, "belly_button_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
