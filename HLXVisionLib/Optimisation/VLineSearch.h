// VLineSearch: a bracketing one-dimensional minimisation. A deriving class
// supplies the cost; line_search narrows [lo, hi] by thirds (a ternary
// search) until it is no wider than the tolerance. There is no virtual
// destructor: a deriving object is not deleted through this base.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VLineSearch
{
public:
    // A tolerance of 0 or below becomes (hi - lo) / 1000. The result is hi
    // when the cost there is below the cost at lo, else lo.
    virtual double line_search(double lo, double hi, double tolerance, const VArray& data);
    virtual double line_search_cost_function(double t, const VArray& data) = 0;

protected:
    ~VLineSearch() = default;
};

}  // namespace HLXVisionLib
