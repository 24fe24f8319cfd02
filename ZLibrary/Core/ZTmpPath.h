// ZTmpPath: reserves a unique name in the temporary folder, as an empty
// owner-only file, for a file that some other writer will produce.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

class ZTmpPath
{
public:
    // Extension ".tmp".
    explicit ZTmpPath(const ZUString& prefix);
    // Throws ZFileException (tmp_file_failed) when no name could be reserved.
    ZTmpPath(const ZUString& prefix, const ZUString& extension);
    // Deletes the file when delete_on_destroy is set.
    ~ZTmpPath();

    ZTmpPath(const ZTmpPath&) = delete;
    ZTmpPath& operator=(const ZTmpPath&) = delete;

    bool delete_file();

    void set_delete_on_destroy(bool on) { delete_on_destroy = on; }
    bool inq_delete_on_destroy() const { return delete_on_destroy; }
    const ZFileLocation& inq_location() const { return location; }

    bool delete_on_destroy = false;
    ZFileLocation location;
};
