// Range check for the integer vectors' sub-vector constructors.
#pragma once

#include <algorithm>

namespace zsubvector {

// Number of elements to copy for a sub-vector of count elements from start
// out of size; a negative count means "to the end". A negative start warns
// (at line_before) and gives 0; a count past the end warns (at line_past)
// and is cut to what is left. warn(text, line) reports through the caller's
// own source name.
template <typename Warn>
int clamp_count(int size, int start, int count, Warn warn, int line_before, int line_past)
{
    if (start < 0) {
        warn("Sub-vector starts before the first element.", line_before);
        return 0;
    }
    int rest = std::max(0, size - start);
    if (count < 0) {
        count = rest;
    } else if (count > rest) {
        warn("Sub-vector reaches past the end of the source.", line_past);
        count = rest;
    }
    return count;
}

}  // namespace zsubvector
