#include "HLXVisionLib/Models/VProbModelDir.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

VProbModelDir::VProbModelDir() : alpha(VArray::zeros_array(1, 1)) {}

bool VProbModelDir::set(const VArray& a)
{
    alpha = a;
    K = alpha.inq_no_rows();
    return true;
}

// K is the row count while alpha may hold fewer elements than that (a
// layered or multi-column array holds more), so the element count bounds
// every access as well.
bool VProbModelDir::set(unsigned int i, double value)
{
    if (i >= K || i >= alpha.inq_no_elements()) {
        VWarn("VProbModelDir::set - index exceeds number of categories");
        return false;
    }
    alpha.inq_data_ptr()[i] = value;
    return true;
}

double VProbModelDir::inq(unsigned int i) const
{
    if (i >= K || i >= alpha.inq_no_elements()) {
        VWarn("VProbModelDir::inq - index exceeds number of categories");
        return -1.0;
    }
    return alpha.inq_data_ptr()[i];
}

double VProbModelDir::inq_sum() const
{
    return alpha.inq_sum_all();
}

bool VProbModelDir::set_uniform(unsigned int k, double value)
{
    alpha = VArray::ones_array(k, 1) * value;
    K = k;
    return true;
}

}  // namespace HLXVisionLib
