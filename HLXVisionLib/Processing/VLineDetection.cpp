#include "HLXVisionLib/Processing/VLineDetection.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VConnectedComponent.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Processing/VPreProcCanny.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace HLXVisionLib {

namespace {

// The 8-connected components of at least min_pixels non-zero pixels of a
// rows x cols byte selection, in the raster order of each component's first
// pixel; each component's linear pixel indices in raster order. Smaller
// components are left out (they take no part in the detection). Only the
// candidates (linear indices in raster order) can be selected, so only they
// are visited after the labelling.
std::vector<std::vector<int>> components_in_raster_order(const VImage& selection, long long min_pixels,
                                                         const std::vector<long long>& candidates)
{
    int count = 0;
    const VArrayInt labels = VConnectedComponent::compute_image(selection, false, &count);
    std::vector<std::vector<int>> out;
    if (count == 0)
        return out;
    const int* lab = labels.inq_data_ptr();
    std::vector<long long> sizes(static_cast<size_t>(count) + 1, 0);
    for (long long i : candidates)
        ++sizes[static_cast<size_t>(lab[i])];
    // The place in out of each listed label, -1 for those left out.
    std::vector<int> slot(sizes.size(), -1);
    for (size_t l = 1; l < sizes.size(); ++l) {
        if (sizes[l] < min_pixels)
            continue;
        slot[l] = static_cast<int>(out.size());
        out.emplace_back();
        out.back().reserve(static_cast<size_t>(sizes[l]));
    }
    if (out.empty())
        return out;
    for (long long i : candidates) {
        const int k = lab[i] > 0 ? slot[static_cast<size_t>(lab[i])] : -1;
        if (k >= 0)
            out[static_cast<size_t>(k)].push_back(static_cast<int>(i));
    }
    return out;
}

double length_of(const VPoint2D& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The unit vector along v; the zero vector for a zero v.
VPoint2D unit_of(const VPoint2D& v)
{
    const double l = length_of(v);
    if (l == 0.0)
        return VPoint2D(0.0, 0.0);
    return VPoint2D(v.x / l, v.y / l);
}

double dot(const VPoint2D& a, const VPoint2D& b)
{
    return a.x * b.x + a.y * b.y;
}

VPoint2D difference(const VPoint2D& a, const VPoint2D& b)
{
    return VPoint2D(a.x - b.x, a.y - b.y);
}

}  // namespace

void VLineDetection::set_application_settings()
{
    n_orientation_bins = 8;
    min_line_pixels = 40;
    min_elongation = 70.0;
    blur_sigma = 0.75;
    blur_kernel_size = 7;
    canny_low_threshold = 3;
    canny_ratio = 2;
}

VArrayInt VLineDetection::detect_lines(const VArray& image, VLineSegment2DVec* lines,
                                       std::vector<VProjLineSegment2D>* projective_lines)
{
    if (lines != nullptr && lines->inq_size() != 0) {
        VWarn("VLineDetection::detect_lines -- lines vector is not empty. Emptying it...\n");
        lines->clear();
    }
    if (projective_lines != nullptr && !projective_lines->empty()) {
        VWarn("VLineDetection::detect_lines -- projective_lines vector is not empty. Emptying it...\n");
        projective_lines->clear();
    }
    const unsigned int rows = image.inq_no_rows();
    const unsigned int cols = image.inq_no_cols();
    if (min_line_pixels == -1) {
        // The sum of squares is formed in 32-bit unsigned arithmetic.
        const uint32_t sum = cols * cols + rows * rows;
        min_line_pixels = static_cast<int>(0.02 * std::sqrt(static_cast<double>(sum)));
    }
    VArrayInt label_image(rows, cols);
    if (rows == 0 || cols == 0)
        return label_image;
    const int n = n_orientation_bins;
    if (n < 1) {
        VWarn("VLineDetection::detect_lines -- the number of orientation bins must be at least 1\n");
        return label_image;
    }

    // Edge image and orientation.
    VArray orientation;
    VArrayInt edges;
    const VGaussianBlur blur(blur_sigma, blur_kernel_size);
    if (gradient_threshold == 0.0) {
        const VArray blurred = blur.apply(image.inq_rgb_to_gray());
        VPreProcGradient::inq_gradient_mag_or(blurred, &orientation, false);
        // Canny's 8-bit edges straight into the int map the bins reuse.
        cv::Mat bytes;
        if (VPreProcCanny::run_canny_bytes(blurred, canny_low_threshold, canny_low_threshold * canny_ratio, 3,
                                           &bytes) &&
            bytes.isContinuous() && bytes.type() == CV_8UC1) {
            edges.create(static_cast<unsigned int>(bytes.rows), static_cast<unsigned int>(bytes.cols), 1);
            std::copy(bytes.datastart, bytes.dataend, edges.inq_data_ptr());
        }
    } else {
        const VArray blurred = blur.apply(image);
        const VArray magnitude = VPreProcGradient::inq_gradient_mag_or(blurred, &orientation, false);
        edges = VArrayInt(rows, cols);
        const double* m = magnitude.inq_data_ptr();
        int* e = edges.inq_data_ptr();
        const size_t count = static_cast<size_t>(rows) * cols;
        if (magnitude.inq_no_elements() >= count)
            for (size_t i = 0; i < count; ++i)
                e[i] = m[i] > gradient_threshold ? 1 : 0;
    }
    const long long count = static_cast<long long>(rows) * cols;
    if (static_cast<long long>(edges.inq_no_elements()) < count ||
        static_cast<long long>(orientation.inq_no_elements()) < count)
        return label_image;

    // Orientation bins: -1 off the edges.
    int* bins = edges.inq_data_ptr();
    const double* theta = orientation.inq_data_ptr();
    const double bin_scale = n / (2.0 * M_PI);
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < count; ++i) {
        if (bins[i] >= 1) {
            const int b = VCeil(bin_scale * theta[i] + 0.5) % n;
            bins[i] = b < 0 ? b + n : b;
        } else {
            bins[i] = -1;
        }
    }

    int* labels = label_image.inq_data_ptr();
    // Only edge pixels can be selected: the selection loops run over them,
    // the rest of the selection image stays 0.
    std::vector<long long> edge_pixels;
    for (long long i = 0; i < count; ++i)
        if (bins[i] != -1)
            edge_pixels.push_back(i);
    const long long n_edges = static_cast<long long>(edge_pixels.size());
    VImage selection(rows, cols);
    unsigned char* sel = selection.inq_data_ptr();
    int line_count = 0;
    for (int b = 0; b < n; ++b) {
        const int below = (b + n - 1) % n;
        const int above = (b + 1) % n;
        long long selected = 0;
#pragma omp parallel for schedule(static) reduction(+ : selected)
        for (long long k = 0; k < n_edges; ++k) {
            const long long i = edge_pixels[static_cast<size_t>(k)];
            const int v = bins[i];
            const bool on = labels[i] == 0 && (v == b || v == below || v == above);
            sel[i] = on ? 1 : 0;
            selected += on ? 1 : 0;
        }
        if (selected == 0)
            continue;
        const std::vector<std::vector<int>> components =
            components_in_raster_order(selection, min_line_pixels, edge_pixels);
        for (const std::vector<int>& pixels : components) {
            if (static_cast<long long>(pixels.size()) < min_line_pixels)
                continue;
            const size_t m = pixels.size();
            std::vector<double> xs(m), ys(m);
            double min_x = 0, max_x = 0, min_y = 0, max_y = 0, mean_x = 0, mean_y = 0;
            for (size_t k = 0; k < m; ++k) {
                xs[k] = static_cast<double>(pixels[k] % static_cast<int>(cols));
                ys[k] = static_cast<double>(pixels[k] / static_cast<int>(cols));
                if (k == 0) {
                    min_x = max_x = xs[k];
                    min_y = max_y = ys[k];
                }
                min_x = std::min(min_x, xs[k]);
                max_x = std::max(max_x, xs[k]);
                min_y = std::min(min_y, ys[k]);
                max_y = std::max(max_y, ys[k]);
                mean_x += xs[k];
                mean_y += ys[k];
            }
            mean_x /= static_cast<double>(m);
            mean_y /= static_cast<double>(m);
            double sxx = 0, sxy = 0, syy = 0;
            for (size_t k = 0; k < m; ++k) {
                const double dx = xs[k] - mean_x, dy = ys[k] - mean_y;
                sxx += dx * dx;
                sxy += dx * dy;
                syy += dy * dy;
            }
            // The scatter matrix's eigen-decomposition in closed form: the
            // larger eigenvalue l1, the smaller l2 and the unit eigenvector
            // (vx, vy) of l1.
            const double half_trace = 0.5 * (sxx + syy);
            const double half_diff = 0.5 * (sxx - syy);
            const double root = std::sqrt(half_diff * half_diff + sxy * sxy);
            const double l1 = half_trace + root, l2 = half_trace - root;
            const double ratio = l2 == 0.0 ? 1000000.0 : l1 / l2;
            if (ratio < min_elongation)
                continue;
            ++line_count;
            for (int p : pixels)
                labels[p] = line_count;
            if (lines == nullptr && projective_lines == nullptr)
                continue;
            double vx = 1.0, vy = 0.0;
            if (sxy != 0.0) {
                vx = l1 - syy;
                vy = sxy;
            } else if (syy > sxx) {
                vx = 0.0;
                vy = 1.0;
            }
            const double angle = std::atan2(vy, vx);
            const double length = std::sqrt((max_x - min_x) * (max_x - min_x) + (max_y - min_y) * (max_y - min_y));
            const double hx = std::cos(angle) * length * 0.5, hy = std::sin(angle) * length * 0.5;
            const VPoint2D start(mean_x - hx, mean_y - hy);
            const VPoint2D end(mean_x + hx, mean_y + hy);
            if (lines != nullptr)
                lines->add(VLineSegment2D(start, end));
            if (projective_lines != nullptr)
                projective_lines->emplace_back(VProjPoint2D(start.x, start.y), VProjPoint2D(end.x, end.y));
        }
    }
    return label_image;
}

VLineSegment2DVec VLineDetection::join_similar_detected_lines(const VLineSegment2DVec& lines, double max_distance,
                                                              double max_angle)
{
    const double c = std::cos(max_angle);
    std::vector<VLineSegment2D> work = lines.inq_vec();
    VLineSegment2DVec result;
    while (!work.empty()) {
        VLineSegment2D s = work.front();
        const VPoint2D along = difference(s.point_2, s.point_1);
        const VPoint2D u = unit_of(along);
        const VPoint2D e1 = s.point_1, e2 = s.point_2;
        const bool has_length = length_of(along) > 0.0;
        size_t i = 1;
        while (has_length && i < work.size()) {
            const VPoint2D a = work[i].point_1, b = work[i].point_2;
            double collinearity = 1.0;
            double gap = 10000000000.0;
            for (const VPoint2D* e : {&e1, &e2})
                for (const VPoint2D* p : {&a, &b}) {
                    const VPoint2D d = difference(*e, *p);
                    collinearity = std::min(collinearity, std::fabs(dot(u, unit_of(d))));
                    gap = std::min(gap, length_of(d));
                }
            if (!(collinearity > c && gap < max_distance)) {
                ++i;
                continue;
            }
            const VPoint2D p1 = s.point_1;
            const VPoint2D current = difference(s.point_2, p1);
            const double l = length_of(current);
            const double l2 = l * l;
            const double pa = dot(difference(a, p1), current) / l2;
            const double pb = dot(difference(b, p1), current) / l2;
            const double lo = std::min(pa, pb), hi = std::max(pa, pb);
            if (lo < 0.0)
                s.set_point_1(VPoint2D(p1.x + u.x * lo * l, p1.y + u.y * lo * l));
            if (hi > 1.0)
                s.set_point_2(VPoint2D(p1.x + u.x * hi * l, p1.y + u.y * hi * l));
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
        }
        result.add(s);
        work.erase(work.begin());
    }
    return result;
}

}  // namespace HLXVisionLib
