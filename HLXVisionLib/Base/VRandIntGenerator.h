// Integers drawn uniformly from a fixed closed range by a generator of the
// object's own: the minimal standard generator started at 1, so every new
// object yields the same sequence. Not for secrets.
#pragma once

#include "HLXVisionLib/Base/VRandom.h"

namespace HLXVisionLib {

class VRandIntGenerator
{
public:
    // A range with hi below lo yields lo.
    VRandIntGenerator(int lo, int hi);

    // In [lo, hi], both ends included, without bias.
    int inq_random();

private:
    random_detail::MinStdEngine engine;
    int lo;
    int hi;
};

}  // namespace HLXVisionLib
