// The hand and foot record: slots and their addressing, records of another
// size, limbs traced from masks against OpenCV's outer contours, and the
// stream (golden bytes from Python's struct), vision-file and XML forms with
// the input they refuse.
#include "BodySculpting/Model/HandsFeet.h"

#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <QByteArray>
#include <QList>

#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// The warning text is matched in full, trailing newline included, so it has to change together
// with the constructor's message.
const char* const wrong_count = "HandsFeet::HandFeet wrong number of contours passed in constructor, will lead to errors\n";

VContour square(double x, double y, double side)
{
    // Corners run from (x, y) along x first, then y: square(10, 20, 5) gives (10, 20), (15, 20),
    // (15, 25), (10, 25). The sq function in golden_script lists them in the same order, and the
    // byte comparison depends on that.
    return VContour(VPoint2D(x, y), VPoint2D(x + side, y), VPoint2D(x + side, y + side), VPoint2D(x, y + side), true);
}

VContourVec four_contours()
{
    // The coordinates, 90.5 and 99.25 among them, are exact as floats, so the float-based stream
    // can return them unchanged. The last contour is open and its second point is unset, which
    // makes the round trips carry both flags as well as positions.
    VContourVec c;
    c.push_back(square(10, 20, 5));
    c.push_back(square(50, 20, 6));
    c.push_back(VContour(VPoint2D(12, 90.5), VPoint2D(18, 91), VPoint2D(15, 99.25), true));
    c.push_back(VContour(VPoint2D(52, 90), VPoint2D(58, 91, false), false));
    return c;
}

bool same(const VContourVec& a, const VContourVec& b)
{
    // Sizes are compared before any element is read, so the loops below index both sides within
    // range. Coordinates are compared exactly, without tolerance, because the round trips use this
    // to tell lossless forms from rounded ones.
    if (a.inq_size() != b.inq_size())
        return false;
    for (unsigned int i = 0; i < a.inq_size(); ++i) {
        if (a[i].closed != b[i].closed || a[i].inq_no_points() != b[i].inq_no_points())
            return false;
        for (unsigned int k = 0; k < a[i].inq_no_points(); ++k) {
            const VPoint2D p = a[i].inq_point(k), q = b[i].inq_point(k);
            if (p.x != q.x || p.y != q.y || p.set_flag != q.set_flag)
                return false;
        }
    }
    return true;
}

bool same(const HandsFeet& a, const HandsFeet& b)
{
    // The slot count is part of the comparison: a record of three slots differs from one of four
    // even if the fourth is empty, although inq_limb(3) gives an empty list for both.
    if (a.inq_initialised() != b.inq_initialised() || a.inq_no_slots() != b.inq_no_slots())
        return false;
    for (unsigned int i = 0; i < a.inq_no_slots(); ++i)
        if (!same(a.inq_limb(i), b.inq_limb(i)))
            return false;
    return true;
}

QByteArray stream_bytes(const HandsFeet& h)
{
    ZData data;
    ZWMemory out(&data);
    h.write_to_stream(out);
    // QByteArray copies the bytes here, so the result stays valid after the local data is
    // destroyed.
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

bool read_stream(const QByteArray& bytes, HandsFeet* target, bool* good = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    const bool ok = target->read_from_stream(in);
    // The stream's own state is handed out beside the return value, since a failed read has to
    // show in both. Callers that need just the result leave good null.
    if (good)
        *good = in.is_good();
    return ok;
}

QByteArray file_bytes_of(const HandsFeet& h, const std::string& path)
{
    {
        // The inner block destroys f before the path is read back, so the bytes are taken after
        // the writer is finished with the file.
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(h.write_binary(f));
    }
    return visiontest::file_bytes(path);
}

bool read_file(const QByteArray& bytes, const std::string& path, HandsFeet* target)
{
    // A non-fatal check, because GoogleTest's ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_TRUE(visiontest::put_file_bytes(path, bytes));
    VFile f(VString(path.c_str()), VFile::READ);
    return target->read_binary(f);
}

// A record of three slots (the first two squares and an empty open contour
// in the third), initialised, packed from the stream layout.
const char* const golden_script = R"(
import struct
def contour(closed, pts):
    return struct.pack('>?i', closed, len(pts)) + b''.join(struct.pack('>ff?', x, y, s) for x, y, s in pts)
def sq(x, y, s): return [(x, y, True), (x + s, y, True), (x + s, y + s, True), (x, y + s, True)]
slots = [[contour(True, sq(10, 20, 5))], [contour(True, sq(50, 20, 6))], [contour(False, [])]]
b = struct.pack('>?i', True, len(slots))
for s in slots:
    b += struct.pack('>i', len(s)) + b''.join(s)
print(b.hex())
)";

// Mask drawing: filled axis-aligned boxes (inclusive pixel bounds) on a
// zero image, with an optional hole.
VImage mask_image(unsigned int rows, unsigned int cols, const std::vector<cv::Rect>& boxes,
                  const std::vector<cv::Rect>& holes = {})
{
    cv::Mat m = cv::Mat::zeros(static_cast<int>(rows), static_cast<int>(cols), CV_8UC1);
    // cv::Rect takes x, y, width, height, so Rect(5, 5, 6, 6) fills columns 5 to 10 and rows 5 to
    // 10. m(r) is a view on the pixels of m, so setTo writes into m itself.
    for (const cv::Rect& r : boxes)
        m(r).setTo(255);
    // Holes are cut after all boxes are drawn; in the other order a box would fill them again.
    for (const cv::Rect& r : holes)
        m(r).setTo(0);
    VImage im(rows, cols);
    // Copying pixel by pixel avoids relying on both image types laying out their rows alike.
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *im.inq_data_ptr(r, c) = m.at<unsigned char>(static_cast<int>(r), static_cast<int>(c));
    return im;
}

cv::Mat to_mat(const VImage& im)
{
    cv::Mat m(static_cast<int>(im.inq_no_rows()), static_cast<int>(im.inq_no_cols()), CV_8UC1);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            m.at<unsigned char>(r, c) = im.inq(static_cast<unsigned int>(r), static_cast<unsigned int>(c));
    return m;
}

}  // namespace

TEST(HandsFeet, NewRecordHasFourEmptySlots)
{
    const HandsFeet h;
    // The slots exist before any contour is given, so the flag, not the slot count, tells a new
    // record from a filled one.
    EXPECT_FALSE(h.inq_initialised());
    EXPECT_EQ(h.inq_no_slots(), 4u);
    const std::vector<VContourVec> all = h.inq_hands_and_feet();
    ASSERT_EQ(all.size(), 4u);
    for (const VContourVec& slot : all)
        EXPECT_EQ(slot.inq_size(), 0u);
}

TEST(HandsFeet, FourContoursFillTheSlotsInOrder)
{
    const VContourVec c = four_contours();
    visiontest::Messages messages;
    const HandsFeet h(c);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_TRUE(h.inq_initialised());
    // (left, hand) -> slot: left hand 0, right hand 1, left foot 2, right foot 3.
    const struct {
        bool left, hand;
        unsigned int slot;
    } table[] = {{true, true, 0}, {false, true, 1}, {true, false, 2}, {false, false, 3}};
    // The slot is 0 for left or 1 for right, plus 2 for a foot: (true, false), the left foot,
    // gives 0 + 2 = 2. Both forms of inq_limb must agree on it.
    for (const auto& t : table) {
        const VContourVec slot = h.inq_limb(t.left, t.hand);
        ASSERT_EQ(slot.inq_size(), 1u) << t.slot;
        // A slot holds a list of contours, so the single contour is wrapped in a list of one
        // before comparing.
        EXPECT_TRUE(same(slot, VContourVec(c[t.slot]))) << t.slot;
        EXPECT_TRUE(same(h.inq_limb(t.slot), slot));
    }
    const std::vector<VContourVec> all = h.inq_hands_and_feet();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(same(all[2], VContourVec(c[2])));
}

TEST(HandsFeet, OtherContourCountsWarnAndLeaveMissingSlotsEmpty)
{
    // None, too few and too many: each count warns, yet the record is still initialised and has as
    // many slots as contours.
    for (unsigned int n : {0u, 2u, 5u}) {
        VContourVec c;
        for (unsigned int i = 0; i < n; ++i)
            c.push_back(square(i * 10.0, 0, 4));
        visiontest::Messages messages;
        HandsFeet h(c);
        EXPECT_TRUE(messages.has(wrong_count)) << n;
        EXPECT_TRUE(h.inq_initialised());
        EXPECT_EQ(h.inq_no_slots(), n);
        const std::vector<VContourVec> all = h.inq_hands_and_feet();
        // This list has four entries whatever the slot count. For n = 2 entries 2 and 3 are empty;
        // for n = 5 the fifth contour isn't in it.
        ASSERT_EQ(all.size(), 4u);
        for (unsigned int i = 0; i < 4; ++i)
            EXPECT_EQ(all[i].inq_size(), i < n ? 1u : 0u) << n << " " << i;
        // The right foot is slot 3, which of these counts just n = 5 reaches. Slot 7 is beyond all
        // of them and reads as empty instead of failing.
        EXPECT_EQ(h.inq_limb(false, false).inq_size(), n > 3 ? 1u : 0u);
        EXPECT_EQ(h.inq_limb(7u).inq_size(), 0u);
        // Setting a limb gives a short record its four slots.
        if (n < 4) {
            // The mask has one blob, hence one contour in slot 3. Growing the record must keep
            // what it had: with n = 2 slot 0 still holds its square, with n = 0 it is empty.
            h.set_limb(3, VCharCompressedArray(mask_image(20, 20, {cv::Rect(5, 5, 6, 6)})));
            EXPECT_EQ(h.inq_no_slots(), 4u);
            EXPECT_EQ(h.inq_limb(3u).inq_size(), 1u);
            EXPECT_EQ(h.inq_limb(0u).inq_size(), n > 0 ? 1u : 0u);
        }
    }
}

TEST(HandsFeet, LimbsAreTheSimplifiedOuterContoursOfTheMask)
{
    // Two blobs, one with a hole, placed away from the origin so that the
    // mask's crop offset shows.
    const VImage im = mask_image(120, 160, {cv::Rect(40, 30, 25, 18), cv::Rect(90, 60, 30, 40), cv::Rect(100, 50, 8, 10)},
                                 {cv::Rect(98, 70, 10, 10)});
    // Three boxes make two blobs: the box over rows 50 to 59 sits directly on the one starting at
    // row 60, within its columns. The hole lies inside that blob and must not produce a contour.
    const VCharCompressedArray mask(im);
    std::vector<std::vector<cv::Point>> reference;
    // RETR_EXTERNAL leaves out the hole's border, so the reference has one outline per blob.
    cv::findContours(to_mat(im), reference, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(reference.size(), 2u);

    HandsFeet h;
    h.set_limb(false, false, mask);
    const VContourVec got = h.inq_limb(false, false);
    ASSERT_EQ(got.inq_size(), reference.size());
    // Each of our outlines matches one of OpenCV's: its vertices lie within
    // the simplification tolerance of OpenCV's outline and OpenCV's corners
    // within it of ours.
    for (unsigned int i = 0; i < got.inq_size(); ++i) {
        EXPECT_TRUE(got[i].closed);
        std::vector<cv::Point2f> ours;
        for (unsigned int k = 0; k < got[i].inq_no_points(); ++k)
            ours.emplace_back(static_cast<float>(got[i].inq_point(k).x), static_cast<float>(got[i].inq_point(k).y));
        // Checked before the polygon tests below, which take our points as an outline in their
        // turn.
        ASSERT_GE(ours.size(), 4u);
        int matched = 0;
        for (const std::vector<cv::Point>& ref : reference) {
            bool all_near = true;
            // With its last argument true, pointPolygonTest returns a signed distance, positive
            // inside, hence fabs. Both directions are needed: a few vertices lying on the
            // reference would pass the first loop even if they missed most of its corners.
            for (const cv::Point2f& p : ours)
                all_near = all_near && std::fabs(cv::pointPolygonTest(ref, p, true)) <= 1.414 + 1e-6;
            for (const cv::Point& q : ref)
                all_near = all_near && std::fabs(cv::pointPolygonTest(ours, cv::Point2f(q), true)) <= 1.414 + 1e-6;
            matched += all_near;
        }
        // The blobs are over 20 columns apart, far beyond the tolerance, so an outline can't match
        // both references; 0 means it matched neither.
        EXPECT_EQ(matched, 1) << i;
        // Simplified: no more vertices than a rectilinear outline needs,
        // with a corner cut at each turn at most.
        EXPECT_LE(ours.size(), 16u) << i;
    }
    // The other slots stay as they were; limb numbers out of range do
    // nothing.
    EXPECT_EQ(h.inq_limb(0u).inq_size(), 0u);
    h.set_limb(0, mask);
    EXPECT_TRUE(same(h.inq_limb(0u), got));
    HandsFeet before(four_contours());
    HandsFeet after = before;
    // Valid slots are 0 to 3, so these are the first values outside on either side. The comparison
    // below includes the slot count, so it also shows that the record didn't grow.
    after.set_limb(4, mask);
    after.set_limb(-1, mask);
    EXPECT_TRUE(same(after, before));
    // An empty mask clears the slot.
    after.set_limb(true, false, VCharCompressedArray(VImage(20u, 20u)));
    // Slot 2 held a contour from four_contours, so its emptiness comes from the call and not from
    // the start state.
    EXPECT_EQ(after.inq_limb(true, false).inq_size(), 0u);
}

TEST(HandsFeet, GoldenStreamBytesFromPythonStruct)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", golden_script});
    ASSERT_EQ(r.code, 0) << r.err;
    VContourVec c;
    c.push_back(square(10, 20, 5));
    c.push_back(square(50, 20, 6));
    // A default contour has no points and is open, matching contour(False, []) in the script.
    c.push_back(VContour());
    // Three contours make the constructor warn. The lambda keeps the message catcher alive for
    // that one call and still lets the record be const.
    const HandsFeet three = [&] {
        visiontest::Messages quiet;
        return HandsFeet(c);
    }();
    // The layout is big-endian without padding: 5 bytes of flag and slot count, then per slot 4
    // for its contour count, 5 per contour and 9 per point. That is 5 + 45 + 45 + 9 = 104 bytes.
    const QByteArray golden = QByteArray::fromHex(QByteArray::fromStdString(r.out).trimmed());
    EXPECT_EQ(stream_bytes(three).toHex(), golden.toHex());
    // A stream with three slots fills three and nothing more.
    HandsFeet h;
    ASSERT_TRUE(read_stream(golden, &h));
    EXPECT_TRUE(h.inq_initialised());
    EXPECT_EQ(h.inq_no_slots(), 3u);
    EXPECT_TRUE(same(h.inq_limb(1u), VContourVec(square(50, 20, 6))));
    // A slot with one contour of no points is not the same as a slot without contours; the stream
    // must keep the two apart.
    ASSERT_EQ(h.inq_limb(2u).inq_size(), 1u);
    EXPECT_EQ(h.inq_limb(2u)[0].inq_no_points(), 0u);
    EXPECT_EQ(h.inq_limb(3u).inq_size(), 0u);
    EXPECT_EQ(stream_bytes(h), golden);
}

TEST(HandsFeet, StreamAndFileRoundTrips)
{
    HandsFeet h(four_contours());
    HandsFeet a, b;
    ASSERT_TRUE(read_stream(stream_bytes(h), &a));
    EXPECT_TRUE(same(a, h));  // every coordinate is a float
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(read_file(file_bytes_of(h, dir.file("h.bin")), dir.file("r.bin"), &b));
    EXPECT_TRUE(same(b, h));
    // Doubles survive the file form exactly, floats only the stream form.
    VContourVec fine;
    // 1/3 and 0.7 have no exact float value, so these contours show which form rounds.
    for (int i = 0; i < 4; ++i)
        fine.push_back(VContour(VPoint2D(0.1 * i, 1.0 / 3), VPoint2D(2, 2), VPoint2D(3, 0.7), true));
    const HandsFeet f(fine);
    HandsFeet fs, ff;
    ASSERT_TRUE(read_stream(stream_bytes(f), &fs));
    ASSERT_TRUE(read_file(file_bytes_of(f, dir.file("f.bin")), dir.file("fr.bin"), &ff));
    EXPECT_TRUE(same(ff, f));
    EXPECT_FALSE(same(fs, f));
    // The loss is exactly one rounding to float, nothing more.
    EXPECT_EQ(fs.inq_limb(0u)[0].inq_point(0).y, static_cast<double>(static_cast<float>(1.0 / 3)));
}

TEST(HandsFeet, DamagedInputFailsAndChangesNothing)
{
    const HandsFeet src(four_contours());
    const HandsFeet before;
    const QByteArray bytes = stream_bytes(src);
    // Each proper prefix is tried, from no bytes to all but the last, so the cut falls within the
    // flag, the counts and the points in turn. The target must stay untouched even when earlier
    // slots were read whole.
    for (int n = 0; n < bytes.size(); ++n) {
        HandsFeet t = before;
        bool good = true;
        EXPECT_FALSE(read_stream(bytes.left(n), &t, &good)) << n;
        EXPECT_FALSE(good) << n;
        EXPECT_TRUE(same(t, before)) << n;
    }
    // Slot counts that cannot be: negative, and far more than the bytes.
    for (const QByteArray& count : {visiontest::bytes({0xff, 0xff, 0xff, 0xff}), visiontest::bytes({0x7f, 0, 0, 0})}) {
        HandsFeet t = before;
        bool good = true;
        // The slot count is bytes 1 to 4, after the one-byte flag. Read big-endian the
        // replacements are -1 and 2130706432, and both must be refused.
        EXPECT_FALSE(read_stream(bytes.left(1) + count + bytes.mid(5), &t, &good));
        EXPECT_FALSE(good);
        EXPECT_TRUE(same(t, before));
    }
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const QByteArray file = file_bytes_of(src, dir.file("h.bin"));
    for (int n = 0; n < file.size(); n += 3) {
        HandsFeet t = before;
        EXPECT_FALSE(read_file(file.left(n), dir.file("cut.bin"), &t)) << n;
        EXPECT_TRUE(same(t, before)) << n;
    }
    QByteArray huge = file;
    // In the file form the four bytes from offset 4 are replaced. Taken lowest byte first, they
    // make the same 2130706432 as in the stream case.
    huge.replace(4, 4, visiontest::bytes({0, 0, 0, 0x7f}));
    HandsFeet t = before;
    EXPECT_FALSE(read_file(huge, dir.file("huge.bin"), &t));
    EXPECT_TRUE(same(t, before));
}

TEST(HandsFeet, XmlRoundTripAndMissingProperties)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const HandsFeet src(four_contours());
    const std::string path = dir.file("h.xml");
    {
        // The document that writes is destroyed at the end of this block, before the file is
        // loaded into a separate one.
        VXmlDoc doc;
        doc.set_root(src.write_to_xml(doc));
        ASSERT_TRUE(doc.save(VString(path.c_str())));
    }
    VXmlDoc in(VString(path.c_str()));
    EXPECT_EQ(in.inq_root().inq_name(), VString("hands_feet"));
    HandsFeet back;
    ASSERT_TRUE(back.read_from_xml(in.inq_root()));
    EXPECT_TRUE(back.inq_initialised());
    ASSERT_EQ(back.inq_no_slots(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        const VContourVec a = back.inq_limb(i), b = src.inq_limb(i);
        ASSERT_EQ(a.inq_size(), b.inq_size()) << i;
        // a[0] and b[0] exist because each slot of src has one contour and the sizes were just
        // asserted equal.
        ASSERT_EQ(a[0].inq_no_points(), b[0].inq_no_points()) << i;
        EXPECT_EQ(a[0].closed, b[0].closed) << i;
        // The contour's own XML form keeps the set points' coordinates.
        for (unsigned int k = 0; k < a[0].inq_no_points(); ++k) {
            // The fourth contour has an unset point: its flag must survive, but its coordinates
            // are not compared.
            EXPECT_EQ(a[0].inq_point(k).set_flag, b[0].inq_point(k).set_flag);
            if (!b[0].inq_point(k).set_flag)
                continue;
            EXPECT_NEAR(a[0].inq_point(k).x, b[0].inq_point(k).x, 1e-6);
            EXPECT_NEAR(a[0].inq_point(k).y, b[0].inq_point(k).y, 1e-6);
        }
    }

    // Without "right_hand_contours": four slots, the left hand read, the
    // slots after it empty, and failure reported.
    VXmlDoc doc;
    VXmlNode built(doc, "hands_feet");
    built.add_property("initialised", true);
    VContourVec left_hand(square(1, 2, 3));
    built.add_property("left_hand_contours", left_hand, doc);
    VContourVec left_foot(square(7, 8, 9));
    built.add_property("left_foot_contours", left_foot, doc);
    doc.set_root(built);
    // The target starts with four filled slots, so the empty slots below show that reading drops
    // the old contours. Unlike a damaged stream, incomplete XML does change the record even though
    // the read returns false.
    HandsFeet partial(four_contours());
    visiontest::Messages quiet;
    EXPECT_FALSE(partial.read_from_xml(doc.inq_root()));
    EXPECT_TRUE(partial.inq_initialised());
    ASSERT_EQ(partial.inq_no_slots(), 4u);
    EXPECT_EQ(partial.inq_limb(0u).inq_size(), 1u);
    EXPECT_EQ(partial.inq_limb(1u).inq_size(), 0u);
    // The left foot is present in the XML but isn't read: reading stops at the missing right hand,
    // slot 1, so what follows it stays empty.
    EXPECT_EQ(partial.inq_limb(2u).inq_size(), 0u);
    EXPECT_EQ(partial.inq_limb(3u).inq_size(), 0u);

    // Without "initialised": nothing read, four empty slots, the flag kept.
    VXmlDoc doc2;
    VXmlNode bare(doc2, "hands_feet");
    bare.add_property("left_hand_contours", left_hand, doc2);
    doc2.set_root(bare);
    HandsFeet none;
    // The flag comes first, so without it even the left hand that is present is not read.
    EXPECT_FALSE(none.read_from_xml(doc2.inq_root()));
    EXPECT_FALSE(none.inq_initialised());
    EXPECT_EQ(none.inq_no_slots(), 4u);
    EXPECT_EQ(none.inq_limb(0u).inq_size(), 0u);
}
