// Helpers of the body-curve tests: small skeletons with curves on their
// bones, and the three encodings of a record written to bytes and read back.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Skeleton/Skeleton.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace bodytest {

// A chain of joints "j0", "j1", ... at the points, joined by the bones
// "b0" (j0-j1), "b1" (j1-j2), ...
inline BodySculpting::Skeleton chain_skeleton(const std::vector<HLXVisionLib::VPoint2D>& joints)
{
    BodySculpting::Skeleton s;
    for (size_t i = 0; i < joints.size(); ++i)
        s.add_vertex(HLXVisionLib::VString(("j" + std::to_string(i)).c_str()), joints[i], true);
    for (size_t i = 0; i + 1 < joints.size(); ++i)
        s.add_edge(HLXVisionLib::VString(("b" + std::to_string(i)).c_str()),
                   HLXVisionLib::VString(("j" + std::to_string(i)).c_str()),
                   HLXVisionLib::VString(("j" + std::to_string(i + 1)).c_str()));
    return s;
}

inline BodySculpting::BodyCurveParams curve_params(const char* bone, int n, bool left,
                                                   BodySculpting::BodyCurveType type = BodySculpting::both_ends_perp,
                                                   double start = 0.0, double end = 1.0)
{
    BodySculpting::BodyCurveParams p;
    p.bone_name = bone;
    p.no_splines = n;
    p.left_of_bone = left;
    p.type = type;
    p.start_parameter = start;
    p.end_parameter = end;
    return p;
}

// A curve on the skeleton's bone of the parameters' name with unit distance
// u and the identity table.
inline void make_curve(BodySculpting::BodyCurve* c, BodySculpting::Skeleton& s,
                       const BodySculpting::BodyCurveParams& p, double u)
{
    c->initialise(s.inq_edge(p.bone_name), p);
    c->set_unit_distance_from_bone(u);
}

// The open spline through the image points of the knots (i, v[i]) of the
// curve's frame, and the curve's table re-derived from it.
inline void put_spline_through(BodySculpting::BodyCurve* c, const std::vector<double>& v,
                               const std::vector<double>& along)
{
    std::vector<HLXVisionLib::VPoint2D> knots;
    for (size_t i = 0; i < v.size(); ++i)
        knots.push_back(c->inq_image_coords(HLXVisionLib::VPoint2D(along[i], v[i])));
    c->spline = HLXVisionLib::VCubicSplineCurve2D(knots, false);
}

template <typename T>
QByteArray stream_bytes_of(const T& object)
{
    ZData data;
    ZWMemory out(&data);
    object.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Reads the bytes into target with read; the result of read and whether the
// stream stayed good.
template <typename Read>
bool read_stream_bytes(const QByteArray& bytes, Read read, bool* stream_good = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    const bool ok = read(in);
    if (stream_good)
        *stream_good = in.is_good();
    return ok;
}

// The bytes write(file) puts into a fresh file at path.
template <typename Write>
QByteArray file_bytes_written(const std::string& path, Write write)
{
    {
        HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::WRITE);
        EXPECT_TRUE(write(f));
    }
    return visiontest::file_bytes(path);
}

// The bytes put into a file at path and given to read(file).
template <typename Read>
bool read_file_bytes(const QByteArray& bytes, const std::string& path, Read read)
{
    EXPECT_TRUE(visiontest::put_file_bytes(path, bytes));
    HLXVisionLib::VFile f(HLXVisionLib::VString(path.c_str()), HLXVisionLib::VFile::READ);
    return read(f);
}

// The element written, saved and parsed again, given to read(root).
template <typename Write, typename Read>
bool xml_round_trip(const std::string& path, Write write, Read read)
{
    {
        HLXVisionLib::VXmlDoc doc;
        doc.set_root(write(doc));
        EXPECT_TRUE(doc.save(HLXVisionLib::VString(path.c_str())));
    }
    HLXVisionLib::VXmlDoc in(HLXVisionLib::VString(path.c_str()));
    HLXVisionLib::VXmlNode root = in.inq_root();
    return read(root);
}

// The text parsed as a document, its root given to read(root).
template <typename Read>
bool read_xml_text(const std::string& text, Read read)
{
    HLXVisionLib::VXmlDoc doc;
    EXPECT_TRUE(doc.load_data(text.data(), text.size()));
    HLXVisionLib::VXmlNode root = doc.inq_root();
    return read(root);
}

}  // namespace bodytest
