/*
 * Exercises ZRFile against real files in a per-test scratch folder: each test writes known bytes,
 * reads them back through the stream and compares. Two error channels are kept apart. Operating
 * system failures such as a missing file, denied access or a bad seek arrive as
 * ZCrtErrorException, while running out of data makes a read return false and leaves the stream in
 * a failed state. The larger files span several 64 KiB buffers, so that refilling, seeking and
 * line counting are checked across block edges.
 */
#include "ZLibrary/Core/ZRFile.h"

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZString.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::u8;
using kyfiletest::write_bytes;

namespace {

// The length comes from inq_nbytes, so NUL bytes inside the data survive the conversion.
std::string as_string(const ZData& d)
{
    return std::string(reinterpret_cast<const char*>(d.inq_data()), static_cast<size_t>(d.inq_nbytes()));
}

class ZRFileTest : public kyfiletest::ScratchFolderTest
{
};

// The parameter is the file length in bytes.
class ZRFileSizes : public ZRFileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ZRFileSizes, ReadsTheWholeFileAcrossBlocks)
{
    const size_t n = GetParam();
    const std::string bytes = pattern_bytes(n, static_cast<unsigned>(n));
    write_bytes(path("f"), bytes);

    ZData all;
    EXPECT_TRUE(ZRFile::read_file(loc(path("f")), &all));
    EXPECT_EQ(static_cast<size_t>(all.inq_nbytes()), n);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 200003 bytes of pattern.
    EXPECT_TRUE(as_string(all) == bytes);

    // The same through the exact block read, in odd-sized pieces that
    // straddle the 64 KiB buffer boundaries.
    ZRFile file;
    EXPECT_TRUE(file.open(loc(path("f"))));
    std::string got;
    // Six pieces make 60042 bytes, so the seventh needs 5494 bytes from the first 65536-byte block
    // and the rest from the second.
    unsigned char piece[10007];
    for (;;) {
        int nread = 0;
        const bool ok = file.get(piece, static_cast<int>(sizeof piece), false, &nread);
        // Append before testing ok: the last call fails but still delivers what was left. With
        // 65537 bytes, six full pieces are followed by a failed read carrying 5495.
        got.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(nread));
        if (!ok)
            break;
    }
    EXPECT_TRUE(got == bytes);
    EXPECT_TRUE(file.inq_at_eos());
    file.close();
}

// The sizes sit just below, on and just above one 65536-byte block, on exactly two blocks, and at
// three blocks plus 3395 bytes. Zero checks that an empty file reads successfully as empty data.
INSTANTIATE_TEST_SUITE_P(Sizes, ZRFileSizes,
                         ::testing::Values(size_t(0), size_t(1), size_t(65535), size_t(65536),
                                           size_t(65537), size_t(131072), size_t(200003)));

TEST_F(ZRFileTest, DecodesBigEndianValues)
{
    // The literal is split after \x02 because a hex escape would otherwise swallow the letters a
    // and b as digits. The explicit length 9 is needed since the data contains NULs.
    write_bytes(path("f"), std::string("\x00\x00\x01\x02" "ab\x00" "\x81\x2C", 9));
    ZRFile file(loc(path("f")));
    int v = 0;
    EXPECT_TRUE(file.get(&v));
    EXPECT_EQ(v, 0x102);
    ZString s;
    EXPECT_TRUE(file.get(&s, false));
    EXPECT_STREQ(static_cast<const char*>(s), "ab");
    unsigned packed = 0;
    EXPECT_TRUE(file.get_packedint(&packed));
    // The top bit of 0x81 marks a two-byte value; the rest is 1 * 256 + 0x2C = 300.
    EXPECT_EQ(packed, 300u);
    unsigned char c = 0;
    EXPECT_FALSE(file.get(&c));  // end of the data: stream state, no exception
    EXPECT_FALSE(file.get(&v));
}

TEST_F(ZRFileTest, TextLinesAcrossTheBlockBoundary)
{
    // Lines of 1000 bytes: the 66th runs over the end of the first block.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        std::string line = std::to_string(i);
        // Padding to 999 plus the newline gives exactly 1000 bytes. The fill letter changes from
        // line to line, and the number in front identifies the line.
        line.resize(999, static_cast<char>('a' + i % 26));
        text += line + "\n";
    }
    write_bytes(path("lines.txt"), text);
    ZRFile file(loc(path("lines.txt")));
    ZString line;
    int count = 0;
    while (file.read_line(&line)) {
        // A ZString can convert to a null pointer, which std::string must not be built from.
        const std::string got = static_cast<const char*>(line) ? static_cast<const char*>(line) : "";
        ASSERT_EQ(got.size(), 999u) << count;
        EXPECT_EQ(got.substr(0, std::to_string(count).size()), std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 200);
    // The 200 newlines read give a zero-based line index of 200, which the description prints
    // one-based.
    EXPECT_EQ(u8(file.inq_location_desc(false)), path("lines.txt") + ":201");
}

TEST_F(ZRFileTest, OpenOfMissingFileThrowsWithErrno)
{
    ZRFile file;
    try {
        file.open(loc(path("missing.bin")));
        FAIL() << "no exception";
    } catch (const ZCrtErrorException& e) {
        EXPECT_EQ(e.error_id, ENOENT);
        EXPECT_EQ(u8(e.location.inq_path()), path("missing.bin"));
        // The expected text is the class name, the system's message for the errno, the file name,
        // then the folder with a trailing slash.
        EXPECT_EQ(u8(e.get_description()),
                  std::string("ZCrtErrorException: ") + std::strerror(ENOENT) + " missing.bin - " +
                      scratch.path() + "/");
    }
    EXPECT_FALSE(file.is_open());
    // The opening constructor reports the failure in the same way as open.
    EXPECT_THROW(ZRFile(loc(path("missing.bin"))), ZCrtErrorException);
}

TEST_F(ZRFileTest, FileThatVanishesAfterTheTestGivesTheException)
{
    write_bytes(path("f"), "data");
    const ZFileLocation l = loc(path("f"));
    ASSERT_TRUE(ZFile::inq_exists(l));
    // Removing the file between the check and the open shows that an earlier inq_exists result
    // gives no guarantee; callers still have to handle the exception.
    ASSERT_EQ(::unlink(path("f").c_str()), 0);
    ZRFile file;
    EXPECT_THROW(file.open(l), ZCrtErrorException);
    ZData d;
    EXPECT_THROW(ZRFile::read_file(l, &d), ZCrtErrorException);
}

TEST_F(ZRFileTest, ReadingAFolderThrows)
{
    ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
    ZRFile file;
    // Opening a folder read-only succeeds on this platform; reading fails.
    try {
        file.open(loc(path("d")));
        unsigned char c;
        file.get(&c);
        FAIL() << "no exception";
    } catch (const ZCrtErrorException& e) {
        EXPECT_EQ(e.error_id, EISDIR);
    }
}

TEST_F(ZRFileTest, UnreadableFileThrows)
{
    write_bytes(path("secret"), "s");
    ASSERT_EQ(::chmod(path("secret").c_str(), 0), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0555), 0);
    kyfiletest::UnprivilegedFileAccess guard;
    // A superuser bypasses permission bits, so the test is pointless unless the guard takes
    // effect. The folder mode is put back before GTEST_SKIP because that macro returns from the
    // test.
    if (!guard.active(scratch.path())) {
        ::chmod(scratch.path().c_str(), 0755);
        GTEST_SKIP() << "permissions cannot be enforced here";
    }
    ZRFile file;
    try {
        file.open(loc(path("secret")));
        FAIL() << "no exception";
    } catch (const ZCrtErrorException& e) {
        EXPECT_EQ(e.error_id, EACCES);
    }
    ::chmod(scratch.path().c_str(), 0755);
}

TEST_F(ZRFileTest, SeekRepositionsAndRestartsOffset)
{
    const std::string bytes = pattern_bytes(150000, 5);
    write_bytes(path("f"), bytes);
    ZRFile file(loc(path("f")));
    unsigned char buf[16];
    ASSERT_TRUE(file.get(buf, 16, false, nullptr));
    // Offset 140000 lies 8928 bytes into the third block, so the seek has to leave the block that
    // the first read loaded.
    EXPECT_EQ(file.seek(140000), 140000);
    ASSERT_TRUE(file.get(buf, 16, false, nullptr));
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 140000, 16), 0);
    // The offset follows the seek target, 140000 + 16, not the number of bytes read so far.
    EXPECT_EQ(u8(file.inq_offset_desc(true)), "[140016]");
    EXPECT_EQ(file.seek(3), 3);
    ASSERT_TRUE(file.get(buf, 4, false, nullptr));
    EXPECT_EQ(std::memcmp(buf, bytes.data() + 3, 4), 0);
    EXPECT_THROW(file.seek(-5), ZCrtErrorException);
}

TEST_F(ZRFileTest, SeekDoesNotClearAFailedState)
{
    write_bytes(path("f"), "abc");
    ZRFile file(loc(path("f")));
    int v;
    EXPECT_FALSE(file.get(&v));  // only 3 bytes
    // The seek itself succeeds and returns the new position, yet the earlier short read stays
    // recorded, so the next get fails although a byte is there.
    EXPECT_EQ(file.seek(0), 0);
    unsigned char c;
    EXPECT_FALSE(file.get(&c));
}

TEST_F(ZRFileTest, LocationDescription)
{
    write_bytes(path("f.txt"), "line1\nline2\n");
    ZRFile file;
    file.open(loc(path("f.txt")));
    ZString line;
    EXPECT_TRUE(file.read_line(&line));
    // "line1" and its newline are 6 bytes, so the next byte is at offset 6 on the second line.
    EXPECT_EQ(u8(file.inq_location_desc(true)), path("f.txt") + "[6]");
    EXPECT_EQ(u8(file.inq_location_desc(false)), path("f.txt") + ":2");
    file.close();
    EXPECT_EQ(u8(file.inq_location_desc(true)), path("f.txt") + "[Error: file not open]");
    file.close();  // closing twice is harmless
}

TEST_F(ZRFileTest, KnownBytesLeft)
{
    write_bytes(path("f"), pattern_bytes(100000, 3));
    ZRFile file;
    EXPECT_EQ(file.inq_known_nbytes_left(), -1);  // closed
    file.open(loc(path("f")));
    EXPECT_EQ(file.inq_known_nbytes_left(), 100000);
    unsigned char buf[10];
    ASSERT_TRUE(file.get(buf, 10, false, nullptr));
    EXPECT_EQ(file.inq_known_nbytes_left(), 99990);
    file.seek(99999);
    EXPECT_EQ(file.inq_known_nbytes_left(), 1);
    // A stored buffer whose count is larger than the rest of the file is
    // refused without reading past the end.
    write_bytes(path("g"), std::string("\x00\x01\x00\x00" "abc", 7));
    ZRFile g(loc(path("g")));
    ZData d;
    // The first four bytes are a big-endian count of 0x00010000 = 65536, while 3 bytes remain.
    EXPECT_FALSE(d.load(g));
    EXPECT_LE(d.inq_nbytes(), 3);
}

TEST_F(ZRFileTest, NonLatinPath)
{
    // The name is UTF-8 with three-byte sequences and a four-byte one; the latter needs a
    // surrogate pair in UTF-16, so a path conversion limited to single 16-bit units would break
    // it.
    const std::string name = "\xE5\x86\x99\xE7\x9C\x9F-\xF0\x9F\x98\x80.bin";
    write_bytes(path(name), "payload");
    ZData d;
    EXPECT_TRUE(ZRFile::read_file(loc(path(name)), &d));
    EXPECT_EQ(as_string(d), "payload");
}

TEST_F(ZRFileTest, ReopenStartsAfresh)
{
    write_bytes(path("a"), "AAAA");
    write_bytes(path("b"), "BB");
    ZRFile file(loc(path("a")));
    unsigned char c;
    ASSERT_TRUE(file.get(&c));
    EXPECT_EQ(c, 'A');
    // Opening again without close must drop the three unread bytes still buffered from the first
    // file, or the rest would start with them.
    file.open(loc(path("b")));
    ZData rest;
    EXPECT_TRUE(file.get_to_eos(&rest));
    EXPECT_EQ(as_string(rest), "BB");
}

}  // namespace
