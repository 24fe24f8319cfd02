// SyntheticCurveTrainingGenerator: training bodies for the curve statistics
// where no annotated photographs exist. Each body is a synthetic person of
// SyntheticPoseGenerator with the curve table's sets on its skeleton, laid
// out as a shape vector (BodyModelVectoriser, 648 rows):
//   - the skeleton rows hold the pose's joints; for women the shoulders are
//     drawn towards the chest, the hips pushed out from the pelvis and the
//     pelvis lowered (to_female);
//   - each curve's magnitudes are its positioner's mean_dist times a body
//     thickness shared by all sets, a term shared by the curves of a set and
//     a smooth term along the curve (a few sine waves of random phase), so
//     that neighbouring knots and the curves of a set vary together, and a
//     small term of each knot's own (so that no covariance is singular); women's
//     upper-leg curves are a tenth wider; all within [0, 10];
//   - each curve's knot offsets are small normal values (0 at both ends).
// Bodies whose skeleton the curve table cannot use are drawn again. A seed
// gives the same bodies on every platform (the generator's own uniform and
// normal values).
#pragma once

#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cstdint>

namespace BodySculpting {

class SyntheticCurveTrainingGenerator
{
public:
    explicit SyntheticCurveTrainingGenerator(std::uint64_t seed);

    // 648 x n: one shape vector per synthetic person of that sex.
    HLXVisionLib::VArray generate(unsigned int n, bool female);
    // The sixteen joints (vertex data order) with the female proportions:
    // shoulders 8 % of their width nearer the chest, hips 12 % of their
    // width farther from the pelvis, the pelvis 3 % of the torso lower.
    static HLXVisionLib::VPoint2DVec to_female(const HLXVisionLib::VPoint2DVec& points);
    // The array in the float file form (VArray::write_as_float); false with
    // a warning when the file cannot be written.
    static bool write(const HLXVisionLib::VString& path, const HLXVisionLib::VArray& bodies);

private:
    SyntheticPoseGenerator poses;
    SyntheticPoseGenerator noise;
};

}  // namespace BodySculpting
