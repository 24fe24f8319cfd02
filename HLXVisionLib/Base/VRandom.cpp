#include "HLXVisionLib/Base/VRandom.h"

#include <QDateTime>
#include <QThread>

#include <omp.h>

#include <cmath>

namespace HLXVisionLib {

namespace {

// 0 until the thread seeds or draws.
thread_local std::int32_t thread_state = 0;

// The next state of this thread's generator, seeding it first if needed.
std::int32_t next_state()
{
    if (thread_state == 0)
        VSRandReset();
    thread_state = random_detail::minstd_next(thread_state);
    return thread_state;
}

}  // namespace

void VSRand(int seed)
{
    if (seed == 0) {
        VSRandReset();
        return;
    }
    // Seeds outside [1, 2^31 - 2] are folded into it: the modulus itself
    // would make the generator stand still at 1.
    std::int64_t s = seed % static_cast<std::int64_t>(random_detail::minstd_modulus);
    if (s < 0)
        s += random_detail::minstd_modulus;
    thread_state = s == 0 ? 1 : static_cast<std::int32_t>(s);
}

void VSRandReset()
{
    const std::uint64_t t = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
    const std::uint32_t id =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()));
    const std::uint32_t omp_thread = static_cast<std::uint32_t>(omp_get_thread_num());
    std::uint32_t seed = static_cast<std::uint32_t>(id ^ t ^ (t >> 32) ^ omp_thread);
    // The generator's state lies in [1, 2^31 - 2]: fold larger seeds into it,
    // since the modulus itself, or a multiple, would make the stream all zero.
    seed %= random_detail::minstd_modulus;
    if (seed == 0)
        seed = 1;
    thread_state = static_cast<std::int32_t>(seed);
}

double VRandUniform()
{
    return next_state() / 2147483647.0;
}

double VRandUniform(double lo, double hi)
{
    return lo + (hi - lo) * VRandUniform();
}

double VRandNormal()
{
    double u1 = VRandUniform();
    double u2 = VRandUniform();
    while (u1 == 0) {
        u1 = u2;
        u2 = VRandUniform();
    }
    return std::cos(2 * 3.141592653589793 * u2) * std::sqrt(-2 * std::log(u1));
}

unsigned int VRandInt(unsigned int n)
{
    if (n == 0 || n >= 2147483647u)
        return 0;
    return static_cast<unsigned int>(next_state()) % (n + 1);
}

int VRandInt(int lo, int hi)
{
    const std::int64_t range = static_cast<std::int64_t>(hi) - lo + 1;
    if (range < 2)
        return lo;
    const std::int64_t offset = static_cast<std::int64_t>(next_state()) % range;
    return static_cast<int>(lo + offset);
}

}  // namespace HLXVisionLib
