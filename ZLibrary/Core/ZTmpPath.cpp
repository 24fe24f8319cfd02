#include "ZLibrary/Core/ZTmpPath.h"

#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZTmpFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string native_path(const ZFileLocation& location)
{
    const ZMBString bytes(location.inq_path());
    const char* p = static_cast<const char*>(bytes);
    return p != nullptr ? std::string(p) : std::string();
}

// The regular file at path opened for reading, without following a link
// and without blocking on a pipe; -1 otherwise.
int open_regular(const std::string& path, struct stat* st)
{
    if (path.empty())
        return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int lock_retrying(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

ZTmpPath::ZTmpPath(const ZUString& prefix) : ZTmpPath(prefix, ZUString(".tmp")) {}

ZTmpPath::ZTmpPath(const ZUString& prefix, const ZUString& extension)
{
    ZTmpFile reserved(prefix, extension);
    location = reserved.location;
}

ZTmpPath::~ZTmpPath()
{
    if (delete_on_destroy)
        ZFile::delete_file(location);
    release_hold();
}

bool ZTmpPath::delete_file()
{
    release_hold();
    return ZFile::delete_file(location);
}

bool ZTmpPath::hold_file()
{
    release_hold();
    struct stat st;
    const int fd = open_regular(native_path(location), &st);
    if (fd < 0)
        return false;
    if (lock_retrying(fd, LOCK_SH) != 0) {
        ::close(fd);
        return false;
    }
    held_descriptor = fd;
    return true;
}

void ZTmpPath::release_hold()
{
    if (held_descriptor >= 0)
        ::close(held_descriptor);
    held_descriptor = -1;
}

ZTmpPath::removal ZTmpPath::remove_unless_held(const ZFileLocation& location)
{
    const std::string path = native_path(location);
    struct stat st;
    const int fd = open_regular(path, &st);
    if (fd < 0)
        return not_removed;
    if (lock_retrying(fd, LOCK_EX) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? held : not_removed;
    }
    // The name must still name the file locked.
    struct stat now;
    removal result = not_removed;
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        ::unlink(path.c_str()) == 0)
        result = removed;
    ::close(fd);
    return result;
}
