/*
 * Fills a table of normal quantiles once, on construction, then answers each lookup by rounding to
 * an entry, without interpolation.
 */
#include "HLXVisionLib/Models/VGaussInvCumTable.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include <cmath>

namespace HLXVisionLib {

VGaussInvCumTable::VGaussInvCumTable(int count)
{
    // Returning early leaves n at 0, which inq_x tests before it touches the table.
    if (count < 2 || count > s_max_entries) {
        VWarn("VGaussInvCumTable::VGaussInvCumTable -- the table needs between 2 and %d entries, not %d\n",
              s_max_entries, count);
        return;
    }
    n = count;
    table = VArray(1, static_cast<unsigned int>(n));
    double* t = table.inq_data_ptr();
    for (int i = 0; i < n; ++i)
        t[i] = VProbModelGauss::cum_gauss_inv(static_cast<double>(i) / (n - 1));
}

double VGaussInvCumTable::inq_x(double p) const
{
    if (n < 2)
        return 0.0;
    // NaN fails both comparisons of the clip below, so it must be caught before it becomes an
    // index.
    if (std::isnan(p)) {
        VWarn("VGaussInvCumTable::inq_x -- probability is not a number\n");
        return 0.0;
    }
    if (p < 0.0 || p > 1.0) {
        VWarn("VGaussInvCumTable::inq_x -- probability %g outside [0, 1] -- clipping\n", p);
        p = p < 0.0 ? 0.0 : 1.0;
    }
    // With n = 5, p = 0.3 gives 1.2 and reads entry 1, the quantile of 0.25.
    return table.inq_data_ptr()[VRound(p * (n - 1))];
}

}  // namespace HLXVisionLib
