// BulgesEstimator: finds where each person's true outline in the photograph
// leaves the body model. Every contour of a person's warp outline is traced
// segment by segment: the band across a segment (as wide as the segment,
// max(10, 2 x mean segment length) high) is resampled into a 30 x 87 crop
// whose columns run along the segment and whose rows run across it (the
// body contour crosses the middle row, row 0 lies left of the contour's
// direction), and a contour chain model over the crop's vertical edges, the
// distance from the body contour and the colour cost gives the mean row and
// its variance per column. A few confident columns per segment become
// traced points; with their partners on the body contour, their signed
// offsets (negative left of the contour) and their positions along it
// (segment index plus fraction) they go to the warped body model's Bulges
// record, bulge j for warp-outline contour j.
//
//   BulgesEstimator estimator(&project);
//   estimator.trace_all_contours();
//   BulgeInfo info = estimator.inq_nearest_bulge_at_position(click, radius);
//
// The persons come from a project, or from an image data and the two lists
// of body models handed over directly (not owned either way). A person whose
// warped model already holds one bulge per warp-outline contour is not
// traced again.
//
// The colour cost rests on the gradient of the colour models' likelihood
// ratio, which this system does not compute: it is zero everywhere and the
// trace follows the edges and the distance from the body contour.
//
// Threads: trace_all_contours runs the contours of one person on the OpenMP
// team; each iteration writes only its own outputs and reads the image data
// and the estimator's constants. The caller must not change the persons or
// the picture meanwhile.
#pragma once

#include "BodySculpting/Model/BulgeInfo.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include <vector>

namespace HLXVisionLib {
class VCubicSplineCurve2D;
}

namespace BodySculpting {

class BodyModelProject;
class BodyModels;
class ImageData;

class BulgesEstimator
{
public:
    // The project's picture and persons (not owned; may be null).
    explicit BulgesEstimator(BodyModelProject* project = nullptr);
    // The picture of image_data, the original persons and their warped
    // copies, without a project (none owned). A project set later takes
    // their place.
    BulgesEstimator(const ImageData* image_data, BodyModels* original_models, BodyModels* warped_models);

    void set_project(BodyModelProject* project);
    BodyModelProject* inq_project() const { return project; }

    // --- Tracing the warp outlines ---------------------------------------------
    // Every person whose warped model does not yet hold one bulge per
    // contour of the original model's warp outline: the contours traced in
    // parallel, then handed to the warped model's bulges.
    void trace_all_contours();
    // One contour: markup and estimated points, signed distances and
    // positions along the contour (one-column arrays), all of one length.
    // A traced point within 1.44 pixels of the last one kept (the origin for
    // the first) is dropped with its partners. Each segment's trace starts
    // where the last point kept lies in its crop; before any is kept it
    // starts free. Segments of no length are passed over. No picture, no
    // segment or points that are not finite give empty outputs.
    void trace_contour(const HLXVisionLib::VContour& contour, HLXVisionLib::VContour* markup,
                       HLXVisionLib::VContour* estimated, HLXVisionLib::VArray* signed_distances,
                       HLXVisionLib::VArray* positions) const;
    // The chain-model trace of one crop: the mean row of each column
    // (1 x 30), the variances to variance (1 x 30). start_row, when not
    // negative, pins column 0 to that row (the last row beyond the crop).
    // A crop or cost of another size than 87 x 30 warns and gives an empty
    // array (the cost only drops the colour term).
    HLXVisionLib::VArray trace_segment(const HLXVisionLib::VImage& crop, const HLXVisionLib::VContour& crop_contour,
                                       const HLXVisionLib::VArray& colour_cost, HLXVisionLib::VArray* variance,
                                       int start_row) const;
    // The same with the distance costs from a spline in crop space.
    HLXVisionLib::VArray trace_segment(const HLXVisionLib::VImage& crop,
                                       const HLXVisionLib::VCubicSplineCurve2D& crop_spline,
                                       const HLXVisionLib::VArray& colour_cost, HLXVisionLib::VArray* variance,
                                       int start_row) const;
    // Up to 4 columns of low variance and high curvature of the mean rows,
    // 3 or more apart (the last column always a candidate, the first too
    // for the first segment), as points (column, mean row) in column order,
    // with the crossing of the middle row put between two points that lie
    // on either side of it.
    HLXVisionLib::VPoint2DVec choose_contour_points_segment(const HLXVisionLib::VArray& mean_rows,
                                                           const HLXVisionLib::VArray& variances,
                                                           int crop_height, bool first_segment) const;
    // The colour cost of crop s (87 x 30) from the colour models of the
    // crops around it.
    HLXVisionLib::VArray inq_color_cost_function_segment(const std::vector<HLXVisionLib::VImage>& crops,
                                                         const std::vector<HLXVisionLib::VContour>& crop_contours,
                                                         unsigned int segment) const;
    // The 30 x 87 crop of the rotated rectangle (corner 1 at the top left)
    // into image, and the affine map from the rectangle onto the crop. No
    // picture leaves image empty.
    HLXVisionLib::VTransform2DAff calculate_transformation_to_cropped_space(const HLXVisionLib::VRect& rect,
                                                                           HLXVisionLib::VImage* image) const;
    // max(10, 2 x mean segment length x search height factor).
    double inq_contour_search_height(const HLXVisionLib::VContour& contour) const;

    // --- The bulge-buster query --------------------------------------------------
    // The bulge of the warped model for the nearest warp-outline contour
    // that meets the square of side 2 radius around the point; an invalid
    // info when there is none.
    BulgeInfo inq_nearest_bulge_at_position(const HLXVisionLib::VPoint2D& point, double radius) const;
    // That contour over the original models (the first on a tie), with its
    // index and its model's index; an empty contour and -1, -1 when none.
    HLXVisionLib::VContour choose_nearest_body_contour(const HLXVisionLib::VPoint2D& point, double radius,
                                                       int* contour_index, int* body_model_index) const;

    // --- Curve variants ------------------------------------------------------------
    // As trace_all_contours over the body curves of each original model
    // (bulge j for curve j; invalid curves give empty bulges). The positions
    // handed on are those of the markup points along the curve's knots.
    void trace_all_curves();
    // As trace_contour over the knots of the spline, with the spline mapped
    // into each crop; every chosen point is kept.
    void trace_curve(const HLXVisionLib::VCubicSplineCurve2D& spline, HLXVisionLib::VContour* markup,
                     HLXVisionLib::VContour* estimated, HLXVisionLib::VArray* signed_distances) const;
    // One chain trace across an image of 30 columns: the mean row of each
    // column and the variances. Another width warns and gives empty arrays.
    HLXVisionLib::VArray calculate_mean_traced_contour(const HLXVisionLib::VImage& image,
                                                       const HLXVisionLib::VCubicSplineCurve2D& spline,
                                                       const HLXVisionLib::VContour& contour,
                                                       HLXVisionLib::VArray* variance) const;
    // The circle's crossings of the contour (tolerance: circle tolerance);
    // empty when fewer than 2 or none two more than 1.25 radius apart.
    void find_circle_intersection_points(const HLXVisionLib::VPoint2D& centre, double radius,
                                         const HLXVisionLib::VContour& contour,
                                         HLXVisionLib::VPoint2DVec* out) const;
    // The pair i <= j with the largest 2 |p_i - p_j| - (w_i + w_j) above 0;
    // two unset points when none.
    HLXVisionLib::VPoint2DVec choose_circle_intersection_points(const HLXVisionLib::VPoint2DVec& points,
                                                               const HLXVisionLib::VArray& weights) const;

    // --- Parameters, in the order the estimator keeps them --------------------------
    double crop_aspect = 2.9;
    int crop_width = 30;
    double pairwise_weight = 3350.0;
    double edge_weight = 2000.0;
    double colour_weight = 2.0;
    double feature_weight = 1000.0;
    double circle_tolerance = 0.4;
    double variance_limit = 2.0;
    double search_height_factor = 1.0;
    int points_per_segment = 4;

    // int(crop aspect x crop width): 87.
    int inq_crop_height() const;

private:
    struct SegmentCrop;
    const ImageData* inq_image_data() const;
    BodyModels* inq_original_models() const;
    BodyModels* inq_warped_models() const;
    // The crops of a contour, segment by segment, and the trace of each;
    // shared by the contour and the curve forms.
    void trace_segments(const HLXVisionLib::VContour& contour, const HLXVisionLib::VCubicSplineCurve2D* spline,
                        bool keep_spacing, HLXVisionLib::VContour* markup, HLXVisionLib::VContour* estimated,
                        std::vector<double>* distances, std::vector<double>* positions) const;
    SegmentCrop make_crop(const HLXVisionLib::VLineSegment2D& segment, double height,
                          const HLXVisionLib::VContour& contour) const;
    // The colour cost of crop `index` of a window of neighbouring crops.
    HLXVisionLib::VArray colour_cost_of_window(const std::vector<HLXVisionLib::VImage>& crops,
                                               const std::vector<HLXVisionLib::VContour>& crop_contours,
                                               unsigned int index) const;
    bool crop_sized(const HLXVisionLib::VImage& crop, const char* who) const;
    // Both trace_segment forms: the chain of the crop with its feature costs
    // set by guide(chain model, crop height).
    template <typename Guide>
    HLXVisionLib::VArray trace_segment_guided(const HLXVisionLib::VImage& crop,
                                              const HLXVisionLib::VArray& colour_cost,
                                              HLXVisionLib::VArray* variance, int start_row, Guide guide) const;

    BodyModelProject* project = nullptr;
    const ImageData* image_data = nullptr;
    BodyModels* original_models = nullptr;
    BodyModels* warped_models = nullptr;
};

}  // namespace BodySculpting
