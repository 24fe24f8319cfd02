// ZWFile: the file output stream, writing through a 64 KiB block buffer.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZWStream.h"

// Opening failures throw ZFileException (open_write_failed); failed writes,
// seeks and syncs throw ZCrtErrorException with the file's location.
class ZWFile : public ZWStream
{
public:
    static constexpr int block_size = 65536;

    enum open_mode {
        create_mode = 0,   // create (replace: delete an existing file first)
        append_mode = 1,   // created when missing, every write at the end
        update_mode = 2    // the file must exist and is not truncated
    };

    ZWFile();
    ~ZWFile() override;

    ZWFile(const ZWFile&) = delete;
    ZWFile& operator=(const ZWFile&) = delete;

    // Mode 0 with replace: an existing file is made writable and deleted,
    // then created anew; mode 0 without replace: exclusive creation.
    bool open(const ZFileLocation& loc, int mode, bool replace);
    bool create_open(const ZFileLocation& loc);
    // Exclusive creation; false (the file left alone) when it cannot open.
    bool try_create_open(const ZFileLocation& loc);
    bool append_open(const ZFileLocation& loc);
    bool update_open(const ZFileLocation& loc);
    // Takes over an open descriptor, written from its current position and
    // closed with the stream; loc names it in errors. A negative descriptor
    // throws ZFileException (open_write_failed).
    bool adopt_open(int descriptor, const ZFileLocation& loc);

    bool write_data(const unsigned char* src, int n) override;
    // Writes the bytes straight to the file after any waiting bytes; a
    // failure throws only when report is true.
    bool write_block(const unsigned char* src, int n, bool report);
    // Writes the waiting bytes, then commits the file to storage.
    bool flush();
    // Writes the waiting bytes, then positions the file at offset from the
    // start, or from the current position when relative. Returns the new
    // position.
    long long seek(long long offset, bool relative = false);
    // Writes the waiting bytes and closes; failures throw when report is
    // true, else the result is false. Nothing happens when closed.
    bool close(bool report);
    bool is_open() const { return fd >= 0; }

    const ZFileLocation& inq_location() const { return location; }
    int inq_nwaiting() const { return nwaiting; }

    static bool write_file(const ZFileLocation& loc, const ZData& data);

private:
    // Writes all n bytes to the descriptor; false with errno on failure.
    bool write_all(const unsigned char* src, int n);
    void write_waiting_or_throw();
    [[noreturn]] void fail(int err);

    ZFileLocation location;
    ZData buffer;
    int nwaiting = 0;
    int fd = -1;
};
