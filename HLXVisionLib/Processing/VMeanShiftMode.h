// VMeanShiftMode: one mode found by mean shift: where the runs ended and how
// many start points ended there.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VMeanShiftMode
{
public:
    // Count 1 at a copy of the position (a column of the data's rows).
    explicit VMeanShiftMode(const VArray& position);

    // True when a's count is greater than b's.
    static bool compare_descend(const VMeanShiftMode& a, const VMeanShiftMode& b);

    int count = 1;
    VArray position;
};

}  // namespace HLXVisionLib
