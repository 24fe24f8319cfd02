// ZFile: queries and operations on one file or folder named by a location.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <cstdint>

// Every query exists as a static taking a location and as a member acting on
// the held location. Results report failure as false; only rename_to_ex
// throws (ZFileException with rename_failed).
class ZFile
{
public:
    explicit ZFile(const ZFileLocation& location);

    static bool inq_exists(const ZFileLocation& loc);
    static bool inq_is_file(const ZFileLocation& loc);
    static bool inq_is_folder(const ZFileLocation& loc);
    static bool inq_is_symlink(const ZFileLocation& loc);
    static bool inq_has_read_access(const ZFileLocation& loc);
    static bool inq_has_readwrite_access(const ZFileLocation& loc);
    static uint32_t inq_modified_date(const ZFileLocation& loc);
    static bool set_has_readwrite_access(const ZFileLocation& loc);
    static bool delete_file(const ZFileLocation& loc);
    static bool make_folder(const ZFileLocation& loc);

    bool inq_exists() const { return inq_exists(location); }
    bool inq_is_file() const { return inq_is_file(location); }
    bool inq_is_folder() const { return inq_is_folder(location); }
    bool inq_is_symlink() const { return inq_is_symlink(location); }
    bool inq_has_read_access() const { return inq_has_read_access(location); }
    bool inq_has_readwrite_access() const { return inq_has_readwrite_access(location); }
    uint32_t inq_modified_date() const { return inq_modified_date(location); }
    bool set_has_readwrite_access() const { return set_has_readwrite_access(location); }
    bool delete_file() const { return delete_file(location); }
    bool make_folder() const { return make_folder(location); }

    // Renames the file; on success the held location becomes target. An
    // existing target is not replaced.
    bool rename_to(const ZFileLocation& target);
    // As rename_to; with overwrite an existing target is replaced in one
    // atomic step. Failure throws ZFileException(location, rename_failed).
    bool rename_to_ex(const ZFileLocation& target, bool overwrite);
    // Copies the file; an existing target is not replaced (false).
    bool copy_to(const ZFileLocation& target) const;
    // True when both files can be read and hold the same bytes.
    bool compare_with(const ZFileLocation& other) const;

    const ZFileLocation& inq_location() const { return location; }

private:
    ZFileLocation location;
};
