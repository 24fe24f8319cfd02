// ZTmpPath: reserves a unique name in the temporary folder, as an empty
// owner-only file, for a file that some other writer will produce.
//
// A path can hold its file (hold_file): the file stays open with a shared
// lock while the path lives, which tells other processes, other running
// copies of the program among them, that it is in use. Clean-ups of old
// temporary files remove a file through remove_unless_held, which leaves a
// held file where it is. A process that ends, however it ends, lets its
// files go.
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
    // Deletes the file when delete_on_destroy is set; lets the held file go.
    ~ZTmpPath();

    ZTmpPath(const ZTmpPath&) = delete;
    ZTmpPath& operator=(const ZTmpPath&) = delete;

    // Lets the held file go and deletes the file.
    bool delete_file();

    void set_delete_on_destroy(bool on) { delete_on_destroy = on; }
    bool inq_delete_on_destroy() const { return delete_on_destroy; }
    const ZFileLocation& inq_location() const { return location; }

    // Holds the file now at the location (taken once it is written: a
    // writer that replaces the file makes a new one, which the hold does
    // not cover). True when held (again: the hold moves to the file now
    // there); false, unheld, when it cannot be opened for reading, is no
    // regular file, or a clean-up is removing it at this moment.
    bool hold_file();
    bool inq_held() const { return held_descriptor >= 0; }

    enum removal { removed, held, not_removed };
    // Removes the regular file at the location unless some process holds
    // it (hold_file): the file is locked exclusively while it is unlinked,
    // so no hold can start in between. A link, a folder, a file that
    // cannot be opened for reading or unlinked, or one replaced under the
    // name meanwhile stays (not_removed).
    static removal remove_unless_held(const ZFileLocation& location);

    bool delete_on_destroy = false;
    ZFileLocation location;

private:
    void release_hold();

    int held_descriptor = -1;
};
