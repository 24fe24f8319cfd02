// Feeds arbitrary bytes to the body model's readers, each into a fresh
// model: the first byte picks the core stream, the vision file (through a
// temporary file) or the XML form, the rest is the input. A refused input
// leaves the model as it was made (no joints, no curve sets, its face
// record); an accepted one has the standard skeleton and the curve table's
// five sets with every curve on its bone of the model's own skeleton, a
// bone order that is empty or an order of the bones, bears copies, the
// unit prior laying its curves out and the curve queries, and reads back
// from its own written form. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_body_model_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;
using fuzz_support::check;

inline void as_made(const BodyModel& m)
{
    check(m.inq_no_curve_sets() == 0);
    check(m.inq_skeleton()->inq_no_vertices() == 0 && m.inq_skeleton()->inq_no_edges() == 0);
    check(m.inq_face() != nullptr && m.inq_face()->inq_owner() == &m);
    check(!m.inq_belly_button().set_flag);
    check(m.inq_bone_priorities().inq_no_items() == 0);
}

// The table's layout on the model's own skeleton.
inline void keeps_layout(const BodyModel& m)
{
    check(BodyModel::inq_is_standard_skeleton(*m.inq_skeleton()));
    check(m.inq_no_curve_sets() == 5);
    const unsigned int curves[5] = {4, 4, 2, 4, 4};
    const int segments[5] = {15, 15, 25, 15, 15};
    for (unsigned int s = 0; s < 5; ++s) {
        const BodyCurveSet* set = m.inq_curve_set(s);
        check(set->inq_body_model() == &m && set->inq_no_curves() == curves[s]);
        for (const BodyCurve* c : set->inq_curves()) {
            check(c->params.no_splines == segments[s]);
            check(c->inq_bone() != nullptr && c->inq_bone() == m.inq_skeleton()->inq_edge(c->params.bone_name));
            check(c->spline.inq_no_segments() == 0 ||
                  c->spline.inq_no_segments() == static_cast<unsigned int>(segments[s]));
        }
    }
    const VPriority priorities = m.inq_bone_priorities();
    const std::vector<int>& order = priorities.inq_order();
    check(order.empty() || order.size() == 15);
    std::vector<bool> seen(order.size(), false);
    for (int b : order) {
        check(b >= 0 && b < static_cast<int>(order.size()) && !seen[static_cast<size_t>(b)]);
        seen[static_cast<size_t>(b)] = true;
    }
}

// What every accepted model must bear.
inline void query(BodyModel& m)
{
    keeps_layout(m);
    BodyModel copy(m);
    keeps_layout(copy);
    const BodyModel clone = m.clone_without_skin_map();
    keeps_layout(clone);
    check(!clone.inq_has_skin_map());
    check(copy.inq_curves_contours().inq_size() == 18);
    VStringVector names;
    names.push_back("spine");
    names.push_back("face");
    check(copy.inq_curves(names).size() == 4);
    for (int j = 0; j < 16; ++j)
        copy.inq_curve_set_from_vertex(j);
    for (unsigned int s = 0; s < 5; ++s)
        check(copy.inq_curve_set_index(m.inq_curve_set(s)) >= 0);
    copy.compute_curve_stats();
    copy.update_after_init_curve_stats(true);
    keeps_layout(copy);
    copy.update_curve_sets();
    copy.init_curve_sets();
    keeps_layout(copy);
}

inline void stream_form(const uint8_t* data, size_t size)
{
    BodyModel m(nullptr);
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    const bool ok = m.read_from_stream(in);
    check(ok == in.is_good());
    if (!ok) {
        as_made(m);
        return;
    }
    query(m);
    ZData again;
    {
        ZWMemory out(&again);
        m.write_to_stream(out);
    }
    BodyModel t(nullptr);
    ZRMemory back(again);
    check(t.read_from_stream(back));
    keeps_layout(t);
}

inline void file_form(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_support::write_file(path, data, size);
    BodyModel m(nullptr);
    bool ok = false;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        ok = m.read_binary(f, (size & 1) != 0);
    }
    if (!ok) {
        as_made(m);
        return;
    }
    query(m);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(m.write_binary(f));
    }
    BodyModel t(nullptr);
    VFile f(VString(path.c_str()), VFile::READ);
    check(t.read_binary(f, true));
    keeps_layout(t);
}

inline void xml_form(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    BodyModel m(nullptr);
    if (!m.read_from_xml(doc.inq_root(), (size & 1) != 0)) {
        as_made(m);
        return;
    }
    query(m);
    VXmlDoc out;
    out.set_root(m.write_to_xml(out));
    BodyModel t(nullptr);
    check(t.read_from_xml(out.inq_root(), false));
    keeps_layout(t);
}

}  // namespace fuzz_body_model_detail

inline void fuzz_body_model_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_body_model_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 1 || size > (1u << 20))
        return;
    switch (data[0] % 3) {
    case 0:
        fuzz_body_model_detail::stream_form(data + 1, size - 1);
        break;
    case 1:
        fuzz_body_model_detail::file_form(data + 1, size - 1, path);
        break;
    default:
        fuzz_body_model_detail::xml_form(data + 1, size - 1);
        break;
    }
}
