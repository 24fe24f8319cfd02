// VLineSegment2DVec: an ordered list of segments, used as a set of lines or
// as a chain in which each segment's point_2 is the next one's point_1.
#pragma once

#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <QLineF>

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VContour;
class VPoint2DVec;
class VRect;

class VLineSegment2DVec
{
public:
    VLineSegment2DVec() = default;
    explicit VLineSegment2DVec(const std::vector<VLineSegment2D>& s) : segments(s) {}
    explicit VLineSegment2DVec(const VLineSegment2D& s) : segments{s} {}
    explicit VLineSegment2DVec(const VContour& c);

    VLineSegment2D& operator[](unsigned int i) { return segments[i]; }
    const VLineSegment2D& operator[](unsigned int i) const { return segments[i]; }
    void add(const VLineSegment2D& s) { segments.push_back(s); }
    void add(const std::vector<VLineSegment2D>& s) { segments.insert(segments.end(), s.begin(), s.end()); }
    void add(const VLineSegment2DVec& s) { add(s.segments); }
    unsigned int inq_size() const { return static_cast<unsigned int>(segments.size()); }
    void clear() { segments.clear(); }
    void resize(unsigned int n) { segments.resize(n); }
    std::vector<VLineSegment2D>& inq_vec() { return segments; }
    const std::vector<VLineSegment2D>& inq_vec() const { return segments; }
    std::vector<VLineSegment2D>::iterator begin() { return segments.begin(); }
    std::vector<VLineSegment2D>::iterator end() { return segments.end(); }
    std::vector<VLineSegment2D>::const_iterator begin() const { return segments.begin(); }
    std::vector<VLineSegment2D>::const_iterator end() const { return segments.end(); }

    bool operator==(const VLineSegment2DVec& o) const { return segments == o.segments; }
    bool operator!=(const VLineSegment2DVec& o) const { return !(*this == o); }
    VLineSegment2DVec operator+(const VLineSegment2DVec& o) const;
    VLineSegment2DVec operator+=(const VLineSegment2DVec& o);

    double inq_min_distance(const VPoint2D& p) const;
    // The nearest crossing within one unit to the left of each segment's
    // midpoint; 1e10 when there is none.
    double inq_min_perpindicular_distance(const VLineSegment2DVec& other) const;
    double inq_min_perpindicular_distance(const VRect& r) const;
    VPoint2DVec inq_intersections(const VLineSegment2D& s) const;
    // line acts as an infinite line.
    VPoint2DVec inq_intersections(const QLineF& line) const;
    void update_line_segment_map(VArray* a, double value) const;
    void subdivide(int n);
    VLineSegment2DVec inq_subdivide(int n) const;
    // The chain's vertices, a closed chain's first vertex once.
    VPoint2DVec inq_points() const;

    // A 4-byte count, then 18 bytes per segment.
    void write_to_stream(ZWStream& stream) const;
    // A count that cannot be read, or is above what the stream can hold, or
    // a segment that cannot be read, gives false and an empty list.
    bool read_from_stream(ZRStream& stream);

private:
    std::vector<VLineSegment2D> segments;
};

}  // namespace HLXVisionLib
