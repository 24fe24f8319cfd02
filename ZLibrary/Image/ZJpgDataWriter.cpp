/*
 * Encodes a pixel map as JPEG bytes in memory with libjpeg, one row at a time. Only the quality is
 * kept between calls; the encoder's state is local to compress. A libjpeg error is thrown as a
 * ZUString, caught in compress and turned into a warning and a false result.
 */
#include "ZLibrary/Image/ZJpgDataWriter.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/JpgMemory.h"
#include "ZLibrary/Image/ZPixelMap.h"

namespace {

void data_writer_error_exit(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    buffer[0] = 0;
    (*cinfo->err->format_message)(cinfo, buffer);
    throw ZUString(buffer);
}

}  // namespace

ZJpgDataWriter::ZJpgDataWriter(int q) : quality(q) {}

bool ZJpgDataWriter::compress(const ZPixelMap* map, ZData* out)
{
    if (!map || !out) {
        ZProgramErrorOutput::do_warn(ZUString("no pixel map or no output"), "ZJpgDataWriter", 200);
        return false;
    }
    JpgMemory memory;
    jpeg_compress_struct cinfo;
    // With zeroed fields, jpeg_destroy_compress in the catch clause finds nothing to release if
    // jpeg_create_compress itself failed.
    std::memset(&cinfo, 0, sizeof(cinfo));
    jpeg_error_mgr jerr;
    std::memset(&jerr, 0, sizeof(jerr));
    jpeg_std_error(&jerr);
    jerr.error_exit = data_writer_error_exit;
    cinfo.err = &jerr;

    const bool colour = map->inq_colour();
    const int w = map->inq_width();
    const int h = map->inq_height();
    int row_len = map->inq_bytes_per_row();
    if (row_len < 1)
        row_len = 1;
    unsigned char* row = new unsigned char[size_t(row_len)];
    std::memset(row, 0, size_t(row_len));

    bool ok = true;
    try {
        jpeg_create_compress(&cinfo);
        if (!memory.init_save(&cinfo))
            throw ZUString("init_save() failed");
        // A negative size would become a huge unsigned number; as 0 it makes jpeg_start_compress
        // report an empty image, so compress gives false.
        cinfo.image_width = JDIMENSION(w > 0 ? w : 0);
        cinfo.image_height = JDIMENSION(h > 0 ? h : 0);
        cinfo.input_components = colour ? 3 : 1;
        cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        // Has to follow jpeg_set_defaults, which sets a quality of its own.
        jpeg_set_quality(&cinfo, quality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // JPEG wants the top line first and the map is bottom-up: with h 3 the rows go out as
            // 2, 1, 0.
            int y = h - 1 - int(cinfo.next_scanline);
            const unsigned char* src = map->inq_row(y);
            JSAMPROW rows[1];
            if (colour) {
                for (int x = 0; x < w; ++x) {
                    // Blue, green, red, alpha becomes red, green, blue; the alpha byte is dropped.
                    row[3 * x] = src[4 * x + 2];
                    row[3 * x + 1] = src[4 * x + 1];
                    row[3 * x + 2] = src[4 * x];
                }
                rows[0] = row;
            } else {
                // libjpeg takes non-const rows but only reads them here, so grey rows need no
                // copy.
                rows[0] = const_cast<unsigned char*>(src);
            }
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // Fetched only after jpeg_finish_compress, which writes the last data and the end marker.
        memory.get_data(out);
    } catch (const ZUString& message) {
        ZProgramErrorOutput::do_warn(message, "ZJpgDataWriter", 222);
        jpeg_destroy_compress(&cinfo);
        ok = false;
    }
    delete[] row;
    return ok;
}

ZData* ZJpgDataWriter::compress(const ZPixelMap* map)
{
    ZData* out = new ZData;
    if (!compress(map, out)) {
        delete out;
        return nullptr;
    }
    return out;
}
