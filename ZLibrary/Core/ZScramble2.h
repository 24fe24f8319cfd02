// ZScramble2: the seeded keystream of scrambled object-stream packets. Each
// byte is XORed with the generator's next 8-bit output, so the same call on
// a scrambler seeded alike undoes it. Not a cryptographic protection.
#pragma once

#include "ZLibrary/Core/ZRandom.h"

class ZData;

class ZScramble2
{
public:
    // A seed of 0 is replaced by a clock-derived one (see ZRandom).
    explicit ZScramble2(int seed);

    // Reseeds and restarts the keystream; returns the seed in use.
    int set_seed(int seed);
    // The seed in use: what a stream writes so that a reader can
    // rebuild the same keystream.
    int inq_seed() const { return seed; }

    // In place; the keystream continues across calls.
    void scramble(ZData* data);
    void scramble(unsigned char* bytes, int n);

private:
    ZRandom generator;
    int seed;
};
