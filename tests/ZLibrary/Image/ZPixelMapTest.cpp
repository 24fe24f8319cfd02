#include "ZLibrary/Image/ZPixelMap.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Fills a buffer with 1, 2, 3, ...
std::vector<unsigned char> counting(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (unsigned char)(i + 1);
    return v;
}

}  // namespace

TEST(ZPixelMapData, ShapeAndStride)
{
    ZPixelMapAttrs colour(3, 2, true), grey(3, 2, false);
    EXPECT_EQ(4, ZPixelMapData::s_inq_bytes_per_pixel(colour));
    EXPECT_EQ(1, ZPixelMapData::s_inq_bytes_per_pixel(grey));
    EXPECT_EQ(12, ZPixelMapData::s_inq_bytes_per_row(colour));
    EXPECT_EQ(3, ZPixelMapData::s_inq_bytes_per_row(grey));
    ZPixelMapData d(colour);
    EXPECT_EQ(0, d.inq_ref_count());
    EXPECT_EQ(12, d.inq_bytes_per_row());
    EXPECT_EQ(4, d.inq_bytes_per_pixel());
    std::memset(d.inq_pixels(), 0, 24);  // whole buffer addressable
    ZPixelMapAttrs def;
    EXPECT_EQ(0, def.width);
    EXPECT_EQ(0, def.height);
    EXPECT_FALSE(def.colour);
}

TEST(ZPixelMapData, AcquireAndRelease)
{
    ZPixelMapData d(ZPixelMapAttrs(1, 1, false));
    d.acquire();
    d.acquire();
    EXPECT_EQ(2, d.inq_ref_count());
    EXPECT_FALSE(d.release());
    EXPECT_TRUE(d.release());
    EXPECT_EQ(0, d.inq_ref_count());
}

TEST(ZPixelMapData, TakenBufferIsFreedUnlessMarked)
{
    // Freed with array delete (ASan checks the pairing and that it happens).
    {
        ZPixelMapData d(ZPixelMapAttrs(2, 2, false), new unsigned char[4], 0);
        EXPECT_EQ(2, d.inq_bytes_per_row());
        EXPECT_FALSE(d.inq_never_free());
    }
    unsigned char outside[8];
    {
        ZPixelMapData d(ZPixelMapAttrs(2, 2, false), outside, 4);
        d.set_never_free_data();
        EXPECT_EQ(4, d.inq_bytes_per_row());
        EXPECT_TRUE(d.inq_never_free());
    }
}

TEST(ZPixelMap, DefaultMapHasNoStorage)
{
    ZPixelMap m;
    EXPECT_FALSE(m.inq_has_storage());
    EXPECT_EQ(0, m.inq_width());
    EXPECT_EQ(nullptr, m.inq_data());
    EXPECT_TRUE(m.inq_irect().inq_is_empty());
    m.clear();
    ZPixelMap c(m);
    EXPECT_FALSE(c.inq_has_storage());
}

TEST(ZPixelMap, RowLengths)
{
    ZPixelMap c(ZPixelMapAttrs(3, 2, true));
    EXPECT_EQ(12, c.inq_bytes_per_row());
    EXPECT_EQ(4, c.inq_bytes_per_pixel());
    EXPECT_EQ(1, c.inq_storage()->inq_ref_count());
    ZPixelMap g(ZPixelMapAttrs(3, 2, false));
    EXPECT_EQ(3, g.inq_bytes_per_row());
    EXPECT_EQ(ZIntRect(ZIntVector2(0, 0), 3, 2), g.inq_irect());
    EXPECT_EQ(g.inq_data() + 3, g.inq_row(1));
}

TEST(ZPixelMap, OutsideMemoryIsNeverFreed)
{
    std::vector<unsigned char> mem = counting(6);
    {
        ZPixelMap m(ZPixelMapAttrs(3, 2, false), mem.data(), 0);
        EXPECT_EQ(3, m.inq_bytes_per_row());
        EXPECT_EQ(mem.data(), m.inq_data());
        EXPECT_EQ(4, m.inq_row(1)[0]);
        std::unique_ptr<ZPixelMap> ref(m.new_reference());
        EXPECT_EQ(mem.data(), ref->inq_data());
    }
    // Still ours (ASan would flag a free of vector memory above).
    EXPECT_EQ(1, mem[0]);
}

TEST(ZPixelMap, AdoptedBufferIsTakenOverAndCopiedBufferIsNot)
{
    unsigned char* owned = new unsigned char[8];
    std::memset(owned, 3, 8);
    {
        ZPixelMap m(ZPixelMapAttrs(2, 1, true), true, owned, 0);
        EXPECT_EQ(owned, m.inq_data());
    }  // frees owned
    std::vector<unsigned char> mem = counting(2 * 6);
    ZPixelMap c(ZPixelMapAttrs(2, 2, false), false, mem.data(), 6);
    EXPECT_NE(mem.data(), c.inq_data());
    EXPECT_EQ(2, c.inq_bytes_per_row());
    const unsigned char expect[] = {1, 2, 7, 8};
    EXPECT_EQ(0, std::memcmp(expect, c.inq_data(), 4));
}

TEST(ZPixelMap, CopyConstructorPacksTheRows)
{
    std::vector<unsigned char> mem = counting(3 * 10);
    ZPixelMap wide(ZPixelMapAttrs(2, 3, true), mem.data(), 10);
    ZPixelMap copy(wide);
    EXPECT_NE(wide.inq_data(), copy.inq_data());
    EXPECT_EQ(8, copy.inq_bytes_per_row());
    EXPECT_TRUE(copy.inq_colour());
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(mem.data() + 10 * y, copy.inq_row(y), 8)) << y;
    EXPECT_EQ(1, copy.inq_storage()->inq_ref_count());
}

TEST(ZPixelMap, NewReferenceKeepsTheStorageAlive)
{
    ZPixelMap* first = new ZPixelMap(ZPixelMapAttrs(4, 4, true));
    std::memset(first->inq_data(), 0x11, 64);
    ZPixelMapData* storage = first->inq_storage();
    ZPixelMap* second = first->new_reference();
    EXPECT_EQ(storage, second->inq_storage());
    EXPECT_EQ(2, storage->inq_ref_count());
    delete first;
    EXPECT_EQ(1, second->inq_storage()->inq_ref_count());
    EXPECT_EQ(0x11, second->inq_data()[63]);  // still readable
    delete second;                            // frees it (LSan checks)
}

TEST(ZPixelMap, SetImageReferenceSharesAndLetsGo)
{
    ZPixelMap a(ZPixelMapAttrs(2, 2, false));
    ZPixelMap b(ZPixelMapAttrs(5, 1, true));
    b.set_image_reference(a);
    EXPECT_EQ(a.inq_storage(), b.inq_storage());
    EXPECT_EQ(2, a.inq_storage()->inq_ref_count());
    EXPECT_EQ(2, b.inq_width());
    b.set_image_reference(b);
    EXPECT_EQ(2, a.inq_storage()->inq_ref_count());
    b.set_image_reference(a);  // already shared: unchanged
    EXPECT_EQ(2, a.inq_storage()->inq_ref_count());
    ZPixelMap none;
    b.set_image_reference(none);
    EXPECT_FALSE(b.inq_has_storage());
    EXPECT_EQ(1, a.inq_storage()->inq_ref_count());
}

TEST(ZPixelMap, ClearLeavesRowPadding)
{
    std::vector<unsigned char> mem(2 * 7, 0xEE);
    ZPixelMap m(ZPixelMapAttrs(5, 2, false), mem.data(), 7);
    m.clear();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(0, mem[size_t(7 * y + x)]);
        EXPECT_EQ(0xEE, mem[size_t(7 * y + 5)]);
        EXPECT_EQ(0xEE, mem[size_t(7 * y + 6)]);
    }
}

TEST(ZPixelMap, InitFromReplacesTheStorage)
{
    ZPixelMap m(ZPixelMapAttrs(1, 1, false));
    ZPixelMap keep;
    keep.set_image_reference(m);
    std::vector<unsigned char> mem = counting(4 * 5);
    m.init_from(ZPixelMapAttrs(1, 4, true), mem.data(), 5);
    EXPECT_NE(keep.inq_storage(), m.inq_storage());
    EXPECT_EQ(1, keep.inq_storage()->inq_ref_count());
    EXPECT_EQ(4, m.inq_bytes_per_row());
    EXPECT_EQ(6, m.inq_row(1)[0]);
    EXPECT_EQ(19, m.inq_row(3)[3]);
    // From its own pixels: the rows are read before the old storage goes.
    ZPixelMap self(ZPixelMapAttrs(2, 1, false));
    self.inq_data()[0] = 8;
    self.inq_data()[1] = 9;
    self.init_from(ZPixelMapAttrs(2, 1, false), self.inq_data(), 0);
    EXPECT_EQ(8, self.inq_data()[0]);
    EXPECT_EQ(9, self.inq_data()[1]);
}

TEST(ZPixelMap, NegativeShapeAllocatesNothingAndCopiesNothing)
{
    ZPixelMap m(ZPixelMapAttrs(-4, 3, true));
    m.clear();
    ZPixelMap c(m);
    EXPECT_TRUE(c.inq_has_storage());
}
