/*
 * Works on a list of segments by running VLineSegment2D's own operations over the elements and
 * merging the results: nearest distance, crossings, subdivision, vertices and binary storage. The
 * list is the only state, so the calls need no set order. Crossings with a segment and the vertex
 * list treat neighbours as a chain and report a vertex shared by two consecutive segments once.
 */
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>

namespace HLXVisionLib {

namespace {

// Two points of three values each (float, float, flag byte).
constexpr long long segment_record_bytes = 18;
// Bounds the allocation when the stream cannot tell how many bytes are left.
constexpr long long max_stream_segments = 1LL << 26;

}  // namespace

VLineSegment2DVec::VLineSegment2DVec(const VContour& c) : segments(c.inq_line_segments().segments) {}

VLineSegment2DVec VLineSegment2DVec::operator+(const VLineSegment2DVec& o) const
{
    VLineSegment2DVec out(*this);
    out.add(o);
    return out;
}

VLineSegment2DVec VLineSegment2DVec::operator+=(const VLineSegment2DVec& o)
{
    add(o);
    return *this;
}

double VLineSegment2DVec::inq_min_distance(const VPoint2D& p) const
{
    // An empty list returns this start value, so callers see 1e20 rather than an error.
    double best = 1e20;
    for (const VLineSegment2D& s : segments) {
        best = std::min(best, s.inq_dist(p, false, false));
        if (best == 0)
            break;
    }
    return best;
}

double VLineSegment2DVec::inq_min_perpindicular_distance(const VLineSegment2DVec& other) const
{
    double best = 1e10;
    for (const VLineSegment2D& s : segments) {
        const VPoint2D m = s.inq_midpoint();
        // The probe is one unit long because inq_normal gives a unit vector, so a crossing farther
        // from the midpoint is not seen.
        const VLineSegment2D probe(m, m + s.inq_normal(true));
        const VPoint2DVec hits = other.inq_intersections(probe);
        for (unsigned int i = 0; i < hits.inq_no_points(); ++i)
            best = std::min(best, hits[i].inq_dist(m));
    }
    return best;
}

double VLineSegment2DVec::inq_min_perpindicular_distance(const VRect& r) const
{
    return inq_min_perpindicular_distance(r.inq_line_segments());
}

VPoint2DVec VLineSegment2DVec::inq_intersections(const VLineSegment2D& s) const
{
    VPoint2DVec out;
    size_t i = 0;
    while (i < segments.size()) {
        const VLineSegment2D& seg = segments[i];
        if (!seg.inq_intersects(s)) {
            ++i;
            continue;
        }
        VPoint2D x = seg.inq_intersection(s);
        if (i == 0 && x.inq_is_close(seg.point_1, 1e-10))
            x = seg.point_1;
        // In a chain the next segment starts at this very point and would report it again, so it
        // is skipped. The stored vertex goes out instead of the computed crossing, free of
        // rounding.
        if (x.inq_is_close(seg.point_2, 1e-10)) {
            out.push_back(seg.point_2);
            i += 2;
        } else {
            out.push_back(x);
            ++i;
        }
    }
    return out;
}

VPoint2DVec VLineSegment2DVec::inq_intersections(const QLineF& line) const
{
    VPoint2DVec out;
    for (const VLineSegment2D& s : segments) {
        QPointF x;
        const QLineF::IntersectType type = s.to_qlinef().intersects(line, &x);
        if (type != QLineF::BoundedIntersection && type != QLineF::UnboundedIntersection)
            continue;
        const VPoint2D p(x);
        // Qt also reports crossings beyond the segment's ends; the proportion keeps those on the
        // segment, both ends included.
        const double t = s.inq_prop_along_segment(p);
        if (t >= 0 && t <= 1)
            out.push_back(p);
    }
    return out;
}

void VLineSegment2DVec::update_line_segment_map(VArray* a, double value) const
{
    for (const VLineSegment2D& s : segments)
        s.update_line_segment_map(a, value);
}

void VLineSegment2DVec::subdivide(int n)
{
    *this = inq_subdivide(n);
}

VLineSegment2DVec VLineSegment2DVec::inq_subdivide(int n) const
{
    VLineSegment2DVec out;
    for (const VLineSegment2D& s : segments)
        out.add(s.inq_subdivide(n));
    return out;
}

VPoint2DVec VLineSegment2DVec::inq_points() const
{
    VPoint2DVec out;
    if (segments.empty())
        return out;
    out.push_back(segments[0].point_1);
    out.push_back(segments[0].point_2);
    const size_t n = segments.size();
    for (size_t k = 1; k < n; ++k) {
        // A gap in the chain adds the new start as well. For the closed chain AB, BC, CA the list
        // is A, B, C: the last point_2 equals the first point_1 and is left out.
        if (segments[k].point_1 != segments[k - 1].point_2)
            out.push_back(segments[k].point_1);
        if (k + 1 < n || segments[k].point_2 != segments[0].point_1)
            out.push_back(segments[k].point_2);
    }
    return out;
}

void VLineSegment2DVec::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<unsigned int>(segments.size()));
    for (const VLineSegment2D& s : segments)
        s.write_to_stream(stream);
}

bool VLineSegment2DVec::read_from_stream(ZRStream& stream)
{
    segments.clear();
    unsigned int n = 0;
    if (!stream.get(&n) || n > max_stream_segments)
        return false;
    const long long left = stream.inq_known_nbytes_left();
    // Checked before the resize: with 40 bytes left, 40 / 18 = 2, so a count of 3 is refused. A
    // negative left means the size is unknown and only the cap applies.
    if (left >= 0 && n > left / segment_record_bytes)
        return false;
    segments.resize(n);
    for (VLineSegment2D& s : segments) {
        if (!s.read_from_stream(stream)) {
            segments.clear();
            return false;
        }
    }
    return true;
}

}  // namespace HLXVisionLib
