// VTransform2DLinearBase: the base of the transforms p -> A p + t (the
// Euclidean, similarity and affine kinds). It holds the offset t and warps
// images directly with OpenCV's affine warp: output pixel (x, y) is the
// bilinear sample of the input at T^-1((x, y) + the box's first corner),
// 0 outside the input.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <opencv2/core/mat.hpp>

namespace HLXVisionLib {

class VTransform2DLinearBase : public VTransform2DBase
{
public:
    using VTransform2DBase::apply_to_image;

    VTransform2DLinearBase() = default;
    VTransform2DLinearBase(double x, double y) : x_offset(x), y_offset(y) {}

    // The 2 x 2 matrix A.
    virtual VArray inq_a() const = 0;
    // The offset as a 2 x 1 array.
    virtual VArray inq_b() const;
    // [A | t - corner], 2 x 3.
    virtual VArray inq_2x3_linear_matrix(const VPoint2D& corner) const = 0;

    // The image array (layers as channels) warped once into the box:
    // VCeil(width) columns, VCeil(height) rows. A rotated box, a box of no
    // or unrepresentable size, or an array that is not an image warn and
    // give an empty array.
    VArray apply_to_image(const VArray& image, VRect box) const override;
    // apply_to_image_cv_opts(image, box, 9, 0): bilinear, constant border.
    VImage apply_to_image(const VImage& image, VRect box) const override;
    // Each layer warped on its own, in 8 bits, with OpenCV's interpolation
    // flags and border mode. A rotated box, a box of no or unrepresentable
    // size, or an empty image warn and give an empty image.
    VImage apply_to_image_cv_opts(const VImage& image, VRect box, int flags, int border) const;
    // A matrix of OpenCV's warped in its own type, as an image (three
    // channels read as blue, green, red), as an array.
    VArray apply_to_cv_image(const cv::Mat& image, VRect box) const;

    // The offset as a set point.
    VPoint2D inq_offset() const { return VPoint2D(x_offset, y_offset); }
    VArray inq_t() const { return inq_b(); }
    void set_offset(const VPoint2D& p);
    void add_offset(const VPoint2D& p);

    // A new copy of the same kind, owned by the caller; null for a kind
    // other than 0, 1, 2.
    VTransform2DLinearBase* clone() const;

    double x_offset = 0.0;
    double y_offset = 0.0;

protected:
    // The output size of a warp into box, or false with a warning.
    static bool output_size(const VRect& box, unsigned int layers, int* rows, int* cols);
    // The warp matrix for box as OpenCV's 2 x 3 floats.
    cv::Mat warp_matrix(const VRect& box) const;
};

}  // namespace HLXVisionLib
