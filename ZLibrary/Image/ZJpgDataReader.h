// ZJpgDataReader: decodes JPEG bytes held in memory into an 8-bit colour
// pixel map. Failures give a false result or a null pointer; the library's
// warnings go to the internal-error sink.
#pragma once

struct jpeg_decompress_struct;
struct jpeg_error_mgr;
class JpgMemory;
class ZData;
class ZPixelMap;

class ZJpgDataReader
{
public:
    // Largest image, in pixels, whose header is accepted.
    static const long long s_max_pixels = 1LL << 28;

    // Loads the bytes and reads the header; on failure width and height are 0.
    explicit ZJpgDataReader(const ZData& data);
    ~ZJpgDataReader();
    ZJpgDataReader(const ZJpgDataReader&) = delete;
    ZJpgDataReader& operator=(const ZJpgDataReader&) = delete;

    // Takes a private copy of the bytes and reads the header. One- and
    // three-component images are accepted.
    bool set_jpg_buffer(const unsigned char* data, int length);

    int inq_width() const { return width; }
    int inq_height() const { return height; }
    // True for a three-component image, false for a grey one.
    bool inq_colour() const { return colour; }

    // A new colour map (the caller owns it) holding the decoded picture, or
    // null. Decoding consumes the loaded stream.
    ZPixelMap* decompress();
    // Decodes into a colour map of exactly the image's size.
    bool decompress(ZPixelMap* map);
    // Decodes bottom-up into out, whose rows are width * 4 bytes apart.
    bool decompress_to_buffer(unsigned char* out);

    // Releases the decompress object and the bytes; false only when the
    // release itself failed.
    bool close();

private:
    bool set_jpg_buffer_throw();
    bool decompress_to_buffer(unsigned char* out, long long out_row_bytes);
    void decompress_to_buffer_throw(unsigned char* out, long long out_row_bytes, unsigned char* row);

    JpgMemory* memory;
    jpeg_decompress_struct* cinfo;
    jpeg_error_mgr* jerr;
    int width;
    int height;
    bool colour;
};
