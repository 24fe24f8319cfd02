#include "HLXVisionLib/Base/VRandIntGenerator.h"

#include <random>

namespace HLXVisionLib {

VRandIntGenerator::VRandIntGenerator(int lo, int hi) : engine(1u), lo(lo), hi(hi) {}

int VRandIntGenerator::inq_random()
{
    if (hi <= lo)
        return lo;
    // The standard distribution maps the generator's values by rejection.
    std::uniform_int_distribution<int> range(lo, hi);
    return range(engine);
}

}  // namespace HLXVisionLib
