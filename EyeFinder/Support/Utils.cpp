#include "EyeFinder/Support/Utils.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace IrisDetector {

using HLXVisionLib::VParallelTeam;

namespace {

// Work units (about a nanosecond of one core) per pixel of the simple
// per-pixel loops below.
constexpr long long kUnitsPerPixel = 2;

uchar saturate_rounded(double v)
{
    // Clamped before rounding, so that huge weights cannot overflow cvRound.
    return cv::saturate_cast<uchar>(cvRound(std::min(std::max(v, -1.0), 256.0)));
}

}  // namespace

void threshold(const cv::Mat& source, cv::Mat& dest, float level)
{
    CV_Assert(source.type() == CV_8UC1 || source.type() == CV_32FC1);
    dest.create(source.rows, source.cols, CV_8UC1);
    if (source.type() == CV_32FC1) {
        for (int r = 0; r < source.rows; ++r) {
            const float* in = source.ptr<float>(r);
            uchar* out = dest.ptr<uchar>(r);
            for (int c = 0; c < source.cols; ++c)
                out[c] = (in[c] < level) ? 0 : 255;  // a NaN is not below the level
        }
        return;
    }
    // Truncation toward zero; levels beyond the 8-bit range are clamped first
    // (the comparison's outcome is the same).
    const float bounded = std::isnan(level) ? 0.0f : std::min(std::max(level, -1000.0f), 1000.0f);
    const int lv = static_cast<int>(bounded);
    for (int r = 0; r < source.rows; ++r) {
        const uchar* in = source.ptr<uchar>(r);
        uchar* out = dest.ptr<uchar>(r);
        for (int c = 0; c < source.cols; ++c)
            out[c] = (in[c] >= lv) ? 255 : 0;
    }
}

int findBlackPoint(const std::int64_t* histogram, int start, double target, int size)
{
    CV_Assert(histogram != nullptr && start >= 0 && start < size);
    if (!(target > 0))
        return start;
    std::int64_t sum = 0;
    for (int i = start; i < size; ++i) {
        sum += histogram[i];
        if (static_cast<double>(sum) >= target)
            return i;
    }
    return size - 1;
}

int findWhitePoint(const std::int64_t* histogram, int start, double target, int size)
{
    CV_Assert(histogram != nullptr && start >= 0 && start < size);
    if (!(target > 0))
        return start;
    std::int64_t sum = 0;
    for (int i = start; i >= 0; --i) {
        sum += histogram[i];
        if (static_cast<double>(sum) >= target)
            return i;
    }
    return 0;
}

void normalizeImage(cv::Mat& image, cv::Rect rect, bool weightByContrast, double clipBlack, double clipWhite)
{
    CV_Assert(image.type() == CV_8UC3);
    CV_Assert(clipBlack < 0.5);
    CV_Assert(clipWhite < 0.5);
    if (static_cast<long long>(rect.width) * rect.height == 0)
        rect = cv::Rect(0, 0, image.cols, image.rows);
    CV_Assert(rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
              rect.x + rect.width <= image.cols && rect.y + rect.height <= image.rows);

    // Histogram of the 2 x 2 block sums, 64-bit: under contrast weighting a
    // few hundred pixels a side exceed 32 bits. Each thread fills its own
    // copy; the integer merge gives the same bins on any team.
    std::vector<std::int64_t> hist(3 * kHistogramBins, 0);
    const int r0 = rect.y, r1 = rect.y + rect.height - 2;
    const int c0 = rect.x, c1 = rect.x + rect.width - 2;
    if (r1 >= r0 && c1 >= c0) {
        const long long blocks = static_cast<long long>(r1 - r0 + 1) * (c1 - c0 + 1);
        const int team = VParallelTeam(blocks * 12);
#pragma omp parallel num_threads(team) if (team > 1)
        {
            // Two copies, for even and odd columns: neighbouring blocks of a
            // smooth picture fall into the same bin, and alternating copies
            // keeps one increment from waiting on the one before. The sums
            // and contrasts of a row of blocks are worked out as whole rows
            // first (loops the compiler vectorises); only the bin increments
            // go one at a time.
            std::vector<std::int64_t> local(2 * 3 * kHistogramBins, 0);
            const int width = c1 - c0 + 1, len = 3 * width;
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(len));
            std::vector<std::uint8_t> spreads(static_cast<std::size_t>(len));
#pragma omp for schedule(static)
            for (int r = r0; r <= r1; ++r) {
                const uchar* a = image.ptr<uchar>(r) + 3 * c0;
                const uchar* b = image.ptr<uchar>(r + 1) + 3 * c0;
                std::uint16_t* sum = sums.data();
                std::uint8_t* spread = spreads.data();
                for (int j = 0; j < len; ++j) {
                    const uchar p00 = a[j], p01 = a[j + 3], p10 = b[j], p11 = b[j + 3];
                    sum[j] = static_cast<std::uint16_t>(p00 + p01 + p10 + p11);
                    const uchar hi = std::max(std::max(p00, p01), std::max(p10, p11));
                    const uchar lo = std::min(std::min(p00, p01), std::min(p10, p11));
                    spread[j] = static_cast<std::uint8_t>(hi - lo);
                }
                const int ring_r = std::min(r - r0, r1 - r);
                for (int c = 0; c < width; ++c) {
                    const std::int64_t w = 1 + std::min(std::min(c, width - 1 - c), ring_r);
                    std::int64_t* h = local.data() + ((c0 + c) & 1) * 3 * kHistogramBins;
                    for (int k = 0; k < 3; ++k)
                        h[k * kHistogramBins + sum[3 * c + k]] += weightByContrast ? w * spread[3 * c + k] : w;
                }
            }
#pragma omp critical(IrisDetectorNormalizeHistogram)
            for (size_t i = 0; i < hist.size(); ++i)
                hist[i] += local[i] + local[hist.size() + i];
        }
    }

    int black[3], range[3], half[3];
    for (int k = 0; k < 3; ++k) {
        const std::int64_t* h = hist.data() + k * kHistogramBins;
        std::int64_t total = 0;
        for (int i = 0; i < kHistogramBins; ++i)
            total += h[i];
        int b = findBlackPoint(h, 0, static_cast<double>(total) * clipBlack);
        int w = findWhitePoint(h, kHistogramBins - 1, static_cast<double>(total) * clipWhite);
        if (b == w) {
            --b;
            ++w;
        }
        // With both clips below one half black never passes white; a
        // negative clip cannot make it either, but keep the division safe.
        if (w <= b)
            w = b + 1;
        black[k] = b;
        range[k] = w - b;
        half[k] = range[k] / 2;
    }

    // The stretch of each channel as a table of its 256 values.
    uchar table[3][256];
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) {
            const int mapped = (255 * (4 * v - black[k]) + half[k]) / range[k];
            table[k][v] = static_cast<uchar>(std::min(std::max(mapped, 0), 255));
        }
    const int team = VParallelTeam(static_cast<long long>(image.rows) * image.cols * kUnitsPerPixel);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < image.rows; ++r) {
        uchar* p = image.ptr<uchar>(r);
        for (int c = 0; c < image.cols; ++c)
            for (int k = 0; k < 3; ++k)
                p[3 * c + k] = table[k][p[3 * c + k]];
    }
}

void convertToGrayscale(const cv::Mat& source, cv::Mat& dest, double weight0, double weight2, bool deepCopy)
{
    CV_Assert(source.type() == CV_8UC1 || source.type() == CV_8UC2 || source.type() == CV_8UC3 ||
              source.type() == CV_8UC4);
    const int channels = source.channels();
    if (channels == 1) {
        if (deepCopy)
            source.copyTo(dest);
        else
            dest = source;
        return;
    }
    dest.create(source.rows, source.cols, CV_8UC1);
    const double weight1 = (1.0 - weight0) - weight2;
    const int team = VParallelTeam(static_cast<long long>(source.rows) * source.cols * kUnitsPerPixel * 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < source.rows; ++r) {
        const uchar* in = source.ptr<uchar>(r);
        uchar* out = dest.ptr<uchar>(r);
        if (channels == 2) {
            for (int c = 0; c < source.cols; ++c)
                out[c] = in[2 * c];
        } else {
            for (int c = 0; c < source.cols; ++c) {
                const uchar* px = in + channels * c;
                out[c] = saturate_rounded((px[0] * weight0 + px[1] * weight1) + px[2] * weight2);
            }
        }
    }
}

void convertToBGRAlpha(const cv::Mat& source, bool rgbOrder, cv::Mat& dest, cv::Mat* alpha, bool checkerboard)
{
    CV_Assert(source.type() == CV_8UC1 || source.type() == CV_8UC2 || source.type() == CV_8UC3 ||
              source.type() == CV_8UC4);
    const int channels = source.channels();
    if (channels == 1 || channels == 3) {
        if (channels == 1)
            cv::cvtColor(source, dest, cv::COLOR_GRAY2BGR);
        else if (rgbOrder)
            cv::cvtColor(source, dest, cv::COLOR_BGR2RGB);
        else
            source.copyTo(dest);
        if (alpha)
            *alpha = cv::Mat(source.rows, source.cols, CV_8UC1, cv::Scalar(255));
        return;
    }

    // Two channels: grey and alpha; four: colour and alpha.
    cv::Mat plane(source.rows, source.cols, CV_8UC1);
    dest.create(source.rows, source.cols, CV_8UC3);
    const long long pixels = static_cast<long long>(source.rows) * source.cols;
    const int team = VParallelTeam(pixels * kUnitsPerPixel * 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < source.rows; ++r) {
        const uchar* in = source.ptr<uchar>(r);
        uchar* out = dest.ptr<uchar>(r);
        uchar* a = plane.ptr<uchar>(r);
        for (int c = 0; c < source.cols; ++c) {
            const uchar* px = in + channels * c;
            if (channels == 2) {
                out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = px[0];
                a[c] = px[1];
            } else {
                out[3 * c] = rgbOrder ? px[2] : px[0];
                out[3 * c + 1] = px[1];
                out[3 * c + 2] = rgbOrder ? px[0] : px[2];
                a[c] = px[3];
            }
        }
    }
    if (alpha)
        *alpha = plane;
    if (!checkerboard)
        return;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < dest.rows; ++r) {
        uchar* out = dest.ptr<uchar>(r);
        const uchar* a = plane.ptr<uchar>(r);
        for (int c = 0; c < dest.cols; ++c) {
            const int av = a[c];
            if (av == 255)
                continue;
            const int g = (((c / 4) % 2) == ((r / 4) % 2)) ? 200 : 150;
            for (int k = 0; k < 3; ++k)
                out[3 * c + k] = static_cast<uchar>(((255 - av) * g + out[3 * c + k] * av + 127) / 255);
        }
    }
}

void solveL1(const cv::Mat& m, const cv::Mat& f, cv::Mat& x, int iterations, double weightRatio)
{
    CV_Assert(m.rows == f.rows);
    CV_Assert(f.cols == 1);
    CV_Assert(m.type() == CV_64FC1 && f.type() == CV_64FC1);
    const int n = m.rows, k = m.cols;
    if (n == 0) {
        x = cv::Mat::zeros(k, 1, CV_64FC1);
        return;
    }
    cv::solve(m, f, x, cv::DECOMP_SVD);
    cv::Mat mw(n, k, CV_64FC1), fw(n, 1, CV_64FC1);
    std::vector<double> residual(n);
    for (int it = 0; it < iterations; ++it) {
        double e = 0;
        for (int i = 0; i < n; ++i) {
            const double* row = m.ptr<double>(i);
            double r = f.at<double>(i);
            for (int j = 0; j < k; ++j)
                r -= row[j] * x.at<double>(j);
            residual[i] = std::fabs(r);
            e = std::max(e, residual[i]);
        }
        if (e == 0)
            break;
        const double floor_r = e / weightRatio;
        for (int i = 0; i < n; ++i) {
            const double w = std::sqrt(1.0 / std::max(floor_r, residual[i]));
            const double* row = m.ptr<double>(i);
            double* out = mw.ptr<double>(i);
            for (int j = 0; j < k; ++j)
                out[j] = w * row[j];
            fw.at<double>(i) = w * f.at<double>(i);
        }
        cv::solve(mw, fw, x, cv::DECOMP_SVD);
    }
}

Rotation::Rotation(double angle_, const cv::Size& size) : sourceSize(size), angle(angle_)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double w = size.width, h = size.height;
    const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int i = 0; i < 4; ++i) {
        const double X = c * xs[i] + s * ys[i];
        const double Y = -s * xs[i] + c * ys[i];
        if (i == 0 || X < min_x)
            min_x = X;
        if (i == 0 || X > max_x)
            max_x = X;
        if (i == 0 || Y < min_y)
            min_y = Y;
        if (i == 0 || Y > max_y)
            max_y = Y;
    }
    const double ext_x = max_x - min_x, ext_y = max_y - min_y;
    resultSize = cv::Size(cvRound(ext_x), cvRound(ext_y));
    matrix[0][0] = c;
    matrix[0][1] = s;
    matrix[0][2] = (resultSize.width - ext_x) * 0.5 - min_x;
    matrix[1][0] = -s;
    matrix[1][1] = c;
    matrix[1][2] = (resultSize.height - ext_y) * 0.5 - min_y;
}

cv::Mat Rotation::matrixHeader() const
{
    return cv::Mat(2, 3, CV_64FC1, const_cast<double*>(&matrix[0][0]));
}

cv::Mat applyRotation(const Rotation& r, const cv::Mat& image, bool replicateBorder, bool withAlpha)
{
    CV_Assert(image.type() == CV_8UC1 || image.type() == CV_8UC3);
    CV_Assert(r.sourceSize == image.size());
    // INTER_AREA, which warpAffine performs as bilinear interpolation.
    cv::Mat rotated;
    cv::warpAffine(image, rotated, r.matrixHeader(), r.resultSize, cv::INTER_AREA,
                   replicateBorder ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, cv::Scalar::all(0));
    if (!withAlpha)
        return rotated;
    const cv::Mat inside(r.sourceSize, CV_8UC1, cv::Scalar(255));
    cv::Mat valid;
    cv::warpAffine(inside, valid, r.matrixHeader(), r.resultSize, cv::INTER_AREA, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    cv::Mat result;
    if (image.channels() == 1) {
        const cv::Mat planes[2] = {rotated, valid};
        cv::merge(planes, 2, result);
    } else {
        cv::Mat planes[4];
        cv::split(rotated, planes);
        planes[3] = valid;
        cv::merge(planes, 4, result);
    }
    return result;
}

cv::Mat unApplyRotation(const Rotation& r, const cv::Mat& image)
{
    cv::Mat dest;
    unApplyRotation(r, image, dest, true);
    return dest;
}

void unApplyRotation(const Rotation& r, const cv::Mat& source, cv::Mat& dest, bool replicateBorder)
{
    CV_Assert(r.resultSize == source.size());
    cv::warpAffine(source, dest, r.matrixHeader(), r.sourceSize, cv::WARP_INVERSE_MAP | cv::INTER_AREA,
                   replicateBorder ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

cv::RotatedRect unApplyRotation(const Rotation& r, const cv::Rect& rect)
{
    const float cx = rect.x + (rect.width - 1) * 0.5f;
    const float cy = rect.y + (rect.height - 1) * 0.5f;
    const double u = static_cast<double>(cx) - r.matrix[0][2] + 0.5;
    const double v = static_cast<double>(cy) - r.matrix[1][2] + 0.5;
    const double x = r.matrix[0][0] * u - r.matrix[0][1] * v - 0.5;
    const double y = r.matrix[1][1] * v - r.matrix[1][0] * u - 0.5;
    return cv::RotatedRect(cv::Point2f(static_cast<float>(x), static_cast<float>(y)),
                           cv::Size2f(static_cast<float>(rect.width), static_cast<float>(rect.height)),
                           static_cast<float>(r.angle * 57.29577951308232));
}

}  // namespace IrisDetector
