/*
 * Exercises the static ZFileSystem calls on real files and folders: existence and size queries,
 * rename, folder creation and removal, and comparison by content. Each test builds a small tree
 * under the fixture's scratch folder with path(), write_bytes() and plain POSIX calls, then passes
 * the names on as locations made by loc(). The outcome is judged by the return value and, where
 * the disk should have changed or stayed as it was, by a second look through the test helpers.
 * Recursive removal gets the most cases, since an error there would delete data outside the folder
 * it was given.
 */
#include "ZLibrary/Core/ZFileSystem.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZFile.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using kyfiletest::exists_on_disk;
using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::read_bytes;
using kyfiletest::write_bytes;

namespace {

class ZFileSystemTest : public kyfiletest::ScratchFolderTest
{
protected:
    // ASSERT_EQ returns only from the function it stands in, so a failure here is recorded but the
    // calling test runs on. The member hides the POSIX function of the same name inside the tests,
    // hence the leading :: in the call.
    void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0); }
};

TEST_F(ZFileSystemTest, ExistenceQueries)
{
    write_bytes(path("f"), "x");
    mkdir("d");
    EXPECT_TRUE(ZFileSystem::inq_exists(loc(path("f"))));
    EXPECT_TRUE(ZFileSystem::inq_file_exists(loc(path("f"))));
    EXPECT_FALSE(ZFileSystem::inq_dir_exists(loc(path("f"))));
    EXPECT_TRUE(ZFileSystem::inq_dir_exists(loc(path("d"))));
    // The same folder is asked for both ways: as a plain name in the line before, and here as a
    // folder location. Both forms have to find it.
    EXPECT_TRUE(ZFileSystem::inq_dir_exists(loc(path("d"), true)));
    EXPECT_FALSE(ZFileSystem::inq_file_exists(loc(path("d"))));
    EXPECT_FALSE(ZFileSystem::inq_dir_exists(loc(path("nothing"), true)));
    EXPECT_FALSE(ZFileSystem::inq_exists(loc(path("nothing"))));
}

TEST_F(ZFileSystemTest, FileSize)
{
    // 70000 does not fit in 16 bits; a size cut down to that width would come back as 4464.
    write_bytes(path("f"), pattern_bytes(70000));
    EXPECT_EQ(ZFileSystem::inq_file_size(loc(path("f"))), 70000);
    write_bytes(path("e"), "");
    EXPECT_EQ(ZFileSystem::inq_file_size(loc(path("e"))), 0);
    // Size 0 does not tell a missing file from an empty one, so a caller that cares has to ask for
    // existence as well.
    EXPECT_EQ(ZFileSystem::inq_file_size(loc(path("missing"))), 0);
}

TEST_F(ZFileSystemTest, RenameFilesAndFolders)
{
    write_bytes(path("a"), "A");
    EXPECT_TRUE(ZFileSystem::rename(loc(path("a")), loc(path("b"))));
    EXPECT_EQ(read_bytes(path("b")), "A");

    mkdir("d1");
    write_bytes(path("d1/in"), "I");
    EXPECT_TRUE(ZFileSystem::rename(loc(path("d1"), true), loc(path("d2"), true)));
    EXPECT_EQ(read_bytes(path("d2/in")), "I");
    EXPECT_FALSE(exists_on_disk(path("d1")));

    // An existing target is not replaced.
    write_bytes(path("c"), "C");
    // b holds "A" since the first rename, so c would read "A" if it had been replaced.
    EXPECT_FALSE(ZFileSystem::rename(loc(path("b")), loc(path("c"))));
    EXPECT_EQ(read_bytes(path("c")), "C");
    EXPECT_FALSE(ZFileSystem::rename(loc(path("missing")), loc(path("z"))));
}

TEST_F(ZFileSystemTest, MakeAndRemoveDir)
{
    EXPECT_TRUE(ZFileSystem::make_dir(loc(path("m"), true)));
    // Neither p nor p/q exists yet, so this one call has to create three levels.
    EXPECT_TRUE(ZFileSystem::make_dir_path(loc(path("p/q/r"), true)));
    EXPECT_TRUE(ZFileSystem::inq_dir_exists(loc(path("p/q/r"), true)));
    EXPECT_TRUE(ZFileSystem::remove_dir(loc(path("m"), true)));
    EXPECT_FALSE(exists_on_disk(path("m")));
    // Only an empty folder is removed.
    EXPECT_FALSE(ZFileSystem::remove_dir(loc(path("p"), true)));
    EXPECT_TRUE(exists_on_disk(path("p/q/r")));
    EXPECT_FALSE(ZFileSystem::remove_dir(loc(path("missing"), true)));

    write_bytes(path("f"), "x");
    EXPECT_TRUE(ZFileSystem::remove_file(loc(path("f"))));
    EXPECT_FALSE(exists_on_disk(path("f")));
    // Removing a file that is already gone is a failure, whereas remove_dir_and_contents reports
    // success for a missing folder.
    EXPECT_FALSE(ZFileSystem::remove_file(loc(path("f"))));
}

TEST_F(ZFileSystemTest, RemoveDirAndContentsRemovesTheWholeTree)
{
    mkdir("t");
    mkdir("t/sub");
    mkdir("t/sub/deeper");
    mkdir("t/empty");
    write_bytes(path("t/a.txt"), "a");
    write_bytes(path("t/.hidden"), "h");
    write_bytes(path("t/sub/b"), "b");
    write_bytes(path("t/sub/deeper/.c"), "c");
    // A dangling link looks absent to a check that follows links, and a fifo is neither a regular
    // file nor a folder. A removal that skipped either would leave t non-empty, and t itself could
    // then not be removed.
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("t/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("t/fifo").c_str(), 0600), 0);

    EXPECT_TRUE(ZFileSystem::remove_dir_and_contents(loc(path("t"), true)));
    EXPECT_FALSE(exists_on_disk(path("t")));
    // A folder that is not there counts as removed.
    EXPECT_TRUE(ZFileSystem::remove_dir_and_contents(loc(path("t"), true)));
}

TEST_F(ZFileSystemTest, RemoveDirAndContentsOfAnEmptyLocationTouchesNothing)
{
    // An empty location is not the current directory.
    write_bytes(path("stay"), "s");
    // With the scratch folder as current directory, an empty location mistaken for "here" would
    // cost only scratch files and show up as a lost "stay". The current directory belongs to the
    // whole process, so it is put back before the result is checked.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    const bool result = ZFileSystem::remove_dir_and_contents(ZFileLocation());
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_TRUE(result);
    EXPECT_EQ(read_bytes(path("stay")), "s");
}

TEST_F(ZFileSystemTest, RemoveDirAndContentsNeverFollowsLinks)
{
    mkdir("outside");
    write_bytes(path("outside/keep.txt"), "keep");
    mkdir("outside/inner");
    write_bytes(path("outside/inner/keep2"), "keep2");
    write_bytes(path("lonely"), "file");

    mkdir("victim");
    mkdir("victim/sub");
    // Links stand both directly in victim and one level down, so they must be recognised at each
    // depth of the descent, not just at the top.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("victim/link-to-outside").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside").c_str(), path("victim/sub/again").c_str()), 0);
    ASSERT_EQ(::symlink(path("lonely").c_str(), path("victim/file-link").c_str()), 0);

    EXPECT_TRUE(ZFileSystem::remove_dir_and_contents(loc(path("victim"), true)));
    EXPECT_FALSE(exists_on_disk(path("victim")));
    EXPECT_EQ(read_bytes(path("outside/keep.txt")), "keep");
    EXPECT_EQ(read_bytes(path("outside/inner/keep2")), "keep2");
    EXPECT_EQ(read_bytes(path("lonely")), "file");

    // Handed a link itself, only the link goes.
    ASSERT_EQ(::symlink(path("outside").c_str(), path("top-link").c_str()), 0);
    EXPECT_TRUE(ZFileSystem::remove_dir_and_contents(loc(path("top-link"), true)));
    EXPECT_FALSE(exists_on_disk(path("top-link")));
    EXPECT_EQ(read_bytes(path("outside/keep.txt")), "keep");
}

TEST_F(ZFileSystemTest, RemoveDirAndContentsTakesANamedLocationAsThatFolder)
{
    // A location given with the folder as its file name removes that folder,
    // not the folder around it.
    mkdir("parent");
    mkdir("parent/target");
    write_bytes(path("parent/target/x"), "x");
    write_bytes(path("parent/sibling"), "s");
    EXPECT_TRUE(ZFileSystem::remove_dir_and_contents(loc(path("parent/target"), false)));
    EXPECT_FALSE(exists_on_disk(path("parent/target")));
    EXPECT_EQ(read_bytes(path("parent/sibling")), "s");
}

TEST_F(ZFileSystemTest, RemoveDirAndContentsReportsFailureAndGoesOn)
{
    // Unlinking needs write permission on the folder that holds the name, not on the file. Scratch
    // and r are therefore opened to everyone, while r/locked at 0555 refuses to let go of f.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
    mkdir("r");
    mkdir("r/locked");
    write_bytes(path("r/locked/f"), "f");
    // The two free names sort before and after "locked", so in name order one is met before the
    // failure and one after it.
    write_bytes(path("r/a-free"), "x");
    write_bytes(path("r/z-free"), "x");
    ASSERT_EQ(::chmod(path("r").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path("r/locked").c_str(), 0555), 0);
    // Starts as true so that the expected false can only come from the removal. It lives outside
    // the block because the checks run after the guard is gone.
    bool result = true;
    {
        kyfiletest::UnprivilegedFileAccess guard;
        // Without enforced permissions the removal would succeed and prove nothing, so the test is
        // skipped. The mode is restored first so that the scratch folder can be cleared.
        if (!guard.active(path("r/locked"))) {
            ::chmod(path("r/locked").c_str(), 0755);
            GTEST_SKIP() << "permissions cannot be enforced here";
        }
        result = ZFileSystem::remove_dir_and_contents(loc(path("r"), true));
    }
    EXPECT_FALSE(result);
    // The entries around the one that failed are removed all the same.
    EXPECT_FALSE(exists_on_disk(path("r/a-free")));
    EXPECT_FALSE(exists_on_disk(path("r/z-free")));
    EXPECT_TRUE(exists_on_disk(path("r/locked/f")));
    EXPECT_TRUE(exists_on_disk(path("r")));
    ASSERT_EQ(::chmod(path("r/locked").c_str(), 0755), 0);
}

TEST_F(ZFileSystemTest, CompareBySizeAndContent)
{
    // flip is the offset of the one byte changed in the second file, or -1 for identical files.
    struct Case { size_t size; long flip; bool equal; };
    // The sizes lie on and just past 1048576, and the changes hit first and last bytes. With
    // {1048577, 1048576, false} the first 1048576 bytes agree and only the single byte after them
    // differs, so a comparison that dropped a short last block would report the files as equal.
    const Case cases[] = {{0, -1, true},
                          {1, -1, true},
                          {1, 0, false},
                          {65536, -1, true},
                          {1048576, -1, true},
                          {1048576, 1048575, false},
                          {1048577, -1, true},
                          {1048577, 1048576, false},
                          {2500000, 0, false},
                          {2500000, 2499999, false},
                          {2500000, -1, true}};
    for (const Case& c : cases) {
        std::string a = pattern_bytes(c.size, 11);
        std::string b = a;
        if (c.flip >= 0)
            b[static_cast<size_t>(c.flip)] = static_cast<char>(b[static_cast<size_t>(c.flip)] ^ 0x80);
        write_bytes(path("a"), a);
        write_bytes(path("b"), b);
        EXPECT_EQ(ZFileSystem::compare(loc(path("a")), loc(path("b"))), c.equal) << c.size << " " << c.flip;
    }
    // One file is the beginning of the other, so only the length tells them apart.
    write_bytes(path("a"), "abc");
    write_bytes(path("b"), "abcd");
    EXPECT_FALSE(ZFileSystem::compare(loc(path("a")), loc(path("b"))));
}

TEST_F(ZFileSystemTest, CompareOfUnreadableFileThrows)
{
    // Missing files have size 0 like empty ones; opening them fails.
    write_bytes(path("empty"), "");
    // Caught by hand because the error id and location are checked too. The location has to name
    // the second argument, the file that failed to open, not the empty one.
    try {
        ZFileSystem::compare(loc(path("empty")), loc(path("missing")));
        FAIL() << "no exception";
    } catch (const ZCrtErrorException& e) {
        EXPECT_EQ(e.error_id, ENOENT);
        EXPECT_EQ(kyfiletest::u8(e.location.inq_path()), path("missing"));
    }
}

}  // namespace
