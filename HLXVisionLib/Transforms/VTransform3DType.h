// VTransform3DType: the kinds of 3-D point transform.
#pragma once

namespace HLXVisionLib {

enum VTransform3DType {
    V_TRANSFORM3D_ROTATION = 0,
    V_TRANSFORM3D_EUCLIDEAN = 1
};

}  // namespace HLXVisionLib
