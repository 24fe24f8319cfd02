#include "ZLibrary/Core/ZWFile.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZString.h"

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
using kyfiletest::u8;
using kyfiletest::write_bytes;

namespace {

const unsigned char* bytes_of(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

long long size_on_disk(const std::string& p)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool have_dev_full()
{
    return exists_on_disk("/dev/full");
}

class ZWFileTest : public kyfiletest::ScratchFolderTest
{
};

TEST_F(ZWFileTest, LargeWriteGoesOutInWholeBlocks)
{
    const std::string data = pattern_bytes(70000, 2);
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    EXPECT_TRUE(f.write_data(bytes_of(data), 70000));
    EXPECT_EQ(size_on_disk(path("f")), 65536);
    EXPECT_EQ(f.inq_nwaiting(), 4464);
    EXPECT_TRUE(f.close(true));
    EXPECT_EQ(size_on_disk(path("f")), 70000);
    EXPECT_TRUE(read_bytes(path("f")) == data);
}

TEST_F(ZWFileTest, BufferingAroundOneBlock)
{
    struct Case { std::vector<int> pieces; long long on_disk; int waiting; };
    const Case cases[] = {
        {{65536}, 65536, 0},               // exactly one block, straight through
        {{65535}, 0, 65535},               // just under a block waits
        {{65535, 1}, 65536, 0},            // the byte that fills the block sends it
        {{100, 65536}, 65536, 100},        // fills the block, the rest waits
        {{100, 131072}, 131072, 100},
        {{65536, 65536, 3}, 131072, 3},
        {{1, 1, 1}, 0, 3},
        {{0}, 0, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(round++);
        std::string expected;
        ZWFile f;
        ASSERT_TRUE(f.create_open(loc(path(name))));
        unsigned seed = 1;
        for (int n : c.pieces) {
            const std::string piece = pattern_bytes(static_cast<size_t>(n), seed++);
            EXPECT_TRUE(f.write_data(bytes_of(piece), n));
            expected += piece;
        }
        EXPECT_EQ(size_on_disk(path(name)), c.on_disk) << name;
        EXPECT_EQ(f.inq_nwaiting(), c.waiting) << name;
        EXPECT_TRUE(f.close(true));
        EXPECT_TRUE(read_bytes(path(name)) == expected) << name;
    }
}

TEST_F(ZWFileTest, StreamEncodingsLandInTheFile)
{
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    f.put(1);
    f.put_packedint(300);
    f << "n=" << 5;
    EXPECT_TRUE(f.close(true));
    EXPECT_EQ(read_bytes(path("f")), std::string("\x00\x00\x00\x01\x81\x2Cn=5", 9));
}

TEST_F(ZWFileTest, AdoptedDescriptorIsWrittenAndClosedWithTheStream)
{
    write_bytes(path("f"), "");
    const int fd = ::open(path("f").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    {
        ZWFile f;
        ASSERT_TRUE(f.adopt_open(fd, loc(path("f"))));
        EXPECT_TRUE(f.is_open());
        f << "adopted";
        EXPECT_TRUE(f.close(true));
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(read_bytes(path("f")), "adopted");
    ZWFile none;
    EXPECT_THROW(none.adopt_open(-1, loc(path("g"))), ZFileException);
    EXPECT_FALSE(none.is_open());
}

TEST_F(ZWFileTest, CreateOpenReplacesEvenAReadOnlyFile)
{
    write_bytes(path("f"), "old old old");
    ASSERT_EQ(::chmod(path("f").c_str(), 0444), 0);
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    f << "new";
    f.close(true);
    EXPECT_EQ(read_bytes(path("f")), "new");
}

TEST_F(ZWFileTest, CreateOpenOverALinkReplacesOnlyTheLink)
{
    write_bytes(path("real"), "real contents");
    ASSERT_EQ(::chmod(path("real").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("link"))));
    f << "fresh";
    f.close(true);
    EXPECT_EQ(read_bytes(path("link")), "fresh");
    EXPECT_EQ(read_bytes(path("real")), "real contents");
    struct stat st;
    ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::stat(path("real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(ZWFileTest, TryCreateOpenLeavesAnExistingFileAlone)
{
    write_bytes(path("f"), "precious");
    ZWFile f;
    EXPECT_FALSE(f.try_create_open(loc(path("f"))));
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(read_bytes(path("f")), "precious");
    EXPECT_TRUE(f.try_create_open(loc(path("g"))));
    EXPECT_TRUE(f.is_open());
    f.close(true);
    EXPECT_TRUE(exists_on_disk(path("g")));
}

TEST_F(ZWFileTest, OpenFailuresThrowOpenWriteFailed)
{
    ZWFile f;
    // Exclusive creation onto an existing file.
    write_bytes(path("f"), "x");
    try {
        f.open(loc(path("f")), ZWFile::create_mode, false);
        FAIL() << "no exception";
    } catch (const ZFileException& e) {
        EXPECT_EQ(e.error_id, ZFileException::open_write_failed);
        EXPECT_EQ(u8(e.get_description()), "ZFileException: Failed to open file for writing: " + path("f"));
    }
    // Update needs an existing file.
    EXPECT_THROW(f.update_open(loc(path("missing"))), ZFileException);
    EXPECT_FALSE(exists_on_disk(path("missing")));
    // A folder that is not there.
    EXPECT_THROW(f.create_open(loc(path("no/such/folder/f"))), ZFileException);
    // A folder cannot be opened for writing.
    ASSERT_EQ(::mkdir(path("d").c_str(), 0700), 0);
    EXPECT_THROW(f.create_open(loc(path("d"))), ZFileException);
    EXPECT_THROW(f.create_open(loc(path("d"), true)), ZFileException);
    struct stat st;
    ASSERT_EQ(::stat(path("d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // its permissions untouched
    // An unknown mode.
    EXPECT_THROW(f.open(loc(path("g")), 7, true), ZFileException);
    EXPECT_FALSE(f.is_open());
}

TEST_F(ZWFileTest, AppendAndUpdate)
{
    write_bytes(path("f"), "0123456789");
    ZWFile a;
    ASSERT_TRUE(a.append_open(loc(path("f"))));
    EXPECT_EQ(a.seek(0, true), 10);
    a << "AB";
    a.close(true);
    EXPECT_EQ(read_bytes(path("f")), "0123456789AB");

    ZWFile n;
    ASSERT_TRUE(n.append_open(loc(path("new"))));  // created when missing
    n << "x";
    n.close(true);
    EXPECT_EQ(read_bytes(path("new")), "x");

    ZWFile u;
    ASSERT_TRUE(u.update_open(loc(path("f"))));
    u << "xy";
    u.close(true);
    EXPECT_EQ(read_bytes(path("f")), "xy23456789AB");  // not truncated
}

TEST_F(ZWFileTest, SeekWritesWaitingBytesFirst)
{
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    f << "abcdef";
    EXPECT_EQ(f.inq_nwaiting(), 6);
    EXPECT_EQ(f.seek(2), 2);
    EXPECT_EQ(f.inq_nwaiting(), 0);
    EXPECT_EQ(size_on_disk(path("f")), 6);
    f << "XY";
    EXPECT_EQ(f.seek(1, true), 5);
    f << "Z";
    EXPECT_EQ(f.seek(0, false), 0);
    EXPECT_THROW(f.seek(-10, false), ZCrtErrorException);
    f.close(true);
    EXPECT_EQ(read_bytes(path("f")), "abXYeZ");
}

TEST_F(ZWFileTest, FlushWritesWaitingBytesBeforeSyncing)
{
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    f << "waiting";
    EXPECT_EQ(size_on_disk(path("f")), 0);
    EXPECT_TRUE(f.flush());
    EXPECT_EQ(f.inq_nwaiting(), 0);
    EXPECT_EQ(read_bytes(path("f")), "waiting");
    f << "+more";
    f.close(true);
    EXPECT_EQ(read_bytes(path("f")), "waiting+more");
}

TEST_F(ZWFileTest, WriteBlockKeepsTheOrderOfBytes)
{
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("f"))));
    f << "head-";
    const std::string block = "BLOCK";
    EXPECT_TRUE(f.write_block(bytes_of(block), 5, true));
    EXPECT_EQ(f.inq_nwaiting(), 0);
    f << "-tail";
    f.close(true);
    EXPECT_EQ(read_bytes(path("f")), "head-BLOCK-tail");
}

TEST_F(ZWFileTest, WriteFileAndCloseTwice)
{
    const std::string data = pattern_bytes(65536 * 3 + 17, 9);
    ZData d(bytes_of(data), static_cast<int>(data.size()));
    EXPECT_TRUE(ZWFile::write_file(loc(path("f")), d));
    EXPECT_TRUE(read_bytes(path("f")) == data);

    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path("g"))));
    EXPECT_TRUE(f.close(true));
    EXPECT_TRUE(f.close(true));  // nothing when closed
    EXPECT_FALSE(f.is_open());
}

TEST_F(ZWFileTest, DestructorWritesWaitingBytes)
{
    {
        ZWFile f;
        ASSERT_TRUE(f.create_open(loc(path("f"))));
        f << "left in the buffer";
    }
    EXPECT_EQ(read_bytes(path("f")), "left in the buffer");
}

TEST_F(ZWFileTest, UseOfAClosedFileThrows)
{
    ZWFile f;
    const std::string s = "x";
    EXPECT_THROW(f.write_data(bytes_of(s), 1), ZCrtErrorException);
    EXPECT_THROW(f.flush(), ZCrtErrorException);
    EXPECT_THROW(f.seek(0), ZCrtErrorException);
    EXPECT_FALSE(f.write_block(bytes_of(s), 1, false));
    EXPECT_THROW(f.write_block(bytes_of(s), 1, true), ZCrtErrorException);
}

TEST_F(ZWFileTest, WriteFailuresThrowCrtError)
{
    if (!have_dev_full())
        GTEST_SKIP() << "no /dev/full";
    const ZFileLocation full("/dev/full", false);
    const std::string block = pattern_bytes(65536, 4);

    {
        ZWFile f;
        ASSERT_TRUE(f.update_open(full));
        try {
            f.write_data(bytes_of(block), 65536);
            FAIL() << "no exception";
        } catch (const ZCrtErrorException& e) {
            EXPECT_EQ(e.error_id, ENOSPC);
            EXPECT_EQ(u8(e.location.inq_path()), "/dev/full");
        }
        f.close(false);
    }
    {
        // A failing write of the waiting bytes is not lost in seek.
        ZWFile f;
        ASSERT_TRUE(f.update_open(full));
        f << "waiting";
        EXPECT_THROW(f.seek(0), ZCrtErrorException);
        f.close(false);
    }
    {
        // Nor in flush.
        ZWFile f;
        ASSERT_TRUE(f.update_open(full));
        f << "waiting";
        EXPECT_THROW(f.flush(), ZCrtErrorException);
        f.close(false);
    }
    {
        ZWFile f;
        ASSERT_TRUE(f.update_open(full));
        f << "waiting";
        EXPECT_THROW(f.write_block(bytes_of(block), 10, true), ZCrtErrorException);
        f << "again";
        EXPECT_FALSE(f.write_block(bytes_of(block), 10, false));
        f << "and again";
        EXPECT_THROW(f.close(true), ZCrtErrorException);
        EXPECT_FALSE(f.is_open());  // the descriptor is released all the same
    }
    {
        ZWFile f;
        ASSERT_TRUE(f.update_open(full));
        f << "waiting";
        EXPECT_FALSE(f.close(false));
        EXPECT_FALSE(f.is_open());
    }
}

TEST_F(ZWFileTest, NonLatinPath)
{
    const std::string name = "\xD0\x96\xD1\x83\xD0\xBA-\xE2\x82\xAC.kyw";
    ZWFile f;
    ASSERT_TRUE(f.create_open(loc(path(name))));
    f << "kyw";
    f.close(true);
    EXPECT_EQ(read_bytes(path(name)), "kyw");
}

}  // namespace
