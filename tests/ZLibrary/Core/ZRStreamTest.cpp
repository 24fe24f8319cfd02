/*
 * Tests the reading interface that ZRStream gives to its concrete streams, mostly through memory
 * cut into small chunks so that values straddle chunk edges. Binary reads return false and record
 * the first error, which then blocks later reads; text reads skip, parse and stop in front of the
 * first byte that does not fit, and treat the end of the data as normal. The truncation test cuts
 * a mixed record at each length to check that no shortened input is accepted. The last part
 * derives a small stream to test what a concrete class must supply and may reset.
 */
#include "ZLibrary/Core/ZRStream.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/zpackedint.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <QString>
#include <QVector>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using rstest::bytes;
using rstest::narrow;
using rstest::text_bytes;
using rstest::to_vector;

namespace {

// A memory stream over the bytes, cut into chunks of the given size so that
// every read has to cross chunk boundaries (0: one chunk).
class Source
{
public:
    Source(const ZData& d, int chunk = 0)
    {
        if (chunk <= 0) {
            parts.push_back(std::make_unique<ZData>(d));
        } else {
            parts = rstest::split(d, chunk);
        }
        // The stream keeps using these buffers instead of copying them, so they are held through
        // unique_ptr, where each ZData keeps its address when the vector itself moves.
        for (const auto& p : parts)
            stream.add_data(p.get());
    }
    explicit Source(const std::string& text, int chunk = 0) : Source(text_bytes(text), chunk) {}

    ZRMemory stream;

private:
    // Owns the bytes that stream reads, so nothing may be read from the stream after its Source is
    // gone.
    std::vector<std::unique_ptr<ZData>> parts;
};

// 0 gives one chunk, 1 cuts every multi-byte value apart, 2 keeps 16-bit units whole when they
// start on even offsets, and 3 and 7 fall out of step with 2- and 4-byte values.
const std::vector<int> chunk_sizes = {0, 1, 2, 3, 7};

// Null and empty strings both come out as "", so tests that care about the difference check the
// pointer themselves.
std::string str(const ZString& s)
{
    const char* p = s;
    return p != nullptr ? std::string(p) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Binary reads

TEST(ZRStreamBinary, BigEndianNumbers)
{
    for (int chunk : chunk_sizes) {
        Source src(bytes({0x7F, 0xFF, 0x12, 0x34, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE,
                          0x3F, 0x80, 0x00, 0x00, 0x01, 0x00, 'x'}),
                   chunk);
        ZRStream& r = src.stream;
        unsigned char uc = 0;
        char c = 0;
        unsigned short us = 0;
        short s = 0;
        unsigned int ui = 0;
        int i = 0;
        float f = 0;
        // Each flag starts as the opposite of what is expected, so a read that stored nothing
        // would be noticed.
        bool b1 = false, b2 = true;
        EXPECT_TRUE(r.get(&uc));
        EXPECT_EQ(uc, 0x7F);
        EXPECT_TRUE(r.get(&c));
        EXPECT_EQ(static_cast<unsigned char>(c), 0xFF);
        EXPECT_TRUE(r.get(&us));
        EXPECT_EQ(us, 0x1234);
        EXPECT_TRUE(r.get(&s));
        EXPECT_EQ(s, -2);
        EXPECT_TRUE(r.get(&ui));
        EXPECT_EQ(ui, 1u);
        EXPECT_TRUE(r.get(&i));
        EXPECT_EQ(i, -2);
        EXPECT_TRUE(r.get(&f));
        // 3F 80 00 00 is the IEEE single-precision pattern of 1.0, read high byte first like the
        // integers.
        EXPECT_EQ(f, 1.0f);
        EXPECT_TRUE(r.get(&b1));
        EXPECT_TRUE(b1);
        EXPECT_TRUE(r.get(&b2));
        EXPECT_FALSE(b2);
        // The fields take 20 bytes and the trailing x is left unread, which shows that no read
        // took a byte too many.
        EXPECT_EQ(r.inq_offset(), 20);
        EXPECT_TRUE(r.is_good()) << "chunk " << chunk;
    }
}

TEST(ZRStreamBinary, ShortReadSetsEndStateAndSticks)
{
    Source src(bytes({1, 2, 3}));
    ZRStream& r = src.stream;
    int v = 77;
    EXPECT_FALSE(r.get(&v));
    // The value needs four bytes and three are there; the target is left alone instead of
    // receiving a partial number.
    EXPECT_EQ(v, 77);
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
    unsigned char b = 5;
    EXPECT_FALSE(r.get(&b));
    bool flag = true;
    EXPECT_FALSE(r.get(&flag));
    EXPECT_FALSE(flag);  // a failed bool read stores false
    EXPECT_EQ(r.read_char(), -1);
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
}

TEST(ZRStreamBinary, FailedStreamConsumesNothing)
{
    Source src(bytes({1, 2, 3, 4, 5, 6}));
    ZRStream& r = src.stream;
    unsigned char b = 0;
    ASSERT_TRUE(r.get(&b));
    EXPECT_EQ(r.seek(0), -1);  // no positioning on this stream
    EXPECT_EQ(r.inq_state(), rstreamerr_seek);
    const long long before = r.inq_offset();
    unsigned char block[4];
    // The starting value 9 proves that a refused read still writes a count of 0.
    int nread = 9;
    EXPECT_FALSE(r.get(block, 2, false, &nread));
    EXPECT_EQ(nread, 0);
    unsigned int p = 0;
    EXPECT_FALSE(r.get_packedint(&p));
    EXPECT_FALSE(r.skip_nbytes(1));
    EXPECT_EQ(r.peek_byte(), -1);
    EXPECT_EQ(r.peek_char(), -1);
    // In this state peek_bytes gives -1, while after a plain end of data it gives 0, as
    // PeekDoesNotConsume shows.
    EXPECT_EQ(r.peek_bytes(block, 2), -1);
    EXPECT_TRUE(r.inq_at_eos());
    EXPECT_EQ(r.inq_offset(), before);
    r.set_state(rstreamerr_none);  // nothing clears the state
    r.set_state(rstreamerr_eos);   // the first failure is kept
    EXPECT_EQ(r.inq_state(), rstreamerr_seek);
}

TEST(ZRStreamBinary, BlockReadsAcrossChunks)
{
    for (int chunk : chunk_sizes) {
        Source src(text_bytes("ab\ncd\n\nefg"), chunk);
        ZRStream& r = src.stream;
        unsigned char buf[16] = {0};
        int nread = -1;
        // With line counting on, the three newlines among these seven bytes advance the line index
        // to 3.
        EXPECT_TRUE(r.get(buf, 7, true, &nread));
        EXPECT_EQ(nread, 7);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), "ab\ncd\n\n");
        EXPECT_EQ(r.inq_line(), 3);
        // Five bytes are wanted and three remain: the call fails, yet the three are in the buffer
        // and nread says so.
        EXPECT_FALSE(r.get(buf, 5, false, &nread)) << "chunk " << chunk;
        EXPECT_EQ(nread, 3);  // delivered before the end
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "efg");
        EXPECT_EQ(r.inq_state(), rstreamerr_eos);
    }
}

TEST(ZRStreamBinary, BlockReadWithoutLineCountingCountsNothing)
{
    Source src(std::string("\n\n\n"));
    unsigned char buf[3];
    EXPECT_TRUE(src.stream.get(buf, 3));
    // Line counting is off by default for block reads, so binary data that happens to contain byte
    // 10 does not disturb the line number.
    EXPECT_EQ(src.stream.inq_line(), 0);
}

TEST(ZRStreamBinary, NegativeBlockCountIsRefused)
{
    Source src(bytes({1, 2, 3}));
    unsigned char buf[4];
    int nread = 5;
    EXPECT_FALSE(src.stream.get(buf, -1, false, &nread));
    EXPECT_EQ(nread, 0);
    EXPECT_EQ(src.stream.inq_offset(), 0);
    // A negative count is recorded as a size error, not as the end of the data, and nothing is
    // consumed.
    EXPECT_EQ(src.stream.inq_state(), rstreamerr_too_large);

    Source skip(bytes({1, 2, 3}));
    EXPECT_FALSE(skip.stream.skip_nbytes(-4));
    EXPECT_EQ(skip.stream.inq_offset(), 0);
}

TEST(ZRStreamBinary, BufferReadFillsItsLength)
{
    Source src(bytes({9, 8, 7, 6, 5}), 2);
    // The length of the ZData is the request: the read fills those 3 bytes and does not resize the
    // buffer.
    ZData d(3);
    EXPECT_TRUE(src.stream.get(&d));
    EXPECT_EQ(to_vector(d), (std::vector<int>{9, 8, 7}));
    ZData none;
    // A zero-length buffer asks for nothing and succeeds.
    EXPECT_TRUE(src.stream.get(&none));
    ZData too_big(5);
    // Two bytes are left and five are wanted.
    EXPECT_FALSE(src.stream.get(&too_big));
    EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
}

TEST(ZRStreamBinary, PackedIntegers)
{
    for (int chunk : chunk_sizes) {
        // The top bits of the first byte give the width. Below 0x80 it is the value itself; 10
        // means two bytes and 11 means four, with those two bits masked off. So C0 01 11 70 is
        // 0x11170 = 70000, and 80 80 is 128, a value too large for one byte. FF FF FF FF gives the
        // largest value, 0x3FFFFFFF.
        Source src(bytes({0x7F, 0x81, 0x2C, 0xC0, 0x01, 0x11, 0x70, 0x80, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}), chunk);
        unsigned int v = 0;
        std::vector<unsigned int> got;
        while (src.stream.get_packedint(&v))
            got.push_back(v);
        EXPECT_EQ(got, (std::vector<unsigned int>{127, 300, 70000, 128, 1073741823})) << "chunk " << chunk;
        EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
    }
}

TEST(ZRStreamBinary, PackedIntegerWithMissingTailFails)
{
    // 0x81 promises one more byte and 0xC0 three more, so each of these stops short of its
    // announced width.
    const std::vector<std::vector<int>> truncated = {{0x81}, {0xC0}, {0xC0, 0x01}, {0xC0, 0x01, 0x11}};
    for (const auto& t : truncated) {
        ZData d;
        for (int b : t)
            d.append(static_cast<unsigned char>(b));
        Source src(d);
        unsigned int v = 4242;
        EXPECT_FALSE(src.stream.get_packedint(&v)) << t.size() << " bytes";
        // The target keeps its old value, so a partly assembled number does not leak out.
        EXPECT_EQ(v, 4242u);
        EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
    }
}

TEST(ZRStreamBinary, NulTerminatedStrings)
{
    for (int chunk : chunk_sizes) {
        Source src(bytes({'a', 'b', 0, 0, 'c', 'd', 'e', 0, 'x'}), chunk);
        ZRStream& r = src.stream;
        ZString s;
        EXPECT_TRUE(r.get(&s));
        EXPECT_EQ(str(s), "ab");
        EXPECT_TRUE(r.get(&s));
        // Two NULs in a row hold an empty string, which is a successful read and gives a non-null
        // pointer.
        EXPECT_EQ(s.inq_nchars(), 0);
        EXPECT_NE(static_cast<const char*>(s), nullptr);
        EXPECT_TRUE(r.get(&s));
        EXPECT_EQ(str(s), "cde");
        EXPECT_FALSE(r.get(&s));  // no NUL behind x
        // Without a terminator the read fails, but the bytes gathered so far are handed over.
        EXPECT_EQ(str(s), "x");
        EXPECT_EQ(r.inq_state(), rstreamerr_eos);
    }
}

TEST(ZRStreamBinary, StringLoad)
{
    Source src(bytes({'a', 'b', 0, 'c', 'd'}));
    ZString s;
    EXPECT_TRUE(s.load(src.stream));
    EXPECT_EQ(str(s), "ab");
    EXPECT_EQ(src.stream.peek_byte(), 'c');

    ZString rest;
    EXPECT_FALSE(rest.load(src.stream));
    EXPECT_EQ(str(rest), "cd");  // bytes before the failure are kept

    ZString none("old");
    EXPECT_FALSE(none.load(src.stream));
    // Failing before a single byte arrives clears the old text to a null string. A stored empty
    // string, below, loads as non-null, so the two outcomes can be told apart.
    EXPECT_EQ(static_cast<const char*>(none), nullptr);

    Source first(bytes({0, 'z'}));
    ZString empty("old");
    EXPECT_TRUE(empty.load(first.stream));
    EXPECT_EQ(empty.inq_nchars(), 0);
    EXPECT_NE(static_cast<const char*>(empty), nullptr);
}

TEST(ZRStreamBinary, StringStoreAndLoadRoundTrip)
{
    ZData buf;
    {
        // The inner scope ends the writer before buf is read.
        ZWMemory w(&buf);
        ZString("first").store(w);
        // A default-constructed string still writes its terminator, which keeps the strings after
        // it in step. It comes back as an empty string.
        ZString().store(w);
        ZString("third").store(w);
    }
    Source src(buf, 3);
    ZString a, b("x"), c;
    EXPECT_TRUE(a.load(src.stream));
    EXPECT_TRUE(b.load(src.stream));
    EXPECT_TRUE(c.load(src.stream));
    EXPECT_EQ(str(a), "first");
    EXPECT_EQ(b.inq_nchars(), 0);
    EXPECT_EQ(str(c), "third");
    EXPECT_TRUE(src.stream.inq_at_eos());
}

TEST(ZRStreamBinary, WideStrings)
{
    for (int chunk : chunk_sizes) {
        // Wide characters are stored low byte first, unlike the big-endian numbers: AC 20 is
        // 0x20AC. Two zero bytes on a unit boundary end the string.
        Source src(bytes({0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x0A, 0x00, 0x00, 0x00}), chunk);
        ZUString w;
        EXPECT_TRUE(src.stream.get(&w));
        EXPECT_TRUE(w == L"AB");
        EXPECT_TRUE(src.stream.get(&w, true));
        ASSERT_EQ(w.inq_nchars(), 3);
        EXPECT_EQ(w.inq_char_at(0), 0xE9);
        EXPECT_EQ(w.inq_char_at(1), 0x20AC);
        EXPECT_EQ(w.inq_char_at(2), 10);
        // Passing true counts the 0x0A unit as a line end.
        EXPECT_EQ(src.stream.inq_line(), 1);
        EXPECT_FALSE(src.stream.get(&w));
        // The failed read empties the string, which held three characters before.
        EXPECT_EQ(w.inq_nchars(), 0);
    }
}

TEST(ZRStreamBinary, LongWideStringCrossesTheGatheringBlocks)
{
    ZData d;
    for (int i = 0; i < 700; ++i) {
        d.append(static_cast<unsigned char>('a' + i % 26));
        d.append(static_cast<unsigned char>(0));
    }
    d.append(static_cast<unsigned char>(0));
    d.append(static_cast<unsigned char>(0));
    // Chunks of 5 bytes put every other chunk edge in the middle of a 16-bit unit.
    Source src(d, 5);
    ZUString w;
    EXPECT_TRUE(src.stream.get(&w));
    ASSERT_EQ(w.inq_nchars(), 700);
    // Units 255 and 256 are neighbours on either side of a 256-unit edge; they must be v and w,
    // with nothing dropped or doubled between them.
    EXPECT_EQ(w.inq_char_at(255), 'a' + 255 % 26);
    EXPECT_EQ(w.inq_char_at(256), 'a' + 256 % 26);
    EXPECT_EQ(w.inq_char_at(699), 'a' + 699 % 26);
}

TEST(ZRStreamBinary, WideStringWithOddTailFails)
{
    Source src(bytes({0x41, 0x00, 0x42}));
    ZUString w;
    // The lone third byte is half a unit, so neither a character nor a terminator can be formed.
    EXPECT_FALSE(src.stream.get(&w));
    EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
}

TEST(ZRStreamBinary, QtStrings)
{
    // "Ae", a byte-order mark unit, a surrogate pair, then a second string.
    Source src(bytes({0x41, 0x00, 0xE9, 0x00, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00, 0x5A, 0x00, 0x00, 0x00}),
               3);
    QString q("old");
    EXPECT_TRUE(src.stream.get(&q));
    // The count is in UTF-16 units, so the surrogate pair takes two of the five.
    ASSERT_EQ(q.size(), 5);
    EXPECT_EQ(q.at(0).unicode(), 0x41);
    EXPECT_EQ(q.at(1).unicode(), 0xE9);
    // The mark is kept as an ordinary character; it is neither stripped nor taken as a hint about
    // byte order.
    EXPECT_EQ(q.at(2).unicode(), 0xFEFF);
    // The pair D83D DE00 folds into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(q.toUcs4().at(3), 0x1F600u);
    EXPECT_TRUE(src.stream.get(&q));
    EXPECT_EQ(q, QString("Z"));
    EXPECT_FALSE(src.stream.get(&q));
}

TEST(ZRStreamBinary, Utf8Strings)
{
    // Chunks of 2 separate C3 from A9, the two bytes of one character, so decoding piece by piece
    // would spoil it.
    Source src(bytes({'h', 0xC3, 0xA9, 0, 0, 'x'}), 2);
    QString q;
    int n = -1;
    EXPECT_TRUE(src.stream.get_utf8(&q, &n));
    EXPECT_EQ(q, QString::fromUtf8("h\xC3\xA9"));
    // The count is in bytes and includes the terminator: h, C3, A9 and NUL make 4.
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(src.stream.get_utf8(&q, &n));
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(src.stream.get_utf8(&q, &n));
    // Here the single byte is the x itself, since no terminator was found; the text is still
    // delivered with the failure.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(q, QString("x"));
}

TEST(ZRStreamBinary, ToEndOfStream)
{
    Source src(text_bytes("0123456789"), 3);
    unsigned char b;
    ASSERT_TRUE(src.stream.get(&b));
    ZData rest = rstest::bytes({7, 7});
    // The old content of the target is replaced. Reaching the end is what this call is for, so it
    // returns true although the stream is left in the eos state.
    EXPECT_TRUE(src.stream.get_to_eos(&rest));
    EXPECT_EQ(rest, ZData("123456789"));
    EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
    EXPECT_EQ(src.stream.inq_offset(), 10);
    EXPECT_TRUE(src.stream.get_to_eos(&rest));  // true at once in state 1

    Source other(text_bytes("abc"));
    other.stream.seek(1);  // state 8
    ZData d;
    // Any failure other than the end of the data makes the call return false.
    EXPECT_FALSE(other.stream.get_to_eos(&d));
}

TEST(ZRStreamBinary, PeekDoesNotConsume)
{
    Source src(text_bytes("abcdef"), 4);
    ZRStream& r = src.stream;
    EXPECT_EQ(r.peek_byte(), 'a');
    EXPECT_EQ(r.peek_byte(), 'a');
    unsigned char buf[8] = {0};
    // Eight bytes are requested, but a peek does not join chunks, so callers must accept a smaller
    // count even when more data follows.
    EXPECT_EQ(r.peek_bytes(buf, 8), 4);  // only the current chunk
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    EXPECT_EQ(r.inq_offset(), 0);
    EXPECT_TRUE(r.skip_nbytes(4));
    EXPECT_EQ(r.peek_bytes(buf, 1), 1);  // loads the next chunk
    EXPECT_EQ(buf[0], 'e');
    EXPECT_TRUE(r.skip_nbytes(2));
    EXPECT_EQ(r.peek_byte(), -1);
    EXPECT_EQ(r.peek_bytes(buf, 1), -1);  // at the end, still good
    EXPECT_TRUE(r.is_good());
    unsigned char b;
    EXPECT_FALSE(r.get(&b));
    EXPECT_EQ(r.peek_bytes(buf, 1), 0);  // state 1
}

TEST(ZRStreamBinary, SkipBytes)
{
    ZData big(40000);
    big.set_zero();
    big.inq_data()[39999] = 0x55;
    // The skip has to run through 40 chunks of 1000 bytes and land on the marked last byte.
    Source src(big, 1000);
    EXPECT_TRUE(src.stream.skip_nbytes(39999));
    EXPECT_EQ(src.stream.peek_byte(), 0x55);
    EXPECT_TRUE(src.stream.skip_nbytes(0));
    // One byte is left, so skipping two fails just as a short read does.
    EXPECT_FALSE(src.stream.skip_nbytes(2));
    EXPECT_EQ(src.stream.inq_state(), rstreamerr_eos);
}

// Every encoding of the system, cut at every byte: reading the whole record
// back must fail with state 1 and must never touch bytes beyond the data.
TEST(ZRStreamBinary, TruncationAtEveryByteBoundary)
{
    ZData full;
    {
        ZWMemory w(&full);
        // The three packed numbers take two, four and one byte, so each width gets cut somewhere
        // below.
        w.put_packedint(300);
        w.put_packedint(70000);
        w.put_packedint(5);
        w.put(static_cast<unsigned short>(0xBEEF));
        w.put(-123456);
        w.put(2.5f);
        w.put(ZString("name"));
        w.put(ZUString(L"wide"));
        rstest::text_bytes("block").store(w);
    }
    // The reads mirror the order of the writes above. The && chain stops at the first failure, and
    // the values are compared just when the whole record was read.
    auto read_record = [](ZRStream& r) {
        unsigned int p1 = 0, p2 = 0, p3 = 0;
        unsigned short us = 0;
        int i = 0;
        float f = 0;
        ZString s;
        ZUString w;
        ZData d;
        bool ok = r.get_packedint(&p1) && r.get_packedint(&p2) && r.get_packedint(&p3) && r.get(&us) &&
                  r.get(&i) && r.get(&f) && r.get(&s) && r.get(&w) && d.load(r);
        if (ok) {
            EXPECT_EQ(p1, 300u);
            EXPECT_EQ(p2, 70000u);
            EXPECT_EQ(p3, 5u);
            EXPECT_EQ(us, 0xBEEF);
            EXPECT_EQ(i, -123456);
            EXPECT_EQ(f, 2.5f);
            EXPECT_EQ(str(s), "name");
            EXPECT_TRUE(w == L"wide");
            EXPECT_EQ(d, ZData("block"));
        }
        return ok;
    };
    for (int chunk : chunk_sizes) {
        Source whole(full, chunk);
        EXPECT_TRUE(read_record(whole.stream)) << "chunk " << chunk;
        EXPECT_TRUE(whole.stream.is_good());
        for (int len = 0; len < full.inq_nbytes(); ++len) {
            // Each cut lives in its own exact-size allocation, so ASan sees any
            // read past it.
            Source cut(ZData(full, 0, len), chunk);
            EXPECT_FALSE(read_record(cut.stream)) << "length " << len << " chunk " << chunk;
            // Whichever field the cut falls into, the error is the same, including a block whose
            // count is larger than the bytes behind it.
            EXPECT_EQ(cut.stream.inq_state(), rstreamerr_eos) << "length " << len << " chunk " << chunk;
            EXPECT_LE(cut.stream.inq_offset(), len);
        }
    }
}

// ---------------------------------------------------------------------------
// Text reads

TEST(ZRStreamText, UnsignedTextNumbers)
{
    struct Case
    {
        const char* text;
        unsigned long long value;
        int next;  // the first byte left unread, -1 for none
    };
    // Uppercase hex digits are accepted but not lowercase, so 0x1f gives 1 and leaves f. A leading
    // 0 does not mean octal: 017 is 17. A prefix without digits is consumed and gives 0, whereas a
    // sign is not taken at all. The longest entry is the largest 64-bit value, 2^64 - 1.
    const std::vector<Case> cases = {
        {"  # a comment\n0x1F", 31, -1}, {"0x1f", 1, 'f'}, {"017", 17, -1}, {"0b101,", 5, ','},
        {"0b12", 1, '2'},                {"42abc", 42, 'a'}, {"0", 0, -1},  {"x", 0, 'x'},
        {"0xZ", 0, 'Z'},                 {"-5", 0, '-'},     {"18446744073709551615", 18446744073709551615ull, -1},
    };
    for (const auto& c : cases) {
        for (int chunk : {0, 1}) {
            Source src(std::string(c.text), chunk);
            EXPECT_EQ(src.stream.read_uint(), c.value) << c.text;
            EXPECT_EQ(src.stream.peek_char(), c.next) << c.text;
            // Finding no digits, or running into the end after them, is not an error; a caller
            // detects bad text by looking at the next character.
            EXPECT_TRUE(src.stream.is_good()) << c.text;
        }
    }
    Source lines(std::string("  # a comment\n0x1F"));
    lines.stream.read_uint();
    // The comment in front of the number was skipped together with its newline.
    EXPECT_EQ(lines.stream.inq_line(), 1);
}

TEST(ZRStreamText, SignedTextNumbers)
{
    struct Case
    {
        const char* text;
        long long value;
        bool good;
    };
    // The sign comes before the prefix, so -0x10 is -16. 9223372036854775808 is 2^63, one more
    // than a signed 64-bit value holds: the result is 0 and the state reports it. A sign alone
    // reads as 0 without an error.
    const std::vector<Case> cases = {
        {"-42", -42, true},
        {"+7", 7, true},
        {" \t-0x10", -16, true},
        {"9223372036854775807", 9223372036854775807LL, true},
        {"-9223372036854775807", -9223372036854775807LL, true},
        {"9223372036854775808", 0, false},
        {"-", 0, true},
    };
    for (const auto& c : cases) {
        Source src(std::string(c.text));
        EXPECT_EQ(src.stream.read_int(), c.value) << c.text;
        EXPECT_EQ(src.stream.is_good(), c.good) << c.text;
        if (!c.good) {
            EXPECT_EQ(src.stream.inq_state(), rstreamerr_int_too_large);
        }
    }
}

TEST(ZRStreamText, IntegerExtractorsCheckTheirRange)
{
    struct Case
    {
        const char* text;
        std::function<long long(ZRStream&)> read;
        long long stored;
        bool good;
    };
    // Makes a reader for the type of its argument; the value is widened to long long so that one
    // table can serve every integer type.
    auto as = [](auto zero) {
        return [zero](ZRStream& r) {
            auto v = zero;
            r >> v;
            return static_cast<long long>(v);
        };
    };
    // An out-of-range number sets the failed state but still stores its low bits: 300 becomes 300
    // - 256 = 44, 70000 becomes 70000 - 65536 = 4464, and -40000 becomes 25536. Checking the
    // target alone is therefore not enough. The neighbouring rows hold values at the limits, which
    // must pass.
    const std::vector<Case> cases = {
        {"300", as(static_cast<unsigned char>(0)), 44, false},
        {"255", as(static_cast<unsigned char>(0)), 255, true},
        {"70000", as(static_cast<unsigned short>(0)), 4464, false},
        {"65535", as(static_cast<unsigned short>(0)), 65535, true},
        {"-40000", as(static_cast<short>(0)), static_cast<short>(-40000), false},
        {"-32768", as(static_cast<short>(0)), -32768, true},
        {"4294967296", as(0u), 0, false},
        {"4294967295", as(0u), 4294967295LL, true},
        {"2147483648", as(0), static_cast<int>(2147483648LL), false},
        {"-2147483648", as(0), -2147483648LL, true},
        {"-5000000000", as(0LL), -5000000000LL, true},
        {"0xFFFFFFFFFFFF", as(0ULL), 0xFFFFFFFFFFFFLL, true},
    };
    for (const auto& c : cases) {
        Source src(std::string(c.text));
        EXPECT_EQ(c.read(src.stream), c.stored) << c.text;
        EXPECT_EQ(src.stream.is_good(), c.good) << c.text;
    }
}

TEST(ZRStreamText, ExtractorsLeaveTargetsAloneInAFailedState)
{
    Source src(std::string("12 3.5 abc T x"));
    // The unsupported seek breaks the stream before anything is read, though the text itself would
    // parse.
    src.stream.seek(0);
    int i = 99;
    double d = 9.5;
    ZString s("keep");
    bool b = false;
    char c = 'q';
    unsigned char uc = 7;
    src.stream >> i >> d >> s >> b >> c >> uc;
    EXPECT_EQ(i, 99);
    EXPECT_EQ(d, 9.5);
    EXPECT_EQ(str(s), "keep");
    EXPECT_FALSE(b);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(uc, 7);
    EXPECT_EQ(src.stream.inq_offset(), 0);
}

TEST(ZRStreamText, BoolCharAndWordExtractors)
{
    Source src(std::string(" yes n 1 T f  abc_12+x ; z"));
    ZRStream& r = src.stream;
    bool b = false;
    // A bool is decided by one character after white space: y, 1 and T give true, n and f give
    // false.
    r >> b;
    EXPECT_TRUE(b);
    EXPECT_EQ(r.peek_char(), 'e');  // only one byte taken
    ZString rest;
    r >> rest;
    EXPECT_EQ(str(rest), "es");
    r >> b;
    EXPECT_FALSE(b);
    r >> b;
    EXPECT_TRUE(b);
    r >> b;
    EXPECT_TRUE(b);
    r >> b;
    EXPECT_FALSE(b);
    ZString word;
    // A word is a run of letters, digits and underscores. Any other character, like the + that
    // comes next, is returned as a word of its own, so the loop of a parser can still move
    // forward.
    r >> word;
    EXPECT_EQ(str(word), "abc_12");
    r >> word;
    EXPECT_EQ(str(word), "+");
    char c = 0;
    r >> c;
    EXPECT_EQ(c, 'x');
    r >> c;
    EXPECT_EQ(c, ';');
    r >> word;
    EXPECT_EQ(str(word), "z");
    // At the end the target keeps its old value and the state stays good, so neither of them tells
    // the caller that no word was read.
    r >> word;  // nothing left: unchanged
    EXPECT_EQ(str(word), "z");
    EXPECT_TRUE(r.is_good());
}

TEST(ZRStreamText, FloatingPoint)
{
    struct Case
    {
        const char* text;
        double value;
        int next;
    };
    // The number ends at the first character that cannot continue it, which stays unread. Text
    // without a number gives 0, and a lone sign is consumed and gives 0 as well.
    const std::vector<Case> cases = {
        {"1.5e3xyz", 1500.0, 'x'}, {"  -.25", -0.25, -1}, {"+2", 2.0, -1},   {"7,5", 7.0, ','},
        {"abc", 0.0, 'a'},         {"1e-3", 0.001, -1},   {"-", 0.0, -1},    {"3.25E+2;", 325.0, ';'},
    };
    for (const auto& c : cases) {
        // One-byte chunks force the characters to be gathered before conversion.
        Source src(std::string(c.text), 1);
        EXPECT_DOUBLE_EQ(src.stream.read_float(), c.value) << c.text;
        EXPECT_EQ(src.stream.peek_char(), c.next) << c.text;
        EXPECT_TRUE(src.stream.is_good());
    }
}

TEST(ZRStreamText, FloatingPointIgnoresTheUserLocale)
{
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    KYTEST_REQUIRE(!(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr), "de_DE.UTF-8 not installed");
    Source src(std::string("2.5 1,5"));
    double a = 0, b = 0;
    src.stream >> a >> b;
    // Restored before the checks, so that they and the following tests do not run under the German
    // locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(a, 2.5);
    // German uses the comma as decimal separator, so a locale-dependent conversion would give 1.5
    // here.
    EXPECT_EQ(b, 1.0);  // the comma ends the number
}

TEST(ZRStreamText, FloatGathersAtMost99Bytes)
{
    const std::string digits(120, '1');
    Source src(digits);
    const double v = src.stream.read_float();
    // 99 ones are about 1.11e98. The ratio is compared because an absolute tolerance means little
    // at that size.
    EXPECT_NEAR(v / 1.1111111111111111e98, 1.0, 1e-12);
    // The other 21 digits stay in the stream, where the next read would take them for a new
    // number.
    EXPECT_EQ(src.stream.inq_offset(), 99);
}

TEST(ZRStreamText, FloatExtractorOutOfRangeBecomesInfinity)
{
    Source src(std::string("1e300 -1e300 0.5"));
    float a = 0, b = 0, c = 0;
    // 1e300 fits a double but not a float, whose limit is about 3.4e38. It turns into infinity
    // with its sign kept, and the stream stays usable for the third number.
    src.stream >> a >> b >> c;
    EXPECT_TRUE(std::isinf(a) && a > 0);
    EXPECT_TRUE(std::isinf(b) && b < 0);
    EXPECT_EQ(c, 0.5f);
}

TEST(ZRStreamText, ReadAlnum)
{
    Source src(std::string("  left leg:5"));
    ZString s;
    // Leading blanks are dropped and the one between the words is kept. The stop character is
    // returned but not consumed, so it has to be read separately.
    EXPECT_EQ(src.stream.read_alnum(&s), ':');
    EXPECT_EQ(str(s), "left leg");
    EXPECT_EQ(src.stream.read_char(), ':');
    EXPECT_EQ(src.stream.read_alnum(&s), -1);
    EXPECT_EQ(str(s), "5");
}

TEST(ZRStreamText, ReadTo)
{
    for (int chunk : {0, 1}) {
        Source src(std::string("ab\\n\\t\\;c;rest|more"), chunk);
        ZString s;
        // Backslash sequences are translated on the way: \n and \t become control characters, and
        // \; gives a plain semicolon that does not end the text. The first unescaped delimiter
        // does.
        EXPECT_EQ(src.stream.read_to(";|", &s), ';');
        EXPECT_EQ(str(s), "ab\n\t;c");
        // The delimiter is still in the stream; without this step the next read_to would stop at
        // once.
        EXPECT_EQ(src.stream.read_char(), ';');
        EXPECT_EQ(src.stream.read_to(";|", &s), '|');
        EXPECT_EQ(str(s), "rest");
        src.stream.read_char();
        EXPECT_EQ(src.stream.read_to(";|", &s), -1);
        EXPECT_EQ(str(s), "more");
    }
    Source trailing(std::string("x\\"));
    ZString s;
    EXPECT_EQ(trailing.stream.read_to(";", &s), -1);
    // A backslash with nothing behind it is dropped.
    EXPECT_EQ(str(s), "x");
}

TEST(ZRStreamText, ReadLineBytes)
{
    for (int chunk : {0, 1, 4}) {
        Source src(std::string("one\r\ntwo\n\nthree"), chunk);
        ZString s;
        std::vector<std::string> lines;
        // The return value, not the text, marks the end: the empty third line gives true with an
        // empty string, and the last line counts although it has no newline.
        while (src.stream.read_line(&s))
            lines.push_back(str(s));
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"})) << "chunk " << chunk;
        EXPECT_EQ(src.stream.inq_line(), 3);
        EXPECT_TRUE(src.stream.is_good());
    }
}

TEST(ZRStreamText, ReadLineWide)
{
    // Lays out each character as four bytes, low byte first. Wide lines use this width, unlike the
    // two-byte units of the NUL-terminated wide strings.
    auto wide = [](std::initializer_list<unsigned int> codes) {
        ZData d;
        for (unsigned int c : codes)
            for (int k = 0; k < 4; ++k)
                d.append(static_cast<unsigned char>((c >> (8 * k)) & 0xFF));
        return d;
    };
    const ZData d = wide({'A', 0x20AC, 13, 10, 'C', 10, 13, 'D', 13, 'E', 10, 10, 'F'});
    // Sizes 1, 3 and 5 cut characters apart, and 4 puts a chunk edge between 13 and 10, so pairing
    // line ends has to work across a refill.
    for (int chunk : {0, 1, 3, 4, 5}) {
        Source src(d, chunk);
        ZUString w;
        std::vector<std::string> lines;
        std::vector<int> lengths;
        while (src.stream.read_line(&w)) {
            lines.push_back(narrow(w));
            lengths.push_back(w.inq_nchars());
        }
        ASSERT_EQ(lines.size(), 6u) << "chunk " << chunk;
        EXPECT_EQ(lengths[0], 2);  // 13 then 10: one line end
        EXPECT_EQ(lines[1], "C");  // 10 then 13: one line end
        EXPECT_EQ(lines[2], "D");  // a lone 13 ends a line as well
        EXPECT_EQ(lines[3], "E");
        EXPECT_EQ(lines[4], "");  // 10 after 10 is a new line
        EXPECT_EQ(lines[5], "F");
    }
}

TEST(ZRStreamText, PeekSkipAndLines)
{
    Source src(std::string("  # first\n\tab # second\ncd\nef"));
    ZRStream& r = src.stream;
    // peek passes over blanks and # comments to the next meaningful character; peek_char, used
    // further down, looks at the very next byte.
    EXPECT_EQ(r.peek(), 'a');
    EXPECT_EQ(r.inq_line(), 1);
    EXPECT_EQ(r.read_char(), 'a');
    // Drops the b, after which the peek runs over the second comment and its newline to reach c.
    r.skip_peeked_char();
    EXPECT_EQ(r.peek(), 'c');
    EXPECT_EQ(r.inq_line(), 2);
    r.skip_to_eol();
    // The newline is consumed along with the rest of the line, which is why the next byte is e.
    EXPECT_EQ(r.inq_line(), 3);
    EXPECT_EQ(r.peek_char(), 'e');
    EXPECT_FALSE(r.inq_at_eos());
    r.skip_to_eol();
    EXPECT_TRUE(r.inq_at_eos());
    EXPECT_EQ(r.read_char(), -1);
    EXPECT_TRUE(r.is_good());  // text reads never set state 1
}

TEST(ZRStreamText, WhitespaceIsTheCLocaleSet)
{
    // 0xA0 is not white space, whatever the locale says.
    Source src(bytes({' ', 9, 10, 11, 12, 13, 0xA0, 'x'}));
    src.stream.skip_whitespace();
    // The byte comes back as 160, not as a negative char value, so it cannot be mistaken for the
    // -1 that marks the end.
    EXPECT_EQ(src.stream.peek_char(), 0xA0);
}

TEST(ZRStreamText, OffsetDescriptions)
{
    Source src(std::string("ab\ncd"));
    EXPECT_EQ(narrow(src.stream.inq_offset_desc(true)), "[0]");
    // Offsets are printed from 0, lines from 1.
    EXPECT_EQ(narrow(src.stream.inq_offset_desc(false)), ":1");
    src.stream.skip_to_eol();
    EXPECT_EQ(narrow(src.stream.inq_offset_desc(true)), "[3]");
    EXPECT_EQ(narrow(src.stream.inq_offset_desc(false)), ":2");
    EXPECT_EQ(narrow(src.stream.inq_location_desc(true)), "memory[3]");
    EXPECT_EQ(narrow(src.stream.inq_location_desc(false)), "memory:2");
    src.stream.seek(0);
    // After a failure no position is given, and the location shrinks to the bare name.
    EXPECT_EQ(src.stream.inq_offset_desc(true).inq_nchars(), 0);
    EXPECT_EQ(narrow(src.stream.inq_location_desc(true)), "memory");
}

// ---------------------------------------------------------------------------
// A stream with its own chunks, as a concrete stream (a file) supplies them.

namespace {

// Serves the given strings as chunks, one per read_data call. It has no seek and no known length
// of its own, which leaves the base class behaviour in view.
class ChunkedStream : public ZRStream
{
public:
    explicit ChunkedStream(std::vector<std::string> parts) : parts(std::move(parts)) {}
    ZUString inq_location_desc(bool offset_form) override { return ZUString("test") + inq_offset_desc(offset_form); }
    int calls = 0;

    void restart_at(long long off)
    {
        // Going back to the first part is not enough: the buffer must be dropped too, or reading
        // would continue with leftovers from the old chunk. The index is then set so that offsets
        // count from off.
        next = 0;
        set_buffer(nullptr, 0);
        set_index(0, off, 0);
    }

protected:
    bool read_data(const unsigned char** c, int* length) override
    {
        ++calls;
        // False means there is no more data. A chunk of length 0 is returned with true, so the
        // base has to ask again instead of taking it for the end.
        if (next >= parts.size())
            return false;
        // The pointer handed out refers to a string inside parts, which stays unchanged after
        // construction, so the bytes remain valid while the base reads them.
        const std::string& p = parts[next++];
        *c = reinterpret_cast<const unsigned char*>(p.data());
        *length = static_cast<int>(p.size());
        return true;
    }

private:
    std::vector<std::string> parts;
    size_t next = 0;
};

}  // namespace

TEST(ZRStreamChunks, EmptyChunksAreSkipped)
{
    ChunkedStream s({"ab", "", "", "c"});
    unsigned char buf[3];
    EXPECT_TRUE(s.get(buf, 3));
    EXPECT_EQ(buf[2], 'c');
    EXPECT_TRUE(s.inq_at_eos());
    // A stream that does not know its length answers -1 rather than 0, which would mean that
    // nothing is left.
    EXPECT_EQ(s.inq_known_nbytes_left(), -1);
}

TEST(ZRStreamChunks, ConcreteStreamsCanRestartTheBookkeeping)
{
    ChunkedStream s({"abc", "def"});
    unsigned char b;
    s.get(&b);
    s.get(&b);
    s.restart_at(100);
    EXPECT_EQ(s.inq_offset(), 100);
    // The unread c of the first chunk is gone and the parts are replayed from the start, while the
    // offset continues from 100.
    EXPECT_EQ(s.read_char(), 'a');
    EXPECT_EQ(s.inq_offset(), 101);
    s.seek(5);  // unsupported on the base: failed from here on
    s.restart_at(0);
    // A failed stream ignores the new index: the offset stays at 101 instead of going to 0.
    EXPECT_EQ(s.inq_offset(), 101);
}

TEST(ZRStreamChunks, LoadOnAStreamOfUnknownLengthStillFailsCleanly)
{
    // The count 00 00 01 00 is itself split over two chunks. The explicit lengths are needed
    // because the pieces contain NULs.
    ChunkedStream s({std::string("\x00\x00\x01", 3), std::string("\x00", 1), "ab"});
    ZData d;
    // With an unknown length the count cannot be checked in advance, so the load has to find the
    // end by reading and fail there.
    EXPECT_FALSE(d.load(s));  // count 256, only 2 bytes
    EXPECT_EQ(s.inq_state(), rstreamerr_eos);
}
