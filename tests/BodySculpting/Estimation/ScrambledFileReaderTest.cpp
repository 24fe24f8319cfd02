#include "BodySculpting/Estimation/ScrambledFileReader.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZRStreamException.h"
#include "ZLibrary/Core/ZScramble3.h"
#include "tests/BodySculpting/Estimation/ScrambledFileFixtures.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <google/protobuf/io/coded_stream.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::ScrambledFileReader;
using namespace zsdtest;

namespace {

// Everything Next hands out until it refuses.
std::string drain(ScrambledFileReader* r)
{
    std::string all;
    const void* data = nullptr;
    int size = 0;
    while (r->Next(&data, &size))
        all.append(static_cast<const char*>(data), size_t(size));
    return all;
}

std::string next_bytes(ScrambledFileReader* r)
{
    const void* data = nullptr;
    int size = 0;
    if (!r->Next(&data, &size))
        return "<none>";
    return std::string(static_cast<const char*>(data), size_t(size));
}

class ScrambledFileReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // A file of `payload` in blocks of `block` bytes, made by the packer.
    std::string packed(const std::string& payload, int block)
    {
        const std::string pb = dir.file("in" + std::to_string(++files) + ".pb");
        const std::string zsd = dir.file("out" + std::to_string(files) + ".zsd");
        write_file(pb, payload);
        const std::string problem = run_packer(pb, zsd, block);
        EXPECT_EQ(problem, "");
        return zsd;
    }

    std::string put(const std::string& bytes)
    {
        const std::string f = dir.file("hand" + std::to_string(++files) + ".zsd");
        write_file(f, bytes);
        return f;
    }

    kytest::ScratchDir dir;
    int files = 0;
};

}  // namespace

TEST_F(ScrambledFileReaderTest, PackedFilesReadBackInEveryBlockSize)
{
    const std::string payload = random_bytes(10000, 3);
    for (int block : {1, 7, 4096, 20000}) {
        ZRFile f(ZFileLocation(packed(payload, block).c_str(), false));
        ScrambledFileReader r(&f);
        EXPECT_EQ(drain(&r), payload) << block;
        EXPECT_EQ(r.ByteCount(), 10000) << block;
    }
}

TEST_F(ScrambledFileReaderTest, MagicAloneIsAnEmptyPayload)
{
    ZRFile f(ZFileLocation(put(std::string(kMagic, 8)).c_str(), false));
    ScrambledFileReader r(&f);
    const void* data = nullptr;
    int size = -1;
    EXPECT_FALSE(r.Next(&data, &size));
    EXPECT_EQ(r.ByteCount(), 0);
}

TEST_F(ScrambledFileReaderTest, WrongOrShortMagicThrowsCodeNine)
{
    for (const std::string& head : {std::string("!#ZSD \n!"), std::string("!#ZS"), std::string()}) {
        ZRFile f(ZFileLocation(put(head + block_record("abc")).c_str(), false));
        try {
            ScrambledFileReader r(&f);
            ADD_FAILURE() << "no exception for " << head.size() << " magic bytes";
        } catch (const ZRStreamException& e) {
            EXPECT_EQ(e.error_id, 9);
        }
    }
}

TEST_F(ScrambledFileReaderTest, BackUpInsideTheBlockReusesIt)
{
    const std::string payload = random_bytes(300, 5);
    ZRFile f(ZFileLocation(packed(payload, 100).c_str(), false));
    ScrambledFileReader r(&f);
    EXPECT_EQ(next_bytes(&r), payload.substr(0, 100));
    r.BackUp(10);
    EXPECT_EQ(r.ByteCount(), 90);
    EXPECT_EQ(next_bytes(&r), payload.substr(90, 10));
    EXPECT_EQ(next_bytes(&r), payload.substr(100, 100));
    EXPECT_EQ(next_bytes(&r), payload.substr(200, 100));
    EXPECT_EQ(next_bytes(&r), "<none>");
}

TEST_F(ScrambledFileReaderTest, SkipsLandOnTheExactOffset)
{
    const std::string payload = random_bytes(1000, 7);
    ZRFile f(ZFileLocation(packed(payload, 64).c_str(), false));
    ScrambledFileReader r(&f);
    // Forward over several unread blocks, then within the block landed in.
    EXPECT_TRUE(r.Skip(300));
    EXPECT_EQ(r.ByteCount(), 300);
    EXPECT_EQ(next_bytes(&r), payload.substr(300, 20));  // 300 lies in [256, 320)
    EXPECT_EQ(next_bytes(&r), payload.substr(320, 64));
    // Back into a block read before, then on in order.
    r.BackUp(384 - 70);
    EXPECT_EQ(r.ByteCount(), 70);
    EXPECT_EQ(next_bytes(&r), payload.substr(70, 58));
    EXPECT_EQ(next_bytes(&r), payload.substr(128, 64));
    // Forward among blocks whose headers are known, then past them.
    EXPECT_TRUE(r.Skip(200));
    EXPECT_EQ(next_bytes(&r), payload.substr(392, 56));
    EXPECT_TRUE(r.Skip(500));
    EXPECT_EQ(next_bytes(&r), payload.substr(948, 12));
    EXPECT_EQ(drain(&r), payload.substr(960));
}

TEST_F(ScrambledFileReaderTest, TargetAtThePayloadEndIsInNoBlock)
{
    const std::string payload = random_bytes(128, 9);
    ZRFile f(ZFileLocation(packed(payload, 64).c_str(), false));
    ScrambledFileReader r(&f);
    EXPECT_FALSE(r.Skip(128));
    EXPECT_EQ(r.ByteCount(), 0);
}

TEST_F(ScrambledFileReaderTest, AFailedSeekKeepsTheCurrentBlock)
{
    const std::string payload = random_bytes(100, 10);
    ZRFile f(ZFileLocation(packed(payload, 60).c_str(), false));
    ScrambledFileReader r(&f);
    EXPECT_EQ(next_bytes(&r), payload.substr(0, 60));
    EXPECT_EQ(next_bytes(&r), payload.substr(60, 40));
    // Past the end: refused, and the block handed out last is still there.
    EXPECT_FALSE(r.Skip(0));
    EXPECT_FALSE(r.Skip(5));
    EXPECT_EQ(r.ByteCount(), 100);
    r.BackUp(15);
    EXPECT_EQ(next_bytes(&r), payload.substr(85, 15));
    EXPECT_EQ(next_bytes(&r), "<none>");
}

// A skip past the end reads every block's header on its way before it is
// refused. The blocks read after it are those same blocks, each once and in
// order, whether nothing or a block was current, so every position read
// later can still be backed up to.
TEST_F(ScrambledFileReaderTest, BlocksFoundByAFailedSkipAreReadInOrder)
{
    const std::string payload = random_bytes(80, 12);
    for (const bool first_read : {false, true}) {
        SCOPED_TRACE(first_read);
        ZRFile f(ZFileLocation(packed(payload, 16).c_str(), false));
        ScrambledFileReader r(&f);
        if (first_read) {
            EXPECT_EQ(next_bytes(&r), payload.substr(0, 16));
        }
        EXPECT_FALSE(r.Skip(500));
        EXPECT_EQ(r.ByteCount(), first_read ? 16 : 0);
        for (int at = first_read ? 16 : 0; at < 80; at += 16) {
            EXPECT_EQ(next_bytes(&r), payload.substr(size_t(at), 16)) << at;
            r.BackUp(2);
            EXPECT_EQ(r.ByteCount(), at + 14);
            EXPECT_EQ(next_bytes(&r), payload.substr(size_t(at) + 14, 2)) << at;
        }
        EXPECT_EQ(next_bytes(&r), "<none>");
        r.BackUp(77);
        EXPECT_EQ(r.ByteCount(), 3);
        EXPECT_EQ(drain(&r), payload.substr(3));
    }
}

TEST_F(ScrambledFileReaderTest, CodedStreamReadsAndSkipsThroughTheReader)
{
    const std::string payload = random_bytes(5000, 11);
    ZRFile f(ZFileLocation(packed(payload, 7).c_str(), false));
    ScrambledFileReader r(&f);
    {
        google::protobuf::io::CodedInputStream in(&r);
        in.SetTotalBytesLimit(0x40000000);
        std::string head, tail;
        ASSERT_TRUE(in.ReadString(&head, 1000));
        ASSERT_TRUE(in.Skip(2500));
        ASSERT_TRUE(in.ReadString(&tail, 1500));
        EXPECT_EQ(head, payload.substr(0, 1000));
        EXPECT_EQ(tail, payload.substr(3500));
        EXPECT_FALSE(in.Skip(1));
    }
}

TEST_F(ScrambledFileReaderTest, DamagedAndImpossibleBlocksAreRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::string good = block_record("hello, blocks");
    std::string wrong_raw = good;
    wrong_raw[7] = char(wrong_raw[7] + 1);  // raw size one more than inflates
    std::string garbled = good;
    garbled[10] = char(garbled[10] ^ 0x5a);
    const Case cases[] = {
        {"raw size disagrees with the stream", wrong_raw},
        {"garbled stored bytes", garbled},
        {"negative stored size", be32(-5) + be32(10) + "xxxxx"},
        {"negative raw size", be32(4) + be32(-1) + "xxxx"},
        {"stored bytes beyond the file", be32(1000) + be32(10) + "short"},
        {"raw size beyond zlib's ratio", be32(2) + be32(1032 * 2 + 65) + "xx"},
        {"huge stored size", be32(0x7ffffff0) + be32(0x7ffffff0)},
        {"cut header", std::string("\0\0\0", 3)},
    };
    for (const Case& c : cases) {
        ZRFile f(ZFileLocation(put(std::string(kMagic, 8) + c.bytes).c_str(), false));
        ScrambledFileReader r(&f);
        const void* data = nullptr;
        int size = 0;
        EXPECT_FALSE(r.Next(&data, &size)) << c.what;
        EXPECT_EQ(r.ByteCount(), 0) << c.what;
        ZRFile g(ZFileLocation(put(std::string(kMagic, 8) + c.bytes).c_str(), false));
        ScrambledFileReader s(&g);
        EXPECT_FALSE(s.Skip(3)) << c.what;
        EXPECT_EQ(s.ByteCount(), 0) << c.what;  // a failed skip keeps the position
    }
    // The good record itself reads.
    ZRFile f(ZFileLocation(put(std::string(kMagic, 8) + good).c_str(), false));
    ScrambledFileReader r(&f);
    EXPECT_EQ(drain(&r), "hello, blocks");
}

TEST_F(ScrambledFileReaderTest, BlocksInflateWithPythonZlib)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python interpreter");
    const std::string payload = random_bytes(3000, 13);
    const std::string zsd = packed(payload, 1024);
    ZData file;
    ASSERT_TRUE(ZRFile::read_file(ZFileLocation(zsd.c_str(), false), &file));
    // Descramble each block with our code, then let Python's zlib inflate
    // them and compare with the payload's slices.
    std::string script = "import sys, zlib\npayload = open(sys.argv[1], 'rb').read()\nblocks = [";
    int offset = 0, n = 0;
    for (const DescrambledBlock& block : descrambled_blocks(file)) {
        const std::string name = dir.file("block" + std::to_string(n++) + ".z");
        write_file(name, std::string(reinterpret_cast<const char*>(block.zlib.inq_data()),
                                     size_t(block.zlib.inq_nbytes())));
        script += "('" + name + "', " + std::to_string(offset) + ", " + std::to_string(block.raw_size) + "),";
        offset += block.raw_size;
    }
    script += "]\nfor name, at, raw in blocks:\n"
              "    data = zlib.decompress(open(name, 'rb').read())\n"
              "    assert data == payload[at:at + raw], name\n"
              "print(len(blocks))\n";
    const std::string pb = dir.file("payload.bin");
    write_file(pb, payload);
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", QString::fromStdString(script), QString::fromStdString(pb)});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
}
