/*
 * Estimates where a picture shows skin and labels which limb lies in front at a pixel. Two
 * estimators learn from the inner face of the body model, one through a Gaussian over colour
 * features and one through a joint colour histogram; both turn their scores into a 0-255 map and
 * spread it with the cross smart blur. A third hands the picture and two eye points to a loaded
 * finder, the one state the class keeps, so initialise must have succeeded before it gives a
 * non-empty map. The limb labels come from painting bone polygons by priority on a grid and then
 * translating priorities into curve set indices. Pixel maps, masks and feature columns share one
 * row-major index, which is what lets them be combined element by element.
 */
#include "BodySculpting/Estimation/SkinMapEstimator.h"

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Processing/VDistanceTransform.h"
#include "HLXVisionLib/Processing/VSegmentation.h"
#include "ImagingCore/CrossSmartBlurInternal.h"
#include "SkinHairFinder/SkinHairFinder.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Reads just the first rows x cols bytes. Layers are stored one after another, so on a three-layer
// picture this is the first layer alone, not a mix of the three. The result is a single row with
// one column per pixel.
VArray grey_features(const VImage& blurred)
{
    const unsigned int n = blurred.inq_no_rows() * blurred.inq_no_cols();
    VArray f(1, n);
    double* p = f.inq_data_ptr();
    const unsigned char* g = blurred.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        p[i] = g[i];
    return f;
}

// Two rows, one column per pixel. Values 120, 60 and 20 sum to 200 and give 0.6 and 0.3. The third
// share would be 1 minus the other two, so adding it as a row would make the covariance singular.
VArray chromaticity_features(const VImage& blurred)
{
    const unsigned int n = blurred.inq_no_rows() * blurred.inq_no_cols();
    VArray f(2, n);
    double* r = f.inq_data_ptr();
    double* g = r + n;
    const unsigned char* a = blurred.inq_data_ptr();
    const unsigned char* b = a + n;
    const unsigned char* c = b + n;
    for (unsigned int i = 0; i < n; ++i) {
        // The sum is 0 only for a black pixel, where the division would give NaN and spoil the
        // fit; the fallback then stores 0 in both rows.
        const double s = static_cast<double>(a[i]) + b[i] + c[i];
        r[i] = s > 0.0 ? a[i] / s : a[i];
        g[i] = s > 0.0 ? b[i] / s : b[i];
    }
    return f;
}

// Keeps the order of cols, so weights listed in that order stay aligned with the result. Indices
// are not checked and must be below the number of columns of data.
VArray columns(const VArray& data, const std::vector<unsigned int>& cols)
{
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    VArray out(D, static_cast<unsigned int>(cols.size()));
    for (unsigned int d = 0; d < D; ++d) {
        // Rows are contiguous, so row d starts at d * N; the cast makes that product a size_t
        // rather than an unsigned int that could wrap on large pictures.
        const double* src = data.inq_data_ptr() + static_cast<size_t>(d) * N;
        double* dst = out.inq_data_ptr() + static_cast<size_t>(d) * cols.size();
        for (size_t j = 0; j < cols.size(); ++j)
            dst[j] = src[cols[j]];
    }
    return out;
}

// An empty array counts as finite, which is why degenerate tests for emptiness first.
bool all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The fitted covariance is unusable: its entries sum (in absolute value)
// below 1e-5, or the inverse or the log determinant is not finite.
bool degenerate(const VProbModelMVarGauss& g)
{
    const VArray& cov = g.inq_covariance();
    const VArray& info = g.inq_information();
    if (cov.inq_is_empty() || info.inq_is_empty())
        return true;
    double s = 0.0;
    for (unsigned int i = 0; i < cov.inq_no_elements(); ++i)
        s += std::fabs(cov.inq_data_ptr()[i]);
    // The comparison is negated so that a NaN sum also counts as degenerate; s < 0.00001 would let
    // it through. A face of one flat colour has a covariance of zeros and is caught here.
    return !(s >= 0.00001) || !all_finite(info) || !std::isfinite(g.inq_log_det());
}

// values rescaled linearly so that the smallest becomes 0 and the largest
// 255 (rounded), as a rows x cols image; all zero when they are equal.
VImage rescaled_image(const std::vector<double>& p, unsigned int rows, unsigned int cols)
{
    // p must hold rows * cols values in row-major order. For 0.2, 0.5 and 1.0 the factor is 255 /
    // 0.8 = 318.75 and the bytes become 0, 96 and 255.
    VImage out;
    out.zeros(rows, cols, 1);
    if (p.empty())
        return out;
    const auto [lo_it, hi_it] = std::minmax_element(p.begin(), p.end());
    const double lo = *lo_it, hi = *hi_it;
    // Equal values would divide by zero below. The negated form also returns the zero image when
    // the comparison involves NaN.
    if (!(hi > lo))
        return out;
    unsigned char* d = out.inq_data_ptr();
    const double f = 255.0 / (hi - lo);
    for (size_t i = 0; i < p.size(); ++i)
        d[i] = static_cast<unsigned char>(std::clamp(std::lround((p[i] - lo) * f), 0l, 255l));
    return out;
}

// exp(log density) of every column, rescaled so that the smallest becomes
// 0 and the largest 255, as a rows x cols image. The densities are taken
// relative to the largest, which leaves the rescaled map as it is and keeps
// exp from overflowing. False when the densities are not usable.
bool probability_image(const VProbModelMVarGauss& g, const VArray& features, unsigned int rows, unsigned int cols,
                       VImage* out)
{
    const VArray ll = g.inq_log_prob(features);
    const unsigned int n = rows * cols;
    if (ll.inq_no_elements() != n)
        return false;
    const double* l = ll.inq_data_ptr();
    // Starting at minus infinity means that a picture in which every log density is minus infinity
    // leaves top there, and the finite check below rejects it.
    double top = -HUGE_VAL;
    for (unsigned int i = 0; i < n; ++i) {
        if (std::isnan(l[i]))
            return false;
        top = std::max(top, l[i]);
    }
    if (!std::isfinite(top))
        return false;
    // After subtracting top the exponents are at most 0, so the best pixel gets 1. This also
    // guards against underflow: log densities of -1000 and -1002 would both become 0 directly, but
    // give 1 and about 0.135 here.
    std::vector<double> p(n);
    for (unsigned int i = 0; i < n; ++i)
        p[i] = std::exp(l[i] - top);
    *out = rescaled_image(p, rows, cols);
    return true;
}

// The inner face: the face rectangle at three quarters of its size as a
// mask of 1s; false when the rectangle is not usable.
bool inner_face_mask(const BodyModel& model, unsigned int rows, unsigned int cols, VRect* face, VImage* mask)
{
    *face = model.inq_face() ? model.inq_face()->inq_face_rect() : VRect();
    // face is written even when the function returns false, while mask is written only on success.
    // A non-finite value is refused before any geometry is computed from it.
    const bool usable = std::isfinite(face->center.x) && std::isfinite(face->center.y) &&
                        std::isfinite(face->width) && std::isfinite(face->height) && std::isfinite(face->angle);
    if (rows == 0 || cols == 0 || !usable || face->inq_is_empty())
        return false;
    *mask = face->inq_rescale_height_width(0.75).inq_contour().inq_inside_map_image(static_cast<int>(rows),
                                                                                   static_cast<int>(cols), 1);
    return true;
}

// The pixels where the mask is set, row-major.
std::vector<unsigned int> set_pixels(const VImage& mask)
{
    // These indices are also column numbers of the feature arrays, so the list can go straight to
    // columns().
    std::vector<unsigned int> out;
    const unsigned int n = mask.inq_no_rows() * mask.inq_no_cols();
    for (unsigned int i = 0; i < n; ++i)
        if (mask.inq(i))
            out.push_back(i);
    return out;
}

// The grid a priority map is painted on: cell (r, c) samples the point
// (x0 + c step, y0 + r step). Exact grids (step 1 over the picture) take
// polygon boxes with both ends included; sampled grids exclude the end.
struct LabelGrid
{
    // x0 and y0 are in the body model's coordinates, while rows and cols count cells, so a grid
    // covers step * cols by step * rows pixels. The defaults describe an exact grid starting at 0,
    // the only origin the exact branch of sample_span allows for.
    int x0 = 0, y0 = 0, step = 1, rows = 0, cols = 0;
    bool sampled = false;
};

// The first and one past the last sample coordinate of a box [lo, hi] on
// one axis of the grid; empty when the box is not finite.
void sample_span(double lo, double hi, int origin, int step, int cells, bool sampled, long long* first,
                 long long* end)
{
    *first = 0;
    *end = 0;
    // first and end are already 0, which the caller reads as nothing to paint.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    const double grid_end = static_cast<double>(origin) + static_cast<double>(step) * cells;
    // Sampled, with origin 100, step 5 and 20 cells, a box from 96.5 to 143.2 gives first 100 and
    // end 144. Exact, with 8 cells, a box from -3.5 to 10.2 gives 0 and 8. A box wholly before the
    // grid yields an end at or below first. The limits of 1e15 keep the casts within the range of
    // long long.
    if (sampled) {
        *first = static_cast<long long>(std::max(static_cast<double>(origin), std::trunc(std::max(lo, -1e15))));
        // Whole samples strictly below min(grid end, hi).
        *end = static_cast<long long>(std::ceil(std::min(std::min(grid_end, hi), 1e15)));
        return;
    }
    *first = static_cast<long long>(std::max(0.0, std::trunc(std::max(lo, -1e15))));
    *end = static_cast<long long>(std::min(static_cast<double>(cells - 1), std::trunc(std::min(hi, 1e15)))) + 1;
}

// Paints priority p over the polygon's pixels of the grid: p where the cell
// holds 255, the larger of the two elsewhere.
void paint_polygon(const VContour& polygon, int p, const LabelGrid& g, bool parallel, VImage* map)
{
    // Fewer than three points enclose no area.
    if (polygon.inq_no_points() < 3)
        return;
    const VRect box = polygon.inq_bounding_box();
    long long x_first, x_end, y_first, y_end;
    sample_span(box.inq_min_x(), box.inq_max_x(), g.x0, g.step, g.cols, g.sampled, &x_first, &x_end);
    sample_span(box.inq_min_y(), box.inq_max_y(), g.y0, g.step, g.rows, g.sampled, &y_first, &y_end);
    if (x_end <= x_first || y_end <= y_first)
        return;
    const long long step = g.step;
    // Rounds up so that a last partial step still gets its row: from 100 to 144 in steps of 5 this
    // is 48 / 5 = 9 samples, 100 to 140.
    const long long n_rows = (y_end - y_first + step - 1) / step;
    // One preparation for every pixel, built before the threads share it.
    const VPreparedPolygon prepared(polygon);
    prepared.inq_boost_polygon();
    unsigned char* d = map->inq_data_ptr();
    // p must lie in 0 to 254, as 255 means unpainted; priority_labels filters the rest out.
    const unsigned char value = static_cast<unsigned char>(p);
#pragma omp parallel for schedule(static) if (parallel)
    // Successive k are one step apart and so land in different rows of the map. No two threads
    // write the same cell, and the read and update of a cell need no lock. Changing how k maps to
    // a row would break this.
    for (long long k = 0; k < n_rows; ++k) {
        const long long y = y_first + k * step;
        // Samples start at the box's first coordinate, so the division finds the cell that
        // contains each one: 123 with origin 100 and step 5 falls in cell 4.
        const long long row = (y - g.y0) / step;
        if (row < 0 || row >= g.rows)
            continue;
        for (long long x = x_first; x < x_end; x += step) {
            const long long col = (x - g.x0) / step;
            if (col < 0 || col >= g.cols)
                continue;
            if (!prepared.inq_point_inside(VPoint2D(static_cast<double>(x), static_cast<double>(y))))
                continue;
            unsigned char& cell = d[static_cast<size_t>(row) * g.cols + static_cast<size_t>(col)];
            // Without the case for 255 the unpainted value would win every maximum. A cell painted
            // with 3, then 7, then 5 ends at 7, and any other order gives the same, so the order
            // of curve sets does not affect which priority wins.
            cell = cell == 255 ? value : std::max(cell, value);
        }
    }
}

// The priority map on a grid: every curve set's bone polygons at their
// bones' priorities, then the area between its bones at the set's smallest
// priority; each painted cell then becomes the index of the curve set of
// the bone whose priority it holds.
VImage priority_labels(const BodyModel& model, const VPriority& priorities, const LabelGrid& g)
{
    VImage map(static_cast<unsigned int>(g.rows), static_cast<unsigned int>(g.cols), 1);
    std::fill(map.inq_data_ptr(), map.inq_data_ptr() + static_cast<size_t>(g.rows) * g.cols, 255);
    // A bone's position in this list is the index that the priorities and the table use, so both
    // must refer to the same order of edges.
    const std::vector<SkeletonEdge*> bones = model.inq_skeleton()->inq_edges();
    // Maps a bone's index to its curve set; 255 stands for a bone that no set has claimed. With
    // one entry per bone, a bone listed in two sets belongs to the later one.
    std::vector<int> table(bones.size(), 255);
    for (unsigned int s = 0; s < model.inq_no_curve_sets(); ++s) {
        const BodyCurveSet* set = model.inq_curve_set(s);
        if (!set)
            continue;
        // Stays -1 while the set has no bone with a usable priority, and the area between bones is
        // then not painted.
        int smallest = -1;
        for (SkeletonEdge* bone : set->inq_bones()) {
            const auto it = std::find(bones.begin(), bones.end(), bone);
            if (it == bones.end()) {
                VWarn("something very weird is going on\n");
                continue;
            }
            const int k = static_cast<int>(it - bones.begin());
            const int p = priorities.inq_priority(k);
            // 255 marks "no label"; a bone outside the order has none.
            if (p < 0 || p > 254)
                continue;
            table[static_cast<size_t>(k)] = static_cast<int>(s);
            smallest = smallest < 0 ? p : std::min(smallest, p);
            paint_polygon(set->inq_bone_polygon(bone), p, g, true, &map);
        }
        // The smallest priority cannot cover the set's own bones, since the larger value wins in a
        // cell. It is also the priority of one of those bones, so the second pass can translate it
        // back to a curve set.
        if (smallest >= 0)
            paint_polygon(set->inq_intervening_polygon(), smallest, g, false, &map);
    }
    unsigned char* d = map.inq_data_ptr();
    const size_t n = static_cast<size_t>(g.rows) * g.cols;
    // This pass has to wait until all sets are painted, because the comparisons above need
    // priorities and not labels. A cell holding 12 becomes label 2 when item 12 of the order is
    // bone 4 and table[4] is 2.
    for (size_t i = 0; i < n; ++i) {
        if (d[i] == 255)
            continue;
        const int bone = priorities.inq_item(d[i]);
        const int label = bone >= 0 && static_cast<size_t>(bone) < table.size() ? table[static_cast<size_t>(bone)] : 255;
        // A curve set index of 255 or more ends as 255 and cannot be told from an unlabelled cell.
        d[i] = static_cast<unsigned char>(std::clamp(label, 0, 255));
    }
    return map;
}

}  // namespace

// With edge midpoints (100, 50) and (100, 250) and angle 0, d is 200, c is (100, 120) and the
// offset is 30, so the eyes are (70, 120) and (130, 120).
VPoint2DVec SkinMapEstimator::eye_points_from_face(const VRect& face)
{
    const VPoint2D a = (face.inq_corner1() + face.inq_corner3()) * 0.5;
    const VPoint2D b = (face.inq_corner2() + face.inq_corner4()) * 0.5;
    const double d = a.inq_dist(b);
    const VPoint2D c = a * 0.65 + b * 0.35;
    const VPoint2D along = VPoint2D(std::cos(face.angle), std::sin(face.angle)) * (0.15 * d);
    return VPoint2DVec(c - along, c + along);
}

// The mask serves twice: first as the inner face that trains the model, then widened to the body
// that bounds the blurred map. The first model locates likely skin on the body, and the second
// learns from those pixels, so the colour is no longer taken from the face alone.
VImage SkinMapEstimator::compute_skin_map_gaussian(const VImage& image, BodyModel* model, bool restrict_to_body,
                                                   VProbModelMVarGauss* model_out)
{
    if (!model) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- no body model\n");
        return VImage();
    }
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    const unsigned int n = rows * cols;
    VImage zero;
    zero.zeros(rows, cols, 1);

    // The inner face: the face rectangle at three quarters of its size.
    VRect face;
    VImage mask;
    if (!inner_face_mask(*model, rows, cols, &face, &mask))
        return zero;
    const std::vector<unsigned int> inner = set_pixels(mask);
    // So few samples would make a poor basis for a covariance, so the map stays empty of skin.
    if (inner.size() < 10)
        return zero;

    // The face is checked first, so a picture with another layer count and no usable face gets the
    // all-zero image rather than the empty one.
    const unsigned int layers = image.inq_no_layers();
    if (layers != 1 && layers != 3) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- input image should have either 1 or 3 layers\n");
        return VImage();
    }
    const VImage blurred = PhotometricManipulator::blur_filter(image, 1.0);
    VArray features = skin_features(blurred);

    VProbModelMVarGauss gauss;
    gauss.fit_ml(columns(features, inner), V_GAUSS_FULL, 0.0);
    if (degenerate(gauss)) {
        // The features are replaced together with the model, because the scoring and the refit
        // below must use the same number of feature rows as the fit. A new Gaussian keeps nothing
        // from the failed one.
        features = grey_features(blurred);
        gauss = VProbModelMVarGauss();
        gauss.fit_ml(columns(features, inner), V_GAUSS_FULL, 0.0);
        if (degenerate(gauss)) {
            VWarn("SkinMapEstimator::compute_skin_map_gaussian -- the colours of the face give no colour model\n");
            return zero;
        }
    }
    VImage prob;
    if (!probability_image(gauss, features, rows, cols, &prob)) {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- the colour model gives no probability\n");
        return zero;
    }

    // The body: the body polygons and the whole face rectangle.
    for (const VContour& polygon : model->inq_body_polygons())
        if (polygon.inq_no_points() > 2)
            polygon.update_inside_map(&mask, 1);
    // The mask still holds the inner face; the polygons and the full rectangle are added to it,
    // not drawn on a fresh one.
    face.inq_contour().update_inside_map(&mask, 1);
    const double five_cm = 5.0 * BodyModelInfo::inq_cm_to_pixels(model);
    // Truncated to whole pixels: at 4.2 pixels per cm, 5 cm is 21. A scale that is zero, negative
    // or not finite gives radius 0, and the cap keeps the cast within int.
    const int r = std::isfinite(five_cm) && five_cm > 0.0 ? static_cast<int>(std::min(five_cm, 1e6)) : 0;

    // Spread over the body along the picture's edges, cut to the body, and
    // the colour model refitted on the likely skin.
    prob = cross_smart_blur(image, prob, r);
    {
        // Removing everything off the body before the refit keeps skin-coloured background from
        // contributing weight to the second model.
        unsigned char* p = prob.inq_data_ptr();
        for (unsigned int i = 0; i < n; ++i)
            if (!mask.inq(i))
                p[i] = 0;
    }
    // Fitted into a separate object so that a failure leaves the first model and its blurred, cut
    // map in place.
    VProbModelMVarGauss refit;
    if (fit_weighted_colour_model(features, prob, &refit)) {
        VImage again;
        if (probability_image(refit, features, rows, cols, &again)) {
            // Model and map change together, so the model handed out belongs to the map the result
            // is made from.
            gauss = refit;
            prob = again;
        } else {
            VWarn("SkinMapEstimator::compute_skin_map_gaussian -- the refitted colour model gives no probability; "
                  "the first one is kept\n");
        }
    } else {
        VWarn("SkinMapEstimator::compute_skin_map_gaussian -- too few likely skin pixels to refit the colour model; "
              "the first one is kept\n");
    }

    // The refitted density covers the whole picture again, background included, so the earlier cut
    // to the body no longer holds and has to be made anew, here with a margin.
    if (restrict_to_body) {
        VArray outside(rows, cols);
        double* o = outside.inq_data_ptr();
        // Body pixels are 0 and the rest 1, so the transform measures how far a pixel lies from
        // the body.
        for (unsigned int i = 0; i < n; ++i)
            o[i] = mask.inq(i) ? 0.0 : 1.0;
        VDistanceTransform dt;
        dt.calculate_distance_transform(outside);
        const VArray dist = dt.inq_distance_transform();
        unsigned char* p = prob.inq_data_ptr();
        // If the transform does not match the picture in size, the distance cut is skipped and the
        // face is still cleared.
        if (dist.inq_no_elements() == n) {
            const double* dd = dist.inq_data_ptr();
            for (unsigned int i = 0; i < n; ++i)
                if (dd[i] > 2.0 * r)
                    p[i] = 0;
        }
        // These are upright bounds, so for a tilted face the cleared area is larger than the face
        // rectangle itself.
        const double top = face.inq_min_y(), bottom = face.inq_max_y();
        const double left = face.inq_min_x(), right = face.inq_max_x();
        // Clamping to the picture keeps the indices valid. A face wholly outside leaves a start at
        // or past the end, and the loops do nothing.
        const int r0 = static_cast<int>(std::max(0.0, top));
        const int r1 = static_cast<int>(std::min(bottom, static_cast<double>(rows)));
        const int c0 = static_cast<int>(std::max(0.0, left));
        const int c1 = static_cast<int>(std::min(right, static_cast<double>(cols)));
        for (int y = r0; y < r1; ++y)
            for (int x = c0; x < c1; ++x)
                p[static_cast<size_t>(y) * cols + x] = 0;
    }

    // Written only on this path; the early returns leave it untouched. It has two dimensions when
    // fitted on chromaticities and one when fitted on grey values, and features scored with it
    // must match.
    if (model_out)
        *model_out = gauss;
    return cross_smart_blur(image, prob, r);
}

VArray SkinMapEstimator::skin_features(const VImage& blurred)
{
    if (blurred.inq_no_layers() == 1)
        return grey_features(blurred);
    if (blurred.inq_no_layers() == 3)
        return chromaticity_features(blurred);
    return VArray();
}

// The outcome of initialise is not reported by any of the constructors; inq_has_finder tells
// whether loading worked.
SkinMapEstimator::SkinMapEstimator()
{
    ZFileLocation location = ZDataPath::inq_app_folder_path();
    location.set_filename(ZUString("shf"));
    initialise(VString(location.inq_path()));
}

SkinMapEstimator::SkinMapEstimator(const VString& data_folder)
{
    initialise(data_folder);
}

// Both settings are clamped in the initialiser list because initialise, called from the body,
// passes them to the finder. The unnamed last argument has no effect.
SkinMapEstimator::SkinMapEstimator(const VString& data_folder, int type, int cfg, bool)
    : process_type(type < 1 ? 0 : (type == 1 ? 1 : 2)), configuration(cfg < 1 ? 0 : (cfg == 1 ? 1 : 2))
{
    initialise(data_folder);
}

// Defined here and not in the header, where SkinHairFinder is only declared: destroying the
// unique_ptr needs the complete type.
SkinMapEstimator::~SkinMapEstimator() = default;

bool SkinMapEstimator::initialise(const VString& data_folder)
{
    // The old finder goes first, so a failed reload leaves none instead of one from the previous
    // folder.
    finder.reset();
    auto candidate = std::make_unique<SkinHairFinder>();
    const std::string folder = data_folder.to_std_string();
    if (!candidate->init(folder.c_str(), static_cast<SkinHairFinderParams::processtype_t>(process_type),
                         static_cast<SkinHairFinderParams::processcfg_t>(configuration), false))
        return false;
    // Stored only after init succeeded, so a non-null finder means a loaded one, which
    // compute_skin_map relies on.
    finder = std::move(candidate);
    return true;
}

VImage SkinMapEstimator::compute_skin_map(const VImage& image, const VRect& face) const
{
    return compute_skin_map(image, eye_points_from_face(face));
}

VImage SkinMapEstimator::compute_skin_map(const VImage& image, const VPoint2DVec& eyes) const
{
    // Prepared up front so that the failure paths return a map of the picture's size, which
    // callers can index like a real one.
    VImage zero;
    zero.zeros(image.inq_no_rows(), image.inq_no_cols(), 1);
    if (!finder) {
        VWarn("SkinMapEstimator::compute_skin_map -- no skin and hair finder is loaded; the skin map is empty\n");
        return zero;
    }
    if (image.inq_is_empty() || eyes.inq_no_points() < 2) {
        VWarn("SkinMapEstimator::compute_skin_map -- a picture and two eye points are needed\n");
        return zero;
    }
    const ZGeneralPixelMap pixels = image.to_z_general_pixel_map(false, true);
    // Only the first two eye points are used, in the order given.
    const ZVector2 points[2] = {ZVector2(eyes[0].x, eyes[0].y), ZVector2(eyes[1].x, eyes[1].y)};
    ZGeneralPixelMap skin, hair;
    // A map of another size counts as a failure, since its pixels would not line up with the
    // picture's. The hair map is received from the finder but not returned.
    if (!finder->process(&pixels, points, &skin, &hair) || skin.inq_width() != pixels.inq_width() ||
        skin.inq_height() != pixels.inq_height()) {
        VWarn("SkinMapEstimator::compute_skin_map -- the skin and hair finder gave no skin map\n");
        return zero;
    }
    return VImage(skin);
}

bool SkinMapEstimator::fit_weighted_colour_model(const VArray& features, const VImage& probability,
                                                 VProbModelMVarGauss* out)
{
    const unsigned int n = probability.inq_no_rows() * probability.inq_no_cols();
    if (!out || features.inq_no_cols() != n || features.inq_no_rows() == 0 || probability.inq_no_layers() != 1)
        return false;
    std::vector<unsigned int> likely;
    const unsigned char* p = probability.inq_data_ptr();
    // The comparison is strict, so 11 is the lowest value that takes part. The cut-off keeps the
    // many faint pixels from adding up to a noticeable weight.
    for (unsigned int i = 0; i < n; ++i)
        if (p[i] > 10)
            likely.push_back(i);
    // With a single sample the divisor sum w - sum w^2 / sum w is 0, so at least two are needed.
    if (likely.size() < 2)
        return false;
    VArray weights(1, static_cast<unsigned int>(likely.size()));
    // Follows the order of likely, the same list that selects the feature columns below, so each
    // weight meets its own pixel.
    for (size_t j = 0; j < likely.size(); ++j)
        weights.inq_data_ptr()[j] = p[likely[j]];
    VProbModelMVarGauss g;
    g.fit_ml_weighted(columns(features, likely), weights, V_GAUSS_FULL, 0.0);
    if (g.inq_mean().inq_is_empty() || g.inq_covariance().inq_is_empty())
        return false;
    // The fit divides by sum w - sum w^2 / sum w (reliability weights); the
    // maximum-likelihood covariance divides by sum w.
    double W = 0.0, V = 0.0;
    // Weights 100, 100 and 50 give W = 250 and V = 22500. The fit divided by 250 - 90 = 160, and
    // the factor 40000 / 62500 = 0.64 turns that into a division by 250.
    for (size_t j = 0; j < likely.size(); ++j) {
        W += weights.inq_data_ptr()[j];
        V += weights.inq_data_ptr()[j] * weights.inq_data_ptr()[j];
    }
    VArray cov = g.inq_covariance();
    const double f = (W * W - V) / (W * W);
    for (unsigned int k = 0; k < cov.inq_no_elements(); ++k)
        cov.inq_data_ptr()[k] *= f;
    g.set(VArray(g.inq_mean()), cov);
    // Checked after the rescaling, on the model that will be handed out; out is assigned only once
    // this passes.
    if (degenerate(g))
        return false;
    *out = g;
    return true;
}

VImage SkinMapEstimator::cross_smart_blur(const VImage& guide, const VImage& source, double radius)
{
    if (source.inq_is_empty()) {
        VWarn("SkinMapEstimator::cross_smart_blur -- empty input image\n");
        return VImage();
    }
    if (guide.inq_no_rows() != source.inq_no_rows() || guide.inq_no_cols() != source.inq_no_cols() ||
        (guide.inq_no_layers() != 1 && guide.inq_no_layers() != 3) || source.inq_no_layers() != 1) {
        VWarn("SkinMapEstimator::cross_smart_blur -- the guide should be of the source's size, the source of one "
              "layer and the guide of one or three\n");
        return VImage();
    }
    // The radius is a whole number of pixels; one that is not a number blurs
    // nothing.
    const int r = std::isfinite(radius) ? static_cast<int>(std::clamp(radius, 0.0, 1e6)) : 0;
    // The guide supplies the edges and the source the values. Note the order of arguments: the
    // guide comes first in this method but after the output and source in simple_cross_smart_blur.
    const ZGeneralPixelMap g = guide.to_z_general_pixel_map(false, true);
    const ZGeneralPixelMap s = source.to_z_general_pixel_map(false, true);
    ZGeneralPixelMap out(s.inq_width(), s.inq_height(), s.inq_pixelformat());
    out.clear();
    // Weight 1 and colour tolerance 0.2: T = trunc((0.2 x 255)^2 + 1) = 2602.
    simple_cross_smart_blur(&out, &s, &g, r, 1.0, 0.2);
    return VImage(out);
}

VImage SkinMapEstimator::compute_priority_map(const VImage& image, BodyModel* model, const VPriority& priorities)
{
    if (!model) {
        VWarn("SkinMapEstimator::compute_priority_map -- no body model\n");
        return VImage();
    }
    // The defaults already describe an exact grid with one cell per pixel from the origin, so only
    // the size is set.
    LabelGrid g;
    g.rows = static_cast<int>(image.inq_no_rows());
    g.cols = static_cast<int>(image.inq_no_cols());
    if (g.rows == 0 || g.cols == 0)
        return VImage();
    return priority_labels(*model, priorities, g);
}

VImage SkinMapEstimator::compute_priority_map(const VRect& rect, BodyModel* model)
{
    if (!model) {
        VWarn("SkinMapEstimator::compute_priority_map -- no body model\n");
        return VImage();
    }
    const double w = rect.inq_max_x() - rect.inq_min_x(), h = rect.inq_max_y() - rect.inq_min_y();
    // Checks the values before they are cast: the limits keep the origin, size and step within
    // int, and the negated test turns away NaN and infinity.
    if (!(std::isfinite(w) && std::isfinite(h) && std::isfinite(rect.inq_min_x()) && std::isfinite(rect.inq_min_y())) ||
        w < 1.0 || h < 1.0 || w > 65536.0 || h > 65536.0 || std::fabs(rect.inq_min_x()) > 1e9 ||
        std::fabs(rect.inq_min_y()) > 1e9) {
        VWarn("SkinMapEstimator::compute_priority_map -- the rectangle should be 1 to 65536 pixels wide and high\n");
        return VImage();
    }
    // The smallest step that keeps the grid within 100 x 100 cells.
    const int c = std::max(1, static_cast<int>(std::ceil(std::max(w, h) / 100.0)));
    LabelGrid g;
    g.sampled = true;
    g.step = c;
    // A rectangle 250 wide and 730 high has step 8, 91 rows and 31 columns; the label grid is then
    // enlarged to 250 x 730.
    g.rows = static_cast<int>(h / c);
    g.cols = static_cast<int>(w / c);
    g.x0 = static_cast<int>(rect.inq_min_x());
    g.y0 = static_cast<int>(rect.inq_min_y());
    // Reached by very narrow rectangles: 4 by 900 has step 9, so 4 / 9 truncates to no columns.
    // This returns an empty image without a warning.
    if (g.rows == 0 || g.cols == 0)
        return VImage();
    const VImage grid = priority_labels(*model, model->inq_bone_priorities(), g);
    // Nearest neighbours keep every value a label.
    return grid.inq_resize_nn(static_cast<int>(w), static_cast<int>(h));
}

VImage SkinMapEstimator::compute_skin_map_histograms(const VImage& image, BodyModel* model)
{
    if (!model) {
        VWarn("SkinMapEstimator::compute_skin_map_histograms -- no body model\n");
        return VImage();
    }
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    if (image.inq_no_layers() != 3) {
        VWarn("SkinMapEstimator::compute_skin_map_histograms -- input image should have 3 layers\n");
        return VImage();
    }
    VImage zero;
    zero.zeros(rows, cols, 1);
    VRect face;
    VImage mask;
    // A face that is missing, unusable or covers too few pixels leaves nothing to learn from.
    // Passing this also means that rows and cols are not zero.
    if (!inner_face_mask(*model, rows, cols, &face, &mask) || set_pixels(mask).size() < 10)
        return zero;
    const VImage blurred = PhotometricManipulator::blur_filter(image, 1.0);
    VSegmentDescriptorColorHistogram histogram(V_COLOR_HISTOGRAM_JOINT);
    histogram.set_no_bins(16);
    // Must run before the descriptor is taken and before bin_index_map is read, as both work on
    // the blurred picture given here.
    if (!histogram.precompute(VArray(blurred)))
        return zero;
    const VArray descriptor = histogram.inq_descriptor_binary_mask(VSegmentation::from_mask(mask));
    if (descriptor.inq_is_empty())
        return zero;
    const size_t n = static_cast<size_t>(rows) * cols;
    const int* bins = histogram.bin_index_map.inq_data_ptr();
    const unsigned int length = descriptor.inq_no_elements();
    // Each pixel takes the descriptor's value for its own colour bin, so colours common in the
    // inner face score high anywhere in the picture. If the values range from 0 to 0.16, a pixel
    // whose bin holds 0.04 ends as 64 before the blur.
    std::vector<double> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = bins[i] >= 0 && static_cast<unsigned int>(bins[i]) < length ? descriptor.inq_data_ptr()[bins[i]] : 0.0;
    // p has at least one element because empty pictures were turned away above, so both iterators
    // can be dereferenced. The printed range is the one before rescaling.
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    std::printf("Min prob: %f   Max prob: %f\n", *lo, *hi);
    std::fflush(stdout);
    // The radius is a fixed number of pixels and, unlike that of the Gaussian estimator, does not
    // follow the scale of the body.
    return cross_smart_blur(image, rescaled_image(p, rows, cols), s_histogram_blur_radius);
}

}  // namespace BodySculpting
