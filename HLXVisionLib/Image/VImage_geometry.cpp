// VImage: resizing through OpenCV and the pixel map's mip-map stretch,
// quarter turns, axis-aligned cut-outs, blending and frames.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace HLXVisionLib {

bool VImage::checked_size(double rows, double cols, unsigned int layers, const char* who, unsigned int* out_rows,
                          unsigned int* out_cols)
{
    *out_rows = 0;
    *out_cols = 0;
    if (!std::isfinite(rows) || !std::isfinite(cols) || rows >= 2147483648.0 || cols >= 2147483648.0) {
        VWarn("%s -- the size is not a usable number\n", who);
        return false;
    }
    const double r = std::trunc(rows), c = std::trunc(cols);
    if (r <= 0 || c <= 0)
        return false;
    long long n = 0;
    if (!element_count(static_cast<unsigned long long>(r), static_cast<unsigned long long>(c), layers, &n)) {
        VWarn("%s -- image of %.0f x %.0f x %u is too large\n", who, r, c, layers);
        return false;
    }
    *out_rows = static_cast<unsigned int>(r);
    *out_cols = static_cast<unsigned int>(c);
    return true;
}

// --- Resizing ---------------------------------------------------------------------------------

namespace {

// Every layer of src resized by cv::resize into the same layer of dst, at
// dst's size; both sides are headers over the images' own planes. Layers
// worth a team go to one thread each in one region (OpenCV's loops inside
// run on their thread), instead of one short region per layer.
void resize_layers(const VImage& src, VImage* dst, int interpolation)
{
    if (src.inq_no_elements() == 0 || dst->inq_no_elements() == 0)
        return;
    const std::vector<cv::Mat> in = src.to_cv_mat_uchar_vec();
    std::vector<cv::Mat> out = dst->to_cv_mat_uchar_vec();
    const cv::Size size(static_cast<int>(dst->inq_no_cols()), static_cast<int>(dst->inq_no_rows()));
    const int n = static_cast<int>(std::min(in.size(), out.size()));
    // One layer after another, each shared over the threads by OpenCV's own
    // loops (they run on the product's workers). Giving each layer a thread
    // of its own instead kept all but three threads idle, since a loop
    // started inside a parallel region runs on its caller's thread alone.
    for (int l = 0; l < n; ++l)
        cv::resize(in[static_cast<size_t>(l)], out[static_cast<size_t>(l)], size, 0, 0, interpolation);
}

}  // namespace

VImage VImage::inq_fast_resize(double w, double h) const
{
    unsigned int rows = 0, cols = 0;
    if (!checked_size(h, w, inq_no_layers(), "VImage::inq_fast_resize", &rows, &cols) || inq_no_layers() == 0)
        return VImage();
    if (inq_no_elements() == 0)
        return VImage(rows, cols, inq_no_layers());
    // cv::resize writes every pixel: the planes are not cleared first.
    VImage out;
    if (!out.create(rows, cols, inq_no_layers()))
        return VImage();
    out.set_color_type(out.color_type_by_layers());
    resize_layers(*this, &out, cv::INTER_LINEAR);
    return out;
}

VImage VImage::inq_fast_resize(double f) const
{
    return inq_fast_resize(inq_no_cols() * f, inq_no_rows() * f);
}

bool VImage::inq_fast_resize(VImage* dst) const
{
    if (dst == nullptr || dst->inq_no_layers() < inq_no_layers()) {
        VWarn("VImage::inq_fast_resize -- the target has fewer layers than the image\n");
        return false;
    }
    resize_layers(*this, dst, cv::INTER_LINEAR);
    return true;
}

VImage VImage::inq_resize_nn(int w, int h) const
{
    unsigned int rows = 0, cols = 0;
    if (!checked_size(h, w, inq_no_layers(), "VImage::inq_resize_nn", &rows, &cols) || inq_no_layers() == 0)
        return VImage();
    VImage out(rows, cols, inq_no_layers());
    resize_layers(*this, &out, cv::INTER_NEAREST);
    return out;
}

void VImage::resize_nn(int w, int h)
{
    *this = inq_resize_nn(w, h);
}

VImage VImage::inq_resize_mip_map(int w, int h) const
{
    unsigned int rows = 0, cols = 0;
    if (!checked_size(h, w, inq_no_layers(), "VImage::inq_resize_mip_map", &rows, &cols) || inq_no_layers() == 0)
        return VImage();
    VImage out(rows, cols, inq_no_layers());
    if (count == 0)
        return out;
    const int sw = static_cast<int>(inq_no_cols()), sh = static_cast<int>(inq_no_rows());
    for (unsigned int l = 0; l < inq_no_layers(); ++l) {
        ZGeneralPixelMap source, target;
        source.wrap(sw, sh, data + l * inq_plane(), sw, zpf_y8, false);
        target.wrap(static_cast<int>(cols), static_cast<int>(rows), out.data + l * out.inq_plane(),
                    static_cast<int>(cols), zpf_y8, false);
        target.stretch_copy_mip(&source, false);
    }
    return out;
}

// --- Quarter turns ------------------------------------------------------------------------------

bool VImage::turned_quarter(int d, VImage* out) const
{
    const bool quarter = d == 90 || d == -270 || d == 270 || d == -90;
    if (!quarter && d != 180 && d != -180 && d != 0)
        return false;
    if (d == 0 || count == 0) {
        *out = *this;
        if (quarter)
            out->create(inq_no_cols(), inq_no_rows(), inq_no_layers());
        return true;
    }
    VImage turned(quarter ? inq_no_cols() : inq_no_rows(), quarter ? inq_no_rows() : inq_no_cols(), inq_no_layers());
    turned.color_type = color_type;
    const std::vector<cv::Mat> in = to_cv_mat_uchar_vec();
    const std::vector<cv::Mat> planes = turned.to_cv_mat_uchar_vec();
    const bool clockwise = d == 90 || d == -270;
    // The new planes in bands of rows, each band on its own thread for
    // large pictures: a band of the clockwise turn is the transpose of the
    // same columns flipped about the vertical axis; of the counter-clockwise
    // turn, the transpose of the mirrored columns flipped about the
    // horizontal axis; of the half turn, the mirrored rows flipped both
    // ways.
    const int out_rows = static_cast<int>(turned.inq_no_rows());
    const int in_rows = static_cast<int>(inq_no_rows()), in_cols = static_cast<int>(inq_no_cols());
    const int band = inq_plane() < (1u << 20) ? out_rows : 256;
    const int bands = (out_rows + band - 1) / band;
    const int tasks = bands * static_cast<int>(in.size());
    // A moved byte is about half a unit.
    const int team = std::max(1, std::min(tasks, VParallelTeam(static_cast<long long>(inq_no_elements()) / 2)));
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int t = 0; t < tasks; ++t) {
        const size_t l = static_cast<size_t>(t / bands);
        const int a = (t % bands) * band, b = std::min(out_rows, a + band);
        cv::Mat target = planes[l].rowRange(a, b);
        if (quarter && clockwise) {
            cv::transpose(in[l].colRange(a, b), target);
            cv::flip(target, target, 1);
        } else if (quarter) {
            cv::Mat scratch;
            cv::transpose(in[l].colRange(in_cols - b, in_cols - a), scratch);
            cv::flip(scratch, target, 0);
        } else {
            cv::flip(in[l].rowRange(in_rows - b, in_rows - a), target, -1);
        }
    }
    *out = std::move(turned);
    return true;
}

bool VImage::rotate_quarter(int d)
{
    if (d == 0)
        return true;
    VImage out;
    if (!turned_quarter(d, &out))
        return false;
    *this = std::move(out);
    return true;
}

// --- Cut-outs, blending, frames ------------------------------------------------------------------

VImage VImage::cut_out_aligned(const VRect& rect) const
{
    const double lo_x = rect.inq_min_x(), hi_x = rect.inq_max_x(), lo_y = rect.inq_min_y(), hi_y = rect.inq_max_y();
    const double limit = 2147483647.0;
    if (!(std::fabs(lo_x) < limit && std::fabs(hi_x) < limit && std::fabs(lo_y) < limit && std::fabs(hi_y) < limit)) {
        VWarn("VImage::inq_cut_out_rect -- the rectangle lies outside any image\n");
        return VImage();
    }
    const long long x0 = static_cast<long long>(lo_x), x1 = static_cast<long long>(hi_x);
    const long long y0 = static_cast<long long>(lo_y), y1 = static_cast<long long>(hi_y);
    unsigned int rows = 0, cols = 0;
    if (!checked_size(static_cast<double>(y1 - y0), static_cast<double>(x1 - x0), inq_no_layers(),
                      "VImage::inq_cut_out_rect", &rows, &cols) ||
        inq_no_layers() == 0)
        return VImage();
    VImage out(rows, cols, inq_no_layers());
    // The part of the window inside the image, row by row.
    const long long R = inq_no_rows(), C = inq_no_cols();
    const long long c_lo = std::max(0LL, x0), c_hi = std::min(C, x1);
    if (c_lo >= c_hi)
        return out;
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        for (long long r = std::max(0LL, y0); r < std::min(R, y1); ++r)
            std::memcpy(out.data + out.index(static_cast<unsigned int>(r - y0), static_cast<unsigned int>(c_lo - x0), l),
                        data + index(static_cast<unsigned int>(r), static_cast<unsigned int>(c_lo), l),
                        static_cast<size_t>(c_hi - c_lo));
    return out;
}

VImage VImage::inq_blend(const VImage& other, double a) const
{
    if (!inq_same_size(other)) {
        VWarn("Can only blend images of same size\n");
        return VImage();
    }
    if (std::isnan(a)) {
        VWarn("VImage::inq_blend -- the weight is not a number\n");
        return *this;
    }
    if (a <= 0)
        return *this;
    if (a >= 1)
        return other;
    // other takes the weight a, this image 1 - a, so that the sum meets the
    // end rules: this image near a = 0, the other near a = 1.
    VImage out = zeros_image(other);
    for (int i = 0; i < count; ++i)
        out.data[i] = static_cast<unsigned char>(a * other.data[i] + (1 - a) * data[i]);
    return out;
}

void VImage::blend(const VImage& other, double a)
{
    *this = inq_blend(other, a);
}

VImage VImage::inq_add_frame(unsigned char v) const
{
    VImage out(*this);
    if (count == 0)
        return out;
    const unsigned int R = inq_no_rows(), C = inq_no_cols();
    for (unsigned int l = 0; l < inq_no_layers(); ++l) {
        std::memset(out.data + index(0, 0, l), v, C);
        std::memset(out.data + index(R - 1, 0, l), v, C);
        for (unsigned int r = 1; r + 1 < R; ++r) {
            out.data[index(r, 0, l)] = v;
            out.data[index(r, C - 1, l)] = v;
        }
    }
    return out;
}

}  // namespace HLXVisionLib
