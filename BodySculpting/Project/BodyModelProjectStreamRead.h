// BodyModelProjectStreamRead: restores the body objects of a project stream
// ("!#KYB \n") into a BodyModelProject. The application's reader derives
// from it, offers every object to decode_object first and handles what
// comes back as not handled (4).
//
//   0x1100        original image file: the extension (a zero-terminated
//                 UTF-8 text) and the file's bytes to the end of the object
//   0x1300        the original persons, then the warped persons
//   0x1350        curve statistics of the original persons, copied to the
//                 warped persons, then every person that has them laid out
//                 again. Persons saved without curve sets (read with the
//                 table's sets) have no Gaussians here and keep no
//                 statistics; an empty Gaussian stands for a set saved
//                 before it had statistics, which keeps none either; bytes
//                 after the Gaussians make the object corrupt
//   0x1380        the bone order of all persons
//   0x1400/0x1401 the face records (older and current form), original
//                 persons then warped persons
//   0x1601-0x1603 the skin maps of the original persons (versions 1 to 3);
//                 after versions 1 and 2 the colour-model skin maps are
//                 computed again
//   0x1802        the bulges of the warped persons
// Every other identifier, hands and feet (0x1500) among them, is not this
// reader's: decode_object returns 4 without reading, and the container
// skips the object. Persons' hands and feet are therefore empty after a
// read.
//
// Each object is read from a stream bounded to its payload: a record that
// runs past it, a count beyond the bytes left, an extension text that does
// not end inside the object, or an extension other than empty or 1 to 8
// ASCII letters and digits makes decode_object warn and return 5 (corrupt),
// which stops the container. The persons read before the failing one keep
// what was read; BodyModelProject::load reads into a scratch project and
// keeps nothing of a refused stream. Exceptions of the file layer (writing
// the original file's bytes to their temporary file) are passed on.
//
// The objects that fill persons need the persons: 0x1300 comes before them
// in every stream.
#pragma once

#include "ZLibrary/Core/ZBOFStreamReader.h"

#include <vector>

class ZRMemory;
class ZRStream;

namespace BodySculpting {

class BodyModelProject;

class BodyModelProjectStreamRead : public ZBOFStreamReader
{
public:
    // The project stream's body objects.
    enum {
        original_image_object = 0x1100,
        body_models_object = 0x1300,
        curve_stats_object = 0x1350,
        bone_priorities_object = 0x1380,
        faces_rect_object = 0x1400,
        faces_object = 0x1401,
        hands_feet_object = 0x1500,
        skin_maps_v1_object = 0x1601,
        skin_maps_v2_object = 0x1602,
        skin_maps_object = 0x1603,
        bulges_object = 0x1802
    };

    // The project is not owned and must outlive the reader.
    explicit BodyModelProjectStreamRead(BodyModelProject* project);

    // "!#KYB \n" and a zero byte.
    ZData inq_magic() const override;
    // 0 when the object was read, 4 for an identifier that is not one of
    // the body objects read here, 1 when the stream ends inside the object,
    // 5 for a payload that does not hold its records.
    int decode_object(ZRStream& stream, unsigned short id, int length) override;

    BodyModelProject* inq_project() const { return project; }

protected:
    // The steps, each over the object's payload; false when it does not
    // hold the records.
    bool read_image_data(ZRMemory& payload);
    bool read_body_models(ZRMemory& payload);
    bool read_bone_priorities(ZRMemory& payload);
    bool read_faces(ZRMemory& payload, bool rect_form);
    bool read_skin_map(ZRMemory& payload, int version);
    bool read_bulges(ZRMemory& payload);
    bool read_curve_stats(ZRMemory& payload);
    // Every person's hands and feet, original then warped. Objects 0x1500
    // are not read back (decode_object leaves them to the container); this
    // step serves tools that want them.
    bool read_hands_feet(ZRMemory& payload);

private:
    BodyModelProject* project;
    // How many curve sets each original person's record held (object
    // 0x1300): the statistics object holds Gaussians only for the sets of
    // persons saved with sets.
    std::vector<int> stored_curve_sets;
};

}  // namespace BodySculpting
