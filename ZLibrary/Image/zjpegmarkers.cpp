/*
 * Splits an ICC profile into numbered APP2 markers when a JPEG is written and joins them again
 * when one is read; the libjpeg error exit and the XMP signature stand beside this.
 * read_icc_profile sees only what libjpeg kept in marker_list, so setup_read_icc_profile has to
 * run before the header is read. Both directions share a 14-byte chunk header: the identifier, a
 * sequence number counted from 1, and the number of chunks.
 */
#include "ZLibrary/Image/zjpegmarkers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "ZLibrary/Core/ZString.h"

namespace {

const unsigned char icc_identifier[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
const int icc_overhead = 14;            // identifier, sequence number, count
const unsigned int icc_max_chunk = 65519;  // 65533 marker bytes less the overhead
const char xmp_namespace[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters

bool is_icc_marker(const jpeg_saved_marker_ptr m)
{
    // The length test comes first, so that the comparison and the later reads of bytes 12 and 13
    // stay inside the marker.
    return m->marker == JPEG_APP0 + 2 && m->data_length >= unsigned(icc_overhead) &&
           std::memcmp(m->data, icc_identifier, sizeof(icc_identifier)) == 0;
}

}  // namespace

void jpeg_error_exit_handler(jpeg_common_struct* cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    buffer[0] = 0;
    (*cinfo->err->format_message)(cinfo, buffer);
    // libjpeg requires that error_exit does not return; the throw sees to that.
    throw ZString(buffer);
}

ZData get_jpg_xmp_prefix()
{
    // sizeof counts the terminating zero, which belongs to the signature.
    return ZData(reinterpret_cast<const unsigned char*>(xmp_namespace), int(sizeof(xmp_namespace)));
}

void write_icc_profile(jpeg_compress_struct* cinfo, const unsigned char* icc_data, unsigned int icc_length)
{
    if (!icc_data || icc_length == 0)
        return;
    // Division rounded up: 65520 bytes need 2 chunks, one of 65519 and one of 1.
    unsigned int count = (icc_length + icc_max_chunk - 1) / icc_max_chunk;
    if (count > 255)
        return;  // the sequence byte cannot number more chunks
    unsigned int sequence = 0;
    while (icc_length > 0) {
        unsigned int n = icc_length < icc_max_chunk ? icc_length : icc_max_chunk;
        ++sequence;
        // The length announced here must equal the bytes that follow: 12 + 1 + 1 + n.
        jpeg_write_m_header(cinfo, JPEG_APP0 + 2, n + icc_overhead);
        for (unsigned char b : icc_identifier)
            jpeg_write_m_byte(cinfo, b);
        jpeg_write_m_byte(cinfo, int(sequence));
        jpeg_write_m_byte(cinfo, int(count));
        for (unsigned int i = 0; i < n; ++i)
            jpeg_write_m_byte(cinfo, icc_data[i]);
        icc_data += n;
        icc_length -= n;
    }
}

void setup_read_icc_profile(jpeg_decompress_struct* cinfo)
{
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
}

bool read_icc_profile(jpeg_decompress_struct* cinfo, unsigned char** icc_data, unsigned int* icc_length)
{
    *icc_data = nullptr;
    *icc_length = 0;
    int count = 0;
    bool seen[256] = {false};
    unsigned int sizes[256] = {0};
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!is_icc_marker(m))
            continue;
        int seq = m->data[12];
        int n = m->data[13];
        if (count == 0)
            count = n;
        else if (n != count)
            return false;
        // Keeps seq within 1 to count, at most 255, so it can index the tables; a repeated number
        // is refused.
        if (seq == 0 || seq > count || seen[seq])
            return false;
        seen[seq] = true;
        sizes[seq] = m->data_length - icc_overhead;
    }
    if (count == 0)
        return false;
    unsigned long long total = 0;
    for (int s = 1; s <= count; ++s) {
        if (!seen[s])
            return false;
        total += sizes[s];
    }
    if (total == 0)
        return false;
    // Chunk sizes 100, 50 and 30 give offsets 0, 100 and 150, so the second pass can copy markers
    // in whatever order they come.
    unsigned long long offsets[256] = {0};
    for (int s = 2; s <= count; ++s)
        offsets[s] = offsets[s - 1] + sizes[s - 1];
    unsigned char* buf = static_cast<unsigned char*>(std::malloc(size_t(total)));
    if (!buf)
        return false;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!is_icc_marker(m))
            continue;
        int seq = m->data[12];
        std::memcpy(buf + offsets[seq], m->data + icc_overhead, sizes[seq]);
    }
    *icc_data = buf;
    *icc_length = unsigned(total);
    return true;
}
