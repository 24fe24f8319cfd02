#include "HLXVisionLib/Optimisation/VLineSearch.h"

#include <cmath>

namespace HLXVisionLib {

double VLineSearch::line_search(double lo, double hi, double tolerance, const VArray& data)
{
    if (tolerance <= 0.0)
        tolerance = (hi - lo) / 1000.0;
    // A non-finite bound or tolerance would never narrow; at most this many
    // passes (two thirds each) run.
    for (int pass = 0; pass < 2000 && hi - lo > tolerance; ++pass) {
        const double t1 = lo + (hi - lo) / 3.0;
        const double t2 = lo + 2.0 * (hi - lo) / 3.0;
        if (line_search_cost_function(t2, data) > line_search_cost_function(t1, data))
            hi = t2;
        else
            lo = t1;
    }
    return line_search_cost_function(hi, data) < line_search_cost_function(lo, data) ? hi : lo;
}

}  // namespace HLXVisionLib
