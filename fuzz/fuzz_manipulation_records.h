// Feeds arbitrary bytes to the stored records of the body manipulation: the
// first byte chooses the record (its value modulo 3): 0 the whole-picture
// adjustments (project object 0x2000) over an 8 x 8 picture, 1 the face
// editor's block (project object 0x1900) through the face manipulator of a
// project without a photograph, 2 the belly-button exemplar file
// "bb_female.bin", which this build does not read yet (nothing is done).
// The rest of the input is the record. A read may fail but must not crash
// or allocate by a size from the bytes; a face block that does not load
// must leave no face; a read that succeeds must write its record again and
// read that back to the same bytes. Any inconsistency aborts. Shared by the
// libFuzzer harness and the test that replays its corpus.
#pragma once

#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Model/BodyModelProject.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_manipulation_records_detail {

using fuzz_support::check;

inline std::string adjustments_bytes(const BodySculpting::ImageGlobalEffects& e)
{
    ZData data;
    {
        ZWMemory sink(&data);
        e.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

inline const ZGeneralPixelMap* picture()
{
    static const ZGeneralPixelMap* map = [] {
        auto* m = new ZGeneralPixelMap(8, 8, zpf_bgra8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                m->inq_row(y)[x] = static_cast<unsigned char>(x * 7 + y * 29);
        return m;
    }();
    return map;
}

inline BodySculpting::BodyModelProject* empty_project()
{
    static BodySculpting::BodyModelProject* project = new BodySculpting::BodyModelProject();
    return project;
}

inline void adjustments(const uint8_t* data, size_t size)
{
    BodySculpting::ImageGlobalEffects effects(picture());
    ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    if (!effects.read_from_stream(in))
        return;
    const std::string first = adjustments_bytes(effects);
    BodySculpting::ImageGlobalEffects again(picture());
    ZData copy(reinterpret_cast<const unsigned char*>(first.data()), static_cast<int>(first.size()));
    ZRMemory back(copy);
    check(again.read_from_stream(back));
    check(adjustments_bytes(again) == first);
}

inline void face_editor_block(const uint8_t* data, size_t size)
{
    BodySculpting::FaceManipulator faces(empty_project());
    const ZData block(data, static_cast<int>(size));
    if (!faces.set_ky_face_editor_data(&block)) {
        check(faces.inq_face_editor() != nullptr && faces.inq_face_editor()->inq_no_faces() == 0);
        return;
    }
    ZData first;
    check(faces.get_ky_face_editor_data(&first));
    BodySculpting::FaceManipulator again(empty_project());
    check(again.set_ky_face_editor_data(&first));
    ZData second;
    check(again.get_ky_face_editor_data(&second));
    check(first.inq_nbytes() == second.inq_nbytes());
    check(std::string(reinterpret_cast<const char*>(first.inq_data()), static_cast<size_t>(first.inq_nbytes())) ==
          std::string(reinterpret_cast<const char*>(second.inq_data()), static_cast<size_t>(second.inq_nbytes())));
}

}  // namespace fuzz_manipulation_records_detail

inline void fuzz_manipulation_records_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_manipulation_records_one(const uint8_t* data, size_t size)
{
    namespace d = fuzz_manipulation_records_detail;
    if (size == 0 || size > (1u << 20))
        return;
    switch (data[0] % 3) {
    case 0:
        d::adjustments(data + 1, size - 1);
        break;
    case 1:
        d::face_editor_block(data + 1, size - 1);
        break;
    default:
        break;
    }
}
