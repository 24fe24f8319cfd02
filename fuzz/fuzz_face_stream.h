// Feeds arbitrary bytes to the face stream reader: the first byte chooses
// preset mode (bit 0), the rest is the stream. A preset read never sets
// markup, masks or irides; a face read in full writes a stream that reads
// back (in preset mode) and writes again to the same bytes; pending mask
// bytes decode safely. Shared by the libFuzzer harness and the regression
// test over its corpus; any inconsistency aborts.
#pragma once

#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReader.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void fuzz_face_stream_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_face_stream_detail {

inline ZData write_face(const KYProject& face)
{
    KYWriter w(&face);
    ZData out;
    ZWMemory m(&out);
    w.write_stream(&m);
    return out;
}

}  // namespace fuzz_face_stream_detail

inline void fuzz_face_stream_one(const uint8_t* data, size_t size)
{
    using fuzz_support::check;
    using namespace fuzz_face_stream_detail;
    if (size < 1 || size > (1u << 20))
        return;
    const bool preset = (data[0] & 1) != 0;
    const ZData bytes(data + 1, static_cast<int>(size - 1));
    KYProject face;
    KYReader reader(&face);
    reader.set_preset_mode(preset);
    ZRMemory in(bytes);
    const int rc = reader.read_stream(&in);
    if (preset) {
        check(!face.inq_markup_set() && face.inq_markup_shape().inq_size() == 0);
        check(!face.inq_iris(0).inq_valid() && !face.inq_iris(1).inq_valid());
        for (int i = 0; i < 3; ++i)
            check(face.inq_selection_mask(i) == nullptr && face.inq_selection_mask_data(i)->inq_nbytes() == 0);
    }
    for (int i = 0; i < 3; ++i) {
        const ZGeneralPixelMap* m = face.inq_selection_mask(i);
        check(m == nullptr || static_cast<long long>(m->inq_width()) * m->inq_height() <= static_cast<long long>(size));
    }
    face.update_masks(3, 2, (data[0] & 2) != 0);
    if (rc != 0)
        return;
    const ZData first = write_face(face);
    KYProject back;
    KYReader again(&back);
    again.set_preset_mode(true);
    ZRMemory in2(first);
    check(again.read_stream(&in2) == 0);
    const ZData second = write_face(back);
    check(second.inq_nbytes() == first.inq_nbytes() &&
          std::memcmp(second.inq_data(), first.inq_data(), static_cast<size_t>(first.inq_nbytes())) == 0);
}
