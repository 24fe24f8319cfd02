/*
 * Fills a row with 0 to n - 1, shuffles it in place and hands out single entries, a run of them or
 * an int copy. The constructor, and randperm through it, leave the work to initialise; the inq
 * methods only read what it left.
 */
#include "HLXVisionLib/Base/VRandPerm.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <utility>

namespace HLXVisionLib {

VRandPerm::VRandPerm(unsigned int n)
{
    initialise(n);
}

void VRandPerm::initialise(unsigned int n)
{
    perm.create(1, n, 1);
    // Returns before n - 1 below could wrap round to the largest unsigned value.
    if (n == 0)
        return;
    double* p = perm.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        p[i] = i;
    // Durstenfeld's form of the Fisher-Yates shuffle: n - 1 draws, from the
    // top down, so a seeded thread repeats the permutation.
    for (unsigned int j = n - 1; j >= 1; --j) {
        // k may equal j, which leaves the entry where it is; without that choice the starting
        // order could never come out.
        const int k = VRandInt(0, static_cast<int>(j));
        std::swap(p[j], p[k]);
    }
}

unsigned int VRandPerm::inq(unsigned int i) const
{
    if (i >= perm.inq_no_elements()) {
        VWarn("VRandPerm::inq -- index out of range");
        return 0;
    }
    return static_cast<unsigned int>(perm.inq_data_ptr()[i]);
}

VArray VRandPerm::inq(unsigned int s, unsigned int f) const
{
    const unsigned int n = perm.inq_no_elements();
    if (s > f || f >= n || s >= n) {
        VWarn("VRandPerm::inq(s,f) -- indices not valid");
        return VArray();
    }
    return VArray(perm.inq_data_ptr() + s, 1, f - s + 1);
}

VArrayInt VRandPerm::randperm(int n)
{
    if (n < 0) {
        VWarn("VRandPerm::randperm -- the size %d is negative\n", n);
        return VArrayInt();
    }
    const VRandPerm p(static_cast<unsigned int>(n));
    VArrayInt out(1, static_cast<unsigned int>(n));
    const double* src = p.perm.inq_data_ptr();
    for (int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = static_cast<int>(src[i]);
    return out;
}

}  // namespace HLXVisionLib
