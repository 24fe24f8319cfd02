/*
 * Stores the two ends of a stretch and accepts them together only when start lies below end.
 */
#include "HLXVisionLib/Graphs/VPartitionSegment.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

namespace {

bool valid_range(double start, double end)
{
    // Equal ends and a NaN fail this test, so they are refused.
    if (start < end)
        return true;
    VWarn("VPartitionSegment::set -- end value is not greater than start value");
    return false;
}

}  // namespace

VPartitionSegment::VPartitionSegment(double start, double end)
{
    set(start, end);
}

void VPartitionSegment::set(double s, double e)
{
    if (!valid_range(s, e))
        return;
    start = s;
    end = e;
}

}  // namespace HLXVisionLib
