#include "SkinHairFinder/Segmentation/CommonUtils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace SkinHair {

namespace {

float face_scale(cv::Point& eyes_mid, const cv::Point& eye1, const cv::Point& eye2, double target)
{
    const double dx = double(eye1.x - eye2.x), dy = double(eye1.y - eye2.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    const float scale = target >= 4 * d ? 4.0f : static_cast<float>(target / d);
    const double half = 0.5 * double(scale);
    eyes_mid = cv::Point(static_cast<int>(std::nearbyint(double(eye1.x + eye2.x) * half)),
                         static_cast<int>(std::nearbyint(double(eye1.y + eye2.y) * half)));
    return scale;
}

void resize_by(cv::Mat& dst, const cv::Mat& src, float scale)
{
    cv::resize(src, dst, cv::Size(), scale, scale, cv::INTER_AREA);
}

template <typename T>
void fill_in_box(cv::Mat& target, const cv::Mat_<int>& labels, const cv::Rect& box, int label, const T& value)
{
    const cv::Rect inside = box & cv::Rect(0, 0, std::min(target.cols, labels.cols), std::min(target.rows, labels.rows));
    for (int x = inside.x; x < inside.x + inside.width; ++x)
        for (int y = inside.y; y < inside.y + inside.height; ++y)
            if (labels(y, x) == label)
                target.at<T>(y, x) = value;
}

struct NeighbourRecord {
    int label;
    double bearing;
    int size;
};

}  // namespace

float normalize_face_resize(cv::Mat& dst, cv::Point& eyes_mid, const cv::Mat& src, const cv::Point& eye1,
                            const cv::Point& eye2, double target)
{
    const float scale = face_scale(eyes_mid, eye1, eye2, target);
    resize_by(dst, src, scale);
    return scale;
}

float normalize_face_resize(cv::Mat& dst1, cv::Mat& dst2, cv::Point& eyes_mid, const cv::Mat& src1,
                            const cv::Mat& src2, const cv::Point& eye1, const cv::Point& eye2, double target)
{
    const float scale = face_scale(eyes_mid, eye1, eye2, target);
    resize_by(dst1, src1, scale);
    resize_by(dst2, src2, scale);
    return scale;
}

float normalize_face_resize(cv::Mat& dst1, cv::Mat& dst2, cv::Mat& dst3, cv::Point& eyes_mid, const cv::Mat& src1,
                            const cv::Mat& src2, const cv::Mat& src3, const cv::Point& eye1, const cv::Point& eye2,
                            double target)
{
    const float scale = face_scale(eyes_mid, eye1, eye2, target);
    resize_by(dst1, src1, scale);
    resize_by(dst2, src2, scale);
    resize_by(dst3, src3, scale);
    return scale;
}

void find_superpixels_boxes(cv::Mat_<int> labels, int count, std::vector<cv::Rect>& boxes)
{
    const int n = std::max(count, 0);
    std::vector<int> x_min(n, INT_MAX), y_min(n, INT_MAX), x_max(n, -INT_MAX), y_max(n, -INT_MAX);
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels[y];
        for (int x = 0; x < labels.cols; ++x) {
            const int k = row[x];
            if (k < 0 || k >= n)
                continue;
            x_min[k] = std::min(x_min[k], x);
            x_max[k] = std::max(x_max[k], x);
            y_min[k] = std::min(y_min[k], y);
            y_max[k] = std::max(y_max[k], y);
        }
    }
    boxes.assign(n, cv::Rect());
    for (int k = 0; k < n; ++k)
        if (x_min[k] <= x_max[k])
            boxes[k] = cv::Rect(x_min[k], y_min[k], x_max[k] - x_min[k] + 1, y_max[k] - y_min[k] + 1);
}

void fill_spx(cv::Mat& image, const cv::Mat_<int>& labels, const cv::Rect& box, int label, const cv::Vec3b& colour)
{
    CV_Assert(image.type() == CV_8UC3);
    fill_in_box(image, labels, box, label, colour);
}

void fill_spx_uchar(cv::Mat& mask, const cv::Mat_<int>& labels, const cv::Rect& box, int label, uchar value)
{
    CV_Assert(mask.type() == CV_8UC1);
    for (int x = box.x; x < box.x + box.width; ++x)
        for (int y = box.y; y < box.y + box.height; ++y) {
            if (!(y < mask.rows && x < mask.cols && x >= 0 && y >= 0)) {
                std::printf("[%d, %d] [%d, %d]\n", x, y, mask.cols, mask.rows);
                continue;
            }
            if (y < labels.rows && x < labels.cols && labels(y, x) == label)
                mask.at<uchar>(y, x) = value;
        }
}

void fill_spx_float(cv::Mat& map, const cv::Mat_<int>& labels, const cv::Rect& box, int label, float value)
{
    CV_Assert(map.type() == CV_32FC1);
    fill_in_box(map, labels, box, label, value);
}

void find_spx_neighbs(std::vector<std::vector<int>>& neighbs, std::vector<cv::Point>& spx_mass_centers,
                      std::vector<int>& sizes, cv::Mat_<int> labels, size_t count)
{
    neighbs.resize(count);
    for (std::vector<int>& list : neighbs)
        list.reserve(8);
    spx_mass_centers.assign(count, cv::Point(0, 0));
    sizes.assign(count, 0);
    std::vector<long long> sum_x(count, 0), sum_y(count, 0);
    const auto link = [&](int a, int b) {
        if (a == b || b < 0 || size_t(b) >= count)
            return;
        if (std::find(neighbs[b].begin(), neighbs[b].end(), a) == neighbs[b].end())
            neighbs[b].push_back(a);
        if (std::find(neighbs[a].begin(), neighbs[a].end(), b) == neighbs[a].end())
            neighbs[a].push_back(b);
    };
    // Row by row in runs of one label. Inside a run the right neighbour is
    // the label itself, so the links come in raster order as: each pixel's
    // link below, the last pixel's link to the right before its own below.
    // The labels each superpixel last met below and to its right are
    // remembered: a boundary runs along many pixels between the same two
    // labels, and linking a linked pair again changes nothing. Sums of
    // positions are exact integers.
    std::vector<int> last_down(count, -1), last_right(count, -1);
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels[y];
        const int* below = y + 1 < labels.rows ? labels[y + 1] : nullptr;
        for (int x = 0; x < labels.cols;) {
            const int a = row[x];
            int end = x + 1;
            while (end < labels.cols && row[end] == a)
                ++end;
            if (a < 0 || size_t(a) >= count) {
                x = end;
                continue;
            }
            const size_t k = size_t(a);
            const long long length = end - x;
            sizes[k] += int(length);
            sum_x[k] += (long long)(x + end - 1) * length / 2;
            sum_y[k] += (long long)y * length;
            int& met_below = last_down[k];
            const auto link_below = [&](int at) {
                const int b = below[at];
                if (b != a && b != met_below) {
                    link(a, b);
                    met_below = b;
                }
            };
            if (below)
                for (int i = x; i < end - 1; ++i)
                    link_below(i);
            if (end < labels.cols && row[end] != last_right[k]) {
                link(a, row[end]);
                last_right[k] = row[end];
            }
            if (below)
                link_below(end - 1);
            x = end;
        }
    }
    for (size_t k = 0; k < count; ++k)
        if (sizes[k] > 0)
            spx_mass_centers[k] = cv::Point(int(sum_x[k] / sizes[k]), int(sum_y[k] / sizes[k]));
}

void sort_spx_neighbs(std::vector<std::vector<int>>& sorted_neighbs, const std::vector<std::vector<int>>& neighbs,
                      const std::vector<cv::Point>& spx_mass_centers, const std::vector<int>& sizes)
{
    sorted_neighbs.assign(neighbs.size(), std::vector<int>(6, 0));
    CV_Assert(neighbs.size() <= spx_mass_centers.size());
    std::vector<NeighbourRecord> records;
    for (size_t d = 0; d < neighbs.size(); ++d) {
        records.clear();
        for (int j : neighbs[d]) {
            CV_Assert(j >= 0 && size_t(j) < spx_mass_centers.size() && size_t(j) < sizes.size());
            const float dx = float(spx_mass_centers[j].x - spx_mass_centers[d].x);
            const float dy = float(spx_mass_centers[j].y - spx_mass_centers[d].y);
            records.push_back(NeighbourRecord{j, double(cv::fastAtan2(dy, dx)), sizes[j]});
        }
        if (records.size() > 6) {
            std::sort(records.begin(), records.end(),
                      [](const NeighbourRecord& a, const NeighbourRecord& b) { return a.size > b.size; });
            records.resize(6);
        }
        std::sort(records.begin(), records.end(),
                  [](const NeighbourRecord& a, const NeighbourRecord& b) { return a.bearing < b.bearing; });
        std::vector<int>& slots = sorted_neighbs[d];
        for (size_t i = 0; i < records.size(); ++i)
            slots[i] = records[i].label;
        for (size_t i = records.size(); i < 6 && !records.empty(); ++i)
            slots[i] = records.back().label;
    }
}

void merge_masks(cv::Mat& out, const cv::Mat& im, const cv::Mat& mask1, const cv::Mat& mask2,
                 const cv::Scalar& colour1, const cv::Scalar& colour2, double alpha)
{
    CV_Assert(im.type() == CV_8UC3);
    CV_Assert(mask1.type() == CV_8UC1 && mask2.type() == CV_8UC1);
    CV_Assert(im.size() == mask1.size() && im.size() == mask2.size());
    const auto painted = [](const cv::Mat& mask, const cv::Scalar& colour) {
        cv::Mat m;
        cv::threshold(mask, m, 1.0, 1.0, cv::THRESH_BINARY);
        std::vector<cv::Mat> planes(3);
        for (int k = 0; k < 3; ++k)
            m.convertTo(planes[k], CV_8U, colour[k]);
        cv::Mat c;
        cv::merge(planes, c);
        return c;
    };
    const double e = (1 - alpha) * 0.5;
    cv::Mat t;
    cv::addWeighted(im, alpha, painted(mask1, colour1), e, 0.0, t);
    cv::addWeighted(t, 1.0, painted(mask2, colour2), e, 0.0, out);
}

double get_random()
{
    return drand48();
}

void random_seed()
{
    srand48(static_cast<long>(std::time(nullptr)));
}

}  // namespace SkinHair
