/*
 * Turns an eye's labelled iris centre, radius and outline into a pupil ratio. s_measure converts
 * the picture to grey once and hands each eye's ring means from s_profile straight to s_ratio,
 * which looks for the step in those numbers without seeing the picture again. The two share one
 * convention: -1 in a profile marks a ring without samples, which cannot be confused with a mean,
 * since grey values are never negative.
 */
#include "tools/eye_trees/PupilMeasure.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace EyeTrees {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bilinear grey value at (x, y), which lies inside the picture.
double sample(const cv::Mat& grey, double x, double y)
{
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    // On the last column or row the neighbour is clamped to the pixel itself, which keeps the read
    // inside the picture; its weight is 0 there, as x = cols - 1 gives ax = 0.
    const int x1 = std::min(x0 + 1, grey.cols - 1), y1 = std::min(y0 + 1, grey.rows - 1);
    const double ax = x - x0, ay = y - y0;
    const double top = grey.at<uchar>(y0, x0) * (1 - ax) + grey.at<uchar>(y0, x1) * ax;
    const double bottom = grey.at<uchar>(y1, x0) * (1 - ax) + grey.at<uchar>(y1, x1) * ax;
    return top * (1 - ay) + bottom * ay;
}

}  // namespace

std::vector<double> PupilMeasure::s_profile(const cv::Mat& grey, const EyeLabel& eye)
{
    CV_Assert(grey.type() == CV_8UC1);
    std::vector<double> profile(s_no_rings + 1, -1.0);
    const double R = eye.iris_radius;
    if (!(R > 0) || eye.outline.size() < 3 || grey.empty())
        return profile;
    std::vector<cv::Point2f> outline;
    for (const cv::Point2d& p : eye.outline)
        outline.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    for (int k = 0; k <= s_no_rings; ++k) {
        const double r = R * k / s_no_rings;
        // About one sample per pixel of circumference: r = 10 gives 63. Ring 0 has no
        // circumference, so max leaves it one sample, the centre.
        const int steps = std::max(1, static_cast<int>(std::ceil(2 * kPi * r)));
        double sum = 0;
        int n = 0;
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * kPi * i / steps;
            const double x = eye.iris_centre.x + r * std::cos(a), y = eye.iris_centre.y + r * std::sin(a);
            if (!(x >= 0 && y >= 0 && x <= grey.cols - 1 && y <= grey.rows - 1))
                continue;
            if (cv::pointPolygonTest(outline, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), false) < 0)
                continue;
            sum += sample(grey, x, y);
            ++n;
        }
        if (n > 0)
            profile[static_cast<std::size_t>(k)] = sum / n;
    }
    return profile;
}

double PupilMeasure::s_ratio(const std::vector<double>& profile)
{
    const int N = static_cast<int>(profile.size()) - 1;
    if (N < 10)
        return -1;
    const int h = (N + 5) / 10;  // +-0.1 radius
    // The rise at ring k, where both ends were sampled.
    const auto rise = [&](int k, double* out) {
        if (k - h < 0 || k + h > N)
            return false;
        const double a = profile[static_cast<std::size_t>(k - h)], b = profile[static_cast<std::size_t>(k + h)];
        // An unsampled ring's -1 must not enter the difference, where it would pass for black and
        // fake a rise.
        if (a < 0 || b < 0)
            return false;
        *out = b - a;
        return true;
    };
    // For N = 40, h is 4 and the window is rings 6 to 30.
    const int lo = static_cast<int>(std::ceil(0.15 * N)), hi = static_cast<int>(std::floor(0.75 * N));
    int best_k = -1;
    double best = 0;
    for (int k = lo; k <= hi; ++k) {
        double rk = 0;
        if (rise(k, &rk) && rk > best) {
            best = rk;
            best_k = k;
        }
    }
    if (best_k < 0 || best < s_min_step)
        return -1;
    // The step lies at the middle of the run of rings about best_k whose
    // rise is within 10 % of the best (a sharp edge rises alike over the
    // +-0.1 radius either side of it), which may reach past the window; it
    // must lie inside the window.
    int left = best_k, right = best_k;
    double r = 0;
    while (rise(left - 1, &r) && r >= 0.9 * best)
        --left;
    while (rise(right + 1, &r) && r >= 0.9 * best)
        ++right;
    const double at = (left + right) / 2.0;
    if (at < lo || at > hi)
        return -1;
    // Rings this near the step still see the same edge and would count as its rival. Beyond them,
    // a best of 30 against another rise of 16 is refused, as 30 < 2 * 16.
    const int guard = static_cast<int>(std::ceil(0.15 * N));
    double other = 0;
    for (int k = lo; k <= hi; ++k) {
        double other_rise = 0;
        if (std::fabs(k - at) > guard && rise(k, &other_rise))
            other = std::max(other, other_rise);
    }
    if (best < s_min_contrast * other)
        return -1;
    return at / N;
}

void PupilMeasure::s_measure(const cv::Mat& bgr, FaceLabels* labels)
{
    CV_Assert(bgr.type() == CV_8UC3);
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    for (EyeLabel& e : labels->eyes)
        e.pupil_ratio = s_ratio(s_profile(grey, e));
}

}  // namespace EyeTrees
