// VRandPerm: a random ordering of the integers 0 .. n-1, held as a 1 x n
// double array. The first k entries are a random subset of k distinct
// indices. The shuffle draws from the calling thread's generator (VRandInt),
// so a thread seeded with VSRand(seed) builds the same permutations on every
// run.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"

namespace HLXVisionLib {

class VRandPerm
{
public:
    VRandPerm() = default;
    explicit VRandPerm(unsigned int n);

    // A fresh permutation of 0 .. n-1 in place of the held one.
    void initialise(unsigned int n);

    // Entry i; out of range warns and gives 0.
    unsigned int inq(unsigned int i) const;
    // Entries s .. f inclusive as a 1 x (f - s + 1) array; s <= f < n, else
    // a warning and an empty array.
    VArray inq(unsigned int s, unsigned int f) const;
    VArray inq() const { return perm; }
    unsigned int inq_size() const { return perm.inq_no_elements(); }

    // A fresh permutation of 0 .. n-1 as a 1 x n int array; a negative n
    // warns and gives an empty array.
    static VArrayInt randperm(int n);

private:
    VArray perm;
};

}  // namespace HLXVisionLib
