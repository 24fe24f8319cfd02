/*
 * Checks MD5 digests of in-memory strings, incrementally fed data and files against known values
 * and against each other. The incremental tests feed an MD5 object through update() and then ask
 * for its digest, which finishes the object, so every piece has to go in before the first digest
 * call. File tests write into a scratch folder and compare the file digest with the string digest
 * of the same bytes. Tests of refused input install a counting sink first, because a refusal shows
 * up as one internal-error report and an unchanged digest.
 */
#include "ZLibrary/Core/MD5.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/WarnSinkTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives a view into the string, not a copy, so the pointer lasts only as long as the string. In a
// call such as update(bytes("abc"), 3) the temporary string lives until the end of that statement,
// which is long enough.
const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Binary mode keeps the bytes exactly as given. The stream is flushed and closed when the function
// returns, so a digest taken afterwards reads the complete file.
void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The standard fixes the output of mt19937, so one seed gives the same bytes on every run. The
// cast keeps the low eight bits of each draw.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

using kycoretest::SinkGuard;
using kycoretest::WarnSink;

}  // namespace

TEST(MD5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD5::get_string_hex_digest(c.text), c.digest) << c.text;
        // The one-call digest and the incremental object have to agree on the same text, including
        // the empty one, where update() gets length 0.
        MD5 m;
        m.update(reinterpret_cast<const unsigned char*>(c.text), static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(m.get_hex_digest_string(), c.digest) << c.text;
    }
}

TEST(MD5, RawDigestBytes)
{
    MD5 m;
    m.update(bytes("abc"), 3);
    unsigned char d[16];
    m.get_digest(d);
    const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                        0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(std::memcmp(d, expected, 16), 0);
}

TEST(MD5, HexDigestCaseAndTerminator)
{
    MD5 lower, upper;
    lower.update(bytes("message digest"), 14);
    upper.update(bytes("message digest"), 14);
    unsigned char lo[34], up[34];
    // Filling with 'x' makes the terminator visible: 32 hex digits go to indices 0 to 31, the NUL
    // to 32, and index 33 must still hold 'x'.
    std::memset(lo, 'x', sizeof lo);
    std::memset(up, 'x', sizeof up);
    lower.get_hex_digest(lo, true);
    upper.get_hex_digest(up, false);
    EXPECT_EQ(lo[32], 0);
    EXPECT_EQ(up[32], 0);
    EXPECT_EQ(lo[33], 'x');  // exactly 33 bytes written
    EXPECT_STREQ(reinterpret_cast<char*>(lo), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_STREQ(reinterpret_cast<char*>(up), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(MD5, StringDigestCoversEmbeddedNul)
{
    // The explicit length 3 is needed, as construction from the bare literal would stop at the NUL
    // and give just "a".
    const std::string with_nul("a\0b", 3);
    EXPECT_NE(MD5::get_string_hex_digest(with_nul), MD5::get_string_hex_digest("a"));
    MD5 m;
    m.update(bytes(with_nul), 3);
    EXPECT_EQ(MD5::get_string_hex_digest(with_nul), m.get_hex_digest_string());
}

TEST(MD5, SplitFeedingGivesSameDigest)
{
    const std::string data = random_bytes(64, 1);
    MD5 one, two;
    one.update(bytes(data), 64);
    // The first 30 bytes leave a 64-byte block partly filled, and the next 34 complete it exactly
    // (30 + 34 = 64).
    two.update(bytes(data), 30);
    two.update(bytes(data) + 30, 34);
    EXPECT_EQ(one.get_hex_digest_string(), two.get_hex_digest_string());
}

TEST(MD5, ManyPieceSizesAroundBlockBoundaries)
{
    const std::string data = random_bytes(1000, 2);
    const std::string whole = MD5::get_string_hex_digest(data);
    // Pieces run just below, at and above one and two 64-byte blocks. With 64, the 1000 bytes
    // arrive as 15 full blocks and a rest of 40; with 999, a single byte is left for the second
    // call.
    for (int piece : {1, 3, 55, 56, 63, 64, 65, 127, 128, 129, 999}) {
        MD5 m;
        for (size_t pos = 0; pos < data.size(); pos += static_cast<size_t>(piece)) {
            const size_t n = std::min(static_cast<size_t>(piece), data.size() - pos);
            m.update(bytes(data) + pos, static_cast<int>(n));
        }
        // An update of length 0 must leave the digest unchanged, even between a partly filled
        // block and the final padding.
        m.update(bytes(data), 0);
        EXPECT_EQ(m.get_hex_digest_string(), whole) << piece;
    }
}

TEST(MD5, PaddingLengthsAroundFiftySixBytes)
{
    // Lengths whose padding takes one or two extra blocks; the digests must
    // all differ from each other.
    std::vector<std::string> digests;
    // MD5 padding adds at least one marker byte and an 8-byte length. 55 + 9 = 64 still fits one
    // block, while 56 + 9 = 65 needs a second; 119 and 120 are the same edge one block later.
    for (size_t n : {55u, 56u, 57u, 63u, 64u, 119u, 120u}) {
        const std::string s(n, 'q');
        digests.push_back(MD5::get_string_hex_digest(s));
        // The bound k + 1 keeps the newest digest, the last element, from being compared with
        // itself.
        for (size_t k = 0; k + 1 < digests.size(); ++k)
            EXPECT_NE(digests[k], digests.back()) << n;
    }
    // A known value: 56 bytes of 'a' padded into two blocks.
    EXPECT_EQ(MD5::get_string_hex_digest(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
}

TEST(MD5, FinishedDigestStaysAndRefusesMoreInput)
{
    WarnSink sink;
    // Declared after the sink, the guard is destroyed first, so the sink is uninstalled before it
    // goes away.
    SinkGuard guard(&sink);
    MD5 m;
    m.update(bytes("abc"), 3);
    const std::string first = m.get_hex_digest_string();
    EXPECT_TRUE(m.is_finished());
    EXPECT_EQ(m.get_hex_digest_string(), first);
    // Once finished, the object reports the extra input once and drops it: the digest remains that
    // of "abc".
    m.update(bytes("more"), 4);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(m.get_hex_digest_string(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, NegativeLengthIsRefused)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    MD5 m;
    m.update(bytes("abc"), -1);
    EXPECT_EQ(sink.count, 1);
    // This is the digest of empty input, so the refused call added nothing and the object can
    // still be finished.
    EXPECT_EQ(m.get_hex_digest_string(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, FileDigestMatchesStringDigest)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        const char* name;
        size_t size;
    };
    // Sizes below, at and across the 65536-byte read chunks.
    const Case cases[] = {{"empty.bin", 0},        {"small.bin", 100},     {"chunk.bin", 65536},
                          {"chunk1.bin", 65537},   {"big.bin", 200000}};
    // 65537 leaves one byte for a second chunk, and 200000 makes three full chunks and a rest of
    // 3392. The seed depends on the size, so each file has its own content.
    for (const Case& c : cases) {
        const std::string content = random_bytes(c.size, static_cast<unsigned>(c.size) + 3);
        const std::string path = dir.file(c.name);
        write_file(path, content);
        EXPECT_EQ(MD5::get_file_hex_digest(path), MD5::get_string_hex_digest(content)) << c.name;
    }
    write_file(dir.file("abc.txt"), "abc");
    EXPECT_EQ(MD5::get_file_hex_digest(dir.file("abc.txt")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, FileDigestOfUtf8Path)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    // The literal is split before "e" because a hex escape takes every hex digit that follows, and
    // \x9fe would be read as one escape.
    const std::string path = dir.file("gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac.txt");
    write_file(path, "message digest");
    EXPECT_EQ(MD5::get_file_hex_digest(path), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(MD5, MissingFileThrows)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_THROW(MD5::get_file_hex_digest(dir.file("missing.bin")), ZException);
}
