// The buffers photograph-sized images let go of: kept for the next image
// made to be written over of exactly that size, never handed to two images
// at once, never to an image that is read before it is written, and within
// the cache's limits.
#include "HLXVisionLib/Image/VImageBufferCache.h"

#include "HLXVisionLib/Image/VImage.h"

#include <gtest/gtest.h>

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VImageBufferCache;

namespace {

// rows x 1000 x 3 bytes, every byte v.
VImage filled(unsigned rows, unsigned char v)
{
    VImage im;
    EXPECT_TRUE(im.create_for_overwrite(rows, 1000, 3));
    std::memset(im.inq_data_ptr(), v, im.inq_no_elements());
    return im;
}

size_t bytes_of_rows(unsigned rows)
{
    return size_t(rows) * 1000 * 3;
}

bool all_equal(const VImage& im, unsigned char v)
{
    const unsigned char* p = im.inq_data_ptr();
    return std::all_of(p, p + im.inq_no_elements(), [v](unsigned char b) { return b == v; });
}

// The VmFlags the kernel lists in /proc/self/smaps for the mapping that
// holds address a ("" when none does); "hg" marks advised large pages.
std::string flags_at(const void* a)
{
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') > line.find(' ') && (head >> std::hex >> begin >> dash >> end) && dash == '-') {
            inside = x >= begin && x < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

class VImageBufferCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { VImageBufferCache::release_all(); }
    void TearDown() override { VImageBufferCache::release_all(); }
};

}  // namespace

TEST_F(VImageBufferCacheTest, AFreedBufferComesBackOnlyToAnImageOfItsSizeThatIsWrittenOver)
{
    ASSERT_GE(bytes_of_rows(3000), VImageBufferCache::min_bytes);
    const unsigned char* kept = nullptr;
    {
        VImage photo = filled(3000, 0xAB);
        kept = photo.inq_data_ptr();
    }
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 1u);
    EXPECT_EQ(VImageBufferCache::inq_kept_bytes(), bytes_of_rows(3000));

    // Images that are read as made (zeros, ones, copies) never get it.
    const VImage zeros(3000, 1000, 3);
    EXPECT_NE(zeros.inq_data_ptr(), kept);
    EXPECT_TRUE(all_equal(zeros, 0));
    VImage ones;
    ones.ones(1000, 3000, 3);
    EXPECT_NE(ones.inq_data_ptr(), kept);
    EXPECT_TRUE(all_equal(ones, 1));
    const VImage copy(ones);
    EXPECT_NE(copy.inq_data_ptr(), kept);
    EXPECT_TRUE(all_equal(copy, 1));
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 1u);

    // Another size does not get it either.
    VImage other;
    ASSERT_TRUE(other.create_for_overwrite(3001, 1000, 3));
    EXPECT_NE(other.inq_data_ptr(), kept);
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 1u);

    // The same byte count in another shape does, once.
    VImage first, second;
    ASSERT_TRUE(first.create_for_overwrite(1500, 2000, 3));
    EXPECT_EQ(first.inq_data_ptr(), kept);
    EXPECT_EQ(first.inq_no_rows(), 1500u);
    EXPECT_EQ(first.inq_no_cols(), 2000u);
    EXPECT_EQ(first.inq_no_layers(), 3u);
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
    ASSERT_TRUE(second.create_for_overwrite(1500, 2000, 3));
    EXPECT_NE(second.inq_data_ptr(), kept);
    std::memset(first.inq_data_ptr(), 1, first.inq_no_elements());
    std::memset(second.inq_data_ptr(), 2, second.inq_no_elements());
    EXPECT_TRUE(all_equal(first, 1));
    EXPECT_TRUE(all_equal(second, 2));

    // An image already of that size keeps its own buffer.
    unsigned char* own = second.inq_data_ptr();
    ASSERT_TRUE(second.create_for_overwrite(3000, 1000, 3));
    EXPECT_EQ(second.inq_data_ptr(), own);
}

TEST_F(VImageBufferCacheTest, MovedImagesGiveTheirBufferBackOnce)
{
    VImage a = filled(3000, 1);
    const unsigned char* pa = a.inq_data_ptr();
    VImage b(std::move(a));
    EXPECT_EQ(b.inq_data_ptr(), pa);
    a = VImage();
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u) << "an emptied image gave something back";
    VImage c = filled(3000, 2);
    const unsigned char* pc = c.inq_data_ptr();
    b = std::move(c);  // b's buffer is let go of
    EXPECT_EQ(b.inq_data_ptr(), pc);
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 1u);
    b.clear();
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 2u);
    // Two takers of that size get the two buffers, not one twice.
    VImage x, y;
    ASSERT_TRUE(x.create_for_overwrite(3000, 1000, 3));
    ASSERT_TRUE(y.create_for_overwrite(3000, 1000, 3));
    EXPECT_NE(x.inq_data_ptr(), y.inq_data_ptr());
    EXPECT_TRUE((x.inq_data_ptr() == pa && y.inq_data_ptr() == pc) ||
                (x.inq_data_ptr() == pc && y.inq_data_ptr() == pa));
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
}

TEST_F(VImageBufferCacheTest, TheCacheKeepsWithinItsLimitsTheLatestFirst)
{
    // Small buffers are freed at once.
    const unsigned small_rows = static_cast<unsigned>(VImageBufferCache::min_bytes / 3000) - 1;
    { const VImage small = filled(small_rows, 3); }
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);

    // Six sizes let go of in turn: the last max_blocks stay.
    std::vector<const unsigned char*> where;
    const unsigned rows[6] = {2900, 3000, 3100, 3200, 3300, 3400};
    for (unsigned r : rows) {
        const VImage im = filled(r, 4);
        where.push_back(im.inq_data_ptr());
    }
    ASSERT_EQ(VImageBufferCache::max_blocks, 4u);
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 4u);
    EXPECT_EQ(VImageBufferCache::inq_kept_bytes(),
              bytes_of_rows(3100) + bytes_of_rows(3200) + bytes_of_rows(3300) + bytes_of_rows(3400));
    EXPECT_LE(VImageBufferCache::inq_kept_bytes(), VImageBufferCache::max_bytes);
    std::vector<VImage> taken(6);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(taken[i].create_for_overwrite(rows[i], 1000, 3));
        if (i < 2)
            EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 4u) << rows[i] << " rows: an evicted size was kept";
        else
            EXPECT_EQ(taken[i].inq_data_ptr(), where[i]) << rows[i] << " rows";
    }
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
    taken.clear();
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 4u);
    VImageBufferCache::release_all();
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
    EXPECT_EQ(VImageBufferCache::inq_kept_bytes(), 0u);

    // Bytes: a buffer larger than the whole cache is not kept; kept ones
    // give way so that the total stays within it (never touched, so cheap).
    const unsigned huge_rows = static_cast<unsigned>(VImageBufferCache::max_bytes / 3000) + 1;
    {
        VImage huge;
        ASSERT_TRUE(huge.create_for_overwrite(huge_rows, 1000, 3));
    }
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
    const unsigned big_rows = static_cast<unsigned>(VImageBufferCache::max_bytes / 3000 / 2) - 10;
    for (int i = 0; i < 3; ++i) {
        VImage big;
        ASSERT_TRUE(big.create_for_overwrite(big_rows + i, 1000, 3));
    }
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 2u);
    EXPECT_LE(VImageBufferCache::inq_kept_bytes(), VImageBufferCache::max_bytes);
    EXPECT_EQ(VImageBufferCache::inq_kept_bytes(), bytes_of_rows(big_rows + 1) + bytes_of_rows(big_rows + 2));
}

// Threads making and letting go of images of one size: each image's bytes
// stay its own from writing to checking (a buffer handed to two at once, or
// reused while still held, shows another thread's bytes).
TEST_F(VImageBufferCacheTest, ThreadsNeverShareABuffer)
{
    const int team = 4, rounds = 12;
    std::vector<int> failures(team, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < team; ++t)
        threads.emplace_back([t, &failures] {
            for (int k = 0; k < rounds; ++k) {
                VImage im;
                if (!im.create_for_overwrite(2800, 1000, 3)) {
                    ++failures[t];
                    continue;
                }
                const unsigned char tag = static_cast<unsigned char>(16 * t + k);
                std::memset(im.inq_data_ptr(), tag, im.inq_no_elements());
                std::this_thread::yield();
                if (!all_equal(im, tag))
                    ++failures[t];
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < team; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_LE(VImageBufferCache::inq_kept_blocks(), VImageBufferCache::max_blocks);
}

// Fresh photograph-sized images, zero-filled or to be written over, ask the
// kernel for large pages for their whole large pages.
TEST_F(VImageBufferCacheTest, FreshLargeImagesAskForLargePages)
{
    KYTEST_REQUIRE(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good(),
                   "this kernel has no transparent huge pages");
    const std::uintptr_t large = std::uintptr_t(1) << 21;
    KYTEST_REQUIRE(!flags_at(&large).empty(), "/proc/self/smaps cannot be read");
    const VImage zeros(3000, 1000, 3);
    VImage written;
    ASSERT_TRUE(written.create_for_overwrite(3100, 1000, 3));
    for (const VImage* im : {&zeros, static_cast<const VImage*>(&written)}) {
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(im->inq_data_ptr());
        const void* inner = reinterpret_cast<const void*>((b + large - 1) & ~(large - 1));
        EXPECT_NE(flags_at(inner).find(" hg "), std::string::npos) << im->inq_no_rows() << ": " << flags_at(inner);
    }
}

TEST_F(VImageBufferCacheTest, ASizeNoImageHoldsWarnsAndEmptiesTheImage)
{
    VImage im = filled(10, 7);
    visiontest::Messages messages;
    EXPECT_FALSE(im.create_for_overwrite(70000, 70000, 3));
    EXPECT_TRUE(im.inq_is_empty());
    EXPECT_EQ(im.inq_data_ptr(), nullptr);
    EXPECT_TRUE(messages.has("VImage::create_for_overwrite -- image of 70000 x 70000 x 3 is too large\n"));
    EXPECT_EQ(VImageBufferCache::inq_kept_blocks(), 0u);
}
