// Body model stored forms: round trips of the core stream, the vision file
// and XML, a stream of three sets, the records a reader refuses (set counts
// above five, skeletons other than the standard one, cut records, bone
// orders that are not orders of the bones) leaving the model as it was, and
// the curve-statistics stream.
#include "BodySculpting/Model/BodyModel.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Copies the bytes out of the ZData, so the result outlives it and two records can be compared
// with ==.
std::vector<unsigned char> bytes_of(const ZData& d)
{
    return std::vector<unsigned char>(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

// Serves the tests as a fingerprint of a model: equal bytes before and after a refused read show
// that the read changed nothing the stream carries. The face record and the bulges are not in it,
// so a change there would go unnoticed.
std::vector<unsigned char> stream_of(const BodyModel& m)
{
    ZData data;
    {
        // The inner block destroys the writer before the bytes are copied, so whatever it does on
        // destruction has already reached data.
        ZWMemory out(&data);
        m.write_to_stream(out);
    }
    return bytes_of(data);
}

ZData data_of(const std::vector<unsigned char>& b)
{
    // The length is narrowed to int. An empty vector is valid input here: the cut at 0 gives a
    // ZData of length 0.
    return ZData(b.data(), static_cast<int>(b.size()));
}

// Besides reading, this checks that the returned flag and the state of the stream agree. A record
// refused for its content, such as a renamed bone, must therefore also leave the stream marked as
// bad.
bool read_stream(const std::vector<unsigned char>& b, BodyModel* m)
{
    const ZData data = data_of(b);
    ZRMemory in(data);
    const bool ok = m->read_from_stream(in);
    EXPECT_EQ(ok, in.is_good());
    return ok;
}

// The stream form of a model with its parts in pieces, for records that a
// writer would not make.
struct StreamParts {
    // A function instead of a skeleton, so that a test can swap in another one while the other
    // parts stay valid.
    std::function<void(ZWStream&)> skeleton;
    // Kept apart from sets.size() so that the two can disagree, as with a count of -1 and no sets.
    int count;
    // Borrowed pointers: the model that owns the sets must live until compose has run.
    std::vector<const BodyCurveSet*> sets;
    VPoint2D belly_button;
    std::vector<int> order;
};

// Writes skeleton, count, sets, belly button and bone order, in the sequence BodyModel reads them.
// A change of the model's stream layout has to be made here too, or the tests that expect a
// composed record to be read will fail.
std::vector<unsigned char> compose(const StreamParts& p)
{
    ZData data;
    {
        ZWMemory out(&data);
        p.skeleton(out);
        out.put(p.count);
        for (const BodyCurveSet* s : p.sets)
            s->write_to_stream(out);
        p.belly_button.write_to_stream(out);
        // The order is preceded by its own length, so {0, 1, 2} goes out as 3, 0, 1, 2 and is a
        // complete record, though too short for the skeleton.
        out.put(static_cast<int>(p.order.size()));
        for (int i : p.order)
            out.put(i);
    }
    return bytes_of(data);
}

StreamParts parts_of(const BodyModel& m)
{
    StreamParts p;
    const Skeleton* s = m.inq_skeleton();
    // The lambda keeps a pointer to the model's skeleton, so the parts must not outlive m.
    p.skeleton = [s](ZWStream& out) { s->write_to_stream(out); };
    p.count = static_cast<int>(m.inq_no_curve_sets());
    for (unsigned int i = 0; i < m.inq_no_curve_sets(); ++i)
        p.sets.push_back(m.inq_curve_set(i));
    p.belly_button = m.inq_belly_button();
    p.order = m.inq_bone_priorities().inq_order();
    return p;
}

}  // namespace

TEST(BodyModelEncodings, StreamRoundTrip)
{
    auto a = shaped_model();
    const std::vector<unsigned char> bytes = stream_of(*a);
    BodyModel b(nullptr);
    // Set to male before the read, so the check at the end can tell a face record that was kept
    // from one that was overwritten.
    b.inq_face()->set_female(false);
    ASSERT_TRUE(read_stream(bytes, &b));
    ASSERT_EQ(b.inq_no_curve_sets(), 5u);
    // Writing the read model again must give the very same bytes, although the curves are only
    // compared to 1e-3: any rounding done by the first writing must not grow with the second.
    EXPECT_EQ(stream_of(b), bytes);
    expect_same_curves(*a, b, 1e-3);
    // Curves point at bones and at their model. After a read these pointers must lead into b
    // itself, not into objects used while reading; the bytes alone could not show this.
    for (const BodyCurve* c : b.inq_curves()) {
        EXPECT_EQ(c->inq_bone(), b.inq_skeleton()->inq_edge(c->params.bone_name));
        EXPECT_EQ(c->inq_body_model(), &b);
    }
    EXPECT_TRUE(b.inq_belly_button().set_flag);
    // Both numbers have short binary fractions (.5 and .25), so exact comparison holds in single
    // precision as well.
    EXPECT_EQ(b.inq_belly_button(), VPoint2D(207.5, 341.25));
    EXPECT_EQ(b.inq_bone_priorities().inq_order(), a->inq_bone_priorities().inq_order());
    // The parts that the stream form does not carry stay the reader's.
    EXPECT_FALSE(b.inq_has_bulges());
    EXPECT_FALSE(b.inq_face()->inq_female());

    // Reading over a model replaces its sets and keeps its face record.
    auto c = standing_model();
    // The opposite of the value given to b, so the two reads together show that the stream neither
    // sets nor clears the flag.
    c->inq_face()->set_female(true);
    ASSERT_TRUE(read_stream(bytes, c.get()));
    EXPECT_EQ(stream_of(*c), bytes);
    EXPECT_TRUE(c->inq_face()->inq_female());
}

TEST(BodyModelEncodings, ThreeStoredSetsLeaveTheOthersAsTheTableBuildsThem)
{
    auto a = shaped_model();
    StreamParts p = parts_of(*a);
    // Count and list shrink together. With a count of 3 and five sets written, the reader would
    // take the bytes of the fourth set for the belly button.
    p.count = 3;
    p.sets.resize(3);
    BodyModel b(nullptr);
    ASSERT_TRUE(read_stream(compose(p), &b));
    ASSERT_EQ(b.inq_no_curve_sets(), 5u);
    const auto table = standing_model(false);
    for (unsigned int s = 0; s < 5; ++s) {
        const std::vector<BodyCurve*> got = b.inq_curve_set(s)->inq_curves();
        // Sets 0 to 2 are compared with the model that was written, sets 3 and 4 with a freshly
        // built table model.
        const std::vector<BodyCurve*> want = (s < 3 ? a.get() : table.get())->inq_curve_set(s)->inq_curves();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->spline.inq_points().size(), want[i]->spline.inq_points().size()) << s;
            EXPECT_NEAR(got[i]->inq_unit_distance_from_bone(), want[i]->inq_unit_distance_from_bone(), 1e-4);
            EXPECT_EQ(got[i]->params.bone_name, want[i]->params.bone_name);
        }
    }
    // Sets 3 and 4 have no spline yet; sets 0 to 2 have the stored ones.
    EXPECT_TRUE(b.inq_curve_set(3)->inq_curve(0)->spline.inq_points().empty());
    EXPECT_EQ(b.inq_curve_set(2)->inq_curve(1)->spline.inq_points().size(), 26u);
    // No sets at all is a model of table sets.
    p.count = 0;
    // With a count of 0 the belly button follows directly after the count.
    p.sets.clear();
    BodyModel c(nullptr);
    ASSERT_TRUE(read_stream(compose(p), &c));
    EXPECT_EQ(c.inq_no_curve_sets(), 5u);
}

TEST(BodyModelEncodings, StreamReaderRefusesRecordsThatDoNotFit)
{
    auto a = shaped_model();
    const StreamParts good = parts_of(*a);
    auto target = standing_model();
    // Differs from the belly button in the records, so a reader that stored it before finding a
    // later fault, such as a bad bone order, would change the bytes.
    target->set_belly_button(VPoint2D(1, 2), true);
    // One target takes all the bad records in turn and is compared with this single snapshot each
    // time, so even a small change left by one refusal is caught.
    const std::vector<unsigned char> before = stream_of(*target);

    std::vector<std::pair<std::string, std::vector<unsigned char>>> bad;
    {
        // Six sets: more than the table builds (the sixth repeats the fifth).
        StreamParts p = good;
        p.count = 6;
        // The sixth set is really written, so the refusal has to come from the count and not from
        // the stream running short.
        p.sets.push_back(p.sets.back());
        bad.push_back({"six sets", compose(p)});
        p.count = -1;
        p.sets.clear();
        bad.push_back({"negative count", compose(p)});
    }
    {
        // The skeleton's joints in another order (forehead and chin
        // exchanged), a renamed bone, a bone between other joints, and a
        // skeleton of fewer joints.
        const Skeleton standard = standing_skeleton();
        Skeleton swapped;
        for (unsigned int i = 0; i < 16; ++i) {
            // Place 0 takes joint 1, place 1 takes joint 0, and places 2 to 15 keep their own.
            const unsigned int j = i == 0 ? 1 : (i == 1 ? 0 : i);
            swapped.add_vertex(standard.inq_vertex(j));
        }
        // Bones are added by the names of their joints, so each still joins the same two; only the
        // places of the joints differ from the standard skeleton.
        for (SkeletonEdge* e : standard.inq_edges())
            swapped.add_edge(e->inq_name(), e->inq_skeleton_vertex1()->inq_name(), e->inq_skeleton_vertex2()->inq_name());
        Skeleton renamed = standing_skeleton();
        renamed.inq_edge(8u)->set_name("backbone");
        Skeleton rewired;
        for (SkeletonVertex* v : standard.inq_vertices())
            rewired.add_vertex(v);
        // Joints, bone names and bone order stay standard. Only the first joint of the spine
        // becomes the chin, which a check of names alone would miss.
        for (SkeletonEdge* e : standard.inq_edges())
            rewired.add_edge(e->inq_name(), e->inq_name() == VString("spine") ? VString("chin")
                                                                                : e->inq_skeleton_vertex1()->inq_name(),
                             e->inq_skeleton_vertex2()->inq_name());
        Skeleton short_one;
        // Takes 15 of the 16 joints and no bones.
        for (unsigned int i = 0; i < 15; ++i)
            short_one.add_vertex(standard.inq_vertex(i));
        for (const Skeleton* s : {&swapped, &renamed, &rewired, &short_one}) {
            StreamParts p = good;
            // The lambda holds a pointer to a local skeleton, which is sound because compose runs
            // in the same pass of the loop.
            p.skeleton = [s](ZWStream& out) { s->write_to_stream(out); };
            bad.push_back({"skeleton", compose(p)});
        }
    }
    {
        // Bone orders that are not orders of the fifteen bones.
        StreamParts p = good;
        p.order = {0, 1, 2};
        bad.push_back({"short order", compose(p)});
        p.order = good.order;
        // Still fifteen entries, all in range, but one bone appears twice and another is lost, so
        // checks of length and range do not suffice.
        p.order[3] = p.order[4];
        bad.push_back({"repeated bone", compose(p)});
        p.order = good.order;
        // The fifteen bones are numbered 0 to 14, which makes 15 the first number out of range.
        p.order[0] = 15;
        bad.push_back({"unknown bone", compose(p)});
    }
    {
        // A curve set of the wrong set in a place: the spine in place 0.
        StreamParts p = good;
        // The count is still 5 and the set itself is well formed; only its place is wrong.
        p.sets[0] = a->inq_curve_set(2);
        bad.push_back({"spine in the right arm's place", compose(p)});
    }
    // Every cut of the good record.
    const std::vector<unsigned char> whole = compose(good);
    // The cuts fall in different parts. With four-byte ints the bone order and its length take 16
    // * 4 = 64 bytes, so dropping 70 ends inside the belly button, while dropping 1 spoils just
    // the last bone number. The record must be longer than 100 bytes for the fixed cuts to be
    // valid.
    for (size_t cut : {size_t(0), size_t(3), size_t(100), whole.size() / 2, whole.size() - 70, whole.size() - 1})
        bad.push_back({"cut at " + std::to_string(cut), std::vector<unsigned char>(whole.begin(), whole.begin() + cut)});

    for (const auto& b : bad) {
        SCOPED_TRACE(b.first);
        EXPECT_FALSE(read_stream(b.second, target.get()));
        EXPECT_EQ(stream_of(*target), before);
        // Equal bytes do not prove intact pointers: a refused read that had replaced the skeleton
        // by an equal one would leave the curves pointing at the old bones.
        for (const BodyCurve* c : target->inq_curves())
            EXPECT_EQ(c->inq_bone(), target->inq_skeleton()->inq_edge(c->params.bone_name));
    }
    // The good record is read.
    EXPECT_TRUE(read_stream(whole, target.get()));
    // Shows that compose and the model's own writer agree on the layout, without which the
    // refusals above would prove little, and that the target can still be read into after all of
    // them.
    EXPECT_EQ(stream_of(*target), stream_of(*a));
}

TEST(BodyModelEncodings, VisionFileRoundTrip)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("model.bin").c_str());
    auto a = shaped_model();
    {
        // The file object lives in its own block so that it is closed before the same path is
        // opened for reading.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(a->write_binary(f));
    }
    BodyModel b(nullptr);
    {
        VFile f(path, VFile::READ);
        ASSERT_TRUE(b.read_binary(f, true));
    }
    // A much closer match than the 1e-3 asked of the core stream.
    expect_same_curves(*a, b, 1e-9);
    for (const BodyCurve* c : b.inq_curves())
        EXPECT_EQ(c->inq_bone(), b.inq_skeleton()->inq_edge(c->params.bone_name));
    // The file form holds no belly button or bone order.
    EXPECT_FALSE(b.inq_belly_button().set_flag);
    EXPECT_EQ(b.inq_bone_priorities().inq_no_items(), 0);

    // Cut files and a model that is not the standard one are refused and
    // change nothing.
    QFile whole(QString::fromStdString(dir.file("model.bin")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const std::vector<unsigned char> before = stream_of(b);
    // Covers an empty file, one that ends near its start, one cut at a third and one that lacks
    // only its last 9 bytes. b already holds a good model, so a partial read would show in its
    // bytes.
    for (int cut : {0, 10, bytes.size() / 3, bytes.size() - 9}) {
        const std::string name = dir.file("cut" + std::to_string(cut) + ".bin");
        QFile out(QString::fromStdString(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(cut));
        out.close();
        VFile f(VString(name.c_str()), VFile::READ);
        EXPECT_FALSE(b.read_binary(f, true)) << cut;
        EXPECT_EQ(stream_of(b), before);
    }
    // This file is complete, so the refusal comes from what it holds and not from an early end.
    BodyModel plain(nullptr);
    const VString other(dir.file("plain.bin").c_str());
    {
        VFile f(other, VFile::WRITE);
        ASSERT_TRUE(plain.write_binary(f));
    }
    VFile f(other, VFile::READ);
    EXPECT_FALSE(b.read_binary(f, true));
    EXPECT_EQ(stream_of(b), before);
}

TEST(BodyModelEncodings, XmlRoundTrip)
{
    auto a = shaped_model();
    VXmlDoc doc;
    doc.set_root(a->write_to_xml(doc));
    const VXmlNode root = doc.inq_root();
    ASSERT_EQ(root.inq_name(), VString("body_model"));
    // Children in order: skeleton, curve sets, belly button, face, bulges,
    // hands and feet.
    std::vector<std::string> names;
    for (VXmlNode c = root.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling())
        names.push_back(c.inq_name().to_char());
    // Comparing the whole list fixes the order of the children and also rules out extra ones.
    EXPECT_EQ(names, (std::vector<std::string>{"skeleton", "curve_sets", "belly_button", "body_model_face", "bulges",
                                                "hands_feet"}));
    int stored = 0;
    EXPECT_TRUE(root.inq_child("curve_sets").inq_prop_val("no_curve_sets", &stored));
    EXPECT_EQ(stored, 5);

    kytest::ScratchDir dir;
    const VString path(dir.file("model.xml").c_str());
    ASSERT_TRUE(doc.save(path));
    // Parsed again from disk, so the values have gone through their text form; hence the tolerance
    // of 1e-5 for the curves.
    VXmlDoc reread(path);
    BodyModel b(nullptr);
    ASSERT_TRUE(b.read_from_xml(reread.inq_root(), false));
    expect_same_curves(*a, b, 1e-5);
    EXPECT_EQ(b.inq_belly_button(), a->inq_belly_button());
    EXPECT_TRUE(b.inq_belly_button().set_flag);
    EXPECT_TRUE(b.inq_face()->inq_female());
    // The face record must name its new model as owner, not the one it was written from.
    EXPECT_EQ(b.inq_face()->inq_owner(), &b);
    ASSERT_TRUE(b.inq_has_bulges());
    EXPECT_EQ(b.inq_bulges()->inq_size(), 2u);
    ASSERT_TRUE(b.inq_has_hands_feet());
    EXPECT_TRUE(b.inq_hands_feet()->inq_initialised());
    EXPECT_EQ(b.inq_hands_feet()->inq_limb(3u).inq_size(), 1u);
    for (const BodyCurve* c : b.inq_curves())
        EXPECT_EQ(c->inq_bone(), b.inq_skeleton()->inq_edge(c->params.bone_name));
}

TEST(BodyModelEncodings, XmlReaderRefusesMoreThanFiveSetsAndStrangeSkeletons)
{
    auto a = shaped_model();
    auto target = standing_model();
    const std::vector<unsigned char> before = stream_of(*target);

    // Six curve-set children.
    {
        VXmlDoc doc;
        VXmlNode root(doc, "body_model");
        root.add_child(a->inq_skeleton()->write_to_xml(doc));
        VXmlNode sets(doc, "curve_sets");
        // The stored count claims 5 while six children follow, so the reader has to look at the
        // children as well as at the count.
        sets.add_property("no_curve_sets", 5);
        for (unsigned int i = 0; i < 6; ++i)
            sets.add_child(a->inq_curve_set(i < 5 ? i : 4)->write_to_xml(doc));
        root.add_child(sets);
        doc.set_root(root);
        EXPECT_FALSE(target->read_from_xml(doc.inq_root(), false));
        EXPECT_EQ(stream_of(*target), before);
    }
    // A stored count of six.
    {
        VXmlDoc doc;
        VXmlNode root(doc, "body_model");
        root.add_child(a->inq_skeleton()->write_to_xml(doc));
        VXmlNode sets(doc, "curve_sets");
        // The reverse case: the count alone is too high, with no children at all.
        sets.add_property("no_curve_sets", 6);
        root.add_child(sets);
        doc.set_root(root);
        EXPECT_FALSE(target->read_from_xml(doc.inq_root(), false));
        EXPECT_EQ(stream_of(*target), before);
    }
    // A skeleton with a renamed bone; no skeleton at all.
    {
        Skeleton renamed = standing_skeleton();
        renamed.inq_edge(3u)->set_name("shoulder_blade");
        VXmlDoc doc;
        VXmlNode root(doc, "body_model");
        root.add_child(renamed.write_to_xml(doc));
        // Left empty so that the renamed bone is the main thing wrong with the document.
        VXmlNode sets(doc, "curve_sets");
        root.add_child(sets);
        doc.set_root(root);
        EXPECT_FALSE(target->read_from_xml(doc.inq_root(), false));
        EXPECT_EQ(stream_of(*target), before);
        VXmlDoc empty;
        empty.set_root(VXmlNode(empty, "body_model"));
        EXPECT_FALSE(target->read_from_xml(empty.inq_root(), false));
        EXPECT_EQ(stream_of(*target), before);
    }
    // Three sets and no face: the face rectangle comes from the skeleton.
    {
        VXmlDoc doc;
        VXmlNode root(doc, "body_model");
        root.add_child(a->inq_skeleton()->write_to_xml(doc));
        VXmlNode sets(doc, "curve_sets");
        sets.add_property("no_curve_sets", 3);
        for (unsigned int i = 0; i < 3; ++i)
            sets.add_child(a->inq_curve_set(i)->write_to_xml(doc));
        root.add_child(sets);
        doc.set_root(root);
        BodyModel b(nullptr);
        ASSERT_TRUE(b.read_from_xml(doc.inq_root(), false));
        EXPECT_EQ(b.inq_no_curve_sets(), 5u);
        EXPECT_EQ(b.inq_curve_set(1)->inq_curve(0)->spline.inq_points().size(), 16u);
        EXPECT_TRUE(b.inq_curve_set(4)->inq_curve(0)->spline.inq_points().empty());
        // The expected rectangle is computed from the skeleton of a, which b has just read, so the
        // test needs no fixed coordinates.
        EXPECT_EQ(b.inq_face()->inq_face_rect(), BodyModelFace(a->inq_skeleton(), nullptr).inq_face_rect());
        EXPECT_FALSE(b.inq_has_bulges());
    }
}

TEST(BodyModelEncodings, CurveStatisticsStream)
{
    auto a = shaped_model();
    ZData data;
    {
        ZWMemory out(&data);
        a->write_curve_stats_to_stream(out);
    }
    // Read into a model of table sets without statistics: its positioners
    // take the stored originals, the read keeps the curves it found (none
    // laid out here), and laying them out under the read priors gives the
    // writer's curves.
    auto b = standing_model(false);
    // Copies of the points, taken before the read, since the curves themselves could be changed by
    // it.
    std::vector<std::vector<VPoint2D>> unread;
    for (const BodyCurve* c : b->inq_curves())
        unread.push_back(c->spline.inq_points());
    {
        ZRMemory in(data);
        ASSERT_TRUE(b->read_curve_stats_from_stream(in));
        EXPECT_TRUE(in.is_good());
    }
    const std::vector<BodyCurve*> kept = b->inq_curves();
    ASSERT_EQ(kept.size(), unread.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::vector<VPoint2D> now = kept[i]->spline.inq_points();
        ASSERT_EQ(now.size(), unread[i].size()) << i;
        for (size_t k = 0; k < now.size(); ++k)
            EXPECT_TRUE(now[k].x == unread[i][k].x && now[k].y == unread[i][k].y) << i << " " << k;
    }
    // Reading the statistics does not move the curves, so each positioner has to be told to lay
    // out its set before the curves can match those of a.
    for (unsigned int s = 0; s < 5; ++s)
        b->inq_curve_set(s)->inq_curve_positioner()->update_curve_set();
    for (unsigned int s = 0; s < 5; ++s) {
        const VProbModelMVarGauss ga = a->inq_curve_set(s)->inq_curve_positioner()->inq_original_gaussian();
        const VProbModelMVarGauss gb = b->inq_curve_set(s)->inq_curve_positioner()->inq_original_gaussian();
        ASSERT_EQ(gb.inq_no_dims(), ga.inq_no_dims());
        for (unsigned int i = 0; i < ga.inq_no_dims(); ++i)
            EXPECT_NEAR(gb.inq_mean().inq_data_ptr()[i], ga.inq_mean().inq_data_ptr()[i], 1e-6);  // stored as floats
        // The read sets both Gaussians: the working one starts out equal to the stored original.
        EXPECT_EQ(b->inq_curve_set(s)->inq_curve_positioner()->inq_gaussian().inq_mean(), gb.inq_mean());
    }
    expect_same_curves(*a, *b, 1e-4);

    // Statistics of a model whose sets are laid out differently (the spine
    // statistics twice) are refused before any positioner changes.
    ZData wrong;
    {
        // Each Gaussian is well formed, but the first stands where that of set 0 belongs, so the
        // mismatch must be found from the layout of the sets.
        ZWMemory out(&wrong);
        a->inq_curve_set(2)->inq_curve_positioner()->inq_original_gaussian().write_to_stream(out);
        a->inq_curve_set(2)->inq_curve_positioner()->inq_original_gaussian().write_to_stream(out);
    }
    auto c = standing_model();
    // Set 0 is the one watched because it comes first: a reader that applied each Gaussian as soon
    // as it was read would change it before meeting a fault further on.
    const VArray mean = c->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_mean();
    ZRMemory in(wrong);
    EXPECT_FALSE(c->read_curve_stats_from_stream(in));
    EXPECT_FALSE(in.is_good());
    EXPECT_EQ(c->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_mean(), mean);
    // A cut record too.
    const ZData cut(data, 0, data.inq_nbytes() / 2);
    ZRMemory cut_in(cut);
    EXPECT_FALSE(c->read_curve_stats_from_stream(cut_in));
    EXPECT_EQ(c->inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_mean(), mean);
}

TEST(BodyModelEncodings, SelfAssignmentLeavesTheStoredFormAlone)
{
    auto a = shaped_model();
    const std::vector<unsigned char> before = stream_of(*a);
    // Through the reference the assignment gets its own object as source. An operator that cleared
    // its sets before copying them would lose them here.
    BodyModel& same = *a;
    *a = same;
    EXPECT_EQ(stream_of(*a), before);
    // The copy constructor is held to the same measure: the copy must write the same bytes as its
    // source.
    BodyModel copy(*a);
    EXPECT_EQ(stream_of(copy), before);
}
