// The skeleton's stream, vision-file and XML forms: golden bytes made with
// Python's struct, round trips, and the refusals of damaged input (a bone
// naming a joint that was not read, records cut short, huge counts).
#include "BodySculpting/Skeleton/Skeleton.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// The bytes are copied out into the returned array, because the ZData that ZWMemory fills is local
// and ends with this call.
QByteArray stream_bytes(const Skeleton& s)
{
    ZData data;
    ZWMemory out(&data);
    s.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Reads the bytes into target; true when the stream stayed good.
bool read_stream(const QByteArray& bytes, Skeleton* target)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    target->read_from_stream(in);
    // read_from_stream's outcome is taken from the stream's state, so a reader that finds bad
    // content must fail the stream itself, even when no bytes are missing.
    return in.is_good();
}

// The inner block ends the VFile's life before the file is read back, so what comes back is the
// finished file and not a partly flushed one.
QByteArray file_bytes_of(const Skeleton& s, const std::string& path)
{
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(s.write_binary(f));
    }
    return visiontest::file_bytes(path);
}

// Unlike read_stream, the result here is the reader's own return value. The bytes go to disk first
// because read_binary works on a VFile.
bool read_file(const QByteArray& bytes, const std::string& path, Skeleton* target)
{
    EXPECT_TRUE(visiontest::put_file_bytes(path, bytes));
    VFile f(VString(path.c_str()), VFile::READ);
    return target->read_binary(f);
}

// Saved and loaded again, so that the reader sees a document's element.
bool xml_round_trip(const Skeleton& s, const std::string& path, Skeleton* target)
{
    {
        VXmlDoc doc;
        doc.set_root(s.write_to_xml(doc));
        EXPECT_TRUE(doc.save(VString(path.c_str())));
    }
    VXmlDoc in(VString(path.c_str()));
    return target->read_from_xml(in.inq_root());
}

// The text must parse as XML, which is checked here, so a false result comes from the skeleton
// reader and not from the XML parser.
bool read_xml_text(const std::string& text, Skeleton* target)
{
    VXmlDoc doc;
    EXPECT_TRUE(doc.load_data(text.data(), text.size()));
    return target->read_from_xml(doc.inq_root());
}

// A skeleton with varied flags and a fitted estimate.
Skeleton varied_skeleton()
{
    Skeleton s = bodytest::standing_skeleton();
    // These coordinates have more digits than a float or six decimals can hold, so the three forms
    // give back three different values and a comparison at the wrong precision shows up.
    s.set_vertex_position("left_wrist", VPoint2D(275.123456789, 370.987654321));
    s.inq_vertex("right_ankle")->pinned_flag = false;
    s.inq_vertex("right_ankle")->position.set_flag = false;
    s.inq_vertex("chest")->moveable_flag = true;
    s.inq_edge("right_lower_leg")->valid = false;
    // The names hold letters that take two bytes in UTF-8, so a length counted in characters would
    // cut them short. Bone entries name their joints, so a renamed joint must also be found again
    // under its new name when the bones are read.
    s.inq_vertex(1u)->name = "chïn";
    s.inq_edge(0u)->name = "fäce";
    // Called for its effect: it fills scale_estimate, which the round-trip test asserts is not
    // empty. It comes after the edits so that the fit is made on the skeleton as it will be
    // written.
    s.inq_scale_estimate(false);
    return s;
}

// How closely a value survives each form: the stream keeps coordinates and estimate arrays as
// floats (single), the vision file keeps doubles (exact), and XML text is compared to six
// decimals.
enum class Precision { single, exact, six_decimals };

// The first skeleton is the original and the second the one read, and the order matters because
// the single case rounds the first one's values. A failed ASSERT leaves this helper but not the
// calling test.
void expect_same(const Skeleton& a, const Skeleton& b, Precision p)
{
    ASSERT_EQ(a.inq_no_vertices(), b.inq_no_vertices());
    ASSERT_EQ(a.inq_no_edges(), b.inq_no_edges());
    for (unsigned int i = 0; i < a.inq_no_vertices(); ++i) {
        const SkeletonVertex* u = a.inq_vertex(i);
        const SkeletonVertex* v = b.inq_vertex(i);
        EXPECT_EQ(u->name, v->name) << i;
        EXPECT_EQ(u->pinned_flag, v->pinned_flag) << i;
        EXPECT_EQ(u->moveable_flag, v->moveable_flag) << i;
        EXPECT_EQ(u->position.set_flag, v->position.set_flag) << i;
        // Compared with the loop position and not with the other skeleton, so the joints that were
        // read must be numbered from 0 in list order.
        EXPECT_EQ(v->index, i);
        switch (p) {
        case Precision::single:
            // The expected value makes the same trip through float as the stream: 3.1 comes back
            // as about 3.0999999046, so comparing with the original double would fail.
            EXPECT_EQ(v->position.x, static_cast<double>(static_cast<float>(u->position.x))) << i;
            EXPECT_EQ(v->position.y, static_cast<double>(static_cast<float>(u->position.y))) << i;
            break;
        case Precision::exact:
            EXPECT_EQ(v->position.x, u->position.x) << i;
            EXPECT_EQ(v->position.y, u->position.y) << i;
            break;
        case Precision::six_decimals:
            // Half a unit of the sixth decimal: 275.123456789 written as 275.123457 is off by
            // about 2.1e-7 and passes, while a value cut to five decimals would generally not.
            EXPECT_NEAR(v->position.x, u->position.x, 5e-7) << i;
            EXPECT_NEAR(v->position.y, u->position.y, 5e-7) << i;
            break;
        }
    }
    for (unsigned int k = 0; k < a.inq_no_edges(); ++k) {
        const SkeletonEdge* e = a.inq_edge(k);
        const SkeletonEdge* f = b.inq_edge(k);
        EXPECT_EQ(e->name, f->name) << k;
        EXPECT_EQ(e->valid, f->valid) << k;
        // Ends are matched by index because the two skeletons own different vertex objects, whose
        // addresses cannot be equal.
        EXPECT_EQ(e->inq_skeleton_vertex1()->index, f->inq_skeleton_vertex1()->index) << k;
        EXPECT_EQ(e->inq_skeleton_vertex2()->index, f->inq_skeleton_vertex2()->index) << k;
        // The bone must point at the very vertex object held by the skeleton that was read; an
        // equal index alone would not notice a pointer into another skeleton or to a replaced
        // joint.
        EXPECT_EQ(f->inq_skeleton_vertex1(), b.inq_vertex(f->inq_skeleton_vertex1()->index));
    }
    // Each joint lists its bones in bone order again.
    for (unsigned int i = 0; i < a.inq_no_vertices(); ++i) {
        // These lists are not in the records as such: the reader rebuilds them while adding bones,
        // so their order shows whether the bones were added in the order they were written.
        const std::vector<SkeletonEdge*> x = a.inq_vertex(i)->inq_skeleton_edges();
        const std::vector<SkeletonEdge*> y = b.inq_vertex(i)->inq_skeleton_edges();
        ASSERT_EQ(x.size(), y.size()) << i;
        for (size_t k = 0; k < x.size(); ++k)
            EXPECT_EQ(x[k]->name, y[k]->name);
    }
}

// As in expect_same, the original comes first and the one read second.
void expect_same_estimate(const SkeletonScaleEstimate& a, const SkeletonScaleEstimate& b, Precision p)
{
    EXPECT_EQ(b.inq_is_empty(), a.inq_is_empty());
    // The scale is compared exactly for the stream too, since it is stored there as an 8-byte
    // double; the float rounding applies to the two arrays alone.
    if (p == Precision::six_decimals)
        EXPECT_NEAR(b.scale, a.scale, 5e-7);
    else
        EXPECT_EQ(b.scale, a.scale);
    ASSERT_EQ(a.props.inq_no_elements(), b.props.inq_no_elements());
    ASSERT_EQ(a.foreshortening.inq_no_elements(), b.foreshortening.inq_no_elements());
    // One index walks both arrays up to the length of props, so an estimate passed here needs as
    // many foreshortenings as proportions.
    for (unsigned int j = 0; j < a.props.inq_no_elements(); ++j) {
        const double x = a.props.inq_data_ptr()[j], y = b.props.inq_data_ptr()[j];
        const double f = a.foreshortening.inq_data_ptr()[j], g = b.foreshortening.inq_data_ptr()[j];
        if (p == Precision::single) {
            EXPECT_EQ(y, static_cast<double>(static_cast<float>(x)));
            EXPECT_EQ(g, static_cast<double>(static_cast<float>(f)));
        } else if (p == Precision::exact) {
            EXPECT_EQ(y, x);
            EXPECT_EQ(g, f);
        } else {
            EXPECT_NEAR(y, x, 5e-7);
            EXPECT_NEAR(g, f, 5e-7);
        }
    }
}

// Forehead (pinned, fixed) at (1.5, -2.25); chin (free, moveable) at
// (3.1, 4.5) not set; the face bone; an estimate of scale 123.5 with
// proportions (0.25, 0.75) and foreshortenings (1, 0.5).
Skeleton two_joint_skeleton()
{
    Skeleton s;
    s.add_vertex("forehead", VPoint2D(1.5, -2.25), false);
    // The third argument of the point clears its set flag, and the last argument makes the joint
    // moveable and leaves it unpinned. Of the numbers in this skeleton 3.1 alone has no exact
    // float or double form, so it is the one that tells the stream's rounding from the file's.
    s.add_vertex("chin", VPoint2D(3.1, 4.5, false), true);
    s.add_edge("face", "forehead", "chin");
    // The estimate is set by hand and not fitted, so the expected bytes do not depend on the
    // estimator.
    s.scale_estimate.scale = 123.5;
    const double props[2] = {0.25, 0.75}, fore[2] = {1.0, 0.5};
    s.scale_estimate.props = VArray(props, 2u);
    s.scale_estimate.foreshortening = VArray(fore, 2u);
    return s;
}

// The two-joint skeleton's stream form (big-endian) and file form
// (little-endian) written with struct from the record tables; one hex line
// each.
const char* const golden_script = R"(
import struct
def s_str(t): return t.encode('utf-8') + b'\0'
def f_str(t): b = t.encode('utf-8'); return struct.pack('<i', len(b)) + b
def s_arr(v): return struct.pack('>I5i', 5, 1, len(v), 1, 1, 1) + b''.join(struct.pack('>f', x) for x in v)
def f_arr(v): return struct.pack('<i5i', 5, 1, len(v), 1, 1, 1) + b''.join(struct.pack('<d', x) for x in v)
joints = [('forehead', True, False, 1.5, -2.25, True), ('chin', False, True, 3.1, 4.5, False)]
bones = [('forehead', 'chin', 'face', True)]
s = struct.pack('>i', len(joints))
f = struct.pack('<i', len(joints))
for n, pin, mov, x, y, st in joints:
    s += s_str(n) + struct.pack('>??ff?', pin, mov, x, y, st)
    f += f_str(n) + struct.pack('<ii', pin, mov) + struct.pack('<ddi', x, y, st)
s += struct.pack('>i', len(bones))
f += struct.pack('<i', len(bones))
for a, b, n, v in bones:
    s += s_str(a) + s_str(b) + s_str(n) + struct.pack('>?', v)
    f += f_str(a) + f_str(b) + f_str(n) + struct.pack('<i', v)
s += struct.pack('>d', 123.5) + s_arr([0.25, 0.75]) + s_arr([1.0, 0.5])
f += struct.pack('<d', 123.5) + f_arr([0.25, 0.75]) + f_arr([1.0, 0.5])
print(s.hex())
print(f.hex())
)";

}  // namespace

// The expected bytes come from an independent writer, so a mistake made alike in our writer and
// reader, which a round trip would pass, is caught here.
TEST(SkeletonEncodings, GoldenBytesFromPythonStruct)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", golden_script});
    ASSERT_EQ(r.code, 0) << r.err;
    // Trimming first removes the final newline, which would otherwise give a third, empty line.
    // The lines are trimmed again where they are used, in case they end in a carriage return.
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const Skeleton s = two_joint_skeleton();
    // A joint in the stream is its name, a zero byte and 11 more bytes (two flags, two floats, the
    // set flag), so forehead takes 9 + 11 = 20. In the file form the same joint takes a 4-byte
    // length, 8 name bytes, two 4-byte flags, two doubles and a 4-byte flag: 40 bytes.
    EXPECT_EQ(stream_bytes(s).toHex(), lines[0].trimmed());
    kytest::ScratchDir dir;
    EXPECT_EQ(file_bytes_of(s, dir.file("two.bin")).toHex(), lines[1].trimmed());
    // And both read back.
    Skeleton a, b;
    // The readers are given Python's bytes and not our writer's, so they are checked against the
    // layout on their own.
    ASSERT_TRUE(read_stream(QByteArray::fromHex(lines[0].trimmed()), &a));
    ASSERT_TRUE(read_file(QByteArray::fromHex(lines[1].trimmed()), dir.file("back.bin"), &b));
    expect_same(s, a, Precision::single);
    expect_same(s, b, Precision::exact);
    expect_same_estimate(s.scale_estimate, a.scale_estimate, Precision::single);
    expect_same_estimate(s.scale_estimate, b.scale_estimate, Precision::exact);
}

TEST(SkeletonEncodings, RoundTripsInAllThreeForms)
{
    const Skeleton s = varied_skeleton();
    // With an empty estimate the comparisons below would have nothing to compare, so the fit is
    // checked first.
    ASSERT_FALSE(s.scale_estimate.inq_is_empty());
    kytest::ScratchDir dir;
    // Each reader replaces what the target held.
    Skeleton a = bodytest::standing_skeleton(), b = a, c = a;
    // A joint that is not in the source skeleton; a reader that added to its target without
    // clearing it would leave it behind.
    a.add_vertex("extra", false);
    ASSERT_TRUE(read_stream(stream_bytes(s), &a));
    ASSERT_TRUE(read_file(file_bytes_of(s, dir.file("s.bin")), dir.file("r.bin"), &b));
    ASSERT_TRUE(xml_round_trip(s, dir.file("s.xml"), &c));
    expect_same(s, a, Precision::single);
    expect_same(s, b, Precision::exact);
    expect_same(s, c, Precision::six_decimals);
    expect_same_estimate(s.scale_estimate, a.scale_estimate, Precision::single);
    expect_same_estimate(s.scale_estimate, b.scale_estimate, Precision::exact);
    expect_same_estimate(s.scale_estimate, c.scale_estimate, Precision::six_decimals);
    EXPECT_EQ(a.inq_vertex("extra"), nullptr);
}

TEST(SkeletonEncodings, NoBonesAndNoStoredEstimate)
{
    Skeleton joints_only;
    joints_only.add_vertex("forehead", VPoint2D(10, 20), false);
    joints_only.add_vertex("chin", VPoint2D(10, 80), false);
    joints_only.add_vertex("hand", true);
    const Skeleton empty_estimate = bodytest::standing_skeleton();
    ASSERT_TRUE(empty_estimate.scale_estimate.inq_is_empty());
    kytest::ScratchDir dir;
    for (const Skeleton& s : {joints_only, empty_estimate, Skeleton()}) {
        // The targets start with bones, flags and a fitted estimate, so anything left over from
        // them shows against these sparser sources.
        Skeleton a = varied_skeleton(), b = a, c = a;
        ASSERT_TRUE(read_stream(stream_bytes(s), &a));
        ASSERT_TRUE(read_file(file_bytes_of(s, dir.file("s.bin")), dir.file("r.bin"), &b));
        ASSERT_TRUE(xml_round_trip(s, dir.file("s.xml"), &c));
        expect_same(s, a, Precision::single);
        expect_same(s, b, Precision::exact);
        expect_same(s, c, Precision::six_decimals);
        // This holds for the XML form too: an empty estimate that was written reads back empty,
        // even for the standing skeleton, which could be fitted. The reader fits when the element
        // is absent, as the next test shows.
        for (const Skeleton* t : {&a, &b, &c})
            EXPECT_TRUE(t->scale_estimate.inq_is_empty());
    }
    // The bone count is written even when it is 0.
    EXPECT_EQ(stream_bytes(Skeleton()).left(8), QByteArray(8, '\0'));
    const QByteArray three = stream_bytes(joints_only);
    // Steps over hand and its zero byte (5), the two flags, the two floats (8) and the set flag to
    // the bone count. The joint count takes 4 bytes, forehead 20 and chin 16, so hand starts at 40
    // and the bone count at 56. The explicit length 5 keeps the zero byte in the search text.
    const int bones_at = three.indexOf(QByteArray("hand\0", 5)) + 5 + 1 + 1 + 8 + 1;
    EXPECT_EQ(three.mid(bones_at, 4), QByteArray(4, '\0'));
}

TEST(SkeletonEncodings, XmlWithoutEstimateIsFittedAndMissingAttributesHaveDefaults)
{
    const Skeleton s = bodytest::standing_skeleton();
    kytest::ScratchDir dir;
    Skeleton with;
    ASSERT_TRUE(xml_round_trip(varied_skeleton(), dir.file("v.xml"), &with));
    // Drop the estimate element from a written document: the reader fits.
    {
        VXmlDoc doc;
        doc.set_root(s.write_to_xml(doc));
        ASSERT_TRUE(doc.save(VString(dir.file("s.xml").c_str())));
    }
    QByteArray text = visiontest::file_bytes(dir.file("s.xml"));
    const int at = text.indexOf("<SkeletonScaleEstimate");
    ASSERT_GT(at, 0);
    const int end = text.indexOf("</SkeletonScaleEstimate>");
    ASSERT_GT(end, at);
    // The end found above is where the closing tag starts, so the tag's own length is added to
    // remove it as well; leaving it would make the document malformed.
    text.remove(at, end + static_cast<int>(strlen("</SkeletonScaleEstimate>")) - at);
    Skeleton fitted;
    ASSERT_TRUE(read_xml_text(text.toStdString(), &fitted));
    expect_same(s, fitted, Precision::six_decimals);
    // The expected fit is made from the skeleton that was read and not from s: its coordinates
    // have been through six decimals, and the comparison is exact.
    EXPECT_TRUE(fitted.scale_estimate == SkeletonScaleEstimator().fit_scale(fitted));
    EXPECT_FALSE(fitted.scale_estimate.inq_is_empty());

    // Any element names for the two lists; a missing set flag reads as set,
    // a missing valid as valid; missing joint flags keep their defaults.
    Skeleton t;
    // The no_vertices attribute says 9 but two joints follow, and two are expected: the elements
    // decide the count. The flags also appear in both spellings, as words and as 0.
    ASSERT_TRUE(read_xml_text(R"(<skeleton><joints no_vertices="9">
          <skeleton_vertex name="a" pinned_flag="true" moveable_flag="false" position_x="1.5" position_y="2"/>
          <skeleton_vertex name="b" position_x="3" position_y="4" position_set_flag="0"/>
        </joints><bones><skeleton_edge name="ab" connect_from="a" connect_to="b"/></bones></skeleton>)",
                              &t));
    ASSERT_EQ(t.inq_no_vertices(), 2u);
    ASSERT_EQ(t.inq_no_edges(), 1u);
    EXPECT_EQ(t.inq_vertex(0u)->position, VPoint2D(1.5, 2));
    EXPECT_TRUE(t.inq_vertex(0u)->position.set_flag);
    EXPECT_TRUE(t.inq_vertex(0u)->pinned_flag);
    EXPECT_FALSE(t.inq_vertex(0u)->moveable_flag);
    EXPECT_FALSE(t.inq_vertex(1u)->position.set_flag);
    EXPECT_FALSE(t.inq_vertex(1u)->pinned_flag);
    EXPECT_TRUE(t.inq_vertex(1u)->moveable_flag);
    EXPECT_TRUE(t.inq_edge(0u)->valid);
    EXPECT_EQ(t.inq_edge(0u)->inq_skeleton_vertex1(), t.inq_vertex(0u));
    // Two joints are not the standard skeleton: its fit is the empty one.
    EXPECT_TRUE(t.scale_estimate.inq_is_empty());
}

TEST(SkeletonEncodings, ABoneNamingAMissingJointFailsAndLeavesTheSkeletonEmpty)
{
    Skeleton s = two_joint_skeleton();
    kytest::ScratchDir dir;
    // Rename the to joint in the bone entry: "chin" -> "chip".
    QByteArray stream = stream_bytes(s);
    // The name occurs first in the joint's record and again as the bone's second end, so the last
    // match is the bone's. The zero byte belongs to the stream's string form.
    const int at = stream.lastIndexOf(QByteArray("chin\0", 5));
    ASSERT_GT(at, 0);
    // One letter is replaced by another, so the length stays the same and the records after it
    // still line up; the unknown name is the one thing wrong.
    stream[at + 3] = 'p';
    Skeleton a = varied_skeleton();
    visiontest::Messages m;
    EXPECT_FALSE(read_stream(stream, &a));
    // The target held a full skeleton before, so a failed read does not keep the old content, nor
    // the joints read before the bad bone.
    EXPECT_EQ(a.inq_no_vertices(), 0u);
    EXPECT_EQ(a.inq_no_edges(), 0u);
    EXPECT_TRUE(a.scale_estimate.inq_is_empty());
    EXPECT_TRUE(m.has("Skeleton::read_from_stream -- a bone names a joint that was not read\n"));

    QByteArray file = file_bytes_of(s, dir.file("s.bin"));
    // No zero byte in the search here: the file form puts a length before the name instead of a
    // terminator. That length, 4, stays right after the change.
    const int fat = file.lastIndexOf(QByteArray("chin"));
    ASSERT_GT(fat, 0);
    file[fat + 3] = 'p';
    Skeleton b = varied_skeleton();
    EXPECT_FALSE(read_file(file, dir.file("r.bin"), &b));
    EXPECT_EQ(b.inq_no_vertices(), 0u);
    EXPECT_EQ(b.inq_no_edges(), 0u);

    Skeleton c = varied_skeleton();
    EXPECT_FALSE(read_xml_text(R"(<skeleton><skeleton_vertices>
          <skeleton_vertex name="a" position_x="1" position_y="2"/></skeleton_vertices>
          <skeleton_edges><skeleton_edge name="ab" connect_from="a" connect_to="b"/></skeleton_edges>
        </skeleton>)",
                               &c));
    EXPECT_EQ(c.inq_no_vertices(), 0u);
    EXPECT_EQ(c.inq_no_edges(), 0u);
    // A joint without a position, or lists that are missing, fail too.
    Skeleton d = varied_skeleton();
    // Both lists are present here, so the missing position is what makes the read fail; the next
    // text has one list where two are needed.
    EXPECT_FALSE(read_xml_text("<skeleton><v><skeleton_vertex name=\"a\"/></v><e/></skeleton>", &d));
    EXPECT_EQ(d.inq_no_vertices(), 0u);
    Skeleton e = varied_skeleton();
    EXPECT_FALSE(read_xml_text("<skeleton><v/></skeleton>", &e));
    EXPECT_EQ(e.inq_no_vertices(), 0u);
}

TEST(SkeletonEncodings, EveryCutRecordFails)
{
    const Skeleton s = varied_skeleton();
    kytest::ScratchDir dir;
    const QByteArray stream = stream_bytes(s);
    const QByteArray file = file_bytes_of(s, dir.file("s.bin"));
    // The cuts run from no bytes up to one byte short, so they fall inside names, flags, counts
    // and the estimate's arrays, and even the last byte of the last float is required.
    for (int n = 0; n < stream.size(); ++n) {
        Skeleton a = bodytest::standing_skeleton();
        EXPECT_FALSE(read_stream(stream.left(n), &a)) << n;
        ASSERT_EQ(a.inq_no_vertices(), 0u) << n;
        ASSERT_EQ(a.inq_no_edges(), 0u) << n;
    }
    visiontest::Messages quiet;
    // Each cut writes and reads a real file, and steps of 3 keep that to a third of the lengths
    // while still moving through the 4- and 8-byte fields at changing offsets.
    for (int n = 0; n < file.size(); n += 3) {
        Skeleton b = bodytest::standing_skeleton();
        EXPECT_FALSE(read_file(file.left(n), dir.file("cut.bin"), &b)) << n;
        ASSERT_EQ(b.inq_no_vertices(), 0u) << n;
    }
    // Huge counts with nothing behind them fail without holding storage.
    for (const QByteArray& huge : {visiontest::bytes({0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0}),
                                   visiontest::bytes({0, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff})}) {
        Skeleton a;
        EXPECT_FALSE(read_stream(huge, &a));
        EXPECT_EQ(a.inq_no_vertices(), 0u);
        QByteArray little(huge);
        // Turns the two big-endian counts of the stream into the file's little-endian ones, each
        // group of four on its own: 7f ff ff ff becomes ff ff ff 7f.
        std::reverse(little.begin(), little.begin() + 4);
        std::reverse(little.begin() + 4, little.end());
        Skeleton b;
        EXPECT_FALSE(read_file(little, dir.file("huge.bin"), &b));
        EXPECT_EQ(b.inq_no_vertices(), 0u);
    }
    // Negative counts read nothing.
    QByteArray negative = visiontest::bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe});
    // The counts above are -1 joints and -2 bones. Dropping the first 8 bytes of an empty
    // skeleton's stream, its own two counts, leaves the estimate, so the rest of the input is
    // complete.
    negative += stream_bytes(Skeleton()).mid(8);
    Skeleton c = bodytest::standing_skeleton();
    // A negative count is taken as an empty list and not as damage, so the stream stays good and
    // the target ends up empty.
    EXPECT_TRUE(read_stream(negative, &c));
    EXPECT_EQ(c.inq_no_vertices(), 0u);
    EXPECT_EQ(c.inq_no_edges(), 0u);
}

TEST(SkeletonEncodings, ScaleEstimateForms)
{
    SkeletonScaleEstimate e = SkeletonScaleEstimator().fit_scale(bodytest::standing_skeleton());
    kytest::ScratchDir dir;
    // Stream.
    ZData data;
    {
        ZWMemory out(&data);
        e.write_to_stream(out);
    }
    // The scale takes 8 bytes; each of the two arrays takes a header of six 4-byte integers (24)
    // and 15 floats (60). Together that is 8 + 2 * 84 = 176.
    EXPECT_EQ(data.inq_nbytes(), 8 + 2 * (24 + 15 * 4));
    SkeletonScaleEstimate a;
    {
        ZRMemory in(data);
        a.read_from_stream(in);
        EXPECT_TRUE(in.is_good());
    }
    expect_same_estimate(e, a, Precision::single);
    // File.
    const VString path(dir.file("e.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(e.write_binary(f));
    }
    SkeletonScaleEstimate b;
    {
        VFile f(path, VFile::READ);
        EXPECT_TRUE(b.read_binary(f));
    }
    expect_same_estimate(e, b, Precision::exact);
    // XML.
    {
        VXmlDoc doc;
        doc.set_root(e.write_to_xml(doc));
        ASSERT_TRUE(doc.save(VString(dir.file("e.xml").c_str())));
    }
    VXmlDoc doc(VString(dir.file("e.xml").c_str()));
    EXPECT_EQ(doc.inq_root().inq_name(), VString("SkeletonScaleEstimate"));
    SkeletonScaleEstimate c;
    EXPECT_TRUE(c.read_from_xml(doc.inq_root()));
    expect_same_estimate(e, c, Precision::six_decimals);

    // A cut stream leaves the estimate as it was and the stream failed; so
    // does an array whose dimension count is not the array's.
    const QByteArray bytes(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
    // The cuts fall before the scale, inside it (7), right after it (8), in the first array's
    // header (20, which spans 8 to 32), in the second array's header (100, which spans 92 to 116)
    // and in the last float.
    for (int n : {0, 7, 8, 20, 100, bytes.size() - 1}) {
        const ZData cut(reinterpret_cast<const unsigned char*>(bytes.constData()), n);
        ZRMemory in(cut);
        SkeletonScaleEstimate kept = b;
        kept.read_from_stream(in);
        EXPECT_FALSE(in.is_good()) << n;
        // At 100 bytes the scale and the first array were complete, yet neither may reach the
        // target: the estimate is replaced as a whole or not at all. This differs from the
        // skeleton's readers, which leave their target empty on failure.
        expect_same_estimate(b, kept, Precision::exact);
    }
    QByteArray odd(bytes);
    // Bytes 8 to 11 hold the first array's dimension count, 5 in big-endian, so byte 11 is its low
    // byte. It now says 4 while five sizes still follow.
    odd[11] = 4;
    const ZData odd_data(reinterpret_cast<const unsigned char*>(odd.constData()), odd.size());
    ZRMemory in(odd_data);
    SkeletonScaleEstimate kept = b;
    visiontest::Messages m;
    kept.read_from_stream(in);
    EXPECT_FALSE(in.is_good());
    expect_same_estimate(b, kept, Precision::exact);
    // An element without the three properties is refused.
    VXmlDoc bare;
    ASSERT_TRUE(bare.load_data("<SkeletonScaleEstimate scale=\"3\"/>", 35));
    SkeletonScaleEstimate d = b;
    EXPECT_FALSE(d.read_from_xml(bare.inq_root()));
    // The scale given in the refused element must not be taken over either; all of the earlier
    // values stay.
    expect_same_estimate(b, d, Precision::exact);
}
