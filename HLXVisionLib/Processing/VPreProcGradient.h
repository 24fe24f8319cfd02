// VPreProcGradient: gradient features of one-layer images. In this system
// the gradient kernels are not available: inq_gradient_mag_or answers with
// zeros of the image's rows and columns and warns that it is not defined.
// Callers that weigh costs by the gradient therefore get zero costs.
//
//   VArray orientation;
//   VArray magnitude = VPreProcGradient::inq_gradient_mag_or(image, &orientation, false);
#pragma once

namespace HLXVisionLib {

class VArray;

class VPreProcGradient
{
public:
    VPreProcGradient() = default;

    // Magnitude: rows x columns zeros (one layer); the orientation, when
    // given, becomes rows x columns x 1 zeros. The flag (orientations over
    // the full circle) is not used. Warns "VPreProcGradient::
    // inq_gradient_mag_or -- is not defined" on every call.
    static VArray inq_gradient_mag_or(const VArray& image, VArray* orientation, bool full_circle);
};

}  // namespace HLXVisionLib
