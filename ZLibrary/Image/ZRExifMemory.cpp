/*
 * Serves a block of memory through the base stream's chunk interface. read_data hands out all
 * remaining bytes as one chunk without copying, and seek discards that chunk and moves next so
 * that the following read starts there.
 */
#include "ZLibrary/Image/ZRExifMemory.h"

// A null pointer or negative length becomes length 0, so the first read reports the end.
ZRExifMemory::ZRExifMemory(const unsigned char* bytes, int nbytes, long long origin)
    : bytes(bytes), nbytes(bytes != nullptr && nbytes > 0 ? nbytes : 0), origin(origin), next(0)
{
    set_index(0, origin, 0);
}

long long ZRExifMemory::seek(long long pos)
{
    if (!is_good())
        return -1;
    const long long rel = pos - origin;
    // With origin 100 and 50 bytes, position 120 gives next = 20, while 200 gives next = 50, the
    // end.
    next = rel < 0 || rel > nbytes ? nbytes : static_cast<int>(rel);
    set_buffer(nullptr, 0);
    set_index(0, pos, 0);
    return pos;
}

long long ZRExifMemory::inq_known_nbytes_left()
{
    long long left = nbytes - next;
    if (chunk != nullptr && index < chunk_len)
        left += chunk_len - index;
    return left;
}

ZUString ZRExifMemory::inq_location_desc(bool offset_form)
{
    ZUString text(L"memory");
    text += inq_offset_desc(offset_form);
    return text;
}

bool ZRExifMemory::read_data(const unsigned char** chunk_out, int* length)
{
    if (next >= nbytes) {
        *chunk_out = nullptr;
        *length = 0;
        return false;
    }
    *chunk_out = bytes + next;
    *length = nbytes - next;
    next = nbytes;
    return true;
}
