// Feeds arbitrary bytes to the bulge record's readers: the first byte picks
// the core stream or the XML form, the rest is the input. A refused record
// is empty (and its stream failed); an accepted one keeps the invariant
// (four lists of one length, contours of one point count per bulge,
// proportions that are columns of values in [0, 1], finite coordinates),
// holds no more points than the bytes could carry, bears every query
// (active runs that pair up point for point, outlines, the proportion
// brush) and reads back equal after a write in the same form. Shared by the
// libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz_bulges_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

inline void is_empty(Bulges& b)
{
    check(b.inq_size() == 0 && b.inq_markup_contours().inq_size() == 0 && b.inq_warp_proportions().empty());
}

inline bool finite(const VContour& c)
{
    for (const VPoint2D& p : *c.points.inq_p_points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// The invariant, and the point count it reaches.
inline unsigned long long consistent(Bulges& b)
{
    const unsigned int n = b.inq_size();
    check(b.inq_markup_contours().inq_size() == n && b.inq_warp_proportions().size() == n);
    unsigned long long points = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const BulgeInfo info = b.inq_bulge_info(i);
        check(info.estimated_contour != nullptr && info.warp_target_contour != nullptr &&
              info.warp_proportion != nullptr);
        const unsigned int k = info.estimated_contour->inq_no_points();
        check(b.inq_markup_contour(i).inq_no_points() == k && info.warp_target_contour->inq_no_points() == k);
        check(info.warp_proportion->inq_no_elements() == k);
        for (unsigned int j = 0; j < k; ++j) {
            const double p = info.warp_proportion->inq_data_ptr()[j];
            check(p >= 0 && p <= 1);
        }
        check(finite(*info.estimated_contour) && finite(*info.warp_target_contour) &&
              finite(b.inq_markup_contour(i)));
        points += k;
    }
    return points;
}

inline void query(Bulges& b)
{
    const VContourVec active = b.inq_active_estimated_contours();
    const VContourVec targets = b.inq_active_warp_target_contours();
    const VContourVec markup = b.inq_active_markup_contours();
    check(active.inq_size() == targets.inq_size() && active.inq_size() == markup.inq_size());
    for (unsigned int r = 0; r < active.inq_size(); ++r) {
        check(active[r].inq_no_points() > 0);
        check(active[r].inq_no_points() == targets[r].inq_no_points());
        check(active[r].inq_no_points() == markup[r].inq_no_points());
        check(finite(targets[r]));
    }
    check(b.inq_closed_bulge_contours().inq_size() == b.inq_size());
    b.inq_active_estimated_external_contours(3.0);
    for (BulgeInfo info : b.inq_bulges_info()) {
        info.body_model_index = 0;
        const VContour& e = *info.estimated_contour;
        if (e.inq_no_points() == 0)
            continue;
        const VArray raised = Bulges::inq_modified_point_warp_proportion(e.points[0], 25.0, 1.0, info);
        check(raised.inq_no_elements() == e.inq_no_points());
        for (unsigned int j = 0; j < raised.inq_no_elements(); ++j)
            check(raised.inq_data_ptr()[j] >= 0 && raised.inq_data_ptr()[j] <= 1);
    }
    Bulges copy = b;
    check(copy == b);
}

inline void stream_form(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    Bulges b;
    const bool ok = b.read_from_stream(in);
    check(ok == in.is_good());
    if (!ok) {
        is_empty(b);
        return;
    }
    // Every point takes 9 bytes in each of the three contour lists.
    check(consistent(b) * 27 <= size);
    query(b);
    ZData again;
    {
        ZWMemory out(&again);
        b.write_to_stream(out);
    }
    ZRMemory back(again);
    Bulges t;
    check(t.read_from_stream(back));
    check(t == b);
}

inline void xml_form(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    Bulges b;
    if (!b.read_from_xml(doc.inq_root())) {
        is_empty(b);
        return;
    }
    // Every point is an element of its own in each contour list.
    check(consistent(b) * 12 <= size);
    query(b);
    VXmlDoc out;
    out.set_root(b.write_to_xml(out));
    Bulges t;
    check(t.read_from_xml(out.inq_root()));
    check(t == b);
}

}  // namespace fuzz_bulges_detail

inline void fuzz_bulges_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_bulges_one(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return;
    if (data[0] % 2 == 0)
        fuzz_bulges_detail::stream_form(data + 1, size - 1);
    else
        fuzz_bulges_detail::xml_form(data + 1, size - 1);
}
