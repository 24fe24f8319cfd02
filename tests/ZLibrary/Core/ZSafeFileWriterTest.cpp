// Writing a file that replaces another: the target changes only at commit,
// and every failure (a full disk, a refused folder, a link at the temporary
// name, a failed move) leaves it as it was with no temporary behind.
#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZWFile.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kyfiletest::exists_on_disk;
using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::read_bytes;
using kyfiletest::write_bytes;

namespace {

class ZSafeFileWriterTest : public kyfiletest::ScratchFolderTest
{
protected:
    // The names in the scratch folder, sorted.
    QStringList entries() const
    {
        return QDir(QString::fromStdString(scratch.path()))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The system's error number of a failing call, 0 when it succeeds.
    static int error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const ZCrtErrorException& e) {
            return e.error_id;
        }
        return 0;
    }
};

bool is_link(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void put_all(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

}  // namespace

TEST_F(ZSafeFileWriterTest, TheTargetChangesOnlyAtCommit)
{
    // Each way a writer hands the bytes over: the stdio stream (libjpeg,
    // libpng), a duplicate descriptor closed before commit (libtiff), a file
    // stream on a duplicate (ZWFile), the descriptor itself.
    struct Case
    {
        const char* name;
        std::function<void(ZSafeFileWriter&, const std::string&)> write;
    };
    const Case cases[] = {
        {"stream",
         [](ZSafeFileWriter& w, const std::string& b) {
             ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), w.inq_stream()), b.size());
         }},
        {"duplicate",
         [](ZSafeFileWriter& w, const std::string& b) {
             const int fd = w.get_dup_fd();
             ASSERT_NE(fd, w.inq_fd());
             put_all(fd, b);
             ::close(fd);
         }},
        {"file stream",
         [](ZSafeFileWriter& w, const std::string& b) {
             ZWFile out;
             out.adopt_open(w.get_dup_fd(), w.inq_write_location());
             out.put(reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
             out.close(true);
         }},
        {"descriptor", [](ZSafeFileWriter& w, const std::string& b) { put_all(w.inq_fd(), b); }},
    };
    const std::string target = path("photo.jpg");
    const std::string fresh = pattern_bytes(100000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(target, "old picture");
        ZSafeFileWriter w(loc(target));
        w.open();
        EXPECT_FALSE(w.inq_is_direct());
        EXPECT_EQ(kyfiletest::u8(w.inq_write_location().inq_path()), target + "+");
        c.write(w, fresh);
        EXPECT_EQ(read_bytes(target), "old picture");
        w.commit();
        EXPECT_FALSE(w.is_open());
        EXPECT_EQ(read_bytes(target), fresh);
        EXPECT_EQ(entries(), QStringList{"photo.jpg"});
    }
}

TEST_F(ZSafeFileWriterTest, WithoutCommitNothingChanges)
{
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "existing target" : "missing target");
        const std::string target = path("t.png");
        ::unlink(target.c_str());
        if (existed)
            write_bytes(target, "kept");
        {
            ZSafeFileWriter w(loc(target));
            w.open();
            std::fputs("half a picture", w.inq_stream());
            std::fflush(w.inq_stream());
            EXPECT_TRUE(exists_on_disk(target + "+"));
        }
        EXPECT_EQ(exists_on_disk(target), existed);
        if (existed) {
            EXPECT_EQ(read_bytes(target), "kept");
        }
        EXPECT_FALSE(exists_on_disk(target + "+"));
    }
}

TEST_F(ZSafeFileWriterTest, MissingTargetAppearsAtCommit)
{
    const std::string target = path("new.tif");
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("fresh", w.inq_stream());
    EXPECT_FALSE(exists_on_disk(target));
    w.commit();
    EXPECT_EQ(read_bytes(target), "fresh");
    EXPECT_EQ(entries(), QStringList{"new.tif"});
}

// The disk fills half-way through the new file: the old one survives.
TEST_F(ZSafeFileWriterTest, AWriteThatFailsPartWayKeepsTheTarget)
{
    const std::string target = path("t.jpg");
    const std::string old = pattern_bytes(50000, 1);
    write_bytes(target, old);
    // The bytes fail when commit flushes the stream, or when the caller
    // writes them (the writer then dies uncommitted).
    for (const bool at_commit : {true, false}) {
        SCOPED_TRACE(at_commit ? "at commit" : "while writing");
        const int result = kyfiletest::run_with_file_size_limit(20000, [&] {
            static char buffer[65536];
            const std::string fresh = pattern_bytes(30000, 2);
            ZSafeFileWriter w(loc(target));
            try {
                w.open();
                if (at_commit) {
                    std::setvbuf(w.inq_stream(), buffer, _IOFBF, sizeof(buffer));
                    std::fwrite(fresh.data(), 1, fresh.size(), w.inq_stream());
                } else {
                    for (size_t done = 0; done < fresh.size();) {
                        const ssize_t n = ::write(w.inq_fd(), fresh.data() + done, fresh.size() - done);
                        if (n < 0)
                            return errno;
                        done += size_t(n);
                    }
                }
                w.commit();
            } catch (const ZException&) {
                return w.inq_error();
            }
            return 0;
        });
        EXPECT_EQ(result, EFBIG);
        EXPECT_EQ(read_bytes(target), old);
        EXPECT_EQ(entries(), QStringList{"t.jpg"});
    }
}

TEST_F(ZSafeFileWriterTest, AFolderWithoutWritePermissionChangesNothing)
{
    const std::string target = path("t.jpg");
    write_bytes(target, "kept");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0555), 0);
    int err = 0;
    {
        kyfiletest::UnprivilegedFileAccess guard;
        if (!guard.active(scratch.path())) {
            ::chmod(scratch.path().c_str(), 0755);
            GTEST_SKIP() << "permissions cannot be enforced here";
        }
        ZSafeFileWriter w(loc(target));
        err = error_of([&] { w.open(); });
        EXPECT_EQ(w.inq_error(), err);
    }
    ::chmod(scratch.path().c_str(), 0755);
    EXPECT_EQ(err, EACCES);
    EXPECT_EQ(read_bytes(target), "kept");
    EXPECT_EQ(entries(), QStringList{"t.jpg"});
}

TEST_F(ZSafeFileWriterTest, WhatStandsAtTheTemporaryNameIsNeverFollowed)
{
    const std::string target = path("t.jpg");
    write_bytes(target, "kept");
    write_bytes(path("victim"), "victim bytes");
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"link to a file", [&](const std::string& p) { ASSERT_EQ(::symlink(path("victim").c_str(), p.c_str()), 0); }},
        {"dangling link",
         [&](const std::string& p) { ASSERT_EQ(::symlink(path("nowhere").c_str(), p.c_str()), 0); }},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plus = target + "+";
        c.make(plus);
        ZSafeFileWriter w(loc(target));
        EXPECT_EQ(error_of([&] { w.open(); }), EEXIST);
        EXPECT_FALSE(w.is_open());
        EXPECT_EQ(read_bytes(target), "kept");
        EXPECT_EQ(read_bytes(path("victim")), "victim bytes");
        EXPECT_FALSE(exists_on_disk(path("nowhere")));
        EXPECT_TRUE(exists_on_disk(plus));
        ::unlink(plus.c_str());
        ::rmdir(plus.c_str());
    }
}

TEST_F(ZSafeFileWriterTest, ARegularFileLeftAtTheTemporaryNameIsReplaced)
{
    const std::string target = path("t.jpg");
    write_bytes(target, "old");
    write_bytes(target + "+", "left by a crash");
    ASSERT_EQ(::chmod((target + "+").c_str(), 0444), 0);
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    w.commit();
    EXPECT_EQ(read_bytes(target), "new");
    EXPECT_EQ(entries(), QStringList{"t.jpg"});
}

TEST_F(ZSafeFileWriterTest, TheNewFileKeepsThePermissionsOfTheOldOne)
{
    const std::string target = path("private.jpg");
    write_bytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    w.commit();
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes(target), "new");
}

// A link at the target is replaced by the new file, as ZWFile's create does;
// the file it pointed to stays as it was.
TEST_F(ZSafeFileWriterTest, ALinkAtTheTargetIsReplaced)
{
    write_bytes(path("real.jpg"), "real");
    ASSERT_EQ(::symlink(path("real.jpg").c_str(), path("link.jpg").c_str()), 0);
    ZSafeFileWriter w(loc(path("link.jpg")));
    w.open();
    EXPECT_FALSE(w.inq_is_direct());
    std::fputs("new", w.inq_stream());
    w.commit();
    EXPECT_FALSE(is_link(path("link.jpg")));
    EXPECT_EQ(read_bytes(path("link.jpg")), "new");
    EXPECT_EQ(read_bytes(path("real.jpg")), "real");
}

TEST_F(ZSafeFileWriterTest, AFailedMoveRemovesTheTemporary)
{
    // The target's name is taken by a folder after the file was opened.
    const std::string target = path("t.jpg");
    ZSafeFileWriter w(loc(target));
    w.open();
    std::fputs("new", w.inq_stream());
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    write_bytes(target + "/inside", "x");
    try {
        w.commit();
        FAIL() << "no exception";
    } catch (const ZFileException& e) {
        EXPECT_EQ(e.error_id, int(ZFileException::rename_failed));
        EXPECT_EQ(kyfiletest::u8(e.location.inq_path()), target + "+");
    }
    EXPECT_NE(w.inq_error(), 0);
    EXPECT_EQ(entries(), QStringList{"t.jpg"});
    EXPECT_EQ(read_bytes(target + "/inside"), "x");
}

TEST_F(ZSafeFileWriterTest, APipeIsWrittenDirectly)
{
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ZSafeFileWriter w(loc(fifo));
        w.open();
        EXPECT_TRUE(w.inq_is_direct());
        EXPECT_EQ(kyfiletest::u8(w.inq_write_location().inq_path()), fifo);
        std::fputs("through the pipe", w.inq_stream());
        w.commit();
    }
    char got[64] = {0};
    EXPECT_EQ(::read(reader, got, sizeof(got) - 1), ssize_t(16));
    ::close(reader);
    EXPECT_STREQ(got, "through the pipe");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(), QStringList{"pipe"});
}

TEST_F(ZSafeFileWriterTest, ADeviceIsWrittenDirectlyAndItsErrorsReported)
{
    if (!exists_on_disk("/dev/full") || !exists_on_disk("/dev/null"))
        GTEST_SKIP() << "no /dev/full or /dev/null";
    {
        ZSafeFileWriter w(loc("/dev/null"));
        w.open();
        EXPECT_TRUE(w.inq_is_direct());
        std::fputs("gone", w.inq_stream());
        w.commit();
    }
    ZSafeFileWriter w(loc("/dev/full"));
    w.open();
    std::fputs("no room", w.inq_stream());
    EXPECT_EQ(error_of([&] { w.commit(); }), ENOSPC);
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat st;
        ASSERT_EQ(::lstat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
        EXPECT_FALSE(exists_on_disk(std::string(device) + "+")) << device;
    }
}
