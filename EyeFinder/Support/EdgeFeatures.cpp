#include "EyeFinder/Support/EdgeFeatures.h"

#include "EyeFinder/Support/Utils.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <emmintrin.h>

namespace IrisDetector {

using HLXVisionLib::VParallelTeam;

namespace {

// The four scan directions, as the step toward "next": horizontal,
// vertical, diagonal (down-right), anti-diagonal (up-right).
constexpr int kStepX[4] = {1, 0, 1, 1};
constexpr int kStepY[4] = {0, 1, 1, -1};

// The running edge threshold falls by sqrt(2) per level.
constexpr double kSqrt2 = 1.4142135623730951;

// A Gaussian blur that leaves the image as it is for a zero sigma
// (cv::GaussianBlur refuses sigma 0 with an automatic kernel).
void blur_or_copy(const cv::Mat& in, cv::Mat& out, double sigma)
{
    if (sigma > 0)
        cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_DEFAULT);
    else if (out.data != in.data)
        in.copyTo(out);
}

// The 3 x 3 Sobel derivatives of a grey image with its border replicated,
// a row at a time: `store(row, gx, gy)` gets the row's derivatives.
template <typename Store>
void sobel_rows(const cv::Mat& grey, Store store)
{
    const int rows = grey.rows, cols = grey.cols;
    if (cols == 0)
        return;
    const long long work = static_cast<long long>(rows) * cols * 6;
    const int team = VParallelTeam(work);
#pragma omp parallel num_threads(team) if (team > 1)
    {
        std::vector<int> derivatives(2 * static_cast<size_t>(cols));
        int* gx = derivatives.data();
        int* gy = derivatives.data() + cols;
#pragma omp for schedule(static)
        for (int r = 0; r < rows; ++r) {
            const uchar* up = grey.ptr<uchar>(std::max(r - 1, 0));
            const uchar* mid = grey.ptr<uchar>(r);
            const uchar* dn = grey.ptr<uchar>(std::min(r + 1, rows - 1));
            auto at = [&](int c, int l, int rr) {
                gx[c] = (up[rr] + 2 * mid[rr] + dn[rr]) - (up[l] + 2 * mid[l] + dn[l]);
                gy[c] = (dn[l] + 2 * dn[c] + dn[rr]) - (up[l] + 2 * up[c] + up[rr]);
            };
            // The end columns replicate their neighbour; the inner ones need
            // no clamping.
            at(0, 0, std::min(1, cols - 1));
            for (int c = 1; c + 1 < cols; ++c) {
                gx[c] = (up[c + 1] + 2 * mid[c + 1] + dn[c + 1]) - (up[c - 1] + 2 * mid[c - 1] + dn[c - 1]);
                gy[c] = (dn[c - 1] + 2 * dn[c] + dn[c + 1]) - (up[c - 1] + 2 * up[c] + up[c + 1]);
            }
            if (cols > 1)
                at(cols - 1, cols - 2, cols - 1);
            store(r, gx, gy);
        }
    }
}

uchar sat(int v)
{
    return static_cast<uchar>(std::min(std::max(v, 0), 255));
}

const cv::Mat& direction_map(const EdgeFeatures::PyrLevel& level, int d)
{
    switch (d) {
    case 0:
        return level.featuresHorizontal;
    case 1:
        return level.featuresVertical;
    case 2:
        return level.featuresDiagonal;
    default:
        return level.featuresAntiDiagonal;
    }
}

// The distance bytes of pixel (x, y) and its sixteen edge positions (per
// direction P1, N1, P2, N2), then (x, y) itself as the seventeenth.
void read_geometry(const EdgeFeatures::PyrLevel& level, int x, int y, uchar* out, cv::Point* positions)
{
    const int last_x = level.image.cols - 1, last_y = level.image.rows - 1;
    auto clamp_point = [&](int px, int py) {
        return cv::Point(std::min(std::max(px, 0), last_x), std::min(std::max(py, 0), last_y));
    };
    for (int d = 0; d < 4; ++d) {
        const cv::Mat& map = direction_map(level, d);
        const int ux = kStepX[d], uy = kStepY[d];
        const cv::Vec3b here = map.at<cv::Vec3b>(y, x);
        const int p = here[1], n = here[2];
        const cv::Point p1 = clamp_point(x - p * ux, y - p * uy);
        const cv::Point n1 = clamp_point(x + n * ux, y + n * uy);
        const int q = map.at<cv::Vec3b>(p1)[1];
        const int s = map.at<cv::Vec3b>(n1)[2];
        const cv::Point p2 = clamp_point(p1.x - q * ux, p1.y - q * uy);
        const cv::Point n2 = clamp_point(n1.x + s * ux, n1.y + s * uy);
        uchar* b = out + 12 * d;
        b[0] = static_cast<uchar>(p);
        b[1] = static_cast<uchar>(n);
        b[2] = static_cast<uchar>(q);
        b[3] = static_cast<uchar>(s);
        positions[4 * d + 0] = p1;
        positions[4 * d + 1] = n1;
        positions[4 * d + 2] = p2;
        positions[4 * d + 3] = n2;
    }
    positions[16] = cv::Point(x, y);
}

// Bytes 51 .. 54: the pixel's mean and its colour about the mean.
void write_colour(const EdgeFeatures::PyrLevel& level, int x, int y, uchar* out)
{
    const cv::Vec3b px = level.image.at<cv::Vec3b>(y, x);
    const int m = (px[0] + px[1] + px[2] + 1) / 3;
    out[51] = static_cast<uchar>(m);
    for (int k = 0; k < 3; ++k)
        out[52 + k] = sat(px[k] - m + 127);
}

// Byte offsets, per direction, of the gradient pairs at P1, N1, P2, N2.
constexpr int kGradientSlot[4] = {4, 6, 8, 10};

void write_absolute(const EdgeFeatures::PyrLevel& level, int x, int y, uchar* out)
{
    CV_Assert(level.gradients.type() == CV_8UC2);
    cv::Point positions[17];
    read_geometry(level, x, y, out, positions);
    for (int i = 0; i < 16; ++i) {
        const cv::Vec2b g = level.gradients.at<cv::Vec2b>(positions[i]);
        uchar* slot = out + 12 * (i / 4) + kGradientSlot[i % 4];
        slot[0] = g[0];
        slot[1] = g[1];
    }
    const cv::Vec2b g = level.gradients.at<cv::Vec2b>(y, x);
    out[48] = g[0];
    out[49] = g[1];
    out[50] = 0;
    write_colour(level, x, y, out);
}

// The mirror rule of one level block: new byte i = old byte kMirrorFrom[i],
// complemented (255 - v) where kMirrorInvert[i].
struct MirrorTable {
    int from[EdgeFeatures::kBytesPerLevel];
    bool invert[EdgeFeatures::kBytesPerLevel];
    MirrorTable()
    {
        for (int i = 0; i < EdgeFeatures::kBytesPerLevel; ++i) {
            from[i] = i;
            invert[i] = false;
        }
        auto swap = [&](int a, int b, bool inv) {
            from[a] = b;
            from[b] = a;
            invert[a] = invert[b] = inv;
        };
        // Horizontal: previous and next exchange, gx changes sign.
        swap(0, 1, false);
        swap(2, 3, false);
        swap(4, 6, true);
        swap(5, 7, false);
        swap(8, 10, true);
        swap(9, 11, false);
        // Vertical: only gx changes sign.
        for (int i : {16, 18, 20, 22})
            invert[i] = true;
        // Diagonal and anti-diagonal exchange roles: up-left with up-right,
        // down-right with down-left.
        swap(24, 37, false);
        swap(25, 36, false);
        swap(26, 39, false);
        swap(27, 38, false);
        swap(28, 42, true);
        swap(29, 43, false);
        swap(30, 40, true);
        swap(31, 41, false);
        swap(32, 46, true);
        swap(33, 47, false);
        swap(34, 44, true);
        swap(35, 45, false);
        invert[48] = true;
    }
};

const MirrorTable& mirror_table()
{
    static const MirrorTable table;
    return table;
}

// The allocator of the level planes: freed planes are kept (a few
// megabytes at most) and handed out again for a plane of the same size.
// Pyramids are made one after another, one per face and picture, and
// fresh buffers would be faulted in page by page every time. Planes may
// be freed on any thread.
class PlanePool : public cv::MatAllocator
{
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= sizes[i];
        }
        uchar* data = static_cast<uchar*>(data0);
        if (!data) {
            data = take(total);
            if (!data)
                data = static_cast<uchar*>(cv::fastMalloc(total));
            // Planes built on a region are written inside it only, but the
            // features' scan lines run along whole lines of the plane: the
            // rest must read as no edge, never as what an earlier picture
            // left in a reused plane.
            std::memset(data, 0, total);
        }
        cv::UMatData* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override
    {
        return u != nullptr;
    }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED) && u->origdata)
            give(u->origdata, u->size);
        u->origdata = nullptr;
        delete u;
    }

private:
    static constexpr size_t kMaxBytes = 16u << 20;
    static constexpr size_t kMaxPlanes = 64;

    uchar* take(size_t size) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = free_.size(); i-- > 0;)
            if (free_[i].first == size) {
                uchar* data = free_[i].second;
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                held_ -= size;
                return data;
            }
        return nullptr;
    }

    void give(uchar* data, size_t size) const
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (held_ + size <= kMaxBytes && free_.size() < kMaxPlanes) {
                free_.emplace_back(size, data);
                held_ += size;
                return;
            }
        }
        cv::fastFree(data);
    }

    mutable std::mutex mutex_;
    mutable std::vector<std::pair<size_t, uchar*>> free_;
    mutable size_t held_ = 0;
};

// Never destroyed: planes may be freed during static destruction.
PlanePool& plane_pool()
{
    static PlanePool* pool = new PlanePool;
    return *pool;
}

}  // namespace

EdgeFeatures::EdgeFeatures(const cv::Mat& image, bool rgbOrder, const Parameters& params)
    : EdgeFeatures(image, rgbOrder, params, cv::Rect())
{
}

EdgeFeatures::EdgeFeatures(const cv::Mat& image, bool rgbOrder, const Parameters& params, cv::Rect roi)
{
    CV_Assert(image.type() == CV_8UC1 || image.type() == CV_8UC2 || image.type() == CV_8UC3 ||
              image.type() == CV_8UC4);
    CV_Assert(image.cols >= 2 && image.rows >= 2);
    CV_Assert(params.numLevels >= 1);
    CV_Assert(params.sigma1 >= params.sigma0 && params.sigma0 >= 0);
    CV_Assert(params.medianRadius >= 0);
    levels.resize(params.numLevels);
    if (static_cast<long long>(roi.width) * roi.height == 0)
        roi = cv::Rect(0, 0, image.cols, image.rows);
    CV_Assert(roi.x >= 0 && roi.y >= 0 && roi.width > 0 && roi.height > 0 && roi.x + roi.width <= image.cols &&
              roi.y + roi.height <= image.rows);

    // The planes come from the pool of freed level planes.
    for (PyrLevel& level : levels)
        for (cv::Mat* m : {&level.image, &level.gradients, &level.edges, &level.featuresHorizontal,
                           &level.featuresVertical, &level.featuresDiagonal, &level.featuresAntiDiagonal})
            m->allocator = &plane_pool();
    convertToBGRAlpha(image, rgbOrder, levels[0].image, &alpha, false);
    if (params.clipBlack != 0 || params.clipWhite != 0)
        normalizeImage(levels[0].image, roi, true, params.clipBlack, params.clipWhite);
    blur_or_copy(levels[0].image, levels[0].image, params.sigma0);
    calcFeaturesSingleLevel(levels[0], roi, params.weight0, params.weight2, static_cast<float>(params.edgeThreshold),
                            params.suppressionDecay, params.sigma0, params.medianRadius, params.floatGradients);

    double previous_sigma = params.sigma0;
    double level_threshold = params.edgeThreshold;
    for (int i = 1; i < params.numLevels; ++i) {
        const double sigma = params.sigma1 * std::pow(2.0, i - 1);
        level_threshold /= kSqrt2;
        // Equal totals (sigma1 = sigma0, or both 0) copy the level unblurred.
        const double step = std::sqrt(std::max(0.0, sigma * sigma - previous_sigma * previous_sigma));
        blur_or_copy(levels[i - 1].image, levels[i].image, step);
        calcFeaturesSingleLevel(levels[i], roi, params.weight0, params.weight2, static_cast<float>(level_threshold),
                                params.suppressionDecay, sigma, params.medianRadius, params.floatGradients);
        previous_sigma = sigma;
    }
}

void EdgeFeatures::calculateGradientsUC(const cv::Mat& image, cv::Mat& gradients, double weight0, double weight2)
{
    cv::Mat grey;
    convertToGrayscale(image, grey, weight0, weight2, false);
    gradients.create(image.rows, image.cols, CV_8UC2);
    const int cols = image.cols;
    sobel_rows(grey, [&](int r, const int* gx, const int* gy) {
        uchar* out = gradients.ptr<uchar>(r);
        for (int c = 0; c < cols; ++c) {
            out[2 * c] = sat((gx[c] + 512) / 4);
            out[2 * c + 1] = sat((gy[c] + 512) / 4);
        }
    });
}

void EdgeFeatures::calculateGradientsF(const cv::Mat& image, cv::Mat& gradients, double weight0, double weight2)
{
    cv::Mat grey;
    convertToGrayscale(image, grey, weight0, weight2, false);
    gradients.create(image.rows, image.cols, CV_32FC3);
    const int cols = image.cols;
    sobel_rows(grey, [&](int r, const int* gx, const int* gy) {
        float* out = gradients.ptr<float>(r);
        int c = 0;
        // Four magnitudes at a time (a correctly rounded square root, as
        // std::sqrt of a float).
        for (; c + 4 <= cols; c += 4) {
            const __m128 fx = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gx + c)));
            const __m128 fy = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gy + c)));
            alignas(16) float m[4];
            _mm_store_ps(m, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy))));
            for (int i = 0; i < 4; ++i) {
                out[3 * (c + i)] = static_cast<float>(gx[c + i]);
                out[3 * (c + i) + 1] = static_cast<float>(gy[c + i]);
                out[3 * (c + i) + 2] = m[i];
            }
        }
        for (; c < cols; ++c) {
            const float fx = static_cast<float>(gx[c]), fy = static_cast<float>(gy[c]);
            out[3 * c] = fx;
            out[3 * c + 1] = fy;
            out[3 * c + 2] = std::sqrt(fx * fx + fy * fy);
        }
    });
}

void EdgeFeatures::calculateEdges(const cv::Mat& image, cv::Mat& edges, double weight0, double weight2, double sigma)
{
    CV_Assert(image.type() == CV_8UC3);
    CV_Assert(image.rows >= 2 && image.cols >= 2);
    const int rows = image.rows, cols = image.cols;
    // Every cell is written below (the inner ones from the blocks, the
    // border by extrapolation); the buffer is kept per thread, so that a
    // pyramid does not map fresh pages for it on every level.
    // (Bound here, on the calling thread: the workers below share it.)
    thread_local cv::Mat field_buffer;
    cv::Mat& field = field_buffer;
    field.create(rows + 1, cols + 1, CV_32FC2);
    const double w[3] = {weight0, 1.0 - weight0 - weight2, weight2};
    const int team = VParallelTeam(static_cast<long long>(rows) * cols * 16);
    // Per block and channel the doubled-angle unit vector times the block's
    // gradient length, (dx^2 - dy^2, 2 dx dy) / |(dx, dy)|, two at a time
    // (correctly rounded square roots and divisions, as the scalar ones).
    // A flat block divides 0 by 1, which adds the same 0 as skipping it.
    const int n = 3 * (cols - 1);
#pragma omp parallel num_threads(team) if (team > 1)
    {
        std::vector<int> diff(3 * static_cast<size_t>(n) + 3);
        std::vector<double> along(2 * static_cast<size_t>(n) + 2);
        int* num_u = diff.data();
        int* num_v = diff.data() + n + 1;
        int* num_q = diff.data() + 2 * (n + 1);
        double* part_u = along.data();
        double* part_v = along.data() + n + 1;
#pragma omp for schedule(static)
        for (int i = 0; i < rows - 1; ++i) {
            const uchar* a = image.ptr<uchar>(i);
            const uchar* b = image.ptr<uchar>(i + 1);
            cv::Vec2f* out = field.ptr<cv::Vec2f>(i + 1);
            for (int e = 0; e < n; ++e) {
                const int p00 = a[e], p01 = a[e + 3];
                const int p10 = b[e], p11 = b[e + 3];
                const int dx = p01 + p11 - p00 - p10;
                const int dy = p10 + p11 - p00 - p01;
                num_u[e] = dx * dx - dy * dy;
                num_v[e] = 2 * dx * dy;
                num_q[e] = dx * dx + dy * dy;
            }
            const __m128d one = _mm_set1_pd(1.0);
            int e = 0;
            for (; e + 2 <= n; e += 2) {
                const __m128d nu = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(num_u + e)));
                const __m128d nv = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(num_v + e)));
                const __m128d q = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(num_q + e)));
                const __m128d len = _mm_sqrt_pd(_mm_max_pd(q, one));
                const __m128d inv_len = _mm_div_pd(one, len);
                _mm_storeu_pd(part_u + e, _mm_mul_pd(nu, inv_len));
                _mm_storeu_pd(part_v + e, _mm_mul_pd(nv, inv_len));
            }
            for (; e < n; ++e) {
                const double nu = num_u[e], nv = num_v[e];
                const double inv_len = 1.0 / std::sqrt(std::max(static_cast<double>(num_q[e]), 1.0));
                part_u[e] = nu * inv_len;
                part_v[e] = nv * inv_len;
            }
            for (int j = 0; j < cols - 1; ++j) {
                double u = 0, v = 0;
                for (int c = 0; c < 3; ++c) {
                    u += w[c] * part_u[3 * j + c];
                    v += w[c] * part_v[3 * j + c];
                }
                out[j + 1] = cv::Vec2f(static_cast<float>(u), static_cast<float>(v));
            }
        }
    }
    extrapolateBorder<cv::Vec2f>(field, 1);
    if (sigma != 0)
        cv::GaussianBlur(field, field, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    edges.create(rows, cols, CV_32FC1);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int y = 0; y < rows; ++y) {
        const cv::Vec2f* f0 = field.ptr<cv::Vec2f>(y);
        const cv::Vec2f* f1 = field.ptr<cv::Vec2f>(y + 1);
        float* out = edges.ptr<float>(y);
        for (int x = 0; x < cols; ++x) {
            const float U = ((f0[x][0] + f0[x + 1][0]) + f1[x][0]) + f1[x + 1][0];
            const float V = ((f0[x][1] + f0[x + 1][1]) + f1[x][1]) + f1[x + 1][1];
            out[x] = std::sqrt(U * U + V * V);
        }
    }
}

namespace {

// exp(-d * decay) for d = 0, 1, ..., length - 1: the suppression's decayed
// strengths, kept per thread while the decay stays the same (the same
// calls of std::exp as at every step of the walk).
const double* decay_table(double decay, int length)
{
    thread_local std::vector<double> values;
    thread_local double table_decay = 0;
    if (std::memcmp(&decay, &table_decay, sizeof decay) != 0) {
        values.clear();
        table_decay = decay;
    }
    for (int d = static_cast<int>(values.size()); d < length; ++d)
        values.push_back(std::exp(static_cast<double>(-d) * decay));
    return values.data();
}

// The scan-line features of n samples (edge strengths `edge`, grey values
// `value`), written to dst with a stride of `step` bytes per sample;
// `decayed` as decay_table gives it, of at least n entries.
void scan_line(const float* edge, const uchar* value, int n, uchar* dst, ptrdiff_t step, float threshold,
               const double* decayed)
{
    // The edge list: the head (-1), the candidates, the tail (n). Kept per
    // thread so that lines do not allocate; only its first count + 1
    // entries are used.
    thread_local std::vector<int> position_buffer;
    thread_local std::vector<double> strength_buffer;
    if (position_buffer.size() < static_cast<size_t>(n) + 2) {
        position_buffer.resize(static_cast<size_t>(n) + 2);
        strength_buffer.resize(static_cast<size_t>(n) + 2);
    }
    int* position = position_buffer.data();
    double* strength = strength_buffer.data();
    position[0] = -1;
    strength[0] = 0;
    // The candidates: above the threshold and above both neighbours, four
    // samples compared at a time (a NaN is above nothing either way).
    int count = 1;
    int k = 1;
    const __m128 level = _mm_set1_ps(threshold);
    for (; k + 4 < n; k += 4) {
        const __m128 e = _mm_loadu_ps(edge + k);
        const __m128 above = _mm_and_ps(_mm_cmpgt_ps(e, level),
                                        _mm_and_ps(_mm_cmpgt_ps(e, _mm_loadu_ps(edge + k - 1)),
                                                   _mm_cmpgt_ps(e, _mm_loadu_ps(edge + k + 1))));
        for (int mask = _mm_movemask_ps(above); mask != 0; mask &= mask - 1) {
            const int i = k + __builtin_ctz(static_cast<unsigned>(mask));
            position[count] = i;
            strength[count] = edge[i];
            ++count;
        }
    }
    for (; k + 1 < n; ++k) {
        const float e = edge[k];
        if ((e > threshold) & (e > edge[k - 1]) & (e > edge[k + 1])) {
            position[count] = k;
            strength[count] = e;
            ++count;
        }
    }
    position[count] = n;
    strength[count] = 0;

    // Suppression: each surviving candidate removes the weaker ones on both
    // sides while its decayed strength exceeds theirs; removed ones (-1)
    // never stop a walk.
    const int last = count;
    for (int t = 1; t < last; ++t) {
        const double S = strength[t];
        if (S < 0)
            continue;
        // Backward (nearest first, not the head), then forward (not the tail).
        for (int j = t - 1; j >= 1; --j) {
            if (!(decayed[position[t] - position[j]] * S > strength[j]))
                break;
            strength[j] = -1;
        }
        for (int j = t + 1; j < last; ++j) {
            if (!(decayed[position[j] - position[t]] * S > strength[j]))
                break;
            strength[j] = -1;
        }
    }
    int kept = 0;
    for (int i = 0; i <= last; ++i)
        if (strength[i] >= 0)
            position[kept++] = position[i];

    const int J = kept - 2;
    for (int j = 0; j <= J; ++j) {
        const int u = position[j], w = position[j + 1];
        const int g = w - u;
        if (g > 1) {
            int sum = 0;
            for (int i = u + 1; i < w; ++i)
                sum += value[i];
            const uchar mean = static_cast<uchar>((sum + (g - 1) / 2) / (g - 1));
            const bool first = j == 0, final = j == J;
            uchar* f = dst + (u + 1) * step;
            for (int i = u + 1; i < w; ++i, f += step) {
                f[0] = mean;
                f[1] = first ? 255 : sat(i - u);
                f[2] = final ? 255 : sat(w - i);
            }
        }
        if (j > 0) {
            dst[u * step] = value[u];
            dst[u * step + 2] = sat(g);
        }
        if (j < J) {
            dst[w * step] = value[w];
            dst[w * step + 1] = sat(g);
        }
    }
}

}  // namespace

void EdgeFeatures::calcFeatures1d(const std::vector<ScanLineElement>& line, std::vector<cv::Vec3b>& features,
                                  float threshold, double decay)
{
    const int n = static_cast<int>(line.size());
    std::vector<float> edge(n);
    std::vector<uchar> value(n);
    for (int k = 0; k < n; ++k) {
        edge[k] = line[k].edge;
        value[k] = line[k].value;
    }
    features.resize(n);
    scan_line(edge.data(), value.data(), n, reinterpret_cast<uchar*>(features.data()), sizeof(cv::Vec3b), threshold,
              decay_table(decay, n + 1));
}

void EdgeFeatures::calcFeaturesSingleLevel(PyrLevel& level, const cv::Rect& roi, double weight0, double weight2,
                                           float threshold, double decay, double edgeSigma, int medianRadius,
                                           bool floatGradients)
{
    const cv::Mat& image = level.image;
    CV_Assert(image.type() == CV_8UC3);
    CV_Assert(roi.x >= 0 && roi.y >= 0 && roi.width > 0 && roi.height > 0 && roi.x + roi.width <= image.cols &&
              roi.y + roi.height <= image.rows);
    CV_Assert(medianRadius >= 0);
    calculateEdges(image, level.edges, weight0, weight2, edgeSigma);
    if (floatGradients)
        calculateGradientsF(image, level.gradients, weight0, weight2);
    else
        calculateGradientsUC(image, level.gradients, weight0, weight2);

    const int rows = image.rows, cols = image.cols;
    const int x0 = roi.x, x1 = roi.x + roi.width - 1;
    const int y0 = roi.y, y1 = roi.y + roi.height - 1;
    cv::Mat* maps[4] = {&level.featuresHorizontal, &level.featuresVertical, &level.featuresDiagonal,
                        &level.featuresAntiDiagonal};
    for (cv::Mat* m : maps)
        m->create(rows, cols, CV_8UC3);
    const cv::Mat& edges = level.edges;

    // Four items only; the team stays the process's (the thread policy).
    const int team = VParallelTeam(static_cast<long long>(rows) * cols * 4 * 7);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int d = 0; d < 4; ++d) {
        cv::Mat& map = *maps[d];
        std::vector<float> strength(std::max(rows, cols));
        std::vector<uchar> value(std::max(rows, cols));
        const double* decayed = decay_table(decay, rows + cols + 1);
        // The lines of this direction through roi, each by its first pixel.
        int first = 0, count = 0;
        switch (d) {
        case 0:
            first = y0, count = y1 - y0 + 1;
            break;
        case 1:
            first = x0, count = x1 - x0 + 1;
            break;
        case 2:
            first = x0 - y1, count = (x1 - y0) - (x0 - y1) + 1;
            break;
        default:
            first = x0 + y0, count = (x1 + y1) - (x0 + y0) + 1;
            break;
        }
        for (int l = first; l < first + count; ++l) {
            // The line's first pixel and length.
            int sx = 0, sy = 0, length = 0;
            switch (d) {
            case 0:
                sx = 0, sy = l, length = cols;
                break;
            case 1:
                sx = l, sy = 0, length = rows;
                break;
            case 2:
                sx = std::max(l, 0), sy = std::max(-l, 0);
                length = std::min(cols - sx, rows - sy);
                break;
            default:
                sx = std::max(0, l - (rows - 1)), sy = l - sx;
                length = std::min(cols - sx, sy + 1);
                break;
            }
            const ptrdiff_t image_step = kStepY[d] * static_cast<ptrdiff_t>(image.step) + 3 * kStepX[d];
            const ptrdiff_t edge_step = kStepY[d] * static_cast<ptrdiff_t>(edges.step / sizeof(float)) + kStepX[d];
            const ptrdiff_t map_step = kStepY[d] * static_cast<ptrdiff_t>(map.step) + 3 * kStepX[d];
            const uchar* green = image.ptr<uchar>(sy) + 3 * sx + 1;
            const float* edge = edges.ptr<float>(sy) + sx;
            for (int k = 0; k < length; ++k)
                value[k] = green[k * image_step];
            // A row's strengths are read where they are.
            const float* line_edge = edge;
            if (d != 0) {
                for (int k = 0; k < length; ++k)
                    strength[k] = edge[k * edge_step];
                line_edge = strength.data();
            }
            scan_line(line_edge, value.data(), length, map.ptr<uchar>(sy) + 3 * sx, map_step, threshold, decayed);
        }
        if (medianRadius != 0) {
            // The roi as an image of its own: its border replicated, nothing
            // read from outside it.
            const cv::Mat inside = map(roi).clone();
            cv::Mat filtered;
            cv::medianBlur(inside, filtered, 2 * medianRadius + 1);
            filtered.copyTo(map(roi));
        }
    }
}

void EdgeFeatures::getFeatureVectorSingleLevelAbsolute(const PyrLevel& level, int x, int y, uchar* out)
{
    write_absolute(level, x, y, out);
}

void EdgeFeatures::getFeatureVectorSingleLevelAbsoluteScaled(const PyrLevel& level, int x, int y, uchar* out,
                                                             double scale)
{
    write_absolute(level, x, y, out);
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < 4; ++i) {
            uchar& b = out[12 * d + i];
            b = cv::saturate_cast<uchar>(b * scale);
        }
}

void EdgeFeatures::getFeatureVectorSingleLevelNormalized(const PyrLevel& level, int x, int y, uchar* out)
{
    CV_Assert(level.gradients.type() == CV_32FC3);
    cv::Point positions[17];
    read_geometry(level, x, y, out, positions);
    float sum = 0;
    for (const cv::Point& p : positions)
        sum += level.gradients.at<cv::Vec3f>(p)[2];
    const float mean = sum / 17;
    const double k = std::max(1.0, mean / 25.0);
    auto encode = [k](float g) { return cv::saturate_cast<uchar>(g / k + 127.5); };
    for (int i = 0; i < 16; ++i) {
        const cv::Vec3f g = level.gradients.at<cv::Vec3f>(positions[i]);
        uchar* slot = out + 12 * (i / 4) + kGradientSlot[i % 4];
        slot[0] = encode(g[0]);
        slot[1] = encode(g[1]);
    }
    const cv::Vec3f g = level.gradients.at<cv::Vec3f>(y, x);
    out[48] = encode(g[0]);
    out[49] = encode(g[1]);
    out[50] = cv::saturate_cast<uchar>(mean);
    write_colour(level, x, y, out);
}

void EdgeFeatures::mirrorFeatures(uchar* features) const
{
    const MirrorTable& table = mirror_table();
    uchar old[kBytesPerLevel];
    for (size_t l = 0; l < levels.size(); ++l) {
        uchar* block = features + l * kBytesPerLevel;
        std::copy(block, block + kBytesPerLevel, old);
        for (int i = 0; i < kBytesPerLevel; ++i) {
            const uchar v = old[table.from[i]];
            block[i] = table.invert[i] ? static_cast<uchar>(255 - v) : v;
        }
    }
}

}  // namespace IrisDetector
