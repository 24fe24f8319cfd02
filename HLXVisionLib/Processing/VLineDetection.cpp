#include "HLXVisionLib/Processing/VLineDetection.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Processing/VPreProcCanny.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"
#include "HLXVisionLib/Processing/VRunComponents.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace HLXVisionLib {

namespace {

// Writes the linear indices of the non-zero bytes p[begin] .. p[end - 1] to
// out, increasing, and gives their number; eight bytes are read at a time.
size_t nonzero_bytes(const unsigned char* p, size_t begin, size_t end, int* out)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bytes are read as little-endian words");
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full, high = 0x8080808080808080ull;
    int* o = out;
    size_t i = begin;
    for (; i + 8 <= end; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w == 0)
            continue;
        // The high bit of every non-zero byte.
        uint64_t marks = (((w & low7) + low7) | w) & high;
        while (marks != 0) {
            *o++ = static_cast<int>(i) + (__builtin_ctzll(marks) >> 3);
            marks &= marks - 1;
        }
    }
    for (; i < end; ++i)
        if (p[i] != 0)
            *o++ = static_cast<int>(i);
    return static_cast<size_t>(o - out);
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

    // Edge pixels (linear indices, increasing) and orientation.
    const long long count = static_cast<long long>(rows) * cols;
    VArray orientation;
    std::vector<int> edge_pixels;
    // Canny's edge bytes, when the edges are Canny's.
    cv::Mat bytes;
    const unsigned char* edge_plane = nullptr;
    const VGaussianBlur blur(blur_sigma, blur_kernel_size);
    if (gradient_threshold == 0.0) {
        // A one-layer array is its own grey form.
        const bool grey = image.inq_no_layers() == 1 && !image.inq_is_rgb();
        const VArray blurred = grey ? blur.apply(image) : blur.apply(image.inq_rgb_to_gray());
        // The bins split the full circle: orientations folded into [0, pi)
        // would fill only half of them, and an edge near the fold would fall
        // into bins that are no neighbours of each other.
        VPreProcGradient::inq_gradient_mag_or(blurred, &orientation, true);
        // The high threshold is the low one times the ratio.
        if (!VPreProcCanny::run_canny_bytes(blurred, canny_low_threshold, canny_ratio, 3, &bytes) ||
            !bytes.isContinuous() || bytes.type() != CV_8UC1 || static_cast<long long>(bytes.total()) < count)
            return label_image;
        edge_plane = bytes.ptr<unsigned char>(0);
    } else {
        const VArray blurred = blur.apply(image);
        const VArray magnitude = VPreProcGradient::inq_gradient_mag_or(blurred, &orientation, true);
        if (static_cast<long long>(magnitude.inq_no_elements()) < count)
            return label_image;
        const double* m = magnitude.inq_data_ptr();
        for (long long i = 0; i < count; ++i)
            if (m[i] > gradient_threshold)
                edge_pixels.push_back(static_cast<int>(i));
    }
    if (static_cast<long long>(orientation.inq_no_elements()) < count)
        return label_image;

    // Orientation bins of the edge pixels.
    std::vector<int> bins;
    const double* theta = orientation.inq_data_ptr();
    const double bin_scale = n / (2.0 * M_PI);
    auto bin_of = [theta, bin_scale, n](int i) {
        const int b = VCeil(bin_scale * theta[i] + 0.5) % n;
        return b < 0 ? b + n : b;
    };
    if (edge_plane != nullptr) {
        // Canny's edges listed with their bins in stripes of rows, each
        // stripe at its own place in the lists.
        const long long n_on = cv::countNonZero(bytes);
        const int team = std::min(VParallelTeam(count / 8 + n_on * 10), static_cast<int>(rows));
        std::vector<long long> at(static_cast<size_t>(team) + 1, 0);
        auto first_row = [rows, team](int t) { return static_cast<int>(static_cast<long long>(rows) * t / team); };
        for (int t = 0; t < team; ++t)
            at[static_cast<size_t>(t) + 1] =
                at[static_cast<size_t>(t)] + cv::countNonZero(bytes.rowRange(first_row(t), first_row(t + 1)));
        edge_pixels.resize(static_cast<size_t>(n_on));
        bins.resize(static_cast<size_t>(n_on));
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
        for (int t = 0; t < team; ++t) {
            const size_t begin = static_cast<size_t>(first_row(t)) * cols;
            const size_t end = static_cast<size_t>(first_row(t + 1)) * cols;
            int* out = edge_pixels.data() + at[static_cast<size_t>(t)];
            const size_t listed = nonzero_bytes(edge_plane, begin, end, out);
            for (size_t k = 0; k < listed; ++k)
                bins[static_cast<size_t>(at[static_cast<size_t>(t)]) + k] = bin_of(out[k]);
        }
    } else {
        bins.resize(edge_pixels.size());
        for (size_t k = 0; k < edge_pixels.size(); ++k)
            bins[k] = bin_of(edge_pixels[k]);
    }
    const long long n_edges = static_cast<long long>(edge_pixels.size());

    int* labels = label_image.inq_data_ptr();
    // The unlabelled edge pixels of each bin.
    std::vector<long long> remaining(static_cast<size_t>(n), 0);
    for (int b : bins)
        ++remaining[static_cast<size_t>(b)];
    // The bins the last pass selected. Once a pass has labelled its
    // selection, what is left of it is the components it turned down; a
    // pass whose selection is that same set (no unlabelled pixel in the bins
    // the two passes do not share) would turn them down again, and is passed
    // over.
    std::vector<char> last(static_cast<size_t>(n), 0), now(static_cast<size_t>(n), 0);
    bool first_pass = true;
    // Only edge pixels can be selected: the selection loop runs over them,
    // the rest of the selection plane stays 0.
    std::vector<unsigned char> selection;
    // A component's columns and rows.
    std::vector<double> xs, ys;
    int line_count = 0;
    for (int b = 0; b < n; ++b) {
        const int below = (b + n - 1) % n;
        const int above = (b + 1) % n;
        std::fill(now.begin(), now.end(), 0);
        now[static_cast<size_t>(b)] = now[static_cast<size_t>(below)] = now[static_cast<size_t>(above)] = 1;
        long long selected = 0;
        bool same = !first_pass;
        for (int v = 0; v < n; ++v) {
            if (now[static_cast<size_t>(v)])
                selected += remaining[static_cast<size_t>(v)];
            if (now[static_cast<size_t>(v)] != last[static_cast<size_t>(v)] && remaining[static_cast<size_t>(v)] != 0)
                same = false;
        }
        first_pass = false;
        last.swap(now);
        if (selected == 0 || same)
            continue;
        // Every edge pixel selected: the edge plane itself, when there is one.
        const unsigned char* plane = selected == n_edges && edge_plane != nullptr ? edge_plane : nullptr;
        if (plane == nullptr) {
            if (selection.empty())
                selection.assign(static_cast<size_t>(count), 0);
            unsigned char* sel = selection.data();
            const int team = VParallelTeam(n_edges);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (long long k = 0; k < n_edges; ++k) {
                const int i = edge_pixels[static_cast<size_t>(k)];
                const int v = bins[static_cast<size_t>(k)];
                sel[i] = labels[i] == 0 && (v == b || v == below || v == above) ? 1 : 0;
            }
            plane = sel;
        }
        // The selection's 8-connected components of at least min_line_pixels
        // pixels in the raster order of their first pixels, each listing its
        // pixels in raster order.
        VRunComponents parts;
        parts.build(plane, static_cast<int>(rows), static_cast<int>(cols), VRunComponents::NonZero, true,
                    count + 10 * selected);
        const std::vector<int32_t> size = parts.sizes();
        std::vector<int32_t> number(size.size(), 0);
        int32_t kept = 0;
        for (size_t k = 1; k < size.size(); ++k)
            if (size[k] >= min_line_pixels)
                number[k] = ++kept;
        const VBlobVec components = parts.blobs(number, kept, static_cast<int>(cols), false);
        const int accepted_before = line_count;
        for (int32_t c = 1; c <= kept; ++c) {
            const std::vector<int>& pixels = components.blobs[static_cast<size_t>(c)].indices;
            if (static_cast<long long>(pixels.size()) < min_line_pixels)
                continue;
            const size_t m = pixels.size();
            xs.resize(m);
            ys.resize(m);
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
        if (line_count > accepted_before) {
            std::fill(remaining.begin(), remaining.end(), 0);
            for (long long k = 0; k < n_edges; ++k)
                if (labels[edge_pixels[static_cast<size_t>(k)]] == 0)
                    ++remaining[static_cast<size_t>(bins[static_cast<size_t>(k)])];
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
