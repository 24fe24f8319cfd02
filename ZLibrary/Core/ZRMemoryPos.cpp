/*
 * Captures where a memory stream stands and can move that copy forward without touching the
 * stream. Moving walks the stream's own buffer list, so the stream must still exist at that time.
 */
#include "ZLibrary/Core/ZRMemoryPos.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"

ZRMemoryPos::ZRMemoryPos(const ZRMemory& s)
    : stream(&s), cursor(s.cursor), chunk(s.chunk), chunk_len(s.chunk_len), index(s.index), offset(s.offset),
      line(s.line)
{
}

ZRMemoryPos& ZRMemoryPos::operator+=(int n)
{
    if (n < 0) {
        ZProgramErrorOutput::do_warn(ZUString("Negative move of a memory position."), "ZRMemoryPos", 17);
        return *this;
    }
    while (n > 0) {
        const int avail = chunk != nullptr ? chunk_len - index : 0;
        // A move that ends exactly at the chunk's end stays in this chunk, with index equal to
        // chunk_len; the next chunk is taken only for further bytes.
        if (n <= avail) {
            index += n;
            offset += n;
            return *this;
        }
        index += avail;
        offset += avail;
        // With 3 bytes left and n = 10, 7 remain for the next chunk; if that one has 20 bytes,
        // index ends at 7.
        n -= avail;
        // Next non-empty chunk, as the stream would load it.
        bool found = false;
        while (cursor != stream->chunks.end()) {
            const ZData* d = *cursor;
            ++cursor;
            if (d != nullptr && d->inq_nbytes() > 0 && d->inq_data() != nullptr) {
                chunk = d->inq_data();
                chunk_len = d->inq_nbytes();
                index = 0;
                found = true;
                break;
            }
        }
        // The position stays at the end of the last data, and offset has grown only by bytes that
        // exist.
        if (!found) {
            ZProgramErrorOutput::do_warn(ZUString("Memory position moved past the end of the data."),
                                         "ZRMemoryPos", 44);
            return *this;
        }
    }
    return *this;
}

bool ZRMemoryPos::operator==(const ZRMemoryPos& o) const
{
    return cursor == o.cursor && index == o.index;
}
