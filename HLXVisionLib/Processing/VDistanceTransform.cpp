/*
 * Computes distance maps of one-plane masks in straight-line (L2) and city-block (L1) measure, and
 * grows masks by thresholding those maps. The object form keeps state: a mask is stored first,
 * calculate_distance_transform() turns it into a map of doubles, and the inq_ methods hand out
 * copies. The other calculate_, signed_ and expand_ functions take the mask as an argument and
 * return their result directly. L2 work goes to OpenCV, which measures to the nearest zero pixel,
 * while L1 work runs two sweeps over the pixels in place, optionally carrying along the index of
 * the nearest pixel.
 */
#include "HLXVisionLib/Processing/VDistanceTransform.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace HLXVisionLib {

VDistanceTransform::VDistanceTransform() = default;

VDistanceTransform::VDistanceTransform(const VDistanceTransform& other)
{
    *this = other;
}

// Gives this object its own VImage and VArray objects instead of sharing the other's, and carries
// a missing mask or map over as missing. The copy constructor relies on it too.
VDistanceTransform& VDistanceTransform::operator=(const VDistanceTransform& other)
{
    if (this == &other)
        return *this;
    shape_mask = other.shape_mask ? std::make_unique<VImage>(*other.shape_mask) : nullptr;
    distance_transform = other.distance_transform ? std::make_unique<VArray>(*other.distance_transform) : nullptr;
    return *this;
}

// The owning pointers need the complete VImage and VArray types to delete what they hold, and both
// headers are included here.
VDistanceTransform::~VDistanceTransform() = default;

// Replaces the mask only. A map computed earlier stays in place until
// calculate_distance_transform() runs again.
void VDistanceTransform::set_shape_mask(const VArray& mask)
{
    shape_mask = std::make_unique<VImage>(mask);
}

void VDistanceTransform::set_shape_mask(const VImage& mask)
{
    shape_mask = std::make_unique<VImage>(mask);
}

void VDistanceTransform::calculate_distance_transform(const VArray& mask)
{
    set_shape_mask(mask);
    calculate_distance_transform();
}

void VDistanceTransform::calculate_distance_transform(const VImage& mask)
{
    set_shape_mask(mask);
    calculate_distance_transform();
}

// Gives each non-zero mask pixel its approximate straight-line distance to the nearest zero pixel,
// and each zero pixel 0. The old map is dropped first, so a call without a mask leaves
// inq_distance_transform() returning an empty array.
void VDistanceTransform::calculate_distance_transform()
{
    distance_transform.reset();
    if (!shape_mask)
        return;
    const int rows = static_cast<int>(shape_mask->inq_no_rows());
    const int cols = static_cast<int>(shape_mask->inq_no_cols());
    auto result = std::make_unique<VArray>();
    if (rows > 0 && cols > 0 && shape_mask->inq_data_ptr()) {
        // Layer 0 is the first plane of the image's memory. The map is
        // converted straight into the result's (unfilled) buffer.
        const cv::Mat source(rows, cols, CV_8UC1, shape_mask->inq_data_ptr());
        cv::Mat distances;
        cv::distanceTransform(source, distances, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
        // The buffer must exist with this size before the header below wraps it; convertTo then
        // finds size and type matching and writes into it rather than allocating a new one.
        result->create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1);
        cv::Mat out(rows, cols, CV_64FC1, result->inq_data_ptr());
        distances.convertTo(out, CV_64F);
    } else {
        result->zeros(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1);
    }
    distance_transform = std::move(result);
}

VArray VDistanceTransform::inq_shape_mask() const
{
    if (!shape_mask)
        return VArray();
    VArray out;
    out = *shape_mask;
    return out;
}

VArray VDistanceTransform::inq_distance_transform() const
{
    return distance_transform ? *distance_transform : VArray();
}

namespace {

// An index array of the map's size: H rows, W columns, one layer.
bool index_array_fits(const VArrayInt& a, int H, int W)
{
    return static_cast<int>(a.inq_no_rows()) == H && static_cast<int>(a.inq_no_cols()) == W &&
           a.inq_no_layers() == 1;
}

// One visit of the city-block passes: p takes q's distance + 1 (and q's
// source) when that is strictly better.
template <bool Track>
inline void l1_visit(double* d, int* idx, int p, int q)
{
    // The strict test keeps the source found first when two are equally near. With d[p] = 7 and
    // d[q] = 0, p becomes 1; a second neighbour at 0 then changes nothing, as 1 > 1 fails.
    if (d[p] > d[q] + 1.0) {
        d[p] = d[q] + 1.0;
        if (Track)
            idx[p] = idx[q];
    }
}

// The first sweep carries distances down and to the right, the second up and to the left; a
// pixel's nearest source may lie on either side, so both are needed. One row of four with its
// source in column 2 starts as 5 5 0 5, becomes 5 5 0 1 and ends as 2 1 0 1. W and H must be at
// least 1, which the caller checks, and idx may be null when Track is false.
template <bool Track>
void l1_passes(double* d, int* idx, int W, int H)
{
    for (int c = 1; c < W; ++c)
        l1_visit<Track>(d, idx, c, c - 1);
    for (int r = 1; r < H; ++r) {
        const int row = r * W;
        // Above first for the whole row: each pixel's visit from above
        // reads only the finished row above, so the order within the row
        // is the same as visiting above, then left, pixel by pixel.
        for (int c = 0; c < W; ++c)
            l1_visit<Track>(d, idx, row + c, row + c - W);
        for (int c = 1; c < W; ++c)
            l1_visit<Track>(d, idx, row + c, row + c - 1);
    }
    // The bottom row has no row below it, so it is swept from the right alone before the loop that
    // reads row + c + W.
    const int last = (H - 1) * W;
    for (int c = W - 2; c >= 0; --c)
        l1_visit<Track>(d, idx, last + c, last + c + 1);
    for (int r = H - 2; r >= 0; --r) {
        const int row = r * W;
        for (int c = W - 1; c >= 0; --c)
            l1_visit<Track>(d, idx, row + c, row + c + W);
        for (int c = W - 2; c >= 0; --c)
            l1_visit<Track>(d, idx, row + c, row + c + 1);
    }
}

// One visit of the signed passes. Inside pixels (positive) take 1 next to
// an outside neighbour, else the neighbour's value + 1; outside pixels the
// mirror image. The test across the border always passes, so the last such
// neighbour visited names the nearest pixel.
template <bool Track>
inline void signed_visit(int* v, int* nearest, int p, int q)
{
    // No value is ever 0: pixels start at plus or minus W + H and are later set to 1 or more
    // inside, -1 or less outside. The sign therefore keeps telling the two sides apart while the
    // values are being overwritten.
    const int c = v[q];
    if (v[p] > 0) {
        if (c + 1 < v[p]) {
            if (c < 0) {
                v[p] = 1;
                if (Track)
                    nearest[p] = q;
            } else {
                v[p] = c + 1;
                if (Track)
                    nearest[p] = nearest[q];
            }
        }
    } else if (c - 1 > v[p]) {
        if (c >= 1) {
            v[p] = -1;
            if (Track)
                nearest[p] = q;
        } else {
            v[p] = c - 1;
            if (Track)
                nearest[p] = nearest[q];
        }
    }
}

// Same two sweeps as l1_passes, for both sides of the border at once. The row 0 1 1 0 starts as -5
// 5 5 -5, is -5 1 2 -1 after the first sweep and ends as -1 1 1 -1, with nearest 1 0 3 2. W and H
// must be at least 1.
template <bool Track>
void signed_passes(int* v, int* nearest, int W, int H)
{
    for (int c = 1; c < W; ++c)
        signed_visit<Track>(v, nearest, c, c - 1);
    for (int r = 1; r < H; ++r) {
        const int row = r * W;
        signed_visit<Track>(v, nearest, row, row - W);
        for (int c = 1; c < W; ++c) {
            signed_visit<Track>(v, nearest, row + c, row + c - W);
            signed_visit<Track>(v, nearest, row + c, row + c - 1);
        }
    }
    const int last = (H - 1) * W;
    for (int c = W - 2; c >= 0; --c)
        signed_visit<Track>(v, nearest, last + c, last + c + 1);
    for (int r = H - 2; r >= 0; --r) {
        const int row = r * W;
        // The last column has no right neighbour, so it is visited from below only; row + 2 * W -
        // 1 is the pixel right under it.
        signed_visit<Track>(v, nearest, row + W - 1, row + 2 * W - 1);
        for (int c = W - 2; c >= 0; --c) {
            signed_visit<Track>(v, nearest, row + c, row + c + W);
            signed_visit<Track>(v, nearest, row + c, row + c + 1);
        }
    }
}

// Maps every non-zero value to 1, so that the expand functions can ask for the distance to the
// single value 1.
VImage binarised(const VImage& mask)
{
    const unsigned int H = mask.inq_no_rows(), W = mask.inq_no_cols();
    VImage out(H, W);
    const unsigned char* in = mask.inq_data_ptr();
    unsigned char* o = out.inq_data_ptr();
    for (size_t i = 0, n = static_cast<size_t>(H) * W; i < n; ++i)
        o[i] = in[i] > 0 ? 1 : 0;
    return out;
}

}  // namespace

VArray VDistanceTransform::calculate_L2_distance_transform(const VImage& mask)
{
    VDistanceTransform dt;
    dt.calculate_distance_transform(mask);
    return dt.inq_distance_transform();
}

// Distance of each pixel to the nearest pixel equal to value, as floats. A mask size other than 0,
// 3 or 5 warns and returns an empty array; 0 selects OpenCV's exact method, 3 and 5 its
// approximations.
VArrayF VDistanceTransform::calculate_L2_distance_transform(const VImage& image, unsigned char value, int mask_size)
{
    if (mask_size != 0 && mask_size != 3 && mask_size != 5) {
        VWarn("VDistanceTransform::calculate_L2_distance_transform -- mask size %d is not 0, 3 or 5\n", mask_size);
        return VArrayF();
    }
    const int H = static_cast<int>(image.inq_no_rows()), W = static_cast<int>(image.inq_no_cols());
    VArrayF result(static_cast<unsigned int>(H), static_cast<unsigned int>(W), 1);
    if (H == 0 || W == 0)
        return result;
    const cv::Mat plane(H, W, CV_8UC1, image.inq_data_ptr());
    // The comparison goes into a matrix of its own: assigning it to a
    // header over the image would overwrite the caller's pixels.
    cv::Mat source;
    // OpenCV measures to zero pixels, so the pixels equal to value have to be the zeros. For value
    // 0 the image already has that form and is used without a copy; otherwise the comparison
    // writes 0 where the pixel equals value and 255 elsewhere.
    if (value == 0)
        source = plane;
    else
        cv::compare(plane, cv::Scalar(value), source, cv::CMP_NE);
    cv::Mat out(H, W, CV_32FC1, result.inq_data_ptr());
    cv::distanceTransform(source, out, cv::DIST_L2, mask_size, CV_32F);
    // OpenCV keeps an output buffer whose size and type already fit. Should out have been given
    // another one, the distances are copied back, because result is what the caller receives.
    if (out.data != reinterpret_cast<uchar*>(result.inq_data_ptr()))
        out.copyTo(cv::Mat(H, W, CV_32FC1, result.inq_data_ptr()));
    return result;
}

VArray VDistanceTransform::calculate_L1_distance_transform(const VImage& image, unsigned char value)
{
    return calculate_L1_distance_transform(image, value, nullptr);
}

// City-block distance of each pixel to the nearest pixel equal to value, with that pixel's linear
// index (row * W + column) in out_arg_min. An index array of the wrong size only warns: it is left
// untouched and the distances are still computed.
VArray VDistanceTransform::calculate_L1_distance_transform(const VImage& image, unsigned char value,
                                                           VArrayInt* out_arg_min)
{
    const int H = static_cast<int>(image.inq_no_rows()), W = static_cast<int>(image.inq_no_cols());
    if (out_arg_min && !index_array_fits(*out_arg_min, H, W)) {
        VWarn("VDistanceTransform::calculate_L1_distance_transform -- optional argument out_arg_min has wrong "
              "size\n");
        out_arg_min = nullptr;
    }
    VArray result(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    if (H == 0 || W == 0)
        return result;
    // Greater than any real distance, which is at most W + H - 2. If no pixel equals value, every
    // distance stays W + H and every index stays the pixel's own.
    const double large = static_cast<double>(W) + H;
    const unsigned char* in = image.inq_data_ptr();
    double* d = result.inq_data_ptr();
    const int n = W * H;
    for (int i = 0; i < n; ++i)
        d[i] = in[i] == value ? 0.0 : large;
    if (out_arg_min) {
        int* idx = out_arg_min->inq_data_ptr();
        for (int i = 0; i < n; ++i)
            idx[i] = i;
        l1_passes<true>(d, idx, W, H);
    } else {
        l1_passes<false>(d, nullptr, W, H);
    }
    return result;
}

VArrayInt VDistanceTransform::signed_L1_distance_transform(const VImage& mask)
{
    return signed_L1_distance_transform(mask, nullptr);
}

// Positive values count steps from a non-zero pixel to the nearest zero pixel, negative ones from
// a zero pixel to the nearest non-zero pixel, so pixels on either side of a border hold 1 and -1.
// nearest receives the linear index of that opposite pixel. A mask all of one kind keeps W + H or
// its negative throughout, and each pixel's own index.
VArrayInt VDistanceTransform::signed_L1_distance_transform(const VImage& mask, VArrayInt* nearest)
{
    const int H = static_cast<int>(mask.inq_no_rows()), W = static_cast<int>(mask.inq_no_cols());
    if (nearest && !index_array_fits(*nearest, H, W)) {
        VWarn("VDistanceTransform::signed_L1_distance_transform -- optional argument nearest has wrong size\n");
        nearest = nullptr;
    }
    VArrayInt result(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    if (H == 0 || W == 0)
        return result;
    const int large = W + H;
    const unsigned char* in = mask.inq_data_ptr();
    int* v = result.inq_data_ptr();
    const int n = W * H;
    for (int i = 0; i < n; ++i)
        v[i] = in[i] != 0 ? large : -large;
    if (nearest) {
        int* idx = nearest->inq_data_ptr();
        for (int i = 0; i < n; ++i)
            idx[i] = i;
        signed_passes<true>(v, idx, W, H);
    } else {
        signed_passes<false>(v, nullptr, W, H);
    }
    return result;
}

VImage VDistanceTransform::expand_mask_l1(const VImage& mask, int radius)
{
    const VImage binary = binarised(mask);
    const VArray d = calculate_L1_distance_transform(binary, 1);
    VImage out(binary.inq_no_rows(), binary.inq_no_cols());
    // The comparison is strict: radius 1 gives back the mask itself, radius 2 adds the four side
    // neighbours, and radius 0 or less gives all zeros.
    for (size_t i = 0, n = d.inq_no_elements(); i < n; ++i)
        out.inq_data_ptr()[i] = static_cast<int>(d.inq_data_ptr()[i]) < radius ? 1 : 0;
    return out;
}

// Like expand_mask_l1 but with OpenCV's 3 x 3 approximation, whose step to a side neighbour is
// 0.955 rather than 1. Radius 1 therefore already takes in the side neighbours, while the diagonal
// ones, at about 1.37, need radius 2.
VImage VDistanceTransform::expand_mask_l2(const VImage& mask, int radius)
{
    const VImage binary = binarised(mask);
    const VArrayF d = calculate_L2_distance_transform(binary, 1, 3);
    VImage out(binary.inq_no_rows(), binary.inq_no_cols());
    // Truncated distances compared in floating point: unreachable pixels
    // may hold values beyond the int range.
    for (size_t i = 0, n = d.inq_no_elements(); i < n; ++i)
        out.inq_data_ptr()[i] = std::trunc(static_cast<double>(d.inq_data_ptr()[i])) < radius ? 1 : 0;
    return out;
}

}  // namespace HLXVisionLib
