// ZRMemory: a read stream over a list of caller-owned byte buffers, read in
// order. The buffers must outlive the stream; it never copies or frees them.
#pragma once

#include "ZLibrary/Core/ZDataList.h"
#include "ZLibrary/Core/ZRStream.h"

class ZRMemoryPos;

class ZRMemory : public ZRStream
{
public:
    ZRMemory();
    explicit ZRMemory(const ZData& data);
    explicit ZRMemory(const ZData* data);
    ~ZRMemory() override;

    // Appends a chunk and sets the cursor back to the first chunk: add every
    // chunk before reading starts.
    void add_data(const ZData* data);
    void add_data(const ZData& data) { add_data(&data); }

    // Rest of the current chunk plus every chunk after the cursor.
    int inq_nbytes_left() const;
    bool inq_has_nbytes(int n) const;
    long long inq_known_nbytes_left() override { return inq_nbytes_left(); }
    // Replaces the content of *data by all unread bytes and leaves the stream
    // at its end. In a failed state *data is emptied and nothing is consumed.
    void extract_data(ZData* data);

    using ZRStream::seek;
    // Restores a snapshot of this stream; a snapshot of another stream is
    // ignored. The state is not changed.
    void seek(const ZRMemoryPos& pos);

    // "memory" followed by the offset description.
    ZUString inq_location_desc(bool offset_form) override;

protected:
    bool read_data(const unsigned char** chunk, int* length) override;

private:
    friend class ZRMemoryPos;

    ZDataList chunks;
    ZDataList::iterator cursor;
};
