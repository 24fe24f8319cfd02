// VPoint2D: the plane point of the vision library. x grows to the right
// (the image column), y downwards (the row); angles are radians. The set
// flag marks a point that holds a position; it is carried, not enforced:
// arithmetic, comparison and metrics read the coordinates whatever it says.
//
// Flag of a result: binary + and - with a point, the scalar operators and
// unary - give a set point; the compound assignments and the in-place edits
// keep the flag; the copying queries inq_transpose, inq_normalise,
// inq_scale and inq_flip_* copy it; inq_round, inq_floor, the unit normals
// and inq_move_to_basis give a set point.
#pragma once

#include <QPoint>
#include <QPointF>

#include <boost/geometry/geometries/point_xy.hpp>
#include <opencv2/core/types.hpp>

#include <vector>

class ZIntVector;
class ZIntVector2;
class ZRStream;
class ZShortVectorN;
class ZVector2;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VArrayBase;
class VLine2D;
class VEllipse;
class VKeypoint;
class VRect;

class VPoint2D
{
public:
    using boost_point = boost::geometry::model::d2::point_xy<double>;

    VPoint2D() = default;
    VPoint2D(double px, double py) : x(px), y(py), set_flag(true) {}
    VPoint2D(double px, double py, bool set) : x(px), y(py), set_flag(set) {}
    // The two elements of a column vector of exactly two elements; any
    // other array warns and gives an unset (0, 0).
    explicit VPoint2D(const VArray& a);
    explicit VPoint2D(const cv::Point_<int>& p) : VPoint2D(p.x, p.y) {}
    explicit VPoint2D(const cv::Point_<float>& p) : VPoint2D(p.x, p.y) {}
    explicit VPoint2D(const cv::Point_<double>& p) : VPoint2D(p.x, p.y) {}
    explicit VPoint2D(const cv::Vec<double, 2>& v) : VPoint2D(v[0], v[1]) {}
    explicit VPoint2D(const QPointF& p) : VPoint2D(p.x(), p.y()) {}
    explicit VPoint2D(const ZVector2& v);
    explicit VPoint2D(const ZIntVector2& v);
    // From the core library's bottom-up raster coordinates: y = h - y.
    VPoint2D(const ZIntVector2& v, int h);
    VPoint2D(const ZVector2& v, int h);
    // The crossing of the two lines; unset (0, 0) when they are parallel.
    VPoint2D(const VLine2D& a, const VLine2D& b);
    // The keypoint's (or keypoint descriptor's) position, set whatever the
    // keypoint's own flag.
    explicit VPoint2D(const VKeypoint& k);

    QPointF to_qpointf() const { return QPointF(x, y); }
    // Rounded as qRound rounds: halves go up.
    QPoint to_qpoint() const;
    cv::Point_<float> to_cv_point() const;
    // (0, 0) for an unset point.
    cv::Vec<double, 2> to_cv_vec2d() const;
    // (0, 0) for an unset point; else (x, h - y), or (x, y) when h is 0.
    ZVector2 to_zvector2(int h) const;
    // As to_zvector2 with each coordinate truncated toward zero first.
    ZIntVector2 to_z_int_vector2(int h) const;
    boost_point to_boost_point() const { return boost_point(x, y); }

    VPoint2D operator+(const VPoint2D& p) const { return VPoint2D(x + p.x, y + p.y); }
    VPoint2D operator-(const VPoint2D& p) const { return VPoint2D(x - p.x, y - p.y); }
    VPoint2D operator+(double s) const { return VPoint2D(x + s, y + s); }
    VPoint2D operator-(double s) const { return VPoint2D(x - s, y - s); }
    VPoint2D operator*(double s) const { return VPoint2D(x * s, y * s); }
    VPoint2D operator/(double s) const { return VPoint2D(x / s, y / s); }
    VPoint2D operator-() const { return VPoint2D(-x, -y); }
    VPoint2D& operator+=(const VPoint2D& p);
    VPoint2D& operator-=(const VPoint2D& p);
    VPoint2D& operator*=(double s);
    VPoint2D& operator/=(double s);
    // Exact comparison of the coordinates; the flags are ignored.
    bool operator==(const VPoint2D& p) const { return x == p.x && y == p.y; }
    bool operator!=(const VPoint2D& p) const { return !(*this == p); }
    // x first, then y.
    bool operator<(const VPoint2D& p) const;

    bool inq_is_set() const { return set_flag; }
    double inq_length() const;
    double inq_length_squared() const { return x * x + y * y; }
    double inq_dist(const VPoint2D& p) const;
    double inq_square_dist(const VPoint2D& p) const;
    double inq_l1_dist(const VPoint2D& p) const;
    double inq_dot_product(const VPoint2D& p) const { return x * p.x + y * p.y; }
    double inq_angle_to_point(const VPoint2D& p) const;
    // Direction from the origin as a clock hour in [0, 12): (0, -1) is 0,
    // (1, 0) is 3.
    double inq_clock_direction() const;
    // Distance to p strictly below tol.
    bool inq_is_close(const VPoint2D& p, double tol) const;
    bool inq_is_nan() const;
    bool inq_in_rect(const VRect& r) const;
    // 0 inside or on the (turned) rectangle, else the distance to its
    // nearest edge: the value of r.inq_dist(*this).
    double inq_dist_to_rect(const VRect& r) const;
    bool inq_in_ellipse(const VEllipse& e) const;
    // 0 <= x <= columns - 1 and 0 <= y <= rows - 1.
    bool inq_in_image(const VArrayBase& a) const;
    // The point in the rectangle's own frame: corner 1 -> (0, 0), corner 3
    // -> (1, 0), corner 2 -> (0, 1).
    VPoint2D to_rect_coord_system(const VRect& r) const;
    // (u, v) with this = u a + v b (Cramer's rule).
    VPoint2D inq_move_to_basis(const VPoint2D& a, const VPoint2D& b) const;

    void clip(double xmin, double xmax, double ymin, double ymax);
    // Divides by the length when it is above 0.
    void normalise();
    VPoint2D inq_normalise() const;
    // VRound of each coordinate (half away from zero).
    void round();
    VPoint2D inq_round() const;
    VPoint2D inq_floor() const;
    void transpose();
    VPoint2D inq_transpose() const;
    VPoint2D inq_left_unit_normal() const;
    VPoint2D inq_right_unit_normal() const;
    void flip_x(double w) { x = w - x; }
    void flip_y(double h) { y = h - y; }
    void flip_x(const VArrayBase& a);
    void flip_y(const VArrayBase& a);
    VPoint2D inq_flip_x(double w) const;
    VPoint2D inq_flip_x(const VArrayBase& a) const;
    VPoint2D inq_flip_y(double h) const;
    VPoint2D inq_flip_y(const VArrayBase& a) const;
    VPoint2D inq_scale(double sx, double sy) const;
    // Adds a uniform draw in (-r, r) to x, then a second one to y, from
    // this thread's generator; set.
    void jitter_uniform(double r);
    VPoint2D inq_jitter_uniform(double r) const;

    // Float x, float y, bool flag.
    void write_to_stream(ZWStream& stream) const;
    // A failed get leaves the point unset at (0, 0).
    void read_from_stream(ZRStream& stream);

    // --- Point lists --------------------------------------------------------
    // 2 x N: row 0 the x, row 1 the y values.
    static VArray point_vector_to_array(const std::vector<VPoint2D>& points);
    // The columns of a 2 x N array as set points.
    static std::vector<VPoint2D> array_to_point_vector(const VArray& a);
    // 2N x 1: x0, y0, x1, y1, ...
    static VArray point_vector_to_xy_vector(const std::vector<VPoint2D>& points);
    static VArray array_to_xy_vector(const VArray& a);
    static std::vector<VPoint2D> xy_vector_to_point_vector(const VArray& v);
    static VArray xy_vector_to_array(const VArray& v);
    // 2n x M, column k the interleaved list k; the mask (when given) marks
    // the unset points with 1.
    static VArray vector_vector_to_xy_array(const std::vector<std::vector<VPoint2D>>& lists, VArray* mask);
    // Fixed point with eight fractional bits, ceil(v * 256 - 0.5): an exact
    // half rounds down.
    static ZIntVector to_z_int_vector(const std::vector<VPoint2D>& points);
    static ZShortVectorN to_z_short_vector_n(const std::vector<VPoint2D>& points);
    // nx * ny points over an axis-aligned rectangle: the corners, the inner
    // points of the top and bottom edges, then the columns' inner points.
    // nx or ny below 2 warns and gives an empty list.
    static std::vector<VPoint2D> grid_vector(const VRect& r, unsigned int nx, unsigned int ny);
    static std::vector<VPoint2D> from_cv_point_vector(const std::vector<cv::Point_<int>>& points);
    static std::vector<VPoint2D> from_cv_point2f_vector(const std::vector<cv::Point_<float>>& points);
    // The keypoints' positions, set.
    static std::vector<VPoint2D> from_keypoint_vector(const std::vector<VKeypoint>& keypoints);
    // Coordinates truncated toward zero.
    static std::vector<cv::Point_<int>> to_cv_point_vector(const std::vector<VPoint2D>& points);
    static std::vector<cv::Point_<float>> to_cv_point2f_vector(const std::vector<VPoint2D>& points);
    static std::vector<VPoint2D> scale_point_vector(const std::vector<VPoint2D>& points, double s);
    // Set points become (w - x, y); unset points an unset (0, 0).
    static std::vector<VPoint2D> flip_point_vector_x(const std::vector<VPoint2D>& points, double w);
    static unsigned int inq_no_set(const std::vector<VPoint2D>& points);
    // The mean of the set points (NaN when there is none); set.
    static VPoint2D inq_mean(const std::vector<VPoint2D>& points);
    // N x 1: 1 where a[i] and b[i] are both set. A b shorter than a warns
    // and gives an empty array.
    static VArray inq_points_set_mask(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b);
    // 2 x S: the points whose mask element is not 0. A mask with fewer
    // elements than points warns and gives an empty array.
    static VArray point_vector_to_masked_array(const std::vector<VPoint2D>& points, const VArray& mask);

    double x = 0.0;
    double y = 0.0;
    bool set_flag = false;
};

}  // namespace HLXVisionLib
