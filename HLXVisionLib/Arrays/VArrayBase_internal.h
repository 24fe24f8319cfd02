// Element conversion and type dispatch shared by the array sources.
#pragma once

#include "HLXVisionLib/Arrays/VArrayBase.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace HLXVisionLib {
namespace array_detail {

// Asks the system to back a freshly allocated element buffer of the given
// size with large pages where it can: a picture-sized array then takes a
// few hundred page faults on its first writes instead of tens of
// thousands. Buffers below a few megabytes and systems without the
// facility are left as they are; the contents are not touched.
void advise_large_buffer(void* buffer, size_t bytes);

// A real number stored into a 32-bit integer: truncated toward zero, NaN as
// 0, values beyond the int range saturated (the stored bits are then those
// of INT_MIN or INT_MAX).
template <typename R>
inline int trunc_to_int(R v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<R>(2147483647.0))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<R>(-2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The element conversion: a value of type From stored into type To.
// Into bytes nothing is clamped: the low eight bits of the (saturated,
// truncated) integer are kept, so 300.7 gives 44 and -1.0 gives 255.
template <typename To, typename From>
inline To convert_element(From v)
{
    if constexpr (std::is_same<To, From>::value) {
        return v;
    } else if constexpr (std::is_floating_point<To>::value) {
        return static_cast<To>(v);
    } else if constexpr (std::is_same<To, int>::value) {
        if constexpr (std::is_floating_point<From>::value)
            return trunc_to_int(v);
        else
            return static_cast<int>(v);
    } else {
        static_assert(std::is_same<To, unsigned char>::value, "element types: double, float, int, unsigned char");
        if constexpr (std::is_floating_point<From>::value)
            return static_cast<unsigned char>(static_cast<uint32_t>(trunc_to_int(v)) & 0xffu);
        else
            return static_cast<unsigned char>(static_cast<uint32_t>(v) & 0xffu);
    }
}

// Calls f with the typed element buffer of the array; false (f not called)
// for a type code outside the four.
template <typename F>
inline bool with_elements(VArrayBase& a, F&& f)
{
    switch (a.inq_type()) {
    case 'd': f(static_cast<double*>(a.inq_void_ptr())); return true;
    case 'f': f(static_cast<float*>(a.inq_void_ptr())); return true;
    case 'i': f(static_cast<int*>(a.inq_void_ptr())); return true;
    case 'c': f(static_cast<unsigned char*>(a.inq_void_ptr())); return true;
    default: return false;
    }
}

template <typename F>
inline bool with_elements(const VArrayBase& a, F&& f)
{
    switch (a.inq_type()) {
    case 'd': f(static_cast<const double*>(a.inq_void_ptr())); return true;
    case 'f': f(static_cast<const float*>(a.inq_void_ptr())); return true;
    case 'i': f(static_cast<const int*>(a.inq_void_ptr())); return true;
    case 'c': f(static_cast<const unsigned char*>(a.inq_void_ptr())); return true;
    default: return false;
    }
}

// Both arrays' buffers; false when either type code is unknown.
template <typename F>
inline bool with_element_pair(VArrayBase& a, const VArrayBase& b, F&& f)
{
    bool done = false;
    with_elements(a, [&](auto* pa) { done = with_elements(b, [&](const auto* pb) { f(pa, pb); }); });
    return done;
}

template <typename T>
using element_t = std::remove_cv_t<std::remove_pointer_t<T>>;

}  // namespace array_detail
}  // namespace HLXVisionLib
