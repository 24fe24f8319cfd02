// Feeds arbitrary bytes to the readers of a body model's parts: the first
// byte picks the reader, the rest is the input.
//   0  face record, stream form          4  face record, XML
//   1  face record, older stream form    5  hands and feet, stream form
//   2  face result, stream form          6  hands and feet, vision file
//   3  face result, vision file          7  hands and feet, XML
// Vision files go through a temporary file. Other first bytes are taken
// modulo the number of readers. A refused stream or file leaves the record
// as it was (and a stream failed); an accepted record holds no more points
// or slots than the bytes could carry, survives the record's queries and
// copies, and reads back from its own writing to the same record. Shared by
// the libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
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
#include <string>

namespace fuzz_body_parts_detail {

using namespace BodySculpting;
using namespace HLXVisionLib;

using fuzz_support::check;

// A NaN read from the input counts as equal to any NaN.
inline bool same_bits(double a, double b)
{
    // Plain equality also takes 0.0 and -0.0 as the same, so despite its name this compares values
    // and not bit patterns.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Coordinates are compared even for points whose set_flag is false, so a form that drops the
// position of an unset point fails the round trip.
inline bool same_points(const VPoint2DVec& a, const VPoint2DVec& b)
{
    if (a.inq_no_points() != b.inq_no_points())
        return false;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        if (!same_bits(a[i].x, b[i].x) || !same_bits(a[i].y, b[i].y) || a[i].set_flag != b[i].set_flag)
            return false;
    return true;
}

inline bool same_result(const HLXFaceLib::VFaceResult& a, const HLXFaceLib::VFaceResult& b)
{
    // Slots are compared by index up to the class's own limits, so a slot added there is covered
    // here without a change. The fields below are compared by name, and a new one must be added by
    // hand.
    for (int i = 0; i < HLXFaceLib::VFaceResult::no_int_slots; ++i)
        if (a.inq_int_slot(i) != b.inq_int_slot(i))
            return false;
    for (int i = 0; i < HLXFaceLib::VFaceResult::no_real_slots; ++i)
        if (!same_bits(a.inq_real_slot(i), b.inq_real_slot(i)))
            return false;
    return same_bits(a.rect.width, b.rect.width) && same_bits(a.rect.height, b.rect.height) &&
           same_bits(a.rect.angle, b.rect.angle) && same_bits(a.rect.center.x, b.rect.center.x) &&
           same_bits(a.rect.center.y, b.rect.center.y) && a.rect.center.set_flag == b.rect.center.set_flag &&
           same_bits(a.detector_pitch, b.detector_pitch) && same_bits(a.mean_pitch, b.mean_pitch) &&
           same_bits(a.faciness, b.faciness);
}

// The owner is part of the comparison, so a copy or a read that changes it counts as a difference.
inline bool same_face(const BodyModelFace& a, const BodyModelFace& b)
{
    return same_points(a.inq_feature_points(), b.inq_feature_points()) && a.inq_female() == b.inq_female() &&
           a.inq_owner() == b.inq_owner() && same_result(a.inq_face_result(), b.inq_face_result());
}

// The record a reader starts from, so that a refusal shows as a change.
inline BodyModelFace start_face()
{
    BodyModelFace f;
    // One set and one unset point, so that a change to either kind of point, or to the flag
    // itself, shows in same_points.
    f.set_feature_points(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(3, 4), VPoint2D(5, 6, false)}));
    HLXFaceLib::VFaceResult r;
    r.rect = VRect(VPoint2D(40, 50), 20, 24, 0.25);
    r.yaw_model = 1;
    r.faciness = 0.5;
    f.set_face(r);
    f.set_female(false);
    return f;
}

// What every accepted record must bear.
inline void query(const BodyModelFace& f)
{
    // All changes are made to the copy. The caller's record stays as read, because face_stream
    // still compares it with its re-read form afterwards.
    BodyModelFace copy(f);
    check(same_face(copy, f));
    BodyModelFace assigned;
    assigned = f;
    check(same_face(assigned, f));
    // The boundary is asked for on the values as read and again after the flip, the rescaling and
    // the transform. The results are dropped: the calls only have to get through whatever numbers
    // the input held, NaN included.
    copy.inq_face_boundary();
    copy.flip_head();
    copy.rescale(0.5);
    copy.transform(VTransform2DSim(0.3, 1.5, 2.0, -1.0));
    copy.inq_face_boundary();
}

inline QByteArray written(const BodyModelFace& f)
{
    ZData data;
    {
        // The writer's scope ends before the buffer is read below. The QByteArray then takes its
        // own copy of the bytes, so the result outlives data.
        ZWMemory out(&data);
        f.write_to_stream(out);
    }
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// The flag older only selects the first reader. Writing has a single form, so the re-read below
// uses read_from_stream in both cases.
inline void face_stream(const uint8_t* data, size_t size, bool older)
{
    // The size fits an int because fuzz_body_parts_one turns away inputs above 1 << 20 bytes.
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    const BodyModelFace before = start_face();
    BodyModelFace f = start_face();
    const bool ok = older ? f.read_from_stream_rect(in) : f.read_from_stream(in);
    // The return value and the state of the stream must agree both ways: no success on a failed
    // stream, and no refusal that leaves the stream good.
    check(ok == in.is_good());
    if (!ok) {
        check(same_face(f, before));
        return;
    }
    // A count, then 9 bytes per point.
    check(4 + 9 * static_cast<size_t>(f.inq_feature_points().inq_no_points()) <= size);
    query(f);
    const QByteArray again = written(f);
    // The written form must be as long as the part of the input that was consumed; input bytes
    // after the record are allowed. For the older form the two lengths need not match, so they are
    // not compared.
    if (!older)
        check(again.size() == in.inq_offset());
    const ZData back_bytes(reinterpret_cast<const unsigned char*>(again.constData()), again.size());
    ZRMemory back(back_bytes);
    // The unstored fields of the face result as the reader started.
    BodyModelFace g = start_face();
    check(g.read_from_stream(back));
    check(same_face(g, f));
}

inline void result_stream(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    HLXFaceLib::VFaceResult start;
    start.rect = VRect(VPoint2D(1, 2), 3, 4, 0.5);
    // The stream does not carry mean_pitch. This value must survive an accepted read, which is
    // checked below, and t starts from the same record so that same_result can hold.
    start.mean_pitch = 0.25;
    HLXFaceLib::VFaceResult r = start;
    const bool ok = r.read_from_stream(in);
    check(ok == in.is_good());
    if (!ok) {
        check(same_result(r, start));
        return;
    }
    check(same_bits(r.mean_pitch, 0.25));
    ZData again;
    {
        ZWMemory out(&again);
        r.write_to_stream(out);
    }
    // The stream form has a fixed length of 69 bytes, both as written and as consumed from the
    // input, whatever values it holds.
    check(again.inq_nbytes() == 69 && in.inq_offset() == 69);
    ZRMemory back(again);
    HLXFaceLib::VFaceResult t = start;
    check(t.read_from_stream(back));
    check(same_result(t, r));
}

// The least size of 116 bytes checked below is 7 * 4 = 28 for the integers, 6 * 8 = 48 for the
// doubles and the remaining 40 for the rectangle.
inline void result_file(const uint8_t* data, size_t size, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    // A scratch file that can't be made or filled says nothing about the reader, so the run ends
    // quietly instead of aborting. An empty input still goes on: fwrite returns 0, which equals
    // size, and the reader gets an empty file.
    if (out == nullptr)
        return;
    const bool stored = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!stored)
        return;
    HLXFaceLib::VFaceResult r;
    bool ok = false;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        ok = r.read(&f);
    }
    // Rectangle, seven integers and six doubles.
    check(!ok || size >= 116);
    if (!ok)
        return;
    {
        // The scratch file is overwritten with the record's own form; the input bytes are no
        // longer needed. The block ends this file object before the path is opened again for
        // reading.
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(r.write(&f));
    }
    HLXFaceLib::VFaceResult t;
    VFile f(VString(path.c_str()), VFile::READ);
    check(t.read(&f));
    check(same_result(t, r));
}

inline void face_xml(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    // Bytes that don't parse as XML are no finding; the reader under test is only reached with a
    // loaded document.
    if (!doc.load_data(data, size))
        return;
    BodyModelFace f = start_face();
    // Unlike the stream readers, this one must accept every document that loads, whatever its root
    // holds, so there is no branch for a refusal.
    check(f.read_from_xml(doc.inq_root()));
    query(f);
    VXmlDoc out;
    out.set_root(f.write_to_xml(out));
    BodyModelFace g;
    check(g.read_from_xml(out.inq_root()));
    // Only the number of points and the female flag are compared after the XML round trip, not the
    // coordinates or the face result.
    check(g.inq_feature_points().inq_no_points() == f.inq_feature_points().inq_no_points());
    check(g.inq_female() == f.inq_female());
}

// Equality covers the initialised flag, the number of slots, and for each slot the contours in
// order with their closed flags and points.
inline bool same_slots(const HandsFeet& a, const HandsFeet& b)
{
    if (a.inq_initialised() != b.inq_initialised() || a.inq_no_slots() != b.inq_no_slots())
        return false;
    for (unsigned int i = 0; i < a.inq_no_slots(); ++i) {
        const VContourVec x = a.inq_limb(i), y = b.inq_limb(i);
        if (x.inq_size() != y.inq_size())
            return false;
        for (unsigned int k = 0; k < x.inq_size(); ++k) {
            if (x[k].closed != y[k].closed)
                return false;
            if (!same_points(x[k].inq_point_vec(), y[k].inq_point_vec()))
                return false;
        }
    }
    return true;
}

inline HandsFeet start_hands_feet()
{
    // The contours differ in their points and flags, and one is default-made, so a refused read
    // that drops, reorders or alters a slot shows in same_slots.
    VContourVec c;
    c.push_back(VContour(VPoint2D(1, 2), VPoint2D(3, 4), VPoint2D(5, 1), true));
    c.push_back(VContour(VPoint2D(7, 2), VPoint2D(9, 4), false));
    c.push_back(VContour());
    c.push_back(VContour(VPoint2D(0, 0), VPoint2D(0, 1), VPoint2D(1, 1), VPoint2D(1, 0), true));
    return HandsFeet(c);
}

// Sums over all contours of all slots; the stream and file readers use it to bound the record by
// the input's size.
inline unsigned int no_points(const HandsFeet& h)
{
    unsigned int n = 0;
    for (unsigned int i = 0; i < h.inq_no_slots(); ++i)
        for (const VContour& c : h.inq_limb(i))
            n += c.inq_no_points();
    return n;
}

inline void query(const HandsFeet& h)
{
    HandsFeet copy(h);
    check(same_slots(copy, h));
    check(copy.inq_hands_and_feet().size() == HandsFeet::no_limbs);
    // The last pass asks for index no_limbs, one past the limbs, which must be answered too. An
    // accepted record may also hold fewer slots than there are limbs.
    for (unsigned int i = 0; i < HandsFeet::no_limbs + 1; ++i)
        copy.inq_limb(i);
    // Setting one limb must leave at least no_limbs slots, even when the record read had fewer.
    copy.set_limb(2, VCharCompressedArray(VImage(4u, 4u)));
    check(copy.inq_no_slots() >= HandsFeet::no_limbs);
}

inline void hands_feet_stream(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    const HandsFeet before = start_hands_feet();
    HandsFeet h = start_hands_feet();
    const bool ok = h.read_from_stream(in);
    check(ok == in.is_good());
    // For an accepted record the bound below works out like this: 4 slots with 9 points in all
    // need at least 5 + 16 + 81 = 102 bytes of input.
    if (!ok) {
        check(same_slots(h, before));
        return;
    }
    // A flag and a count, then at least a count per slot and 9 bytes per point.
    check(5 + 4 * static_cast<size_t>(h.inq_no_slots()) + 9 * static_cast<size_t>(no_points(h)) <= size);
    query(h);
    ZData again;
    {
        ZWMemory out(&again);
        h.write_to_stream(out);
    }
    check(again.inq_nbytes() == in.inq_offset());
    ZRMemory back(again);
    // The second record starts empty and not from start_hands_feet, so everything same_slots
    // compares has to come from the written bytes.
    HandsFeet t;
    check(t.read_from_stream(back));
    check(same_slots(t, h));
}

inline void hands_feet_file(const uint8_t* data, size_t size, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    const bool stored = std::fwrite(data, 1, size, out) == size;
    std::fclose(out);
    if (!stored)
        return;
    const HandsFeet before = start_hands_feet();
    HandsFeet h = start_hands_feet();
    bool ok = false;
    {
        VFile f(VString(path.c_str()), VFile::READ);
        ok = h.read_binary(f);
    }
    if (!ok) {
        check(same_slots(h, before));
        return;
    }
    // At least 8 bytes, 4 per slot and 20 per point: 4 slots with 9 points need 8 + 16 + 180 =
    // 204. The counts are widened to size_t before multiplying, so that a huge count can't wrap
    // round in unsigned int and pass.
    check(8 + 4 * static_cast<size_t>(h.inq_no_slots()) + 20 * static_cast<size_t>(no_points(h)) <= size);
    query(h);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        check(h.write_binary(f));
    }
    HandsFeet t;
    VFile f(VString(path.c_str()), VFile::READ);
    check(t.read_binary(f));
    check(same_slots(t, h));
}

inline void hands_feet_xml(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    HandsFeet h = start_hands_feet();
    const bool ok = h.read_from_xml(doc.inq_root());
    // Accepted or refused, the record must come out with exactly no_limbs slots and bear the
    // queries; the result only decides whether the round trip below is tried.
    check(h.inq_no_slots() == HandsFeet::no_limbs);
    query(h);
    if (!ok)
        return;
    VXmlDoc out;
    out.set_root(h.write_to_xml(out));
    HandsFeet t;
    check(t.read_from_xml(out.inq_root()));
    check(t.inq_initialised() == h.inq_initialised());
    // The round trip compares the number of contours per limb, not their points.
    for (unsigned int i = 0; i < HandsFeet::no_limbs; ++i)
        check(t.inq_limb(i).inq_size() == h.inq_limb(i).inq_size());
}

}  // namespace fuzz_body_parts_detail

// The handler is set for the whole process, so one call before the first input is enough.
inline void fuzz_body_parts_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// The file at path is overwritten by the two vision file readers, so harnesses running at the same
// time need a path each.
inline void fuzz_body_parts_one(const uint8_t* data, size_t size, const std::string& path)
{
    // An empty input has no byte to pick a reader with. The upper limit also keeps the casts of
    // size to int in the readers within range.
    if (size < 1 || size > (1u << 20))
        return;
    // A first byte of 13 gives 13 % 8 = 5, the stream form of hands and feet; the default branch
    // is reached by remainder 7 alone.
    switch (data[0] % 8) {
    case 0:
        fuzz_body_parts_detail::face_stream(data + 1, size - 1, false);
        break;
    case 1:
        fuzz_body_parts_detail::face_stream(data + 1, size - 1, true);
        break;
    case 2:
        fuzz_body_parts_detail::result_stream(data + 1, size - 1);
        break;
    case 3:
        fuzz_body_parts_detail::result_file(data + 1, size - 1, path);
        break;
    case 4:
        fuzz_body_parts_detail::face_xml(data + 1, size - 1);
        break;
    case 5:
        fuzz_body_parts_detail::hands_feet_stream(data + 1, size - 1);
        break;
    case 6:
        fuzz_body_parts_detail::hands_feet_file(data + 1, size - 1, path);
        break;
    default:
        fuzz_body_parts_detail::hands_feet_xml(data + 1, size - 1);
        break;
    }
}
