// Process-level helpers of the vision library: qsort comparators for
// doubles, the OpenMP thread settings, a console pause, hexadecimal parsing
// and the readable name of an OpenCV matrix type.
#pragma once

#include "HLXVisionLib/Base/VString.h"

namespace HLXVisionLib {

// 1 when *a > *b, 0 when equal, -1 otherwise (a NaN on either side too).
int VCompareDoubles(const void* a, const void* b);
// The same on the first member of two {double, int} records.
int VCompareDoubleIntPairs(const void* a, const void* b);

// The record VCompareDoubleIntPairs compares.
struct VDoubleIntPair
{
    double value;
    int index;
};

// Writes "Press return to continue..." and returns the next character of
// standard input (EOF when there is none).
int VWaitForKeyStroke();
// Returns at once.
void VWait(int);

// The threads of later OpenMP parallel regions on this thread; 0 or more
// than the int range warns and changes nothing.
void VSetThreadNumber(unsigned int n);
int VInqNoProcessors();
// The most threads a parallel region started now would use.
int VInqMaxThreads();

// The text as an unsigned hexadecimal number; 0 when it is none or does not
// fit in 32 bits. Values above the int range come back as their 32-bit
// pattern.
int VHexStringToInt(const VString& text);
// "8UC3" and the like: the depth and "C" with the channel count.
VString VOpenCVTypeToString(int type);

}  // namespace HLXVisionLib
