/*
 * Implements a 2D point of two doubles with a set_flag that marks whether it holds a value, plus
 * conversions between lists of points and numeric arrays. Much of the arithmetic works on x and y
 * without looking at set_flag, so callers test the flag themselves where unset points can occur.
 * List conversions use two layouts: a 2 x N array, stored as all x followed by all y, and a 2N x 1
 * xy vector with x and y interleaved. Several converters drop the flag, and the mask functions
 * carry that information separately.
 */
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <cmath>

namespace HLXVisionLib {

VPoint2D::VPoint2D(const VLine2D& a, const VLine2D& b) : VPoint2D(a.inq_intersection(b)) {}

// Accepts a 2 x 1 column. Any other shape, including a 1 x 2 row, warns and assigns nothing, so
// the point keeps its initial member values.
VPoint2D::VPoint2D(const VArray& a)
{
    if (a.inq_no_elements() == 2 && a.inq_is_column_vector()) {
        x = a.inq_data_ptr()[0];
        y = a.inq_data_ptr()[1];
        set_flag = true;
    } else {
        VWarn("VPoint2D::VPoint2D(array) - array is not a 2x1 vector\n");
    }
}

VPoint2D::VPoint2D(const ZVector2& v) : VPoint2D(v.x, v.y) {}
VPoint2D::VPoint2D(const ZIntVector2& v) : VPoint2D(v.x, v.y) {}
// Measures y from the opposite edge of an image of height h. The cast makes the subtraction happen
// in double, so it cannot overflow int.
VPoint2D::VPoint2D(const ZIntVector2& v, int h) : VPoint2D(v.x, static_cast<double>(h) - v.y) {}
VPoint2D::VPoint2D(const ZVector2& v, int h) : VPoint2D(v.x, static_cast<double>(h) - v.y) {}

namespace {

// qRound of a double: halves round up, also for negative values.
int q_round(double v)
{
    if (v >= 0.0)
        return static_cast<int>(v + 0.5);
    // The cast truncates toward zero, so negatives are first shifted by an integer k that makes v
    // - k positive. For -2.5, k is -3, v - k + 0.5 is 1.0, and the result is 1 - 3 = -2.
    const int k = static_cast<int>(v - 1.0);
    return static_cast<int>(v - k + 0.5) + k;
}

}  // namespace

QPoint VPoint2D::to_qpoint() const
{
    return QPoint(q_round(x), q_round(y));
}

cv::Point_<float> VPoint2D::to_cv_point() const
{
    return cv::Point_<float>(static_cast<float>(x), static_cast<float>(y));
}

cv::Vec<double, 2> VPoint2D::to_cv_vec2d() const
{
    // An unset point becomes the origin here, whereas to_cv_point and to_qpoint convert the stored
    // coordinates without checking the flag.
    if (!set_flag)
        return cv::Vec<double, 2>(0.0, 0.0);
    return cv::Vec<double, 2>(x, y);
}

ZVector2 VPoint2D::to_zvector2(int h) const
{
    if (!set_flag)
        return ZVector2(0.0, 0.0);
    // Zero for h means no flip, so it cannot stand for an image of height zero. An unset point has
    // already returned the origin, which is not flipped.
    return h != 0 ? ZVector2(x, h - y) : ZVector2(x, y);
}

ZIntVector2 VPoint2D::to_z_int_vector2(int h) const
{
    if (!set_flag)
        return ZIntVector2(0, 0);
    // Truncation comes before the flip, which affects the result: y = 2.7 with h = 10 gives 10 - 2
    // = 8, while truncating the flipped 7.3 would give 7.
    const int ix = math_detail::saturating_trunc(x), iy = math_detail::saturating_trunc(y);
    return h != 0 ? ZIntVector2(ix, h - iy) : ZIntVector2(ix, iy);
}

// The compound operators change the coordinates alone: this point's set_flag stays as it was and
// p's flag is not consulted.
VPoint2D& VPoint2D::operator+=(const VPoint2D& p)
{
    x += p.x;
    y += p.y;
    return *this;
}

VPoint2D& VPoint2D::operator-=(const VPoint2D& p)
{
    x -= p.x;
    y -= p.y;
    return *this;
}

VPoint2D& VPoint2D::operator*=(double s)
{
    x *= s;
    y *= s;
    return *this;
}

VPoint2D& VPoint2D::operator/=(double s)
{
    x /= s;
    y /= s;
    return *this;
}

// Orders by x, then y, which lets points be keys of a std::set. The flag takes no part, so a set
// and an unset point with the same coordinates count as equivalent. NaN coordinates must be kept
// out, since they break the strict ordering such containers rely on.
bool VPoint2D::operator<(const VPoint2D& p) const
{
    if (x < p.x)
        return true;
    if (x > p.x)
        return false;
    return y < p.y;
}

double VPoint2D::inq_length() const
{
    return std::sqrt(x * x + y * y);
}

double VPoint2D::inq_dist(const VPoint2D& p) const
{
    return std::sqrt(inq_square_dist(p));
}

double VPoint2D::inq_square_dist(const VPoint2D& p) const
{
    const double dx = x - p.x, dy = y - p.y;
    return dx * dx + dy * dy;
}

double VPoint2D::inq_l1_dist(const VPoint2D& p) const
{
    return std::fabs(x - p.x) + std::fabs(y - p.y);
}

// Direction from this point towards p in radians, between -pi and pi, measured from the positive x
// axis towards positive y.
double VPoint2D::inq_angle_to_point(const VPoint2D& p) const
{
    return std::atan2(p.y - y, p.x - x);
}

double VPoint2D::inq_clock_direction() const
{
    // One hour is pi / 6 radians, and the offset of 3 puts the positive x axis at three o'clock.
    // With y pointing down, (0, 1) gives 3 + 3 = 6 and (0, -1) gives -3 + 3 = 0. The sum can fall
    // to nearly -3, so (-1, -1) first gives -1.5 and then wraps to 10.5.
    double h = std::atan2(y, x) * 6.0 / M_PI + 3.0;
    if (h < 0.0)
        h += 12.0;
    return h;
}

bool VPoint2D::inq_is_close(const VPoint2D& p, double tol) const
{
    // The comparison is strict, so a tolerance of zero rejects even identical points, and a NaN
    // coordinate gives false.
    return inq_dist(p) < tol;
}

bool VPoint2D::inq_is_nan() const
{
    return std::isnan(x) || std::isnan(y);
}

double VPoint2D::inq_dist_to_rect(const VRect& r) const
{
    return r.inq_dist(*this);
}

bool VPoint2D::inq_in_rect(const VRect& r) const
{
    return r.inq_contains_point(*this);
}

bool VPoint2D::inq_in_ellipse(const VEllipse& e) const
{
    return e.inq_contains_point(*this);
}

bool VPoint2D::inq_in_image(const VArrayBase& a) const
{
    // The counts become signed before 1 is subtracted. With an empty array the upper bound is then
    // -1 and nothing is inside, where an unsigned count would wrap to a huge value.
    const int cols = static_cast<int>(a.inq_no_cols()), rows = static_cast<int>(a.inq_no_rows());
    return x >= 0 && x <= cols - 1 && y >= 0 && y <= rows - 1;
}

// Expresses the point as u along corner 1 to corner 3 and v along corner 1 to corner 2, in units
// of those sides. Corner 1 maps to (0, 0), corner 3 to (1, 0) and corner 2 to (0, 1). The
// rectangle needs a non-zero width and height, or the matrix has no inverse.
VPoint2D VPoint2D::to_rect_coord_system(const VRect& r) const
{
    const VPoint2D c1 = r.inq_corner1(), c2 = r.inq_corner2(), c3 = r.inq_corner3();
    const VPoint2D e1 = c3 - c1, e2 = c2 - c1;
    // Row by row, so the two side vectors form the columns of M and M * (u, v) gives the offset
    // from corner 1.
    double m[4] = {e1.x, e2.x, e1.y, e2.y};
    VArray M(2, 2, m);
    M.invert();
    const VPoint2D d = *this - c1;
    double v[2] = {d.x, d.y};
    return VPoint2D(M * VArray(2, 1, v));
}

// Solves u * a + v * b = this point by Cramer's rule and returns (u, v). For a = (2, 0), b = (0,
// 4) and the point (6, 8), d is 8, u is 24 / 8 = 3 and v is 16 / 8 = 2. The basis vectors must not
// be parallel, as d is then zero.
VPoint2D VPoint2D::inq_move_to_basis(const VPoint2D& a, const VPoint2D& b) const
{
    const double d = a.x * b.y - a.y * b.x;
    return VPoint2D((x * b.y - y * b.x) / d, (a.x * y - a.y * x) / d);
}

void VPoint2D::clip(double xmin, double xmax, double ymin, double ymax)
{
    x = VClipDouble(x, xmin, xmax);
    y = VClipDouble(y, ymin, ymax);
}

void VPoint2D::normalise()
{
    const double l = inq_length();
    // A zero vector has no direction and stays as it is, which also avoids dividing by zero. The
    // unit normals below therefore come out as zero vectors for it.
    if (l > 0) {
        x /= l;
        y /= l;
    }
}

VPoint2D VPoint2D::inq_normalise() const
{
    VPoint2D p = *this;
    p.normalise();
    return p;
}

void VPoint2D::round()
{
    x = VRound(x);
    y = VRound(y);
}

VPoint2D VPoint2D::inq_round() const
{
    return VPoint2D(VRound(x), VRound(y));
}

VPoint2D VPoint2D::inq_floor() const
{
    return VPoint2D(VFloor(x), VFloor(y));
}

void VPoint2D::transpose()
{
    std::swap(x, y);
}

VPoint2D VPoint2D::inq_transpose() const
{
    // The flag is passed on explicitly, so an unset point stays unset after the swap.
    return VPoint2D(y, x, set_flag);
}

VPoint2D VPoint2D::inq_left_unit_normal() const
{
    const VPoint2D n = inq_normalise();
    // Left is meant as seen with y pointing down: the direction (1, 0) gives (0, -1), which is up
    // on the screen.
    return VPoint2D(n.y, -n.x);
}

VPoint2D VPoint2D::inq_right_unit_normal() const
{
    const VPoint2D n = inq_normalise();
    return VPoint2D(-n.y, n.x);
}

void VPoint2D::flip_x(const VArrayBase& a)
{
    // Passes the full column count as the width, not the index of the last column.
    flip_x(static_cast<double>(a.inq_no_cols()));
}

void VPoint2D::flip_y(const VArrayBase& a)
{
    flip_y(static_cast<double>(a.inq_no_rows()));
}

VPoint2D VPoint2D::inq_flip_x(double w) const
{
    VPoint2D p = *this;
    p.flip_x(w);
    return p;
}

VPoint2D VPoint2D::inq_flip_x(const VArrayBase& a) const
{
    return inq_flip_x(static_cast<double>(a.inq_no_cols()));
}

VPoint2D VPoint2D::inq_flip_y(double h) const
{
    VPoint2D p = *this;
    p.flip_y(h);
    return p;
}

VPoint2D VPoint2D::inq_flip_y(const VArrayBase& a) const
{
    return inq_flip_y(static_cast<double>(a.inq_no_rows()));
}

VPoint2D VPoint2D::inq_scale(double sx, double sy) const
{
    return VPoint2D(x * sx, y * sy, set_flag);
}

void VPoint2D::jitter_uniform(double r)
{
    // The two offsets are independent, so the result lies in a square of half-width r, not a disc.
    // Drawing them in separate statements fixes the order, x before y, which keeps a seeded random
    // sequence repeatable; the evaluation order of function arguments is unspecified.
    const double dx = VRandUniform(-r, r);
    const double dy = VRandUniform(-r, r);
    *this = VPoint2D(x + dx, y + dy);
}

VPoint2D VPoint2D::inq_jitter_uniform(double r) const
{
    VPoint2D p = *this;
    p.jitter_uniform(r);
    return p;
}

// Coordinates are stored as floats, so a round trip keeps about seven significant digits: 16777217
// comes back as 16777216. The order x, y, flag must match read_from_stream.
void VPoint2D::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<float>(x));
    stream.put(static_cast<float>(y));
    stream.put(set_flag);
}

void VPoint2D::read_from_stream(ZRStream& stream)
{
    // Reading goes into locals first, so a stream that ends early leaves a default point instead
    // of a mixture of old and new values.
    float fx = 0.0f, fy = 0.0f;
    bool flag = false;
    if (!stream.get(&fx) || !stream.get(&fy) || !stream.get(&flag)) {
        *this = VPoint2D();
        return;
    }
    x = fx;
    y = fy;
    set_flag = flag;
}

// --- Point lists ---------------------------------------------------------------

VArray VPoint2D::point_vector_to_array(const std::vector<VPoint2D>& points)
{
    VArray a;
    if (points.empty())
        return a;
    const unsigned int n = static_cast<unsigned int>(points.size());
    // The points (1, 2) and (3, 4) are stored as 1 3 2 4: the y row starts at offset n. An empty
    // list has already returned a default array.
    a.create(2, n, 1);
    double* d = a.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        d[i] = points[i].x;
        d[n + i] = points[i].y;
    }
    return a;
}

std::vector<VPoint2D> VPoint2D::array_to_point_vector(const VArray& a)
{
    std::vector<VPoint2D> points;
    if (a.inq_no_rows() != 2 || a.inq_no_dims() > 2) {
        VWarn("VPoint2D::array_to_point_vector -- the array must be 2 x N\n");
        return points;
    }
    const unsigned int n = a.inq_no_cols();
    const double* d = a.inq_data_ptr();
    points.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        points.emplace_back(d[i], d[n + i]);
    return points;
}

VArray VPoint2D::point_vector_to_xy_vector(const std::vector<VPoint2D>& points)
{
    VArray v;
    if (points.empty())
        return v;
    v.create(static_cast<unsigned int>(2 * points.size()), 1, 1);
    double* d = v.inq_data_ptr();
    for (size_t i = 0; i < points.size(); ++i) {
        d[2 * i] = points[i].x;
        d[2 * i + 1] = points[i].y;
    }
    return v;
}

VArray VPoint2D::array_to_xy_vector(const VArray& a)
{
    VArray t(a);
    // The storage 1 3 2 4 becomes 1 2 3 4 once transposed to N x 2, and the reshape then merely
    // relabels it as one column. Reshaping without the transpose would leave all x ahead of all y.
    t.transpose();
    t.reshape(t.inq_no_elements(), 1, 1, 1, 1);
    return t;
}

std::vector<VPoint2D> VPoint2D::xy_vector_to_point_vector(const VArray& v)
{
    std::vector<VPoint2D> points;
    // An odd last row has no partner and is dropped: 5 rows give 2 points.
    const unsigned int n = v.inq_no_rows() / 2;
    const double* d = v.inq_data_ptr();
    // Only what the array holds is read, whatever its shape.
    const unsigned int held = v.inq_no_elements() / 2;
    for (unsigned int i = 0; i < n && i < held; ++i)
        points.emplace_back(d[2 * i], d[2 * i + 1]);
    return points;
}

VArray VPoint2D::xy_vector_to_array(const VArray& v)
{
    // Reverses array_to_xy_vector: each x, y pair becomes a row of an N x 2 array, which is then
    // transposed. The number of rows must be even.
    VArray t(v);
    t.reshape(v.inq_no_rows() / 2, 2, 1, 1, 1);
    t.transpose();
    return t;
}

// Each list becomes one column of interleaved x and y, so the lists must have equal length. Result
// and mask are cleared up front, so a length mismatch leaves both empty.
VArray VPoint2D::vector_vector_to_xy_array(const std::vector<std::vector<VPoint2D>>& lists, VArray* mask)
{
    VArray result;
    result.clear();
    if (mask)
        mask->clear();
    if (lists.empty())
        return result;
    const size_t n = lists[0].size();
    for (const auto& l : lists)
        if (l.size() != n) {
            VWarn("VPoint2D::vector_vector_to_xy_array -- all vectors must be same size");
            return result;
        }
    const unsigned int rows = static_cast<unsigned int>(2 * n), m = static_cast<unsigned int>(lists.size());
    result.zeros(rows, m, 1);
    if (mask)
        mask->zeros(rows, m, 1);
    for (unsigned int k = 0; k < m; ++k)
        for (size_t j = 0; j < n; ++j) {
            const VPoint2D& p = lists[k][j];
            *result.inq_data_ptr(static_cast<unsigned int>(2 * j), k) = p.x;
            *result.inq_data_ptr(static_cast<unsigned int>(2 * j + 1), k) = p.y;
            if (mask) {
                // Here 1 marks an unset point, the opposite of inq_points_set_mask, where 1 means
                // set. Both rows of the point get the same value.
                const double missing = p.set_flag ? 0.0 : 1.0;
                *mask->inq_data_ptr(static_cast<unsigned int>(2 * j), k) = missing;
                *mask->inq_data_ptr(static_cast<unsigned int>(2 * j + 1), k) = missing;
            }
        }
    return result;
}

namespace {

int fixed_point_8(double v)
{
    // Converts to units of 1/256, rounding to the nearest with halves going down: 1.5 gives
    // ceil(383.5) = 384, and 1/512 gives ceil(0) = 0.
    return VCeil(v * 256.0 - 0.5);
}

}  // namespace

ZIntVector VPoint2D::to_z_int_vector(const std::vector<VPoint2D>& points)
{
    std::vector<int> v;
    v.reserve(2 * points.size());
    for (const VPoint2D& p : points) {
        v.push_back(fixed_point_8(p.x));
        v.push_back(fixed_point_8(p.y));
    }
    return ZIntVector(static_cast<int>(v.size()), v.data());
}

ZShortVectorN VPoint2D::to_z_short_vector_n(const std::vector<VPoint2D>& points)
{
    std::vector<short> v;
    v.reserve(2 * points.size());
    for (const VPoint2D& p : points) {
        // With 8 fractional bits a 16-bit value covers -128 up to just under 128, so coordinates
        // must stay within that range. to_z_int_vector has room for larger ones.
        v.push_back(static_cast<short>(fixed_point_8(p.x)));
        v.push_back(static_cast<short>(fixed_point_8(p.y)));
    }
    return ZShortVectorN(static_cast<int>(v.size()), v.data());
}

std::vector<VPoint2D> VPoint2D::grid_vector(const VRect& r, unsigned int nx, unsigned int ny)
{
    std::vector<VPoint2D> points;
    if (nx < 2 || ny < 2) {
        VWarn("VPoint2D::grid_vector -- nx and ny must be at least 2\n");
        return points;
    }
    if (r.angle != 0)
        VWarn("VPoint2D::grid_vector -- rectangle must be aligned.  Results probably nonsense\n");
    // A rotated rectangle still produces a grid after the warning, but one laid out as if its
    // angle were zero.
    VRect a = r;
    a.angle = 0;
    const VPoint2D c1 = a.inq_corner1();
    const double w = a.width, h = a.height;
    points.reserve(static_cast<size_t>(nx) * ny);
    // The corners go first, in order around the rectangle, because a VMesh built from a point list
    // takes its first four points as the corners of its region.
    points.push_back(c1);
    points.push_back(a.inq_corner3());
    points.push_back(a.inq_corner4());
    points.push_back(a.inq_corner2());
    // Fills the two horizontal sides without their corners. The next loop adds the rows between
    // them, including both vertical sides, so no grid position appears twice. A 3 x 3 grid gets 4
    // + 2 + 3 = 9 points, the reserved size.
    for (unsigned int i = 1; i + 1 < nx; ++i) {
        const double px = c1.x + w * i / (nx - 1);
        points.emplace_back(px, c1.y);
        points.emplace_back(px, c1.y + h);
    }
    for (unsigned int i = 0; i < nx; ++i)
        for (unsigned int j = 1; j + 1 < ny; ++j)
            points.emplace_back(c1.x + i * w / (nx - 1), c1.y + j * h / (ny - 1));
    return points;
}

std::vector<VPoint2D> VPoint2D::from_cv_point_vector(const std::vector<cv::Point_<int>>& points)
{
    return std::vector<VPoint2D>(points.begin(), points.end());
}

std::vector<VPoint2D> VPoint2D::from_cv_point2f_vector(const std::vector<cv::Point_<float>>& points)
{
    return std::vector<VPoint2D>(points.begin(), points.end());
}

VPoint2D::VPoint2D(const VKeypoint& k) : x(k.x), y(k.y), set_flag(true) {}

std::vector<VPoint2D> VPoint2D::from_keypoint_vector(const std::vector<VKeypoint>& keypoints)
{
    std::vector<VPoint2D> out;
    out.reserve(keypoints.size());
    for (const VKeypoint& k : keypoints)
        out.emplace_back(k.x, k.y);
    return out;
}

std::vector<cv::Point_<int>> VPoint2D::to_cv_point_vector(const std::vector<VPoint2D>& points)
{
    std::vector<cv::Point_<int>> out;
    out.reserve(points.size());
    // Coordinates are cut to integers, not rounded: 2.9 becomes 2 here but 3 in to_qpoint.
    for (const VPoint2D& p : points)
        out.emplace_back(math_detail::saturating_trunc(p.x), math_detail::saturating_trunc(p.y));
    return out;
}

std::vector<cv::Point_<float>> VPoint2D::to_cv_point2f_vector(const std::vector<VPoint2D>& points)
{
    std::vector<cv::Point_<float>> out;
    out.reserve(points.size());
    for (const VPoint2D& p : points)
        out.push_back(p.to_cv_point());
    return out;
}

std::vector<VPoint2D> VPoint2D::scale_point_vector(const std::vector<VPoint2D>& points, double s)
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    for (const VPoint2D& p : points)
        out.push_back(p * s);
    return out;
}

std::vector<VPoint2D> VPoint2D::flip_point_vector_x(const std::vector<VPoint2D>& points, double w)
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    // Unset points remain in the list as unset ones, so indices still match the input.
    for (const VPoint2D& p : points)
        out.push_back(p.set_flag ? VPoint2D(w - p.x, p.y) : VPoint2D());
    return out;
}

unsigned int VPoint2D::inq_no_set(const std::vector<VPoint2D>& points)
{
    unsigned int n = 0;
    for (const VPoint2D& p : points)
        if (p.set_flag)
            ++n;
    return n;
}

VPoint2D VPoint2D::inq_mean(const std::vector<VPoint2D>& points)
{
    double sx = 0, sy = 0;
    unsigned int n = 0;
    for (const VPoint2D& p : points)
        if (p.set_flag) {
            sx += p.x;
            sy += p.y;
            ++n;
        }
    // Without a set point there is no mean. The NaN result can be recognised with inq_is_nan.
    if (n == 0)
        return VPoint2D(std::nan(""), std::nan(""));
    return VPoint2D(sx / n, sy / n);
}

VArray VPoint2D::inq_points_set_mask(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b)
{
    VArray mask;
    // The second list may be longer, in which case its extra points are ignored. A shorter one
    // would be read past its end.
    if (b.size() < a.size()) {
        VWarn("VPoint2D::inq_points_set_mask -- the second list is shorter than the first\n");
        mask.clear();
        return mask;
    }
    if (a.empty())
        return mask;
    mask.create(static_cast<unsigned int>(a.size()), 1, 1);
    for (size_t i = 0; i < a.size(); ++i)
        mask.inq_data_ptr()[i] = a[i].set_flag && b[i].set_flag ? 1.0 : 0.0;
    return mask;
}

VArray VPoint2D::point_vector_to_masked_array(const std::vector<VPoint2D>& points, const VArray& mask)
{
    VArray out;
    if (mask.inq_no_elements() < points.size()) {
        VWarn("VPoint2D::point_vector_to_masked_array -- the mask is shorter than the list\n");
        out.clear();
        return out;
    }
    const double* m = mask.inq_data_ptr();
    // The selected points are counted first because the y row starts at offset s. Points (1, 2),
    // (3, 4), (5, 6) with mask 1 0 1 give s = 2 and the storage 1 5 2 6. Selection depends on the
    // mask alone, not on set_flag.
    unsigned int s = 0;
    for (size_t i = 0; i < points.size(); ++i)
        if (m[i] != 0)
            ++s;
    if (s == 0)
        return out;
    out.create(2, s, 1);
    double* d = out.inq_data_ptr();
    unsigned int k = 0;
    for (size_t i = 0; i < points.size(); ++i)
        if (m[i] != 0) {
            d[k] = points[i].x;
            d[s + k] = points[i].y;
            ++k;
        }
    return out;
}

}  // namespace HLXVisionLib
