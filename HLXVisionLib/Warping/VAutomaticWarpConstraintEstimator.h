// VAutomaticWarpConstraintEstimator: keeps the straight lines of the
// background straight while the body warps. Of the detected lines it finds
// those the current constrained warp bends by more than a threshold, cuts
// them where an exclusion mask forbids constraints, and gives the pieces
// to a constraint region: one whose brush they cross or whose lines lie
// near (metric below line_merge_distance), several near ones merged into
// one, or a new automatic "Translation" region (manual flag false).
//
// Bending of a line: at samples 5 pixels apart the local transformation
// T(p) = sum_j w_j G_j / sum_j w_j blends the per-vertex log matrices G_j
// of the warp with the manager's weights of the distances to the input
// mesh vertices (zero, the identity's logarithm, when no vertex weighs);
// the deviation is the largest distance between two samples' T, where
//   distance(T1, T2) = 100 sum (ln l)^2 over the positive real eigenvalues
//                      l of exp(T1 - T2),
// so a relative stretch by s counts 100 (ln s)^2 and a relative rotation,
// whose eigenvalues are complex, counts nothing.
//
// Exclusion mask layout: a two-dimensional VArray of height rows by width
// columns, pixel (x, y) in row y, column x, at storage index y * width + x
// (as reconstruct_array and the pixel index maps lie); "mask width" is its
// column count. Non-zero pixels take no constraint line. The mask also
// gives the image size: samples outside [0, width) x [0, height) are
// skipped, so an empty mask constrains nothing. The mask is held either
// as that array or as a one-layer byte map of the same layout shared with
// its maker (set_exclusion_map): the maker never writes a map once it is
// handed over, so copies of the estimator (an estimate's thread, an undo
// step) share it instead of copying a photograph of doubles. A byte map
// cuts lines and is written as the array of its bytes' values would be;
// that array is made from it only when written to a file or asked for.
//
// Stored form (VFile, little-endian): the mask (VArray), the constrained
// line groups (int count, then each group as an int count of segments of
// two points, each point two doubles and a 4-byte set flag), the detected
// lines (the same segment list), the deviation threshold (double).
//
// A round needs only whether each line's deviation exceeds the threshold.
// It interpolates four samples side by side through the vertices (the
// same operations and order per sample as a lone query, so the same
// bits), and settles a line without its pairs' closed forms where a bound
// of them stays within half the threshold: 100 |T1 - T2|^2 (Frobenius)
// bounds a pair's distance. In the rounds of add_constraints only the
// vertices the new regions hold change their logarithms; a line measured
// before is settled by the bound of that change where it suffices and
// measured afresh elsewhere. Thresholds below 1e-6 measure every pair.
//
// The rounds' loop over lines and the per-region metrics run in OpenMP
// loops on the product's thread policy; the vertex loop of one sample
// stays on its thread and allocates nothing, and a line measured on its
// own spreads its samples over threads instead (no nested parallelism).
// Regions change only between the loops. One caller at a time; the
// transform and its manager are shared.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace HLXVisionLib {

class VConstrainedWarpRegionBase;
class VFile;
class VTransform2DConstrainedMLSBase;

class VAutomaticWarpConstraintEstimator
{
public:
    // Line pieces and line sets score this when nothing is near.
    static constexpr double NO_METRIC = 10000000000.0;
    // Pieces must be longer than this (pixels) to become constraints.
    static constexpr double MIN_PIECE_LENGTH = 10.0;
    // The largest mask interpolate_transformation_across_image serves.
    static constexpr unsigned int MAX_INTERPOLATED_PIXELS = 1u << 22;

    VAutomaticWarpConstraintEstimator();
    VAutomaticWarpConstraintEstimator(VLineSegment2DVec lines, const VArray& exclusion_mask,
                                      std::shared_ptr<VTransform2DConstrainedMLSBase> transform);

    // The mask as an array (made from the byte map when one is held).
    VArray inq_exclusion_mask() const;
    // The mask's pixels (rows x columns), without making the array.
    unsigned int inq_exclusion_mask_rows() const;
    unsigned int inq_exclusion_mask_cols() const;
    bool inq_has_exclusion_mask() const
    {
        return exclusion_map ? exclusion_map->inq_no_elements() != 0 : exclusion_mask.inq_no_elements() != 0;
    }
    // The shared byte map; null when the mask is held as an array.
    const std::shared_ptr<const VImage>& inq_exclusion_map() const { return exclusion_map; }
    void set_exclusion_mask(const VArray& mask);
    void set_exclusion_mask(VArray&& mask);
    // A one-layer byte map, not written by anyone once handed over; a map
    // of more layers warns and leaves no mask, null leaves no mask.
    void set_exclusion_map(std::shared_ptr<const VImage> map);
    void set_transform(std::shared_ptr<VTransform2DConstrainedMLSBase> t) { transform = std::move(t); }
    std::shared_ptr<VTransform2DConstrainedMLSBase> inq_transformation_pointer() const { return transform; }
    // Replaces the detected lines and forgets the constrained ones.
    void set_detected_lines(VLineSegment2DVec lines);
    const VLineSegment2DVec& inq_detected_lines() const { return detected_lines; }
    std::vector<VLineSegment2DVec> inq_constrained_lines() const { return constrained_lines; }
    // Each line becomes its own group; no region is touched.
    void add_lines(const VLineSegment2DVec& lines);
    // Every segment equal to a given line leaves every group; empty groups go.
    void remove_lines(const VLineSegment2DVec& lines);
    // Each group returns to the detected lines as one whole line.
    void reset_constrained_lines();

    double inq_angle_penalty() const { return angle_penalty; }
    void set_angle_penalty(double p) { angle_penalty = p; }
    double inq_line_merge_distance() const { return line_merge_distance; }
    void set_line_merge_distance(double d) { line_merge_distance = d; }

    // Three rounds of warp, constrain, re-warp; the final output mesh
    // (empty, with a warning, without a transform and manager).
    VPoint2DVec add_constraints();
    // One round over the detected lines with the warp as it stands.
    void constrain_distorted_lines();

    bool write(VFile* file) const;
    // False at the first value that fails to read; the values before it
    // stay read, the failing one and those after it are unchanged.
    bool read(VFile* file);

    // --- Building blocks ------------------------------------------------------
    double calculate_maximum_transformation_deviation_along_line(const VLineSegment2D& line) const;
    // 2 x 2.
    VArray interpolate_transformation_at_point(const VPoint2D& p) const;
    // n x 4: per point the elements of interpolate_transformation_at_point
    // row by row, with the same bits (zeros without a warp).
    VArray interpolate_transformation_at_points(const VPoint2DVec& points) const;
    // 0 (with a warning) unless both are 2 x 2.
    double calculate_transformation_distance(const VArray& T1, const VArray& T2) const;
    void add_constrained_line_segments(const VLineSegment2DVec& pieces);
    double calculate_metric_between_lines_and_constraint(std::shared_ptr<const VConstrainedWarpRegionBase> region,
                                                         const VLineSegment2DVec& pieces) const;
    double calculate_distance_between_line_segment_vecs(const VLineSegment2DVec& a, const VLineSegment2DVec& b) const;
    VLineSegment2DVec calculate_connecting_segments(const VLineSegment2DVec& a, const VLineSegment2DVec& b) const;
    // n x 1: 1 where a point lies further from the segment than 0.7 times
    // the largest distance.
    VArray calculate_weight_points_to_line(const VLineSegment2D& segment, const VPoint2DVec& points) const;
    // height x width x 4: per mask pixel the local transformation, its
    // elements row by row in the layers; empty (with a warning) without a
    // warp or for a mask above MAX_INTERPOLATED_PIXELS.
    VArray interpolate_transformation_across_image() const;

    // The closed form behind calculate_transformation_distance, on 2 x 2
    // matrices held row by row.
    static double transformation_distance(const double T1[4], const double T2[4]);

    // A line whose deviation exceeds it is constrained.
    double deviation_threshold = 10.0;

private:
    struct Field;
    // The warp's mesh and per-vertex logarithms, or false (with a warning
    // naming the method) when they are missing or do not match.
    bool field(Field* f, const char* method) const;
    static void pack(Field* f);
    struct Rounds;
    struct RoundsLine;
    // weight, when given, takes the total weight, NaN where the result is
    // the identity's logarithm for want of weight or of a finite mean.
    static void interpolate(const Field& f, double x, double y, double out[4], double* weight = nullptr);
    // interpolate for each of count samples, T[k] holding x and y on entry.
    static void interpolate_samples(const Field& f, std::array<double, 4>* T, size_t count,
                                    double* weights = nullptr);
    // The line's samples 5 pixels apart inside the mask's picture, each as
    // x, y and two zeros.
    std::vector<std::array<double, 4>> line_samples(const VLineSegment2D& line) const;
    double deviation(const Field& f, const VLineSegment2D& line) const;
    // Whether deviation(f, line) exceeds limit, with fewer exact distances.
    // With rounds, a line kept from an earlier round may be settled by its
    // bound (within_kept_bound); a line measured is kept for later rounds.
    bool bends_beyond(const Field& f, const VLineSegment2D& line, double limit, const Rounds* rounds,
                      RoundsLine* kept) const;
    static bool within_kept_bound(const Field& f, const Rounds& rounds, const RoundsLine& kept,
                                  const std::vector<std::array<double, 4>>& samples, double limit);
    // Keeps the round's field and lists what changed since the kept ones.
    void remember_round(const Field& f, Rounds* rounds) const;
    void constrain_distorted_lines(Rounds* rounds);
    // The pieces of the line outside the exclusion mask.
    VLineSegment2DVec pieces_outside_mask(const VLineSegment2D& line) const;
    bool mask_allows(double x, double y, bool* inside) const;

    VLineSegment2DVec detected_lines;
    std::vector<VLineSegment2DVec> constrained_lines;
    // One of the two is the mask: the byte map when it is set, else the
    // array.
    VArray exclusion_mask;
    std::shared_ptr<const VImage> exclusion_map;
    std::shared_ptr<VTransform2DConstrainedMLSBase> transform;
    double angle_penalty = 10000.0;
    double line_merge_distance = 25.0;
};

}  // namespace HLXVisionLib
