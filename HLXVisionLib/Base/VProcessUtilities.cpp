/*
 * Sets and reads OpenMP's thread counts, compares doubles for qsort, pauses on the console and
 * converts hexadecimal text and OpenCV type codes. The functions stand alone, apart from the two
 * comparators, which share one three-way comparison; the thread count itself lives in the OpenMP
 * runtime.
 */
#include "HLXVisionLib/Base/VProcessUtilities.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <omp.h>

#include <climits>
#include <cstdio>
#include <string>

namespace HLXVisionLib {

namespace {

int compare(double x, double y)
{
    if (x > y)
        return 1;
    if (x == y)
        return 0;
    return -1;
}

}  // namespace

int VCompareDoubles(const void* a, const void* b)
{
    return compare(*static_cast<const double*>(a), *static_cast<const double*>(b));
}

int VCompareDoubleIntPairs(const void* a, const void* b)
{
    return compare(static_cast<const VDoubleIntPair*>(a)->value, static_cast<const VDoubleIntPair*>(b)->value);
}

int VWaitForKeyStroke()
{
    std::puts("Press return to continue...");
    std::fflush(stdout);
    return std::getchar();
}

void VWait(int) {}

void VSetThreadNumber(unsigned int n)
{
    // OpenMP takes a positive int.
    if (n == 0 || n > static_cast<unsigned int>(INT_MAX)) {
        VWarn("VSetThreadNumber -- the number of threads must be positive, not %u\n", n);
        return;
    }
    omp_set_num_threads(static_cast<int>(n));
}

int VInqNoProcessors()
{
    return omp_get_num_procs();
}

int VInqMaxThreads()
{
    return omp_get_max_threads();
}

int VHexStringToInt(const VString& text)
{
    bool ok = false;
    const unsigned int v = text.to_q_string().toUInt(&ok, 16);
    // "FFFFFFFF" comes back as -1.
    return ok ? static_cast<int>(v) : 0;
}

VString VOpenCVTypeToString(int type)
{
    static const char* const depths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "User"};
    // The low three bits hold the depth, the bits above them the channel count less one: 16 has
    // depth 0 and 16 >> 3 = 2, so it reads "8UC3".
    const unsigned int channels = ((static_cast<unsigned int>(type) >> 3) + 1) & 0xFFu;
    return VString(std::string(depths[type & 7]) + "C" + std::to_string(channels));
}

}  // namespace HLXVisionLib
