#include "HLXVisionLib/Learning/VLearningRowStats.h"

#include <cmath>

namespace HLXVisionLib {

void VLearningRowStats::compute(const VArray& data, VArray* mean, VArray* dev)
{
    const unsigned int d = data.inq_no_rows(), n = data.inq_no_cols();
    *mean = VArray::zeros_array(d, 1);
    *dev = VArray::ones_array(d, 1);
    if (n == 0)
        return;
    for (unsigned int k = 0; k < d; ++k) {
        const double* row = data.inq_data_ptr() + static_cast<size_t>(k) * n;
        double m = 0;
        for (unsigned int i = 0; i < n; ++i)
            m += row[i];
        m /= n;
        double ss = 0;
        for (unsigned int i = 0; i < n; ++i)
            ss += (row[i] - m) * (row[i] - m);
        const double s = std::sqrt(ss / n);
        mean->inq_data_ptr()[k] = m;
        dev->inq_data_ptr()[k] = (s > 0 && std::isfinite(s)) ? s : 1.0;
    }
}

VArray VLearningRowStats::whiten(const VArray& data, const VArray& mean, const VArray& dev)
{
    const unsigned int d = data.inq_no_rows(), n = data.inq_no_cols();
    VArray out(d, n);
    for (unsigned int k = 0; k < d; ++k) {
        const double* row = data.inq_data_ptr() + static_cast<size_t>(k) * n;
        double* o = out.inq_data_ptr() + static_cast<size_t>(k) * n;
        const double m = mean.inq_data_ptr()[k], s = dev.inq_data_ptr()[k];
        for (unsigned int i = 0; i < n; ++i)
            o[i] = (row[i] - m) / s;
    }
    return out;
}

}  // namespace HLXVisionLib
