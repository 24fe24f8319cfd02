// The vision file's records and containers and the zlib image block: their
// bytes, cut-short and damaged files, counts the file cannot hold; the
// block checked against Python's zlib both ways.
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "fuzz/fuzz_vision_file_records.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;
using visiontest::Messages;

namespace {

// Gives each test a scratch directory of its own, since gtest builds a new fixture per test. The
// two helpers use different file names, so the bytes from written can go straight into read_back
// within one expression; a second call of either replaces its earlier file.
class VFileRecordsTest : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // The bytes one write call leaves in a new file.
    QByteArray written(const std::function<bool(VFile*)>& w)
    {
        const std::string p = path("out.bin");
        {
            // The inner block destroys the VFile before the bytes are fetched; with the file still
            // open, buffered data might be absent from them.
            VFile f(VString(p), VFile::WRITE);
            EXPECT_TRUE(w(&f));
        }
        return visiontest::file_bytes(p);
    }

    // Reads the bytes as a file with r; its result.
    bool read_back(const QByteArray& bytes, const std::function<bool(VFile*)>& r)
    {
        // The reader's own result is returned and not checked here, because many tests expect
        // false. Only a failure to prepare the input file is reported on the spot.
        const std::string p = path("in.bin");
        EXPECT_TRUE(visiontest::put_file_bytes(p, bytes));
        VFile f(VString(p), VFile::READ);
        return r(&f);
    }

    QTemporaryDir dir;
};

// Copies the doubles as the machine holds them, so the expected bytes are little-endian only on a
// little-endian machine.
QByteArray le_doubles(std::initializer_list<double> values)
{
    QByteArray b;
    for (double v : values)
        b.append(reinterpret_cast<const char*>(&v), 8);
    return b;
}

QByteArray le_int(int v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// The length counts bytes and no terminator follows: "ab" becomes the int 2 and two characters, 6
// bytes in all.
QByteArray le_string(const char* s)
{
    return le_int(static_cast<int>(std::strlen(s))) + QByteArray(s);
}

TEST_F(VFileRecordsTest, PointAndRectangleRecords)
{
    // A point takes 20 bytes: x, y and a 4-byte flag that tells whether the point is set.
    EXPECT_EQ(written([](VFile* f) { return f->write(VPoint2D(1.5, -2)); }),
              le_doubles({1.5, -2}) + visiontest::bytes({1, 0, 0, 0}));
    EXPECT_EQ(written([](VFile* f) { return f->write(VPoint2D(1.5, -2, false)); }),
              le_doubles({1.5, -2}) + QByteArray(4, '\0'));
    // A rectangle is five doubles, 40 bytes, with no flag for its centre; reading one therefore
    // has to mark the centre as set, which is checked below.
    const QByteArray rect = written([](VFile* f) { return f->write(VRect(VPoint2D(10, 20), 4, 3, 0.5)); });
    EXPECT_EQ(rect, le_doubles({10, 20, 4, 3, 0.5}));
    VRect r;
    ASSERT_TRUE(read_back(rect, [&](VFile* f) { return f->read(&r); }));
    EXPECT_EQ(r, VRect(VPoint2D(10, 20), 4, 3, 0.5));
    EXPECT_TRUE(r.center.inq_is_set());
    // A negative width in the file is read as 0 and the read still succeeds.
    ASSERT_TRUE(read_back(le_doubles({1, 2, -4, 3, 0}), [&](VFile* f) { return f->read(&r); }));
    EXPECT_EQ(r.width, 0.0);
    // Cut short: the point stays as it was.
    VPoint2D p(7, 8);
    Messages quiet;
    // The 16 bytes hold both coordinates but not the flag. The reader must not store the
    // coordinates before the whole record is in.
    EXPECT_FALSE(read_back(le_doubles({1.5, -2}), [&](VFile* f) { return f->read(&p); }));
    EXPECT_EQ(p, VPoint2D(7, 8));
}

TEST_F(VFileRecordsTest, ContainersOfScalarsAndStrings)
{
    EXPECT_EQ(written([](VFile* f) { return f->write(std::vector<double>()); }), QByteArray(4, '\0'));
    std::vector<double> d = {1, 2, 3};
    // A count of zero is a valid record, and reading it clears the three old values.
    EXPECT_TRUE(read_back(QByteArray(4, '\0'), [&](VFile* f) { return f->read(&d); }));
    EXPECT_TRUE(d.empty());

    const std::vector<int> ints = {5, -6, 7};
    const QByteArray ib = written([&](VFile* f) { return f->write(ints); });
    EXPECT_EQ(ib, le_int(3) + le_int(5) + le_int(-6) + le_int(7));
    std::vector<int> ri;
    EXPECT_TRUE(read_back(ib, [&](VFile* f) { return f->read(&ri); }));
    EXPECT_EQ(ri, ints);

    const std::list<double> l = {0.25, -8};
    std::list<double> rl;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(l); }), [&](VFile* f) { return f->read(&rl); }));
    EXPECT_EQ(rl, l);
    // 4000000000 lies above the largest signed int, so the test covers the upper half of the
    // unsigned range.
    const std::vector<unsigned int> u = {4000000000u, 1};
    std::vector<unsigned int> ru;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(u); }), [&](VFile* f) { return f->read(&ru); }));
    EXPECT_EQ(ru, u);

    // Three strings, the second cut off by the end of the file.
    const QByteArray strings = le_int(3) + le_string("ab") + le_int(10) + QByteArray("xyz");
    // The old entry must vanish: scalar and string vectors are replaced by a read, not extended.
    std::vector<VString> s = {VString("old")};
    {
        Messages quiet;
        EXPECT_FALSE(read_back(strings, [&](VFile* f) { return f->read(&s); }));
    }
    // A failed read still leaves as many entries as were announced. The second string promises 10
    // bytes where 3 are left, so it and the third stay empty, while the first keeps its text.
    // Callers have to look at the result, not at the size.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], VString("ab"));
    EXPECT_EQ(s[1], VString(""));
    EXPECT_EQ(s[2], VString(""));

    VStringVector sv;
    sv.push_back(VString("one"));
    sv.push_back(VString("two"));
    // The same layout as a plain vector of strings: a count, then each string with its length.
    const QByteArray svb = written([&](VFile* f) { return f->write(sv); });
    EXPECT_EQ(svb, le_int(2) + le_string("one") + le_string("two"));
    VStringVector rsv;
    EXPECT_TRUE(read_back(svb, [&](VFile* f) { return f->read(&rsv); }));
    EXPECT_EQ(rsv.inq_no_strings(), 2u);
    EXPECT_EQ(rsv[1], VString("two"));
}

// Counts that the bytes after them cannot hold are refused before anything
// is grown; within the bound, a failed element leaves defaults behind it.
TEST_F(VFileRecordsTest, CountsAreCheckedAgainstTheBytesLeft)
{
    Messages quiet;
    // Starts with one value, so that an empty vector after the first refusal shows that the old
    // content was dropped.
    std::vector<double> d = {9};
    EXPECT_FALSE(read_back(le_int(-1), [&](VFile* f) { return f->read(&d); }));
    EXPECT_TRUE(d.empty());
    // Room for this count would take about 16 GB, while 8 bytes follow it; hence the check before
    // any growth.
    EXPECT_FALSE(read_back(le_int(0x7fffffff) + le_doubles({1}), [&](VFile* f) { return f->read(&d); }));
    EXPECT_TRUE(d.empty());
    // Two doubles announced, 12 bytes held: refused (12 / 8 < 2).
    EXPECT_FALSE(read_back(le_int(2) + le_doubles({1}) + QByteArray(4, 'x'), [&](VFile* f) { return f->read(&d); }));
    EXPECT_TRUE(d.empty());
    std::vector<VRect> rects;
    // Two rectangles need 80 bytes and only 56 follow.
    EXPECT_FALSE(read_back(le_int(2) + le_doubles({1, 2, 3, 4, 5, 6, 7}), [&](VFile* f) { return f->read(&rects); }));
    EXPECT_TRUE(rects.empty());
    std::vector<VImage> images;
    // Even at one byte per image, 1000 images could not come from 100 bytes.
    EXPECT_FALSE(read_back(le_int(1000) + QByteArray(100, '\0'), [&](VFile* f) { return f->read(&images); }));
    EXPECT_TRUE(images.empty());
    // Within the bound: three images announced, the second one damaged; the
    // third is appended empty without being read.
    const VImage one = visiontest::pattern_image(2, 2, 1);
    QByteArray three = le_int(3) + written([&](VFile* f) { return one.write(f); });
    // The second header announces 1000 by 1000 by 1000 pixels with almost nothing behind it. The
    // count of three passes the first check, so this failure arises inside an element and not at
    // the count.
    three += le_int(1000) + le_int(1000) + le_int(1000) + le_int(0) + QByteArray(16, '\0');
    // Holds an image beforehand, so that a size of three and not four shows replacement.
    images = {one};
    EXPECT_FALSE(read_back(three, [&](VFile* f) { return f->read(&images); }));
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0], one);
    EXPECT_TRUE(images[1].inq_is_empty());
    EXPECT_TRUE(images[2].inq_is_empty());
}

TEST_F(VFileRecordsTest, MapsGoInKeyOrderAndKeepWhatTheyHeld)
{
    const std::map<VString, double> m = {{VString("b"), 2.0}, {VString("a"), 1.0}};
    const QByteArray mb = written([&](VFile* f) { return f->write(m); });
    // std::map iterates in key order, so "a" comes first in the file although "b" was listed
    // first. The bytes do not depend on the order of insertion.
    EXPECT_EQ(mb, le_int(2) + le_string("a") + le_doubles({1}) + le_string("b") + le_doubles({2}));
    std::map<VString, double> held = {{VString("a"), 5.0}, {VString("z"), 9.0}};
    EXPECT_TRUE(read_back(mb, [&](VFile* f) { return f->read(&held); }));
    EXPECT_EQ(held.size(), 3u);
    // A key already held keeps its value: "a" stays 5 although the file says 1. "b" is added and
    // "z" is untouched, which makes three entries. Maps thus merge, unlike the vectors above.
    EXPECT_EQ(held[VString("a")], 5.0);
    EXPECT_EQ(held[VString("b")], 2.0);

    std::map<VString, unsigned int> mu = {{VString("k"), 7u}};
    std::map<VString, unsigned int> ru;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(mu); }), [&](VFile* f) { return f->read(&ru); }));
    EXPECT_EQ(ru, mu);

    VArray a(2, 3);
    a.inq_data_ptr()[4] = 1.5;
    std::map<VString, VArray> ma = {{VString("w"), a}};
    std::map<VString, VArray> ra;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(ma); }), [&](VFile* f) { return f->read(&ra); }));
    ASSERT_EQ(ra.size(), 1u);
    EXPECT_EQ(ra[VString("w")].inq_data_ptr()[4], 1.5);
}

TEST_F(VFileRecordsTest, ContainersOfObjectsRoundTrip)
{
    const std::vector<VRect> rects = {VRect(VPoint2D(1, 2), 3, 4, 0.1), VRect(5, 6)};
    const QByteArray rb = written([&](VFile* f) { return f->write(rects); });
    // The count and two records of 40 bytes.
    EXPECT_EQ(rb.size(), 4 + 80);
    std::vector<VRect> rr;
    EXPECT_TRUE(read_back(rb, [&](VFile* f) { return f->read(&rr); }));
    EXPECT_EQ(rr, rects);

    // The empty vector in the middle must come back as an element of its own, or the later ones
    // would move up.
    const std::vector<std::vector<VPoint2D>> nested = {{VPoint2D(1, 1)}, {}, {VPoint2D(2, 3), VPoint2D(4, 5, false)}};
    const QByteArray nb = written([&](VFile* f) { return f->write(nested); });
    // The outer count, then one count per inner vector: one point of 20 bytes, none, and two
    // points of 40 bytes.
    EXPECT_EQ(nb.size(), 4 + 4 + 20 + 4 + 4 + 40);
    std::vector<std::vector<VPoint2D>> rn;
    EXPECT_TRUE(read_back(nb, [&](VFile* f) { return f->read(&rn); }));
    EXPECT_EQ(rn, nested);

    VArray a(2, 2);
    a.inq_data_ptr()[3] = -1.25;
    VArrayInt ai(1, 3);
    const std::vector<std::vector<VArray>> va = {{a, VArray(1, 1)}, {}};
    std::vector<std::vector<VArray>> rva;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(va); }), [&](VFile* f) { return f->read(&rva); }));
    ASSERT_EQ(rva.size(), 2u);
    ASSERT_EQ(rva[0].size(), 2u);
    EXPECT_EQ(rva[0][0].inq_data_ptr()[3], -1.25);
    std::vector<VArrayInt> rai;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(std::vector<VArrayInt>{ai}); }),
                          [&](VFile* f) { return f->read(&rai); }));
    EXPECT_EQ(rai.size(), 1u);

    // An empty image is a valid element and must still count towards the size after the read.
    const std::vector<VImage> images = {visiontest::pattern_image(3, 4, 3), VImage()};
    std::vector<VImage> ri;
    EXPECT_TRUE(
        read_back(written([&](VFile* f) { return f->write(images); }), [&](VFile* f) { return f->read(&ri); }));
    ASSERT_EQ(ri.size(), 2u);
    EXPECT_EQ(ri[0], images[0]);

    // -1.25 has an exact float form, so plain equality holds even after the loss of precision in
    // the file. A value such as 0.1 would need a tolerance.
    std::vector<VArray> floats = {a};
    std::vector<VArray> rf;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write_as_float(floats); }),
                          [&](VFile* f) { return f->read_as_float(&rf); }));
    ASSERT_EQ(rf.size(), 1u);
    EXPECT_EQ(rf[0].inq_data_ptr()[3], -1.25);

    const VCharCompressedArray mask(visiontest::pattern_image(8, 8, 1), VRect(VPoint2D(4, 4), 4, 4, 0));
    VCharCompressedArray rm;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(mask); }), [&](VFile* f) { return f->read(&rm); }));
    EXPECT_EQ(rm, mask);
}

TEST_F(VFileRecordsTest, PointVectorsContoursAndSegments)
{
    const VContour c(VPoint2D(1, 2), VPoint2D(3, 4), VPoint2D(5, 6, false), true);
    const QByteArray cb = written([&](VFile* f) { return f->write(c); });
    // Each point carries its own flag, 0 for the unset third one, and a last int tells whether the
    // contour is closed.
    EXPECT_EQ(cb, le_int(3) + le_doubles({1, 2}) + le_int(1) + le_doubles({3, 4}) + le_int(1) + le_doubles({5, 6}) +
                      le_int(0) + le_int(1));
    VContour rc;
    EXPECT_TRUE(read_back(cb, [&](VFile* f) { return f->read(&rc); }));
    EXPECT_EQ(rc.inq_no_points(), 3u);
    EXPECT_TRUE(rc.inq_closed());
    EXPECT_FALSE(rc.inq_points()[2].inq_is_set());
    {
        Messages quiet;
        VContour cut;
        // Two bytes less cut into the closed flag alone. All three points are complete, yet the
        // read must be false.
        EXPECT_FALSE(read_back(cb.left(cb.size() - 2), [&](VFile* f) { return f->read(&cut); }));
    }

    // Contour lists and vectors of point vectors add to what they hold.
    VContourVec list;
    list.push_back(c);
    VContourVec held;
    held.push_back(VContour(VPoint2D(0, 0), VPoint2D(1, 1), false));
    const QByteArray lb = written([&](VFile* f) { return f->write(list); });
    EXPECT_EQ(lb, le_int(1) + cb);
    EXPECT_TRUE(read_back(lb, [&](VFile* f) { return f->read(&held); }));
    // One contour held and one read: new ones go behind the old, so a caller who wants only the
    // file's contents must start with an empty list.
    EXPECT_EQ(held.inq_size(), 2u);
    EXPECT_EQ(held[1].inq_no_points(), 3u);

    const std::vector<VPoint2DVec> two = {VPoint2DVec(std::vector<VPoint2D>{VPoint2D(1, 1)}), VPoint2DVec()};
    std::vector<VPoint2DVec> one = {VPoint2DVec(std::vector<VPoint2D>{VPoint2D(9, 9), VPoint2D(8, 8)})};
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(two); }), [&](VFile* f) { return f->read(&one); }));
    // The vector held before stays in front, so 1 + 2 = 3, and the empty one from the file counts
    // too.
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].inq_no_points(), 2u);
    EXPECT_EQ(one[1].inq_no_points(), 1u);
    std::vector<VContourVec> lists = {held};
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(std::vector<VContourVec>{list, list}); }),
                          [&](VFile* f) { return f->read(&lists); }));
    EXPECT_EQ(lists.size(), 3u);

    const VLineSegment2D s(VPoint2D(1, 2), VPoint2D(3, 4));
    const QByteArray sb = written([&](VFile* f) { return f->write(s); });
    // Two point records one after the other, 40 bytes, with no header of their own.
    EXPECT_EQ(sb, le_doubles({1, 2}) + le_int(1) + le_doubles({3, 4}) + le_int(1));
    VLineSegment2D rs;
    EXPECT_TRUE(read_back(sb, [&](VFile* f) { return f->read(&rs); }));
    EXPECT_EQ(rs.point_2, VPoint2D(3, 4));
    VLineSegment2DVec sv;
    sv.add(s);
    sv.add(VLineSegment2D(VPoint2D(5, 6), VPoint2D(7, 8)));
    VLineSegment2DVec rsv;
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(sv); }), [&](VFile* f) { return f->read(&rsv); }));
    ASSERT_EQ(rsv.inq_vec().size(), 2u);
    EXPECT_EQ(rsv[1].point_1, VPoint2D(5, 6));
    std::vector<std::vector<VLineSegment2D>> nested;
    // The second inner vector is empty and has to survive, as with the nested points.
    EXPECT_TRUE(read_back(written([&](VFile* f) { return f->write(std::vector<std::vector<VLineSegment2D>>{sv.inq_vec(), {}}); }),
                          [&](VFile* f) { return f->read(&nested); }));
    EXPECT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0].size(), 2u);
    // A contour list whose count the file cannot hold is refused.
    Messages quiet;
    VContourVec big;
    // The list was empty before and stays so: 1000 contours cannot come from 40 bytes.
    EXPECT_FALSE(read_back(le_int(1000) + QByteArray(40, '\0'), [&](VFile* f) { return f->read(&big); }));
    EXPECT_EQ(big.inq_size(), 0u);
}

TEST_F(VFileRecordsTest, ZlibBlockBytes)
{
    const QByteArray empty = written([](VFile* f) { return f->write_compressed(VImage()); });
    // Rows, columns and layers are zero, then comes the length of the stream, 8. Even an empty
    // image is followed by a complete zlib stream, not by a length of zero.
    EXPECT_EQ(empty, QByteArray(12, '\0') + le_int(8) + visiontest::bytes({0x78, 0xda, 3, 0, 0, 0, 0, 1}));
    // Given a size first, so that the empty result must come from the read.
    VImage back(2, 2, 1);
    EXPECT_TRUE(read_back(empty, [&](VFile* f) { return f->read_compressed(&back); }));
    EXPECT_TRUE(back.inq_is_empty());

    const VImage six = visiontest::image_of(2, 3, 1, {1, 2, 3, 4, 5, 6});
    const QByteArray block = written([&](VFile* f) { return f->write_compressed(six); });
    EXPECT_EQ(block.left(12), le_int(2) + le_int(3) + le_int(1));
    // The header is four ints, 16 bytes, and the last of them is the length of the zlib stream;
    // nothing may follow that stream.
    EXPECT_EQ(block.size(), 16 + *reinterpret_cast<const int*>(block.constData() + 12));
    EXPECT_EQ(static_cast<unsigned char>(block[16]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(block[17]), 0xda);
    EXPECT_TRUE(read_back(block, [&](VFile* f) { return f->read_compressed(&back); }));
    EXPECT_EQ(back, six);
}

// Damaged blocks are false: cut short, a stream that inflates short or too
// long, and sizes the data cannot hold (refused before allocating).
TEST_F(VFileRecordsTest, DamagedZlibBlocksReadFalse)
{
    const VImage pic = visiontest::pattern_image(40, 50, 3);
    const QByteArray block = written([&](VFile* f) { return f->write_compressed(pic); });
    // Changes only rows, columns and layers. The stream and its length stay valid, so a failure
    // can come only from dimensions that do not fit the data.
    auto with_header = [&](int r, int c, int l) {
        QByteArray b = block;
        b.replace(0, 12, le_int(r) + le_int(c) + le_int(l));
        return b;
    };
    QByteArray flipped = block;
    // Index 40 lies past the 16-byte header, 24 bytes into the stream. XOR with a non-zero value
    // is sure to change the byte.
    flipped[40] = static_cast<char>(flipped[40] ^ 0x5a);
    Messages quiet;
    VImage out;
    // Cut short inside the data: dimensions right, false.
    EXPECT_FALSE(read_back(block.left(block.size() - 10), [&](VFile* f) { return f->read_compressed(&out); }));
    // The image takes its dimensions before the data is inflated, so after this failure it has the
    // right size but not valid contents. Only the return value tells.
    EXPECT_EQ(out.inq_no_rows(), 40u);
    EXPECT_EQ(out.inq_no_layers(), 3u);
    EXPECT_FALSE(read_back(flipped, [&](VFile* f) { return f->read_compressed(&out); }));
    // The stream holds more, or fewer, bytes than the header says.
    EXPECT_FALSE(read_back(with_header(40, 50, 2), [&](VFile* f) { return f->read_compressed(&out); }));
    // The stream inflates to 40 * 50 * 3 = 6000 bytes. Two layers would ask for 4000 and four for
    // 8000, and both must fail: neither a surplus nor a gap is accepted.
    EXPECT_FALSE(read_back(with_header(40, 50, 4), [&](VFile* f) { return f->read_compressed(&out); }));
    // Sizes no n-byte stream can inflate to, or no image can hold: the image
    // is left alone.
    VImage kept = visiontest::pattern_image(2, 2, 1);
    // The product of the dimensions needs more than 32 bits: 65536 * 65536 * 3 is 3 * 2^32, which
    // would wrap to 0 and look like an empty image. 60000 * 60000 is 3.6 billion, beyond a signed
    // int.
    for (const QByteArray& b : {with_header(60000, 60000, 1), with_header(-1, -1, -1), with_header(65536, 65536, 3)}) {
        EXPECT_FALSE(read_back(b, [&](VFile* f) { return f->read_compressed(&kept); }));
        EXPECT_EQ(kept, visiontest::pattern_image(2, 2, 1));
    }
    // 14 bytes hold the dimensions but only half of the stream length. The header is incomplete,
    // so unlike the cut inside the data this one must not touch the image.
    EXPECT_FALSE(read_back(block.left(14), [&](VFile* f) { return f->read_compressed(&kept); }));
    EXPECT_EQ(kept, visiontest::pattern_image(2, 2, 1));
}

TEST_F(VFileRecordsTest, ZlibBlocksAgreeWithPython)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    const VImage pic = visiontest::pattern_image(31, 17, 3, 5);
    const std::string ours = path("ours.bin"), theirs = path("theirs.bin");
    {
        // The block closes the file before Python opens it.
        VFile f(VString(ours), VFile::WRITE);
        ASSERT_TRUE(f.write_compressed(pic));
    }
    // Python inflates our block to the image bytes and writes its own
    // level-9 block of them.
    const char* script =
        "import struct, sys, zlib\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "r, c, l, n = struct.unpack('<IIII', b[:16])\n"
        "px = zlib.decompress(b[16:16 + n])\n"
        "assert len(px) == r * c * l, len(px)\n"
        "z = zlib.compress(px, 9)\n"
        "open(sys.argv[2], 'wb').write(struct.pack('<IIII', r, c, l, len(z)) + z)\n"
        "print(sum(px))\n";
    const visiontest::ProcessResult res =
        visiontest::run_process(python, {"-c", script, QString::fromStdString(ours), QString::fromStdString(theirs)});
    // A failed assert or an inflate error in the script ends Python with a non-zero code, and its
    // error text is shown.
    ASSERT_EQ(res.code, 0) << res.err;
    unsigned long long sum = 0;
    for (unsigned int i = 0; i < pic.inq_no_elements(); ++i)
        sum += pic.inq(i);
    // The sum alone would miss swapped pixels. Python packs the same bytes again, however, so the
    // comparison of the image read back covers their order as well.
    EXPECT_EQ(std::stoull(res.out), sum);
    // Shows that the reader also takes a stream that its own writer did not make.
    VFile f(VString(theirs), VFile::READ);
    VImage back;
    ASSERT_TRUE(f.read_compressed(&back));
    EXPECT_EQ(back, pic);
}

// The seeds of the records fuzz harness and its findings.
TEST(VFileRecordsCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    const std::string root = kytest::source_dir();
    std::vector<std::string> files = kytest::files_in(root + "/fuzz/corpus/fuzz_vision_file_records");
    // Seeds must be there, or the test would pass without doing anything. The findings may be
    // none, so their number is not checked.
    EXPECT_FALSE(files.empty());
    for (const std::string& f : kytest::files_in(root + "/fuzz/findings/fuzz_vision_file_records"))
        files.push_back(f);
    QTemporaryDir dir;
    Messages quiet;
    for (const std::string& f : files) {
        const QByteArray bytes = visiontest::file_bytes(f);
        // Damaged inputs may well read as false, so no result is expected here; the test holds if
        // the harness returns for each file. All inputs share one scratch path in the temporary
        // directory.
        fuzz_vision_file_records_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     static_cast<size_t>(bytes.size()), dir.path().toStdString() + "/replay.bin");
    }
}

}  // namespace
