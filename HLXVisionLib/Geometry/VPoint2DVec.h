// VPoint2DVec: the vision library's sequence of plane points, in order, in
// one contiguous growable array. Unset points are placeholders and keep
// their place. New points made by growing the vector are unset (0, 0).
//
// Flags: unless a member says otherwise a point keeps its flag; the compound
// operators of VPoint2D keep the left point's flag, its binary +, * and /
// give set points.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <utility>
#include <vector>

class ZIntVector2;
class ZRStream;
class ZShortVectorN;
class ZVector;
class ZVector2;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VArrayInt;
class VContour;
class VContourVec;
class VFile;
class VLine2D;
class VLineSegment2D;
class VKeypoint;
class VRect;
class VString;

class VPoint2DVec
{
public:
    VPoint2DVec() = default;
    explicit VPoint2DVec(const std::vector<VPoint2D>& p) : points(p) {}
    explicit VPoint2DVec(std::vector<VPoint2D>&& p) noexcept : points(std::move(p)) {}
    explicit VPoint2DVec(const VPoint2D& p1);
    VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2);
    VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3);
    VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4);
    VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5);
    // n unset points (0, 0); none for n of 0 or below.
    explicit VPoint2DVec(int n);
    VPoint2DVec(const VPoint2DVec&) = default;
    VPoint2DVec(VPoint2DVec&& other) noexcept : points(std::move(other.points)) { other.points.clear(); }
    VPoint2DVec& operator=(const VPoint2DVec&) = default;
    VPoint2DVec& operator=(VPoint2DVec&& other) noexcept
    {
        if (this != &other) {
            points = std::move(other.points);
            other.points.clear();
        }
        return *this;
    }
    explicit VPoint2DVec(const VContour& c);
    explicit VPoint2DVec(const std::vector<VContour>& contours);
    explicit VPoint2DVec(const VContourVec& contours);
    explicit VPoint2DVec(const std::vector<VPoint2DVec>& vectors);
    // The rectangle's corners in the order of VRect::inq_corners.
    explicit VPoint2DVec(const VRect& r);
    // The keypoints' positions in order, each set.
    explicit VPoint2DVec(const std::vector<VKeypoint>& keypoints);
    // n points (values[2i], values[2i + 1]).
    VPoint2DVec(const double* values, unsigned int n);
    // A row or column vector of even length as interleaved pairs; else a
    // 2 x N array of one layer column by column; else a warning and none.
    explicit VPoint2DVec(const VArray& a);
    // Pairs (v[2i], height - v[2i + 1]), or (v[2i], v[2i + 1]) when height
    // is 0; an odd length or one below 2 gives no points.
    VPoint2DVec(const ZVector& v, int height);
    // v holds one pair per mask entry; the entries of 1 give the points.
    VPoint2DVec(const ZVector& v, const ZShortVectorN& mask, int height);
    // (x, height - y) per element, for every height.
    VPoint2DVec(const std::vector<ZVector2>& v, int height);

    static VPoint2DVec zeros_point_vec(int n);
    static VPoint2DVec unset_point_vec(int n);

    // --- Access ---------------------------------------------------------------
    unsigned int inq_no_points() const { return static_cast<unsigned int>(points.size()); }
    unsigned int inq_no_valid_points() const;
    bool inq_all_points_set() const;
    bool inq_nan() const;
    const std::vector<VPoint2D>* inq_p_points() const { return &points; }
    // Point i; i below inq_no_points().
    const VPoint2D& inq(unsigned int i) const { return points[i]; }
    VPoint2D& inq(unsigned int i) { return points[i]; }
    const VPoint2D& operator[](unsigned int i) const { return points[i]; }
    VPoint2D& operator[](unsigned int i) { return points[i]; }
    // Points a to b inclusive, descending when b is below a.
    VPoint2DVec inq(unsigned int a, unsigned int b) const;
    VPoint2DVec inq(const VArray& mask) const;
    VPoint2DVec inq(const VArrayInt& mask) const;
    VPoint2DVec inq(const std::vector<int>& indices) const;
    VPoint2DVec inq_by_indices(const VArrayInt& indices) const;

    bool set(unsigned int i, const VPoint2D& p);
    bool set(const std::vector<VPoint2D>& p);
    void set(const VPoint2DVec& src, const VArray& mask);
    void set_by_indices(const VPoint2DVec& src, const VArrayInt& indices);
    void push_back(const VPoint2D& p) { points.push_back(p); }
    void push_front(const VPoint2D& p);
    void insert(int pos, const VPoint2D& p);
    void erase(int pos);
    void clear() { points.clear(); }
    void resize(int n);
    void zeros(int n);
    // Removes point i wherever mask element i is below 1.
    void mask(const VArrayInt& mask);
    void unset_points_at_origin();
    void reverse();
    // Keeps the last occurrence of each position.
    void remove_duplicates();
    // Keeps the first occurrence of each position.
    void unique();
    void delete_points_in_rect(const VRect& r);
    void delete_points_in_rects(const std::vector<VRect>& rects);
    VPoint2DVec inq_delete_points_in_rect(const VRect& r) const;
    VPoint2DVec inq_delete_points_in_rects(const std::vector<VRect>& rects) const;

    // Same length and equal positions index by index; flags not compared.
    bool operator==(const VPoint2DVec& o) const;
    bool operator!=(const VPoint2DVec& o) const { return !(*this == o); }

    // --- Conversions ------------------------------------------------------------
    VArray inq_x_values() const;
    VArray inq_y_values() const;
    VArray to_xy_vector() const;
    ZVector to_xy_zvector(int height) const;
    // Owned by the caller (array delete).
    ZVector2* to_new_zvector2(int height) const;
    std::vector<ZIntVector2> to_vector_zintvector2(int height) const;
    VArray inq_points_set_mask(int k) const;

    // --- Arithmetic --------------------------------------------------------------
    VPoint2DVec operator+(const VPoint2DVec& o) const;
    VPoint2DVec operator+=(const VPoint2DVec& o);
    VPoint2DVec inq_add(const VPoint2DVec& o) const;
    void add(const VPoint2DVec& o);
    VPoint2DVec operator-(const VPoint2DVec& o) const;
    VPoint2DVec& operator-=(const VPoint2DVec& o);
    void subtract(const VPoint2DVec& o);
    VPoint2DVec operator+(const VPoint2D& p) const;
    VPoint2DVec operator+=(const VPoint2D& p);
    void translate(const VPoint2D& p);
    VPoint2DVec operator-(const VPoint2D& p) const;
    VPoint2DVec operator-=(const VPoint2D& p);
    VPoint2DVec operator*(double s) const;
    VPoint2DVec operator*=(double s);
    void scale(double s);
    VPoint2DVec operator/(double s) const;
    VPoint2DVec& operator/=(double s);
    VPoint2DVec operator*(const VArray& a) const;
    VPoint2DVec& operator*=(const VArray& a);
    VPoint2DVec& operator/=(const VArray& a);
    VPoint2DVec lerp(double t, const VPoint2DVec& other) const;
    void flip_x(double a);
    VPoint2DVec inq_flip_x(double a) const;
    void flip_y(double a);
    void round();
    VPoint2DVec inq_round() const;
    void normalise();

    // --- Geometry ------------------------------------------------------------------
    // Every point, set or not; an empty vector gives NaN.
    VPoint2D inq_mean() const;
    VPoint2D inq_mean(const VArray& weights, double extra) const;
    VPoint2D inq_mean_point() const;
    VRect inq_rect() const;
    static VRect inq_rect(const std::vector<VPoint2DVec>& vectors);
    double inq_min_x(int* index) const;
    double inq_min_y(int* index) const;
    double inq_max_x(int* index) const;
    double inq_max_y(int* index) const;
    int inq_closest_point_index(const VPoint2D& p) const;
    int inq_farthest_point_index(const VPoint2D& p) const;
    VPoint2D inq_closest_point(const VPoint2D& p) const;
    VPoint2D inq_farthest_point(const VPoint2D& p) const;
    VPoint2D inq_closest_point(const VLineSegment2D& s) const;
    VPoint2D inq_farthest_point(const VLineSegment2D& s) const;
    VPoint2D inq_arg_minimum_distance(const VPoint2D& p) const;
    double inq_minimum_distance(const VPoint2D& p) const;
    int inq_point_index(const VPoint2D& p) const;
    bool inq_contains_point(const VPoint2D& p) const;
    // The order of the result depends on the threads.
    VPoint2DVec inq_nearby_points(const VPoint2D& p, double d) const;
    VPoint2DVec inq_nearby_points(const VLine2D& line, double d) const;
    VPoint2DVec inq_nearby_points(const VLineSegment2D& s, double d) const;
    VArray inq_squared_dist(const VPoint2DVec& other) const;
    VArray inq_dist(const VPoint2DVec& other) const;
    VArray inq_dist_all(const VPoint2DVec& other) const;

    // Boost.Geometry's hull of the set points as a closed contour, starting
    // at the smallest x and running clockwise with y up (counter-clockwise
    // on an image); fewer than three input points give an empty open one.
    static VContour calculate_convex_hull(const std::vector<VPoint2D>& points);
    VContour inq_convex_hull() const;

    static VPoint2DVec edge_points_vector(const VRect& r, unsigned int n);
    static VPoint2DVec grid_points_vector(const VRect& r, unsigned int n);
    static VPoint2DVec random_uniform_in_rect_vector(const VRect& r, unsigned int n);

    // --- Encodings -----------------------------------------------------------------
    // Count, then per point float x, float y and a flag byte (big-endian).
    void write_to_stream(ZWStream& stream) const;
    // A count that cannot be read, is negative or exceeds what the stream
    // can hold, or a point that cannot be read, gives false and no points.
    bool read_from_stream(ZRStream& stream);
    // The vision file's vector of points: a 32-bit count, then x, y
    // (doubles) and the set flag (32 bits) of each point.
    bool write(VFile* file) const;
    bool read(VFile* file);
    void print(const VString& title) const;

private:
    std::vector<VPoint2D> points;
};

// Positive when a, b, c turn counter-clockwise with y up (clockwise on an
// image), 0 when collinear.
double ccw(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c);

}  // namespace HLXVisionLib
