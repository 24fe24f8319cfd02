// ZRExifMemory: a seekable read stream over caller-owned bytes, used to
// parse a TIFF structure held in memory (an EXIF block of a JPEG file).
// Positions count from an origin, so that they can be those of the file
// the bytes came from; a seek outside the bytes leaves nothing to read.
#pragma once

#include "ZLibrary/Core/ZRStream.h"

class ZRExifMemory : public ZRStream
{
public:
    // The bytes must outlive the stream; the first one is at position origin.
    ZRExifMemory(const unsigned char* bytes, int nbytes, long long origin = 0);
    ~ZRExifMemory() override = default;

    // Moves to position pos; in a failed state nothing changes and -1 is
    // returned.
    long long seek(long long pos) override;
    long long inq_known_nbytes_left() override;
    ZUString inq_location_desc(bool offset_form) override;

protected:
    bool read_data(const unsigned char** chunk, int* length) override;

private:
    const unsigned char* bytes;
    int nbytes;
    long long origin;
    int next;  // index of the next byte to hand out
};
