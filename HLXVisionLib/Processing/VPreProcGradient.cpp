#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

VArray VPreProcGradient::inq_gradient_mag_or(const VArray& image, VArray* orientation, bool /*full_circle*/)
{
    const unsigned int rows = image.inq_no_rows();
    const unsigned int cols = image.inq_no_cols();
    VWarn("VPreProcGradient::inq_gradient_mag_or -- is not defined");
    if (orientation)
        orientation->zeros(rows, cols, 1);
    return VArray::zeros_array(rows, cols, 1);
}

}  // namespace HLXVisionLib
