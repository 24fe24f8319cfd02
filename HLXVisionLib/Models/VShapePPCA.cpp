/*
 * Replaces only the training step of the factor-analyser prior. The result goes into the inherited
 * factor_analyser, through which the base class's predict and fit then work.
 */
#include "HLXVisionLib/Models/VShapePPCA.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelPPCA.h"

#include <algorithm>

namespace HLXVisionLib {

VShapePPCA::VShapePPCA() = default;

VShapePPCA::~VShapePPCA() = default;

bool VShapePPCA::train(const VArray& data)
{
    if (data.inq_no_elements() == 0)
        return false;
    const int rows = static_cast<int>(data.inq_no_rows());
    // 10 rows allow up to 8 factors. rows is signed, so a single row gives -1 here instead of
    // wrapping round.
    if (no_factors > rows - 2) {
        VWarn("VShapeFacor::train -- the number of factors is too large compared to the data dimensions\n");
        return false;
    }
    if (rows % 2 != 0 || data.inq_no_dims() > 2) {
        VWarn("VShapePPCA::train -- the training array needs two rows per point\n");
        return false;
    }
    aligner.train(VArray(data));
    const VArray aligned = aligner.align(data);
    if (aligned.inq_no_rows() != data.inq_no_rows())
        return false;
    VProbModelPPCA ppca;
    // A refusal returns before factor_analyser is assigned, which keeps the previous analyser.
    if (!ppca.train(aligned, static_cast<unsigned int>(std::max(no_factors, 0))))
        return false;
    factor_analyser = ppca.to_factor_analyser();
    no_points = rows / 2;
    return true;
}

}  // namespace HLXVisionLib
