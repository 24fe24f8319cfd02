// A reproducible stream of pseudo-random numbers for code that needs its own:
// a 32-bit Mersenne Twister (MT19937, default seed 5489) with the top bit of
// each output cleared. Not for secrets; no lock, one thread at a time.
#pragma once

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>

namespace HLXVisionLib {

class VArray;

class VPseudoRandGen
{
public:
    VPseudoRandGen();
    explicit VPseudoRandGen(unsigned int seed);

    // The process-wide generator, seeded with 5489 at its first use.
    static VPseudoRandGen& global();

    void reset_seed(unsigned int seed);
    // Seeds with the calendar time in whole seconds since 1970.
    void set_seed_from_time();

    // In [0, 1], both ends possible.
    double uniform();
    double uniform(double lo, double hi);
    // Standard normal, by the cosine half of the Box-Muller transform.
    double normal();
    // In [0, n]; 0 without drawing when n <= 0.
    int randInt(int n);
    // In [lo, hi]; lo without drawing when hi is below lo.
    int randInt(int lo, int hi);
    // A 1 x k array of k distinct integers of [0, n), ascending, by
    // selection sampling (one uniform() per candidate looked at); empty when
    // n < k or k < 0.
    VArray rand_sample_without_replacement(int n, int k);

private:
    // The next output with its top bit cleared, in [0, 2^31 - 1].
    std::uint32_t next31();

    boost::random::mt19937 engine;
};

}  // namespace HLXVisionLib
