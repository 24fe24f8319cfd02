// ZSafeFileWriter: writes a file so that the file it replaces is never lost.
// The new contents go to a temporary file beside the target (the target's
// name with "+" appended); commit makes them durable, moves the temporary
// over the target in one step and makes the move durable. A failure at any
// point, or the object's death without commit, removes the temporary and
// leaves the target as it was, whatever the codec or the disk did.
//
// A target that exists and is not a regular file (a device, a pipe,
// /dev/stdout on a terminal or pipe) cannot be replaced: it is written
// directly, and nothing is removed after a failure. A link standing at the
// target is replaced by the new file, as ZWFile's create does; the new file
// keeps the permission bits of the file it replaces.
//
// Two writers of one target share the temporary's name. A writer holds a
// lock (flock) on its temporary from open until the move, and a later open
// of the same target fails (EBUSY) while it is held; a file found there
// without a lock is one left by an earlier run and is replaced. Should the
// name still be taken from under a writer (a writer that does not lock), it
// fails at commit rather than move the other's unfinished file over the
// target. A writer removes only the temporary it made.
//
// This is the one way user data is written to a named file: the image
// writers use it, and so do the project file and every later writer of
// user data.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <cstdio>
#include <string>

class ZSafeFileWriter
{
public:
    explicit ZSafeFileWriter(const ZFileLocation& target);
    // Discards a file not committed.
    ~ZSafeFileWriter();

    ZSafeFileWriter(const ZSafeFileWriter&) = delete;
    ZSafeFileWriter& operator=(const ZSafeFileWriter&) = delete;

    // Opens the file to write. The temporary is created exclusively without
    // following links, after a regular file left there by an earlier run is
    // removed; a link or anything else standing at its name makes the open
    // fail, and so does the temporary of a writer still at work (EBUSY).
    // Failures throw ZCrtErrorException with the location tried and the
    // system's error number.
    void open();

    bool is_open() const { return fd >= 0; }
    // True when the target is written in place (not a regular file).
    bool inq_is_direct() const { return direct; }
    const ZFileLocation& inq_target() const { return target; }
    // The file written: the temporary, or the target when written directly.
    const ZFileLocation& inq_write_location() const { return direct ? target : temporary; }

    // The open descriptor (read and write access for the temporary), owned
    // here; -1 when not open.
    int inq_fd() const { return fd; }
    // A buffered stdio stream on the descriptor, made at the first call and
    // owned here: commit flushes and closes it. Throws ZCrtErrorException.
    FILE* inq_stream();
    // A second descriptor of the open file for a library that closes what it
    // is given; the caller closes it before commit. Throws ZCrtErrorException.
    int get_dup_fd();

    // Writes what the stream holds, commits the file to storage (not for a
    // target written directly), moves it over the target and commits the
    // folder. A file that cannot be completed throws ZCrtErrorException and
    // a failed move ZFileException (rename_failed), the temporary removed
    // and the target untouched in both cases; a failed commit of the folder
    // throws ZCrtErrorException with the new file already in place. When
    // the temporary's name no longer names the file written here (taken by
    // a writer that does not lock), commit throws ZFileException
    // (rename_failed) with the error EBUSY and moves nothing.
    void commit();
    // Closes the file and removes the temporary, unless its name has gone
    // to another writer's; the target is untouched. Nothing happens after
    // commit.
    void discard() noexcept;

    // The system's error number of the last failure; 0 when none.
    int inq_error() const { return error; }

    // Where the temporary of a target is made.
    static ZFileLocation s_temporary_location(const ZFileLocation& target);

private:
    [[noreturn]] void fail(const ZFileLocation& where, int err);
    // Closes the stream or the descriptor; false with errno on failure.
    bool close_file();
    void sync_folder();
    // The temporary's name still names the file this writer made.
    bool temporary_is_ours() const;
    // Removes the regular file at the temporary's name unless a running
    // writer holds its lock; throws EBUSY when one does.
    void remove_left_temporary();
    void release_lock() noexcept;

    ZFileLocation target;
    ZFileLocation temporary;
    std::string target_path;     // the two in the system's encoding
    std::string temporary_path;
    FILE* stream = nullptr;
    int fd = -1;
    int lock_fd = -1;  // holds the temporary's lock from open to the move
    int error = 0;
    bool direct = false;
    bool created = false;  // the temporary exists and is ours to remove
    unsigned long long temporary_device = 0;  // the file made, as fstat saw it
    unsigned long long temporary_inode = 0;
};
