/*
 * Checks ZFile on real files in a scratch folder: kind and access queries, dates, permissions,
 * deletion, folder creation, rename, copy and comparison. The static calls take a location, while
 * members act on the one the object holds, and a successful rename moves that held location along
 * with the file. There are two forms of rename: rename_to answers false when the target exists,
 * and rename_to_ex throws ZFileException on failure and replaces a target only when told to. Tests
 * of operations that could lose data look at the files on both sides afterwards, not just at the
 * result.
 */
#include "ZLibrary/Core/ZFile.h"

#include "ZLibrary/Core/ZFileException.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kyfiletest::exists_on_disk;
using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::read_bytes;
using kyfiletest::u8;
using kyfiletest::write_bytes;

namespace {

// Adds nothing to its base; TEST_F takes the suite name from the fixture class, so the tests here
// need one of their own.
class ZFileTest : public kyfiletest::ScratchFolderTest
{
};

TEST_F(ZFileTest, KindQueries)
{
    write_bytes(path("f.txt"), "abc");
    ASSERT_EQ(::mkdir(path("dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(path("f.txt").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("dir").c_str(), path("dirlink").c_str()), 0);
    // symlink() does not check its target, so a link to a name that does not exist can be made.
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);

    const ZFileLocation f = loc(path("f.txt"));
    EXPECT_TRUE(ZFile::inq_exists(f));
    EXPECT_TRUE(ZFile::inq_is_file(f));
    EXPECT_FALSE(ZFile::inq_is_folder(f));
    EXPECT_FALSE(ZFile::inq_is_symlink(f));
    EXPECT_TRUE(ZFile::inq_has_read_access(f));
    EXPECT_TRUE(ZFile::inq_has_readwrite_access(f));

    const ZFileLocation d = loc(path("dir"), true);
    // A folder location keeps the whole path in its folder part and leaves the file name empty, so
    // the queries below must work without a file name.
    EXPECT_EQ(u8(d.inq_filename()), "");
    EXPECT_TRUE(ZFile::inq_exists(d));
    EXPECT_TRUE(ZFile::inq_is_folder(d));
    EXPECT_FALSE(ZFile::inq_is_file(d));

    // The two queries see a link differently: inq_is_symlink looks at the link itself, inq_is_file
    // at what it leads to. Both are therefore true for a link to a file.
    EXPECT_TRUE(ZFile::inq_is_symlink(loc(path("link"))));
    EXPECT_TRUE(ZFile::inq_is_file(loc(path("link"))));
    // A folder location of a link is seen as the link.
    EXPECT_TRUE(ZFile::inq_is_symlink(loc(path("dirlink"), true)));
    // For the same reason a dangling link is a symlink and yet does not exist: the existence query
    // follows it and finds nothing.
    EXPECT_TRUE(ZFile::inq_is_symlink(loc(path("dangling"))));
    EXPECT_FALSE(ZFile::inq_exists(loc(path("dangling"))));

    const ZFileLocation missing = loc(path("missing"));
    EXPECT_FALSE(ZFile::inq_exists(missing));
    EXPECT_FALSE(ZFile::inq_is_file(missing));
    EXPECT_FALSE(ZFile::inq_is_folder(missing));
    EXPECT_FALSE(ZFile::inq_has_read_access(missing));
    // A missing file gives date 0 and no exception.
    EXPECT_EQ(ZFile::inq_modified_date(missing), 0u);
    EXPECT_FALSE(ZFile::inq_exists(ZFileLocation()));

    // Members act on the held location.
    const ZFile member(f);
    EXPECT_TRUE(member.inq_exists());
    EXPECT_TRUE(member.inq_is_file());
    EXPECT_FALSE(ZFile(missing).inq_exists());
}

TEST_F(ZFileTest, ModifiedDate)
{
    write_bytes(path("t"), "x");
    struct timespec times[2];
    // Entry 0 is the access time and entry 1 the modification time. They differ, so returning the
    // wrong one would show. The modification time is 1600000000.5 s and the expected answer
    // 1600000000, so the fraction has to be dropped, not rounded up.
    times[0].tv_sec = 1500000000;
    times[0].tv_nsec = 0;
    times[1].tv_sec = 1600000000;
    times[1].tv_nsec = 500000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path("t").c_str(), times, 0), 0);
    EXPECT_EQ(ZFile::inq_modified_date(loc(path("t"))), 1600000000u);
}

TEST_F(ZFileTest, SetReadWriteAccessAddsOwnerAndUserBits)
{
    write_bytes(path("ro"), "x");
    // From 0444, adding read and write for the owner (0600) gives 0644; group and others stay at
    // read only.
    ASSERT_EQ(::chmod(path("ro").c_str(), 0444), 0);
    EXPECT_TRUE(ZFile::set_has_readwrite_access(loc(path("ro"))));
    struct stat st;
    ASSERT_EQ(::stat(path("ro").c_str(), &st), 0);
    // The mask strips the file type bits that st_mode carries besides the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(ZFile::set_has_readwrite_access(loc(path("missing"))));
}

TEST_F(ZFileTest, DeleteFile)
{
    write_bytes(path("f"), "x");
    EXPECT_TRUE(ZFile::delete_file(loc(path("f"))));
    EXPECT_FALSE(exists_on_disk(path("f")));
    EXPECT_FALSE(ZFile::delete_file(loc(path("f"))));
    ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
    // delete_file refuses a folder even when it is empty, as d is here.
    EXPECT_FALSE(ZFile::delete_file(loc(path("d"))));
    EXPECT_TRUE(exists_on_disk(path("d")));
}

TEST_F(ZFileTest, MakeFolderCreatesParents)
{
    const ZFileLocation deep = loc(path("a/b/c"), true);
    EXPECT_TRUE(ZFile::make_folder(deep));
    EXPECT_TRUE(ZFile::inq_is_folder(deep));
    EXPECT_TRUE(ZFile::make_folder(deep));  // already there
    // A file location makes its folder.
    EXPECT_TRUE(ZFile(loc(path("x/y/file.txt"))).make_folder());
    EXPECT_TRUE(ZFile::inq_is_folder(loc(path("x/y"), true)));
    // Only the folder part is created; the file name must not turn into a file or a folder.
    EXPECT_FALSE(exists_on_disk(path("x/y/file.txt")));
    // Neither location has a folder part to create: the first is empty and the second is a bare
    // file name. Both are reported as failures.
    EXPECT_FALSE(ZFile::make_folder(ZFileLocation()));
    EXPECT_FALSE(ZFile::make_folder(ZFileLocation("name-only", false)));
}

TEST_F(ZFileTest, MakeFolderKeepsAFileInTheWay)
{
    write_bytes(path("taken"), "precious");
    EXPECT_FALSE(ZFile::make_folder(loc(path("taken"), true)));
    EXPECT_EQ(read_bytes(path("taken")), "precious");
    // A file standing where a parent folder should be is kept as well.
    EXPECT_FALSE(ZFile::make_folder(loc(path("taken/sub"), true)));
    EXPECT_EQ(read_bytes(path("taken")), "precious");
    // A link to a file is not replaced either.
    ASSERT_EQ(::symlink(path("taken").c_str(), path("flink").c_str()), 0);
    EXPECT_FALSE(ZFile::make_folder(loc(path("flink"), true)));
    // This query does not follow the link, so it would fail if a folder had been put in the link's
    // place.
    EXPECT_TRUE(ZFile::inq_is_symlink(loc(path("flink"))));
}

TEST_F(ZFileTest, RenameToMovesAndUpdatesLocation)
{
    write_bytes(path("a"), "A");
    ZFile f(loc(path("a")));
    EXPECT_TRUE(f.rename_to(loc(path("b"))));
    EXPECT_EQ(u8(f.inq_location().inq_path()), path("b"));
    EXPECT_EQ(read_bytes(path("b")), "A");
    EXPECT_FALSE(exists_on_disk(path("a")));

    // An existing target is not replaced.
    write_bytes(path("c"), "C");
    // f now stands for b. A refused rename has to leave three things alone: the held location, the
    // contents of b and the contents of c.
    EXPECT_FALSE(f.rename_to(loc(path("c"))));
    EXPECT_EQ(u8(f.inq_location().inq_path()), path("b"));
    EXPECT_EQ(read_bytes(path("c")), "C");
    EXPECT_EQ(read_bytes(path("b")), "A");
}

TEST_F(ZFileTest, RenameToExWithoutOverwriteThrowsOnExistingTarget)
{
    write_bytes(path("src"), "new");
    write_bytes(path("dst"), "old");
    ZFile f(loc(path("src")));
    // Caught by hand so that the id, the full message and the location can be compared. Both the
    // message and the location name the source of the rename, not the target that was in the way.
    try {
        f.rename_to_ex(loc(path("dst")), false);
        FAIL() << "no exception";
    } catch (const ZFileException& e) {
        EXPECT_EQ(e.error_id, ZFileException::rename_failed);
        EXPECT_EQ(u8(e.get_description()), "ZFileException: Failed to rename file: " + path("src"));
        EXPECT_EQ(u8(e.location.inq_path()), path("src"));
    }
    // The held location changes only on success; after the throw f still stands for src and can be
    // used again.
    EXPECT_EQ(u8(f.inq_location().inq_path()), path("src"));
    EXPECT_EQ(read_bytes(path("dst")), "old");
    EXPECT_EQ(read_bytes(path("src")), "new");
}

TEST_F(ZFileTest, RenameToExWithOverwriteReplacesTarget)
{
    write_bytes(path("img.tif+"), "new contents");
    write_bytes(path("img.tif"), "old");
    ZFile f(loc(path("img.tif+")));
    EXPECT_TRUE(f.rename_to_ex(loc(path("img.tif")), true));
    EXPECT_EQ(read_bytes(path("img.tif")), "new contents");
    EXPECT_FALSE(exists_on_disk(path("img.tif+")));
    EXPECT_EQ(u8(f.inq_location().inq_path()), path("img.tif"));

    // Onto a missing target it is a plain rename.
    write_bytes(path("p"), "P");
    ZFile g(loc(path("p")));
    EXPECT_TRUE(g.rename_to_ex(loc(path("q")), true));
    EXPECT_EQ(read_bytes(path("q")), "P");
}

TEST_F(ZFileTest, RenameToExFailureKeepsTheTarget)
{
    // The source is missing: the rename fails and the existing target must
    // survive (it is never removed ahead of the rename).
    write_bytes(path("target"), "keep me");
    // Holding the location of a missing file is allowed; the failure comes only with the rename.
    ZFile f(loc(path("no-such-source")));
    EXPECT_THROW(f.rename_to_ex(loc(path("target")), true), ZFileException);
    EXPECT_EQ(read_bytes(path("target")), "keep me");

    // A file cannot replace a folder: the folder and its content stay.
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    write_bytes(path("folder/inside"), "i");
    write_bytes(path("file"), "f");
    ZFile g(loc(path("file")));
    // The system refuses to rename a file over a folder. Clearing the target away first to get
    // past that would destroy folder/inside.
    EXPECT_THROW(g.rename_to_ex(loc(path("folder")), true), ZFileException);
    EXPECT_EQ(read_bytes(path("folder/inside")), "i");
    EXPECT_EQ(read_bytes(path("file")), "f");
}

TEST_F(ZFileTest, RenameToExWithOverwriteAcrossFileSystems)
{
    // On Linux /dev/shm is normally a memory file system apart from the scratch folder. A rename
    // cannot cross file systems, so here the contents have to be copied over and the source
    // removed. QTemporaryDir fills in the X's and deletes the folder at the end of the test.
    QTemporaryDir other(QStringLiteral("/dev/shm/kytest-XXXXXX"));
    struct stat here, there;
    // Equal st_dev values mean one file system, where an ordinary rename would do and the test
    // would show nothing. isValid() comes first because other.path() is of use only if the folder
    // was made.
    if (!other.isValid() || ::stat(scratch.path().c_str(), &here) != 0 ||
        ::stat(other.path().toUtf8().constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const std::string target = other.path().toStdString() + "/target.bin";
    const std::string data = pattern_bytes(150000, 21);
    write_bytes(path("src.bin"), data);
    // 0640 differs from the usual 0644 of a new file, so the check at the end passes only if the
    // mode is carried over with the contents.
    ASSERT_EQ(::chmod(path("src.bin").c_str(), 0640), 0);
    write_bytes(target, "old");
    ZFile f(loc(path("src.bin")));
    EXPECT_TRUE(f.rename_to_ex(loc(target), true));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 150000 bytes.
    EXPECT_TRUE(read_bytes(target) == data);
    EXPECT_FALSE(exists_on_disk(path("src.bin")));
    EXPECT_EQ(u8(f.inq_location().inq_path()), target);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the target is left behind in its folder.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ZFileTest, CopyToDoesNotReplace)
{
    const std::string big = pattern_bytes(200000);
    write_bytes(path("a"), big);
    // copy_to works on a const object: unlike a rename it leaves the held location alone, so f
    // serves as source for both copies.
    const ZFile f(loc(path("a")));
    EXPECT_TRUE(f.copy_to(loc(path("b"))));
    EXPECT_EQ(read_bytes(path("b")), big);
    write_bytes(path("c"), "C");
    EXPECT_FALSE(f.copy_to(loc(path("c"))));
    EXPECT_EQ(read_bytes(path("c")), "C");
    EXPECT_FALSE(ZFile(loc(path("missing"))).copy_to(loc(path("d"))));
    // A copy that fails for want of a source must not leave an empty target behind.
    EXPECT_FALSE(exists_on_disk(path("d")));
}

TEST_F(ZFileTest, CompareWith)
{
    struct Case { size_t size; size_t flip; };  // flip == size: no difference
    // The sizes surround 65536 and the changes sit at block edges: 131072 is 2 x 65536, the first
    // byte of a third block of that size. With {65537, 65536} everything matches up to the one
    // byte after the first block.
    const Case cases[] = {{0, 0},           {1, 1},          {1, 0},          {65535, 65534},
                          {65536, 65536},   {65536, 65535},  {65537, 65537},  {65537, 65536},
                          {200000, 200000}, {200000, 131072}, {200000, 199999}};
    for (const Case& c : cases) {
        std::string a = pattern_bytes(c.size, 7);
        std::string b = a;
        // When flip equals size there is no byte to change; the test also keeps the index in range
        // for the empty file.
        if (c.flip < c.size)
            b[c.flip] = static_cast<char>(b[c.flip] ^ 0x01);
        write_bytes(path("a"), a);
        write_bytes(path("b"), b);
        EXPECT_EQ(ZFile(loc(path("a"))).compare_with(loc(path("b"))), c.flip == c.size)
            << c.size << " " << c.flip;
    }
    // Different lengths with a common beginning.
    write_bytes(path("a"), pattern_bytes(65536, 3));
    write_bytes(path("b"), pattern_bytes(65537, 3));
    // Asked in both directions, so the shorter file is once the held one and once the argument.
    // Stopping at the end of either file without checking the other would miss the extra byte in
    // one of them.
    EXPECT_FALSE(ZFile(loc(path("a"))).compare_with(loc(path("b"))));
    EXPECT_FALSE(ZFile(loc(path("b"))).compare_with(loc(path("a"))));
    // A missing file on either side makes the answer false, whereas ZFileSystem::compare throws
    // when it cannot open one.
    EXPECT_FALSE(ZFile(loc(path("a"))).compare_with(loc(path("missing"))));
    EXPECT_FALSE(ZFile(loc(path("missing"))).compare_with(loc(path("a"))));
}

TEST_F(ZFileTest, NonLatinNamesReachThePlatformAsUtf8)
{
    const std::string name = "\xE5\x86\x99\xE7\x9C\x9F-\xCE\xA9.jpg";  // CJK, Greek
    const ZFileLocation l = loc(path(name));
    write_bytes(path(name), "bytes");
    EXPECT_TRUE(ZFile::inq_exists(l));
    EXPECT_TRUE(ZFile::inq_is_file(l));
    ZFile f(l);
    // A four-byte UTF-8 sequence stands for a code point above U+FFFF, which takes two units in
    // UTF-16. A conversion that handled single units only would damage this name.
    const std::string moved = "\xF0\x9F\x93\xB7.jpg";
    EXPECT_TRUE(f.rename_to_ex(loc(path(moved)), true));
    EXPECT_EQ(read_bytes(path(moved)), "bytes");
    EXPECT_TRUE(ZFile::make_folder(loc(path("\xE2\x82\xAC-folder"), true)));
    struct stat st;
    // stat() gets the raw bytes without going through ZFile, so it succeeds only if the folder's
    // name on disk is exactly this UTF-8 text.
    EXPECT_EQ(::stat(path("\xE2\x82\xAC-folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(ZFile::delete_file(loc(path(moved))));
    EXPECT_FALSE(exists_on_disk(path(moved)));
}

}  // namespace
