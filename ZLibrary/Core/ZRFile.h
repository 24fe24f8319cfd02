// ZRFile: the file input stream, reading through a 64 KiB block buffer.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZUString.h"

// Operating-system failures (open, read, seek, close) throw
// ZCrtErrorException with the file's location; malformed or missing data is
// reported through the stream state as for every ZRStream.
class ZRFile : public ZRStream
{
public:
    static constexpr int block_size = 65536;

    ZRFile();
    // Opens loc at once (throws as open does).
    explicit ZRFile(const ZFileLocation& loc);
    ~ZRFile() override;

    ZRFile(const ZRFile&) = delete;
    ZRFile& operator=(const ZRFile&) = delete;

    // Opens the file read-only; returns true or throws ZCrtErrorException.
    bool open(const ZFileLocation& loc);
    // Closes the descriptor (nothing when closed); failure throws.
    void close();
    bool is_open() const { return fd >= 0; }

    // Sets the file position absolutely and restarts the chunk bookkeeping
    // at offset pos; a failed stream state stays failed.
    long long seek(long long pos) override;
    ZUString inq_location_desc(bool offset_form) override;
    // Bytes between the read position and the end of a regular file; -1
    // when that cannot be told (closed, or not a regular file).
    long long inq_known_nbytes_left() override;
    const ZFileLocation& inq_location() const { return location; }

    // Reads the whole file into *data.
    static bool read_file(const ZFileLocation& loc, ZData* data);

protected:
    bool read_data(const unsigned char** chunk, int* length) override;

private:
    ZFileLocation location;
    ZData buffer;
    int fd = -1;
};
