// Feeds arbitrary bytes to the skeleton readers: the first byte picks the
// core stream, the vision file (through a temporary file) or the XML form,
// the rest is the input. A refused input leaves the skeleton empty; an
// accepted one is a consistent graph (indices in place, every bone between
// two of its joints and listed by both) with no more joints and bones than
// the bytes could carry, and it survives the skeleton's queries and a
// write-and-read in the same form. Shared by the libFuzzer harness and the
// regression test over its corpus; any inconsistency aborts.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_skeleton_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

inline void is_empty(const Skeleton& s)
{
    check(s.inq_no_vertices() == 0 && s.inq_no_edges() == 0);
}

inline void consistent(const Skeleton& s)
{
    for (unsigned int i = 0; i < s.inq_no_vertices(); ++i) {
        check(s.inq_vertex(i)->index == i);
        for (const SkeletonEdge* e : s.inq_vertex(i)->inq_skeleton_edges())
            check(e->inq_skeleton_vertex1() == s.inq_vertex(i) || e->inq_skeleton_vertex2() == s.inq_vertex(i));
    }
    for (const SkeletonEdge* e : s.inq_edges()) {
        const SkeletonVertex* a = e->inq_skeleton_vertex1();
        const SkeletonVertex* b = e->inq_skeleton_vertex2();
        check(a != nullptr && b != nullptr);
        check(a->index < s.inq_no_vertices() && s.inq_vertex(a->index) == a);
        check(b->index < s.inq_no_vertices() && s.inq_vertex(b->index) == b);
        const std::vector<SkeletonEdge*> at_a = a->inq_skeleton_edges();
        check(std::find(at_a.begin(), at_a.end(), e) != at_a.end());
    }
}

// What every accepted skeleton must bear.
inline void query(const Skeleton& s)
{
    consistent(s);
    Skeleton copy(s);
    consistent(copy);
    check(copy.inq_no_vertices() == s.inq_no_vertices() && copy.inq_no_edges() == s.inq_no_edges());
    copy.inq_bone_length_array();
    copy.inq_max_bone_length();
    copy.inq_average_bone_length();
    copy.inq_vertex_position_xy_vector();
    copy.inq_pinned_array();
    copy.inq_vertex_dist(s);
    copy.inq_body_length_normalised_vertex_dist(s);
    copy.inq_face_rect();
    copy.inq_bounds(false);
    for (const SkeletonEdge* e : copy.inq_edges()) {
        e->inq_acute_parent();
        e->inq_acute_child();
    }
    if (copy.inq_no_vertices() > 0)
        copy.set_edge_vectors(copy.inq_edge_vectors(), copy.inq_no_vertices() - 1);
    copy.flip_x(640.0);
    consistent(copy);
    if (!s.scale_estimate.inq_is_empty())
        for (unsigned int j = 0; j < 15; ++j)
            copy.scale_estimate.inq_bone_length(j);
}

inline void stream_form(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    Skeleton s = SkeletonInitialiser::create_skeleton(VPoint2D(10, 10), VPoint2D(10, 50));
    s.read_from_stream(in);
    if (!in.is_good()) {
        is_empty(s);
        return;
    }
    // A joint record takes at least 12 bytes, a bone entry at least 4.
    check(s.inq_no_vertices() * 12 + s.inq_no_edges() * 4 <= size);
    query(s);
    ZData again;
    {
        ZWMemory out(&again);
        s.write_to_stream(out);
    }
    ZRMemory back(again);
    Skeleton t;
    t.read_from_stream(back);
    check(back.is_good());
    check(t.inq_no_vertices() == s.inq_no_vertices() && t.inq_no_edges() == s.inq_no_edges());
}

inline void file_form(const uint8_t* data, size_t size, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    const bool written = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!written)
        return;
    Skeleton s = SkeletonInitialiser::create_skeleton(VPoint2D(10, 10), VPoint2D(10, 50));
    bool ok = false;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        ok = s.read_binary(f);
    }
    if (!ok) {
        is_empty(s);
        return;
    }
    // A joint record takes at least 32 bytes, a bone entry at least 16.
    check(s.inq_no_vertices() * 32 + s.inq_no_edges() * 16 <= size);
    query(s);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(s.write_binary(f));
    }
    Skeleton t;
    VFile f(VString(path.c_str()), VFile::READ);
    check(t.read_binary(f));
    check(t.inq_no_vertices() == s.inq_no_vertices() && t.inq_no_edges() == s.inq_no_edges());
}

inline void xml_form(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    const VXmlNode root = doc.inq_root();
    Skeleton s = SkeletonInitialiser::create_skeleton(VPoint2D(10, 10), VPoint2D(10, 50));
    if (!s.read_from_xml(root)) {
        is_empty(s);
        return;
    }
    // Every joint and bone is an element of its own.
    check(s.inq_no_vertices() * 4 + s.inq_no_edges() * 4 <= size);
    query(s);
    VXmlDoc out;
    out.set_root(s.write_to_xml(out));
    Skeleton t;
    check(t.read_from_xml(out.inq_root()));
    check(t.inq_no_vertices() == s.inq_no_vertices() && t.inq_no_edges() == s.inq_no_edges());
}

}  // namespace fuzz_skeleton_detail

inline void fuzz_skeleton_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_skeleton_one(const uint8_t* data, size_t size, const std::string& path)
{
    if (size < 1 || size > (1u << 20))
        return;
    switch (data[0] % 3) {
    case 0:
        fuzz_skeleton_detail::stream_form(data + 1, size - 1);
        break;
    case 1:
        fuzz_skeleton_detail::file_form(data + 1, size - 1, path);
        break;
    default:
        fuzz_skeleton_detail::xml_form(data + 1, size - 1);
        break;
    }
}
