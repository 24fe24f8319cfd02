// VLipFinderFeatureFunctions: the lip point sets of the 77-point internal
// scheme (VFaceFeatures), the affine map into the lip finder's canonical
// mouth image and the widening of an open mouth's inner lip points.
//
// Point numbers: 59 and 65 are the mouth corners, 60-64 the top lip, 66-68
// the inner upper outline (right to left), 69-71 the inner lower outline
// (left to right) and 72-76 the bottom lip (right to left). As an (x, y)
// vector point j of a set occupies entries 2j and 2j + 1.
//
// The canonical frame has width columns and height rows, y downwards; the
// corners land just outside its left and right edges at one row, the
// middle of the bottom lip at row height - height / 5.
//
//   VPoint2DVec canonical;
//   VTransform2DAff to_frame =
//       VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(points, &canonical, 100, 80);
//   if (canonical.inq_no_points() == 0) ...   // a degenerate mouth
//
// A point set with fewer than 77 points warns and gives an empty result.
// No state: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

namespace HLXFaceLib {

class VLipFinderFeatureFunctions
{
public:
    // The number of points a set must have.
    static constexpr unsigned int s_no_points = 77;

    // 59, 60, 61, 62, 63, 64, 65.
    static HLXVisionLib::VPoint2DVec get_top_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // 59, 76, 75, 74, 73, 72, 65.
    static HLXVisionLib::VPoint2DVec get_bottom_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // 59, 68, 67, 66, 65.
    static HLXVisionLib::VPoint2DVec get_bottom_of_top_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // 59, 69, 70, 71, 65.
    static HLXVisionLib::VPoint2DVec get_top_of_bottom_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // 59, the midpoints of 68-69, 67-70 and 66-71, 65.
    static HLXVisionLib::VPoint2DVec get_center_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // 59, 65.
    static HLXVisionLib::VPoint2DVec get_corner_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // The open-mouth feature points (18): 59-65, 68, 67, 66, 69, 70, 71,
    // 76, 75, 74, 73, 72.
    static HLXVisionLib::VPoint2DVec get_all_lip_features(const HLXVisionLib::VPoint2DVec& points);
    // The closed-mouth feature points (15): 59-65, the three centre
    // midpoints, 76, 75, 74, 73, 72.
    static HLXVisionLib::VPoint2DVec get_all_closed_lip_features(const HLXVisionLib::VPoint2DVec& points);

    // The affine map sending 59, 65 and 74 onto (-1, r), (width, r) and
    // (trunc(t74 (width - 1)), height - height / 5), t74 being 74's
    // proportion along the corner line and r the corner row (height / 5
    // when the top lip lies below the corner line, else rising with the top
    // lip's height over the corner line against 74's depth below it);
    // canonical_points (when given) receives every point mapped.
    // A mouth the map cannot be made for (corners at one place, 74 on the
    // corner line, the top lip's points as well, sizes below 2 x 5, values
    // that are not finite) warns, gives the identity and leaves
    // canonical_points empty.
    static HLXVisionLib::VTransform2DAff estimate_transformation_to_canonical_image(
        const HLXVisionLib::VPoint2DVec& points, HLXVisionLib::VPoint2DVec* canonical_points, unsigned int width,
        unsigned int height);

    // A copy with the inner pairs (66, 71), (67, 70), (68, 69) pushed gap
    // rows apart (the first to min(y) - gap, the second to max(y) + gap,
    // both marked set), then the top lip 60-64 raised to at most the
    // smallest y of 59, 68, 67, 66, 65 and the bottom lip 72-76 lowered to
    // at least the largest y of 59, 69, 70, 71, 65.
    static HLXVisionLib::VPoint2DVec open_mouth(const HLXVisionLib::VPoint2DVec& points, int gap);

    // The points of the given indices (the midpoint of a and b where the
    // pair's second index is not negative); fewer than 77 points warn with
    // the caller's name and give an empty set.
    struct Pick {
        int a;
        int b;
    };
    static HLXVisionLib::VPoint2DVec pick(const HLXVisionLib::VPoint2DVec& points, const Pick* picks, unsigned int n,
                                          const char* who);
};

}  // namespace HLXFaceLib
