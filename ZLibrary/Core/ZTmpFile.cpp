#include "ZLibrary/Core/ZTmpFile.h"

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Core/ZWFile.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int k_name_chars = 20;
constexpr int k_max_attempts = 1000;

}  // namespace

ZTmpFile::ZTmpFile(const ZUString& prefix, const ZUString& extension)
{
    generate_path(prefix, extension);
}

ZTmpFile::~ZTmpFile() = default;

ZFileLocation ZTmpFile::get_temp_dir_path()
{
    QString path = QDir::tempPath();
    // Qt gives an empty path when TMPDIR names no folder; temporary files
    // must never land in the current folder instead.
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    return ZFileLocation(path, true);
}

ZUString ZTmpFile::generate_filename(const ZUString& prefix, const ZUString& extension) const
{
    wchar_t chars[k_name_chars + 1];
    ZRandom& generator = ZRandom::inq_global();
    for (int i = 0; i < k_name_chars; ++i) {
        const unsigned v = generator.get_rand32() % 36u;
        chars[i] = v < 10 ? static_cast<wchar_t>(L'0' + v) : static_cast<wchar_t>(L'A' + (v - 10));
    }
    chars[k_name_chars] = 0;

    ZUString name = prefix;
    name += chars;
    if (extension.strlen() > 0) {
        if (extension.inq_char_at(0) != L'.')
            name += L'.';
        name += extension;
    }
    return name;
}

bool ZTmpFile::create_private_file(const ZFileLocation& loc)
{
    const ZMBString path(loc.inq_path());
    const char* p = static_cast<const char*>(path);
    if (p == nullptr || *p == '\0')
        return false;
    int fd;
    do {
        // Exclusive: an existing file or link of that name is never opened.
        fd = ::open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ZTmpFile::generate_path(const ZUString& prefix, const ZUString& extension)
{
    location = get_temp_dir_path();
    file = std::make_unique<ZWFile>();
    for (int attempt = 0; attempt < k_max_attempts; ++attempt) {
        location.set_filename(generate_filename(prefix, extension));
        // The file is created with owner-only access before any stream opens
        // it, so no other user can open it while it holds data.
        if (!create_private_file(location))
            continue;
        try {
            if (file->update_open(location))
                return true;
        } catch (const ZException&) {
        }
        ZFile::delete_file(location);
    }
    throw ZFileException(location, ZFileException::tmp_file_failed);
}

std::unique_ptr<ZWFile> ZTmpFile::get_wfile()
{
    return std::move(file);
}

void ZTmpFile::close()
{
    if (!file)
        return;
    std::unique_ptr<ZWFile> held = std::move(file);
    held->close(true);
}
