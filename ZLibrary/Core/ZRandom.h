// ZRandom: the seedable Park-Miller minimal standard generator (multiplier
// 16807, modulus 2^31 - 1) computed with Schrage's method in 32-bit
// integers, so a seed gives the same sequence on every platform. Stored
// scrambled data depends on these exact sequences.
#pragma once

#include <cstdint>

class ZRandom
{
public:
    // A seed of 0 (after dropping bit 31) takes a clock-derived seed.
    explicit ZRandom(int seed);

    // Returns the seed in use.
    int set_seed(int seed);

    // The process-wide generator, seeded from the clock on first use. It is
    // not locked: only one thread at a time may draw from it.
    static ZRandom& inq_global();

    // One draw; returns the new state (1 to 2^31 - 2).
    int generate();
    // 0 to 255; one draw yields three bytes (bits 0-7, 8-15, 16-23).
    int get_rand8();
    // 0 to 65535: the low 16 bits of one draw.
    int get_rand16();
    // (s1 << 16) | (s2 & 0xFFFF) of two draws.
    uint32_t get_rand32();
    // [0, 1): (state - 1) / 2147483647.
    double get_randf();

    int inq_state() const { return state; }

    // The clock-derived seed used for a seed of 0.
    static int find_clock_seed();

private:
    void draw();

    int32_t state = 1;
    int32_t byte_index = 3;
};

// Standard normal deviates by Marsaglia's polar method. The spare deviate of
// each pair is shared by both forms and by all generators.
double zgaussian();
double zgaussian(ZRandom& generator);
