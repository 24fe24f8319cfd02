/*
 * Builds, edits, combines and converts an ordered list of plane points held in one std::vector of
 * VPoint2D. The constructors flatten contours, rectangles, keypoints, arrays and core-library
 * vectors into that list, and the conversions lead back out to arrays or to bottom-up coordinates.
 * A point's index ties it to its mask entry or to its partner in another vector, so unset points
 * are carried along in the arithmetic instead of being dropped. Several copying queries duplicate
 * the vector and run the in-place member on the copy, so changing the in-place one changes both.
 * Vectors of unequal length give an empty result in some operations and use the common prefix in
 * others.
 */
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// The smallest record of a point in the stream: two floats and a flag byte.
constexpr long long point_record_bytes = 9;
// Caps the count when the stream cannot tell how much is left: 67,108,864 points, about 1.5 GiB in
// memory at 24 bytes a point.
constexpr long long max_stream_points = 1LL << 26;

}  // namespace

VPoint2DVec::VPoint2DVec(const VPoint2D& p1) : points{p1} {}
VPoint2DVec::VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2) : points{p1, p2} {}
VPoint2DVec::VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3) : points{p1, p2, p3} {}
VPoint2DVec::VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4)
    : points{p1, p2, p3, p4}
{
}
VPoint2DVec::VPoint2DVec(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4,
                         const VPoint2D& p5)
    : points{p1, p2, p3, p4, p5}
{
}

VPoint2DVec::VPoint2DVec(int n)
{
    if (n > 0)
        points.resize(static_cast<size_t>(n));
}

VPoint2DVec::VPoint2DVec(const VContour& c) : points(*c.inq_points().inq_p_points()) {}

// Joins the contours' points in order; where one contour ends and the next begins is not recorded.
VPoint2DVec::VPoint2DVec(const std::vector<VContour>& contours)
{
    for (const VContour& c : contours)
        points.insert(points.end(), c.inq_points().inq_p_points()->begin(), c.inq_points().inq_p_points()->end());
}

VPoint2DVec::VPoint2DVec(const VContourVec& contours) : VPoint2DVec(contours.inq_vec()) {}

VPoint2DVec::VPoint2DVec(const std::vector<VPoint2DVec>& vectors)
{
    for (const VPoint2DVec& v : vectors)
        points.insert(points.end(), v.points.begin(), v.points.end());
}

VPoint2DVec::VPoint2DVec(const VRect& r) : points(r.inq_corners()) {}

VPoint2DVec::VPoint2DVec(const std::vector<VKeypoint>& keypoints) : points(VPoint2D::from_keypoint_vector(keypoints)) {}

// The values are copied, and the caller's buffer must hold 2n doubles. The index is widened to
// size_t before doubling so that 2 * i cannot wrap in 32 bits.
VPoint2DVec::VPoint2DVec(const double* values, unsigned int n)
{
    points.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        points.emplace_back(values[2 * static_cast<size_t>(i)], values[2 * static_cast<size_t>(i) + 1]);
}

VPoint2DVec::VPoint2DVec(const VArray& a)
{
    const unsigned int count = a.inq_no_elements();
    const double* d = a.inq_data_ptr();
    // The vector reading is tried first, so a 2 x 1 array is one point. A vector of odd length
    // falls through to the 2 x N test, where 1 x 3 and 3 x 1 both fail and end at the warning.
    if (a.inq_is_vector() && count % 2 == 0) {
        for (unsigned int i = 0; i < count / 2; ++i)
            points.emplace_back(d[2 * i], d[2 * i + 1]);
        return;
    }
    // Rows lie one after the other in the data, so with n columns the y of point i is n elements
    // after its x: for 2 x 3, point 1 is (d[1], d[4]).
    if (a.inq_no_rows() == 2 && a.inq_no_layers() == 1) {
        const unsigned int n = a.inq_no_cols();
        for (unsigned int i = 0; i < n; ++i)
            points.emplace_back(d[i], d[n + i]);
        return;
    }
    VWarn("VPoint2DVec::VPoint2DVec (VArray) -- needs 2 x N array or vector \n");
}

VPoint2DVec::VPoint2DVec(const ZVector& v, int height)
{
    const int len = v.inq_size();
    if (len < 2 || len % 2 != 0)
        return;
    for (int i = 0; i < len / 2; ++i) {
        // A height of 0 means the input is already top-down and y is taken as it is; with height
        // 100 a y of 30 becomes 70.
        const double y = v[2 * i + 1];
        points.emplace_back(v[2 * i], height != 0 ? height - y : y);
    }
}

VPoint2DVec::VPoint2DVec(const ZVector& v, const ZShortVectorN& mask, int height)
{
    const int len = v.inq_size();
    // The length test comes before any access, so a mismatch gives an empty vector and the loop
    // below stays within both arrays.
    if (len % 2 != 0 || len != 2 * mask.inq_size())
        return;
    for (int i = 0; i < mask.inq_size(); ++i) {
        // Skipped entries leave no placeholder: mask 1, 0, 1 gives two points, taken from pairs 0
        // and 2, so result indices no longer match mask indices.
        if (mask[i] != 1)
            continue;
        const double y = v[2 * i + 1];
        points.emplace_back(v[2 * i], height != 0 ? height - y : y);
    }
}

VPoint2DVec::VPoint2DVec(const std::vector<ZVector2>& v, int height)
{
    points.reserve(v.size());
    // The flip has no exception for height 0 here, unlike in the ZVector constructors: a y of 30
    // then becomes -30.
    for (const ZVector2& z : v)
        points.emplace_back(z.x, height - z.y);
}

// The points are set and lie at the origin, whereas unset_point_vec gives the same coordinates
// with the flag off.
VPoint2DVec VPoint2DVec::zeros_point_vec(int n)
{
    VPoint2DVec out;
    out.zeros(n);
    return out;
}

VPoint2DVec VPoint2DVec::unset_point_vec(int n)
{
    return VPoint2DVec(n);
}

// --- Access ----------------------------------------------------------------------

unsigned int VPoint2DVec::inq_no_valid_points() const
{
    return VPoint2D::inq_no_set(points);
}

// True for an empty vector, so a caller that needs at least one point must check the count as
// well.
bool VPoint2DVec::inq_all_points_set() const
{
    return std::all_of(points.begin(), points.end(), [](const VPoint2D& p) { return p.inq_is_set(); });
}

// Looks at unset points too; a NaN in a placeholder is reported.
bool VPoint2DVec::inq_nan() const
{
    return std::any_of(points.begin(), points.end(), [](const VPoint2D& p) { return p.inq_is_nan(); });
}

VPoint2DVec VPoint2DVec::inq(unsigned int a, unsigned int b) const
{
    VPoint2DVec out;
    if (a >= points.size() || b >= points.size()) {
        VWarn("VPoint2DVec::inq() -- arguments are invalid\n");
        return out;
    }
    if (a <= b) {
        out.points.assign(points.begin() + a, points.begin() + b + 1);
    } else {
        // The test compares before it decrements, so the unsigned index can run down to 0 without
        // wrapping into the body: a = 3, b = 1 gives points 3, 2, 1, and b = 0 still includes
        // point 0.
        for (unsigned int i = a + 1; i-- > b;)
            out.points.push_back(points[i]);
    }
    return out;
}

// Entries above 0 select, fractions included, and the order is kept. Only the common length is
// looked at: points beyond a short mask are left out and surplus mask entries are ignored.
VPoint2DVec VPoint2DVec::inq(const VArray& mask) const
{
    VPoint2DVec out;
    const unsigned int n = std::min<unsigned int>(mask.inq_no_elements(), inq_no_points());
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq_data_ptr()[i] > 0)
            out.points.push_back(points[i]);
    return out;
}

VPoint2DVec VPoint2DVec::inq(const VArrayInt& mask) const
{
    VPoint2DVec out;
    const unsigned int n = std::min<unsigned int>(mask.inq_no_elements(), inq_no_points());
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq_data_ptr()[i] > 0)
            out.points.push_back(points[i]);
    return out;
}

// Indices may repeat and come in any order, and the result follows their order. They are not
// checked, so each must lie in 0 to inq_no_points() - 1.
VPoint2DVec VPoint2DVec::inq(const std::vector<int>& indices) const
{
    VPoint2DVec out;
    out.points.reserve(indices.size());
    for (int i : indices)
        out.points.push_back(points[static_cast<size_t>(i)]);
    return out;
}

VPoint2DVec VPoint2DVec::inq_by_indices(const VArrayInt& indices) const
{
    VPoint2DVec out;
    for (unsigned int k = 0; k < indices.inq_no_elements(); ++k)
        out.points.push_back(points[static_cast<size_t>(indices.inq_data_ptr()[k])]);
    return out;
}

// Replaces an existing point and does not grow the vector; an index equal to the size is refused.
bool VPoint2DVec::set(unsigned int i, const VPoint2D& p)
{
    if (i >= points.size()) {
        VWarn("VPoint2DVec::set -- index out of range\n");
        return false;
    }
    points[i] = p;
    return true;
}

bool VPoint2DVec::set(const std::vector<VPoint2D>& p)
{
    points = p;
    return true;
}

// The reverse of inq(mask): src is packed, its points going in turn to the selected places. Mask
// 0, 1, 1 puts src 0 at index 1 and src 1 at index 2. src needs a point for each entry above 0,
// and the selected indices must exist here.
void VPoint2DVec::set(const VPoint2DVec& src, const VArray& mask)
{
    unsigned int next = 0;
    for (unsigned int i = 0; i < mask.inq_no_elements(); ++i)
        if (mask.inq_data_ptr()[i] > 0)
            points[i] = src.points[next++];
}

// Element k of src goes to the place named by index k. When an index repeats, the later element
// wins. Indices must be in range, and src needs at least as many points as there are indices.
void VPoint2DVec::set_by_indices(const VPoint2DVec& src, const VArrayInt& indices)
{
    for (unsigned int k = 0; k < indices.inq_no_elements(); ++k)
        points[static_cast<size_t>(indices.inq_data_ptr()[k])] = src.points[k];
}

void VPoint2DVec::push_front(const VPoint2D& p)
{
    points.insert(points.begin(), p);
}

// pos may run from 0 to the size, where it appends; later points move up by one, so indices held
// elsewhere shift.
void VPoint2DVec::insert(int pos, const VPoint2D& p)
{
    points.insert(points.begin() + pos, p);
}

void VPoint2DVec::erase(int pos)
{
    points.erase(points.begin() + pos);
}

void VPoint2DVec::resize(int n)
{
    points.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

void VPoint2DVec::zeros(int n)
{
    resize(n);
    // resize keeps the old points and adds unset ones, so the fill is what puts every point at the
    // origin with its flag set.
    std::fill(points.begin(), points.end(), VPoint2D(0.0, 0.0));
}

void VPoint2DVec::mask(const VArrayInt& m)
{
    // Runs from the end so that an erase moves only points already examined; going forwards, the
    // remaining mask entries would no longer line up with their points. The mask may not have more
    // entries than there are points.
    for (unsigned int i = m.inq_no_elements(); i-- > 0;)
        if (m.inq_data_ptr()[i] < 1)
            points.erase(points.begin() + i);
}

// The test is exact, so a point at (1e-12, 0) stays set. A real measurement at the origin is unset
// as well.
void VPoint2DVec::unset_points_at_origin()
{
    for (VPoint2D& p : points)
        if (p.x == 0 && p.y == 0)
            p.set_flag = false;
}

void VPoint2DVec::reverse()
{
    std::reverse(points.begin(), points.end());
}

void VPoint2DVec::remove_duplicates()
{
    // A point is dropped when an equal one follows it, so A, B, A, C becomes B, A, C, where unique
    // gives A, B, C. The flags play no part in the comparison, and a point with a NaN coordinate
    // equals nothing and is kept. The time grows with the square of the count.
    std::vector<VPoint2D> kept;
    for (size_t i = 0; i < points.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < points.size() && !later; ++j)
            later = points[j] == points[i];
        if (!later)
            kept.push_back(points[i]);
    }
    points.swap(kept);
}

void VPoint2DVec::unique()
{
    // The size is read afresh in each round because the erase shortens the vector. Points up to i
    // are already distinct, so only those after it are searched.
    for (size_t i = 0; i < points.size(); ++i) {
        const VPoint2D p = points[i];
        points.erase(std::remove_if(points.begin() + static_cast<std::ptrdiff_t>(i) + 1, points.end(),
                                    [&](const VPoint2D& q) { return q == p; }),
                     points.end());
    }
}

void VPoint2DVec::delete_points_in_rect(const VRect& r)
{
    // remove_if closes the gaps in one pass and keeps the order of the survivors; the erase then
    // cuts off the leftover tail.
    points.erase(std::remove_if(points.begin(), points.end(), [&](const VPoint2D& p) { return p.inq_in_rect(r); }),
                 points.end());
}

void VPoint2DVec::delete_points_in_rects(const std::vector<VRect>& rects)
{
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const VPoint2D& p) {
                                    // One rectangle containing the point is enough; an empty list
                                    // of rectangles deletes nothing.
                                    return std::any_of(rects.begin(), rects.end(),
                                                       [&](const VRect& r) { return p.inq_in_rect(r); });
                                }),
                 points.end());
}

VPoint2DVec VPoint2DVec::inq_delete_points_in_rect(const VRect& r) const
{
    VPoint2DVec out(*this);
    out.delete_points_in_rect(r);
    return out;
}

VPoint2DVec VPoint2DVec::inq_delete_points_in_rects(const std::vector<VRect>& rects) const
{
    VPoint2DVec out(*this);
    out.delete_points_in_rects(rects);
    return out;
}

bool VPoint2DVec::operator==(const VPoint2DVec& o) const
{
    return points == o.points;
}

// --- Conversions ---------------------------------------------------------------

VArray VPoint2DVec::inq_x_values() const
{
    VArray out(inq_no_points(), 1);
    for (unsigned int i = 0; i < inq_no_points(); ++i)
        out.inq_data_ptr()[i] = points[i].x;
    return out;
}

VArray VPoint2DVec::inq_y_values() const
{
    VArray out(inq_no_points(), 1);
    for (unsigned int i = 0; i < inq_no_points(); ++i)
        out.inq_data_ptr()[i] = points[i].y;
    return out;
}

// Interleaved layout 2N x 1, the one the VArray constructor reads back. The flags are not stored,
// so points read back are all set.
VArray VPoint2DVec::to_xy_vector() const
{
    VArray out(2 * inq_no_points(), 1);
    for (unsigned int i = 0; i < inq_no_points(); ++i) {
        out.inq_data_ptr()[2 * i] = points[i].x;
        out.inq_data_ptr()[2 * i + 1] = points[i].y;
    }
    return out;
}

ZVector VPoint2DVec::to_xy_zvector(int height) const
{
    ZVector out(2 * static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        out[static_cast<int>(2 * i)] = points[i].x;
        // Flipped for a height of 0 too, which negates y, and unset points are written from their
        // coordinates like the others.
        out[static_cast<int>(2 * i + 1)] = height - points[i].y;
    }
    return out;
}

// Unset points keep their slot, so element i of the result belongs to point i.
ZVector2* VPoint2DVec::to_new_zvector2(int height) const
{
    ZVector2* out = new ZVector2[points.size()];
    for (size_t i = 0; i < points.size(); ++i)
        out[i] = points[i].to_zvector2(height);
    return out;
}

std::vector<ZIntVector2> VPoint2DVec::to_vector_zintvector2(int height) const
{
    std::vector<ZIntVector2> out;
    out.reserve(points.size());
    for (const VPoint2D& p : points)
        out.push_back(p.to_z_int_vector2(height));
    return out;
}

// Repeats each flag k times so that the mask lines up with k values per point. With k = 2 it
// matches to_xy_vector: a set and an unset point give 1, 1, 0, 0. A k of 0 or below gives an array
// without elements.
VArray VPoint2DVec::inq_points_set_mask(int k) const
{
    const unsigned int kk = k > 0 ? static_cast<unsigned int>(k) : 0;
    VArray out(kk * inq_no_points(), 1);
    for (unsigned int i = 0; i < inq_no_points(); ++i)
        for (unsigned int j = 0; j < kk; ++j)
            out.inq_data_ptr()[kk * i + j] = points[i].inq_is_set() ? 1.0 : 0.0;
    return out;
}

// --- Arithmetic -------------------------------------------------------------------

VPoint2DVec VPoint2DVec::operator+(const VPoint2DVec& o) const
{
    VPoint2DVec out(*this);
    out.points.insert(out.points.end(), o.points.begin(), o.points.end());
    return out;
}

VPoint2DVec VPoint2DVec::operator+=(const VPoint2DVec& o)
{
    points.insert(points.end(), o.points.begin(), o.points.end());
    return *this;
}

VPoint2DVec VPoint2DVec::inq_add(const VPoint2DVec& o) const
{
    if (o.points.size() != points.size()) {
        VWarn("VPoint2DVec::inq_add: Attempted to add VPoint2DVec of unequal length");
        return VPoint2DVec();
    }
    VPoint2DVec out(*this);
    // The compound addition keeps this vector's flags, so an unset point stays unset whatever the
    // other's flag is.
    for (size_t i = 0; i < points.size(); ++i)
        out.points[i] += o.points[i];
    return out;
}

void VPoint2DVec::add(const VPoint2DVec& o)
{
    if (o.points.size() != points.size())
        VWarn("VPoint2DVec::add: Attempted to add VPoint2DVec of unequal length");
    // The pairs both vectors hold; the other's extra points are ignored.
    const size_t n = std::min(points.size(), o.points.size());
    for (size_t i = 0; i < n; ++i)
        points[i] += o.points[i];
}

// Subtracts element by element, so it does not undo the concatenating operator+. Unequal lengths
// give an empty vector, while operator-= works on the common prefix.
VPoint2DVec VPoint2DVec::operator-(const VPoint2DVec& o) const
{
    if (o.points.size() != points.size()) {
        VWarn("VPoint2DVec::operator-: Attempted to subtract VPoint2DVec of unequal length");
        return VPoint2DVec();
    }
    VPoint2DVec out(*this);
    for (size_t i = 0; i < points.size(); ++i)
        out.points[i] -= o.points[i];
    return out;
}

VPoint2DVec& VPoint2DVec::operator-=(const VPoint2DVec& o)
{
    subtract(o);
    return *this;
}

void VPoint2DVec::subtract(const VPoint2DVec& o)
{
    if (o.points.size() != points.size())
        VWarn("VPoint2DVec::subtract: Attempted to subtract VPoint2DVec of unequal length");
    const size_t n = std::min(points.size(), o.points.size());
    for (size_t i = 0; i < n; ++i)
        points[i] -= o.points[i];
}

VPoint2DVec VPoint2DVec::operator+(const VPoint2D& p) const
{
    VPoint2DVec out;
    out.points.reserve(points.size());
    // The binary + gives set points, so unset placeholders come out set at p; translate moves the
    // points in place and keeps their flags.
    for (const VPoint2D& q : points)
        out.points.push_back(q + p);
    return out;
}

VPoint2DVec VPoint2DVec::operator+=(const VPoint2D& p)
{
    translate(p);
    return *this;
}

void VPoint2DVec::translate(const VPoint2D& p)
{
    for (VPoint2D& q : points)
        q += p;
}

VPoint2DVec VPoint2DVec::operator-(const VPoint2D& p) const
{
    // Working on a copy with -= keeps the flags, unlike the operator+ with a point above.
    VPoint2DVec out(*this);
    for (VPoint2D& q : out.points)
        q -= p;
    return out;
}

VPoint2DVec VPoint2DVec::operator-=(const VPoint2D& p)
{
    for (VPoint2D& q : points)
        q -= p;
    return *this;
}

VPoint2DVec VPoint2DVec::operator*(double s) const
{
    VPoint2DVec out;
    out.points.reserve(points.size());
    // As with operator+, the results are set even for unset points; scale, and so operator*=,
    // keeps the flags.
    for (const VPoint2D& q : points)
        out.points.push_back(q * s);
    return out;
}

VPoint2DVec VPoint2DVec::operator*=(double s)
{
    scale(s);
    return *this;
}

void VPoint2DVec::scale(double s)
{
    for (VPoint2D& q : points)
        q *= s;
}

VPoint2DVec VPoint2DVec::operator/(double s) const
{
    VPoint2DVec out(*this);
    for (VPoint2D& q : out.points)
        q /= s;
    return out;
}

VPoint2DVec& VPoint2DVec::operator/=(double s)
{
    for (VPoint2D& q : points)
        q /= s;
    return *this;
}

VPoint2DVec VPoint2DVec::operator*(const VArray& a) const
{
    VPoint2DVec out(*this);
    out *= a;
    return out;
}

// One factor per point, applied to both coordinates. Points beyond a short array stay unscaled,
// without a warning.
VPoint2DVec& VPoint2DVec::operator*=(const VArray& a)
{
    const size_t n = std::min<size_t>(points.size(), a.inq_no_elements());
    for (size_t i = 0; i < n; ++i)
        points[i] *= a.inq_data_ptr()[i];
    return *this;
}

VPoint2DVec& VPoint2DVec::operator/=(const VArray& a)
{
    // A short array leaves the whole vector unchanged rather than dividing part of it; surplus
    // elements are ignored.
    if (a.inq_no_elements() < points.size()) {
        VWarn("VPoint2DVec::operator/=(const VArray): Varray does not have enough elements");
        return *this;
    }
    for (size_t i = 0; i < points.size(); ++i)
        points[i] /= a.inq_data_ptr()[i];
    return *this;
}

// t = 0 gives this vector's positions and t = 1 the other's; values outside that range
// extrapolate. With t = 0.25, x values of 2 and 6 give 3. Unequal lengths warn and the result has
// the shorter length, its points set whatever the inputs' flags.
VPoint2DVec VPoint2DVec::lerp(double t, const VPoint2DVec& other) const
{
    if (other.points.size() != points.size())
        VWarn("VPoint2DVec::add: Attempted to add VPoint2DVec of unequal length");
    VPoint2DVec out;
    const size_t n = std::min(points.size(), other.points.size());
    out.points.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.points.push_back(points[i] * (1.0 - t) + other.points[i] * t);
    return out;
}

// Mirrors x to a - x, so a second call with the same a undoes the first up to rounding. Unset
// points move too: an unset (0, 0) becomes (a, 0), still unset, and unset_points_at_origin no
// longer recognises it.
void VPoint2DVec::flip_x(double a)
{
    for (VPoint2D& q : points)
        q.flip_x(a);
}

VPoint2DVec VPoint2DVec::inq_flip_x(double a) const
{
    VPoint2DVec out(*this);
    out.flip_x(a);
    return out;
}

void VPoint2DVec::flip_y(double a)
{
    for (VPoint2D& q : points)
        q.flip_y(a);
}

void VPoint2DVec::round()
{
    for (VPoint2D& q : points) {
        // The flag is put back after rounding, so a placeholder stays unset however
        // VPoint2D::round treats it.
        const bool flag = q.set_flag;
        q.round();
        q.set_flag = flag;
    }
}

VPoint2DVec VPoint2DVec::inq_round() const
{
    VPoint2DVec out(*this);
    out.round();
    return out;
}

// Scales each point on its own to unit distance from the origin; the set as a whole is neither
// centred nor fitted to a common scale.
void VPoint2DVec::normalise()
{
    for (VPoint2D& q : points)
        q.normalise();
}

// --- Encodings -------------------------------------------------------------------

void VPoint2DVec::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(points.size()));
    for (const VPoint2D& p : points)
        p.write_to_stream(stream);
}

bool VPoint2DVec::read_from_stream(ZRStream& stream)
{
    // Cleared before anything is read, so that a failure on any path leaves an empty vector and
    // not the old points.
    points.clear();
    int n = 0;
    if (!stream.get(&n) || n < 0 || n > max_stream_points)
        return false;
    const long long left = stream.inq_known_nbytes_left();
    // Dividing the bytes left gives the largest count that could fit: 100 bytes hold at most 11
    // points, so a count of 12 is refused before memory is allocated for it. A negative number of
    // bytes left skips this test and leaves the cap above.
    if (left >= 0 && n > left / point_record_bytes)
        return false;
    points.resize(static_cast<size_t>(n));
    for (VPoint2D& p : points) {
        p.read_from_stream(stream);
        // Checked after each point, so a stream that ends early stops the loop there and the
        // points already read are discarded.
        if (!stream.is_good()) {
            points.clear();
            return false;
        }
    }
    return true;
}

void VPoint2DVec::print(const VString& title) const
{
    VPrint("%s", title.to_char());
    VPrint("\n");
    for (const VPoint2D& p : points)
        VPrint("%3.3f %3.3f", p.x, p.y);
    VPrint("\n");
}

// The cross product of b - a and c - a, which is twice the signed area of the triangle: (0, 0),
// (1, 0), (0, 1) gives 1, and swapping the last two gives -1. Rounding can leave a tiny non-zero
// value for points that are nearly in line.
double ccw(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace HLXVisionLib
