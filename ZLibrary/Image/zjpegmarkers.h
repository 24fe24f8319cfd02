// Helpers shared by the JPEG file reader and writer: the libjpeg error exit
// that throws the library's message, the XMP signature of APP1 markers, and
// the ICC profile carried in APP2 chunks.
#pragma once

#include "ZLibrary/Core/ZData.h"

struct jpeg_common_struct;
struct jpeg_compress_struct;
struct jpeg_decompress_struct;

// error_exit of the file reader and writer: throws the library's current
// message, formatted, as a ZString.
void jpeg_error_exit_handler(jpeg_common_struct* cinfo);

// The 29-byte signature of an XMP APP1 marker: the XMP namespace identifier
// and a zero byte.
ZData get_jpg_xmp_prefix();

// Writes a profile as APP2 chunks of at most 65519 bytes. Call after
// jpeg_start_compress and before the first scanline.
void write_icc_profile(jpeg_compress_struct* cinfo, const unsigned char* icc_data, unsigned int icc_length);
// Asks the library to keep APP2 markers (before jpeg_read_header).
void setup_read_icc_profile(jpeg_decompress_struct* cinfo);
// Reassembles the profile from the saved APP2 markers into a new malloc'd
// buffer the caller frees. False, with a null buffer and length 0, when there
// is no complete and consistent profile.
bool read_icc_profile(jpeg_decompress_struct* cinfo, unsigned char** icc_data, unsigned int* icc_length);
