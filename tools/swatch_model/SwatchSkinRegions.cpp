/*
 * Cuts the skin of a face into three picture-sized masks by painting polygons and then sorting the
 * pixels that remain. s_region_masks lets usable turn away unfit input, paints the face outline,
 * erases the features from it, shrinks what is left and assigns each pixel by its position along
 * the face's own vertical. The order of these steps matters, as each works on the mask the
 * previous one left. s_skin_mask joins the three results again, and nothing is kept between calls.
 */
#include "tools/swatch_model/SwatchSkinRegions.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;

namespace SwatchModelTool {

namespace {

// Both ends are included and the run may go backwards: 26 to 17 gives ten points, starting with
// 26.
std::vector<VPoint2D> run_of(const std::vector<VPoint2D>& points, int first, int last)
{
    std::vector<VPoint2D> out;
    const int step = first <= last ? 1 : -1;
    for (int i = first; i != last + step; i += step)
        out.push_back(points[static_cast<size_t>(i)]);
    return out;
}

// Sets every pixel whose centre lies inside the polygon (even-odd rule; an
// edge counts where one end is at or below the row and the other above) to
// value. OpenCV's fillPoly would also set the pixels its outline crosses.
void fill(cv::Mat* mask, const std::vector<VPoint2D>& polygon, unsigned char value)
{
    const size_t n = polygon.size();
    std::vector<double> crossings;
    for (int y = 0; y < mask->rows; ++y) {
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const VPoint2D& a = polygon[i];
            const VPoint2D& b = polygon[(i + 1) % n];
            // Counting an edge only when its ends fall on different sides makes a corner lying on
            // the row count once where the outline passes through and twice or not at all where it
            // turns back. The crossings of a closed polygon therefore come in pairs. Level edges
            // are skipped too, so the division never meets b.y equal to a.y.
            if ((a.y <= y) != (b.y <= y))
                crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        unsigned char* row = mask->ptr<unsigned char>(y);
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Pixel centres sit at whole coordinates, and those exactly on a crossing are left
            // out: crossings 2.0 and 5.0 set pixels 3 and 4, while 2.3 and 5.7 set 3 to 5. The
            // limits clip polygons that reach beyond the picture.
            const int from = std::max(0, static_cast<int>(std::floor(crossings[k])) + 1);
            const int to = std::min(mask->cols - 1, static_cast<int>(std::ceil(crossings[k + 1])) - 1);
            for (int x = from; x <= to; ++x)
                row[x] = value;
        }
    }
}

VPoint2D centre_of(const std::vector<VPoint2D>& points, int first, int last)
{
    double x = 0.0, y = 0.0;
    for (int i = first; i <= last; ++i) {
        x += points[static_cast<size_t>(i)].x;
        y += points[static_cast<size_t>(i)].y;
    }
    const double n = last - first + 1;
    return VPoint2D(x / n, y / n);
}

bool usable(const std::vector<VPoint2D>& points, int width, int height)
{
    // The count is checked first because the code that follows reads points by fixed index, up to
    // 59.
    if (points.size() != 68 || width < 1 || height < 1 || width > 16384 || height > 16384) {
        VWarn("SwatchSkinRegions::s_region_masks -- %d points on a %d x %d picture: 68 points and a size of 1 to "
              "16384 are needed\n",
              static_cast<int>(points.size()), width, height);
        return false;
    }
    // Points a little outside the picture are accepted, as fill clips them. The bound keeps the
    // crossings small enough for fill's conversions to int.
    for (const VPoint2D& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e6 || std::fabs(p.y) > 1e6) {
            VWarn("SwatchSkinRegions::s_region_masks -- a point is not finite or far outside the picture\n");
            return false;
        }
    if (points[0].inq_dist(points[16]) < 8.0) {
        VWarn("SwatchSkinRegions::s_region_masks -- the face is narrower than 8 pixels\n");
        return false;
    }
    return true;
}

}  // namespace

std::vector<cv::Mat> SwatchSkinRegions::s_region_masks(const std::vector<VPoint2D>& points, int width, int height)
{
    // Starts as three empty pictures, which is what a caller gets for unusable input, so the
    // result can be indexed by Region either way.
    std::vector<cv::Mat> out(no_regions);
    if (!usable(points, width, height))
        return out;

    cv::Mat skin(height, width, CV_8UC1, cv::Scalar(0));
    std::vector<VPoint2D> outline = run_of(points, 0, 16);
    // The jaw ends at point 16, so the brows are walked backwards from 26 to bring the outline
    // round to point 0 without crossing itself.
    const std::vector<VPoint2D> brows = run_of(points, 26, 17);
    outline.insert(outline.end(), brows.begin(), brows.end());
    fill(&skin, outline, 255);
    fill(&skin, run_of(points, 36, 41), 0);
    fill(&skin, run_of(points, 42, 47), 0);
    fill(&skin, run_of(points, 17, 21), 0);
    fill(&skin, run_of(points, 22, 26), 0);
    std::vector<cv::Point2f> nose_points;
    for (int i = 27; i <= 35; ++i)
        nose_points.emplace_back(static_cast<float>(points[static_cast<size_t>(i)].x),
                                 static_cast<float>(points[static_cast<size_t>(i)].y));
    // The hull is asked for as indices, which count from point 27: index 4 is point 31. That lets
    // the polygon use the original double coordinates instead of the float copies.
    std::vector<int> hull;
    cv::convexHull(nose_points, hull, false, false);
    std::vector<VPoint2D> nose;
    for (int i : hull)
        nose.push_back(points[static_cast<size_t>(27 + i)]);
    fill(&skin, nose, 0);
    fill(&skin, run_of(points, 48, 59), 0);

    const double face_width = points[0].inq_dist(points[16]);
    // A face 200 pixels wide gives a radius of 10. At 8 pixels, 0.4 rounds to 0 and the shrinking
    // is skipped.
    const int r = static_cast<int>(std::lround(shrink_fraction * face_width));
    if (r > 0) {
        // A disc: every offset within r (OpenCV's elliptic element reaches
        // beyond r beside its axes).
        cv::Mat element(2 * r + 1, 2 * r + 1, CV_8UC1, cv::Scalar(0));
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r)
                    element.at<unsigned char>(dy + r, dx + r) = 1;
        // Done after the features are erased, so the margin opens around the eyes, brows, nose and
        // lips as well as inside the outer edge.
        cv::erode(skin, skin, element);
    }

    // The face's axes: u along the eye line, v down the face.
    const VPoint2D left_eye = centre_of(points, 36, 41), right_eye = centre_of(points, 42, 47);
    const double ux = right_eye.x - left_eye.x, uy = right_eye.y - left_eye.y;
    const double ul = std::hypot(ux, uy);
    // v is u turned by a right angle and scaled to length 1, so distances along it are in pixels.
    // An eye line of (60, 80) gives v = (-0.8, 0.6), and a level one gives (0, 1), straight down
    // the picture. Eye centres that coincide fall back to that as well.
    const double vx = ul > 0.0 ? -uy / ul : 0.0, vy = ul > 0.0 ? ux / ul : 1.0;
    const double ox = 0.5 * (left_eye.x + right_eye.x), oy = 0.5 * (left_eye.y + right_eye.y);
    const double lip = (points[57].x - ox) * vx + (points[57].y - oy) * vy;

    // Each mask needs its own allocation: copies of one cv::Mat share their pixels, and the three
    // regions would run together.
    for (cv::Mat& m : out)
        m = cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = skin.ptr<unsigned char>(y);
        for (int x = 0; x < width; ++x) {
            if (!s[x])
                continue;
            const double t = (x - ox) * vx + (y - oy) * vy;
            // Each skin pixel goes to exactly one region, so the masks do not overlap. With lip at
            // 70, t = -5 is forehead, 0 and 70 are cheek and 71 is chin.
            const int region = t < 0.0 ? forehead : (t > lip ? chin : cheek);
            out[static_cast<size_t>(region)].ptr<unsigned char>(y)[x] = 255;
        }
    }
    return out;
}

cv::Mat SwatchSkinRegions::s_skin_mask(const std::vector<VPoint2D>& points, int width, int height)
{
    const std::vector<cv::Mat> regions = s_region_masks(points, width, height);
    // One test is enough, because the masks are either all empty or all allocated.
    if (regions[0].empty())
        return cv::Mat();
    cv::Mat all = regions[0].clone();
    for (int k = 1; k < no_regions; ++k)
        all |= regions[static_cast<size_t>(k)];
    return all;
}

}  // namespace SwatchModelTool
