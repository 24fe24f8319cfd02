// VConstrainedWarpRegionMetricCalculator: the geometry of one warp
// constraint region. From the region's constraint lines and brushed map it
// derives, lazily and cached until the region changes, the strength map
// (255 where the region holds a pixel), the distance map (pixels to the
// nearest held pixel, over the region's box only) and the traced outline;
// it answers distances from points and other regions, the closed-form
// moving-least-squares pull of the outline on a point, and which mesh
// vertices the region holds.
//
// Distances are in pixels; 1 000 000 marks an unreachable point and
// MAX_REGION_DISTANCE an unreachable region. The per-point loops run on
// OpenMP threads and only read caches built before them.
#pragma once

#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VCompressedArray.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VConstrainedWarpRegionBase;

class VConstrainedWarpRegionMetricCalculator
{
public:
    static const double MAX_REGION_DISTANCE;
    // The distance of a point that no geometry of the region reaches.
    static const double UNREACHABLE_DISTANCE;

    explicit VConstrainedWarpRegionMetricCalculator(const VConstrainedWarpRegionBase* region);
    VConstrainedWarpRegionMetricCalculator(const VConstrainedWarpRegionMetricCalculator&) = delete;
    VConstrainedWarpRegionMetricCalculator& operator=(const VConstrainedWarpRegionMetricCalculator&) = delete;
    virtual ~VConstrainedWarpRegionMetricCalculator();

    // A calculator of the same class bound to region (to this one's region
    // when null), with copies of the caches.
    virtual std::unique_ptr<VConstrainedWarpRegionMetricCalculator> clone(const VConstrainedWarpRegionBase* region) const;
    virtual void delete_strength_and_distance_maps();
    // 1 x n weights (weights true) or distances of the points from the
    // region's outline.
    virtual VArray calculate_distance(const VPoint2DVec& points, double spacing, double exponent, double max_weight,
                                      bool weights);
    virtual VArray calculate_distance_mesh_points(const VPoint2DVec& points, double spacing, double exponent,
                                                  double max_weight, bool weights);
    // 1 x n of 0/1; strengths (1 x n) is raised to the region's strength at
    // every point it holds.
    virtual VArray calculate_mesh_indices_within_region(const VPoint2DVec& points, VArray* strengths);
    virtual void copy_variables(const VConstrainedWarpRegionMetricCalculator& other);
    virtual void update_constraint_strength_map();
    virtual bool inq_point_within_constraint(const VCharCompressedArray& map, const VPoint2D& point) const;
    virtual bool inq_line_crosses_constraint(const VPoint2D& p1, const VPoint2D& p2,
                                             const std::vector<VLine2D>& border_lines, const VRect& rect) const;

    // The strength map, built first. A line-only region hands its raster
    // over and drops its caches; no map gives a new empty mask.
    std::shared_ptr<VCharCompressedArray> inq_constraint_map();
    // Outer borders and holes of the brushed map, simplified and cut into
    // pieces no longer than the maximum segment length; traced on first use.
    const std::vector<VLineSegment2DVec>& inq_traced_contour_lines();
    // 1 x n distances from the points to the region.
    VArray calculate_minimum_distance(const VPoint2DVec& points);
    static double calculate_distance_compressed_map(const VCompressedArray& map, const VLineSegment2DVec& border,
                                                    const VPoint2D& point, VPoint2D* nearest);

    // Distance between this region and another; below sqrt(2) they touch.
    double calculate_distance(std::shared_ptr<VConstrainedWarpRegionBase> other, double exponent, double max_weight);
    double calculate_distance_between_line_only_regions(std::shared_ptr<VConstrainedWarpRegionBase> other) const;
    double calculate_distance_between_one_line_only_region(std::shared_ptr<VConstrainedWarpRegionBase> other);
    double calculate_distance_between_brush_map_regions(std::shared_ptr<VConstrainedWarpRegionBase> other,
                                                        double spacing, double exponent, double max_weight);

    // The pull of a row of control points `spacing` apart along segment on
    // the far end of to_point (which starts at the segment's nearest point).
    double inq_integrated_mls_weight(const VLineSegment2D& segment, const VLineSegment2D& to_point,
                                     double spacing) const;
    // The integral over t in [t0, t1] of 1 / |A + t (B - A) - P|^2.
    double inq_integrated_mls_weight(const VLineSegment2D& segment, const VPoint2D& point, double t0, double t1) const;
    static void convert_mls_weight_to_distance(double* value, double max_weight, double exponent);

    // The first point of every traced segment, weighted by half the lengths
    // of its two segments times stickiness / control spacing.
    VPoint2DVec inq_contour_control_points_and_weights(VArray* weights);

    VLineSegment2D inq_segment_within_rect(const VLineSegment2D& segment, const VRect& rect,
                                           const std::vector<VLine2D>& border_lines) const;
    std::vector<VLine2D> inq_brushmap_rect_lines() const;
    void calculate_traced_contour_lines_bboxs(std::vector<VRect>* boxes,
                                              std::vector<std::vector<VRect>>* segment_boxes) const;
    bool inq_intersects_traced_contour_lines(const std::vector<VRect>& boxes,
                                             const std::vector<std::vector<VRect>>& segment_boxes,
                                             const VLineSegment2D& excluded, const VLineSegment2D& segment) const;

    // The outline as traced so far, without tracing.
    const std::vector<VLineSegment2DVec>& inq_cached_traced_contour_lines() const { return traced_contour_lines; }
    const VCompressedArray* inq_distance_map() const { return distance_map.get(); }
    const std::shared_ptr<VCharCompressedArray>& inq_strength_map() const { return strength_map; }
    const VConstrainedWarpRegionBase* inq_region() const { return region; }

    static void set_max_contour_segment_length(double length);
    static double inq_max_contour_segment_length();

protected:
    // A new calculator of this class; clone() then copies the caches.
    virtual std::unique_ptr<VConstrainedWarpRegionMetricCalculator> create_same(
        const VConstrainedWarpRegionBase* region) const;
    // The four sides of the distance map's valid rectangle.
    VLineSegment2DVec inq_distance_map_border() const;

    const VConstrainedWarpRegionBase* region;
    const int& height;
    const int& width;
    std::unique_ptr<VCompressedArray> distance_map;
    std::shared_ptr<VCharCompressedArray> strength_map;
    std::vector<VLineSegment2DVec> traced_contour_lines;
    // Whether the outline was traced since the caches were last dropped.
    bool traced = false;
};

}  // namespace HLXVisionLib
