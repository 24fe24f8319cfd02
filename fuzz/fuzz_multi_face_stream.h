// Feeds arbitrary bytes to the multi-face project stream reader: the first
// byte chooses whether images are read (bit 0), the rest is the stream. The
// read never leaves a current face outside the faces, a reader without
// images never sets photograph or thumbnail, and no map holds more bytes
// than the input could inflate to; a project read in full writes a stream
// (without images) that reads back and writes again to the same bytes.
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYSuperProjectReader.h"
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void fuzz_multi_face_stream_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_multi_face_stream_detail {

// zlib expands by at most about 1032:1 (the container refuses more).
inline void check_map(const ZGeneralPixelMap* m, size_t size)
{
    if (!m)
        return;
    const long long bytes = static_cast<long long>(m->inq_row_bytes()) * m->inq_height();
    fuzz_support::check(bytes <= static_cast<long long>(size) * 1040 + 64);
}

inline void check_project(const KYSuperProject& p, size_t size, bool images)
{
    using fuzz_support::check;
    check(p.inq_current_face_index() >= -1 && p.inq_current_face_index() < p.inq_no_faces());
    if (!images)
        check(p.inq_original_image() == nullptr && p.inq_thumbnail_image() == nullptr);
    check_map(p.inq_thumbnail_image(), size);
    check_map(p.inq_restore_mask().get(), size);
    if (const KYBackground* bg = p.inq_background().get()) {
        check_map(bg->inq_alpha_mask().get(), size);
        check_map(bg->inq_alpha_mask_without_global_sliders().get(), size);
        check_map(bg->inq_unmixed_background_image().get(), size);
        check_map(bg->inq_unmixed_foreground_image().get(), size);
    }
    for (int i = 0; i < p.inq_no_faces(); ++i)
        for (int slot = 0; slot < 3; ++slot)
            check_map(p.inq_face(i)->inq_selection_mask(slot), size);
}

}  // namespace fuzz_multi_face_stream_detail

inline void fuzz_multi_face_stream_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    using namespace fuzz_multi_face_stream_detail;
    if (size < 1 || size > (1u << 20))
        return;
    const bool images = (data[0] & 1) != 0;
    const ZData bytes(data + 1, static_cast<int>(size - 1));
    KYSuperProject project;
    int rc = 0;
    {
        ZRMemory in(bytes);
        KYSuperProjectReader reader(&project, images);
        rc = reader.read_stream(&in);
        reader.close_face_reader();
    }
    check_project(project, size, images);
    if (rc != 0)
        return;
    // Written, read and written again: the same bytes. A turn is stored
    // only with a photograph, which a read without images does not make,
    // so a turned project's first stream keeps one object more.
    ZData first, second, third;
    check(KYSuperProjectWriter::s_write_without_images(&project, &first));
    KYSuperProject back, again;
    check(KYSuperProjectReader::s_read_without_images(first, &back) == 0);
    check(back.inq_no_faces() == project.inq_no_faces());
    check(KYSuperProjectWriter::s_write_without_images(&back, &second));
    check(KYSuperProjectReader::s_read_without_images(second, &again) == 0);
    check(KYSuperProjectWriter::s_write_without_images(&again, &third));
    const auto same = [](const ZData& a, const ZData& b) {
        return a.inq_nbytes() == b.inq_nbytes() &&
               std::memcmp(a.inq_data(), b.inq_data(), static_cast<size_t>(a.inq_nbytes())) == 0;
    };
    check(same(second, third));
    if (project.inq_image_rotate() == 0)
        check(same(first, second));
}
