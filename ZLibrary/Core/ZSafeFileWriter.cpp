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

    const char* path = temporary_path.c_str();
    // Only a regular file is taken for one left by an earlier run; a link
    // stays, and the exclusive creation below refuses its name.
    struct stat left;
    if (::lstat(path, &left) == 0 && S_ISREG(left.st_mode) && ::unlink(path) != 0 && errno != ENOENT)
        fail(temporary, errno);
    fd = open_retrying(temporary_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(temporary, errno);
    created = true;
    // The file it replaces says who may read the picture.
    if (exists)
        ::fchmod(fd, existing.st_mode & 0777);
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

void ZSafeFileWriter::discard() noexcept
{
    close_file();
    if (created) {
        created = false;
        ::unlink(temporary_path.c_str());
    }
}
