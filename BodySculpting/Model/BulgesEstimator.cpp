/*
 * Finds where the real outline runs in a picture near a given body contour or curve, and keeps the
 * offsets as bulges. Each contour segment's surroundings are straightened into a crop, a chain
 * model over its columns yields a mean row and a variance per column, and strongly bent columns
 * become points that are mapped back to the picture with a signed distance from the segment.
 * Segments are traced in order, because each trace starts at the row where the estimate so far
 * ended. Persons are matched by index between the original models, which supply contours and
 * curves, and the warped models, which receive the bulges. The nearest-bulge lookup relies on that
 * same numbering and works on what a trace has stored before.
 */
#include "BodySculpting/Model/BulgesEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Graphs/V1DSignalProcessing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

using HLXVisionLib::V1DSignalProcessing;
using HLXVisionLib::VArray;
using HLXVisionLib::VCircle;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourChainModel;
using HLXVisionLib::VContourColorModelGlobal;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VImage;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DAff;

namespace BodySculpting {

namespace {

// A traced point this close to the last one kept adds nothing.
constexpr double k_min_spacing = 1.44;
// Pins the first column of a segment's trace to the row where the previous
// segment's trace ended.
constexpr double k_start_cost = -1e8;
// Band of the colour models, as a fraction of the crop height.
constexpr double k_colour_band = 0.15;
// Pairwise costs of a segment trace: changes of 0, 1, 2 rows and more.
constexpr double k_pair_0 = 0.0, k_pair_1 = 0.25, k_pair_2 = 10.0, k_pair_far = 1e10;
// Spread of the distance costs, in crop rows.
constexpr double k_feature_spread = 10.0;
// Columns below this curvature of the mean rows are no candidates.
constexpr double k_min_curvature = 1e-4;
// Accepted columns lie at least this many columns apart.
constexpr int k_min_column_gap = 3;
// Two crossings of a circle must lie more than this many radii apart.
constexpr double k_circle_spread = 1.25;
// Segments shorter than this have no direction to crop along.
constexpr double k_min_segment_length = 1e-9;

// Gives an n x 1 array; an empty vector becomes 0 x 1, so the column shape survives when a trace
// finds no points.
VArray column_of(const std::vector<double>& v)
{
    VArray out(static_cast<unsigned int>(v.size()), 1u);
    std::copy(v.begin(), v.end(), out.inq_data_ptr());
    return out;
}

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// An empty contour passes, since there is no point to reject; trace_segments handles the lack of
// segments separately.
bool finite_contour(const VContour& c)
{
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (!finite_point(c.inq_point(i)))
            return false;
    return true;
}

}  // namespace

// One segment's band straightened into a crop, with the map into it.
struct BulgesEstimator::SegmentCrop {
    VImage image;
    // The whole contour in crop coordinates, not just this segment, so the neighbouring parts that
    // run through the band also guide the trace.
    VContour contour;
    // Filled in by trace_segments, and only when a curve is traced and the crop is usable.
    VCubicSplineCurve2D spline;
    // Maps picture coordinates to crop coordinates; the inverse takes chosen points back to the
    // picture.
    VTransform2DAff transform;
    VTransform2DAff inverse;
    VLineSegment2D segment;
    // Stays false for a segment without a proper length or a crop image of the wrong size; the
    // other fields may then be unset and must not be traced with.
    bool usable = false;
};

BulgesEstimator::BulgesEstimator(BodyModelProject* p) : project(p) {}

BulgesEstimator::BulgesEstimator(const ImageData* data, BodyModels* originals, BodyModels* warped)
    : image_data(data), original_models(originals), warped_models(warped)
{
}

void BulgesEstimator::set_project(BodyModelProject* p)
{
    project = p;
}

// A project, when there is one, supplies the picture and both lists.
const ImageData* BulgesEstimator::inq_image_data() const
{
    // The project wins over the pointers given to the constructor, so those serve only while no
    // project is set. The two list getters follow the same rule.
    return project != nullptr ? project->inq_image_data() : image_data;
}

BodyModels* BulgesEstimator::inq_original_models() const
{
    return project != nullptr ? project->inq_body_models() : original_models;
}

BodyModels* BulgesEstimator::inq_warped_models() const
{
    return project != nullptr ? project->inq_warped_body_models() : warped_models;
}

int BulgesEstimator::inq_crop_height() const
{
    // The cast drops the fraction: an aspect of 0.5 with a width of 101 gives 50 rows, not 51.
    // Every size check of a crop has to go through this function to agree on that.
    return static_cast<int>(crop_aspect * crop_width);
}

bool BulgesEstimator::crop_sized(const VImage& crop, const char* who) const
{
    // The width test at the end keeps an empty image from matching when the configured width is
    // zero.
    if (crop.inq_no_cols() == static_cast<unsigned int>(crop_width) &&
        crop.inq_no_rows() == static_cast<unsigned int>(inq_crop_height()) && crop_width > 0)
        return true;
    VWarn("BulgesEstimator::%s -- the crop must be %d x %d pixels\n", who, crop_width, inq_crop_height());
    return false;
}

double BulgesEstimator::inq_contour_search_height(const VContour& contour) const
{
    // Twice the mean segment length times the factor, but never below 10. With a factor of 1, a
    // mean of 20 gives 40, while a mean of 4 gives 8 and is raised to 10. Contours with fewer than
    // two points use a mean of 0 and so also get 10.
    const double mean = contour.inq_no_points() > 1 ? contour.inq_average_segment_length() : 0.0;
    const double h = 2.0 * mean * search_height_factor;
    return std::isfinite(h) ? std::max(10.0, h) : 10.0;
}

// --- Crops ---------------------------------------------------------------------------------

VTransform2DAff BulgesEstimator::calculate_transformation_to_cropped_space(const VRect& rect, VImage* image) const
{
    const VRect crop(crop_width, inq_crop_height());
    // A null image asks for the map alone. Without picture data the image becomes empty, which
    // make_crop then reports as unusable through crop_sized.
    if (image != nullptr) {
        const ImageData* data = inq_image_data();
        *image = data != nullptr ? data->inq_cropped_region(VQuad(rect.inq_corner1(), rect.inq_corner3(),
                                                                  rect.inq_corner4(), rect.inq_corner2()),
                                                            crop)
                                 : VImage();
    }
    return VTransform2DAff(rect, crop);
}

BulgesEstimator::SegmentCrop BulgesEstimator::make_crop(const VLineSegment2D& segment, double height,
                                                        const VContour& contour) const
{
    SegmentCrop c;
    c.segment = segment;
    // The negated comparison also turns away a NaN length, which a plain "less than" test would
    // let through.
    const double length = segment.inq_length();
    if (!(length > k_min_segment_length) || !std::isfinite(length))
        return c;
    // The rectangle is centred on the segment, as long as it and turned with it, so the crop's
    // columns run along the segment and its rows across it. trace_segments relies on this when it
    // reads column / width as the proportion along the segment.
    const VRect rect(segment.inq_midpoint(), length, height, segment.inq_angle());
    c.transform = calculate_transformation_to_cropped_space(rect, &c.image);
    c.inverse = c.transform.inq_inverse();
    c.contour = c.transform.apply(contour);
    c.usable = crop_sized(c.image, "trace_contour");
    return c;
}

// --- Colour cost ------------------------------------------------------------------------------

namespace {

// The narrowest colour spread a side's model may have, in levels of the
// 8-bit features, along every axis of its covariance.
constexpr double k_min_colour_spread = 0.5;

// Whether both sides' Gaussians are wider than the features resolve. The
// features are whole levels: a side that never changes along some colour
// direction (a flat fill, a clipped highlight, two flat colours side by
// side) has a covariance that only its regulariser keeps from collapsing;
// under it the other side's log-likelihoods reach -1e8, and their gradient
// over the mere texture of that side outweighs every other cost of the
// trace, a million times the edges. The peak density of a Gaussian grows as
// its covariance narrows in any direction, so a side whose log-likelihood
// anywhere in its band beats the peak of a Gaussian of spread 0.5 along
// every axis is too narrow.
bool colour_models_resolved(const VContourColorModelGlobal& model)
{
    const unsigned int dims = model.inq_color_features().inq_no_layers();
    // The log of the peak density of a Gaussian with spread 0.5 on each axis. Per axis this is
    // -0.919 + 0.693 = -0.226, so three colour layers give a limit of about -0.68.
    const double limit = dims * (-0.5 * std::log(2.0 * M_PI) - std::log(k_min_colour_spread));
    for (int i = 0; i < 2; ++i) {
        if (!model.inq_model_valid(i))
            continue;  // an unfitted side gives the zero cost by itself
        const VArray& ll = model.inq_log_likelihoods()[static_cast<size_t>(i)];
        const VArray& band = model.inq_classification_regions()[static_cast<size_t>(i)];
        // Without a matching band there is no telling which pixels count, so the model is treated
        // as unresolved and colour is dropped.
        if (ll.inq_no_elements() != band.inq_no_elements())
            return false;
        // Only pixels inside the side's own band are judged. The negated comparison makes a NaN
        // likelihood fail as well.
        for (size_t k = 0; k < ll.inq_no_elements(); ++k)
            if (band.inq_data_ptr()[k] > 0.0 && !(ll.inq_data_ptr()[k] <= limit))
                return false;
    }
    return true;
}

}  // namespace

// Fits one pair of colour models to all the crops of the window together, then cuts out the cost
// of the crop at position index. Neighbouring crops thus add colour samples without being traced
// themselves.
VArray BulgesEstimator::colour_cost_of_window(const std::vector<VImage>& crops, const std::vector<VContour>& contours,
                                              unsigned int index) const
{
    const unsigned int w = static_cast<unsigned int>(crop_width), h = static_cast<unsigned int>(inq_crop_height());
    // The band scales with the crop: 100 rows give a band of 15. The models must be estimated
    // before the likelihoods are calculated, and the check below reads those likelihoods.
    VContourColorModelGlobal model(crops, contours, k_colour_band * h, HLXVisionLib::V_COLOR_CONVERT_RGB2LAB);
    model.estimate_color_models();
    model.calculate_log_likelihoods_for_contour_tracing();
    // A window with a side too narrow in colour traces without colour.
    if (!colour_models_resolved(model))
        return VArray::zeros_array(h, w, 1);
    const VArray all = model.inq_cost_function(0, 1, false);
    // A cost of unexpected size is replaced by zeros, which leaves the edge, distance and pairwise
    // costs to decide the trace.
    if (all.inq_no_rows() != h || all.inq_no_cols() < (index + 1) * w)
        return VArray::zeros_array(h, w, 1);
    // The window's costs lie side by side, crop_width columns per crop. With a width of 100 and
    // index 1, this takes columns 100 to 199.
    return all.inq_cols(index * w, (index + 1) * w - 1);
}

VArray BulgesEstimator::inq_color_cost_function_segment(const std::vector<VImage>& crops,
                                                        const std::vector<VContour>& contours,
                                                        unsigned int s) const
{
    const unsigned int n = static_cast<unsigned int>(crops.size());
    if (n == 0 || contours.size() != crops.size() || s >= n) {
        VWarn("BulgesEstimator::inq_color_cost_function_segment -- segment %u of %u crops and %u contours\n", s, n,
              static_cast<unsigned int>(contours.size()));
        return VArray();
    }
    // The window is the segment and its two neighbours, but segment 0 shares the window of segment
    // 1. Of 10 crops, s = 0 uses 0 to 2 at index 0, s = 5 uses 4 to 6 at index 1, and s = 9 uses 8
    // and 9 at index 1. trace_segments builds its window by the same formula, so both must change
    // together.
    const unsigned int t = std::max(s, 1u);
    const unsigned int last = std::min(t + 2, n);
    const std::vector<VImage> window(crops.begin() + (t - 1), crops.begin() + last);
    const std::vector<VContour> window_contours(contours.begin() + (t - 1), contours.begin() + last);
    return colour_cost_of_window(window, window_contours, s - t + 1);
}

// --- Segment traces -------------------------------------------------------------------------

namespace {

// The chain of a crop with everything but the distance costs, or false.
bool prepare_chain(VContourChainModel* model, const VImage& crop, const VArray& colour_cost, int start_row,
                   double pairwise_weight, double edge_weight, double colour_weight)
{
    // Each crop column is a node of the chain and each crop row a state, so a path through the
    // chain is one row per column.
    const int h = model->no_states, w = model->no_nodes;
    if (!model->set_contour_pairwise_costs(k_pair_0, k_pair_1, k_pair_2, k_pair_far, pairwise_weight) ||
        !model->initialise_sobel_edge_costs(VArray(crop), edge_weight, 0.0, true))
        return false;
    // An empty colour cost is a plain request to go without colour and is left out silently; a
    // filled one that is missized or not finite is left out with a warning. Neither stops the
    // trace.
    if (colour_cost.inq_no_rows() == static_cast<unsigned int>(h) &&
        colour_cost.inq_no_cols() == static_cast<unsigned int>(w) && colour_cost.inq_is_finite())
        model->external_costs = colour_cost * colour_weight;
    else if (!colour_cost.inq_is_empty())
        VWarn("BulgesEstimator::trace_segment -- the colour cost is not %d x %d; it is left out\n", h, w);
    // A negative start row leaves the first column free. Otherwise the row is clamped into the
    // crop, so a previous end below the crop pins the bottom row.
    if (start_row >= 0) {
        VArray fixed = VArray::zeros_array(static_cast<unsigned int>(h), static_cast<unsigned int>(w), 1);
        const int row = std::min(std::max(start_row, 0), h - 1);
        // The array is stored row by row, so row * w is column 0 of that row: with 100 columns,
        // row 12 is element 1200. The large negative cost makes every other starting row far
        // dearer.
        fixed.inq_data_ptr()[static_cast<size_t>(row) * w] = k_start_cost;
        model->fixed_costs = fixed;
    }
    return true;
}

// Turns the chain's marginals into one mean row and one variance per column. When the marginals
// are empty, both results come back empty, which callers recognise by the element count.
VArray marginal_means(VContourChainModel* model, VArray* variance)
{
    const VArray marginals = model->estimate_contour_marginal();
    VArray var;
    const VArray mean = marginals.inq_is_empty()
                            ? VArray()
                            : VContourChainModel::extract_contour_mean_variance_from_marginal(marginals, &var);
    if (variance != nullptr)
        *variance = var;
    return mean;
}

}  // namespace

// Shared body of both trace_segment overloads. They differ just in how the distance costs are
// built, which guide does last, on a chain that already has its other costs; a false from it ends
// the trace with an empty result.
template <typename Guide>
VArray BulgesEstimator::trace_segment_guided(const VImage& crop, const VArray& colour_cost, VArray* variance,
                                             int start_row, Guide guide) const
{
    // Cleared before any early return, so a failed trace can't leave the variance of an earlier
    // call behind.
    if (variance != nullptr)
        *variance = VArray();
    if (!crop_sized(crop, "trace_segment"))
        return VArray();
    const int h = inq_crop_height();
    VContourChainModel model(crop_width, h);
    if (!prepare_chain(&model, crop, colour_cost, start_row, pairwise_weight, edge_weight, colour_weight) ||
        !guide(&model, h))
        return VArray();
    return marginal_means(&model, variance);
}

VArray BulgesEstimator::trace_segment(const VImage& crop, const VContour& crop_contour, const VArray& colour_cost,
                                      VArray* variance, int start_row) const
{
    return trace_segment_guided(crop, colour_cost, variance, start_row, [&](VContourChainModel* model, int h) {
        return model->initialise_feature_costs(crop_contour, feature_weight, h, k_feature_spread);
    });
}

VArray BulgesEstimator::trace_segment(const VImage& crop, const VCubicSplineCurve2D& crop_spline,
                                      const VArray& colour_cost, VArray* variance, int start_row) const
{
    return trace_segment_guided(crop, colour_cost, variance, start_row, [&](VContourChainModel* model, int h) {
        return model->initialise_feature_costs(crop_spline, feature_weight, h, k_feature_spread);
    });
}

VPoint2DVec BulgesEstimator::choose_contour_points_segment(const VArray& mean, const VArray& variance,
                                                           int crop_height, bool first) const
{
    const unsigned int n = mean.inq_no_elements();
    if (n == 0 || variance.inq_no_elements() != n || !mean.inq_is_finite()) {
        VWarn("BulgesEstimator::choose_contour_points_segment -- %u mean rows and %u variances\n", n,
              variance.inq_no_elements());
        return VPoint2DVec();
    }
    // A view of the means as a single row, so that the derivative is taken along the columns.
    const VArray row(mean.inq_data_ptr(), 1, n);
    VArray k = V1DSignalProcessing::calculate_second_derivative(row, 1.0, 4);
    // With no usable derivative the curvature counts as zero, and just the raised end columns
    // below can still pass the curvature test.
    if (k.inq_no_elements() != n)
        k = VArray::zeros_array(1, n, 1);
    k = k.inq_fabs();
    double* kp = k.inq_data_ptr();
    const double m = *std::max_element(kp, kp + n);
    // Ends are lifted above the largest curvature m, so they are considered first. The first
    // column gets this only in the first segment, because later segments begin where the trace
    // before them ended and would repeat that point. The maximum has to be taken before the ends
    // are changed.
    if (first)
        kp[0] = m + 1.0;
    kp[n - 1] = m + 1.0;

    // Columns by decreasing curvature; ties keep the lower column first.
    std::vector<unsigned int> order(n);
    // Column numbers are sorted rather than the curvatures, which must keep their places for the
    // lookups below.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [kp](unsigned int a, unsigned int b) { return kp[a] > kp[b]; });
    std::vector<unsigned int> accepted;
    const double* var = variance.inq_data_ptr();
    for (unsigned int c : order) {
        if (static_cast<int>(accepted.size()) >= points_per_segment)
            break;
        // Even the raised end columns must pass the variance test, so an uncertain end is dropped.
        // A NaN variance fails too, thanks to the negated comparison.
        if (!(var[c] < variance_limit) || !(kp[c] > k_min_curvature))
            continue;
        // Stronger columns were accepted earlier and therefore win a conflict. With column 99
        // accepted, 97 is refused at a distance of 2, while 96 is allowed at 3.
        bool apart = true;
        for (unsigned int a : accepted)
            apart = apart && std::abs(static_cast<int>(a) - static_cast<int>(c)) >= k_min_column_gap;
        if (apart)
            accepted.push_back(c);
    }
    // Back to left-to-right order, because the loop below links each point to the one before and
    // the traced contour must run along the segment.
    std::sort(accepted.begin(), accepted.end());

    // Integer division: a crop of 51 rows has its middle at row 25.
    const double middle = static_cast<double>(crop_height / 2);
    const VLineSegment2D middle_line(VPoint2D(0.0, middle), VPoint2D(crop_width, middle));
    VPoint2DVec out;
    for (unsigned int c : accepted) {
        const VPoint2D p(c, mean.inq_data_ptr()[c]);
        // Where the link between two accepted points crosses the middle row, the crossing becomes
        // a point of its own, so the change of side is kept. With the middle at 30, (10, 20) and
        // (30, 40) add (20, 30) between them. Crossings come on top of points_per_segment, so the
        // result may hold more points than that limit.
        if (out.inq_no_points() > 0) {
            const VPoint2D last = out[out.inq_no_points() - 1].inq_round();
            const VPoint2D crossing = VLineSegment2D(last, p).inq_intersection(middle_line);
            if (crossing.inq_is_set() && crossing != last && crossing != p)
                out.push_back(crossing);
        }
        out.push_back(p);
    }
    return out;
}

// --- Contours -------------------------------------------------------------------------------

void BulgesEstimator::trace_segments(const VContour& contour, const VCubicSplineCurve2D* spline, bool keep_spacing,
                                     VContour* markup, VContour* estimated, std::vector<double>* distances,
                                     std::vector<double>* positions) const
{
    // The early returns leave the output lists as they were. Otherwise the lists grow in step:
    // entry k of markup, estimated, distances and positions describes the same point.
    const ImageData* data = inq_image_data();
    if (data == nullptr || !data->inq_original_image_exists()) {
        VWarn("BulgesEstimator::trace_contour -- there is no picture to trace in\n");
        return;
    }
    if (!finite_contour(contour)) {
        VWarn("BulgesEstimator::trace_contour -- the contour has points that are not finite\n");
        return;
    }
    const VLineSegment2DVec segments = contour.inq_line_segments();
    const unsigned int n = segments.inq_size();
    if (n == 0)
        return;
    // One height serves all segments, taken from the mean segment length, so the same number of
    // crop rows covers the same distance across each of them.
    const double height = inq_contour_search_height(contour);
    const int crop_height = inq_crop_height();
    const double w = crop_width;

    // The crops of segments t - 1 .. t + 1, made once each as the trace
    // moves along.
    std::map<unsigned int, SegmentCrop> crops;
    // Returns a reference into the map. Inserting into a std::map doesn't move its elements, so
    // the reference stays good while the neighbours' crops are added; a vector in its place would
    // break this.
    auto crop_of = [&](unsigned int i) -> const SegmentCrop& {
        auto it = crops.find(i);
        if (it == crops.end()) {
            SegmentCrop c = make_crop(segments[i], height, contour);
            // An unusable crop has no valid map, so its spline is left unset.
            if (c.usable && spline != nullptr)
                c.spline = spline->inq_transform(&c.transform);
            it = crops.emplace(i, std::move(c)).first;
        }
        return it->second;
    };

    for (unsigned int s = 0; s < n; ++s) {
        const unsigned int t = std::max(s, 1u);
        const unsigned int last = std::min(t + 2, n);
        // Drops crops left of the window before a reference to the current one is taken. For s = 5
        // the window starts at 4, so crop 3 goes, as 3 + 1 < 5. The map's ascending keys put the
        // oldest crop at the front.
        while (!crops.empty() && crops.begin()->first + 1 < t)
            crops.erase(crops.begin());
        const SegmentCrop& own = crop_of(s);
        // A segment without a crop adds no points; the next one then starts from the last point
        // kept before the gap.
        if (!own.usable)
            continue;
        std::vector<VImage> window;
        std::vector<VContour> window_contours;
        // One bad neighbour turns colour off for this segment, but the segment is still traced on
        // its other costs.
        bool window_usable = true;
        for (unsigned int i = t - 1; i < last; ++i) {
            const SegmentCrop& c = crop_of(i);
            window_usable = window_usable && c.usable;
            window.push_back(c.image);
            window_contours.push_back(c.contour);
        }
        const VArray cost = window_usable ? colour_cost_of_window(window, window_contours, s - t + 1)
                                          : VArray::zeros_array(crop_height, crop_width, 1);

        // The last kept point is carried through the picture into this crop, and its row there
        // pins the new trace. Truncation goes towards zero, so -0.5 still pins row 0, while -1.2
        // becomes -1 and leaves the start free.
        int start_row = -1;
        if (s > 0 && estimated->inq_no_points() > 0)
            start_row = static_cast<int>(std::trunc(own.transform.apply(estimated->inq_last_point()).y));
        VArray variance;
        const VArray mean = spline != nullptr ? trace_segment(own.image, own.spline, cost, &variance, start_row)
                                              : trace_segment(own.image, own.contour, cost, &variance, start_row);
        // A failed trace comes back empty; the segment is skipped and the contour goes on.
        if (mean.inq_no_elements() != static_cast<unsigned int>(crop_width))
            continue;
        const VPoint2DVec chosen = choose_contour_points_segment(mean, variance, crop_height, s == 0);
        for (unsigned int k = 0; k < chosen.inq_no_points(); ++k) {
            const VPoint2D& c = chosen[k];
            // Here m is the point on the segment at the same proportion as the chosen column, and
            // e is the chosen point itself in the picture. Column 25 of 100 puts m a quarter of
            // the way along.
            const VPoint2D m = own.segment.inq_point_at_prop_along(c.x / w);
            const VPoint2D e = own.inverse.apply(c);
            if (!finite_point(e))
                continue;
            // The first point is measured against the origin, as an empty
            // contour's last point.
            const VPoint2D previous =
                estimated->inq_no_points() > 0 ? estimated->inq_last_point() : VPoint2D(0.0, 0.0);
            // The skip comes before any list is touched, which keeps the lists at equal length.
            if (keep_spacing && !(e.inq_dist(previous) > k_min_spacing))
                continue;
            const double d = m.inq_dist(e);
            markup->add_point(m);
            estimated->add_point(e);
            // Points left of the segment get a negative distance, the others a positive one or
            // zero.
            distances->push_back(own.segment.inq_is_left_of_segment(e, 0.0) ? -d : d);
            // The whole part is the segment number and the fraction the way along it: column 25 of
            // 100 in segment 3 gives 3.25.
            if (positions != nullptr)
                positions->push_back(s + c.x / w);
        }
    }
}

void BulgesEstimator::trace_contour(const VContour& contour, VContour* markup, VContour* estimated,
                                    VArray* signed_distances, VArray* positions) const
{
    // Results are gathered locally, so each output may be null, and an output that is given gets
    // replaced even when the trace finds nothing.
    VContour m(false), e(false);
    std::vector<double> d, p;
    trace_segments(contour, nullptr, true, &m, &e, &d, &p);
    if (markup != nullptr)
        *markup = m;
    if (estimated != nullptr)
        *estimated = e;
    if (signed_distances != nullptr)
        *signed_distances = column_of(d);
    if (positions != nullptr)
        *positions = column_of(p);
}

void BulgesEstimator::trace_curve(const VCubicSplineCurve2D& spline, VContour* markup, VContour* estimated,
                                  VArray* signed_distances) const
{
    VContour m(false), e(false);
    std::vector<double> d;
    // The knots supply the segments to crop along, while the spline itself supplies the distance
    // costs in each crop. Unlike trace_contour, the spacing rule is off here, so close points are
    // kept.
    const VContour knots(spline.inq_points(), false);
    if (spline.inq_no_segments() > 0)
        trace_segments(knots, &spline, false, &m, &e, &d, nullptr);
    if (markup != nullptr)
        *markup = m;
    if (estimated != nullptr)
        *estimated = e;
    if (signed_distances != nullptr)
        *signed_distances = column_of(d);
}

// --- People ------------------------------------------------------------------------------------

namespace {

// The two overloads let trace_people take its items as contours or as curve pointers.
unsigned int count_of(const VContourVec& contours)
{
    return contours.inq_size();
}

unsigned int count_of(const std::vector<BodyCurve*>& curves)
{
    return static_cast<unsigned int>(curves.size());
}

// For every person whose warped model does not hold one bulge record per
// item of items_of(original model) yet: trace(item j, its four outputs) for
// every j on the OpenMP team, the distances and positions starting out as
// blank, then the outputs handed to the warped model's bulges. Missing models
// warn in who's name.
template <typename ItemsOf, typename Trace>
void trace_people(BodyModels* originals, BodyModels* warped, const char* who, const VArray& blank,
                  ItemsOf items_of, Trace trace)
{
    if (originals == nullptr || warped == nullptr) {
        VWarn("BulgesEstimator::%s -- there are no body models to trace\n", who);
        return;
    }
    for (unsigned int i = 0; i < originals->inq_no_body_models(); ++i) {
        const BodyModel* original = originals->inq_body_model(i);
        // Persons are paired by index alone, so both lists must keep the same order.
        BodyModel* target = i < warped->inq_no_body_models() ? warped->inq_body_model(i) : nullptr;
        if (original == nullptr || target == nullptr) {
            VWarn("BulgesEstimator::%s -- person %u has no warped model\n", who, i);
            continue;
        }
        const auto items = items_of(*original);
        const unsigned int n = count_of(items);
        Bulges* bulges = target->inq_bulges();
        // Only the number of records is compared: a person with as many bulges as items is taken
        // as done, even if the items themselves have changed. This also skips a person with
        // neither.
        if (bulges->inq_size() == n)
            continue;
        VContourVec markup, estimated;
        // The lists get their full size before the parallel loop, and iteration j writes entry j
        // alone, so the threads need no lock and the records keep the order of the items whichever
        // thread ends first.
        markup.resize(n);
        estimated.resize(n);
        std::vector<VArray> distances(n, blank), positions(n, blank);
        const int count = static_cast<int>(n);
#pragma omp parallel for schedule(static)
        for (int j = 0; j < count; ++j)
            trace(items[static_cast<size_t>(j)], &markup[j], &estimated[j], &distances[j], &positions[j]);
        bulges->set_bulge_data(markup, estimated, distances, positions);
    }
}

}  // namespace

void BulgesEstimator::trace_all_contours()
{
    trace_people(
        inq_original_models(), inq_warped_models(), "trace_all_contours", VArray(),
        [](const BodyModel& original) { return original.inq_body_contours_for_warp(original.inq_skeleton()); },
        [this](const VContour& contour, VContour* markup, VContour* estimated, VArray* distances,
               VArray* positions) { trace_contour(contour, markup, estimated, distances, positions); });
}

void BulgesEstimator::trace_all_curves()
{
    // The blank is a 0 x 1 column because an invalid curve returns without writing its outputs;
    // its record then has the same shape as that of a trace without points.
    trace_people(inq_original_models(), inq_warped_models(), "trace_all_curves", column_of({}),
                 [](const BodyModel& original) { return original.inq_curves(); },
                 [this](const BodyCurve* curve, VContour* markup, VContour* estimated, VArray* distances,
                        VArray* positions) {
                     // An invalid curve still keeps its empty record, so bulge j goes on belonging
                     // to curve j and the counts match on the next call.
                     if (curve == nullptr || !curve->curve_valid)
                         return;
                     trace_curve(curve->spline, markup, estimated, distances);
                     // The bulge record places every point along its contour:
                     // the markup points lie on the knots' segments.
                     const VContour knots(curve->spline.inq_points(), false);
                     std::vector<double> p;
                     for (unsigned int k = 0; k < markup->inq_no_points(); ++k)
                         p.push_back(knots.inq_approximate_pos_along_contour(markup->inq_point(k)));
                     *positions = column_of(p);
                 });
}

// --- Nearest bulge ---------------------------------------------------------------------------

VContour BulgesEstimator::choose_nearest_body_contour(const VPoint2D& point, double r, int* contour_index,
                                                      int* model_index) const
{
    int best_contour = -1, best_model = -1;
    VContour best(false);
    double best_distance = 0.0;
    const BodyModels* originals = inq_original_models();
    if (originals != nullptr && finite_point(point) && std::isfinite(r) && r >= 0.0) {
        // The search area is a square of side 2r, not a circle. With r = 10, a contour point at an
        // offset of (9, 9) is still accepted, though it lies about 12.7 away.
        const VRect square(point, 2.0 * r, 2.0 * r, 0.0);
        for (unsigned int i = 0; i < originals->inq_no_body_models(); ++i) {
            const BodyModel* model = originals->inq_body_model(i);
            if (model == nullptr)
                continue;
            const VContourVec contours = model->inq_body_contours_for_warp(model->inq_skeleton());
            for (unsigned int j = 0; j < contours.inq_size(); ++j) {
                const VContour& c = contours[j];
                bool meets = false;
                const VLineSegment2DVec segments = c.inq_line_segments();
                for (unsigned int k = 0; k < segments.inq_size() && !meets; ++k)
                    meets = segments[k].inq_overlaps(square);
                // A single point makes no segment, so the loop above can't find it and the point
                // itself is tested.
                if (!meets && c.inq_no_points() == 1)
                    meets = square.inq_contains_point(c.inq_point(0));
                if (!meets)
                    continue;
                const double d = c.inq_no_points() == 1 ? c.inq_point(0).inq_dist(point) : c.inq_dist(point, false);
                // The strict comparison keeps the first contour found when two are equally near.
                if (best_contour < 0 || d < best_distance) {
                    best_contour = static_cast<int>(j);
                    best_model = static_cast<int>(i);
                    best_distance = d;
                    best = c;
                }
            }
        }
    }
    // Both indices are -1 when nothing meets the square, and the returned contour is then empty.
    if (contour_index != nullptr)
        *contour_index = best_contour;
    if (model_index != nullptr)
        *model_index = best_model;
    return best;
}

BulgeInfo BulgesEstimator::inq_nearest_bulge_at_position(const VPoint2D& point, double radius) const
{
    int contour = -1, model = -1;
    // The indices come from the original models but are used in the warped ones. This works
    // because trace_people stores one bulge record per contour under the same numbers.
    choose_nearest_body_contour(point, radius, &contour, &model);
    BodyModels* warped = inq_warped_models();
    if (contour < 0 || model < 0 || warped == nullptr || static_cast<unsigned int>(model) >= warped->inq_no_body_models())
        return BulgeInfo();
    BodyModel* target = warped->inq_body_model(static_cast<unsigned int>(model));
    if (target == nullptr)
        return BulgeInfo();
    BulgeInfo info = target->inq_bulges()->inq_bulge_info(static_cast<unsigned int>(contour));
    // A record that isn't valid is still passed on when it carries a bulge index; with neither,
    // the caller gets a default BulgeInfo.
    if (!info.inq_valid() && info.bulge_index < 0)
        return BulgeInfo();
    info.body_model_index = model;
    return info;
}

// --- Curve helpers ---------------------------------------------------------------------------

VArray BulgesEstimator::calculate_mean_traced_contour(const VImage& image, const VCubicSplineCurve2D& spline,
                                                      const VContour& contour, VArray* variance) const
{
    if (variance != nullptr)
        *variance = VArray();
    // The height is taken from the image here rather than from crop_aspect; the width must still
    // equal crop_width.
    const int h = static_cast<int>(image.inq_no_rows());
    if (image.inq_no_cols() != static_cast<unsigned int>(crop_width) || h < 1) {
        VWarn("BulgesEstimator::calculate_mean_traced_contour -- the image must be %d columns wide\n", crop_width);
        return VArray();
    }
    VContourChainModel model(crop_width, h);
    // Changes of up to 3 rows have their own costs; larger ones the far cost.
    model.chain.max_state_change = 4;
    if (!model.set_contour_pairwise_costs(0.0, 0.5, 100.0, 1000.0, 1e5, pairwise_weight) ||
        !model.initialise_sobel_edge_costs(VArray(image), edge_weight, 0.0, true) ||
        !model.initialise_feature_costs(spline, feature_weight, h / 2, k_feature_spread))
        return VArray();
    VContourColorModelGlobal colours(image, contour, 15.0, HLXVisionLib::V_COLOR_CONVERT_NONE);
    colours.estimate_color_models();
    colours.calculate_log_likelihoods_for_contour_tracing();
    const VArray cost = colours.inq_cost_function(0, 1, true);
    // A cost of another size is left out without a warning, and the trace goes on without colour.
    if (cost.inq_no_rows() == static_cast<unsigned int>(h) && cost.inq_no_cols() == static_cast<unsigned int>(crop_width))
        model.external_costs = cost * colour_weight;
    VArray fixed = VArray::zeros_array(static_cast<unsigned int>(h), static_cast<unsigned int>(crop_width), 1);
    // Draws both ends of the trace towards the middle by favouring six rows in the first and last
    // column: 27 to 32 for a height of 60. The bonus of 50 is a preference that other costs can
    // outweigh, far weaker than k_start_cost. Rows outside a very low image are skipped.
    for (int r = h / 2 - 3; r <= h / 2 + 2; ++r) {
        if (r < 0 || r >= h)
            continue;
        fixed.inq_data_ptr()[static_cast<size_t>(r) * crop_width] = -50.0;
        fixed.inq_data_ptr()[static_cast<size_t>(r) * crop_width + crop_width - 1] = -50.0;
    }
    model.fixed_costs = fixed;
    return marginal_means(&model, variance);
}

void BulgesEstimator::find_circle_intersection_points(const VPoint2D& centre, double radius, const VContour& contour,
                                                      VPoint2DVec* out) const
{
    if (out == nullptr)
        return;
    *out = VPoint2DVec();
    const VPoint2DVec found =
        VCircle(centre, radius).inq_boundary_intersection_with_contour(contour, circle_tolerance, nullptr);
    if (found.inq_no_points() < 2)
        return;
    // One pair far enough apart is enough, and then all crossings are returned, not just that
    // pair. For a radius of 10 the pair must be more than 12.5 apart, where a full diameter is 20.
    // Otherwise the output stays empty, which sorts out contours that merely clip the circle.
    for (unsigned int i = 0; i < found.inq_no_points(); ++i)
        for (unsigned int j = i + 1; j < found.inq_no_points(); ++j)
            if (found[i].inq_dist(found[j]) > k_circle_spread * radius) {
                *out = found;
                return;
            }
}

// Picks the pair with the best balance of distance and weights and returns two points in every
// case; without a choice, both are default points.
VPoint2DVec BulgesEstimator::choose_circle_intersection_points(const VPoint2DVec& points, const VArray& weights) const
{
    VPoint2DVec out;
    const unsigned int n = points.inq_no_points();
    if (weights.inq_no_elements() != n) {
        VWarn("BulgesEstimator::choose_circle_intersection_points -- %u points and %u weights\n", n,
              weights.inq_no_elements());
        out.push_back(VPoint2D());
        out.push_back(VPoint2D());
        return out;
    }
    const double* w = weights.inq_data_ptr();
    double best = 0.0;
    int bi = -1, bj = -1;
    // Here j starts at i, so a point is also paired with itself and scores -2w, which beats the
    // starting 0 only for a negative weight. That point is then returned twice if no pair does
    // better.
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = i; j < n; ++j) {
            // Two points 10 apart with weights 3 and 4 score 20 - 7 = 13. A pair has to score
            // above zero to be chosen, and a tie keeps the earlier pair.
            const double score = 2.0 * points[i].inq_dist(points[j]) - (w[i] + w[j]);
            if (score > best) {
                best = score;
                bi = static_cast<int>(i);
                bj = static_cast<int>(j);
            }
        }
    // Reached with no points at all, or when the weights outweigh the distances in each pair.
    if (bi < 0) {
        out.push_back(VPoint2D());
        out.push_back(VPoint2D());
        return out;
    }
    out.push_back(points[static_cast<unsigned int>(bi)]);
    out.push_back(points[static_cast<unsigned int>(bj)]);
    return out;
}

}  // namespace BodySculpting
