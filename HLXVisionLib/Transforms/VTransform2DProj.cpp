/*
 * Maps points, lines, curves and images through a 3 x 3 homography, and fits that matrix to point
 * pairs. Four pairs are solved exactly by way of the unit square; more are fitted linearly and
 * then refined by the optimiser base, which works through compute_cost_function() on the stored
 * fit points. The matrix counts only up to a common factor, so comparisons scale it to unit norm
 * first. Image warps shift the box corner to the origin and go through a single-precision matrix.
 */
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <Eigen/Dense>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace HLXVisionLib {

using namespace transform_detail;

namespace {

using Matrix3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

// The elements lie row by row, hence the RowMajor type: with Eigen's default column order the
// matrix would arrive transposed. The array must hold nine elements.
Matrix3 to_eigen(const VArray& h)
{
    return Eigen::Map<const Matrix3>(h.inq_data_ptr());
}

VArray from_eigen(const Matrix3& m)
{
    VArray h(3, 3);
    Eigen::Map<Matrix3>(h.inq_data_ptr()) = m;
    return h;
}

bool is_finite(const VArray& h)
{
    for (unsigned int i = 0; i < h.inq_no_elements(); ++i)
        if (!std::isfinite(h.inq_data_ptr()[i]))
            return false;
    return true;
}

// Divides by the root of the sum of squares, so matrices that differ by a positive factor become
// equal: 2 times the identity has the sum 12, and each diagonal element becomes 2 / 3.464 = 0.577,
// as for the identity itself.
VArray normalised(const VArray& h)
{
    double s = 0;
    for (unsigned int i = 0; i < 9; ++i)
        s += h.inq_data_ptr()[i] * h.inq_data_ptr()[i];
    return h / std::sqrt(s);
}

}  // namespace

VTransform2DProj::VTransform2DProj() : homography_matrix(VArray::eye_array(3)) {}

VTransform2DProj::VTransform2DProj(double h11, double h12, double h13, double h21, double h22, double h23,
                                   double h31, double h32, double h33)
    : homography_matrix(3, 3)
{
    set(h11, h12, h13, h21, h22, h23, h31, h32, h33);
}

VTransform2DProj::VTransform2DProj(const VArray& h) : VTransform2DProj()
{
    set(h);
}

// The result of compute() is not passed on here or in the other fitting constructors; a refused
// fit shows as a warning or simply as the identity.
VTransform2DProj::VTransform2DProj(const VRect& a, const VRect& b) : VTransform2DProj()
{
    compute(VArray(a.inq_corners()), VArray(b.inq_corners()));
}

VTransform2DProj::VTransform2DProj(const VQuad& a, const VQuad& b) : VTransform2DProj()
{
    compute(VArray(a.inq_corners()), VArray(b.inq_corners()));
}

VTransform2DProj::VTransform2DProj(const VPoint2DVec& in, const VPoint2DVec& out) : VTransform2DProj()
{
    compute(VArray(*in.inq_p_points()), VArray(*out.inq_p_points()));
}

VTransform2DProj::VTransform2DProj(const VArray& in, const VArray& out) : VTransform2DProj()
{
    compute(in, out);
}

VTransform2DProj::VTransform2DProj(const VTransform2DEuc& t) : VTransform2DProj()
{
    set(t);
}

VTransform2DProj::VTransform2DProj(const VTransform2DSim& t) : VTransform2DProj()
{
    set(t);
}

VTransform2DProj::VTransform2DProj(const VTransform2DAff& t) : VTransform2DProj()
{
    set(t);
}

// The optimiser base starts afresh instead of being copied, because compute() registers the
// address of the source object's own matrix with it. The fit points are not taken over either.
VTransform2DProj::VTransform2DProj(const VTransform2DProj& o)
    : VTransform2DBase(o), VOptNonLin(), homography_matrix(o.homography_matrix)
{
}

// Only the matrix is replaced; the optimiser state and the fit points of this object stay as they
// are.
VTransform2DProj& VTransform2DProj::operator=(const VTransform2DProj& o)
{
    if (this != &o)
        homography_matrix = o.homography_matrix;
    return *this;
}

void VTransform2DProj::set(double h11, double h12, double h13, double h21, double h22, double h23, double h31,
                           double h32, double h33)
{
    const double v[9] = {h11, h12, h13, h21, h22, h23, h31, h32, h33};
    homography_matrix = VArray(v, 3, 3);
}

// Any other shape silently gives the identity, so the matrix stays 3 x 3, which the nine-element
// loops and the Eigen mapping rely on.
void VTransform2DProj::set(const VArray& h)
{
    if (h.inq_no_dims() == 2 && h.inq_no_rows() == 3 && h.inq_no_cols() == 3)
        homography_matrix = h;
    else
        set_identity();
}

void VTransform2DProj::set(const VTransform2DEuc& t)
{
    set(VTransform2DAff(t));
}

void VTransform2DProj::set(const VTransform2DSim& t)
{
    set(VTransform2DAff(t));
}

// The Euclidean and similarity forms come through here as well. With the last row 0, 0, 1 the
// divisor in apply() is 1, so the mapping stays affine.
void VTransform2DProj::set(const VTransform2DAff& t)
{
    set(t.a11, t.a12, t.x_offset, t.a21, t.a22, t.y_offset, 0, 0, 1);
}

void VTransform2DProj::set_identity()
{
    homography_matrix = VArray::eye_array(3);
}

// Equal diagonal elements are enough, since a common factor does not change the mapping: a
// diagonal of 2, 2, 2 is an identity too. The comparisons are exact, so an off-diagonal rounding
// residue of 1e-17 already gives false.
bool VTransform2DProj::inq_is_identity() const
{
    return h(0, 0) == h(1, 1) && h(1, 1) == h(2, 2) && h(0, 1) == 0 && h(0, 2) == 0 && h(1, 0) == 0 &&
           h(1, 2) == 0 && h(2, 0) == 0 && h(2, 1) == 0;
}

VPoint2D VTransform2DProj::apply(const VPoint2D& p) const
{
    if (!p.inq_is_set())
        return p;
    const double w = h(2, 0) * p.x + h(2, 1) * p.y + h(2, 2);
    // The point maps to infinity and comes back unset. With a last row of 1, 0, -2 this happens to
    // every point with x = 2, while x = 4 is divided by 2.
    if (w == 0)
        return VPoint2D(0, 0, false);
    return VPoint2D((h(0, 0) * p.x + h(0, 1) * p.y + h(0, 2)) / w, (h(1, 0) * p.x + h(1, 1) * p.y + h(1, 2)) / w);
}

VXmlNode VTransform2DProj::write_params_to_xml(VXmlDoc& doc, VString) const
{
    // The names follow the row-by-row storage order; the reader uses the same list, so each value
    // returns to its own element.
    static const char* const names[9] = {"h11", "h12", "h13", "h21", "h22", "h23", "h31", "h32", "h33"};
    VXmlNode node(doc, "VTransform2DProj");
    for (unsigned int i = 0; i < 9; ++i)
        add_double(node, names[i], homography_matrix.inq_data_ptr()[i]);
    return node;
}

bool VTransform2DProj::read_params_from_xml(const VXmlNode& node)
{
    static const char* const names[9] = {"h11", "h12", "h13", "h21", "h22", "h23", "h31", "h32", "h33"};
    for (unsigned int i = 0; i < 9; ++i)
        read_double(node, names[i], homography_matrix.inq_data_ptr() + i);
    return true;
}

// Column i of in is paired with column i of out. Every refusal leaves the identity behind, not the
// previous matrix.
bool VTransform2DProj::compute(const VArray& in, const VArray& out)
{
    if (!is_2xn(in) || !in.inq_same_size(out)) {
        VWarn("VTransform2DProb::compute -- the data must be in matching 2 x N arrays\n");
        set_identity();
        return false;
    }
    const unsigned int n = in.inq_no_cols();
    // Each pair gives two equations and the matrix has eight degrees of freedom, so three pairs
    // cannot fix it.
    if (n <= 3) {
        VWarn("VTransform2DProj::compute - need at least 4 data points");
        set_identity();
        return false;
    }
    if (n == 4) {
        // A degenerate quad leaves no transform to use: the identity, as
        // for the other refusals.
        if (compute_exact(in, out) && is_finite(homography_matrix))
            return true;
        set_identity();
        return false;
    }
    Eigen::MatrixXd a(2 * n, 9);
    for (unsigned int i = 0; i < n; ++i) {
        const double x = in.inq_new(0, i), y = in.inq_new(1, i);
        const double xp = out.inq_new(0, i), yp = out.inq_new(1, i);
        // Each pair gives two rows that are zero for a perfect fit, obtained by multiplying the
        // mapping out by its divisor. For (2, 3) going to (5, 7) this row is 0, 0, 0, -2, -3, -1,
        // 14, 21, 7.
        a.row(2 * i) << 0, 0, 0, -x, -y, -1, x * yp, y * yp, yp;
        a.row(2 * i + 1) << x, y, 1, 0, 0, 0, -x * xp, -y * xp, -xp;
    }
    if (!a.allFinite()) {
        VWarn("VTransform2DProj::compute -- the points are not finite\n");
        set_identity();
        return false;
    }
    // The unit vector minimising |A h|: the right singular vector of the
    // smallest singular value.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    // Eigen sorts the singular values in decreasing order, so the last of the nine columns belongs
    // to the smallest. Its entries are h11 to h33 row by row, matching the column order of a.
    const Eigen::VectorXd hv = svd.matrixV().col(8);
    homography_matrix = VArray(hv.data(), 3, 3);

    // The cost function reads these two members, so they must be set before optimise(). The linear
    // solution is the starting value: it minimises the algebraic error, while the refinement works
    // on distances in the output plane.
    fit_input_points = in;
    fit_output_points = out;
    initialise(200, -1);
    add_parameter(&homography_matrix, 0);
    optimise();
    return true;
}

bool VTransform2DProj::compute(std::vector<VPoint2D>& in, std::vector<VPoint2D>& out)
{
    return compute(VPoint2D::point_vector_to_array(in), VPoint2D::point_vector_to_array(out));
}

double VTransform2DProj::compute_cost_function()
{
    // Loads the optimiser's current candidate into the matrix itself, because apply_to_array()
    // maps with the member; the call therefore changes this object.
    inq_opt_param(0, &homography_matrix);
    const VArray mapped = apply_to_array(fit_input_points);
    if (mapped.inq_no_elements() != fit_output_points.inq_no_elements())
        return 0.0;
    double cost = 0;
    for (unsigned int i = 0; i < mapped.inq_no_elements(); ++i) {
        // Both coordinates are summed, so a point that lands (3, 4) off its target adds 9 + 16 =
        // 25.
        const double d = mapped.inq_data_ptr()[i] - fit_output_points.inq_data_ptr()[i];
        cost += d * d;
    }
    return cost;
}

// Column 0 is the image of (0, 0), column 1 of (0, 1), column 2 of (1, 0) and column 3 of (1, 1).
// On failure the matrix is left as it was.
bool VTransform2DProj::compute_from_unit_square(const VArray& quad)
{
    if (quad.inq_no_dims() != 2 || quad.inq_no_rows() != 2 || quad.inq_no_cols() != 4) {
        VWarn("VTransform2DProj::compute_from_unit_square -- input array not correct size");
        return false;
    }
    const double x0 = quad.inq_new(0, 0), x1 = quad.inq_new(0, 1), x2 = quad.inq_new(0, 2), x3 = quad.inq_new(0, 3);
    const double y0 = quad.inq_new(1, 0), y1 = quad.inq_new(1, 1), y2 = quad.inq_new(1, 2), y3 = quad.inq_new(1, 3);
    // Both are 0 for a parallelogram; then g1 and g2 vanish and the mapping is affine. For the
    // columns (0, 0), (0, 1), (1, 0), (2, 2) both are 1, den is 3 and g1 = g2 = -1/3, so (1, 1)
    // maps to (2/3) / (1/3) = 2 in x and y.
    const double sx = x3 - x2 - x1 + x0, sy = y3 - y2 - y1 + y0;
    const double den = (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    const double g1 = ((y2 - y3) * sx - (x2 - x3) * sy) / den;
    const double g2 = ((x1 - x3) * sy - (y1 - y3) * sx) / den;
    // The test can follow the divisions, since a zero den only yields infinities or NaN in
    // floating point.
    if (den == 0 || !std::isfinite(g1) || !std::isfinite(g2)) {
        VWarn("VTransform2DProj::compute_from_unit_square -- the quadrilateral is degenerate\n");
        return false;
    }
    set(x0 * g2 + (x2 - x0) * (g2 + 1), x0 * g1 + (x1 - x0) * (g1 + 1), x0, y0 * g2 + (y2 - y0) * (g2 + 1),
        y0 * g1 + (y1 - y0) * (g1 + 1), y0, g2, g1, 1);
    return true;
}

bool VTransform2DProj::compute_to_unit_square(const VArray& quad)
{
    // compute_from_unit_square() overwrites the matrix before the inversion can fail, so the old
    // one is kept for that case.
    const VArray kept = homography_matrix;
    if (!compute_from_unit_square(quad))
        return false;
    homography_matrix.invert();
    if (!is_finite(homography_matrix)) {
        VWarn("VTransform2DProj::compute_to_unit_square -- the quadrilateral is degenerate\n");
        homography_matrix = kept;
        return false;
    }
    return true;
}

// Goes from in to the unit square and on to out. The matrix is overwritten even when false is
// returned, so the caller has to check the result and reset it, as compute() does.
bool VTransform2DProj::compute_exact(const VArray& in, const VArray& out)
{
    VTransform2DProj p1, p2;
    bool result = false;
    if (p1.compute_from_unit_square(in))
        result = p2.compute_from_unit_square(out);
    VArray inverse = p1.homography_matrix;
    inverse.invert();
    // The right-hand factor acts first: the inverse of p1 takes in to the square, then p2 takes
    // the square to out.
    homography_matrix = p2.homography_matrix * inverse;
    return result;
}

VArray VTransform2DProj::apply_to_image(const VArray& image, VRect box) const
{
    if (!is_image(image)) {
        VWarn("VTransform2DProj::apply -- size of the image is not appropriate");
        return VArray();
    }
    if (box.angle != 0) {
        VWarn("VTransform2DProj::apply -- bounding box must be aligned to axes");
        return VArray();
    }
    int rows = 0, cols = 0;
    // Here the sizes serve only as a check, so that a refused box is turned away before the float
    // conversion; the cv::Mat overload works them out again.
    if (!warp_output_size(box, image.inq_no_layers(), "VTransform2DProj::apply", &rows, &cols))
        return VArray();
    cv::Mat dst = apply_to_image(image.to_cv_mat_float(), box);
    if (dst.empty())
        return VArray();
    return VArray(dst);
}

VImage VTransform2DProj::apply_to_image(const VImage& image, VRect box) const
{
    if (!is_image(image)) {
        VWarn("VTransform2DProj::apply -- size of the image is not appropriate");
        return VImage();
    }
    if (box.angle != 0) {
        VWarn("VTransform2DProj::apply -- bounding box must be aligned to axes");
        return VImage();
    }
    int rows = 0, cols = 0;
    if (!warp_output_size(box, image.inq_no_layers(), "VTransform2DProj::apply", &rows, &cols))
        return VImage();
    // The warp of the layers' float copy, truncated to bytes, made
    // straight from the bytes: OpenCV's inverse of the single-precision
    // matrix, its positions and its float samples.
    double inverse[9];
    // A header over the local array: convertTo and invert find the size and type they need and
    // write in place, so inverse holds the final nine numbers.
    cv::Mat m64(3, 3, CV_64F, inverse);
    warp_matrix(box).convertTo(m64, CV_64F);
    // The warp looks up a source position for each output pixel, so it needs the mapping from
    // output to input.
    cv::invert(m64, m64);
    VImage out;
    if (!warp_perspective_bytes(image, inverse, rows, cols, &out))
        return VImage();
    out.set_color_type(image.inq_no_layers() == 1 ? VImage::COLOR_GRAY : VImage::COLOR_RGB);
    return out;
}

cv::Mat VTransform2DProj::warp_matrix(const VRect& box) const
{
    const VPoint2D corner = box.inq_corner1();
    // The shift acts after this transform and brings the box corner to pixel (0, 0): with the
    // corner at (100, 50), a point mapped to (103, 54) lands on column 3, row 4.
    const VTransform2DProj m = VTransform2DEuc(0, -corner.x, -corner.y) * *this;
    cv::Mat m32(3, 3, CV_32F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m32.at<float>(r, c) = static_cast<float>(m.h(static_cast<unsigned int>(r), static_cast<unsigned int>(c)));
    return m32;
}

cv::Mat VTransform2DProj::apply_to_image(const cv::Mat& image, const VRect& box) const
{
    if (box.angle != 0) {
        VWarn("VTransform2DProj::apply -- bounding box must be aligned to axes");
        return cv::Mat();
    }
    int rows = 0, cols = 0;
    if (image.empty() || image.dims > 2 ||
        !warp_output_size(box, static_cast<unsigned int>(image.channels()), "VTransform2DProj::apply", &rows,
                          &cols))
        return cv::Mat();
    const cv::Mat m32 = warp_matrix(box);
    // Shares the pixels without copying. For other depths convertTo gives src a buffer of its own,
    // so the caller's image stays unchanged; the result is float in both cases.
    cv::Mat src = image;
    if (image.depth() != CV_32F)
        image.convertTo(src, CV_MAKETYPE(CV_32F, image.channels()));
    // Made here so that a picture-sized result gets huge pages.
    cv::Mat dst(rows, cols, src.type());
    array_detail::advise_large_buffer(dst.data, dst.total() * dst.elemSize());
    // As dst already has the right size and type, OpenCV writes into this buffer and does not
    // allocate another. Pixels whose source lies outside the image become 0.
    cv::warpPerspective(src, dst, m32, cv::Size(cols, rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return dst;
}

VPoint2DVec VTransform2DProj::operator*(const VPoint2DVec& v) const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < v.inq_no_points(); ++i)
        out.push_back(apply(v[i]));
    return out;
}

VQuad VTransform2DProj::operator*(const VQuad& q) const
{
    return VQuad(apply(q.inq_corner1()), apply(q.inq_corner2()), apply(q.inq_corner3()), apply(q.inq_corner4()));
}

// The argument acts first, then this transform: with this one doubling and o shifting x by 3, (1,
// 0) goes to (4, 0) and then to (8, 0).
VTransform2DProj VTransform2DProj::apply(const VTransform2DProj& o) const
{
    VTransform2DProj t;
    t.homography_matrix = homography_matrix * o.homography_matrix;
    return t;
}

VTransform2DProj VTransform2DProj::inq_inverse() const
{
    const Matrix3 m = to_eigen(homography_matrix);
    const double det = m.determinant();
    const Matrix3 inv = m.inverse();
    // The inverse is tested as well as the determinant, because a tiny non-zero determinant can
    // still overflow its elements. A caller gets the identity then, with only the warning to tell
    // it from a real inverse.
    if (det == 0 || !std::isfinite(det) || !inv.allFinite()) {
        VWarn("VTransform2DProj::inq_inverse -- the matrix is singular, cannot invert the transformation\n");
        return VTransform2DProj();
    }
    VTransform2DProj t;
    t.homography_matrix = from_eigen(inv);
    return t;
}

// The mapping stays the same, as the factor cancels in the division in apply().
void VTransform2DProj::normalise()
{
    homography_matrix = normalised(homography_matrix);
}

bool VTransform2DProj::operator==(const VTransform2DProj& o) const
{
    return normalised(homography_matrix).inq_is_equal(normalised(o.homography_matrix));
}

// The tolerance applies to the elements after scaling to unit norm, so it means the same whatever
// the scale of the two matrices.
bool VTransform2DProj::inq_is_close(const VTransform2DProj& o, double tol) const
{
    return normalised(homography_matrix).inq_is_close(normalised(o.homography_matrix), tol);
}

// A line transforms as a row vector times the inverse matrix, which keeps mapped points on the
// mapped line. For a shift of x by 3, the line (1, 0, -1), x = 1, becomes (1, 0, -4), x = 4. A
// singular matrix leaves the coefficients as they are, since inq_inverse() then gives the
// identity.
VLine2D VTransform2DProj::apply(const VLine2D& l) const
{
    const VTransform2DProj g = inq_inverse();
    return VLine2D(l.a * g.h(0, 0) + l.b * g.h(1, 0) + l.c * g.h(2, 0), l.a * g.h(0, 1) + l.b * g.h(1, 1) + l.c * g.h(2, 1),
                   l.a * g.h(0, 2) + l.b * g.h(1, 2) + l.c * g.h(2, 2));
}

VBezierCurve2D VTransform2DProj::operator*(const VBezierCurve2D& c) const
{
    // transform() works in place, so it is run on a copy and c stays unchanged.
    VBezierCurve2D out(c);
    out.transform(this);
    return out;
}

}  // namespace HLXVisionLib
