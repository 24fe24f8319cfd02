/*
 * Checks a stream that writes into a ZData buffer supplied by its creator. The stream keeps the
 * buffer's address, so the tests declare the buffer first, write through the stream and then read
 * the buffer directly.
 */
#include "ZLibrary/Core/ZWMemory.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZString.h"
#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using rstest::to_vector;

TEST(ZWMemory, ConstructionEmptiesTheTarget)
{
    ZData target = rstest::bytes({1, 2, 3});
    ZWMemory w(&target);
    EXPECT_EQ(target.inq_nbytes(), 0);
    EXPECT_EQ(w.inq_target(), &target);
}

TEST(ZWMemory, WritesAppendToTheTarget)
{
    ZData target;
    ZWMemory w(&target);
    EXPECT_TRUE(w.put(static_cast<unsigned char>(0x41)));
    EXPECT_TRUE(w.put(1));
    EXPECT_TRUE(w.put(static_cast<unsigned short>(0x1234)));
    EXPECT_TRUE(w.put(ZString("hi")));
    // The int takes four bytes and the short two, high byte first, and the string adds a closing
    // zero: 1 + 4 + 2 + 3 = 10 bytes.
    EXPECT_EQ(to_vector(target), (std::vector<int>{0x41, 0, 0, 0, 1, 0x12, 0x34, 'h', 'i', 0}));
    EXPECT_EQ(w.inq_state(), 0);
}

TEST(ZWMemory, TextOperatorsLandInTheTarget)
{
    ZData target;
    ZWMemory w(&target);
    w << "n=" << 5;
    EXPECT_EQ(target, ZData("n=5"));
}

TEST(ZWMemory, LargeWritesGrowTheTarget)
{
    ZData target;
    ZWMemory w(&target);
    std::vector<unsigned char> block(100000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(w.write_data(block.data(), static_cast<int>(block.size())));
    EXPECT_TRUE(w.write_data(block.data(), 0));
    ASSERT_EQ(target.inq_nbytes(), 100000);
    // The pattern wraps at 256, so the last byte is 699993 mod 256 = 89.
    EXPECT_EQ(target.inq_data()[99999], static_cast<unsigned char>(99999 * 7));
}

TEST(ZWMemory, MissingTargetFailsTheWrite)
{
    ZWMemory w(nullptr);
    EXPECT_FALSE(w.write_data(reinterpret_cast<const unsigned char*>("x"), 1));
    EXPECT_EQ(w.inq_state(), 6);
}

TEST(ZWMemory, BufferIsWrittenWithoutACount)
{
    ZData target;
    ZWMemory w(&target);
    EXPECT_TRUE(w.put(rstest::bytes({7, 8, 9})));
    // An empty buffer counts as success and adds no bytes.
    EXPECT_TRUE(w.put(ZData()));
    EXPECT_EQ(to_vector(target), (std::vector<int>{7, 8, 9}));
}
