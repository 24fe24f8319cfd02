/*
 * Checks that bytes written to a JpgMemory come back unchanged, either joined by get_data or
 * piecewise by read_buffer. Writes are stored as a chain of chunks, cut at 4096 bytes, and the
 * tests look at the chunk sizes as well as the content. Reading by read_buffer needs init_load
 * first, which takes a created libjpeg decompressor and puts the cursor at the start of the chain.
 * Each test builds its own chain, so their order does not matter.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/JpgMemory.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

namespace {

// The i / 256 term keeps the 256-byte blocks from being identical: index 0 gives 0, index 4096
// gives 16 and index 8192 gives 32, so swapped or repeated chunks show up in a comparison.
std::vector<unsigned char> counting(int n)
{
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = (unsigned char)(i * 7 + i / 256);
    return v;
}

TEST(JpgMemory, SplitsLongWritesIntoFullChunksAndARest)
{
    JpgMemory m;
    std::vector<unsigned char> src = counting(10000);
    EXPECT_TRUE(m.write_buffer(src.data(), 10000));
    ASSERT_EQ(m.inq_no_chunks(), 3);
    EXPECT_EQ(m.inq_chunk_nbytes(0), 4096);
    EXPECT_EQ(m.inq_chunk_nbytes(1), 4096);
    EXPECT_EQ(m.inq_chunk_nbytes(2), 1808);
    ZData out;
    m.get_data(&out);
    ASSERT_EQ(out.inq_nbytes(), 10000);
    EXPECT_EQ(0, std::memcmp(out.inq_data(), src.data(), 10000));
}

TEST(JpgMemory, ChunkBoundaries)
{
    struct Case
    {
        int length;
        std::vector<int> chunks;
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {4095, {4095}}, {4096, {4096}}, {4097, {4096, 1}}, {8192, {4096, 4096}},
    };
    // A zero-length write still adds one empty chunk, while 8192 bytes make exactly two chunks
    // with no empty one after them.
    for (const Case& c : cases) {
        JpgMemory m;
        // At least one byte is allocated so that data() is a real pointer even for length 0.
        std::vector<unsigned char> src = counting(c.length > 0 ? c.length : 1);
        m.write_buffer(src.data(), c.length);
        ASSERT_EQ(m.inq_no_chunks(), int(c.chunks.size())) << "length " << c.length;
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(m.inq_chunk_nbytes(int(i)), c.chunks[i]) << "length " << c.length;
        EXPECT_EQ(m.inq_total_nbytes(), c.length);
    }
}

TEST(JpgMemory, AppendsInStreamOrder)
{
    JpgMemory m;
    const unsigned char a[] = {1, 2, 3};
    const unsigned char b[] = {4, 5};
    m.write_buffer(a, 3);
    m.write_buffer(b, 0);
    m.write_buffer(b, 2);
    // Short writes are not merged: the chunks hold 3, 0 and 2 bytes.
    EXPECT_EQ(m.inq_no_chunks(), 3);
    ZData out;
    out.append((const unsigned char*)"x", 1);
    // get_data appends to what the ZData already holds, hence 1 + 3 + 2 = 6 bytes.
    m.get_data(&out);
    ASSERT_EQ(out.inq_nbytes(), 6);
    const unsigned char want[] = {'x', 1, 2, 3, 4, 5};
    EXPECT_EQ(0, std::memcmp(out.inq_data(), want, 6));
}

TEST(JpgMemory, ErrorFlagIsRaisedOnlyExplicitly)
{
    JpgMemory m;
    EXPECT_FALSE(m.inq_error());
    m.set_error();
    EXPECT_TRUE(m.inq_error());
}

TEST(JpgMemory, EmptyChainHasNoBytes)
{
    JpgMemory m;
    EXPECT_EQ(m.inq_no_chunks(), 0);
    EXPECT_EQ(m.inq_chunk_nbytes(0), 0);
    EXPECT_EQ(m.inq_chunk_nbytes(-1), 0);
    ZData out;
    m.get_data(&out);
    EXPECT_EQ(out.inq_nbytes(), 0);
    m.get_data(nullptr);
}

TEST(JpgMemory, ReadBeforeLoadRaisesTheErrorFlag)
{
    JpgMemory m;
    const unsigned char a[] = {1, 2, 3};
    m.write_buffer(a, 3);
    unsigned char out[4] = {9, 9, 9, 9};
    // Writing does not set the read cursor, so nothing is delivered and the output buffer stays
    // untouched.
    EXPECT_EQ(m.read_buffer(out, 4), 0);
    EXPECT_TRUE(m.inq_error());
    EXPECT_EQ(out[0], 9);
}

// The cursor set by init_load walks across chunks, empty ones included, and
// an exhausted chain raises the error flag.
TEST(JpgMemory, ReadsAcrossChunksAfterLoad)
{
    JpgMemory m;
    std::vector<unsigned char> src = counting(5000);
    m.write_buffer(src.data(), 4000);
    m.write_buffer(src.data(), 0);
    m.write_buffer(src.data() + 4000, 1000);

    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    // Creation clears the struct apart from its error manager, so it must come before init_load
    // installs c.src.
    jpeg_create_decompress(&c);
    EXPECT_TRUE(m.init_load(&c));
    ASSERT_NE(c.src, nullptr);
    EXPECT_EQ(c.src->bytes_in_buffer, 0u);

    std::vector<unsigned char> got(6000, 0);
    EXPECT_EQ(m.read_buffer(got.data(), 3000), 3000);
    // The first chunk has 1000 bytes left, the empty one adds none and the last gives 1000. This
    // short read is not an error; only the next one, which finds nothing, raises the flag.
    EXPECT_EQ(m.read_buffer(got.data() + 3000, 3000), 2000);
    EXPECT_FALSE(m.inq_error());
    EXPECT_EQ(0, std::memcmp(got.data(), src.data(), 5000));
    EXPECT_EQ(m.read_buffer(got.data(), 10), 0);
    EXPECT_TRUE(m.inq_error());

    // A second load rewinds and keeps the installed manager.
    jpeg_source_mgr* first = c.src;
    m.init_load(&c);
    EXPECT_EQ(c.src, first);
    EXPECT_EQ(m.read_buffer(got.data(), 5), 5);
    EXPECT_EQ(got[4], src[4]);
    jpeg_destroy_decompress(&c);
}

}  // namespace
