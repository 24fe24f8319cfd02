/*
 * Starts each mode at one run's end and ranks modes by count.
 */
#include "HLXVisionLib/Processing/VMeanShiftMode.h"

namespace HLXVisionLib {

VMeanShiftMode::VMeanShiftMode(const VArray& p) : position(p) {}

bool VMeanShiftMode::compare_descend(const VMeanShiftMode& a, const VMeanShiftMode& b)
{
    return a.count > b.count;
}

}  // namespace HLXVisionLib
