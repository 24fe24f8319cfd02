// ZFileSystem: static file and folder operations on locations.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <cstdint>

class ZFileSystem
{
public:
    static bool inq_exists(const ZFileLocation& loc);
    static bool inq_file_exists(const ZFileLocation& loc);
    static bool inq_dir_exists(const ZFileLocation& loc);
    // Byte count of the file; 0 when it does not exist.
    static int64_t inq_file_size(const ZFileLocation& loc);

    // Renames a file or folder (a side without file name is taken by its
    // folder path). An existing target is not replaced.
    static bool rename(const ZFileLocation& from, const ZFileLocation& to);

    static bool make_dir(const ZFileLocation& loc);
    static bool make_dir_path(const ZFileLocation& loc);
    static bool remove_file(const ZFileLocation& loc);
    // Removes the folder, which must be empty.
    static bool remove_dir(const ZFileLocation& folder);
    // Removes the folder with everything in it. Symbolic links inside are
    // removed as links; what they point to is never touched.
    static bool remove_dir_and_contents(const ZFileLocation& folder);

    // Byte-for-byte comparison through the file input stream; passes on the
    // stream's ZCrtErrorException when a file cannot be opened.
    static bool compare(const ZFileLocation& a, const ZFileLocation& b);
};
