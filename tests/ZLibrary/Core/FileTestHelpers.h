// Helpers shared by the tests of file locations, files and file streams.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/TestSupport.h"

#include <QString>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kyfiletest {

// Fixture with a fresh scratch folder; path(name) names a file inside it.
class ScratchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    std::string path(const std::string& name) const { return scratch.file(name); }

    kytest::ScratchDir scratch;
};

// UTF-8 text of a wide string, for comparisons and messages.
inline std::string u8(const ZUString& s)
{
    QString q;
    ZStringQt::convert(s, &q);
    return q.toUtf8().toStdString();
}

// Wide string from UTF-8 source text.
inline ZUString zu(const std::string& utf8)
{
    ZUString out;
    ZStringQt::convert(QString::fromUtf8(utf8.c_str()), &out);
    return out;
}

inline ZFileLocation loc(const std::string& utf8_path, bool is_folder = false)
{
    return ZFileLocation(QString::fromUtf8(utf8_path.c_str()), is_folder);
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists_on_disk(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// n bytes of a repeating pattern that differs between neighbouring blocks.
inline std::string pattern_bytes(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    unsigned v = seed;
    for (size_t i = 0; i < n; ++i) {
        v = v * 1103515245u + 12345u;
        s[i] = static_cast<char>((v >> 16) & 0xFF);
    }
    return s;
}

// While alive, file permission checks of this thread are made as an
// unprivileged user, so that tests of refused access also run as the
// superuser. active() is false when the switch did not take effect.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess()
    {
        if (::geteuid() != 0)
            return;
        ::setfsgid(65534);
        ::setfsuid(65534);
        switched = true;
    }
    ~UnprivilegedFileAccess()
    {
        if (switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

    // True when permission bits now stop this thread.
    bool active(const std::string& probe_folder) const
    {
        // A folder without write permission must refuse a new entry.
        const std::string probe = probe_folder + "/.probe";
        struct stat st;
        if (::stat(probe_folder.c_str(), &st) != 0 || (st.st_mode & 0222) != 0)
            return false;
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return false;
        }
        return true;
    }

private:
    bool switched = false;
};

// Runs body in a forked child that may not make any file longer than limit
// bytes: a write past it fails with EFBIG (SIGXFSZ is ignored), as on a full
// disk or quota. Gives the child's result (0 to 255; 253 for an escaped
// exception), or -1 when the child did not exit normally.
inline int run_with_file_size_limit(rlim_t limit, const std::function<int()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit rl = {limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(254);
        int result = 253;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result & 0xFF);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kyfiletest
