#include "HLXVisionLib/Base/VPseudoRandGen.h"

#include "HLXVisionLib/Arrays/VArray.h"

#include <cmath>
#include <ctime>

namespace HLXVisionLib {

VPseudoRandGen::VPseudoRandGen() : engine(5489u) {}

VPseudoRandGen::VPseudoRandGen(unsigned int seed) : engine(seed) {}

VPseudoRandGen& VPseudoRandGen::global()
{
    static VPseudoRandGen generator;
    return generator;
}

void VPseudoRandGen::reset_seed(unsigned int seed)
{
    engine.seed(seed);
}

void VPseudoRandGen::set_seed_from_time()
{
    engine.seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

std::uint32_t VPseudoRandGen::next31()
{
    return static_cast<std::uint32_t>(engine()) & 0x7fffffffu;
}

double VPseudoRandGen::uniform()
{
    return next31() / 2147483647.0;
}

double VPseudoRandGen::uniform(double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}

double VPseudoRandGen::normal()
{
    double u1 = uniform();
    double u2 = uniform();
    while (u1 == 0) {
        u1 = u2;
        u2 = uniform();
    }
    return std::cos(2 * 3.141592653589793 * u2) * std::sqrt(-2 * std::log(u1));
}

int VPseudoRandGen::randInt(int n)
{
    if (n <= 0)
        return 0;
    return static_cast<int>(next31() % (static_cast<std::uint32_t>(n) + 1u));
}

int VPseudoRandGen::randInt(int lo, int hi)
{
    // A reversed range has no values: lo without drawing, rather than an
    // offset past both bounds. A single value still takes one draw.
    const std::int64_t range = static_cast<std::int64_t>(hi) - lo + 1;
    if (range < 1)
        return lo;
    return static_cast<int>(lo + static_cast<std::int64_t>(next31()) % range);
}

VArray VPseudoRandGen::rand_sample_without_replacement(int n, int k)
{
    if (k < 0 || n < k)
        return VArray();
    VArray out(1, static_cast<unsigned int>(k));
    double* chosen = out.inq_data_ptr();
    int j = 0;
    for (int t = 0; t < n && j < k; ++t) {
        const double u = uniform();
        // uniform() may give exactly 1: once every remaining candidate is
        // needed it is taken, so the values never run past n - 1.
        if (k - j >= n - t || k - j > u * (n - t))
            chosen[j++] = t;
    }
    return out;
}

}  // namespace HLXVisionLib
