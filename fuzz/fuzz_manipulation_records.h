// Feeds arbitrary bytes to the stored records of the body manipulation: the
// first byte chooses the record (its value modulo 3): 0 the whole-picture
// adjustments (project object 0x2000) over an 8 x 8 picture, 1 the face
// editor's block (project object 0x1900) through the face manipulator of a
// project without a photograph, 2 the belly-button exemplar file
// "bb_female.bin", written to a scratch file and read through a VFile. The
// rest of the input is the record. A read may fail but must not crash
// or allocate by a size from the bytes; a face block that does not load
// must leave no face, an exemplar file that does not read no exemplar; a
// read that succeeds must write its record again and read that back to the
// same bytes. Any inconsistency aborts. Shared by the
// libFuzzer harness and the test that replays its corpus.
#pragma once

#include "BodySculpting/Manipulation/BellyButtonReplacer.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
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

inline std::string file_bytes(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    check(f != nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    std::fclose(f);
    return out;
}

// The exemplars read from path; false when the file does not read (the
// vision file's exception included).
inline bool read_exemplars(BodySculpting::BellyButtonReplacer* b, const std::string& path)
{
    try {
        HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
        return b->read_from_file(&f);
    } catch (const HLXVisionLib::VException&) {
        return false;
    }
}

inline void belly_button_file(const uint8_t* data, size_t size, const std::string& path, const std::string& again)
{
    fuzz_support::write_file(path, data, size);
    BodySculpting::BellyButtonReplacer exemplars;
    if (!read_exemplars(&exemplars, path)) {
        check(exemplars.inq_no_exemplars() == 0);
        return;
    }
    {
        HLXVisionLib::VFile out(HLXVisionLib::VString(again.c_str()), HLXVisionLib::VFile::WRITE);
        check(exemplars.write_to_file(&out));
    }
    const std::string first = file_bytes(again);
    BodySculpting::BellyButtonReplacer back;
    check(read_exemplars(&back, again));
    check(back.inq_no_exemplars() == exemplars.inq_no_exemplars());
    {
        HLXVisionLib::VFile out(HLXVisionLib::VString(again.c_str()), HLXVisionLib::VFile::WRITE);
        check(back.write_to_file(&out));
    }
    check(file_bytes(again) == first);
}

}  // namespace fuzz_manipulation_records_detail

inline void fuzz_manipulation_records_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// path, again: scratch files of the exemplar file and of its copy written
// again.
inline void fuzz_manipulation_records_one(const uint8_t* data, size_t size, const std::string& path,
                                          const std::string& again)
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
        d::belly_button_file(data + 1, size - 1, path, again);
        break;
    }
}
