// CopyTiffAddExif: copies a TIFF file that libtiff has just written and adds
// EXIF data to it: the source's own tags, the kept tags of the EXIF data
// with its EXIF and GPS directories, and all strips laid out contiguously
// after the directories.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

class ZExifData;

class CopyTiffAddExif
{
public:
    // "ZEXIF" codes.
    static const int s_error_unreadable = 1;  // the source's structure cannot be read
    static const int s_error_strips = 3;      // strip tables unusable, or strip data unreadable

    // The target is replaced only by a complete copy (ZSafeFileWriter): after
    // any failure it is as it was, or still missing. File errors pass
    // through; "ZEXIF" exceptions as above.
    static void copy(const ZFileLocation& source, const ZFileLocation& target, const ZExifData& exif);

    // Strip data is copied in chunks of at most this many bytes.
    static const int s_chunk_size = 0x400000;
};
