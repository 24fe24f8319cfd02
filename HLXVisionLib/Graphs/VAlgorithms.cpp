#include "HLXVisionLib/Graphs/VAlgorithms.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HLXVisionLib {

namespace {

// The eight neighbours, clockwise on the screen from the right.
const int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

bool sound_mask_size(int rows, int cols, const char* where)
{
    if (rows < 0 || cols < 0) {
        VWarn("%s -- mask size %d x %d is not valid\n", where, rows, cols);
        return false;
    }
    return true;
}

// Labels in the caller's array of doubles: 0 unlabelled, -1 background next
// to a border, a part number otherwise.
struct DoubleLabels {
    using Stored = double;
    using Part = double;
    double* data;
    static bool unlabelled(double v) { return v == 0.0; }
    static bool positive(double v) { return v > 0.0; }
    static double part(double v) { return v; }
    static double tag(double part) { return part; }
    static double background() { return -1.0; }
    static double border_tag(double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; }
};

// Labels in a buffer kept from call to call: a value below base is left from
// an earlier call and means unlabelled, base itself marks background next to
// a border and base + k part k. Raising base past the values of a call
// clears the buffer without touching it.
struct TaggedLabels {
    using Stored = uint32_t;
    using Part = uint32_t;
    uint32_t* data;
    uint32_t base;
    bool unlabelled(uint32_t v) const { return v < base; }
    bool positive(uint32_t v) const { return v > base; }
    uint32_t part(uint32_t v) const { return v > base ? v - base : 0; }
    uint32_t tag(uint32_t part) const { return base + part; }
    uint32_t background() const { return base; }
    static uint32_t border_tag(uint32_t v) { return v; }
};

// The tracer's label buffer for callers that want no labels, one per
// thread, grown to the largest mask met and reused: a fresh buffer the size
// of a photograph costs more in page faults than the whole trace.
class LabelWorkspace
{
public:
    // Buffers up to this many labels are kept after the call.
    static const size_t kKeep = size_t(1) << 25;

    uint32_t* acquire(size_t n, uint32_t* base)
    {
        if (n > capacity_ || uint64_t(base_) + n + 2 > UINT32_MAX) {
            buffer_.reset();
            capacity_ = 0;
            buffer_.reset(static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t))));
            if (!buffer_)
                return nullptr;
            capacity_ = n;
            base_ = 1;
        }
        *base = base_;
        return buffer_.get();
    }

    // Every value of the call is at most base + highest part.
    void release(uint32_t highest_part)
    {
        base_ += highest_part + 1;
        if (capacity_ > kKeep) {
            buffer_.reset();
            capacity_ = 0;
        }
    }

private:
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, Free> buffer_;
    size_t capacity_ = 0;
    uint32_t base_ = 1;
};

// trace_border on labels of either kind.
template <typename Labels>
VContour follow_border(const unsigned char* mask, int rows, int cols, const Labels& labels, const ptrdiff_t* step,
                       int x, int y, bool outer)
{
    using Stored = typename Labels::Stored;
    VContour contour(true);
    contour.add_point(VPoint2D(x, y));
    Stored* const lab = labels.data;
    const ptrdiff_t start = static_cast<ptrdiff_t>(y) * cols + x;
    const Stored L = Labels::border_tag(lab[start]);
    const Stored background = labels.background();
    const int d_start = outer ? 7 : 3;
    int d = d_start;
    ptrdiff_t c = start;
    int cx = x;
    int cy = y;
    const uint64_t max_steps = 8ull * static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) + 16;
    for (uint64_t s = 0; s < max_steps; ++s) {
        const int nx = cx + kStepX[d];
        const int ny = cy + kStepY[d];
        if (static_cast<unsigned int>(nx) >= static_cast<unsigned int>(cols)
            || static_cast<unsigned int>(ny) >= static_cast<unsigned int>(rows)) {
            d = (d + 1) & 7;
        } else {
            const ptrdiff_t n = c + step[d];
            if (mask[n] == 0) {
                lab[n] = background;
                d = (d + 1) & 7;
            } else {
                c = n;
                cx = nx;
                cy = ny;
                if (!(lab[n] == L))
                    contour.add_point(VPoint2D(cx, cy));
                lab[n] = L;
                d = (d + 6) & 7;
            }
        }
        if (c == start && d == d_start)
            break;
    }
    return contour;
}

// Bytes of a word that are not 0, as their top bits.
inline uint64_t nonzero_bytes(uint64_t w)
{
    const uint64_t low = 0x7F7F7F7F7F7F7F7Full;
    return (((w & low) + low) | w) & ~low;
}

#if defined(__SSE2__)
inline __m128i load_block(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

inline uint64_t load_word(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The raster scan. Only a pixel on the top or bottom of a run of foreground
// can start a border, so blocks of pixels are tested for that at once and
// the rest skipped. The part of a run (the label of its latest labelled pixel)
// is looked up backwards when a hole needs it: every walk that starts in the
// run leaves its start pixel labelled, so the lookup sees the labels that
// the pixels had when the scan passed them. Returns the highest part.
template <typename Labels>
typename Labels::Part scan_borders(const unsigned char* mask, int rows, int cols, const Labels& labels,
                                   VContourVec& outers, std::vector<VContourVec>& hole_lists)
{
    using Part = typename Labels::Part;
    ptrdiff_t step[8];
    for (int d = 0; d < 8; ++d)
        step[d] = kStepX[d] + static_cast<ptrdiff_t>(kStepY[d]) * cols;
    const size_t stride = static_cast<size_t>(cols);
    auto* const lab = labels.data;
    Part counter = 0;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* cur = mask + static_cast<size_t>(y) * stride;
        const unsigned char* up = y > 0 ? cur - stride : nullptr;
        const bool has_below = y + 1 < rows;
        const unsigned char* down = has_below ? cur + stride : nullptr;
        auto* const lr = lab + static_cast<size_t>(y) * stride;

        auto visit = [&](int x) {
            if (cur[x] == 0)
                return;
            const bool upper_background = !up || up[x] == 0;
            const bool lower_background = has_below && down[x] == 0;
            if (!upper_background && !lower_background)
                return;
            auto* const l = lr + x;
            if (upper_background && labels.unlabelled(*l)) {
                ++counter;
                *l = labels.tag(counter);
                outers.inq_vec().push_back(follow_border(mask, rows, cols, labels, step, x, y, true));
                hole_lists.emplace_back();
            }
            if (lower_background && labels.unlabelled(l[stride]) && counter > 0) {
                if (labels.unlabelled(*l)) {
                    Part run_part = 0;
                    for (int j = x; j >= 0 && cur[j] != 0; --j)
                        if (labels.positive(lr[j])) {
                            run_part = labels.part(lr[j]);
                            break;
                        }
                    const Part part = run_part > 0 ? run_part : counter;
                    *l = labels.tag(part);
                    // The pixel before is in the same run, except in the
                    // first column, where it ends the row above.
                    if (x > 0)
                        l[-1] = labels.tag(part);
                }
                // The hole belongs to the part whose pixel bounds it.
                const size_t part = static_cast<size_t>(labels.part(*l));
                const size_t list = part >= 1 && part <= hole_lists.size() ? part - 1 : hole_lists.size() - 1;
                hole_lists[list].inq_vec().push_back(follow_border(mask, rows, cols, labels, step, x, y, false));
            }
        };

        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time, visiting only those with background above
        // or below.
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= cols; x += 16) {
            const unsigned int back =
                static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_block(cur + x), zero)));
            if (back == 0xFFFFu)
                continue;
            const unsigned int back_up =
                up ? static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_block(up + x), zero))) : 0xFFFFu;
            const unsigned int back_down =
                has_below ? static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(load_block(down + x), zero)))
                          : 0u;
            unsigned int hits = ~back & (back_up | back_down) & 0xFFFFu;
            while (hits) {
                visit(x + __builtin_ctz(hits));
                hits &= hits - 1;
            }
        }
#endif
        const uint64_t below_all = ~uint64_t(0);
        for (; x + 8 <= cols; x += 8) {
            const uint64_t c = nonzero_bytes(load_word(cur + x));
            if (c == 0)
                continue;
            const uint64_t u = up ? nonzero_bytes(load_word(up + x)) : 0;
            const uint64_t d = has_below ? nonzero_bytes(load_word(down + x)) : below_all;
            if ((c & ~(u & d)) == 0)
                continue;
            for (int k = 0; k < 8; ++k)
                visit(x + k);
        }
        for (; x < cols; ++x)
            visit(x);
    }
    return counter;
}

}  // namespace

VContour trace_border(const unsigned char* mask, int rows, int cols, VArray* labels, int x, int y, bool outer)
{
    VContour contour(true);
    if (!mask || !labels || rows <= 0 || cols <= 0 || labels->inq_no_rows() != static_cast<unsigned int>(rows)
        || labels->inq_no_cols() != static_cast<unsigned int>(cols) || x < 0 || y < 0 || x >= cols || y >= rows) {
        VWarn("VAlgorithms::trace_border -- mask, labels or start pixel not valid\n");
        return contour;
    }
    double* lab = labels->inq_data_ptr();
    contour.add_point(VPoint2D(x, y));
    const double start_label = lab[static_cast<size_t>(y) * cols + x];
    const double L = std::isfinite(start_label) ? std::trunc(start_label) : 0.0;
    const int d_start = outer ? 7 : 3;
    int d = d_start;
    int cx = x;
    int cy = y;
    // A walk returns to its start state; the bound only keeps a mask changed
    // under the walk from holding it forever.
    const uint64_t max_steps = 8ull * static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) + 16;
    for (uint64_t step = 0; step < max_steps; ++step) {
        const int nx = cx + kStepX[d];
        const int ny = cy + kStepY[d];
        const bool inside = nx >= 0 && ny >= 0 && nx < cols && ny < rows;
        const size_t n = inside ? static_cast<size_t>(ny) * cols + nx : 0;
        if (!inside || mask[n] == 0) {
            if (inside)
                lab[n] = -1.0;
            d = (d + 1) & 7;
        } else {
            cx = nx;
            cy = ny;
            if (!(lab[n] == L))
                contour.add_point(VPoint2D(cx, cy));
            lab[n] = L;
            d = (d + 6) & 7;
        }
        if (cx == x && cy == y && d == d_start)
            break;
    }
    return contour;
}

VArray* VAlgorithms::floyd_warshall(const VArray& W)
{
    const unsigned int n = W.inq_no_rows();
    if (W.inq_no_dims() > 2 || W.inq_no_cols() != n) {
        VWarn("VAlgorithms::floyd_warshall -- cost table is not square\n");
        return new VArray();
    }
    VArray* D = new VArray(W);
    if (n == 0)
        return D;
    const double* w = W.inq_data_ptr();
    double* d = D->inq_data_ptr();
    for (unsigned int k = 0; k < n; ++k) {
        const double* wk = w + static_cast<size_t>(k) * n;
        for (unsigned int i = 0; i < n; ++i) {
            const double wki = wk[i];
            double* di = d + static_cast<size_t>(i) * n;
            for (unsigned int j = i + 1; j < n; ++j)
                di[j] = std::min(di[j], wki + wk[j]);
        }
    }
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i + 1; j < n; ++j)
            d[static_cast<size_t>(j) * n + i] = d[static_cast<size_t>(i) * n + j];
    return D;
}

VArray* VAlgorithms::floyd_warshall(const VArray& A, const VArray& B)
{
    const unsigned int n = A.inq_no_rows();
    const unsigned int m = A.inq_no_cols();
    VArray* R = new VArray(A);
    if (A.inq_no_dims() > 2 || B.inq_no_dims() > 2 || (n > 0 && (B.inq_no_rows() != n || B.inq_no_cols() != n))) {
        VWarn("VAlgorithms::floyd_warshall -- node table does not match the distance table\n");
        return R;
    }
    if (n == 0 || m == 0)
        return R;
    const double* a = A.inq_data_ptr();
    const double* b = B.inq_data_ptr();
    double* r = R->inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i) {
        const double* ai = a + static_cast<size_t>(i) * m;
        const double* bi = b + static_cast<size_t>(i) * n;
        for (unsigned int j = 0; j < n; ++j) {
            const double bij = bi[j];
            double* rj = r + static_cast<size_t>(j) * m;
            for (unsigned int l = 0; l < m; ++l)
                rj[l] = std::min(rj[l], bij + ai[l]);
        }
    }
    return R;
}

VContourVec VAlgorithms::trace_contour(const unsigned char* mask, int rows, int cols, VContourVec* outer,
                                       std::vector<VContourVec>* holes, VArray* labels)
{
    VContourVec outers;
    std::vector<VContourVec> hole_lists;
    bool traced = false;
    if (sound_mask_size(rows, cols, "VAlgorithms::trace_contour") && rows > 0 && cols > 0 && mask) {
        const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        if (pixels > static_cast<size_t>(INT_MAX)) {
            VWarn("VAlgorithms::trace_contour -- mask size %d x %d is too large\n", rows, cols);
        } else if (labels) {
            labels->zeros(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1);
            if (labels->inq_no_elements() != pixels) {
                VWarn("VAlgorithms::trace_contour -- no memory for the labels of a %d x %d mask\n", rows, cols);
            } else {
                scan_borders(mask, rows, cols, DoubleLabels{labels->inq_data_ptr()}, outers, hole_lists);
                traced = true;
            }
        } else {
            static thread_local LabelWorkspace workspace;
            uint32_t base = 0;
            uint32_t* buffer = workspace.acquire(pixels, &base);
            if (!buffer) {
                VWarn("VAlgorithms::trace_contour -- no memory for the labels of a %d x %d mask\n", rows, cols);
            } else {
                // No part number exceeds the pixel count, so that bound
                // stands in if the scan is left early.
                struct Release {
                    LabelWorkspace& workspace;
                    uint32_t highest;
                    ~Release() { workspace.release(highest); }
                } release{workspace, static_cast<uint32_t>(pixels)};
                release.highest = scan_borders(mask, rows, cols, TaggedLabels{buffer, base}, outers, hole_lists);
            }
        }
    }
    if (labels && !traced)
        *labels = VArray();

    // The outer borders in scan order, then every part's holes.
    size_t total = outers.size();
    for (const VContourVec& h : hole_lists)
        total += h.size();
    VContourVec all;
    std::vector<VContour>& list = all.inq_vec();
    list.reserve(total);
    if (outer)
        list.insert(list.end(), outers.begin(), outers.end());
    else
        list.insert(list.end(), std::make_move_iterator(outers.begin()), std::make_move_iterator(outers.end()));
    for (VContourVec& h : hole_lists) {
        if (holes)
            list.insert(list.end(), h.begin(), h.end());
        else
            list.insert(list.end(), std::make_move_iterator(h.begin()), std::make_move_iterator(h.end()));
    }
    if (outer)
        *outer = std::move(outers);
    if (holes)
        *holes = std::move(hole_lists);
    return all;
}

VContourVec VAlgorithms::trace_contour(const VImage& image, VContourVec* outer, std::vector<VContourVec>* holes,
                                       VArray* labels)
{
    return trace_contour(image.inq_data_ptr(), static_cast<int>(image.inq_no_rows()),
                         static_cast<int>(image.inq_no_cols()), outer, holes, labels);
}

VContourVec VAlgorithms::trace_contour(const VCharCompressedArray& mask, VContourVec* outer,
                                       std::vector<VContourVec>* holes, VCharCompressedArray* labels)
{
    const VImage& crop = mask.inq_image_roi();
    VArray lab;
    VContourVec all = trace_contour(crop, outer, holes, labels ? &lab : nullptr);
    const VRect& roi = mask.inq_roi_bounding_box();
    const VPoint2D shift(roi.inq_min_x(), roi.inq_min_y());
    for (VContour& c : all)
        c += shift;
    if (outer)
        for (VContour& c : *outer)
            c += shift;
    if (holes)
        for (VContourVec& list : *holes)
            for (VContour& c : list)
                c += shift;
    if (labels) {
        VImage shifted(crop.inq_no_rows(), crop.inq_no_cols());
        const double* l = lab.inq_data_ptr();
        const size_t n = static_cast<size_t>(crop.inq_no_rows()) * crop.inq_no_cols();
        if (lab.inq_no_elements() == n)
            for (size_t i = 0; i < n; ++i)
                shifted.set(static_cast<unsigned int>(i),
                            static_cast<unsigned char>(std::min(255.0, std::max(0.0, l[i] + 1.0))));
        *labels = VCharCompressedArray(shifted, roi, mask.inq_original_bounding_box());
    }
    return all;
}

VArray VAlgorithms::infinite_feature_selection(const VArrayF& X, double alpha)
{
    const unsigned int n = X.inq_no_rows();
    if (X.inq_is_empty() || X.inq_no_dims() > 2 || X.inq_no_cols() < 2) {
        VWarn("VAlgorithms::infinite_feature_selection -- at least one feature and two samples are needed\n");
        return VArray();
    }
    // Mean and spread of every feature, the spreads floored; the
    // correlations divide by the spreads themselves (scaled ones would give
    // "correlations" beyond 1 and a meaningless adjacency), the adjacency
    // weighs the spreads scaled so that the largest is 1.
    const VArrayF mean = X.inq_mean(1);
    VArrayF sigma = X.inq_std(1, mean).inq_clip_below(1e-6f);
    VArrayF A = X.inq_correlation_matrix(mean, sigma);
    const float top = sigma.inq_max_all();
    float* s = sigma.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        s[i] /= top;
    if (A.inq_no_rows() != n || A.inq_no_cols() != n) {
        VWarn("VAlgorithms::infinite_feature_selection -- the correlation matrix could not be formed\n");
        return VArray();
    }
    // The adjacency of the features, written over the correlations.
    const float a = static_cast<float>(alpha);
    float* m = A.inq_data_ptr();
    const int rows = static_cast<int>(n);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < rows; ++i)
        for (int j = i; j < rows; ++j) {
            const float rho = m[static_cast<size_t>(i) * n + j];
            const float v = a * std::max(s[i], s[j]) + (1.0f - a) * (1.0f - std::fabs(rho));
            m[static_cast<size_t>(i) * n + j] = v;
            m[static_cast<size_t>(j) * n + i] = v;
        }
    const VArrayF eigen = A.inq_eigenvalues(2);
    if (eigen.inq_is_empty()) {
        VWarn("VAlgorithms::infinite_feature_selection -- the eigenvalues could not be computed\n");
        return VArray();
    }
    const double lambda = eigen.inq_max_all();
    if (!(lambda > 0.0) || !std::isfinite(lambda)) {
        VWarn("VAlgorithms::infinite_feature_selection -- the adjacency has no positive eigenvalue\n");
        return VArray();
    }
    // All paths of length one or more: (I - r A)^-1 - I with r = 0.9 / lambda.
    const double r = 0.9 / lambda;
    VArray M(n, n);
    double* d = M.inq_data_ptr();
    for (size_t k = 0; k < static_cast<size_t>(n) * n; ++k)
        d[k] = -r * m[k];
    for (unsigned int i = 0; i < n; ++i)
        d[static_cast<size_t>(i) * n + i] += 1.0;
    VArray S = M.inq_inverse();
    if (S.inq_no_rows() != n || S.inq_no_cols() != n) {
        VWarn("VAlgorithms::infinite_feature_selection -- the path sum could not be formed\n");
        return VArray();
    }
    VArray scores(n, 1);
    for (unsigned int i = 0; i < n; ++i) {
        double sum = -1.0;
        const double* row = S.inq_data_ptr() + static_cast<size_t>(i) * n;
        for (unsigned int j = 0; j < n; ++j)
            sum += row[j];
        scores.inq_data_ptr()[i] = sum;
    }
    return scores;
}

}  // namespace HLXVisionLib
