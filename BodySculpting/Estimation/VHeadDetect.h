// VHeadDetect: heads found with the pose network instead of a face detector.
// A head is a forehead peak and a chin peak 3 to 12 heat-map cells apart
// with a shoulder peak within 12 cells of the chin; its rectangle has the
// forehead at the centre of its top edge and the chin at the centre of its
// bottom edge, a peak standing for the centre of its cell (pixel 8c + 4, as
// the skeleton estimator reads the maps). Results are face results: the rectangle, the score (the
// ninth real field, faciness) and the count of merged detections (the sixth
// integer field), every other field 0.
//
// Every trial picture is scaled so that the expected face is 48 pixels high.
// Sizes that would leave a trial picture under 8 pixels on a side are
// skipped, and a search with no size left (or a size divisor below 1) finds
// nothing without running the network.
//
// The heat-map computer may be shared with the body estimator: no locks,
// one call at a time, and the computer's part maps afterwards are those of
// the head search.
#pragma once

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <memory>
#include <vector>

namespace BodySculpting {

class HeatMapComputer;

class VHeadDetect
{
public:
    // Its own heat-map computer for the graph (loading throws as it does).
    explicit VHeadDetect(const HLXVisionLib::VString& graph_path);
    // Shares the computer.
    explicit VHeadDetect(std::shared_ptr<HeatMapComputer> computer);

    // All sizes from m / divisor (at least 48) up to the picture's shorter
    // side m, at four quarter turns; results in the picture's coordinates.
    std::vector<HLXFaceLib::VFaceResult> find_heads(const HLXVisionLib::VImage& image, double threshold,
                                                    int min_count, int divisor);
    // One network run on the image; T maps the photograph onto the image.
    // Results in photograph coordinates.
    std::vector<HLXFaceLib::VFaceResult> find_heads_internal(const HLXVisionLib::VImage& image,
                                                             const HLXVisionLib::VTransform2DSim& T, double threshold);
    // The local maxima above -2 of every layer (cells, strongest first) and
    // their values; the old lists are cleared first.
    void find_all_maxima(const HLXVisionLib::VArray& part_maps);
    // T maps the photograph onto heat-map cells (a cell's centre at its
    // whole coordinates).
    std::vector<HLXFaceLib::VFaceResult> find_head_hypotheses(const HLXVisionLib::VTransform2DSim& T,
                                                              double threshold) const;
    // Results sorted by score: those more than half outside the rectangle
    // dropped, overlapping ones merged into the first kept (its count grows);
    // with average, each kept result's sides become the median of the widths
    // merged into it.
    static std::vector<HLXFaceLib::VFaceResult> remove_overlaps(const std::vector<HLXFaceLib::VFaceResult>& results,
                                                                const HLXVisionLib::VRect& image_rect, bool average);
    // The best head of the picture at up to three sizes (m / 5, m / 8, m /
    // 10); an empty result when there is none. The point is not used.
    HLXFaceLib::VFaceResult find_head_from_click(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2D& point);

    // Face sizes of find_heads and of the click search for a shorter side m.
    static std::vector<int> inq_face_sizes(int m, int divisor);
    static std::vector<int> inq_click_face_sizes(int m);

    static double inq_score(const HLXFaceLib::VFaceResult& r) { return r.faciness; }
    static int inq_count(const HLXFaceLib::VFaceResult& r) { return r.spare_ints[3]; }

    const std::vector<HLXVisionLib::VPoint2DVec>& inq_peaks() const { return peaks; }
    const std::vector<HLXVisionLib::VArray>& inq_peak_values() const { return peak_values; }
    const std::shared_ptr<HeatMapComputer>& inq_heat_map_computer() const { return heat_map_computer; }
    // Network runs made so far.
    int inq_no_runs() const { return no_runs; }

private:
    std::vector<HLXVisionLib::VPoint2DVec> peaks;
    std::vector<HLXVisionLib::VArray> peak_values;
    std::shared_ptr<HeatMapComputer> heat_map_computer;
    int no_runs = 0;
};

// The order of results by score, highest first (for qsort).
int compare_face_results(const void* a, const void* b);

}  // namespace BodySculpting
