// VTransform2DProj: the projective transform of a 3 x 3 homography H:
// (x, y) -> ((h11 x + h12 y + h13) / w, (h21 x + h22 y + h23) / w), w =
// h31 x + h32 y + h33. H and any non-zero multiple of it are the same
// transform; only normalise() rescales H.
//
// Four correspondences are matched exactly through the unit square; five
// or more are fitted by the direct linear method (without coordinate
// normalisation) and refined by L-BFGS on the squared point error.
//
// A point on the line at infinity (w = 0) maps to an unset (0, 0). A
// property missing from the XML form leaves its entry of H unchanged, as
// the linear kinds leave their fields.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLin.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

namespace HLXVisionLib {

class VBezierCurve2D;
class VQuad;

class VTransform2DProj : public VTransform2DBase, public VOptNonLin
{
public:
    using VTransform2DBase::apply_to_image;
    using VTransform2DBase::compute;
    using VTransform2DBase::operator*;

    VTransform2DProj();
    VTransform2DProj(double h11, double h12, double h13, double h21, double h22, double h23, double h31, double h32,
                     double h33);
    // A square array of 3 columns, else the identity.
    explicit VTransform2DProj(const VArray& h);
    // The corners of a onto those of b (corner 1, 2, 4, 3): exact.
    VTransform2DProj(const VRect& a, const VRect& b);
    VTransform2DProj(const VQuad& a, const VQuad& b);
    // All points, set flags not consulted.
    VTransform2DProj(const VPoint2DVec& in, const VPoint2DVec& out);
    VTransform2DProj(const VArray& in, const VArray& out);
    explicit VTransform2DProj(const VTransform2DEuc& t);
    explicit VTransform2DProj(const VTransform2DSim& t);
    explicit VTransform2DProj(const VTransform2DAff& t);
    // H only; the optimiser state is not shared.
    VTransform2DProj(const VTransform2DProj& o);
    VTransform2DProj& operator=(const VTransform2DProj& o);

    void set(double h11, double h12, double h13, double h21, double h22, double h23, double h31, double h32,
             double h33);
    void set(const VArray& h);
    void set(const VTransform2DEuc& t);
    void set(const VTransform2DSim& t);
    void set(const VTransform2DAff& t);

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransformType inq_type() const override { return V_TRANSFORM_PROJECTIVE; }
    VPoint2D apply(const VPoint2D& p) const override;
    // The image array (layers as channels) warped once into the box.
    VArray apply_to_image(const VArray& image, VRect box) const override;
    // The same on the image's bytes as floats, truncated back to bytes.
    VImage apply_to_image(const VImage& image, VRect box) const override;
    // The same on a matrix of OpenCV's, in 32-bit floats; only the box is
    // checked, an empty matrix on a refused call.
    cv::Mat apply_to_image(const cv::Mat& image, const VRect& box) const;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;
    bool compute(const VArray& in, const VArray& out) override;
    bool compute(std::vector<VPoint2D>& in, std::vector<VPoint2D>& out);
    unsigned int inq_min_no_points() const override { return 4; }

    // The four columns of in onto those of out exactly, through the unit
    // square; false when either quad is not 2 x 4 or is degenerate.
    bool compute_exact(const VArray& in, const VArray& out);
    // The unit square's (0, 0), (0, 1), (1, 0), (1, 1) onto the columns of
    // a 2 x 4 array; a wrong size or a degenerate quad warns, keeps H and
    // gives false.
    bool compute_from_unit_square(const VArray& quad);
    bool compute_to_unit_square(const VArray& quad);
    // The summed squared error of the fitted points under the optimiser's
    // current H.
    double compute_cost_function() override;

    VPoint2D operator*(const VPoint2D& p) const { return apply(p); }
    std::vector<VPoint2D> operator*(const std::vector<VPoint2D>& v) const { return apply_to_vec(v); }
    VPoint2DVec operator*(const VPoint2DVec& v) const;
    VQuad operator*(const VQuad& q) const;
    // A copy of the curve with its control points mapped.
    VBezierCurve2D operator*(const VBezierCurve2D& c) const;
    // The line's coefficient row times the inverse of H (a singular H warns
    // and maps by the identity).
    VLine2D apply(const VLine2D& l) const;
    // This after o.
    VTransform2DProj apply(const VTransform2DProj& o) const;
    VTransform2DProj operator*(const VTransform2DProj& o) const { return apply(o); }
    VTransform2DProj operator*(const VTransform2DEuc& o) const { return apply(VTransform2DProj(o)); }
    VTransform2DProj operator*(const VTransform2DSim& o) const { return apply(VTransform2DProj(o)); }
    VTransform2DProj operator*(const VTransform2DAff& o) const { return apply(VTransform2DProj(o)); }

    // A singular H warns and gives the identity.
    VTransform2DProj inq_inverse() const;
    VArray inq_homography_matrix() const { return homography_matrix; }
    // H divided by its Frobenius norm.
    void normalise();
    // H and o's H compared after each is divided by its Frobenius norm.
    bool operator==(const VTransform2DProj& o) const;
    bool operator!=(const VTransform2DProj& o) const { return !(*this == o); }
    bool inq_is_close(const VTransform2DProj& o, double tol) const;

    VArray homography_matrix;
    VArray fit_input_points;
    VArray fit_output_points;

private:
    double h(unsigned int r, unsigned int c) const { return homography_matrix.inq_new(r, c); }
    // The map of the warps into box (the box's corner 1 to the origin), in
    // single precision as OpenCV takes it.
    cv::Mat warp_matrix(const VRect& box) const;
};

}  // namespace HLXVisionLib
