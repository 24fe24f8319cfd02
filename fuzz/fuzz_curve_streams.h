// Reads arbitrary bytes as every stored form of the spline and Bezier curves
// (the stream forms of the segment and of the 1-D and plane spline curves,
// their vision-file forms from a scratch file, and the XML forms of the
// spline, Bezier and plane curves), then asks each curve read one query of
// each kind. The first byte picks the form. Shared by the libFuzzer harness
// and the regression test over its corpus; nothing may crash, hang or
// allocate beyond what the input can describe.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezierCurve1D.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace fuzz_curve_streams_detail {

using namespace HLXVisionLib;

// Names the broken rule on stderr before aborting, which libFuzzer then records as a crash. Unlike
// assert, it stays active when NDEBUG is defined.
inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_curve_streams: %s\n", what);
        std::abort();
    }
}

// Also called with an empty curve after a refused read: m is then 0, so the positions asked for
// are all 0.
inline void query(const VCubicSplineCurve1D& c)
{
    const double m = c.inq_no_segments();
    (void)c.inq_position(m / 2);
    (void)c.inq_deriv(m / 3);
    (void)c.inq_min();
    (void)c.inq_max();
    (void)c.inq_positions();
    // The end always falls inside a segment, not on a joint: 0.75 for one segment, 1.25 for two,
    // 1.75 for three.
    if (!c.inq_closed() && m > 0)
        check(c.inq_sub_curve(0.0, m / 2 + 0.25).inq_no_segments() <= c.inq_no_segments(), "sub-curve grew");
    // Converting must keep the segment count, as m, taken from the spline, is used below as a
    // parameter of the Bezier form.
    const VBezierCurve1D b(c);
    check(b.inq_no_segments() == c.inq_no_segments(), "the Bezier form lost segments");
    (void)b.inq_position(m / 4);
}

inline void query(const VBezierCurve2D& c)
{
    VBezierCurve2D b(c);
    (void)b.inq_nearest_position(VPoint2D(2, -3));
    (void)b.inq_distance_to_curve(VPoint2D(7, 1));
    (void)b.inq_one_intersection(VLineSegment2D(VPoint2D(-9, 4), VPoint2D(30, 5)));
    (void)b.inq_bezier_points();
    // Segment 0 exists only in a curve that has segments, and the XML form can arrive here with
    // none.
    if (b.inq_no_segments() > 0)
        (void)b.inq_bounding_box(0);
}

inline void query(const VCubicSplineCurve2D& c)
{
    // Compared before the queries, so that a mismatch is reported as such and not as a failure
    // deep inside one of them.
    check(c.inq_curve_x().inq_no_segments() == c.inq_curve_y().inq_no_segments(), "x and y differ in length");
    const double m = c.inq_no_segments();
    (void)c.inq_position(m / 2);
    (void)c.inq_vector_perp(m / 3);
    (void)c.inq_points();
    (void)c.inq_bounding_rect_aligned();
    (void)c.inq_curve_parameter(VPoint2D(3, 4), 0.01);
    (void)c.inq_intersections(VLineSegment2D(VPoint2D(-50, -50), VPoint2D(80, 60)));
    (void)c.inq_closest_point(VLineSegment2D(VPoint2D(0, 10), VPoint2D(10, 0)), 0.01);
    (void)c.inq_overlaps_circle(VCircle(VPoint2D(1, 1), 5));
    (void)c.inq_intersections(VContour(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(9, 0), VPoint2D(4, 9)}, true));
    // Width comes first in the call, while the array reports rows first: 12, 9 must give 9 rows of
    // 12 columns.
    const VArray image = c.inq_signed_vertical_distance_image(12, 9);
    check(image.inq_no_rows() == 9 && image.inq_no_cols() == 12, "distance image of the wrong size");
    // The Bezier overload does not convert back to a spline, so the two overloads cannot recurse.
    // The sub-curve taken afterwards spans 0 to m, which intersects the curve with itself.
    const VBezierCurve2D b(c);
    query(b);
    (void)b.inq_intersections(b.inq_sub_curve(0.0, m > 0 ? m : 1.0));
}

// The bytes after the first as a vision file in the system's temporary
// folder; bit 3 of the first byte picks the plane curve.
inline bool read_file_form(const uint8_t* data, size_t size, VCubicSplineCurve2D* c2, VCubicSplineCurve1D* c1)
{
    const QString path = QDir::tempPath() + QString("/fuzz_curve_streams_%1.bin").arg(static_cast<qint64>(getpid()));
    {
        // The inner scope closes the file, and so flushes it, before VFile opens the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    bool ok = false;
    {
        VFile file(VString(path), VFile::READ);
        // The form uses only the low three bits of the first byte, which leaves bit 3 free: 3
        // reads the 1-D curve, 11 the plane one.
        ok = (data[0] & 8) ? c2->read(&file) : c1->read(&file);
    }
    // Reached after a refused read too, since the result is only remembered above, and after the
    // VFile has been destroyed.
    QFile::remove(path);
    return ok;
}

}  // namespace fuzz_curve_streams_detail

inline void fuzz_curve_streams_silence()
{
    // The handler is process-wide and the previous one is not kept, so Qt's messages stay off from
    // here on.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

inline void fuzz_curve_streams_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_curve_streams_detail;
    // Without a first byte there is no form to pick, and size - 1 would wrap round to a huge
    // length.
    if (size == 0)
        return;
    const uint8_t form = data[0] % 8;
    const uint8_t* body = data + 1;
    const int n = static_cast<int>(size - 1);
    ZData bytes(body, n);
    ZRMemory stream(bytes);
    switch (form) {
    case 0: {
        VCubicSpline1D s(1, 2, 3, 4);
        // The minimum is asked only of a segment that was read, not of the initial coefficients.
        if (s.read_from_stream(stream))
            (void)s.inq_min();
        break;
    }
    case 1: {
        VCubicSplineCurve1D c;
        // A refused read must leave the curve empty; the size check and the queries below then
        // still run on it.
        if (!c.read_from_stream(stream))
            check(c.inq_no_segments() == 0, "a failed read kept segments");
        // Ties the segment count to the input length, so a count claimed in the bytes cannot
        // outgrow them. With 33 bytes two segments pass (32 <= 33) and three abort (48).
        check(static_cast<size_t>(c.inq_no_segments()) * 16 <= size, "more segments than bytes");
        query(c);
        break;
    }
    case 2: {
        VCubicSplineCurve2D c;
        if (!c.read_from_stream(stream))
            check(c.inq_no_segments() == 0, "a failed read kept segments");
        // Twice the 1-D bound, as each segment is held once for x and once for y.
        check(static_cast<size_t>(c.inq_no_segments()) * 32 <= size, "more segments than bytes");
        query(c);
        break;
    }
    case 3: {
        VCubicSplineCurve2D c2;
        VCubicSplineCurve1D c1;
        // The result is not needed: both curves are checked and queried whether they were read,
        // refused or not chosen.
        read_file_form(data, size, &c2, &c1);
        check(static_cast<size_t>(c1.inq_no_segments()) * 32 <= size, "more segments than bytes");
        check(static_cast<size_t>(c2.inq_no_segments()) * 64 <= size, "more segments than bytes");
        query(c1);
        query(c2);
        break;
    }
    default: {
        VXmlDoc doc;
        if (!doc.load_data(body, static_cast<size_t>(n)))
            break;
        VXmlNode root = doc.inq_root();
        if (root.is_empty())
            break;
        // The outcome of these reads is not looked at, so the queries must cope with whatever
        // state a reader leaves behind.
        if (form == 4) {
            VCubicSplineCurve1D c;
            c.read_from_xml(root);
            query(c);
        } else if (form == 5) {
            VCubicSplineCurve2D c;
            c.read_from_xml(root);
            query(c);
        } else if (form == 6) {
            VBezierCurve2D c;
            c.read_from_xml(root);
            // The Bezier overload of query does not compare the two components, so it is done
            // here.
            check(c.inq_curve_x().inq_no_segments() == c.inq_curve_y().inq_no_segments(), "x and y differ");
            query(c);
            // The spline overload converts to Bezier again, which makes this a round trip through
            // both representations.
            query(VCubicSplineCurve2D(c));
        } else {
            VBezierCurve1D c;
            c.read_from_xml(root);
            query(VCubicSplineCurve1D(c));
        }
        break;
    }
    }
}
