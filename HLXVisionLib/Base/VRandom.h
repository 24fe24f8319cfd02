// Pseudo-random numbers of the vision library drawn from one small generator
// per thread: the minimal standard generator of Park and Miller (multiplier
// 48271, modulus 2^31 - 1). Each thread has a state of its own, seeded by its
// first draw from the clock, the thread and the OpenMP thread number unless
// VSRand seeded it before, so the functions need no lock and OpenMP workers
// draw independent streams. Not for secrets.
#pragma once

#include <cstdint>

namespace HLXVisionLib {

namespace random_detail {

constexpr std::uint32_t minstd_modulus = 2147483647u;

// One step of the minimal standard generator by Schrage's method; the state
// lies in [1, 2^31 - 2] and the result too.
inline std::int32_t minstd_next(std::int32_t state)
{
    const std::int32_t hi = state / 44488;
    const std::int32_t lo = state % 44488;
    std::int32_t next = 48271 * lo - 3399 * hi;
    if (next <= 0)
        next += 2147483647;
    return next;
}

// The minimal standard generator as a standard uniform random bit generator,
// for the distributions of the standard library.
class MinStdEngine
{
public:
    using result_type = std::uint32_t;
    explicit MinStdEngine(std::uint32_t seed = 1) : state(static_cast<std::int32_t>(seed)) {}
    static constexpr result_type min() { return 1u; }
    static constexpr result_type max() { return minstd_modulus - 1u; }
    result_type operator()()
    {
        state = minstd_next(state);
        return static_cast<result_type>(state);
    }

private:
    std::int32_t state;
};

}  // namespace random_detail

// Seeds this thread's generator; 0 seeds it from the clock as VSRandReset.
// Seeds outside [1, 2^31 - 2] are taken modulo 2^31 - 1 (a remainder of 0
// gives 1).
void VSRand(int seed);
// Seeds this thread's generator from the clock, the thread identifier and the
// OpenMP thread number.
void VSRandReset();
// In the open interval (0, 1).
double VRandUniform();
// lo + (hi - lo) times a draw in (0, 1).
double VRandUniform(double lo, double hi);
// Standard normal, by the cosine half of the Box-Muller transform.
double VRandNormal();
// In [0, n]; 0 without drawing when n is 0 or at least 2^31 - 1.
unsigned int VRandInt(unsigned int n);
// In [lo, hi]; lo without drawing when the range holds fewer than 2 values.
int VRandInt(int lo, int hi);

}  // namespace HLXVisionLib
