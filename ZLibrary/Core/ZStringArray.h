// ZStringArray: a fixed-size array of ZString without spare capacity; the
// only change of size is resize. Every element starts as the null string.
#pragma once

#include "ZLibrary/Core/ZString.h"

class ZStringArray
{
public:
    ZStringArray() = default;
    // n null strings; none when n is 0 or less.
    explicit ZStringArray(int n);
    ZStringArray(ZStringArray const& other);
    // The source is left with no elements.
    ZStringArray(ZStringArray&& other) noexcept;
    ~ZStringArray();

    ZStringArray& operator=(ZStringArray const& other);
    ZStringArray& operator=(ZStringArray&& other) noexcept;

    // i must lie in 0 to inq_no_elems() - 1 (not checked).
    ZString& operator[](int i) { return elems[i]; }
    ZString const& operator[](int i) const { return elems[i]; }

    int inq_no_elems() const { return count; }

    // n null strings receiving copies of the first min(n, count) elements;
    // returns n.
    int resize(int n);

    // Equal counts and equal elements (a null and an empty string are equal).
    bool operator==(ZStringArray const& other) const;
    bool operator!=(ZStringArray const& other) const { return !(*this == other); }

private:
    void release();

    int count = 0;
    ZString* elems = nullptr;
};
