/*
 * Finds EXIF data in a stream and parses it into the shared exif_data structure. A stream with a
 * TIFF header is parsed in place. One that starts with FF D8 goes to read_jpeg_exif_data, which
 * walks the markers with next_jpeg_marker and hands APP1 segments to read_jpeg_app1_segment.
 * Broken JPEG structure leaves through fail_jpeg as an exception, while a false result means that
 * no EXIF was found.
 */
#include "ZLibrary/Image/ZExifDataReader.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Image/ZRExifMemory.h"

#include <cstring>

namespace {

[[noreturn]] void fail_jpeg()
{
    throw ZException("ZEXIF", ZExifDataReader::s_error_jpeg_exif);
}

}  // namespace

ZExifDataReader::ZExifDataReader() {}

bool ZExifDataReader::read(const ZFileLocation& location)
{
    // A fresh structure per location keeps tags of an earlier file out of the result; the stream
    // overload fills an existing one.
    exif_data = std::make_shared<ZExifData>();
    ZRFile file;
    file.open(location);
    return read(file);
}

bool ZExifDataReader::read(ZRStream& stream)
{
    if (!exif_data)
        exif_data = std::make_shared<ZExifData>();
    unsigned char first_two[2] = {0, 0};
    if (exif_data->read_header(stream, first_two))
        return exif_data->read_ifds(stream);
    if (first_two[0] == 0xFF && first_two[1] == 0xD8)
        return read_jpeg_exif_data(stream);
    return false;
}

bool ZExifDataReader::read_ignore_errors(const ZFileLocation& location)
{
    try {
        return read(location);
    } catch (const ZException&) {
        return false;
    }
}

std::shared_ptr<ZExifData> ZExifDataReader::read_exif_data(const ZFileLocation& location)
{
    // The result of read is dropped on purpose: whatever was parsed before a failure stays in
    // reader.exif_data and is handed out.
    ZExifDataReader reader;
    try {
        reader.read(location);
    } catch (const ZException&) {
    }
    if (!reader.exif_data)
        reader.exif_data = std::make_shared<ZExifData>();
    return reader.exif_data;
}

bool ZExifDataReader::next_jpeg_marker(ZRStream& stream, unsigned char* code)
{
    unsigned char b = 0;
    for (;;) {
        do {
            if (!stream.get(&b))
                return false;
        } while (b != 0xFF);
        do {
            if (!stream.get(&b))
                return false;
        } while (b == 0xFF);
        // FF 00 is a stuffed data byte, not a marker, so the search goes on. The bytes 12 FF FF E1
        // give code E1, the repeated FF being fill.
        if (b != 0x00) {
            *code = b;
            return true;
        }
    }
}

bool ZExifDataReader::read_jpeg_exif_data(ZRStream& stream)
{
    for (;;) {
        unsigned char code = 0;
        if (!next_jpeg_marker(stream, &code))
            fail_jpeg();
        // These markers stand alone without a length field; reading one would take the next
        // marker's bytes for a length.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD9))
            continue;
        if (code == 0xE1) {
            // Every APP1 segment is looked at: an XMP packet may come first.
            if (read_jpeg_app1_segment(stream))
                return true;
            continue;
        }
        const bool skipped = (code >= 0xC0 && code <= 0xCF) || (code >= 0xDB && code <= 0xDD) || code == 0xE0
                             || (code >= 0xE2 && code <= 0xEF) || code == 0xFE;
        // Start of scan (DA) is not in the list, so the search ends here before the compressed
        // image data.
        if (!skipped)
            return false;
        const long long at = stream.inq_offset();
        unsigned short length = 0;
        // The length counts its own two bytes, so it is at least 2.
        if (!stream.get(&length) || length < 2)
            fail_jpeg();
        // The length is counted from its own first byte: a field at 100 holding 16 puts the next
        // marker at 116.
        stream.seek(at + length);
        if (!stream.is_good())
            fail_jpeg();
    }
}

bool ZExifDataReader::read_jpeg_app1_segment(ZRStream& stream)
{
    if (!exif_data)
        exif_data = std::make_shared<ZExifData>();
    unsigned short length = 0;
    if (!stream.get(&length) || length < 2)
        fail_jpeg();
    const long long payload_at = stream.inq_offset();
    ZData payload(length - 2);
    if (payload.inq_nbytes() > 0 && !stream.get(&payload))
        fail_jpeg();
    static const unsigned char exif_id[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload.inq_nbytes() < 6 || std::memcmp(payload.inq_data(), exif_id, 6) != 0)
        return false;
    // The TIFF structure is parsed inside the segment only: offsets that
    // point past it are an error, not a read of the following image data.
    ZRExifMemory tiff(payload.inq_data() + 6, payload.inq_nbytes() - 6, payload_at + 6);
    unsigned char first_two[2] = {0, 0};
    if (!exif_data->read_header(tiff, first_two) || !exif_data->read_ifds(tiff))
        fail_jpeg();
    return true;
}
