/*
 * Steps one 31-bit state through a multiplicative recurrence and cuts bytes, words and fractions
 * from it; normal deviates are built on the fractions. The getters share the state and a byte
 * position, so mixing them in another order changes the sequence.
 */
#include "ZLibrary/Core/ZRandom.h"

#include "ZLibrary/Core/ZDate.h"

#include <cmath>

namespace {

constexpr int32_t k_modulus = 2147483647;   // 2^31 - 1
constexpr int32_t k_multiplier = 16807;
constexpr int32_t k_quotient = 127773;      // modulus / multiplier
constexpr int32_t k_remainder = 2836;       // modulus % multiplier

// The spare deviate of zgaussian, shared process-wide.
double g_spare_deviate = 0.0;
bool g_spare_valid = false;

}  // namespace

ZRandom::ZRandom(int seed)
{
    set_seed(seed);
}

int ZRandom::find_clock_seed()
{
    const ZDate now;
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(now.inq_time()));
    const int32_t ms = now.inq_millisecond();
    // Arithmetic right shift, wrapping left shifts.
    const uint32_t hi = static_cast<uint32_t>(t >> 16);
    const uint32_t lo = static_cast<uint32_t>(t) << 16;
    // Swapping the halves moves the fast-changing low bits of the time to the top: 0x12345678
    // becomes 0x56781234.
    const uint32_t mixed = (hi | lo) ^ (static_cast<uint32_t>(ms) << 8);
    return static_cast<int>(mixed & 0x7fffffffu);
}

int ZRandom::set_seed(int seed)
{
    // Seed -1 becomes 0x7fffffff, the modulus, and ends as 2147483646, so the result can differ
    // from the argument.
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(seed) & 0x7fffffffu);
    if (s == 0) {
        s = find_clock_seed();
        // A clock reading that mixes to 0 would leave the generator stuck.
        if (s == 0)
            s = 1;
    }
    // The modulus itself is a fixed point of the recurrence (every draw
    // would return it); the largest proper state stands in for it.
    if (s == k_modulus)
        s = k_modulus - 1;
    state = s;
    byte_index = 3;
    return s;
}

ZRandom& ZRandom::inq_global()
{
    static ZRandom global(0);
    return global;
}

void ZRandom::draw()
{
    const int32_t hi = state / k_quotient;
    const int32_t lo = state % k_quotient;
    // Both products stay below 2^31, so nothing overflows. State 127773 gives hi 1, lo 0 and x =
    // -2836, corrected to 2147480811.
    int32_t x = k_multiplier * lo - k_remainder * hi;
    if (x <= 0)
        x += k_modulus;
    state = x;
}

int ZRandom::generate()
{
    draw();
    byte_index = 0;
    return state;
}

int ZRandom::get_rand8()
{
    if (byte_index >= 3) {
        draw();
        byte_index = 0;
    }
    const int result = (state >> (8 * byte_index)) & 0xff;
    ++byte_index;
    return result;
}

int ZRandom::get_rand16()
{
    draw();
    // The next get_rand8 returns bits 16-23 of this same draw, the bits not handed out here.
    byte_index = 2;
    return state & 0xffff;
}

uint32_t ZRandom::get_rand32()
{
    draw();
    const uint32_t s1 = static_cast<uint32_t>(state);
    draw();
    const uint32_t s2 = static_cast<uint32_t>(state);
    byte_index = 2;
    return (s1 << 16) | (s2 & 0xffffu);
}

double ZRandom::get_randf()
{
    draw();
    // Marks the draw as used up, so get_rand8 starts with a new one.
    byte_index = 3;
    return static_cast<double>(state - 1) / 2147483647.0;
}

double zgaussian()
{
    return zgaussian(ZRandom::inq_global());
}

double zgaussian(ZRandom& generator)
{
    // The spare is returned without drawing from the generator passed in.
    if (g_spare_valid) {
        g_spare_valid = false;
        return g_spare_deviate;
    }
    double u;
    double v;
    double r;
    do {
        u = 2.0 * generator.get_randf() - 1.0;
        v = 2.0 * generator.get_randf() - 1.0;
        // Keeps points inside the unit circle; r = 0 would break the logarithm and the division.
        r = u * u + v * v;
    } while (!(r > 0.0 && r < 1.0));
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    g_spare_deviate = u * f;
    g_spare_valid = true;
    return v * f;
}
