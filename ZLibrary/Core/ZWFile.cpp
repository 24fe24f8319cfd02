#include "ZLibrary/Core/ZWFile.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZMBString.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ZWFile::ZWFile() = default;

ZWFile::~ZWFile()
{
    close(false);
}

bool ZWFile::open(const ZFileLocation& loc, int mode, bool replace)
{
    if (fd >= 0)
        close(false);
    location = loc;
    buffer.resize(block_size);
    nwaiting = 0;

    int flags = O_WRONLY | O_CLOEXEC;
    switch (mode) {
    case create_mode:
        if (replace) {
            // A link is removed as it is (the file it points to keeps its
            // permissions); a folder is left for the open to refuse.
            if (ZFile::inq_is_symlink(location)) {
                ZFile::delete_file(location);
            } else if (ZFile::inq_exists(location) && !ZFile::inq_is_folder(location)) {
                ZFile::set_has_readwrite_access(location);
                ZFile::delete_file(location);
            }
            flags |= O_CREAT | O_TRUNC;
        } else {
            flags |= O_CREAT | O_EXCL;
        }
        break;
    case append_mode:
        flags |= O_CREAT | O_APPEND;
        break;
    case update_mode:
        break;
    default:
        throw ZFileException(location, ZFileException::open_write_failed);
    }

    const ZMBString path(location.inq_path());
    const char* p = static_cast<const char*>(path);
    int handle;
    do {
        handle = ::open(p != nullptr ? p : "", flags, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        throw ZFileException(location, ZFileException::open_write_failed);
    fd = handle;
    if (mode == append_mode)
        ::lseek(fd, 0, SEEK_END);
    return true;
}

bool ZWFile::create_open(const ZFileLocation& loc)
{
    return open(loc, create_mode, true);
}

bool ZWFile::try_create_open(const ZFileLocation& loc)
{
    try {
        return open(loc, create_mode, false);
    } catch (const ZException&) {
        return false;
    }
}

bool ZWFile::append_open(const ZFileLocation& loc)
{
    return open(loc, append_mode, true);
}

bool ZWFile::update_open(const ZFileLocation& loc)
{
    return open(loc, update_mode, true);
}

bool ZWFile::adopt_open(int descriptor, const ZFileLocation& loc)
{
    if (fd >= 0)
        close(false);
    location = loc;
    if (descriptor < 0)
        throw ZFileException(location, ZFileException::open_write_failed);
    buffer.resize(block_size);
    nwaiting = 0;
    fd = descriptor;
    return true;
}

bool ZWFile::write_all(const unsigned char* src, int n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, src, static_cast<size_t>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        src += w;
        n -= static_cast<int>(w);
    }
    return true;
}

void ZWFile::fail(int err)
{
    set_state(6);
    throw ZCrtErrorException(location, err);
}

void ZWFile::write_waiting_or_throw()
{
    if (nwaiting <= 0)
        return;
    const int n = nwaiting;
    nwaiting = 0;
    if (!write_all(buffer.inq_data(), n))
        fail(errno);
}

bool ZWFile::write_data(const unsigned char* src, int n)
{
    if (n <= 0)
        return true;
    if (fd < 0)
        fail(EBADF);
    unsigned char* buf = buffer.inq_data();

    if (!(n >= block_size && nwaiting == 0)) {
        const int room = block_size - nwaiting;
        const int k = n < room ? n : room;
        std::memcpy(buf + nwaiting, src, static_cast<size_t>(k));
        nwaiting += k;
        src += k;
        n -= k;
        if (nwaiting == block_size) {
            nwaiting = 0;
            if (!write_all(buf, block_size))
                fail(errno);
        }
    }
    while (n >= block_size) {
        if (!write_all(src, block_size))
            fail(errno);
        src += block_size;
        n -= block_size;
    }
    if (n > 0) {
        std::memcpy(buf + nwaiting, src, static_cast<size_t>(n));
        nwaiting += n;
    }
    return true;
}

bool ZWFile::write_block(const unsigned char* src, int n, bool report)
{
    if (fd < 0) {
        if (report)
            fail(EBADF);
        return false;
    }
    // Bytes still waiting in the buffer were written first by the caller, so
    // they go out before the block.
    if (nwaiting > 0) {
        const int w = nwaiting;
        nwaiting = 0;
        if (!write_all(buffer.inq_data(), w)) {
            if (report)
                fail(errno);
            set_state(6);
            return false;
        }
    }
    if (n <= 0)
        return true;
    if (!write_all(src, n)) {
        if (report)
            fail(errno);
        set_state(6);
        return false;
    }
    return true;
}

bool ZWFile::flush()
{
    if (fd < 0)
        fail(EBADF);
    write_waiting_or_throw();
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        fail(errno);
    return true;
}

long long ZWFile::seek(long long offset, bool relative)
{
    if (fd < 0)
        fail(EBADF);
    write_waiting_or_throw();
    const off_t r = ::lseek(fd, static_cast<off_t>(offset), relative ? SEEK_CUR : SEEK_SET);
    if (r < 0)
        fail(errno);
    return static_cast<long long>(r);
}

bool ZWFile::close(bool report)
{
    if (fd < 0)
        return true;
    int err = 0;
    if (nwaiting > 0) {
        const int n = nwaiting;
        nwaiting = 0;
        if (!write_all(buffer.inq_data(), n))
            err = errno;
    }
    const int handle = fd;
    fd = -1;
    if (::close(handle) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        if (report)
            fail(err);
        set_state(6);
        return false;
    }
    return true;
}

bool ZWFile::write_file(const ZFileLocation& loc, const ZData& data)
{
    ZWFile file;
    file.create_open(loc);
    file.put(data.inq_data(), data.inq_nbytes());
    file.close(true);
    return true;
}
