/*
 * Decodes a JPEG held in memory with libjpeg in two steps: set_jpg_buffer reads the header, then a
 * decompress call produces the pixels. The libjpeg objects and the byte store are made anew for
 * each buffer. Errors inside libjpeg travel as a thrown ZUString, which is caught here and
 * reported as false or null. A second decode needs set_jpg_buffer again.
 */
#include "ZLibrary/Image/ZJpgDataReader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/JpgMemory.h"
#include "ZLibrary/Image/ZPixelMap.h"

namespace {

// libjpeg requires that this handler does not return, so it throws; the catch clauses below expect
// exactly this type.
void data_reader_error_exit(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    buffer[0] = 0;
    (*cinfo->err->format_message)(cinfo, buffer);
    throw ZUString(buffer);
}

// Returns to libjpeg, so decoding goes on after a warning; the library's default handler would
// print to stderr.
void data_reader_output_message(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    buffer[0] = 0;
    (*cinfo->err->format_message)(cinfo, buffer);
    ZProgramErrorOutput::do_warn(ZUString(buffer), "ZJpgDataReader", 74);
}

}  // namespace

// The pointers start null because set_jpg_buffer begins with close, which tests and deletes them.
// The result is dropped: a failed load shows as width 0.
ZJpgDataReader::ZJpgDataReader(const ZData& data)
    : memory(nullptr), cinfo(nullptr), jerr(nullptr), width(0), height(0), colour(false)
{
    set_jpg_buffer(data.inq_data(), data.inq_nbytes());
}

ZJpgDataReader::~ZJpgDataReader()
{
    close();
}

bool ZJpgDataReader::set_jpg_buffer(const unsigned char* data, int length)
{
    close();
    width = 0;
    height = 0;
    colour = false;
    memory = new JpgMemory;
    memory->write_buffer(data, length);
    cinfo = new jpeg_decompress_struct;
    std::memset(cinfo, 0, sizeof(*cinfo));
    jerr = new jpeg_error_mgr;
    std::memset(jerr, 0, sizeof(*jerr));
    jpeg_std_error(jerr);
    jerr->error_exit = data_reader_error_exit;
    jerr->output_message = data_reader_output_message;
    // Attached before jpeg_create_decompress, which can itself report an error.
    cinfo->err = jerr;
    try {
        return set_jpg_buffer_throw();
    } catch (const ZUString&) {
        close();
        width = 0;
        height = 0;
        colour = false;
        return false;
    }
}

bool ZJpgDataReader::set_jpg_buffer_throw()
{
    jpeg_create_decompress(cinfo);
    // Comes after jpeg_create_decompress, which clears the structure and would wipe out a source
    // set earlier.
    memory->init_load(cinfo);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->num_components == 1)
        colour = false;
    else if (cinfo->num_components == 3)
        colour = true;
    else
        throw ZUString();
    // The product is formed in 64 bits, since 65535 by 65535 does not fit an int. 16384 by 16384
    // equals s_max_pixels and still passes.
    if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
        (long long)cinfo->image_width * (long long)cinfo->image_height > s_max_pixels)
        throw ZUString();
    width = int(cinfo->image_width);
    height = int(cinfo->image_height);
    return true;
}

ZPixelMap* ZJpgDataReader::decompress()
{
    if (width <= 0 || height <= 0)
        return nullptr;
    ZPixelMap* map = new ZPixelMap(ZPixelMapAttrs(width, height, true));
    if (!decompress_to_buffer(map->inq_data(), (long long)map->inq_bytes_per_row())) {
        delete map;
        return nullptr;
    }
    return map;
}

bool ZJpgDataReader::decompress(ZPixelMap* map)
{
    if (!map || !map->inq_has_storage() || !map->inq_colour() || map->inq_width() != width ||
        map->inq_height() != height || width <= 0 || height <= 0) {
        ZProgramErrorOutput::do_warn(ZUString(), "ZJpgDataReader", 161);
        return false;
    }
    return decompress_to_buffer(map->inq_data(), (long long)map->inq_bytes_per_row());
}

bool ZJpgDataReader::decompress_to_buffer(unsigned char* out)
{
    return decompress_to_buffer(out, (long long)width * 4);
}

bool ZJpgDataReader::decompress_to_buffer(unsigned char* out, long long out_row_bytes)
{
    if (!cinfo || !out || width <= 0 || height <= 0) {
        close();
        return false;
    }
    // Allocated outside the throwing part, so that it can be freed after a caught error too. For
    // width 100 it has 400 bytes, of which a colour row fills 300 and a grey one 100.
    unsigned char* row = new unsigned char[size_t(width) * 4];
    bool ok = true;
    try {
        decompress_to_buffer_throw(out, out_row_bytes, row);
    } catch (const ZUString&) {
        close();
        ok = false;
    }
    delete[] row;
    return ok;
}

void ZJpgDataReader::decompress_to_buffer_throw(unsigned char* out, long long out_row_bytes,
                                                unsigned char* row)
{
    jpeg_start_decompress(cinfo);
    // The row buffer holds four bytes a pixel; anything else than the
    // expected sample count or size would not fit it.
    int comps = cinfo->output_components;
    if (cinfo->output_width != JDIMENSION(width) || cinfo->output_height != JDIMENSION(height) ||
        comps != (colour ? 3 : 1))
        throw ZUString();
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION line = cinfo->output_scanline;
        JSAMPROW rows[1] = {row};
        // A count of 0 means no progress was made; going on would repeat the same line forever.
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            throw ZUString();
        unsigned char* dst = out + (long long)(height - 1 - int(line)) * out_row_bytes;
        if (colour) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* s = row + 3 * x;
                unsigned char* d = dst + 4 * x;
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 255;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                unsigned char v = row[x];
                unsigned char* d = dst + 4 * x;
                d[0] = v;
                d[1] = v;
                d[2] = v;
                d[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(cinfo);
}

bool ZJpgDataReader::close()
{
    bool ok = true;
    if (cinfo) {
        try {
            // Has to run before jerr and memory are deleted, because the decompress object was set
            // up with both.
            jpeg_destroy_decompress(cinfo);
        } catch (const ZUString&) {
            ok = false;
        }
        delete cinfo;
        cinfo = nullptr;
    }
    delete jerr;
    jerr = nullptr;
    delete memory;
    memory = nullptr;
    return ok;
}
