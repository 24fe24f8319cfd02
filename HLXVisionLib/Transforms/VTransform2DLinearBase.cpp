#include "HLXVisionLib/Transforms/VTransform2DLinearBase.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Base/VCallingThreadOnly.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace HLXVisionLib {

VArray VTransform2DLinearBase::inq_b() const
{
    VArray b(2, 1);
    b.inq_data_ptr()[0] = x_offset;
    b.inq_data_ptr()[1] = y_offset;
    return b;
}

void VTransform2DLinearBase::set_offset(const VPoint2D& p)
{
    x_offset = p.x;
    y_offset = p.y;
}

void VTransform2DLinearBase::add_offset(const VPoint2D& p)
{
    x_offset += p.x;
    y_offset += p.y;
}

VTransform2DLinearBase* VTransform2DLinearBase::clone() const
{
    switch (inq_type()) {
    case V_TRANSFORM_EUCLIDEAN:
        return new VTransform2DEuc(static_cast<const VTransform2DEuc&>(*this));
    case V_TRANSFORM_SIMILARITY:
        return new VTransform2DSim(static_cast<const VTransform2DSim&>(*this));
    case V_TRANSFORM_AFFINE:
        return new VTransform2DAff(static_cast<const VTransform2DAff&>(*this));
    default:
        return nullptr;
    }
}

bool VTransform2DLinearBase::output_size(const VRect& box, unsigned int layers, int* rows, int* cols)
{
    return transform_detail::warp_output_size(box, layers, "VTransform2DAff::apply", rows, cols);
}

namespace {

// The sample positions OpenCV's bilinear affine warp finds for the output
// rows y0 .. y1 - 1 (all columns), as the fixed-point maps it hands to its
// remap: whole source pixels (x, y) and the 1/32-pixel fractions
// y_frac * 32 + x_frac. m is the 2 x 3 inverse map in floats, taken in
// double; adelta and bdelta are its column terms. The arithmetic is the
// warp's own (32-bit sums that wrap as the warp's do), so a layer remapped
// through these maps is that layer's cv::warpAffine byte for byte.
void affine_maps(const double* m, const std::vector<int>& adelta, const std::vector<int>& bdelta, int y0, int y1,
                 cv::Mat* xy, cv::Mat* fractions)
{
    const int ab_bits = 10, ab_scale = 1 << ab_bits, inter_bits = 5, tab = 1 << inter_bits;
    const int round_delta = ab_scale / tab / 2;
    const int cols = static_cast<int>(adelta.size());
    xy->create(y1 - y0, cols, CV_16SC2);
    fractions->create(y1 - y0, cols, CV_16UC1);
    for (int y = y0; y < y1; ++y) {
        const uint32_t x0 = static_cast<uint32_t>(cv::saturate_cast<int>((m[1] * y + m[2]) * ab_scale) + round_delta);
        const uint32_t v0 = static_cast<uint32_t>(cv::saturate_cast<int>((m[4] * y + m[5]) * ab_scale) + round_delta);
        short* p = xy->ptr<short>(y - y0);
        unsigned short* f = fractions->ptr<unsigned short>(y - y0);
        for (int x = 0; x < cols; ++x) {
            const int sx = static_cast<int>(x0 + static_cast<uint32_t>(adelta[static_cast<size_t>(x)])) >>
                           (ab_bits - inter_bits);
            const int sy = static_cast<int>(v0 + static_cast<uint32_t>(bdelta[static_cast<size_t>(x)])) >>
                           (ab_bits - inter_bits);
            p[2 * x] = cv::saturate_cast<short>(sx >> inter_bits);
            p[2 * x + 1] = cv::saturate_cast<short>(sy >> inter_bits);
            f[x] = static_cast<unsigned short>((sy & (tab - 1)) * tab + (sx & (tab - 1)));
        }
    }
}

// Each layer's bilinear cv::warpAffine by m (the forward map unless
// inverse, a constant 0 or the given border) into the same layer of out,
// with the positions found once for all layers: bands of rows, each band's
// maps made and every layer remapped through them, in parallel bands when
// worth a team. A forward map is inverted in double as the warp inverts it.
void remap_layers(const std::vector<cv::Mat>& in, std::vector<cv::Mat>* out, const cv::Mat& m32, bool inverse,
                  int border)
{
    const size_t n = std::min(in.size(), out->size());
    if (n == 0)
        return;
    const int rows = (*out)[0].rows, cols = (*out)[0].cols;
    double m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = static_cast<double>(m32.at<float>(i / 3, i % 3));
    if (!inverse)
        transform_detail::invert_affine_as_opencv(m);
    const int ab_scale = 1 << 10;
    std::vector<int> adelta(static_cast<size_t>(cols)), bdelta(static_cast<size_t>(cols));
    for (int x = 0; x < cols; ++x) {
        adelta[static_cast<size_t>(x)] = cv::saturate_cast<int>(m[0] * x * ab_scale);
        bdelta[static_cast<size_t>(x)] = cv::saturate_cast<int>(m[3] * x * ab_scale);
    }
    const int band_rows = 32;
    const int bands = (rows + band_rows - 1) / band_rows;
    // A bilinear sample of one layer is about two units, its position one.
    const int team = VParallelTeam(static_cast<long long>(rows) * cols * (1 + 2 * static_cast<long long>(n)));
    VCallingThreadOnly alone_inside;
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int b = 0; b < bands; ++b) {
        const int y0 = b * band_rows, y1 = std::min(rows, y0 + band_rows);
        cv::Mat xy, fractions;
        affine_maps(m, adelta, bdelta, y0, y1, &xy, &fractions);
        for (size_t l = 0; l < n; ++l) {
            cv::Mat dst = (*out)[l].rowRange(y0, y1);
            cv::remap(in[l], dst, xy, fractions, cv::INTER_LINEAR, border, cv::Scalar::all(0));
        }
    }
}

// OpenCV's warps and remaps take pictures under this many pixels a side
// (SHRT_MAX), source and destination alike.
constexpr int k_cv_side_limit = 32767;

// Cuts the layers down to the part a warp by m into rows x cols samples
// (the output's corners carried into the source, two pixels of margin for
// the bilinear samples, clipped to the source and never empty, so that the
// border finds the same edge pixels) and moves m to the cut: the same
// output from a source OpenCV takes. False when even the cut is too large.
bool cut_to_samples(std::vector<cv::Mat>* layers, cv::Mat* m32, int rows, int cols, bool inverse)
{
    double a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = static_cast<double>(m32->at<float>(i / 3, i % 3));
    double inv[6];
    std::copy(a, a + 6, inv);
    if (!inverse)
        transform_detail::invert_affine_as_opencv(inv);
    double x_min = std::numeric_limits<double>::infinity(), x_max = -x_min, y_min = x_min, y_max = -x_min;
    for (const double cx : {0.0, static_cast<double>(cols)})
        for (const double cy : {0.0, static_cast<double>(rows)}) {
            const double x = inv[0] * cx + inv[1] * cy + inv[2], y = inv[3] * cx + inv[4] * cy + inv[5];
            x_min = std::min(x_min, x), x_max = std::max(x_max, x);
            y_min = std::min(y_min, y), y_max = std::max(y_max, y);
        }
    if (!std::isfinite(x_min) || !std::isfinite(x_max) || !std::isfinite(y_min) || !std::isfinite(y_max))
        return false;
    const double W = (*layers)[0].cols, H = (*layers)[0].rows;
    const double x0 = std::min(std::max(std::floor(x_min) - 2.0, 0.0), W - 1.0);
    const double x1 = std::min(std::max(std::ceil(x_max) + 3.0, x0 + 1.0), W);
    const double y0 = std::min(std::max(std::floor(y_min) - 2.0, 0.0), H - 1.0);
    const double y1 = std::min(std::max(std::ceil(y_max) + 3.0, y0 + 1.0), H);
    if (x1 - x0 >= k_cv_side_limit || y1 - y0 >= k_cv_side_limit)
        return false;
    const cv::Rect cut(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                       static_cast<int>(y1 - y0));
    for (cv::Mat& l : *layers)
        l = l(cut);
    // A source point p is p - (x0, y0) in the cut.
    if (inverse) {
        a[2] -= x0;
        a[5] -= y0;
    } else {
        a[2] += a[0] * x0 + a[1] * y0;
        a[5] += a[3] * x0 + a[4] * y0;
    }
    for (int i = 0; i < 6; ++i)
        m32->at<float>(i / 3, i % 3) = static_cast<float>(a[i]);
    return true;
}

}  // namespace

cv::Mat VTransform2DLinearBase::warp_matrix(const VRect& box) const
{
    const VArray m = inq_2x3_linear_matrix(box.inq_corner1());
    cv::Mat m32(2, 3, CV_32F);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m32.at<float>(r, c) = static_cast<float>(m.inq_new(static_cast<unsigned int>(r), static_cast<unsigned int>(c)));
    return m32;
}

VArray VTransform2DLinearBase::apply_to_image(const VArray& image, VRect box) const
{
    if (!transform_detail::is_image(image)) {
        VWarn("VTransform2DAff::apply -- size of the image is not appropriate");
        return VArray();
    }
    if (box.angle != 0) {
        VWarn("VTransform2DAff::apply -- bounding box must be aligned to axes");
        return VArray();
    }
    int rows = 0, cols = 0;
    if (!output_size(box, image.inq_no_layers(), &rows, &cols))
        return VArray();
    // The warp of the single-precision matrix, sampled straight from the
    // double layers: the same values without the float copy.
    const cv::Mat m = warp_matrix(box);
    float m6[6];
    for (int i = 0; i < 6; ++i)
        m6[i] = m.at<float>(i / 3, i % 3);
    return transform_detail::warp_affine_float(image, m6, rows, cols);
}

VImage VTransform2DLinearBase::apply_to_image(const VImage& image, VRect box) const
{
    return apply_to_image_cv_opts(image, box, 9, 0);
}

VImage VTransform2DLinearBase::apply_to_image_cv_opts(const VImage& image, VRect box, int flags, int border) const
{
    if (box.angle != 0) {
        VWarn("VTransform2DAff::apply -- bounding box must be aligned to axes");
        return VImage();
    }
    if (image.inq_is_empty() || image.inq_no_dims() > 3) {
        VWarn("VTransform2DAff::apply -- size of the image is not appropriate");
        return VImage();
    }
    int rows = 0, cols = 0;
    if (!output_size(box, image.inq_no_layers(), &rows, &cols))
        return VImage();
    cv::Mat m = warp_matrix(box);
    std::vector<cv::Mat> in_layers = image.to_cv_mat_uchar_vec();
    const unsigned int layers = image.inq_no_layers();
    // A source OpenCV refuses (a long panorama) is cut to what the output
    // samples.
    if (static_cast<int64_t>(image.inq_no_rows()) >= k_cv_side_limit ||
        static_cast<int64_t>(image.inq_no_cols()) >= k_cv_side_limit) {
        if (!cut_to_samples(&in_layers, &m, rows, cols, (flags & cv::WARP_INVERSE_MAP) != 0)) {
            VWarn("VTransform2DAff::apply -- a %u x %u picture is too large to warp into %d x %d pixels\n",
                  image.inq_no_cols(), image.inq_no_rows(), cols, rows);
            return VImage();
        }
    }
    const int source_rows = in_layers.empty() ? 0 : in_layers[0].rows;
    const int source_cols = in_layers.empty() ? 0 : in_layers[0].cols;
    // Interleaving reads the whole source once, so it pays only when the
    // output is about as large as the source: a downscale (a preview, a
    // thumbnail) warps layer by layer. Both routes give the same bytes.
    const bool interleave = layers >= 2 && layers <= 4 &&
        2 * static_cast<int64_t>(rows) * cols >= static_cast<int64_t>(source_rows) * source_cols;
    if (!interleave) {
        VImage out(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), layers);
        std::vector<cv::Mat> out_layers = out.to_cv_mat_uchar_vec();
        // The remap takes rows of fewer than the limit's columns; the warp
        // cuts its output into blocks of its own.
        if ((flags & ~(cv::WARP_FILL_OUTLIERS | cv::WARP_INVERSE_MAP)) == cv::INTER_LINEAR &&
            cols < k_cv_side_limit) {
            remap_layers(in_layers, &out_layers, m, (flags & cv::WARP_INVERSE_MAP) != 0, border);
            return out;
        }
        for (size_t l = 0; l < in_layers.size() && l < out_layers.size(); ++l)
            cv::warpAffine(in_layers[l], out_layers[l], m, cv::Size(cols, rows), flags, border, cv::Scalar::all(0));
        return out;
    }
    // OpenCV samples every channel of an interleaved picture with the
    // weights its single-channel warp uses, so the layers can go through one
    // warp of the interleaved bytes and each comes out as its own warp
    // would give it, with the coordinates found once. Interleaving and
    // separating run in row bands on OpenCV's threads. A border that
    // leaves pixels alone finds zeros, as in the planes of a new image.
    // Picture-sized buffers get huge pages before their first touch.
    cv::Mat merged(source_rows, source_cols, CV_8UC(layers));
    array_detail::advise_large_buffer(merged.data, merged.total() * merged.elemSize());
    VOpenCVThreadBackend::s_parallel_for(cv::Range(0, merged.rows), [&](const cv::Range& r) {
        std::vector<cv::Mat> band;
        for (const cv::Mat& l : in_layers)
            band.push_back(l.rowRange(r.start, r.end));
        cv::Mat dst = merged.rowRange(r.start, r.end);
        cv::merge(band, dst);
    });
    cv::Mat warped(rows, cols, merged.type());
    array_detail::advise_large_buffer(warped.data, warped.total() * warped.elemSize());
    if (border == cv::BORDER_TRANSPARENT)
        warped.setTo(cv::Scalar::all(0));
    cv::warpAffine(merged, warped, m, cv::Size(cols, rows), flags, border, cv::Scalar::all(0));
    merged.release();
    VImage out;
    out.create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), layers);
    array_detail::advise_large_buffer(out.inq_data_ptr(), out.inq_no_elements());
    out.set_color_type(layers == 3 ? VImage::COLOR_RGB : VImage::COLOR_NOT_SET);
    const std::vector<cv::Mat> out_layers = out.to_cv_mat_uchar_vec();
    VOpenCVThreadBackend::s_parallel_for(cv::Range(0, rows), [&](const cv::Range& r) {
        std::vector<cv::Mat> band;
        for (const cv::Mat& l : out_layers)
            band.push_back(l.rowRange(r.start, r.end));
        cv::split(warped.rowRange(r.start, r.end), band);
    });
    return out;
}

VArray VTransform2DLinearBase::apply_to_cv_image(const cv::Mat& image, VRect box) const
{
    if (box.angle != 0) {
        VWarn("VTransform2DAff::apply -- bounding box must be aligned to axes");
        return VArray();
    }
    if (image.empty() || image.dims > 2) {
        VWarn("VTransform2DAff::apply -- size of the image is not appropriate");
        return VArray();
    }
    int rows = 0, cols = 0;
    if (!output_size(box, static_cast<unsigned int>(image.channels()), &rows, &cols))
        return VArray();
    cv::Mat dst;
    cv::warpAffine(image, dst, warp_matrix(box), cv::Size(cols, rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return VArray(VImage(dst, true));
}

}  // namespace HLXVisionLib
