#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string str(const ZUString& w)
{
    return QString(ZStringQt(w)).toStdString();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class TmpPathFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        tmpdir.set(scratch.path());
    }

    kytest::ScratchDir scratch;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
};

void write_text(const std::string& path, const char* text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

ZFileLocation loc(const std::string& path)
{
    return ZFileLocation(path.c_str(), false);
}

}  // namespace

TEST_F(TmpPathFixture, ReservesAnEmptyPrivateFile)
{
    ZTmpPath p(ZUString("KYB-"));
    const std::string path = str(p.location.inq_path());
    EXPECT_TRUE(std::regex_match(str(p.location.inq_filename()), std::regex("KYB-[0-9A-Z]{20}\\.tmp")));
    EXPECT_EQ(path.rfind(QDir(QString::fromStdString(scratch.path())).path().toStdString(), 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(0600));
    EXPECT_FALSE(p.delete_on_destroy);

    ZTmpPath q(ZUString("KYB-"), ZUString("jpg"));
    EXPECT_TRUE(std::regex_match(str(q.inq_location().inq_filename()), std::regex("KYB-[0-9A-Z]{20}\\.jpg")));
    EXPECT_NE(str(q.location.inq_path()), path);
}

TEST_F(TmpPathFixture, DestructionDeletesOnlyWhenAsked)
{
    std::string kept;
    std::string removed;
    {
        ZTmpPath keep(ZUString("k-"));
        kept = str(keep.location.inq_path());
        ZTmpPath drop(ZUString("d-"), ZUString("bin"));
        drop.set_delete_on_destroy(true);
        EXPECT_TRUE(drop.inq_delete_on_destroy());
        removed = str(drop.location.inq_path());
        EXPECT_TRUE(exists(removed));
    }
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(exists(removed));
}

TEST_F(TmpPathFixture, DeleteFileRemovesIt)
{
    ZTmpPath p(ZUString("x-"));
    const std::string path = str(p.location.inq_path());
    EXPECT_TRUE(p.delete_file());
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(p.delete_file());
    p.delete_on_destroy = true;   // nothing left to delete: no harm
}

TEST_F(TmpPathFixture, UnusableNameThrows)
{
    const std::string prefix(300, 'q');
    EXPECT_THROW(ZTmpPath(ZUString(prefix.c_str())), ZFileException);
}

// A held file stays through a removal that leaves held files alone, for as
// long as the path holds it; then it goes. What is no regular file stays.
TEST_F(TmpPathFixture, AHeldFileIsNotRemovedUntilItsHoldEnds)
{
    std::string path;
    {
        ZTmpPath p(ZUString("KYB-"), ZUString("png"));
        path = str(p.location.inq_path());
        EXPECT_FALSE(p.inq_held());
        // Written the way the image data writes it (a new file at the name),
        // then held.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        write_text(path, "photograph");
        ASSERT_TRUE(p.hold_file());
        EXPECT_TRUE(p.inq_held());
        EXPECT_EQ(ZTmpPath::remove_unless_held(p.location), ZTmpPath::held);
        EXPECT_TRUE(exists(path));
        // Held again: still one hold, still held.
        ASSERT_TRUE(p.hold_file());
        EXPECT_EQ(ZTmpPath::remove_unless_held(p.location), ZTmpPath::held);
        EXPECT_TRUE(exists(path));
    }
    // The path is gone (it keeps its file): the file is free to go.
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(ZTmpPath::remove_unless_held(loc(path)), ZTmpPath::removed);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(ZTmpPath::remove_unless_held(loc(path)), ZTmpPath::not_removed);

    // delete_file lets the hold go with the file.
    ZTmpPath q(ZUString("KYB-"));
    ASSERT_TRUE(q.hold_file());
    EXPECT_TRUE(q.delete_file());
    EXPECT_FALSE(q.inq_held());
    EXPECT_FALSE(q.hold_file());

    // A file replaced under the name after it was held: the new file is not
    // held.
    ZTmpPath r(ZUString("KYB-"));
    const std::string replaced = str(r.location.inq_path());
    ASSERT_TRUE(r.hold_file());
    ASSERT_EQ(::unlink(replaced.c_str()), 0);
    write_text(replaced, "new");
    EXPECT_EQ(ZTmpPath::remove_unless_held(r.location), ZTmpPath::removed);
    EXPECT_FALSE(exists(replaced));

    // A link (to a file nobody holds), a folder and a pipe stay, and so
    // does the file the link names; none of them can be held.
    const std::string target = scratch.path() + "/target";
    write_text(target, "x");
    const std::string link = scratch.path() + "/KYB-link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string folder = scratch.path() + "/KYB-folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string pipe = scratch.path() + "/KYB-pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& other : {link, folder, pipe}) {
        EXPECT_EQ(ZTmpPath::remove_unless_held(loc(other)), ZTmpPath::not_removed) << other;
        struct stat st;
        EXPECT_EQ(::lstat(other.c_str(), &st), 0) << other;
    }
    EXPECT_TRUE(exists(target));
}

// Another process's hold: its file stays while the process lives, and goes
// once it has been killed (the hold ends with the process, the file stays
// behind for the next clean-up).
TEST_F(TmpPathFixture, AnotherProcesssHoldEndsWithTheProcess)
{
    std::fflush(stdout);
    std::fflush(stderr);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ZTmpPath p(ZUString("KYB-"), ZUString("jpg"));
        const std::string path = str(p.location.inq_path());
        write_text(path, "photograph");
        if (!p.hold_file())
            ::_exit(1);
        const std::string line = path + "\n";
        if (::write(ready[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    std::string path;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(ready[0]);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(ZTmpPath::remove_unless_held(loc(path)), ZTmpPath::held);
    EXPECT_EQ(ZTmpPath::remove_unless_held(loc(path)), ZTmpPath::held);
    EXPECT_TRUE(exists(path));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(ZTmpPath::remove_unless_held(loc(path)), ZTmpPath::removed);
    EXPECT_FALSE(exists(path));
}
