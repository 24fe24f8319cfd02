/*
 * Serves several buffers as one continuous stream. The cursor names the next buffer to load, while
 * the base class tracks the one being read, so what is left is the rest of that chunk plus the
 * buffers from the cursor on. Snapshots save both parts, and seek() puts them back.
 */
#include "ZLibrary/Core/ZRMemory.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemoryPos.h"

#include <climits>

ZRMemory::ZRMemory() : cursor(chunks.begin()) {}

ZRMemory::ZRMemory(const ZData& data) : ZRMemory()
{
    add_data(&data);
}

ZRMemory::ZRMemory(const ZData* data) : ZRMemory()
{
    add_data(data);
}

ZRMemory::~ZRMemory() = default;

void ZRMemory::add_data(const ZData* data)
{
    if (data != nullptr)
        chunks.push_back(data);
    cursor = chunks.begin();
}

bool ZRMemory::read_data(const unsigned char** c, int* length)
{
    // Null and empty buffers are passed over, so a false return means that no data is left.
    while (cursor != chunks.end()) {
        const ZData* d = *cursor;
        ++cursor;
        if (d != nullptr && d->inq_nbytes() > 0 && d->inq_data() != nullptr) {
            *c = d->inq_data();
            *length = d->inq_nbytes();
            return true;
        }
    }
    *c = nullptr;
    *length = 0;
    return false;
}

int ZRMemory::inq_nbytes_left() const
{
    // Summed in 64 bits and capped at INT_MAX; the loop stops once the total is beyond that.
    long long n = chunk != nullptr ? chunk_len - index : 0;
    for (ZDataList::iterator it = cursor; it != chunks.end() && n <= INT_MAX; ++it)
        if (*it != nullptr)
            n += (*it)->inq_nbytes();
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

bool ZRMemory::inq_has_nbytes(int n) const
{
    // Stops adding as soon as n bytes are found, and is true for an n of 0 or less.
    long long have = chunk != nullptr ? chunk_len - index : 0;
    for (ZDataList::iterator it = cursor; it != chunks.end() && have < n; ++it)
        if (*it != nullptr)
            have += (*it)->inq_nbytes();
    return have >= n;
}

void ZRMemory::extract_data(ZData* data)
{
    if (data == nullptr)
        return;
    data->empty_data();
    if (state != rstreamerr_none)
        return;
    if (chunk != nullptr && index < chunk_len) {
        // The loaded chunk lies before the cursor, so its unread rest has to be taken first to
        // keep the byte order.
        const int take = chunk_len - index;
        data->append(chunk + index, take);
        index += take;
        offset += take;
    }
    for (; cursor != chunks.end(); ++cursor) {
        const ZData* d = *cursor;
        if (d != nullptr && d->inq_nbytes() > 0) {
            data->append(*d);
            offset += d->inq_nbytes();
        }
    }
}

void ZRMemory::seek(const ZRMemoryPos& pos)
{
    if (pos.stream != this)
        return;
    // Assigned directly, because set_buffer() and set_index() do nothing once the state has
    // failed.
    cursor = pos.cursor;
    chunk = pos.chunk;
    chunk_len = pos.chunk_len;
    index = pos.index;
    offset = pos.offset;
    line = pos.line;
}

ZUString ZRMemory::inq_location_desc(bool offset_form)
{
    return ZUString("memory") + inq_offset_desc(offset_form);
}
