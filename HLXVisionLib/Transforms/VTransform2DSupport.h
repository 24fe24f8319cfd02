// Helpers shared by the plane transforms: point-list selections and
// weighted means, and the text form of the XML parameters.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <vector>

namespace HLXVisionLib {

class VImage;
namespace transform_detail {

// The points whose mask element (any count, read by flat index) is above
// 0, in order; mask elements beyond the points are not read.
VPoint2DVec select(const VPoint2DVec& points, const VArray& mask);
// The points at the listed indices, in the listed order.
VPoint2DVec pick(const VPoint2DVec& points, const std::vector<unsigned int>& indices);
// The elements at the listed indices as an n x 1 column.
VArray pick(const VArray& values, const std::vector<unsigned int>& indices);
// The elements whose mask element is above 0 as a column.
VArray select(const VArray& values, const VArray& mask);
// The columns of a 2 x N array whose mask element is not 0.
VArray select_columns(const VArray& a, const VArray& mask);
// Euclidean distances between the points at equal positions.
std::vector<double> distances(const VPoint2DVec& a, const VPoint2DVec& b);
// sum w_i p_i / (sum w_i + extra) over the set points, set. Other than one
// weight per point warns and gives an unset (0, 0).
VPoint2D weighted_mean(const VPoint2DVec& points, const VArray& weights, double extra);
// True when the array has at most two dimensions and two rows.
bool is_2xn(const VArray& a);
// A non-empty array of rows x columns with one or three layers, the forms
// OpenCV's float matrices take.
bool is_image(const VArrayBase& a);
// VCeil of the box's width and height, or false with a warning naming who
// when either is not positive and finite or rows x columns x layers would
// not stay below 2^31.
bool warp_output_size(const VRect& box, unsigned int layers, const char* who, int* rows, int* cols);

// OpenCV's bilinear affine warp (cv::warpAffine with flags 9 and a constant
// border of 0) of the array's values rounded to single precision, sampled
// straight from its double layers into a rows x cols array of the same
// layer count: every element equals, bit for bit, the warp of
// to_cv_mat_float() converted back to doubles. m is the forward map in
// single precision, row by row. The layers are warped in row bands on
// OpenCV's threads.
VArray warp_affine_float(const VArray& image, const float m[6], int rows, int cols);

// OpenCV's bilinear perspective warp (cv::warpPerspective, flags 9, a
// constant border of 0) of the image's layers as single-precision values,
// each sample truncated to a byte as the element conversion stores it:
// every byte equals, bit for bit, that conversion of the warp of the
// image's float copy, without making the copy. inverse is the inverse map
// as the warp inverts the forward one (cv::invert of it in double); out
// becomes rows x cols with the image's layers (colour type not set). False,
// out untouched, for an empty image or size.
bool warp_perspective_bytes(const VImage& image, const double inverse[9], int rows, int cols, VImage* out);

// The inverse of the forward affine map m (2 x 3, row by row) in place, in
// double, in OpenCV's order of operations, as its affine warps invert it
// (a singular map gives zeros in the linear part).
void invert_affine_as_opencv(double m[6]);

// A double property in its shortest exact text, and back: a missing,
// empty or non-numeric property leaves the value as it was.
void add_double(VXmlNode& node, const VString& name, double value);
bool read_double(const VXmlNode& node, const VString& name, double* value);

}  // namespace transform_detail
}  // namespace HLXVisionLib
