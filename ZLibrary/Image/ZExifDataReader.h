// ZExifDataReader: reads the EXIF data of a TIFF file, or of a JPEG file
// from its APP1 segments.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifData.h"

#include <memory>

class ZRStream;

class ZExifDataReader
{
public:
    // Code of the "ZEXIF" exception for unreadable JPEG structure or EXIF.
    static const int s_error_jpeg_exif = 2;

    ZExifDataReader();

    // True when EXIF was read. File errors and "ZEXIF" code 2 (a JPEG that
    // ends while scanning, a segment length that cannot be read, an EXIF
    // block that cannot be parsed) are thrown.
    bool read(const ZFileLocation& location);
    // The same on a seekable stream at position 0.
    bool read(ZRStream& stream);
    // read, with any ZException giving false.
    bool read_ignore_errors(const ZFileLocation& location);
    // Never empty: without (readable) EXIF, an empty or partly filled
    // structure whose queries give 0 or empty.
    static std::shared_ptr<ZExifData> read_exif_data(const ZFileLocation& location);

    // Scans the JPEG markers after the start-of-image for an EXIF APP1
    // segment; false when the scan reaches the image data first.
    bool read_jpeg_exif_data(ZRStream& stream);
    // At an APP1 marker: true when the segment held EXIF and it was read;
    // false (the stream past the segment) for any other APP1 content.
    bool read_jpeg_app1_segment(ZRStream& stream);
    // Skips to the next marker and stores its code; false at the end.
    static bool next_jpeg_marker(ZRStream& stream, unsigned char* code);

    const std::shared_ptr<ZExifData>& inq_exif_data() const { return exif_data; }

    std::shared_ptr<ZExifData> exif_data;
};
