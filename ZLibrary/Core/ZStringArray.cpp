#include "ZLibrary/Core/ZStringArray.h"

#include <cstddef>
#include <utility>

ZStringArray::ZStringArray(int n)
{
    if (n > 0) {
        elems = new ZString[static_cast<size_t>(n)];
        count = n;
    }
}

ZStringArray::ZStringArray(ZStringArray const& other)
{
    if (other.count > 0) {
        elems = new ZString[static_cast<size_t>(other.count)];
        count = other.count;
        for (int i = 0; i < count; ++i)
            elems[i] = other.elems[i];
    }
}

ZStringArray::ZStringArray(ZStringArray&& other) noexcept
    : count(other.count), elems(other.elems)
{
    other.count = 0;
    other.elems = nullptr;
}

ZStringArray::~ZStringArray()
{
    release();
}

void ZStringArray::release()
{
    // new[]/delete[] destroy the elements last to first.
    delete[] elems;
    elems = nullptr;
    count = 0;
}

ZStringArray& ZStringArray::operator=(ZStringArray const& other)
{
    if (this == &other)
        return *this;
    // Build the copy first so that a failed allocation leaves this array as
    // it was.
    ZStringArray copy(other);
    return *this = std::move(copy);
}

ZStringArray& ZStringArray::operator=(ZStringArray&& other) noexcept
{
    if (this != &other) {
        release();
        count = other.count;
        elems = other.elems;
        other.count = 0;
        other.elems = nullptr;
    }
    return *this;
}

int ZStringArray::resize(int n)
{
    ZString* fresh = n > 0 ? new ZString[static_cast<size_t>(n)] : nullptr;
    const int keep = n < count ? n : count;
    for (int i = 0; i < keep; ++i)
        fresh[i] = std::move(elems[i]);
    release();
    elems = fresh;
    count = n > 0 ? n : 0;
    return n;
}

bool ZStringArray::operator==(ZStringArray const& other) const
{
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!(elems[i] == other.elems[i]))
            return false;
    return true;
}
