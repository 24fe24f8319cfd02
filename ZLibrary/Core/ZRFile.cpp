/*
 * Feeds a file to the stream layer block by block through a POSIX descriptor. open() stores the
 * location and the descriptor, and read_data() then refills the same block buffer on each call, so
 * a chunk is valid only until the next read. The descriptor therefore usually stands ahead of the
 * position the reader has reached.
 */
#include "ZLibrary/Core/ZRFile.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZMBString.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ZRFile::ZRFile() = default;

ZRFile::ZRFile(const ZFileLocation& loc)
{
    open(loc);
}

ZRFile::~ZRFile()
{
    // A failed close is ignored here, since a destructor must not throw; call close() to learn of
    // it.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool ZRFile::open(const ZFileLocation& loc)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    // Stored before the file is opened, so that the exception for a failed open names the new
    // file.
    location = loc;
    buffer.resize(block_size);
    set_buffer(nullptr, 0);
    set_index(0, 0, 0);

    const ZMBString path(location.inq_path());
    const char* p = static_cast<const char*>(path);
    int handle;
    do {
        handle = ::open(p != nullptr ? p : "", O_RDONLY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        // errno is copied first, because building the exception may change it.
        const int err = errno;
        throw ZCrtErrorException(location, err);
    }
    fd = handle;
    return true;
}

void ZRFile::close()
{
    if (fd < 0)
        return;
    const int handle = fd;
    // Cleared before the system call, so that after a failed close the destructor does not close
    // the same number again.
    fd = -1;
    set_buffer(nullptr, 0);
    if (::close(handle) != 0) {
        const int err = errno;
        throw ZCrtErrorException(location, err);
    }
}

bool ZRFile::read_data(const unsigned char** chunk, int* length)
{
    *chunk = nullptr;
    *length = 0;
    if (fd < 0)
        return false;
    if (buffer.inq_nbytes() < block_size)
        buffer.resize(block_size);
    ssize_t n;
    do {
        n = ::read(fd, buffer.inq_data(), block_size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        throw ZCrtErrorException(location, err);
    }
    // Reading 0 bytes is the end of the file and not an error, so nothing is thrown.
    if (n == 0)
        return false;
    *chunk = buffer.inq_data();
    *length = static_cast<int>(n);
    return true;
}

long long ZRFile::seek(long long pos)
{
    if (fd < 0) {
        throw ZCrtErrorException(location, EBADF);
    }
    const off_t r = ::lseek(fd, static_cast<off_t>(pos), SEEK_SET);
    if (r < 0) {
        const int err = errno;
        throw ZCrtErrorException(location, err);
    }
    set_buffer(nullptr, 0);
    set_index(0, static_cast<long long>(r), 0);
    return static_cast<long long>(r);
}

long long ZRFile::inq_known_nbytes_left()
{
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return -1;
    // The descriptor stands after the loaded block, so the unread rest of that block is added
    // back. With 100000 bytes, one block of 65536 loaded and index 1000, this is 34464 + 64536 =
    // 99000.
    long long left = static_cast<long long>(st.st_size) - static_cast<long long>(pos);
    if (chunk != nullptr && index < chunk_len)
        left += chunk_len - index;
    return left < 0 ? 0 : left;
}

ZUString ZRFile::inq_location_desc(bool offset_form)
{
    ZUString text = location.inq_path();
    if (fd < 0)
        text += ZUString(L"[Error: file not open]");
    else
        text += inq_offset_desc(offset_form);
    return text;
}

bool ZRFile::read_file(const ZFileLocation& loc, ZData* data)
{
    ZRFile file;
    file.open(loc);
    const bool ok = file.get_to_eos(data);
    // Closed explicitly so that a close error is thrown; the destructor would swallow it.
    file.close();
    return ok;
}
