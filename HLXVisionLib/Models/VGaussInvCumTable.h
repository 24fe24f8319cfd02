// VGaussInvCumTable: the standard normal quantile tabulated at n equally
// spaced probabilities 0, 1 / (n - 1), ..., 1 by bisection to 0.001, for
// lookups where speed matters more than precision.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VGaussInvCumTable
{
public:
    // Fewer than two entries (or more than 2^24) cannot be spaced: a warning
    // and an empty table whose answers are 0.
    explicit VGaussInvCumTable(int n);

    // The entry nearest to p; p outside [0, 1] is clipped with a warning.
    double inq_x(double p) const;

    int inq_no_entries() const { return n; }
    const VArray& inq_table() const { return table; }

    static constexpr int s_max_entries = 1 << 24;

private:
    VArray table;
    int n = 0;
};

}  // namespace HLXVisionLib
