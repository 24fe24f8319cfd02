// Character-array algorithms shared by the byte string ZString and the wide
// string ZUString, which mirror each other on char and wchar_t. Arrays are
// NUL-terminated and allocated with new[]; every function that returns an
// array hands its ownership to the caller.
#pragma once

#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ztext {

template <class C>
using traits = std::char_traits<C>;

template <class C>
inline int length(const C* s)
{
    return s ? static_cast<int>(traits<C>::length(s)) : 0;
}

// An array for len characters and the terminating NUL; contents undefined.
template <class C>
inline C* new_array(int len)
{
    C* a = new C[size_t(len) + 1];
    a[len] = 0;
    return a;
}

template <class C>
inline C* copy_of(const C* s, int len)
{
    C* a = new_array<C>(len);
    if (len > 0)
        traits<C>::copy(a, s, size_t(len));
    return a;
}

template <class C>
inline C* concat(const C* a, int la, const C* b, int lb)
{
    C* r = new_array<C>(la + lb);
    if (la > 0)
        traits<C>::copy(r, a, size_t(la));
    if (lb > 0)
        traits<C>::copy(r + la, b, size_t(lb));
    return r;
}

// Slice rule of substr and the slicing constructors: sets *from and *n, or
// returns false for a null result. A negative start counts from the end; a
// negative count takes everything from the start on.
inline bool slice(int len, int start, int count, int* from, int* n)
{
    const bool counted = count >= 0;
    if (start < 0) {
        start += len;
        if (start < 0) {
            // The part before the beginning is taken off the count; a
            // counted slice that lies wholly before it is empty.
            count += start;
            start = 0;
            if (counted && count < 0)
                return false;
        }
    }
    if (count >= 0) {
        if (start >= len)
            return false;
        int c = count;
        if (c > len - start)
            c = len - start;
        if (c <= 0)
            return false;
        *from = start;
        *n = c;
        return true;
    }
    if (start >= len)
        return false;
    *from = start;
    *n = len - start;
    return true;
}

// Every occurrence of find (fl > 0 characters) in text replaced by rep.
// The new array, or null when the result is empty.
template <class C>
inline C* replace_all(const C* text, int len, const C* find, int fl, const C* rep, int rl)
{
    long long matches = 0;
    for (int i = 0; i + fl <= len;) {
        if (traits<C>::compare(text + i, find, size_t(fl)) == 0) {
            ++matches;
            i += fl;
        } else {
            ++i;
        }
    }
    const long long newlen = len + matches * (rl - fl);
    if (newlen <= 0)
        return nullptr;
    C* a = new_array<C>(int(newlen));
    int o = 0;
    for (int i = 0; i < len;) {
        if (i + fl <= len && traits<C>::compare(text + i, find, size_t(fl)) == 0) {
            if (rl)
                traits<C>::copy(a + o, rep, size_t(rl));
            o += rl;
            i += fl;
        } else {
            a[o++] = text[i++];
        }
    }
    return a;
}

// The first n characters (delete_right), or null to leave the text as it is.
template <class C>
inline C* keep_left(const C* text, int len, int n, const char* source, int line)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", source, line);
        n = 0;
    }
    return copy_of(text, std::min(n, len));
}

// The last n characters (delete_left), or null to leave the text as it is.
template <class C>
inline C* keep_right(const C* text, int len, int n, const char* source, int line)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn("Negative count", source, line);
        n = 0;
    }
    if (len < n)
        return nullptr;
    return copy_of(text + (len - n), n);
}

// count characters from start (delete_ends), or null to leave the text as it is.
template <class C>
inline C* keep_middle(const C* text, int len, int start, int count, const char* source, int line)
{
    if (start < 0 || count < 0) {
        ZProgramErrorOutput::do_warn("Negative start or count", source, line);
        return nullptr;
    }
    if ((long long)start + count > len)
        return nullptr;
    return copy_of(text + start, count);
}

// Position of c at or after start, or -1.
template <class C>
inline int find_char(const C* text, int len, C c, int start, const char* source, int line)
{
    if (!text || start >= len)
        return -1;
    if (start < 0) {
        ZProgramErrorOutput::do_warn("Negative start", source, line);
        start = 0;
    }
    for (int i = start; i < len; ++i)
        if (text[i] == c)
            return i;
    return -1;
}

template <class C>
inline int rfind_char(const C* text, int len, C c)
{
    for (int i = len - 1; i >= 0; --i)
        if (text[i] == c)
            return i;
    return -1;
}

// Position of the text t at or after start (start itself for an empty t), or -1.
template <class C>
inline int find_text(const C* text, int len, const C* t, int start, const char* source, int line)
{
    if (!text || start >= len)
        return -1;
    if (start < 0) {
        ZProgramErrorOutput::do_warn("Negative start", source, line);
        start = 0;
    }
    const int tl = length(t);
    if (tl == 0)
        return start;
    const C* end = text + len;
    const C* p = std::search(text + start, end, t, t + tl);
    return p == end ? -1 : int(p - text);
}

}  // namespace ztext
