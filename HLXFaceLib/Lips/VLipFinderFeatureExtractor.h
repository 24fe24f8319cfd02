// VLipFinderFeatureExtractor: places the lip landmarks on the outlines the
// lip finder traces in its canonical mouth image (one row per column, left
// to right). The cupid's bow points of an outline (its points 2, 3 and 4)
// are chosen by a curvature score of the outline combined with the most
// likely component of the outline's error distribution (the component of
// largest weight, the first of equal largest); points 60 and 64 lie on the
// top lip half way to the corners; the bottom lip's points sit at their
// model's columns; the mouth corners come from where the outlines meet.
//
// Bow score: the outline minus its mean, filtered by a 31-tap zero-sum
// kernel symmetric about its middle, then its second difference c (zero in
// the 16 columns at either end); peaks score exp(sharpness c), the dip
// between them exp(-sharpness c). Each bow point is searched in the columns
// within two y standard deviations of its model's mean x (the last column
// of that window left out), from the column after the previous point on.
//
//   VLipFinderFeatureExtractor extractor(100, 80);
//   extractor.extract_top_lip_features(top_rows, models, &canonical_points, true);
//
// An outline of another length than the width, fewer than 77 points or
// models without the mouth state's distributions warn and leave the points
// unchanged. No state beyond the constants: any thread.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <vector>

namespace HLXVisionLib {
class VContourVec;
}

namespace HLXFaceLib {

class VLipFinderFeatureModels;

class VLipFinderFeatureExtractor
{
public:
    VLipFinderFeatureExtractor(int width, int height) : height(height), width(width) {}

    // The bow kernel's 31 taps.
    static HLXVisionLib::VArray s_bow_filter();

    // Top lip: bow points to 61, 62, 63 (sharpness 40 open, 20 closed),
    // then 60 and 64 on the outline half way to the corners as they were.
    void extract_top_lip_features(const HLXVisionLib::VArrayInt& y, const VLipFinderFeatureModels& models,
                                  HLXVisionLib::VPoint2DVec* points, bool mouth_open) const;
    // Closed mouth's centre line: bow points to 68 and 69, 67 and 70, 66
    // and 71 (sharpness 2.5).
    void extract_center_lip_features(const HLXVisionLib::VArrayInt& y, const VLipFinderFeatureModels& models,
                                     HLXVisionLib::VPoint2DVec* points) const;
    // Open mouth's inner outlines: to 68, 67, 66 (sharpness 21) and to 69,
    // 70, 71 (sharpness 0.1).
    void extract_bottom_of_top_lip_features(const HLXVisionLib::VArrayInt& y, const VLipFinderFeatureModels& models,
                                            HLXVisionLib::VPoint2DVec* points) const;
    void extract_top_of_bottom_lip_features(const HLXVisionLib::VArrayInt& y, const VLipFinderFeatureModels& models,
                                            HLXVisionLib::VPoint2DVec* points) const;
    // Bottom lip: 76 ... 72 on the outline at their model's mean columns (a
    // mean outside the image keeps the point's own column), clamped into
    // the image.
    void extract_bottom_lip_features(const HLXVisionLib::VArrayInt& y, const VLipFinderFeatureModels& models,
                                     HLXVisionLib::VPoint2DVec* points, bool mouth_open) const;

    // The three bow points of an outline under g (over the outline's points'
    // x, y entries; its entries 4 to 9 are points 2, 3 and 4).
    HLXVisionLib::VPoint2DVec calculate_cupids(const HLXVisionLib::VArrayInt& y,
                                               const HLXVisionLib::VProbModelMVarGauss& g,
                                               const double& sharpness) const;
    // Points chosen one after the other, each from the column after the
    // previous one; g over three points (6 entries).
    HLXVisionLib::VPoint2DVec extract_bow_points_independently(const std::vector<HLXVisionLib::VArray*>& scores,
                                                               const HLXVisionLib::VProbModelMVarGauss& g,
                                                               const HLXVisionLib::VArrayInt& y) const;
    // The column x of [lo, hi) maximising g's log density at (x, y[x]) plus
    // score[x], with lo = max(floor(mean x - s), first_column), hi =
    // min(floor(mean x + s), length - 1), s twice the y standard deviation;
    // the unset (0, 0) for an empty window.
    HLXVisionLib::VPoint2D choose_best_point(const HLXVisionLib::VProbModelMVarGauss& g,
                                             const HLXVisionLib::VArrayInt& y, const HLXVisionLib::VArray& score,
                                             const int& first_column) const;
    // The left and the right mouth corner: the best crossing of the outlines
    // in a box of 0.1 by 0.05 times the distance between their mean ends,
    // along the line joining them, around each mean end (the mean end when
    // none is found).
    static HLXVisionLib::VPoint2DVec extract_corners(const HLXVisionLib::VContourVec& contours);

    double inq_top_bow_sharpness_closed() const { return top_bow_sharpness_closed; }
    double inq_top_bow_sharpness_open() const { return top_bow_sharpness_open; }
    double inq_center_bow_sharpness() const { return center_bow_sharpness; }
    double inq_inner_top_bow_sharpness() const { return inner_top_bow_sharpness; }
    double inq_inner_bottom_bow_sharpness() const { return inner_bottom_bow_sharpness; }

private:
    // Whether an outline and points can be used, warning with the caller's
    // name otherwise.
    bool usable(const HLXVisionLib::VArrayInt& y, const HLXVisionLib::VPoint2DVec* points, const char* who) const;
    // The bow points of an outline under the most likely component of an
    // error distribution written to the three targets (and the second
    // targets when not negative); false when the distribution is empty.
    bool place_bow(const HLXVisionLib::VArrayInt& y, const HLXVisionLib::VProbModelMVarGauss& g, double sharpness,
                   const int (&targets)[3], const int (&second)[3], HLXVisionLib::VPoint2DVec* points) const;

    double top_bow_sharpness_closed = 20.0;
    double top_bow_sharpness_open = 40.0;
    double center_bow_sharpness = 2.5;
    double inner_top_bow_sharpness = 21.0;
    double inner_bottom_bow_sharpness = 0.1;
    int height = 0;
    int width = 0;
};

}  // namespace HLXFaceLib
