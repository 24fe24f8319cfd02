// Feeds arbitrary bytes to the geometry readers: the bytes as a memory
// stream into the stream readers of the point vector, the contour, the
// contour vector and the segment list; and the bytes as an XML document
// whose root's children are read by every typed property reader under
// their own names. Shared by the two libFuzzer harnesses and the regression
// test over their corpora. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz_geometry_detail {

using namespace HLXVisionLib;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

// One reader over a fresh stream of the bytes: a refused read leaves the
// value empty; an accepted one holds no more than the bytes could carry.
template <typename T, typename Count>
void stream_one(const uint8_t* data, size_t size, long long record_bytes, Count count)
{
    ZData bytes(data, static_cast<int>(size));
    ZRMemory stream(bytes);
    T value;
    const bool ok = value.read_from_stream(stream);
    const long long n = count(value);
    if (!ok)
        check(n == 0);
    check(n * record_bytes <= static_cast<long long>(size));
}

inline void streams_one(const uint8_t* data, size_t size)
{
    stream_one<VPoint2DVec>(data, size, 9, [](const VPoint2DVec& v) { return (long long)v.inq_no_points(); });
    stream_one<VContour>(data, size, 9, [](const VContour& c) { return (long long)c.inq_no_points(); });
    stream_one<VContourVec>(data, size, 5, [](const VContourVec& v) {
        long long points = 0;
        for (const VContour& c : v)
            points += c.inq_no_points();
        // Every contour takes 5 bytes and each of its points 9 more.
        return (long long)v.inq_size() + points * 9 / 5;
    });
    stream_one<VLineSegment2DVec>(data, size, 18,
                                  [](const VLineSegment2DVec& v) { return (long long)v.inq_size(); });
}

// Every element of the result exists in the document, so a reader never
// holds more items than the input has bytes.
inline void xml_one(const uint8_t* data, size_t size)
{
    VXmlDoc doc;
    if (!doc.load_data(data, size))
        return;
    VXmlNode root = doc.inq_root();
    if (root.is_empty())
        return;
    const long long limit = static_cast<long long>(size);
    for (VXmlNode child = root.inq_first_child(); !child.is_empty(); child = child.inq_next_sibling()) {
        const VString name = child.inq_name();
        int i = 0;
        unsigned int u = 0;
        double d = 0;
        bool b = false;
        VPoint2D p;
        root.inq_prop_val(name, &i);
        root.inq_prop_val(name, &u);
        root.inq_prop_val(name, &d);
        root.inq_prop_val(name, &b);
        root.inq_prop_val(name, &p);
        std::vector<VString> strings;
        VStringVector string_vector;
        std::vector<double> doubles;
        std::vector<int> ints;
        std::vector<unsigned int> uints;
        std::vector<VPoint2D> points;
        VPoint2DVec point_vec;
        root.inq_prop_val(name, &strings);
        root.inq_prop_val(name, &string_vector);
        root.inq_prop_val(name, &doubles);
        root.inq_prop_val(name, &ints);
        root.inq_prop_val(name, &uints);
        root.inq_prop_val(name, &points);
        root.inq_prop_val(name, &point_vec);
        check((long long)strings.size() <= limit && (long long)doubles.size() <= limit);
        check((long long)point_vec.inq_no_points() <= limit);
        VArray array;
        if (root.inq_prop_val(name, &array))
            check((long long)array.inq_no_elements() <= limit);
        VRect rect;
        root.inq_prop_val(name, &rect);
        check(!(rect.width < 0) && !(rect.height < 0));
        VLineSegment2D segment;
        root.inq_prop_val(name, &segment);
        VContour contour;
        root.inq_prop_val(name, &contour);
        check((long long)contour.inq_no_points() <= limit);
        VContourVec contours;
        root.inq_prop_val(name, &contours);
        check((long long)contours.inq_size() <= limit);
        std::vector<VLineSegment2D> segments;
        root.inq_prop_val(name, &segments);
        check((long long)segments.size() <= limit);
    }
}

}  // namespace fuzz_geometry_detail

inline QtMessageHandler fuzz_geometry_silence()
{
    return qInstallMessageHandler(fuzz_geometry_detail::quiet_messages);
}

inline void fuzz_geometry_streams_one(const uint8_t* data, size_t size)
{
    fuzz_geometry_detail::streams_one(data, size);
}

inline void fuzz_xml_properties_one(const uint8_t* data, size_t size)
{
    fuzz_geometry_detail::xml_one(data, size);
}
