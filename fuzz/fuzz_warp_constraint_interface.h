// Feeds arbitrary bytes to the stored forms of the body application's
// constraint interface. The first byte chooses the form: 0 to 3 the
// project object 0x2100 to 0x2103 read over a fixed 40-point grid of a
// 400 x 300 picture, 4 the XML form, whose text follows as a 4-byte length
// and the text, with the side file's bytes after it (the text's "@SIDE@"
// names the side file in the scratch folder). A failed read must leave the
// interface as it was; a read that succeeds must write its form again (the
// object as 0x2103, the XML with a second side file) and read that back to
// the same object bytes. Any inconsistency
// aborts. Shared by the libFuzzer harness and the test that replays its
// corpus.
#pragma once

#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_warp_constraint_interface_detail {

using fuzz_support::check;

inline HLXVisionLib::VRect picture()
{
    return HLXVisionLib::VRect(HLXVisionLib::VPoint2D(200.0, 150.0), 400.0, 300.0, 0.0);
}

inline std::string bytes_of(const BodySculpting::ImageWarpConstraintManagerInterface& i)
{
    ZData data;
    {
        ZWMemory sink(&data);
        i.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

inline bool read_bytes(BodySculpting::ImageWarpConstraintManagerInterface* i, const std::string& bytes,
                       unsigned short id)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory stream(data);
    return i->read_from_stream(stream, HLXVisionLib::VPoint2DVec::grid_points_vector(picture(), 40).inq_round(), id);
}

// A read that succeeded: its object reads back and writes the same bytes.
inline void check_round_trip(const BodySculpting::ImageWarpConstraintManagerInterface& i)
{
    const std::string first = bytes_of(i);
    BodySculpting::ImageWarpConstraintManagerInterface again(picture());
    check(read_bytes(&again, first, 0x2103));
    check(bytes_of(again) == first);
}

}  // namespace fuzz_warp_constraint_interface_detail

inline void fuzz_warp_constraint_interface_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

// side, xml: scratch files of the XML form (the given side file and the
// one written again).
inline void fuzz_warp_constraint_interface_one(const uint8_t* data, size_t size, const std::string& side,
                                               const std::string& xml)
{
    namespace d = fuzz_warp_constraint_interface_detail;
    using BodySculpting::ImageWarpConstraintManagerInterface;
    if (size == 0 || size > (1u << 20))
        return;
    const unsigned int form = data[0] % 5u;
    ImageWarpConstraintManagerInterface i(d::picture());
    const std::string before = d::bytes_of(i);
    if (form < 4) {
        const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
        if (d::read_bytes(&i, payload, static_cast<unsigned short>(0x2100 + form)))
            d::check_round_trip(i);
        else
            d::check(d::bytes_of(i) == before);
        return;
    }
    if (size < 5)
        return;
    const size_t length = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8 |
                          static_cast<size_t>(data[3]) << 16 | static_cast<size_t>(data[4]) << 24;
    if (length > size - 5)
        return;
    std::string text(reinterpret_cast<const char*>(data + 5), length);
    for (size_t at = text.find("@SIDE@"); at != std::string::npos; at = text.find("@SIDE@", at + side.size()))
        text.replace(at, 6, side);
    fuzz_support::write_file(side, data + 5 + length, size - 5 - length);
    HLXVisionLib::VXmlDoc doc;
    if (!doc.load_data(text.data(), text.size()))
        return;
    if (!i.read_from_xml(doc.inq_root())) {
        d::check(d::bytes_of(i) == before);
        return;
    }
    HLXVisionLib::VXmlDoc out;
    d::check(out.set_root(i.write_to_xml(out, HLXVisionLib::VString(xml.c_str()))));
    ImageWarpConstraintManagerInterface again(d::picture());
    d::check(again.read_from_xml(out.inq_root()));
    d::check(d::bytes_of(again) == d::bytes_of(i));
}
