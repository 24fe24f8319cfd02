/*
 * Finds both eyes in a picture from the two outer eye corners, and optionally the inner ones, and
 * reports corners, lid points, irises and pupils in picture pixels. find_eyes cuts an upright box
 * around the corners, turns it by quarter turns until the eye line runs left to right, and gives
 * it to the tree-based detector. What comes back is mapped through the inverse transform, checked
 * against the given corners and then passed to the iris estimator, which may replace the irises.
 * The option setters drop the trees when an option changes, so load_trees must be called after
 * them and before find_eyes. Bad input, missing trees and detector failures yield a default
 * VEyeResults, not an exception.
 */
#include "HLXFaceLib/Eyes/VEyeFinder.h"

#include "EyeFinder/Chain/EyeDetectionChain.h"
#include "EyeFinder/Chain/SourceImage.h"
#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "EyeFinder/Trees/Trees.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSimEllipse.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <exception>

namespace HLXVisionApps {

using HLXVisionLib::VArray;
using HLXVisionLib::VEllipse;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;
using IrisDetector::DetectedEye;

namespace {

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The limits are pixel centres, so a picture 640 columns wide takes x from 0 to 639. A NaN
// coordinate fails the comparisons and counts as outside.
bool inside(const VPoint2D& p, const VImage& image)
{
    return p.x >= 0 && p.y >= 0 && p.x <= image.inq_no_cols() - 1.0 && p.y <= image.inq_no_rows() - 1.0;
}

VPoint2D from_vec(const cv::Vec2d& v)
{
    return VPoint2D(v[0], v[1]);
}

cv::Vec2d to_vec(const VPoint2D& p)
{
    return cv::Vec2d(p.x, p.y);
}

// The picture's colour layers: one layer as it is, two (grey and alpha)
// its first, three as they are, four (colour and alpha) the first three.
// The upright box (x0, y0, w, h) of them as an 8-bit matrix, B, G, R for
// colour as the detector reads it.
cv::Mat cut_out(const VImage& image, int x0, int y0, int w, int h)
{
    const unsigned int layers = image.inq_no_layers();
    const int colour = layers >= 3 ? 3 : 1;
    cv::Mat out(h, w, colour == 3 ? CV_8UC3 : CV_8UC1);
    for (int r = 0; r < h; ++r) {
        unsigned char* o = out.ptr<unsigned char>(r);
        for (int k = 0; k < colour; ++k) {
            // Channel k of a colour matrix is layer 2 - k (R, G, B layers).
            const unsigned int layer = colour == 3 ? static_cast<unsigned int>(2 - k) : 0u;
            // Reads straight from picture memory without a bounds check, so the box must lie
            // within the picture; find_eyes tests that before calling. Each layer is a plane of
            // its own, while the output interleaves the channels.
            const unsigned char* in = image.inq_data_ptr(static_cast<unsigned int>(y0 + r),
                                                         static_cast<unsigned int>(x0), layer);
            for (int c = 0; c < w; ++c)
                o[c * colour + k] = in[c];
        }
    }
    return out;
}

// A VImage of the colour layers of the picture (the estimator reads grey or
// RGB only).
VImage colour_layers(const VImage& image)
{
    const unsigned int layers = image.inq_no_layers();
    if (layers == 1 || layers == 3)
        return image;
    const unsigned int keep = layers >= 3 ? 3 : 1;
    // Keeping the first layers by passing a smaller layer count works because the layers are
    // stored one after another from the data pointer.
    return VImage(image.inq_data_ptr(), image.inq_no_rows(), image.inq_no_cols(), keep);
}

// The similarity transform of a crop's turn by the rotation code, for a
// crop of rows x cols before the turn, on pixel-centre coordinates (pixel
// (c, r) at (c, r), as the detector reads them): the frame turns of
// VTransform2DSim map the pixel grid's edges, (x, y) -> (h - y, x) for a
// right turn, so a pixel centre is moved half a pixel into the edge frame
// and back, giving (h - 1 - y, x), the index map of cv::rotate.
VTransform2DSim turn_transform(int code, int rows, int cols)
{
    // Code 0 leaves the default transform, which must agree with turned() returning the crop as it
    // is.
    VTransform2DSim t;
    if (code == 0)
        return t;
    const VArray frame(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
    if (code == 1)
        t.set_rotate_image_right(frame);
    else if (code == 2)
        t.set_rotate_image_180(frame);
    else
        t.set_rotate_image_left(frame);
    // The rightmost factor applies first. For a right turn of a crop of 10 rows, pixel (3, 2) goes
    // to (3.5, 2.5), then (7.5, 3.5), then (7, 3), which is (10 - 1 - 2, 3).
    return VTransform2DSim(0, 1, -0.5, -0.5) * t * VTransform2DSim(0, 1, 0.5, 0.5);
}

// Turns the pixels by the same code that turn_transform turns coordinates by: 1 clockwise, 2 half
// a turn, otherwise counterclockwise. The two must change together, or the results land in the
// wrong place in the picture.
cv::Mat turned(const cv::Mat& crop, int code)
{
    if (code == 0)
        return crop;
    cv::Mat out;
    cv::rotate(crop, out, code == 1 ? cv::ROTATE_90_CLOCKWISE
                                    : (code == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE));
    return out;
}

// The iris of a detected eye as a picture ellipse: full axes twice the
// half-axes, the angle of the first one, mapped by tinv (which turns it
// back with the crop).
VEllipse picture_iris(const DetectedEye& eye, const VTransform2DSim& tinv)
{
    const cv::Vec2d a1 = eye.iris.axis1, a2 = eye.iris.axis2;
    VEllipse e;
    e.set(from_vec(eye.iris.center), 2 * cv::norm(a1), 2 * cv::norm(a2), std::atan2(a1[1], a1[0]));
    return tinv * e;
}

}  // namespace

VEyeFinder::VEyeFinder() = default;

VEyeFinder::~VEyeFinder() = default;

// Without trees find_eyes returns empty results, so trees loaded under other options are not used
// before load_trees runs again.
void VEyeFinder::drop_trees()
{
    trees.reset();
}

// Setting the value already held keeps the loaded trees; this goes for the two setters below as
// well.
void VEyeFinder::set_use_half_trees(bool on)
{
    if (on != use_half_trees)
        drop_trees();
    use_half_trees = on;
}

void VEyeFinder::set_use_pruned_trees(bool on)
{
    if (on != use_pruned_trees)
        drop_trees();
    use_pruned_trees = on;
}

void VEyeFinder::set_skip_eye_detection(bool on)
{
    if (on != skip_eye_detection)
        drop_trees();
    skip_eye_detection = on;
}

// The half, pruned and skip options are read here, at load time. The asian flag is also kept,
// since find_eyes picks its parameter set by it. On failure trees_loaded stays false and find_eyes
// finds nothing until a later load succeeds.
bool VEyeFinder::load_trees(const HLXVisionLib::VString& folder, bool asian_trees)
{
    asian = asian_trees;
    if (!trees)
        trees = std::make_unique<IrisDetector::Trees>();
    const std::string path = folder.to_std_string();
    trees_loaded = use_half_trees ? trees->loadHalfTrees(path, use_pruned_trees, skip_eye_detection, asian)
                                  : trees->loadDefaultTrees(path, use_pruned_trees, skip_eye_detection, asian);
    return trees_loaded;
}

// Gives the quarter turn that makes the direction from first to second point right on screen. With
// y downwards, a second point below the first gives 3, a counterclockwise turn. Exact diagonals
// count as vertical, because the comparison is strict.
int VEyeFinder::find_rotation(const VPoint2D& first, const VPoint2D& second)
{
    const double dx = second.x - first.x, dy = second.y - first.y;
    if (std::fabs(dx) > std::fabs(dy))
        return dx >= 0 ? 0 : 2;
    return dy >= 0 ? 3 : 1;
}

// Adds 0.4 d along the eye line and 0.8 d across it, so an odd code swaps the two shares. Corners
// at (100, 200) and (200, 200) give d = 100 and a region 140 wide and 80 high.
VRect VEyeFinder::s_eye_region(const VPoint2D& left_outer, const VPoint2D& right_outer)
{
    const int code = find_rotation(left_outer, right_outer);
    const double d = left_outer.inq_dist(right_outer);
    VRect region(left_outer, right_outer);
    region.width = std::fabs(right_outer.x - left_outer.x) + (code % 2 == 0 ? 0.4 : 0.8) * d;
    region.height = std::fabs(right_outer.y - left_outer.y) + (code % 2 == 0 ? 0.8 : 0.4) * d;
    return region;
}

// Both inner corners are needed for the midpoints; with one missing, both centres are estimated
// from the outer corners. Outer corners at x = 100 and 200 then give centres at x = 115 and 185.
std::vector<VPoint2D> VEyeFinder::s_eye_centres(const VPoint2D& left_outer, const VPoint2D& right_outer,
                                                const VPoint2D& left_inner, const VPoint2D& right_inner)
{
    if (left_inner.inq_is_set() && right_inner.inq_is_set())
        return {(left_outer + left_inner) * 0.5, (right_outer + right_inner) * 0.5};
    return {left_outer + (right_outer - left_outer) * 0.15, left_outer + (right_outer - left_outer) * 0.85};
}

VEyeResults VEyeFinder::find_eyes(const VArray& image, VPoint2D left_outer, VPoint2D right_outer,
                                  VPoint2D left_inner, VPoint2D right_inner, bool feature_flag)
{
    return find_eyes(VImage(image), left_outer, right_outer, left_inner, right_inner, feature_flag);
}

// Compares in picture pixels, after tinv. Eye 0 must be the picture's left eye and eye 1 the right
// one, as the outer corners are taken as eye 0's left corner and eye 1's right corner.
bool VEyeFinder::sanity_check_eyes(const std::vector<DetectedEye>& eyes, const VTransform2DSim& tinv,
                                   const VPoint2D& left_outer, const VPoint2D& right_outer) const
{
    if (eyes.size() != 2) {
        VWarn("VEyeFinder::sanity_check_eyes -- two eyes expected, %d found\n", static_cast<int>(eyes.size()));
        return false;
    }
    // The square of a quarter of the outer corners' distance: with corners 100 pixels apart, each
    // found corner may lie up to 25 pixels from the given one.
    const double limit = 0.0625 * (left_outer - right_outer).inq_length_squared();
    double width[2];
    VPoint2D centre[2];
    for (int i = 0; i < 2; ++i) {
        const VPoint2D a = tinv.apply(from_vec(eyes[i].leftCorner)), b = tinv.apply(from_vec(eyes[i].rightCorner));
        const double off = i == 0 ? (a - left_outer).inq_length_squared() : (b - right_outer).inq_length_squared();
        // Written as a negated comparison so that a NaN distance is rejected too.
        if (!(off <= limit)) {
            VWarn("   *****eye corners not near originals\n");
            return false;
        }
        width[i] = (a - b).inq_length();
        centre[i] = (a + b) * 0.5;
    }
    if (width[0] < 4 || width[1] < 4) {
        VWarn("   *****eye widths too small\n");
        return false;
    }
    // The first width must be 0.67 to 1.33 times the second: against a second eye of 30 pixels,
    // 20.1 to 39.9 passes.
    if (width[0] < (1 - 0.33) * width[1] || width[0] > 1.33 * width[1]) {
        VWarn("   *****eye widths not similar\n");
        return false;
    }
    // The centres must be at least 1.5 mean eye widths apart, so two eyes of 30 pixels need 45
    // between them.
    if ((centre[0] - centre[1]).inq_length() < 1.5 * (width[0] + width[1]) * 0.5) {
        VWarn("   *****eye centres too close\n");
        return false;
    }
    return true;
}

VEyeResults VEyeFinder::find_eyes(const VImage& image, VPoint2D left_outer, VPoint2D right_outer,
                                  VPoint2D left_inner, VPoint2D right_inner, bool feature_flag)
{
    if (image.inq_is_empty() || image.inq_no_rows() < 2 || image.inq_no_cols() < 2 || image.inq_no_layers() < 1)
        return VEyeResults();
    if (!left_outer.inq_is_set() || !right_outer.inq_is_set() || !finite_point(left_outer) ||
        !finite_point(right_outer) || !inside(left_outer, image) || !inside(right_outer, image))
        return VEyeResults();
    // Inner corners may be unset, but a set one must be finite. Unlike the outer corners they may
    // lie outside the picture.
    for (const VPoint2D* p : {&left_inner, &right_inner})
        if (p->inq_is_set() && !finite_point(*p))
            return VEyeResults();
    if (!trees || !trees_loaded)
        return VEyeResults();
    const double d = left_outer.inq_dist(right_outer);
    // Coincident corners give no eye line, hence no direction or region size.
    if (!(d > 0))
        return VEyeResults();
    // Results are built inside the try block, so a failure part of the way through returns an
    // empty result and not a half-filled one.
    try {
        const int code = find_rotation(left_outer, right_outer);
        VRect region = s_eye_region(left_outer, right_outer);
        region.align_to_pixel_grid();
        // Near the picture's edge the region is clipped, so the eyes need not be centred in the
        // crop.
        region = region.inq_intersection(VRect(image));
        if (region.inq_is_empty())
            return VEyeResults();
        const VPoint2D corner = region.inq_corner1();
        const int x0 = static_cast<int>(std::lround(corner.x)), y0 = static_cast<int>(std::lround(corner.y));
        const int w = static_cast<int>(std::lround(region.width)), h = static_cast<int>(std::lround(region.height));
        if (w < 2 || h < 2 || x0 < 0 || y0 < 0 || x0 + w > static_cast<int>(image.inq_no_cols()) ||
            y0 + h > static_cast<int>(image.inq_no_rows()))
            return VEyeResults();
        const cv::Mat crop = turned(cut_out(image, x0, y0, w, h), code);
        // Maps picture pixels to the turned crop: first the shift by the crop's corner, then the
        // turn, which needs the crop's rows and columns from before turning. There is no scaling,
        // so the distance d measured in the picture also holds in the crop.
        const VTransform2DSim t = turn_transform(code, h, w) * VTransform2DSim(0, 1, -x0, -y0);
        const IrisDetector::SourceImage source(crop, 0, {static_cast<unsigned char>(feature_flag ? 1 : 0)}, 0.7 * d);
        // Set through a separate function and not as an argument of the detection, so it has to
        // come before the calls below.
        IrisDetector::set_interpolate_feature_maps(interpolate_feature_maps);
        const IrisDetector::ParametersAll& params =
            asian ? IrisDetector::defaultParametersAsian : IrisDetector::defaultParameters;
        std::vector<DetectedEye> eyes;
        // With eye detection skipped, the detector is handed the eye centres, mapped into the
        // crop. This is where the inner corners have an effect; the other branch does not use
        // them.
        if (skip_eye_detection) {
            const std::vector<VPoint2D> c = s_eye_centres(left_outer, right_outer, left_inner, right_inner);
            IrisDetector::easyDetectEyesCornersProcessEyes(eyes, source, *trees, to_vec(t.apply(c[0])),
                                                           to_vec(t.apply(c[1])), false, true, true, params, nullptr);
        } else {
            IrisDetector::easyDetectOrientationEyesCornersProcessEyes(eyes, source, *trees, false, true, true, params,
                                                                      nullptr);
        }
        // Fewer than two eyes (the eye stage found less): nothing to check
        // or report.
        if (eyes.size() != 2)
            return VEyeResults();
        const VTransform2DSim tinv = t.inq_inverse();
        if (!sanity_check_eyes(eyes, tinv, left_outer, right_outer)) {
            VWarn("   *****Eye positions not sensible\n");
            return VEyeResults();
        }
        VEyeResults results;
        // Left and right corners are as seen in the upright crop, so the left eye's left corner is
        // its outer one and the right eye's left corner is its inner one.
        const int corner_slots[2][2] = {{VEyeResults::left_eye_outer, VEyeResults::left_eye_inner},
                                        {VEyeResults::right_eye_inner, VEyeResults::right_eye_outer}};
        const int lid_slots[2][4] = {
            {VEyeResults::left_eye_top_l, VEyeResults::left_eye_top_r, VEyeResults::left_eye_bottom_l,
             VEyeResults::left_eye_bottom_r},
            {VEyeResults::right_eye_top_l, VEyeResults::right_eye_top_r, VEyeResults::right_eye_bottom_l,
             VEyeResults::right_eye_bottom_r}};
        // Contour points in the order of lid_slots: two for the top lid, two for the bottom.
        // Points 1 and 4 are not reported.
        const int lid_points[4] = {0, 2, 3, 5};
        // An eye without a detected iris keeps the ratio 0.5, which sizes its pupil if the
        // estimator supplies an iris.
        std::vector<double> pupil_ratios(2, 0.5);
        for (int k = 0; k < 2; ++k) {
            const DetectedEye& e = eyes[k];
            if (e.hasCorners) {
                results.points[corner_slots[k][0]] = tinv.apply(from_vec(e.leftCorner));
                results.points[corner_slots[k][1]] = tinv.apply(from_vec(e.rightCorner));
            }
            if (e.hasContour)
                for (int i = 0; i < 4; ++i)
                    results.points[lid_slots[k][i]] = tinv.apply(from_vec(e.contour[lid_points[i]]));
            if (e.hasIris) {
                pupil_ratios[k] = e.pupilRatio;
                const VEllipse iris = picture_iris(e, tinv);
                (k == 0 ? results.left_iris : results.right_iris) = iris;
                (k == 0 ? results.left_pupil : results.right_pupil) = iris.inq_rescale(e.pupilRatio);
            }
        }
        // Must follow the loop above, since it reads the corners and pupil ratios stored there and
        // overwrites the detector's irises.
        fill_iris_from_estimator(image, pupil_ratios, results);
        return results;
    } catch (const std::exception& e) {
        VWarn("VEyeFinder::find_eyes -- the detector failed: %s\n", e.what());
        return VEyeResults();
    } catch (...) {
        VWarn("VEyeFinder::find_eyes -- the detector failed\n");
        return VEyeResults();
    }
}

void VEyeFinder::fill_iris_from_estimator(const VImage& image, const std::vector<double>& pupil_ratios,
                                          VEyeResults& results)
{
    if (!iris_estimator || !iris_estimator->inq_installed())
        return;
    const VImage picture = colour_layers(image);
    // Ties an eye's corner slots to the ellipses to overwrite. The pointers lead into results, so
    // the table is valid only during this call.
    struct Side {
        int outer, inner;
        HLXFaceLib::FaceMesh::Side side;
        VEllipse* iris;
        VEllipse* pupil;
    };
    // The picture's left eye is the subject's right one.
    const Side sides[2] = {
        {VEyeResults::left_eye_outer, VEyeResults::left_eye_inner, HLXFaceLib::FaceMesh::right_side,
         &results.left_iris, &results.left_pupil},
        {VEyeResults::right_eye_outer, VEyeResults::right_eye_inner, HLXFaceLib::FaceMesh::left_side,
         &results.right_iris, &results.right_pupil}};
    for (int k = 0; k < 2; ++k) {
        const VPoint2D& outer = results.points[sides[k].outer];
        const VPoint2D& inner = results.points[sides[k].inner];
        // Without both corners the estimator has nothing to place the eye by, and the detector's
        // iris, if there is one, stands. The same holds when the estimate below is unusable.
        if (!outer.inq_is_set() || !inner.inq_is_set())
            continue;
        const HLXFaceLib::IrisEstimator::Eye eye = iris_estimator->estimate(picture, outer, inner, sides[k].side);
        // The negated test also turns away a NaN radius. An accepted estimate becomes a circle
        // with full axes: radius 6 gives an iris 12 across, and a pupil ratio of 0.5 a pupil 6
        // across.
        if (eye.inq_is_empty() || !(eye.radius > 0) || !finite_point(eye.centre))
            continue;
        *sides[k].iris = VEllipse(eye.centre, 2 * eye.radius, 2 * eye.radius, 0);
        *sides[k].pupil = sides[k].iris->inq_rescale(pupil_ratios[k]);
    }
}

}  // namespace HLXVisionApps
