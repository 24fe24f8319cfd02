// VTransformType: the kinds of plane transform, by the numbers stored in
// configurations ("transform_type").
#pragma once

namespace HLXVisionLib {

enum VTransformType {
    V_TRANSFORM_EUCLIDEAN = 0,
    V_TRANSFORM_SIMILARITY = 1,
    V_TRANSFORM_AFFINE = 2,
    V_TRANSFORM_PROJECTIVE = 3,
    V_TRANSFORM_MLS_EUCLIDEAN = 4,
    V_TRANSFORM_MLS_AFFINE = 5,
    V_TRANSFORM_MLS_SIMILARITY = 6
};

}  // namespace HLXVisionLib
