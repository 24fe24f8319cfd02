/*
 * Exercises the object-stream writer and reader end to end, mostly in memory. TestWriter runs a
 * callback that emits packets, write_with() collects the resulting bytes, and read_all() or
 * stream_in() passes them to a TestReader that records packets, texts and end notifications. Many
 * tests then patch single bytes or build packets by hand, so they depend on the exact layout: 8
 * magic bytes, 2 version bytes, then packets of a 2-byte type, a packed length and a body, closed
 * by three zero bytes. The remaining tests cover the zlib wrapper and replay the fuzz corpus
 * through the same reader.
 */
#include "ZLibrary/Core/ZBOFStreamReader.h"
#include "ZLibrary/Core/ZBOFStreamWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/zpackedint.h"

#include "fuzz/fuzz_object_stream.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

namespace {

// Eight characters are the magic; the array's closing NUL is a ninth byte that never goes into the
// stream.
const char kMagic[] = "!#TEST \n";

std::string str(const ZString& s)
{
    return s.is_null() ? std::string() : std::string(static_cast<const char*>(s));
}

// Takes exactly 8 bytes whatever m points to, so every magic used in these tests has to be 8
// characters long.
ZData magic_data(const char* m = kMagic)
{
    return ZData(reinterpret_cast<const unsigned char*>(m), 8);
}

// A writer whose packets are given as a callback.
class TestWriter : public ZBOFStreamWriter
{
public:
    // May be left empty, in which case the stream consists of its head and the end packet.
    std::function<void(TestWriter&)> body;
    ZData inq_magic() const override { return magic_data(); }
    void write_objects() override
    {
        if (body)
            body(*this);
    }
};

struct Packet
{
    unsigned short type;
    std::vector<unsigned char> bytes;
};

// A reader that records what it sees; packets of type 300 are skipped.
class TestReader : public ZBOFStreamReader
{
public:
    std::vector<Packet> packets;
    std::vector<std::string> texts;
    int ends = 0;
    int completes = 0;
    // Returned for each packet that was recorded, so a test can play a decoder that reports its
    // own error.
    int decode_result = 0;
    // When false, no packet's bytes are read, whereas unread_type leaves just one type unread and
    // still reads its neighbours.
    bool consume_all = true;
    // Packets of this type are recorded without reading their bytes.
    unsigned short unread_type = 0;
    const char* magic = kMagic;

    ZData inq_magic() const override { return magic_data(magic); }
    // The return value steers the container: 4 asks it to skip the packet, 1 reports that the
    // bytes could not be read, and decode_result stands for the decoder's own verdict. A packet
    // whose read fails is not recorded, so an empty packets list shows that nothing was delivered
    // in full.
    int decode_object(ZRStream& in, unsigned short type, int length) override
    {
        if (type == 300)
            return 4;
        Packet p{type, {}};
        if (consume_all && type != unread_type) {
            p.bytes.resize(static_cast<size_t>(length));
            // A zero-length packet skips the read, as an empty vector may have no buffer to read
            // into.
            if (length > 0 && !in.get(p.bytes.data(), length, false, nullptr))
                return 1;
        }
        packets.push_back(p);
        return decode_result;
    }
    // Counted instead of flagged, so a notification sent twice would be noticed.
    void end_of_stream() override { ++ends; }
    void read_stream_complete() override { ++completes; }
    void copyright(const ZString& t) override { texts.push_back("c:" + str(t)); }
    void description(const ZString& t) override { texts.push_back("d:" + str(t)); }
    void created_by(const ZString& t) override { texts.push_back("b:" + str(t)); }
    void created_on(const ZString& t) override { texts.push_back("o:" + str(t)); }
    void info(const ZString& k, const ZString& v) override
    {
        texts.push_back("i:" + str(k) + "=" + str(v));
    }
};

std::vector<unsigned char> bytes_of(const ZData& d)
{
    return std::vector<unsigned char>(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

// The body runs inside write_stream(), before this function returns, so it may capture the
// caller's locals by reference.
ZData write_with(std::function<void(TestWriter&)> body)
{
    ZData out;
    ZWMemory mem(&out);
    TestWriter w;
    w.body = std::move(body);
    w.write_stream(&mem);
    return out;
}

int read_all(const ZData& data, TestReader& r, bool check_magic = true)
{
    ZRMemory mem(data);
    return r.read_stream(&mem, check_magic);
}

// Makes repeatable test data. The compressible kind cycles through 0 to 6 and packs very well; the
// other is generator noise that deflate cannot shrink.
std::vector<unsigned char> payload(int n, bool compressible)
{
    std::vector<unsigned char> v(static_cast<size_t>(n));
    unsigned x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The noise takes the top byte because the low bits of such a generator repeat after short
        // periods, which would make the data compressible.
        v[static_cast<size_t>(i)] = compressible ? static_cast<unsigned char>(i % 7) : static_cast<unsigned char>(x >> 24);
    }
    return v;
}

// One packet is one begin_object() and end_object() pair. The bytes are gathered in the returned
// memory stream, and whether they are packed or scrambled is decided at the end, when the whole
// payload is known.
void put_payload(TestWriter& w, unsigned short type, const std::vector<unsigned char>& p, bool compress,
                 bool scramble = false)
{
    ZWMemory& m = w.begin_object(type);
    m.put(p.data(), static_cast<int>(p.size()));
    w.end_object(compress, scramble);
}

// Captures internal-error reports.
class CaptureSink : public ZProgramErrorOutput
{
public:
    std::vector<std::string> files;
    std::vector<int> lines;
    int warn_impl(const ZUString&, const char* file, int line) override
    {
        files.push_back(file);
        lines.push_back(line);
        return 0;
    }
};

}  // namespace

TEST(ZBOFStream, EmptyStreamIsMagicVersionAndEndPacket)
{
    ZData out = write_with(nullptr);
    std::vector<unsigned char> expected(kMagic, kMagic + 8);
    // Two version bytes, then the end packet: type 0 in two bytes and length 0 in one, 13 bytes in
    // total with the magic.
    expected.insert(expected.end(), {0, 0, 0, 0, 0});
    EXPECT_EQ(bytes_of(out), expected);

    TestReader r;
    EXPECT_EQ(read_all(out, r), 0);
    EXPECT_EQ(r.ends, 1);
    EXPECT_EQ(r.completes, 1);
    EXPECT_TRUE(r.inq_end_seen());
}

TEST(ZBOFStream, CompressedPacketFramingAndFallbackToPlain)
{
    auto shrinks = payload(1000, true);
    auto noise = payload(1000, false);
    ZData out = write_with([&](TestWriter& w) {
        put_payload(w, 0x1100, shrinks, true);
        put_payload(w, 0x1100, noise, true);
    });
    // Offset 10 is the first packet, behind 8 magic and 2 version bytes.
    const unsigned char* p = out.inq_data() + 10;
    // Compressed: type 0x9100, packed length (n + 2), packed 1000 = 83 E8.
    EXPECT_EQ(p[0], 0x91);
    EXPECT_EQ(p[1], 0x00);
    int n = p[2];
    // The offsets below hold only while the length takes a single byte, which means a value under
    // 128.
    ASSERT_LT(n, 128);
    EXPECT_EQ(p[3], 0x83);
    EXPECT_EQ(p[4], 0xE8);
    // Incompressible: written plain with type 11 00 and a 2-byte packed length.
    const unsigned char* q = p + 3 + n;
    EXPECT_EQ(q[0], 0x11);
    EXPECT_EQ(q[1], 0x00);
    // 1000 is 0x3E8, so the two-byte form is 0x83, 0xE8. Here it is the length itself, as a plain
    // packet carries no separate unpacked size.
    EXPECT_EQ(q[2], 0x80 | (1000 >> 8));
    EXPECT_EQ(q[3], 1000 & 0xFF);

    TestReader r;
    ASSERT_EQ(read_all(out, r), 0);
    ASSERT_EQ(r.packets.size(), 2u);
    // The decoder gets the type without the 0x8000 compression bit that stands in the stream.
    EXPECT_EQ(r.packets[0].type, 0x1100);
    EXPECT_EQ(r.packets[0].bytes, shrinks);
    EXPECT_EQ(r.packets[1].bytes, noise);
}

TEST(ZBOFStream, TextInfoSyncAndUnknownPackets)
{
    ZData out = write_with([](TestWriter& w) {
        w.write_copyright(ZString("(c) us"));
        w.write_description(ZString(""));  // empty: nothing written
        w.write_created_by(ZString("tester"));
        w.write_created_on(ZString("today"));
        w.write_info(ZString("k"), ZString("v"));
        w.write_sync_object();
        put_payload(w, 50, {1, 2, 3}, false);   // reserved: skipped by the container
        put_payload(w, 300, {4, 5, 6}, false);  // skipped on the decoder's request
        put_payload(w, 301, {7}, false);
    });
    TestReader r;
    ASSERT_EQ(read_all(out, r), 0);
    EXPECT_EQ(r.texts, (std::vector<std::string>{"c:(c) us", "b:tester", "o:today", "i:k=v"}));
    // Of the three packets made with put_payload(), just 301 is recorded: 50 never reaches the
    // decoder, and the decoder returns for 300 before recording it.
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].type, 301);
    EXPECT_EQ(r.packets[0].bytes, std::vector<unsigned char>{7});
}

TEST(ZBOFStream, ScrambledPacketsRoundTripAfterSeed)
{
    auto plain = payload(400, false);
    auto packable = payload(4000, true);
    ZData out = write_with([&](TestWriter& w) {
        // The seed has to come before the first scrambled packet, for the writer and the reader
        // alike.
        w.write_scramble_object(777);
        put_payload(w, 0x400, plain, false, true);
        put_payload(w, 0x401, packable, true, true);
    });
    // The scrambled bytes do not appear in the clear.
    std::vector<unsigned char> all = bytes_of(out);
    // Searching for the first 32 bytes is enough: a chance match of that length in so short a
    // stream is practically impossible.
    auto it = std::search(all.begin(), all.end(), plain.begin(), plain.begin() + 32);
    EXPECT_EQ(it, all.end());

    TestReader r;
    ASSERT_EQ(read_all(out, r), 0);
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.packets[0].bytes, plain);
    EXPECT_EQ(r.packets[1].bytes, packable);
}

TEST(ZBOFStream, ScramblingWithoutScramblerFailsTheWrite)
{
    CaptureSink sink;
    // The sink is a local, so it is uninstalled again before the checks, some of which can leave
    // the test early.
    ZProgramErrorOutput::set_output(&sink);
    ZData out;
    ZWMemory mem(&out);
    TestWriter w;
    w.body = [](TestWriter& tw) { put_payload(tw, 0x400, {1, 2, 3}, false, true); };
    w.write_stream(&mem);
    ZProgramErrorOutput::set_output(nullptr);

    // The error stays in the output stream's state, which is where a caller of write_stream() can
    // find it.
    EXPECT_EQ(mem.inq_state(), 6);
    ASSERT_EQ(sink.files.size(), 1u);
    EXPECT_EQ(sink.files[0], "ZBOFStreamWriter");
    // The reported position is compared literally, so a change to the number the writer passes
    // must be matched here.
    EXPECT_EQ(sink.lines[0], 319);
    // No packet went out: the stream is the head and the end packet only.
    EXPECT_EQ(out.inq_nbytes(), 13);
}

// Each case damages one good stream in one place. The codes seen here are 0 for success, 1 for a
// short stream, 2 for a seed packet of wrong length, 3 for a wrong magic, 5 for an end packet with
// payload, 6 for scrambled data before a seed and 8 for no data.
TEST(ZBOFStream, ReaderResultCodes)
{
    // The unmodified stream has 20 bytes: 10 of head, then 03 00 04 and the four payload bytes,
    // then the three of the end packet.
    auto good = write_with([](TestWriter& w) { put_payload(w, 0x300, {1, 2, 3, 4}, false); });

    struct Case
    {
        const char* name;
        std::function<ZData()> make;
        bool check_magic;
        int expected;
    };
    // Returns a maker that edits a fresh copy, so no case sees another's damage. The edit f is
    // captured by value because the maker outlives this call; good is captured by reference and
    // lives to the end of the test.
    auto mutate = [&](std::function<void(std::vector<unsigned char>&)> f) {
        return [&good, f]() {
            auto b = bytes_of(good);
            f(b);
            return ZData(b.data(), static_cast<int>(b.size()));
        };
    };
    // In the last case, b[10] is the high byte of the first packet's type, so 0x03 becomes 0x43:
    // the scramble bit is set although no seed came before.
    std::vector<Case> cases = {
        {"no data", [] { return ZData(); }, true, 8},
        {"short magic", mutate([](auto& b) { b.resize(5); }), true, 1},
        {"wrong magic", mutate([](auto& b) { b[0] = 'X'; }), true, 3},
        {"wrong magic unchecked", mutate([](auto& b) { b[0] = 'X'; }), false, 0},
        {"no end packet", mutate([](auto& b) { b.resize(b.size() - 3); }), true, 1},
        {"end packet with payload",
         mutate([](auto& b) {
             // The last byte is the end packet's length. It now claims one byte, and the next line
             // supplies that byte, so the stream is not short and the payload itself is the error.
             b[b.size() - 1] = 1;
             b.push_back(0);
         }),
         true, 5},
        {"seed packet of wrong length",
         mutate([](auto& b) {
             // A type 12 packet with 3 payload bytes, inserted at offset 10 so that it is the
             // first packet read.
             std::vector<unsigned char> seed = {0, 12, 3, 1, 2, 3};
             b.insert(b.begin() + 10, seed.begin(), seed.end());
         }),
         true, 2},
        {"scrambled before seed",
         mutate([](auto& b) { b[10] |= 0x40; }), true, 6},
    };
    for (const auto& c : cases) {
        TestReader r;
        ZData d = c.make();
        EXPECT_EQ(read_all(d, r, c.check_magic), c.expected) << c.name;
    }
}

TEST(ZBOFStream, CorruptCompressedPacketsAreRefused)
{
    auto p = payload(1000, true);
    ZData good = write_with([&](TestWriter& w) { put_payload(w, 0x300, p, true); });
    auto b = bytes_of(good);
    ASSERT_EQ(b[10], 0x83);  // 0x8300: compressed type 0x300

    // Stated size 999 instead of 1000.
    auto wrong = b;
    // The first packet lies at 10 and 11 (type), 12 (length), 13 and 14 (unpacked size 83 E8) and
    // from 15 on (zlib data). Changing E8 to E7 turns 1000 into 999, while the data still inflates
    // to 1000 bytes.
    wrong[14] = 0xE7;
    TestReader r1;
    EXPECT_EQ(read_all(ZData(wrong.data(), static_cast<int>(wrong.size())), r1), 5);

    // A stated size of about a gigabyte over a few compressed bytes is
    // refused without inflating.
    {
        // Takes the bare zlib data, without the packet header in front and the three end-packet
        // bytes behind.
        std::vector<unsigned char> body(b.begin() + 15, b.end() - 3);
        std::vector<unsigned char> raw(kMagic, kMagic + 8);
        raw.insert(raw.end(), {0, 0, 0x83, 0x00});
        // The length counts the four bytes of the packed size as well as the body. It is pushed as
        // one byte, which works because the repetitive payload packs to far less than 128 bytes.
        const unsigned len = static_cast<unsigned>(body.size()) + 4;
        raw.push_back(static_cast<unsigned char>(len));
        raw.insert(raw.end(), {0xFF, 0xFF, 0xFF, 0xFF});
        raw.insert(raw.end(), body.begin(), body.end());
        raw.insert(raw.end(), {0, 0, 0});
        TestReader r2;
        EXPECT_EQ(read_all(ZData(raw.data(), static_cast<int>(raw.size())), r2), 5);
    }

    // Garbage in place of the zlib stream.
    auto garbage = b;
    // XOR with a non-zero constant changes each of these ten bytes, beginning with the zlib header
    // at offset 15.
    for (size_t i = 15; i < 25; ++i)
        garbage[i] ^= 0x5A;
    TestReader r3;
    EXPECT_EQ(read_all(ZData(garbage.data(), static_cast<int>(garbage.size())), r3), 5);
}

TEST(ZBOFStream, LongCompressedPacketsReadWholeAndCutOnesFail)
{
    // A body of many 64 KiB read steps (sixteen levels of noise: about half
    // packs away), read back exactly; the same stream cut inside the body,
    // at a step's edge and one byte short, fails as a short stream.
    std::vector<unsigned char> p(3 << 20);
    unsigned x = 777;
    for (unsigned char& c : p) {
        x = x * 1103515245u + 12345u;
        // Keeping the top four bits gives 16 equally likely values, about 4 bits of information in
        // each 8-bit byte, hence the halving.
        c = static_cast<unsigned char>(x >> 28);
    }
    ZData good = write_with([&](TestWriter& w) { put_payload(w, 0x1100, p, true); });
    // Checks that the data suits the test: more than four 64 KiB steps long, and smaller than the
    // payload, so it really was written compressed.
    ASSERT_GT(good.inq_nbytes(), 4 << 16);
    ASSERT_LT(good.inq_nbytes(), static_cast<int>(p.size()));
    TestReader r;
    ASSERT_EQ(read_all(good, r), 0);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_TRUE(r.packets[0].bytes == p);

    const std::vector<unsigned char> b = bytes_of(good);
    // The body starts at offset 20: 10 bytes of head, 2 of type and two packed numbers of 4 bytes
    // each, so 20 + 65536 is the edge of the first step. Cutting 4 bytes removes the 3-byte end
    // packet and the last byte of the body.
    for (size_t cut : {b.size() / 2, static_cast<size_t>(20 + (1 << 16)), b.size() - 4}) {
        TestReader shortened;
        EXPECT_NE(read_all(ZData(b.data(), static_cast<int>(cut)), shortened), 0) << "cut at " << cut;
        // A cut packet must not count as delivered, not even with the bytes that did arrive.
        EXPECT_TRUE(shortened.packets.empty()) << "cut at " << cut;
    }
}

// A stream of one hand-made compressed packet of type 0x1100 (stated size
// and body as given) followed by a plain packet 0x500 of ten bytes.
ZData stream_with_compressed_body(unsigned stated, const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> raw(kMagic, kMagic + 8);
    // Two version bytes, then type 0x1100 with the compression bit 0x8000 set.
    raw.insert(raw.end(), {0, 0, 0x91, 0x00});
    unsigned char packed[4];
    // The length covers the packed form of the stated size plus the body. It is computed from the
    // real body, so a false stated size leaves the framing intact and the next packet can still be
    // found.
    const unsigned length = static_cast<unsigned>(inq_packedint_size(stated) + body.size());
    raw.insert(raw.end(), packed, packed + encode_packedint(length, packed));
    // The buffer is used again for the second number. The encoder fills it and returns the byte
    // count while the arguments are evaluated, before insert() copies anything.
    raw.insert(raw.end(), packed, packed + encode_packedint(stated, packed));
    raw.insert(raw.end(), body.begin(), body.end());
    raw.insert(raw.end(), {0x05, 0x00, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    raw.insert(raw.end(), {0, 0, 0});
    return ZData(raw.data(), static_cast<int>(raw.size()));
}

TEST(ZBOFStream, LargeCompressedPacketsAsTheirDecoderReadsThem)
{
    // Three megabytes of sixteen-level noise, deflated by zlib itself; the
    // packet is judged as a whole whether its decoder reads all of it or
    // none, and the packet behind it is framed right after it.
    std::vector<unsigned char> p(3 << 20);
    unsigned x = 4242;
    for (unsigned char& c : p) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 28);
    }
    // compressBound() gives the worst-case size for the buffer; compress2() then sets zn to the
    // size really used, and the vector is cut to that.
    uLongf zn = compressBound(static_cast<uLong>(p.size()));
    std::vector<unsigned char> z(zn);
    ASSERT_EQ(compress2(z.data(), &zn, p.data(), static_cast<uLong>(p.size()), 7), Z_OK);
    z.resize(zn);
    const unsigned n = static_cast<unsigned>(p.size());
    std::vector<unsigned char> trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3});
    std::vector<unsigned char> long_trailing = z;
    // 200000 extra bytes span more than three 64 KiB read steps, so skipping them takes more than
    // dropping the rest of one buffer.
    long_trailing.resize(z.size() + 200000, 0x77);
    std::vector<unsigned char> garbage = z;
    for (size_t i = z.size() / 2; i < z.size() / 2 + 16; ++i)
        garbage[i] ^= 0x5A;
    // A zlib stream ends with a checksum of the unpacked data. Flipping one bit of its last byte
    // leaves the data itself correct, so the checksum alone gives the damage away.
    std::vector<unsigned char> bad_check = z;
    bad_check.back() ^= 1;
    const std::vector<unsigned char> cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));

    struct Case
    {
        const char* name;
        unsigned stated;
        const std::vector<unsigned char>* body;
        bool consume_all;
        int expected;
    };
    // A wrong size or a broken zlib stream gives 5 even when the decoder reads nothing, so the
    // verdict cannot depend on how far the decoder got. Extra bytes behind a complete zlib stream
    // are accepted.
    const Case cases[] = {
        {"read whole", n, &z, true, 0},
        {"decoder reads nothing", n, &z, false, 0},
        {"bytes after the zlib stream ignored", n, &trailing, true, 0},
        {"many bytes after the zlib stream ignored", n, &long_trailing, true, 0},
        {"stated one short", n - 1, &z, true, 5},
        {"stated one more", n + 1, &z, true, 5},
        {"stated one more, decoder reads nothing", n + 1, &z, false, 5},
        {"damaged inside", n, &garbage, true, 5},
        {"wrong check value", n, &bad_check, true, 5},
        {"zlib stream cut inside the packet", n, &cut, false, 5},
    };
    for (const Case& c : cases) {
        TestReader r;
        // Sets unread_type and not consume_all, because the plain packet 0x500 behind it must
        // still be read to show that the framing held.
        if (!c.consume_all)
            r.unread_type = 0x1100;
        const ZData d = stream_with_compressed_body(c.stated, *c.body);
        EXPECT_EQ(read_all(d, r), c.expected) << c.name;
        // For a refused packet the result code is the whole check; what follows describes a
        // complete read.
        if (c.expected != 0)
            continue;
        ASSERT_EQ(r.packets.size(), 2u) << c.name;
        EXPECT_EQ(r.packets[0].type, 0x1100) << c.name;
        if (c.consume_all) {
            EXPECT_TRUE(r.packets[0].bytes == p) << c.name;
        }
        // Reaching this packet with its ten bytes intact shows that the reader skipped exactly the
        // rest of the compressed one.
        EXPECT_EQ(r.packets[1].type, 0x500) << c.name;
        EXPECT_EQ(r.packets[1].bytes, std::vector<unsigned char>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.name;
        EXPECT_TRUE(r.inq_end_seen()) << c.name;
    }

    // Handed over in pieces, the packet is decoded once all of it arrived.
    const ZData whole = stream_with_compressed_body(n, z);
    {
        // Cut inside the packet: its decoder, which would be told of bytes
        // the stream does not hold, is never called.
        TestReader shortened;
        shortened.unread_type = 0x1100;
        // Half the stream ends inside the compressed body, so the result is 1 for a short stream
        // and not 5 for bad data.
        EXPECT_EQ(read_all(ZData(whole, 0, whole.inq_nbytes() / 2), shortened), 1);
        EXPECT_TRUE(shortened.packets.empty());
    }
    TestReader r;
    // Each call must return 0 although the packet is still incomplete: waiting for more data is
    // not an error here, unlike in read_stream().
    for (int pos = 0; pos < whole.inq_nbytes(); pos += 1 << 20)
        ASSERT_EQ(r.stream_in(ZData(whole, pos, 1 << 20)), 0) << pos;
    EXPECT_TRUE(r.inq_end_seen());
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_TRUE(r.packets[0].bytes == p);
}

TEST(ZBOFStream, StreamInAcceptsAnySplit)
{
    auto a = payload(300, false);
    auto c = payload(5000, true);
    // The mix covers a text packet, a plain one, a compressed one and one with no bytes at all,
    // whose header alone completes it.
    ZData whole = write_with([&](TestWriter& w) {
        w.write_created_by(ZString("me"));
        put_payload(w, 0x500, a, false);
        put_payload(w, 0x501, c, true);
        put_payload(w, 0x502, {}, false);
    });
    // The same bytes read in one go set the expected packets and texts for every split.
    TestReader reference;
    ASSERT_EQ(read_all(whole, reference), 0);

    // Pieces of one byte split the magic, the types and the multi-byte lengths at every possible
    // place; 1000 is enough for several small packets in one call.
    for (int piece : {1, 2, 3, 7, 64, 1000}) {
        TestReader r;
        int rc = 0;
        for (int pos = 0; pos < whole.inq_nbytes(); pos += piece) {
            ZData part(whole, pos, piece);
            rc = r.stream_in(part);
            ASSERT_EQ(rc, 0) << "piece " << piece << " at " << pos;
        }
        EXPECT_TRUE(r.inq_end_seen()) << piece;
        ASSERT_EQ(r.packets.size(), reference.packets.size()) << piece;
        for (size_t i = 0; i < r.packets.size(); ++i) {
            EXPECT_EQ(r.packets[i].type, reference.packets[i].type);
            EXPECT_EQ(r.packets[i].bytes, reference.packets[i].bytes);
        }
        EXPECT_EQ(r.texts, reference.texts);
    }
}

TEST(ZBOFStream, StreamInResultCodes)
{
    ZData whole = write_with([](TestWriter& w) { put_payload(w, 0x500, {1, 2, 3}, false); });
    {
        TestReader r;
        r.magic = "!#OTHER\n";
        EXPECT_EQ(r.stream_in(whole), 3);
    }
    {
        // A decoder that leaves bytes unread is a framing error.
        TestReader r;
        r.consume_all = false;
        // This holds for a plain packet. A compressed one may be left unread by its decoder, as
        // the large-packet test shows.
        EXPECT_EQ(r.stream_in(whole), 2);
    }
    {
        // A decoder's own non-zero result is remembered and reading goes on.
        TestReader r;
        r.decode_result = 42;
        // The end packet behind the failing one is still processed, and 42 is returned for the
        // call as a whole.
        EXPECT_EQ(r.stream_in(whole), 42);
        EXPECT_TRUE(r.inq_end_seen());
    }
}

TEST(ZLibCompress, LevelsSizesAndExactUncompress)
{
    EXPECT_EQ(ZLibCompress::inq_level(ZLibCompress::zlc_fastest), 1);
    EXPECT_EQ(ZLibCompress::inq_level(ZLibCompress::zlc_good), 7);
    // A value that is no named setting is passed through as the zlib level itself.
    EXPECT_EQ(ZLibCompress::inq_level(static_cast<ZLibCompress::compress_t>(9)), 9);
    // Both sizes fit n + n / 1000 + 12: 1000 + 1 + 12 = 1013, and 12 for empty input.
    EXPECT_EQ(ZLibCompress::inq_safe_compressed_buffer_size(1000), 1013);
    EXPECT_EQ(ZLibCompress::inq_safe_compressed_buffer_size(0), 12);

    auto p = payload(10000, true);
    ZData in(p.data(), static_cast<int>(p.size()));
    // The buffer starts at the worst-case size, and compress() shrinks it to the bytes used, which
    // the size comparison below relies on.
    ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(in.inq_nbytes()));
    ASSERT_TRUE(ZLibCompress::compress(in, &packed, ZLibCompress::zlc_good));
    EXPECT_LT(packed.inq_nbytes(), in.inq_nbytes());

    // The size of the target states the expected result. With 10000 bytes packed, a target of
    // 10001 or 9999 is refused, so callers have to know the exact size beforehand.
    ZData exact(in.inq_nbytes());
    ASSERT_TRUE(ZLibCompress::uncompress(packed, &exact));
    EXPECT_EQ(bytes_of(exact), p);
    ZData larger(in.inq_nbytes() + 1);
    EXPECT_FALSE(ZLibCompress::uncompress(packed, &larger));
    ZData smaller(in.inq_nbytes() - 1);
    EXPECT_FALSE(ZLibCompress::uncompress(packed, &smaller));
}

// The fuzz harness's seed corpus and every finding kept so far go through the
// reader on every test run. With KY_WRITE_FUZZ_SEEDS set to a folder, the
// seeds are (re)written there from the writer.
TEST(ZBOFStream, FuzzCorpusAndFindingsReadSafely)
{
    std::vector<ZData> seeds;
    // Replaces the magic and nothing else, so the seeds can use the same packet callbacks as the
    // other tests.
    class FuzzMagicWriter : public TestWriter
    {
    public:
        ZData inq_magic() const override { return magic_data("!#FUZZ \n"); }
    };
    auto make = [](std::function<void(TestWriter&)> body) {
        ZData out;
        ZWMemory mem(&out);
        FuzzMagicWriter w;
        w.body = std::move(body);
        w.write_stream(&mem);
        return out;
    };
    seeds.push_back(make(nullptr));
    seeds.push_back(make([](TestWriter& w) {
        w.write_copyright(ZString("c"));
        w.write_info(ZString("k"), ZString("v"));
        w.write_sync_object();
        put_payload(w, 0x100, payload(40, false), false);
        put_payload(w, 0x101, payload(8, false), false);
        put_payload(w, 0x102, payload(600, true), true);
    }));
    // The scramble seed comes first here too, so both the plain and the compressed payload are
    // written scrambled.
    seeds.push_back(make([](TestWriter& w) {
        w.write_scramble_object(99);
        put_payload(w, 0x104, payload(50, false), false, true);
        put_payload(w, 0x106, payload(900, true), true, true);
    }));

    if (const char* dir = std::getenv("KY_WRITE_FUZZ_SEEDS")) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            std::string name = std::string(dir) + "/seed" + std::to_string(i);
            FILE* f = std::fopen(name.c_str(), "wb");
            ASSERT_NE(f, nullptr) << name;
            std::fwrite(seeds[i].inq_data(), 1, static_cast<size_t>(seeds[i].inq_nbytes()), f);
            std::fclose(f);
        }
    }
    // Nothing is compared here: a seed passes when the harness comes back from it without
    // crashing.
    for (const ZData& s : seeds)
        fuzz_object_stream_one(s.inq_data(), static_cast<size_t>(s.inq_nbytes()));

    int files = 0;
    const std::string src = kytest::source_dir();
    for (const char* sub : {"/fuzz/corpus/fuzz_object_stream", "/fuzz/findings/fuzz_object_stream"}) {
        // A folder that does not exist gives an empty list and no error, so the count at the end
        // is what reveals missing files.
        QDir d(QString::fromStdString(src) + sub);
        for (const QFileInfo& fi : d.entryInfoList(QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            // The harness gets a pointer into the byte array, which stays alive until the end of
            // this loop pass.
            fuzz_object_stream_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()));
            ++files;
        }
    }
    // The number matches the three seeds built above. Files from both folders are counted
    // together.
    EXPECT_GE(files, 3) << "the seed corpus is missing";
}
