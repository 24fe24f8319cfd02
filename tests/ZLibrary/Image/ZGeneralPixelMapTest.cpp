/*
 * Exercises a pixel map from construction through reshaping to its format queries. Many tests
 * build a small picture with the imgtest helpers, run one operation and compare the result with a
 * picture written out in the code. Such pictures list the top row first, while row 0 of a map is
 * the bottom one. A map either owns its buffer or wraps bytes held elsewhere, so the tests follow
 * the data pointer, owns_data, the stride and the flags word as well as the pixels. Warnings are
 * counted by a WarnCapture, which has to be alive before the call that warns.
 */
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QColor>
#include <QImage>

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

using imgtest::Pic;
using imgtest::Px;
using imgtest::grey;
using imgtest::make_map;
using imgtest::matches;

namespace {

using imgtest::k_all_formats;

using imgtest::numbered;
using imgtest::rect;

}  // namespace

// ---- Data model and construction ---------------------------------------------

TEST(ZGeneralPixelMap, NullMapHasNoDataAndFlagsOne)
{
    ZGeneralPixelMap m;
    EXPECT_EQ(0, m.width);
    EXPECT_EQ(0, m.height);
    EXPECT_EQ(zpf_y8, m.pixelformat);
    // The format reads zpf_y8, whose pixels take one byte, yet the pixel size is 0. For a null map
    // the size cannot be worked out from the format.
    EXPECT_EQ(0, m.bytes_per_pixel);
    EXPECT_EQ(0, m.bytes_per_row);
    EXPECT_EQ(nullptr, m.data);
    EXPECT_FALSE(m.owns_data);
    EXPECT_EQ(1, m.flags);
    EXPECT_TRUE(m.inq_is_empty());
}

TEST(ZGeneralPixelMap, CopyOfNullMapOwnsAnEmptyBuffer)
{
    ZGeneralPixelMap a;
    ZGeneralPixelMap b(a);
    EXPECT_EQ(0, b.width);
    EXPECT_EQ(0, b.height);
    // owns_data is true although there are no pixels, so it does not tell whether a map is empty.
    EXPECT_TRUE(b.owns_data);
    EXPECT_EQ(0, b.bytes_per_row);
    ZGeneralPixelMap c;
    c = a;
    EXPECT_TRUE(c.owns_data);
    EXPECT_EQ(0, c.width);
}

TEST(ZGeneralPixelMap, PackedLayoutOfAnOwnedMap)
{
    ZGeneralPixelMap m(3, 2, zpf_bgra8);
    EXPECT_EQ(4, m.bytes_per_pixel);
    EXPECT_EQ(12, m.bytes_per_row);
    EXPECT_TRUE(m.owns_data);
    EXPECT_EQ(1, m.flags);
    // Row 1 starts at byte 12 and pixel 1 is 4 bytes further on: 12 + 4 = 16.
    EXPECT_EQ(m.data + 16, m.inq_pixel(1, 1));
    EXPECT_EQ(m.data + 12, m.inq_row(1));
    EXPECT_EQ(12, m.inq_row_bytes());
    EXPECT_TRUE(m.inq_rows_contiguous());
    // The whole 24-byte buffer is addressable (ASan checks the bounds).
    std::memset(m.data, 0x5A, 24);
    EXPECT_EQ(0x5A, m.data[23]);
    ZGeneralPixelMap s(ZSize(5, 4), zpf_bgrad);
    EXPECT_EQ(5, s.width);
    EXPECT_EQ(4, s.height);
    // 5 pixels of 32 bytes each.
    EXPECT_EQ(160, s.bytes_per_row);
}

TEST(ZGeneralPixelMap, PictureHelpersPutTheTopRowLast)
{
    // The picture row {1, 2} comes first, so it lands in map row 1, and {3, 4} lands in row 0.
    ZGeneralPixelMap m = make_map(zpf_y8, grey({{1, 2}, {3, 4}}));
    EXPECT_EQ(3, m.inq_row(0)[0]);
    EXPECT_EQ(4, m.inq_row(0)[1]);
    EXPECT_EQ(1, m.inq_row(1)[0]);
    EXPECT_TRUE(matches(m, grey({{1, 2}, {3, 4}})));
    EXPECT_FALSE(matches(m, grey({{3, 4}, {1, 2}})));
}

TEST(ZGeneralPixelMap, CopyConstructorPacksAWrapWithWideStride)
{
    std::vector<unsigned char> store;
    // numbered() gives the sample 10 x row + column + 1, counted in map rows. The parent's rows
    // take 6 x 2 + 10 = 22 bytes. The map does not own its memory, so store has to outlive it.
    ZGeneralPixelMap parent = imgtest::make_strided(zpf_y16, numbered(6, 5), store, 10);
    // The rectangle is given by two corners, the second one exclusive: columns 1..3 and rows 2..4.
    // The top row is map row 4, hence 42, 43, 44.
    ZGeneralPixelMap sub(&parent, rect(1, 2, 4, 5));
    EXPECT_FALSE(sub.owns_data);
    EXPECT_EQ(parent.bytes_per_row, sub.bytes_per_row);
    ZGeneralPixelMap copy(sub);
    EXPECT_TRUE(copy.owns_data);
    EXPECT_EQ(3, copy.width);
    EXPECT_EQ(3, copy.height);
    // 3 pixels of 2 bytes: the copy drops the parent's stride.
    EXPECT_EQ(6, copy.bytes_per_row);
    EXPECT_TRUE(matches(copy, grey({{42, 43, 44}, {32, 33, 34}, {22, 23, 24}})));
}

TEST(ZGeneralPixelMap, SubRectangleWrapSharesTheParentsBytes)
{
    ZGeneralPixelMap parent = make_map(zpf_y8, numbered(4, 4));
    {
        ZGeneralPixelMap sub(&parent, rect(1, 1, 3, 3));
        EXPECT_EQ(2, sub.width);
        EXPECT_EQ(2, sub.height);
        EXPECT_EQ(parent.inq_pixel(1, 1), sub.data);
        // Pixel (1, 0) of the wrap is pixel (2, 1) of the parent, which held 13.
        sub.inq_pixel(1, 0)[0] = 200;
        // The bytes are shared but the flags word is not, so this must not reach the parent.
        sub.flags = 9;
    }
    // The wrap is gone; the parent is intact and carries the write.
    EXPECT_TRUE(matches(parent, grey({{31, 32, 33, 34}, {21, 22, 23, 24}, {11, 12, 200, 14},
                                      {1, 2, 3, 4}})));
    EXPECT_EQ(1, parent.flags);
}

TEST(ZGeneralPixelMap, WrapsCopyTheFlagsWordAndCopiesResetIt)
{
    ZGeneralPixelMap parent(4, 4, zpf_bgra8);
    parent.set_flags(5);
    ZGeneralPixelMap sub(&parent, rect(0, 0, 2, 2));
    EXPECT_EQ(5, sub.flags);
    ZGeneralPixelMap w;
    w.wrap(&parent);
    EXPECT_EQ(5, w.flags);
    EXPECT_FALSE(w.owns_data);
    EXPECT_EQ(parent.data, w.data);
    ZGeneralPixelMap w2;
    w2.wrap(&parent, rect(1, 1, 3, 4));
    EXPECT_EQ(5, w2.flags);
    EXPECT_EQ(2, w2.width);
    EXPECT_EQ(3, w2.height);
    EXPECT_EQ(parent.inq_pixel(1, 1), w2.data);
    // A map that gets a buffer of its own starts with flags 1, whereas a wrap takes over the word
    // of the map it shows.
    ZGeneralPixelMap copy(parent);
    EXPECT_EQ(1, copy.flags);
    ZGeneralPixelMap assigned;
    assigned = parent;
    EXPECT_EQ(1, assigned.flags);
    // Foreign memory: the present flags word stays.
    unsigned char buf[16] = {};
    ZGeneralPixelMap f;
    f.set_flags(4);
    f.wrap(2, 2, buf, 8, zpf_bgra8, false);
    EXPECT_EQ(4, f.flags);
    EXPECT_EQ(8, f.bytes_per_row);
    EXPECT_EQ(buf, f.data);
}

TEST(ZGeneralPixelMap, MoveLeavesTheSourceWrappingTheSameBytes)
{
    ZGeneralPixelMap a = make_map(zpf_y8, grey({{7, 8}}));
    a.set_flags(9);
    unsigned char* bytes = a.data;
    // The buffer now has one owner, and the source still shows it without owning it. The source is
    // therefore usable only while that owner keeps the buffer, and its destructor must not free
    // it.
    ZGeneralPixelMap b(std::move(a));
    EXPECT_TRUE(b.owns_data);
    EXPECT_EQ(bytes, b.data);
    EXPECT_EQ(9, b.flags);
    EXPECT_FALSE(a.owns_data);
    EXPECT_EQ(bytes, a.data);
    EXPECT_EQ(2, a.width);
    EXPECT_EQ(1, a.height);
    // Move assignment releases the target's own buffer and takes the other.
    ZGeneralPixelMap c(5, 5, zpf_bgra16);
    c = std::move(b);
    EXPECT_TRUE(c.owns_data);
    EXPECT_FALSE(b.owns_data);
    EXPECT_EQ(bytes, c.data);
    EXPECT_TRUE(matches(c, grey({{7, 8}})));
    ZGeneralPixelMap& alias = c;
    // Moving a map onto itself must keep the buffer. Releasing the target first would destroy the
    // very bytes to be taken over.
    c = std::move(alias);
    EXPECT_TRUE(c.owns_data);
    EXPECT_EQ(bytes, c.data);
    // Destroying a, b and c frees the buffer once (ASan would report).
}

TEST(ZGeneralPixelMap, CopyAssignmentAlwaysOwns)
{
    std::vector<unsigned char> store;
    ZGeneralPixelMap wrap = imgtest::make_strided(zpf_y8, grey({{1, 2, 3}, {4, 5, 6}}), store);
    ZGeneralPixelMap m(1, 1, zpf_bgra16);
    // The target takes on the source's size and format and gets packed rows of 3 bytes, in a
    // buffer apart from the wrapped one.
    m = wrap;
    EXPECT_TRUE(m.owns_data);
    EXPECT_NE(wrap.data, m.data);
    EXPECT_EQ(zpf_y8, m.pixelformat);
    EXPECT_EQ(3, m.bytes_per_row);
    EXPECT_TRUE(matches(m, grey({{1, 2, 3}, {4, 5, 6}})));
    unsigned char* before = m.data;
    ZGeneralPixelMap& self = m;
    // Assigning a map to itself keeps the same buffer, so pointers into it stay valid.
    m = self;
    EXPECT_EQ(before, m.data);
    EXPECT_TRUE(matches(m, grey({{1, 2, 3}, {4, 5, 6}})));
}

TEST(ZGeneralPixelMap, AssigningFromAWrapOfItselfKeepsThePixels)
{
    ZGeneralPixelMap m = make_map(zpf_y8, numbered(4, 3));
    ZGeneralPixelMap sub(&m, rect(1, 1, 3, 3));
    // The pixels have to be copied before the old buffer goes. sub is not read afterwards, because
    // its bytes belonged to that buffer.
    m = sub;  // the old buffer is what sub shows
    EXPECT_TRUE(m.owns_data);
    EXPECT_TRUE(matches(m, grey({{22, 23}, {12, 13}})));
}

TEST(ZGeneralPixelMap, ConvertingCopyConstructor)
{
    ZGeneralPixelMap g = make_map(zpf_y8, grey({{0x80, 0xFF}}));
    ZGeneralPixelMap c(g, zpf_bgra16);
    // An 8-bit sample is widened by repeating its byte, 0x80 x 257 = 0x8080, so 0xFF reaches the
    // full 65535. Grey has no alpha, and the result is opaque.
    EXPECT_EQ(zpf_bgra16, c.pixelformat);
    EXPECT_TRUE(matches(c, Pic{{Px{0x8080, 0x8080, 0x8080, 65535}, Px{65535, 65535, 65535, 65535}}}));
    // A pair that is not converted gives a map of zeros.
    ZGeneralPixelMap x(g, zpf_yf);
    EXPECT_EQ(2, x.width);
    EXPECT_EQ(8, x.bytes_per_row);
    EXPECT_TRUE(matches(x, grey({{0, 0}})));
    // Both formats take 4 bytes per pixel, but the pair still counts as not converted. Even the
    // alpha comes out as 0, so the result is fully transparent black.
    ZGeneralPixelMap bgrx = make_map(zpf_bgrx8, Pic{{Px{1, 2, 3, 4}}});
    ZGeneralPixelMap y(bgrx, zpf_bgra8);
    EXPECT_TRUE(matches(y, Pic{{Px{0, 0, 0, 0}}}));
}

TEST(ZGeneralPixelMap, RectangleCopyGivesZerosOutsideTheSource)
{
    ZGeneralPixelMap src = make_map(zpf_y8, numbered(3, 3));
    ZGeneralPixelMap part(src, rect(-1, 1, 2, 4));
    EXPECT_TRUE(part.owns_data);
    EXPECT_EQ(3, part.width);
    EXPECT_EQ(3, part.height);
    // Picture rows top first: map rows 2, 1, 0 of the part are source rows
    // 3 (outside), 2 and 1; column 0 is source column -1 (outside).
    EXPECT_TRUE(matches(part, grey({{0, 0, 0}, {0, 21, 22}, {0, 11, 12}})));
    ZGeneralPixelMap inside(src, rect(1, 0, 3, 2));
    EXPECT_TRUE(matches(inside, grey({{12, 13}, {2, 3}})));
    // A rectangle wholly outside the source still gives a map of the size asked for, here 2x1, and
    // not an empty one.
    ZGeneralPixelMap none(src, rect(5, 5, 7, 6));
    EXPECT_TRUE(matches(none, grey({{0, 0}})));
}

TEST(ZGeneralPixelMap, RectangleCopyOfAStridedWrap)
{
    std::vector<unsigned char> store;
    // The stride is 2 x 4 + 9 = 17 bytes, which is no multiple of the pixel size, so rows can be
    // reached only through the stride.
    ZGeneralPixelMap src = imgtest::make_strided(
        zpf_bgra8, Pic{{Px{1, 1, 1, 1}, Px{2, 2, 2, 2}}, {Px{3, 3, 3, 3}, Px{4, 4, 4, 4}}}, store, 9);
    // The part has columns 1..2 and rows -1..0. Only source pixel (1, 0) lies inside, and it
    // becomes the left pixel of the part's upper row.
    ZGeneralPixelMap part(src, rect(1, -1, 3, 1));
    EXPECT_EQ(8, part.bytes_per_row);
    EXPECT_TRUE(matches(part, Pic{{Px{4, 4, 4, 4}, Px{0, 0, 0, 0}}, {Px{0, 0, 0, 0}, Px{0, 0, 0, 0}}}));
}

TEST(ZGeneralPixelMap, QImageRowsAreReversed)
{
    QImage img(2, 2, QImage::Format_RGB32);
    // Row 0 of a QImage is the top one. The red pair therefore ends up in map row 1 and the blue
    // pair in row 0. qRgb() gives an alpha of 255, which is the fourth sample below.
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(255, 0, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(0, 0, 255));
    ZGeneralPixelMap m(img);
    EXPECT_EQ(zpf_bgra8, m.pixelformat);
    EXPECT_TRUE(m.owns_data);
    EXPECT_EQ(8, m.bytes_per_row);
    EXPECT_EQ(1, m.flags);
    EXPECT_TRUE(matches(m, Pic{{Px{0, 0, 255, 255}, Px{0, 0, 255, 255}},
                               {Px{255, 0, 0, 255}, Px{255, 0, 0, 255}}}));
    EXPECT_EQ(255, m.inq_row(0)[0]);
}

TEST(ZGeneralPixelMap, QImageInOtherFormatsArrivesAsStraightArgb)
{
    QImage pre(1, 1, QImage::Format_ARGB32_Premultiplied);
    pre.setPixel(0, 0, qRgba(100, 50, 0, 128));  // premultiplied values
    // The expected colour comes from Qt's own conversion, so the test does not depend on how Qt
    // rounds. Red 100 at alpha 128 stands for about 100 x 255 / 128 = 199.
    QColor expect = QColor::fromRgba(pre.convertToFormat(QImage::Format_ARGB32).pixel(0, 0));
    ZGeneralPixelMap m(pre);
    EXPECT_EQ(expect.blue(), m.data[0]);
    EXPECT_EQ(expect.green(), m.data[1]);
    EXPECT_EQ(expect.red(), m.data[2]);
    EXPECT_EQ(128, m.data[3]);
    EXPECT_GT(m.data[2], 100);  // un-premultiplied: larger than stored

    // A QImage pads its rows to a multiple of 4 bytes, so 3 one-byte pixels leave a gap at the
    // end. In this format setPixel() takes an index into the colour table, so the colours are set
    // first.
    QImage idx(3, 1, QImage::Format_Indexed8);
    idx.setColorCount(2);
    idx.setColor(0, qRgb(10, 20, 30));
    idx.setColor(1, qRgb(40, 50, 60));
    idx.setPixel(0, 0, 1);
    idx.setPixel(1, 0, 0);
    idx.setPixel(2, 0, 1);
    ZGeneralPixelMap mi(idx);
    EXPECT_TRUE(matches(mi, Pic{{Px{60, 50, 40, 255}, Px{30, 20, 10, 255}, Px{60, 50, 40, 255}}}));

    // The braces matter: with round brackets this line would declare a function. The empty map has
    // format zpf_bgra8, unlike a default-constructed one, which has zpf_y8.
    ZGeneralPixelMap empty{QImage()};
    EXPECT_EQ(0, empty.width);
    EXPECT_EQ(0, empty.height);
    EXPECT_EQ(zpf_bgra8, empty.pixelformat);
}

TEST(ZGeneralPixelMap, FromOlderMapByCopyAndByWrap)
{
    // Two rows of one 4-byte pixel, each followed by a padding byte.
    unsigned char bytes[2 * 5] = {1, 2, 3, 4, 0xAA, 5, 6, 7, 8, 0xBB};
    ZPixelMap old(ZPixelMapAttrs(1, 2, true), bytes, 5);
    ZGeneralPixelMap copy(old);
    EXPECT_EQ(zpf_bgra8, copy.pixelformat);
    EXPECT_EQ(1, copy.width);
    EXPECT_EQ(2, copy.height);
    EXPECT_EQ(4, copy.bytes_per_pixel);
    // The copy keeps the older map's stride, whereas a copy of a ZGeneralPixelMap packs its rows.
    EXPECT_EQ(5, copy.bytes_per_row);
    EXPECT_TRUE(copy.owns_data);
    EXPECT_NE(bytes, copy.data);
    // 9 bytes are one stride of 5 plus the 4 pixel bytes of the last row. The padding between the
    // rows is copied too.
    EXPECT_EQ(0, std::memcmp(copy.data, bytes, 9));
    // The padding after the last row is not read from the older map (its
    // memory need not extend that far) and is zero.
    EXPECT_EQ(0, copy.data[9]);
    EXPECT_TRUE(matches(copy, Pic{{Px{5, 6, 7, 8}}, {Px{1, 2, 3, 4}}}));

    // Passing the address makes a wrap, while passing the map itself made a copy above. A write
    // through the wrap therefore reaches bytes.
    ZGeneralPixelMap wrap(&old);
    EXPECT_FALSE(wrap.owns_data);
    EXPECT_EQ(bytes, wrap.data);
    EXPECT_EQ(5, wrap.bytes_per_row);
    wrap.data[0] = 99;
    EXPECT_EQ(99, bytes[0]);

    unsigned char g[12];
    for (int i = 0; i < 12; ++i)
        g[i] = (unsigned char)i;
    // A stride of 0 stands for packed rows, here 4 bytes.
    ZPixelMap old_grey(ZPixelMapAttrs(4, 3, false), g, 0);
    ZGeneralPixelMap gc(old_grey);
    EXPECT_EQ(zpf_y8, gc.pixelformat);
    EXPECT_EQ(4, gc.bytes_per_row);
    EXPECT_TRUE(matches(gc, grey({{8, 9, 10, 11}, {4, 5, 6, 7}, {0, 1, 2, 3}})));
    ZGeneralPixelMap part(&old_grey, rect(1, 1, 3, 3));
    EXPECT_EQ(2, part.width);
    EXPECT_EQ(2, part.height);
    EXPECT_EQ(4, part.bytes_per_row);
    // One row of 4 bytes plus one pixel gives offset 5.
    EXPECT_EQ(g + 5, part.data);
    EXPECT_TRUE(matches(part, grey({{9, 10}, {5, 6}})));

    ZPixelMap nothing;
    ZGeneralPixelMap from_nothing(nothing);
    EXPECT_EQ(0, from_nothing.width);
    // Wrapping an empty older map is allowed and leaves a null data pointer.
    ZGeneralPixelMap wrap_nothing(&nothing);
    EXPECT_EQ(nullptr, wrap_nothing.data);
}

// ---- Set-up and reshaping ------------------------------------------------------

TEST(ZGeneralPixelMap, InitOverGivenMemory)
{
    // 40 bytes are enough for two rows at the widest stride used below, 20.
    unsigned char buf[40] = {};
    ZGeneralPixelMap m;
    m.set_flags(8);
    m.init(3, 2, zpf_bgra8, 0, buf, false);
    EXPECT_EQ(12, m.bytes_per_row);
    // Unlike wrap() over foreign memory, init() sets the flags word back to 1.
    EXPECT_EQ(1, m.flags);
    EXPECT_EQ(buf, m.data);
    EXPECT_FALSE(m.owns_data);
    m.init(3, 2, zpf_bgra8, 20, buf, false);
    EXPECT_EQ(20, m.bytes_per_row);
    // A negative stride is treated like 0 and gives packed rows: 3 pixels of 1 byte.
    m.init(3, 2, zpf_y8, -4, buf, false);
    EXPECT_EQ(3, m.bytes_per_row);
}

TEST(ZGeneralPixelMap, SetNullReleasesAndResets)
{
    ZGeneralPixelMap m(4, 4, zpf_bgra16);
    m.set_flags(9);
    m.set_null();
    EXPECT_EQ(0, m.width);
    EXPECT_EQ(0, m.height);
    EXPECT_EQ(nullptr, m.data);
    EXPECT_FALSE(m.owns_data);
    EXPECT_EQ(1, m.flags);
    EXPECT_EQ(0, m.bytes_per_pixel);
    EXPECT_EQ(zpf_y8, m.pixelformat);
}

TEST(ZGeneralPixelMap, ClearLeavesStridePaddingAlone)
{
    std::vector<unsigned char> store;
    // A row holds 2 x 2 pixel bytes and 3 bytes of padding, so bytes 4..6 must still be 0xEE
    // afterwards. In a wrap of a sub-rectangle those bytes are pixels of the parent, and clearing
    // straight through the stride would wipe them.
    ZGeneralPixelMap m = imgtest::make_strided(zpf_y16, grey({{1, 2}, {3, 4}}), store, 3, 0xEE);
    m.clear();
    EXPECT_TRUE(matches(m, grey({{0, 0}, {0, 0}})));
    for (int y = 0; y < 2; ++y)
        for (int i = 4; i < m.bytes_per_row; ++i)
            EXPECT_EQ(0xEE, m.inq_row(y)[i]);
    ZGeneralPixelMap packed = make_map(zpf_bgra8, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}}});
    packed.clear();
    EXPECT_TRUE(matches(packed, Pic{{Px{0, 0, 0, 0}, Px{0, 0, 0, 0}}}));
    ZGeneralPixelMap null_map;
    null_map.clear();
    EXPECT_EQ(nullptr, null_map.data);
}

TEST(ZGeneralPixelMap, QuickReformatReusesALargeEnoughBuffer)
{
    ZGeneralPixelMap m(100, 100, zpf_bgra8);
    m.set_flags(5);
    unsigned char* buf = m.data;
    // The buffer has 100 x 100 x 4 = 40000 bytes and the new layout needs 50 x 50 x 2 = 5000. The
    // query tells beforehand that the buffer will be kept.
    EXPECT_TRUE(m.inq_reformat_quick(50, 50, zpf_y16));
    m.quick_reformat(50, 50, zpf_y16, true);
    EXPECT_EQ(buf, m.data);
    EXPECT_EQ(50, m.width);
    EXPECT_EQ(100, m.bytes_per_row);
    EXPECT_EQ(2, m.bytes_per_pixel);
    EXPECT_EQ(zpf_y16, m.pixelformat);
    // The flags word survives while the buffer is reused. Further down a new buffer brings it back
    // to 1.
    EXPECT_EQ(5, m.flags);
    EXPECT_TRUE(m.owns_data);

    // 200 x 200 x 2 = 80000 bytes exceed the 40000 at hand.
    EXPECT_FALSE(m.inq_reformat_quick(200, 200, zpf_y16));
    m.quick_reformat(200, 200, zpf_y16, false);
    EXPECT_EQ(200, m.width);
    EXPECT_EQ(400, m.bytes_per_row);
    EXPECT_TRUE(m.owns_data);
    EXPECT_EQ(1, m.flags);
    // The new buffer is large enough for all of it (ASan checks).
    std::memset(m.data, 1, 400 * 200);
}

TEST(ZGeneralPixelMap, QuickReformatToTheSamePixelSizeChangesOnlyTheFormat)
{
    std::vector<unsigned char> store;
    ZGeneralPixelMap m =
        imgtest::make_strided(zpf_bgra8, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}}}, store, 4);
    int stride = m.bytes_per_row;
    m.quick_reformat(2, 1, zpf_bgrx8, false);
    EXPECT_EQ(zpf_bgrx8, m.pixelformat);
    // With size and pixel size unchanged the rows stay where they are, 2 x 4 + 4 = 12 bytes apart.
    // Setting a packed stride of 8 would misplace the rows of a taller map.
    EXPECT_EQ(stride, m.bytes_per_row);
    EXPECT_FALSE(m.owns_data);
    EXPECT_TRUE(matches(m, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}}}));
    // Both sizes negative: unchanged.
    m.quick_reformat(-1, -1, zpf_y8, false);
    EXPECT_EQ(zpf_bgrx8, m.pixelformat);
    EXPECT_EQ(2, m.width);
}

TEST(ZGeneralPixelMap, QuickReformatKeepsAWrappedBufferWhenItFits)
{
    std::vector<unsigned char> store(64, 0);
    ZGeneralPixelMap m;
    m.wrap(4, 4, store.data(), 16, zpf_bgra8, false);
    // 8 x 8 one-byte pixels fill the 64 bytes exactly, so the caller's memory is laid out anew in
    // place. At 9 x 8 = 72 bytes it no longer fits, and the map switches to a buffer of its own.
    m.quick_reformat(8, 8, zpf_y8, false);
    EXPECT_EQ(store.data(), m.data);
    EXPECT_FALSE(m.owns_data);
    EXPECT_EQ(8, m.bytes_per_row);
    m.quick_reformat(9, 8, zpf_y8, false);
    EXPECT_NE(store.data(), m.data);
    EXPECT_TRUE(m.owns_data);
}

TEST(ZGeneralPixelMap, OneNegativeSizeInQuickReformatWarnsAndChangesNothing)
{
    // The capture comes first so that it sees the warning. A single negative size warns, while two
    // negative sizes are a request to leave the map as it is.
    imgtest::WarnCapture cap;
    ZGeneralPixelMap m(2, 2, zpf_y8);
    m.quick_reformat(-1, 3, zpf_y16, false);
    EXPECT_EQ(1, cap.count());
    EXPECT_EQ(2, m.width);
    EXPECT_EQ(zpf_y8, m.pixelformat);
}

TEST(ZGeneralPixelMap, RoundOutAreaToAPowerOfTwoGrid)
{
    ZGeneralPixelMap m(20, 28, zpf_y8);
    ZIntRect r = rect(5, 9, 17, 30);
    // The shift 3 means a grid of 8. The lower corner goes down from (5, 9) to (0, 8). The upper
    // one would go up to (24, 32) but is limited to the map's size, (20, 28).
    m.round_out_area(r, 3);
    EXPECT_EQ(rect(0, 8, 20, 28), r);
    ZIntRect neg = rect(-3, -9, 2, 3);
    // On a grid of 4 negative values also round downwards, -3 to -4 and -9 to -12, where a
    // truncating division would move them towards 0. The lower corner is not limited to the map.
    m.round_out_area(neg, 2);
    EXPECT_EQ(rect(-4, -12, 4, 4), neg);
    ZIntRect exact = rect(4, 4, 8, 8);
    m.round_out_area(exact, 2);
    EXPECT_EQ(rect(4, 4, 8, 8), exact);
    ZIntRect null_rect;
    // An empty rectangle is passed over, so it does not grow into a grid cell.
    m.round_out_area(null_rect, 3);
    EXPECT_TRUE(null_rect.empty_flag);
    EXPECT_EQ(0, null_rect.x1);
    ZIntRect same = rect(3, 5, 7, 9);
    // A shift of 0 is a grid of 1, on which each whole number already lies.
    m.round_out_area(same, 0);
    EXPECT_EQ(rect(3, 5, 7, 9), same);
}

// ---- Format queries ---------------------------------------------------------

TEST(ZGeneralPixelMap, FormatTable)
{
    // The tables share the order of k_all_formats. Samples times bytes per sample gives the pixel
    // size except for zpf_rgb16, which packs three samples into 2 bytes, and zpf_bgrx8, which has
    // an unused fourth byte. Buffer sizes must therefore come from the bytes per pixel.
    const int bpp[] = {1, 2, 2, 4, 8, 4, 4, 8, 16, 32};
    const int spp[] = {1, 1, 3, 4, 4, 3, 1, 1, 4, 4};
    const int bps[] = {1, 2, 1, 1, 2, 1, 4, 8, 4, 8};
    const bool rgba[] = {false, false, false, true, true, false, false, false, true, true};
    // True for the two integer grey formats only. The floating-point greys have one sample per
    // pixel as well, but do not count here.
    const bool v[] = {true, true, false, false, false, false, false, false, false, false};
    imgtest::WarnCapture cap;
    for (int i = 0; i < 10; ++i) {
        zpixelformat_t f = k_all_formats[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(bpp[i], ZGeneralPixelMap::inq_bytes_per_pixel(f));
        EXPECT_EQ(spp[i], ZGeneralPixelMap::inq_samples_per_pixel(f));
        EXPECT_EQ(bps[i], ZGeneralPixelMap::inq_bytes_per_sample(f));
        EXPECT_EQ(rgba[i], ZGeneralPixelMap::inq_pixelformat_rgba(f));
        EXPECT_EQ(v[i], ZGeneralPixelMap::inq_pixelformat_v(f));
        ZGeneralPixelMap m(2, 1, f);
        EXPECT_EQ(bpp[i], m.bytes_per_pixel);
        EXPECT_EQ(2 * bpp[i], m.bytes_per_row);
        EXPECT_EQ(spp[i], m.inq_samples_per_pixel());
        EXPECT_EQ(bps[i], m.inq_bytes_per_sample());
        EXPECT_EQ(rgba[i], m.inq_pixelformat_rgba());
        EXPECT_EQ(v[i], m.inq_pixelformat_v());
    }
    EXPECT_EQ(0, cap.count());
}

TEST(ZGeneralPixelMap, FormatChoiceHelpers)
{
    EXPECT_EQ(zpf_bgra16, ZGeneralPixelMap::rgba_pixelformat(2));
    EXPECT_EQ(zpf_bgra8, ZGeneralPixelMap::rgba_pixelformat(1));
    // Only 2 selects the 16-bit format. Sample sizes of floating-point formats, such as 4 and 8,
    // fall back to the 8-bit one.
    EXPECT_EQ(zpf_bgra8, ZGeneralPixelMap::rgba_pixelformat(4));
    EXPECT_EQ(zpf_y16, ZGeneralPixelMap::y_pixelformat(2));
    EXPECT_EQ(zpf_y8, ZGeneralPixelMap::y_pixelformat(8));
    // Only the grey and colour-with-alpha integer formats have a partner of the other depth. The
    // others come back unchanged, so a caller cannot rely on getting the depth named.
    const zpixelformat_t to8[] = {zpf_y8, zpf_y8, zpf_rgb16, zpf_bgra8, zpf_bgra8,
                                  zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad};
    const zpixelformat_t to16[] = {zpf_y16, zpf_y16, zpf_rgb16, zpf_bgra16, zpf_bgra16,
                                   zpf_bgrx8, zpf_yf, zpf_yd, zpf_bgraf, zpf_bgrad};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(to8[i], ZGeneralPixelMap::convert_to_8bps_type(k_all_formats[i])) << i;
        EXPECT_EQ(to16[i], ZGeneralPixelMap::convert_to_16bps_type(k_all_formats[i])) << i;
    }
}

TEST(ZGeneralPixelMap, IllegalFormatIsReported)
{
    const zpixelformat_t bad = zpixelformat_t(12);
    {
        imgtest::WarnCapture cap;
        EXPECT_EQ(0, ZGeneralPixelMap::inq_bytes_per_pixel(bad));
        ASSERT_EQ(1, cap.count());
        EXPECT_TRUE(cap.has("Illegal pixel type", "ZGeneralPixelMap", 5631));
    }
    {
        imgtest::WarnCapture cap;
        EXPECT_EQ(0, ZGeneralPixelMap::inq_samples_per_pixel(zpixelformat_t(-1)));
        ASSERT_EQ(1, cap.count());
        EXPECT_TRUE(cap.has("Illegal pixel type", "ZGeneralPixelMap", 5584));
    }
    {
        imgtest::WarnCapture cap;
        // This query answers 1 without a warning, unlike the two before it, so it cannot be used
        // to detect an illegal format.
        EXPECT_EQ(1, ZGeneralPixelMap::inq_bytes_per_sample(bad));
        EXPECT_EQ(0, cap.count());
    }
    {
        imgtest::WarnCapture cap;
        // Construction goes on after the warning. The map keeps its size and the illegal format,
        // but with 0 bytes per pixel it has no pixel bytes to write.
        ZGeneralPixelMap m(5, 3, bad);
        EXPECT_EQ(1, cap.count());
        EXPECT_TRUE(cap.has("Illegal pixel type", "ZGeneralPixelMap", 5631));
        EXPECT_EQ(bad, m.pixelformat);
        EXPECT_EQ(0, m.bytes_per_pixel);
        EXPECT_EQ(0, m.bytes_per_row);
        EXPECT_TRUE(m.owns_data);
        m.clear();  // nothing to clear, nothing touched
        ZGeneralPixelMap w;
        w.wrap(2, 2, nullptr, 0, bad, false);
        // The count adds up over the block: the constructor, the wrap, the reformat query and the
        // reformat warn once each, and clear() adds nothing.
        EXPECT_EQ(2, cap.count());
        EXPECT_TRUE(m.inq_reformat_quick(0, 0, bad));
        EXPECT_EQ(3, cap.count());
        ZGeneralPixelMap q(2, 2, zpf_y8);
        q.quick_reformat(1, 1, bad, false);
        EXPECT_EQ(4, cap.count());
        EXPECT_EQ(bad, q.pixelformat);
        EXPECT_EQ(0, q.bytes_per_pixel);
    }
}

TEST(ZGeneralPixelMap, NegativeSizeIsTakenAsZero)
{
    imgtest::WarnCapture cap;
    // Only the negative side becomes 0 and the height stays 4. Code that loops over the rows still
    // runs, over rows of 0 bytes.
    ZGeneralPixelMap m(-3, 4, zpf_bgra8);
    EXPECT_EQ(1, cap.count());
    EXPECT_EQ(0, m.width);
    EXPECT_EQ(4, m.height);
    EXPECT_EQ(0, m.bytes_per_row);
    m.clear();
}

TEST(ZGeneralPixelMap, Rgb16WordLayoutIs565)
{
    EXPECT_EQ(0xF800, zrgb16_pack(255, 0, 0));
    EXPECT_EQ(0x07E0, zrgb16_pack(0, 255, 0));
    EXPECT_EQ(0x001F, zrgb16_pack(0, 0, 255));
    EXPECT_EQ(0xFFFF, zrgb16_pack(255, 255, 255));
    // Red and blue keep 5 bits and green keeps 6. Unpacking refills the low bits from the high
    // ones: green 0x42 >> 2 = 16 comes back as 64 + 1 = 0x41, while red 0x84 >> 3 = 16 comes back
    // as 128 + 4 = 0x84. The refill is what lets full scale return as 255 and not 248.
    uint16_t w = zrgb16_pack(0x84, 0x42, 0x21);
    EXPECT_EQ(0x84u, zrgb16_red(w));
    EXPECT_EQ(0x41u, zrgb16_green(w));
    EXPECT_EQ(0x21u, zrgb16_blue(w));
    EXPECT_EQ(255u, zrgb16_red(0xFFFF));
    EXPECT_EQ(255u, zrgb16_green(0xFFFF));
    EXPECT_EQ(0u, zrgb16_blue(0xFFE0));
    // One pixel is one such word.
    EXPECT_EQ(int(sizeof(uint16_t)), ZGeneralPixelMap::inq_bytes_per_pixel(zpf_rgb16));
}

TEST(ZGeneralPixelMap, FloatGreyFormatsHoldIeeeSamples)
{
    EXPECT_EQ(int(sizeof(zpf_yf_sample_t)), ZGeneralPixelMap::inq_bytes_per_pixel(zpf_yf));
    EXPECT_EQ(int(sizeof(zpf_yd_sample_t)), ZGeneralPixelMap::inq_bytes_per_pixel(zpf_yd));
    ZGeneralPixelMap f(2, 2, zpf_yf);
    // 0.25 and -1.5 have exact binary forms, so comparing for equality is sound here.
    f.inq_row_as<zpf_yf_sample_t>(1)[1] = 0.25f;
    ZGeneralPixelMap c(f);
    EXPECT_EQ(0.25f, c.inq_row_as<zpf_yf_sample_t>(1)[1]);
    ZGeneralPixelMap d(1, 1, zpf_yd);
    d.inq_row_as<zpf_yd_sample_t>(0)[0] = -1.5;
    ZGeneralPixelMap e(1, 1, zpf_yd);
    // A negative sample comes through unchanged, so copying does not clamp to a range of 0 to 1.
    e.copy(&d);
    EXPECT_EQ(-1.5, e.inq_row_as<zpf_yd_sample_t>(0)[0]);
}
