// face_retouch_data: draws the face-retouch engine's catch lights, contact
// lenses, skin texture, hair textures and skin paints into a data folder
// (see RetouchDataWriter). The skin paints need the generated face model
// data of the folder's "data/"; without it they are left out.
//
//   face_retouch_data DATA_FOLDER SKIN_PATCH_PNG
#include "tools/face_retouch_data/RetouchDataWriter.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: face_retouch_data DATA_FOLDER SKIN_PATCH_PNG\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = RetouchDataWriter::s_write_catch_lights(folder);
    ok = RetouchDataWriter::s_write_contact_lenses(folder) && ok;
    ok = RetouchDataWriter::s_write_skin_texture(folder, argv[2]) && ok;
    ok = RetouchDataWriter::s_write_hair_textures(folder) && ok;
    // Optional: only with the generated face model.
    RetouchDataWriter::s_write_makeup_paints(folder);
    return ok ? 0 : 1;
}
