// VContourVec: an ordered list of contours, the outlines of one region, the
// results of boolean operations, the outlines found in a mask, the sets of
// contours stored in projects and model files. Indices are not checked.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"

#include <utility>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VCubicSplineCurve2D;
class VFile;
class VImage;
class VLineSegment2DVec;
class VRect;
class VXmlDoc;
class VXmlNode;

class VContourVec
{
public:
    VContourVec() = default;
    explicit VContourVec(const std::vector<VContour>& c) : contours(c) {}
    explicit VContourVec(const VContour& c1) : contours{c1} {}
    VContourVec(const VContour& c1, const VContour& c2) : contours{c1, c2} {}
    VContourVec(const VContour& c1, const VContour& c2, const VContour& c3) : contours{c1, c2, c3} {}
    // The outer outlines of the mask's regions (layer 0, every non-zero
    // pixel), one closed contour of boundary pixels each, in OpenCV's order.
    explicit VContourVec(const VImage& mask);

    void push_back(const VContour& c) { contours.push_back(c); }
    void push_back(VContour&& c) { contours.push_back(std::move(c)); }
    VContour& operator[](unsigned int i) { return contours[i]; }
    const VContour& operator[](unsigned int i) const { return contours[i]; }
    unsigned int inq_size() const { return static_cast<unsigned int>(contours.size()); }
    unsigned int size() const { return inq_size(); }
    const std::vector<VContour>& inq_vec() const { return contours; }
    std::vector<VContour>& inq_vec() { return contours; }
    std::vector<VContour>::iterator begin() { return contours.begin(); }
    std::vector<VContour>::iterator end() { return contours.end(); }
    std::vector<VContour>::const_iterator begin() const { return contours.begin(); }
    std::vector<VContour>::const_iterator end() const { return contours.end(); }
    // A default contour when the list is empty.
    VContour inq_last() const;
    // Removes and returns the first contour; a default one when empty.
    VContour pop_front();
    void delete_last();
    void remove(int i) { contours.erase(contours.begin() + i); }
    void resize(unsigned int n) { contours.resize(n); }
    void clear() { contours.clear(); }
    // Contours from to to - 1.
    VContourVec inq_contours(int from, int to) const;
    VContourVec operator+(const VContour& c) const;
    VContourVec& operator+=(const VContour& c);
    VContourVec operator+(const VContourVec& c) const;
    VContourVec& operator+=(const VContourVec& c);
    // Moves the contours of c on to the end of this list.
    VContourVec& operator+=(VContourVec&& c);
    bool operator==(const VContourVec& o) const { return contours == o.contours; }
    bool operator!=(const VContourVec& o) const { return !(*this == o); }

    // --- Whole-list transforms -------------------------------------------------
    VContourVec operator+(const VPoint2D& v);
    VContourVec& operator+=(const VPoint2D& v);
    VContourVec& operator-=(const VPoint2D& v);
    VContourVec operator-(const VPoint2D& v) const;
    VContourVec inq_scale(double sx, double sy) const;
    VContourVec operator*(const double& s) const;
    VContourVec& operator*=(const double& s);
    VContourVec operator/(const double& s) const;
    VContourVec& operator/=(const double& s);

    // --- Queries ---------------------------------------------------------------
    VPoint2DVec inq_all_points() const;
    VLineSegment2DVec inq_line_segments() const;
    // NaN for an empty list.
    double inq_average_segment_length() const;
    // The contour of the largest average segment length; 0 when empty.
    unsigned int inq_longest_contour_index() const;
    // Some closed contour contains p; open ones are skipped.
    bool inq_contains_point(const VPoint2D& p) const;

    // --- Masks (VContour's inside maps, contour after contour) -----------------
    // rows x cols: 1.0 where some contour's inside map is 1, else 0.0; a
    // negative or too large size warns and gives an empty array.
    VArray inq_inside_map(int rows, int cols) const;
    VArray inq_inside_map(const VArray& a) const;
    VArray inq_inside_map(const VImage& im) const;
    // Every contour's inside painted in value, in order.
    void update_inside_map(VImage* image, unsigned char value) const;
    // A rows x cols x 1 image of the contours' insides painted in value over
    // zeros; the zero image for an empty list.
    VImage inq_inside_map_image(int rows, int cols, unsigned char value) const;
    // A zero rows x cols array with every contour's segments drawn in value.
    VArray inq_line_segment_map(int rows, int cols, double value) const;

    // --- Reshaping and distances over the contours -----------------------------
    VContourVec inq_dilate_contours(double d) const;
    VContourVec inq_simplify_contours(double tolerance) const;
    void subdivide_max_length(double max_len);
    VContourVec inq_subdivide_max_length(double max_len) const;
    // The smallest VContour::inq_dist(p, false): negative inside a closed
    // contour; the largest double for an empty list.
    double inq_signed_dist(const VPoint2D& p) const;
    // The whole-number grid points of the area (x from its least x while
    // below its largest, then y likewise) whose distance to every contour,
    // ends extended, is below the threshold; best (smallest summed
    // distance) first, equal sums in grid order. An empty list, an area
    // that is not finite or one of more than 2^26 grid points warns and
    // gives an empty result.
    VPoint2DVec inq_crossing_point(const VRect& area, const double& threshold) const;

    // One interpolating spline curve per contour, through its points, closed
    // where the contour is.
    std::vector<VCubicSplineCurve2D> inq_as_splines() const;

    // --- Encodings -------------------------------------------------------------
    // A 32-bit count, then each contour's stream form.
    void write_to_stream(ZWStream& stream) const;
    // A negative count, one above what the stream can hold, or a contour
    // that cannot be read gives false and an empty list.
    bool read_from_stream(ZRStream& stream);
    // Vision file: a 32-bit count, then each contour's form. The reader adds
    // to the list; after a contour that fails the rest are appended empty
    // without being read, and the result is false.
    bool write(VFile* file) const;
    bool read(VFile* file);
    // "ContourVec" with no_contours and one Contour child per contour.
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // True when as many contours were read as no_contours says (0 when the
    // attribute is missing); the walk stops when the children run out.
    bool read_from_xml(const VXmlNode& node);

private:
    std::vector<VContour> contours;
};

}  // namespace HLXVisionLib
