// Feeds arbitrary bytes to the skin map's stream record reader: the first
// byte picks the version (its value modulo 4, so 0 tests the refusal) and
// whether the map read into starts empty or with layers of its own (bit 2);
// the rest is the record. A refused record leaves the map exactly as it
// was; an accepted one holds no layer larger than 1032 bytes per input byte,
// brushed and probability layers of one size, bears the queries (brushed
// rectangle, display image, average skin value, a stroke) and reads back
// equal after a write. Shared by the libFuzzer harness and the regression
// test over its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Estimation/SkinMap.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_skin_map_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

inline ZData record_of(const SkinMap& m)
{
    ZData data;
    ZWMemory out(&data);
    m.write_to_stream(out);
    return data;
}

inline bool same(const ZData& a, const ZData& b)
{
    return a.inq_nbytes() == b.inq_nbytes() &&
           (a.inq_nbytes() == 0 || std::memcmp(a.inq_data(), b.inq_data(), static_cast<size_t>(a.inq_nbytes())) == 0);
}

// A 9 x 6 map with a probability ramp, a stroke and a face ellipse.
inline void give_layers(SkinMap& m)
{
    VImage p(6, 9);
    for (unsigned int i = 0; i < 54; ++i)
        p.inq_data_ptr()[i] = static_cast<unsigned char>(i * 5);
    m.set_skin_probability(p);
    m.set_extended_face_ellipse(VEllipse(VPoint2D(4, 3), 3, 2, 0.2));
    VImage stroke(2, 3);
    std::memset(stroke.inq_data_ptr(), 150, 6);
    m.add_brush(VCharCompressedArray(stroke, VRect(VPoint2D(2.5, 2), 3, 2, 0), VRect::image_rect(9, 6)));
    m.threshold = 77;
}

inline void query(SkinMap& m, size_t size)
{
    const ZGeneralPixelMap* b = m.inq_p_skin_brushed_map();
    const ZGeneralPixelMap* p = m.inq_p_skin_probability_map();
    if (b) {
        const long long pixels = static_cast<long long>(b->inq_width()) * b->inq_height();
        check(pixels > 0 && pixels <= 1032LL * static_cast<long long>(size));
        check(m.inq_p_skin_brushed_mip_map() != nullptr);
    }
    if (p) {
        check(b != nullptr && p->inq_width() == b->inq_width() && p->inq_height() == b->inq_height());
        check(m.inq_p_skin_probability_mip_map() != nullptr);
    }
    check(m.inq_initialised_flag() == (p != nullptr));
    check(m.threshold >= 0 && m.threshold <= 255);
    const ZIntRect r = m.find_brushed_rect();
    if (!r.inq_is_null())
        check(b && r.x0 >= 0 && r.y0 >= 0 && r.x1 <= b->inq_width() && r.y1 <= b->inq_height() && r.x0 < r.x1 &&
              r.y0 < r.y1);
    if (p) {
        const VImage shown = m.inq_skin_map_for_display();
        check(shown.inq_no_cols() == static_cast<unsigned int>(p->inq_width()));
        const double mean = m.inq_average_skin_value(p->inq_irect(), 7);
        check(mean >= 0 && mean <= 255);
    }
    if (b) {
        VImage stroke(3, 3);
        std::memset(stroke.inq_data_ptr(), 200, 9);
        m.add_brush(VCharCompressedArray(stroke, VRect(VPoint2D(1, 1), 3, 3, 0),
                                         VRect::image_rect(b->inq_width(), b->inq_height())));
    }
}

}  // namespace fuzz_skin_map_detail

inline void fuzz_skin_map_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_skin_map_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_skin_map_detail;
    if (size < 1 || size > (1u << 16))
        return;
    const int version = data[0] % 4;
    SkinMap m;
    if (data[0] & 4)
        give_layers(m);
    const ZData before = record_of(m);
    const bool was_initialised = m.inq_initialised_flag();
    const ZData bytes(data + 1, static_cast<int>(size - 1));
    ZRMemory in(bytes);
    if (!m.read_from_stream(in, version)) {
        check(same(record_of(m), before));
        check(m.inq_initialised_flag() == was_initialised);
        return;
    }
    check(version >= 1);
    query(m, size);
    // Written and read back as version 3, the record is the same.
    const ZData again = record_of(m);
    SkinMap back;
    ZRMemory in_again(again);
    check(back.read_from_stream(in_again, 3));
    check(same(record_of(back), again));
}
