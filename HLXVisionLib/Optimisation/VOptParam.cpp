#include "HLXVisionLib/Optimisation/VOptParam.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// Largest number of candidates a range may produce.
constexpr double s_max_candidates = 1e6;

}  // namespace

VOptParam::VOptParam() = default;

void VOptParam::initialise(VString n, double min, double max, double step, double initial)
{
    name = n;
    candidates.clear();
    if (!(step > 0.0) || !(max >= min) || (max - min) / step > s_max_candidates) {
        VWarn("VOptParam::initialise -- the range and step do not give a list of candidates\n");
        candidates.push_back(initial);
    } else {
        const long long steps = static_cast<long long>(std::floor((max - min) / step + 1e-9));
        for (long long i = 0; i <= steps; ++i)
            candidates.push_back(min + static_cast<double>(i) * step);
    }
    current = initial;
    initialised = true;
}

void VOptParam::initialise(VString n, double min, double max, double step)
{
    initialise(n, min, max, step, min);
    const int last = static_cast<int>(candidates.size()) - 1;
    current = candidates[static_cast<size_t>(VRandInt(0, last))];
}

void VOptParam::initialise(VString n, const VArray& values)
{
    name = n;
    candidates.assign(values.inq_data_ptr(), values.inq_data_ptr() + values.inq_no_elements());
    current = candidates.empty() ? 0.0 : candidates.front();
    initialised = true;
}

bool VOptParam::inq_current_val(double* out) const
{
    if (!initialised)
        return false;
    *out = current;
    return true;
}

bool VOptParam::inq_current_val(unsigned int* out) const
{
    if (!initialised)
        return false;
    *out = current <= 0.0 ? 0u : static_cast<unsigned int>(std::lround(current));
    return true;
}

bool VOptParam::inq_current_val(bool* out) const
{
    if (!initialised)
        return false;
    *out = current != 0.0;
    return true;
}

void VOptParam::set_current_val(double value)
{
    current = value;
    initialised = true;
}

}  // namespace HLXVisionLib
