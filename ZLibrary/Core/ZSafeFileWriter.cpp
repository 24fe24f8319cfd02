#include "ZLibrary/Core/ZSafeFileWriter.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZMBString.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string native_path(const ZUString& path)
{
    const ZMBString bytes(path);
    const char* p = static_cast<const char*>(bytes);
    return p != nullptr ? std::string(p) : std::string();
}

int open_retrying(const std::string& path, int flags)
{
    int handle;
    do {
        handle = ::open(path.c_str(), flags, 0666);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

}  // namespace

ZSafeFileWriter::ZSafeFileWriter(const ZFileLocation& t)
    : target(t),
      temporary(s_temporary_location(t)),
      target_path(native_path(target.inq_path())),
      temporary_path(native_path(temporary.inq_path()))
{
}

ZSafeFileWriter::~ZSafeFileWriter()
{
    discard();
}

ZFileLocation ZSafeFileWriter::s_temporary_location(const ZFileLocation& t)
{
    ZFileLocation location(t);
    location.add_new_file_suffix();
    return location;
}

void ZSafeFileWriter::fail(const ZFileLocation& where, int err)
{
    error = err;
    discard();
    throw ZCrtErrorException(where, err);
}

void ZSafeFileWriter::open()
{
    discard();
    error = 0;
    if (target_path.empty())
        fail(target, ENOENT);
    struct stat existing;
    const bool exists = ::stat(target_path.c_str(), &existing) == 0;
    direct = exists && !S_ISREG(existing.st_mode);
    if (direct) {
        fd = open_retrying(target_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            fail(target, errno);
        return;
    }

    // Only a regular file is taken for one left by an earlier run, and only
    // when no running writer holds it; a link stays, and the exclusive
    // creation below refuses its name.
    struct stat left;
    if (::lstat(temporary_path.c_str(), &left) == 0 && S_ISREG(left.st_mode))
        remove_left_temporary();
    fd = open_retrying(temporary_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(temporary, errno);
    struct stat made;
    if (::fstat(fd, &made) != 0) {
        const int err = errno;
        // Not known as ours: the name is left to whoever holds it.
        close_file();
        error = err;
        throw ZCrtErrorException(temporary, err);
    }
    temporary_device = static_cast<unsigned long long>(made.st_dev);
    temporary_inode = static_cast<unsigned long long>(made.st_ino);
    // The lock tells another writer of the target that this file is being
    // written; it is held on a descriptor of its own, so that the file can
    // be closed (and its errors seen) before the move.
    created = true;
    lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_fd < 0)
        fail(temporary, errno);
    int r;
    do {
        r = ::flock(lock_fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    // Held already: another writer took the new file for one left behind
    // in the moment before the lock, and removes it. A file system without
    // locks leaves the check before the move.
    if (r != 0 && errno == EWOULDBLOCK) {
        created = false;
        fail(temporary, EBUSY);
    }
    if (!temporary_is_ours()) {
        created = false;
        fail(temporary, EBUSY);
    }
    // The file it replaces says who may read the picture.
    if (exists)
        ::fchmod(fd, existing.st_mode & 0777);
}

void ZSafeFileWriter::remove_left_temporary()
{
    const char* path = temporary_path.c_str();
    const int handle = open_retrying(temporary_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ENOENT)
            return;
        // A file that cannot be looked into is removed as it is.
        if (::unlink(path) != 0 && errno != ENOENT)
            fail(temporary, errno);
        return;
    }
    int r;
    do {
        r = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) {
        // A running writer of the same target holds it.
        ::close(handle);
        fail(temporary, EBUSY);
    }
    // Removed only while the name still names the file locked here: it may
    // have been moved over the target in the meantime, and a new writer's
    // file put in its place.
    struct stat held;
    struct stat named;
    int err = 0;
    if (::fstat(handle, &held) == 0 && ::lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino && ::unlink(path) != 0 && errno != ENOENT)
        err = errno;
    ::close(handle);
    if (err != 0)
        fail(temporary, err);
}

FILE* ZSafeFileWriter::inq_stream()
{
    if (stream != nullptr)
        return stream;
    if (fd < 0)
        fail(inq_write_location(), EBADF);
    stream = ::fdopen(fd, "wb");
    if (stream == nullptr)
        fail(inq_write_location(), errno);
    return stream;
}

int ZSafeFileWriter::get_dup_fd()
{
    if (fd < 0)
        fail(inq_write_location(), EBADF);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        fail(inq_write_location(), errno);
    return copy;
}

bool ZSafeFileWriter::close_file()
{
    int result = 0;
    if (stream != nullptr) {
        result = std::fclose(stream);
        stream = nullptr;
        fd = -1;
    } else if (fd >= 0) {
        result = ::close(fd);
        fd = -1;
    }
    return result == 0;
}

void ZSafeFileWriter::commit()
{
    const ZFileLocation written = inq_write_location();
    if (fd < 0)
        fail(written, EBADF);
    if (stream != nullptr) {
        if (std::fflush(stream) != 0)
            fail(written, errno);
        if (std::ferror(stream))
            fail(written, EIO);
    }
    if (!direct) {
        int r;
        do {
            r = ::fsync(fd);
        } while (r != 0 && errno == EINTR);
        if (r != 0)
            fail(written, errno);
    }
    if (!close_file())
        fail(written, errno);
    if (direct)
        return;

    // Another writer of the same target that does not wait for the lock
    // (an older copy of the program) took the temporary's name from under
    // this one: moving the name now would put that writer's unfinished
    // file over the target. This writer gives way, the target and the
    // other's file untouched. The lock's descriptor keeps the inode, so its
    // number cannot have been handed on.
    if (!temporary_is_ours()) {
        created = false;
        error = EBUSY;
        discard();
        throw ZFileException(temporary, ZFileException::rename_failed);
    }

    // rename(2) replaces the target in one step: there is no moment at which
    // neither the old nor the new file is there.
    if (::rename(temporary_path.c_str(), target_path.c_str()) != 0) {
        const int err = errno;
        bool moved = false;
        if (err == EXDEV) {
            try {
                moved = ZFile(temporary).rename_to_ex(target, true);
            } catch (const ZException&) {
            }
        }
        if (!moved) {
            error = err;
            discard();
            throw ZFileException(temporary, ZFileException::rename_failed);
        }
    }
    created = false;
    release_lock();
    sync_folder();
}

void ZSafeFileWriter::sync_folder()
{
    ZUString folder = target.inq_folder_path();
    if (folder.inq_nchars() == 0)
        folder = ZUString(L".");
    // A folder that cannot be opened for reading cannot be committed; the
    // move itself has been made.
    const int handle = open_retrying(native_path(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    int r;
    do {
        r = ::fsync(handle);
    } while (r != 0 && errno == EINTR);
    const int err = errno;
    ::close(handle);
    // File systems that cannot commit a folder say so with EINVAL.
    if (r != 0 && err != EINVAL) {
        error = err;
        throw ZCrtErrorException(ZFileLocation(folder, true), err);
    }
}

bool ZSafeFileWriter::temporary_is_ours() const
{
    struct stat now;
    return ::lstat(temporary_path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
           static_cast<unsigned long long>(now.st_dev) == temporary_device &&
           static_cast<unsigned long long>(now.st_ino) == temporary_inode;
}

void ZSafeFileWriter::release_lock() noexcept
{
    if (lock_fd >= 0) {
        ::close(lock_fd);
        lock_fd = -1;
    }
}

void ZSafeFileWriter::discard() noexcept
{
    // The name may since have gone to another writer's temporary, which
    // stays. The lock is let go only after the removal, so that no other
    // writer takes the name for one left behind in between.
    const bool ours = created && temporary_is_ours();
    close_file();
    if (created) {
        created = false;
        if (ours)
            ::unlink(temporary_path.c_str());
    }
    release_lock();
}
