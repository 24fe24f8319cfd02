// VSegmentation: an image split into labelled segments (superpixels) and the
// questions asked about them: the label at a point, bounding boxes and their
// middle points, per-segment colour means, deviations and histograms,
// adjacency, the majority class of each segment; and the edits: merging
// similar or small segments, splitting segments into connected pieces,
// renumbering. A binary mask is a segmentation with labels 0 and 1, the
// pixels labelled 1 forming the region.
//
// The segment map holds one label per pixel (row y, column x); labels run
// from 0 to inq_no_segments() - 1 and every value, 0 included, is a segment.
// A label may sit on no pixel (an empty segment). Pixels whose value is not
// below the segment count (possible only through the constructor that takes
// a count) belong to no segment: the statistics pass them over and the
// edits leave them as they are, except the connected split, which numbers
// every pixel afresh.
//
// Colour images come in two forms: rows x columns x C layers of the map's
// size (layer c is channel c), or one layer of C rows x (rows * columns)
// columns, column j the pixel of raster index j. inq_mean_color and
// inq_std_color take either (more than one layer is the first form);
// the other colour operations take the first form, one layer included.
// An image of another size warns and gives an empty result.
//
// Everything is reported through VWarn; nothing throws. No locks: one
// thread edits an object at a time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <set>
#include <vector>

namespace HLXVisionLib {

class VSegmentation
{
public:
    // The largest number of segments an object holds: maps whose labels
    // need more warn and give the empty segmentation (no segments, no map).
    static constexpr int max_no_segments = 1 << 20;

    // No segments, empty map and box cache.
    VSegmentation();
    // Negative labels are raised to 0 and only the first layer is kept
    // (each with a warning); the segment count is the largest label + 1 (1
    // for an empty map).
    explicit VSegmentation(VArrayInt seg);
    // The same repairs; the count is taken as given (a negative one as 0),
    // with a warning when it differs from the largest label + 1.
    VSegmentation(VArrayInt seg, int no_segments);
    // The two-label map of a mask: 1 where its first layer is not 0, else 0.
    static VSegmentation from_mask(const VImage& mask);

    int inq_no_segments() const { return no_segments; }
    const VArrayInt& inq_segment_map() const { return segment_map; }
    const VArrayInt& inq_label_map() const { return segment_map; }
    // The largest value of the map; 0 for an empty map.
    int inq_max_label() const;
    unsigned int inq_width() const { return segment_map.inq_no_cols(); }
    unsigned int inq_height() const { return segment_map.inq_no_rows(); }
    // Whether precompute_bounding_boxes has filled the box cache.
    bool inq_has_bounding_boxes() const { return !box_min.inq_is_empty(); }

    // --- Queries --------------------------------------------------------
    // The label at row trunc(y), column trunc(x); -1 outside the map.
    int inq(const VPoint2D& p) const;
    // The segment's box (width and height in pixels, angle 0); the default
    // rectangle for a label out of range.
    VRect inq_bounding_box(int label) const;
    // The label picture of a label image (each pixel's first-layer byte v
    // coloured with entry v of the distinguishable palette): rows x columns
    // x 3.
    static VImage inq_pseudocolour(const VImage& labels);
    // rows x columns x 3: every segment in one colour of [51, 255) per
    // channel, the same on every call. The colours come from a generator of
    // their own; no other random stream moves.
    VArray inq_pseudocolour() const;
    // 2 x segments: (smallest x, smallest y); an empty segment gets
    // max(width, height) in both rows.
    VArray inq_top_left_corner() const;
    // 2 x segments: the middle of each segment's box, and the same divided
    // by the width (x) and the height (y).
    VArray inq_middle_point() const;
    VArray inq_middle_point_normalized() const;
    // C x segments: each channel's mean over the segment (0 when empty).
    VArray inq_mean_color(const VArray& image) const;
    // rows x columns x C: every pixel its segment's mean colour.
    VArray inq_visualise_mean_color(const VArray& image) const;
    // C x segments: the population deviation around the given mean (C x
    // segments); 0 for an empty segment. A mean of another shape warns and
    // gives an empty array.
    VArray inq_std_color(const VArray& image, const VArray& mean) const;
    // segments x segments, symmetric: the mean squared colour step over the
    // shared border of two segments (four-neighbourhood), -1 on the
    // diagonal and for segments that do not touch.
    VArray inq_average_squared_distance(const VArray& image) const;
    // One set per segment: the labels within order adjacency steps, the
    // label itself included. Pairs lying wholly in the last row or the last
    // column are not compared.
    std::vector<std::set<int>> inq_superpixel_neighbors(unsigned int order) const;
    // rows x columns: 1 where the pixel's label is in the set, else 0.
    VArray inq_mask_neighbors(const std::set<int>& labels) const;
    // 256 x segments: counts of the channel's values (truncated) per
    // segment; values outside [0, 256) are passed over. A channel out of
    // range warns and gives an empty array.
    VArray inq_histogram_color(const VArray& image, int channel);
    // The class map (one class label per pixel, the map's size) per
    // segment: 1 x segments of the majority class (ties to the smaller
    // class, 0 for an empty segment), or L x segments of each class's share.
    // Class values are truncated; a map of another size, or values outside
    // [0, 65536) (NaN included), warn and give an empty array.
    VArray inq_label_assignment(const VArray& class_map) const;
    VArray inq_label_assignment_percentage(const VArray& class_map) const;

    // --- Edits ------------------------------------------------------------
    // Merges touching segments whose border step and mean colours (of the
    // segments as they were at the start) are both within 50, pass after
    // pass, then drops the empty labels.
    void merge_superpixels(const VArray& image);
    // Renumbers the labels that sit on pixels to 0, 1, 2, ... in their
    // order; true when some label was empty (the box cache is not touched).
    bool remove_empty_superpixels();
    // Fills the box cache.
    void precompute_bounding_boxes();
    // Moves segments of at most min_size pixels into their largest
    // neighbour while some segment is smaller than min_size; stops after a
    // pass that changes nothing.
    void merge_superpixels_min_size(int min_size);
    // Splits every segment into its four-connected pieces, numbered in the
    // raster order of their first pixels.
    void enforce_connected_superpixels();
    // After old_label has been split into itself and new_label: the boxes
    // of both from the pixels inside old_label's cached box. Needs the box
    // cache; without it, or with a label out of range, a warning and no
    // change.
    void update_bb_after_splitting(int old_label, int new_label);

private:
    // Per-segment extents: minima start at max(width, height), maxima at 0.
    struct Extents {
        std::vector<int> min_x, min_y, max_x, max_y;
    };
    // A colour image read channel-major: channel c of pixel j at
    // data[c * pixels + j].
    struct ColourView {
        const double* data = nullptr;
        unsigned int channels = 0;
        size_t pixels = 0;
    };
    enum class Form { either, planes };

    void repair(VArrayInt* seg, const char* negative_text, const char* layers_text);
    bool in_range(int label) const { return label >= 0 && label < no_segments; }
    size_t pixel_count() const { return segment_map.inq_no_pixels(); }
    const int* labels() const { return segment_map.inq_data_ptr(); }
    Extents inq_extents() const;
    bool colour_view(const VArray& image, Form form, const char* caller, ColourView* view) const;
    VArray mean_of(const ColourView& view) const;
    std::vector<int> label_histogram() const;
    // Counts of class x segment; false (after a warning) for a bad map.
    bool class_counts(const VArray& class_map, const char* size_text, const char* caller, VArray* counts) const;
    void refill_boxes_if_cached();

    int no_segments = 0;
    VArrayInt segment_map;
    VArrayInt box_min;
    VArrayInt box_max;
};

}  // namespace HLXVisionLib
