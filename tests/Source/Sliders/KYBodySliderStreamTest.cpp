// The stored slider tree: golden bytes written with Python's struct from the
// record table, round trips of every kind at single precision, the stored
// flag and value quirks, and the refusal of damaged or hostile records.
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"
#include "tests/Source/Sliders/SliderTreeFixtures.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using BodySculpting::Skeleton;
using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using slidertest::column;
using slidertest::read_tree;
using slidertest::tree_bytes;
using slidertest::values_of;

namespace {

// The golden tree of slidertest::golden_tree() from the record table, one
// hex line.
const char* const golden_script = R"(
import math, struct
def i32(v): return struct.pack('>i', v)
def f32(v): return struct.pack('>f', v)
def s(t): return t.encode('utf-8') + b'\0'
def arr(v, rows=None, cols=1):
    if rows is None: rows = len(v)
    if not v: return struct.pack('>I5i', 5, 0, 1, 1, 1, 1)
    return struct.pack('>I5i', 5, cols, rows, 1, 1, 1) + b''.join(f32(x) for x in v)
def head(kind, name, depth, mask=(), origin=(), offset=0.0, value=0.5, opacity=(), disabled=0):
    return (i32(kind) + arr(list(mask)) + arr(list(origin)) + i32(depth) + s(name) + f32(offset) + f32(value)
            + arr(list(opacity)) + i32(disabled))
def skeleton(joints, bones, scale=0.0):
    b = i32(len(joints))
    for n, x, y in joints: b += s(n) + struct.pack('>??ff?', True, True, x, y, True)
    b += i32(len(bones))
    for f, t, n in bones: b += s(f) + s(t) + s(n) + struct.pack('>?', True)
    return b + struct.pack('>d', scale) + arr([]) + arr([])
def edges(joints, bones):
    p = {n: (x, y) for n, x, y in joints}
    out = []
    for f, t, n in bones: out += [p[t][0] - p[f][0], p[t][1] - p[f][1]]
    return out
# The curve slider "slim" with its child "chest" (made by name, never set).
o, t, m = [1.0, 2.0, 3.0], [2.0, 2.0, 5.0], [1.0, 0.0, 1.0]
axis = [b - a for a, b in zip(o, t)]
mean = [a * w for a, w in zip(axis, m)]
lo, hi = -0.5, 1.0
gamma = -math.log(2) / math.log(-lo / (hi - lo))
chest = head(1, 'chest', 2, disabled=1) + arr([]) * 3 + f32(-1) + f32(1) + f32(0) + f32(1) + i32(0)
slim = (head(1, 'slim', 1, m, o, 0.25, 0.3, [0.0, 0.5, 1.0], 0) + arr(t) + arr(axis) + arr(mean)
        + f32(lo) + f32(hi) + f32(math.sqrt(sum(x * x for x in mean))) + f32(gamma) + i32(1) + chest)
# The skeleton slider "stretch neck": three joints, two bones.
oj = [('top', 10.0, 20.0), ('mid', 10.0, 50.0), ('low', 12.0, 90.0)]
tj = [('top', 10.0, 10.0), ('mid', 10.5, 50.25), ('low', 12.0, 95.0)]
bones = [('top', 'mid', 'upper'), ('mid', 'low', 'lower')]
d = [math.dist(a[1:], b[1:]) for a, b in zip(oj, tj)]
anchor = d.index(min(d))
neck = (head(2, 'stretch neck', 1) + skeleton(oj, bones) + arr(edges(oj, bones)) + arr(edges(tj, bones))
        + i32(anchor) + f32(-1) + f32(1) + i32(0))
# The compound "built" of a curve and a skeleton slider, both made by name.
dummy = head(1, 'built_dummy', 0, value=0.75) + arr([]) * 3 + f32(-1) + f32(1) + f32(0) + f32(1) + i32(0)
widen = head(2, 'widen_shoulders_dummy', 0) + skeleton([], []) + arr([]) + arr([]) + i32(-1) + f32(-1) + f32(1) + i32(0)
built = head(3, 'built', 1, value=0.625) + arr([0.5, 1.5]) + arr([-1.0, 2.0], 1, 2) + i32(2) + dummy + widen + i32(0)
root = head(0, 'root', 0) + i32(3) + slim + neck + built
print(root.hex())
)";

}  // namespace

// The script packs the tree from its own record table, independently of the C++ writer, so an
// error made the same way in writer and reader still shows. The bytes read back are the script's,
// not the writer's.
TEST(KYBodySliderStream, GoldenTreeMatchesPythonStructAndReadsBack)
{
    const QList<QByteArray> lines = slidertest::python_lines(golden_script);
    // Has to come before lines is indexed: both the assertion message and the fromHex call below
    // use lines[0], which an empty list does not have.
    KYTEST_REQUIRE(!lines.isEmpty(), "no Python");
    ASSERT_EQ(lines.size(), 1) << lines[0].toStdString();
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::golden_tree(nullptr);
    const QByteArray golden = QByteArray::fromHex(lines[0].trimmed());
    EXPECT_EQ(tree_bytes(tree.get()).toHex(), golden.toHex());
    bool good = false;
    // Starts at a value the check below rejects, so a count that was never filled in fails. Zero
    // bytes left means the reader took exactly the record and nothing was skipped at its end.
    int left = -1;
    const std::unique_ptr<KYBodySliderBase> back = read_tree(golden, &good, &left);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(good);
    EXPECT_EQ(left, 0);
    slidertest::expect_same_tree(*tree, *back);
    // The second writing can match to the byte because every number read back is already an exact
    // single-precision value, so storing it again rounds nothing.
    EXPECT_EQ(tree_bytes(back.get()), golden);
}

// Sliders hold doubles, while the record holds 32-bit floats and an integer flag. One write and
// read may therefore change values, and this test pins down which changes are accepted.
TEST(KYBodySliderStream, StoredNumbersAreSinglePrecisionAndTheFlagIsTruncated)
{
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::golden_tree(nullptr);
    const std::unique_ptr<KYBodySliderBase> back = read_tree(tree_bytes(tree.get()));
    ASSERT_NE(back, nullptr);
    const KYBodySliderBase* slim = back->inq_slider(VString("slim"));
    ASSERT_NE(slim, nullptr);
    // 0.3 comes back as the nearest float.
    EXPECT_EQ(slim->slider_value, 0.30000001192092896);
    // A flag of 0.5 is stored as 0; 1.0 stays 1.0.
    EXPECT_EQ(tree->inq_slider(VString("slim"))->disabled_flag, 0.5);
    EXPECT_EQ(slim->disabled_flag, 0.0);
    EXPECT_EQ(back->inq_slider(VString("chest"))->disabled_flag, 1.0);
    const auto* curve = static_cast<const KYBodySliderCurve*>(slim);
    const auto* original = static_cast<const KYBodySliderCurve*>(tree->inq_slider(VString("slim")));
    // For limits -0.5 and 1.0 the script's formula gives gamma = ln 2 / ln 3, about 0.6309. No
    // float holds that exactly, so the inequality that follows proves that rounding really took
    // place and the equality here is not trivially true.
    EXPECT_EQ(curve->gamma, static_cast<double>(static_cast<float>(original->gamma)));
    EXPECT_NE(curve->gamma, original->gamma);
    // The axis from (1, 2, 3) to (2, 2, 5) is (1, 0, 2). The mask (1, 0, 1) leaves it unchanged,
    // so its norm is sqrt(1 + 4), again rounded to a float.
    EXPECT_EQ(curve->mean_target_axis_norm, static_cast<double>(static_cast<float>(std::sqrt(5.0))));
    // Any non-zero stored flag reads back as 1.0.
    for (int stored : {2, -7, 0x12000000}) {
        // The values cover a positive flag, a negative one, and one whose only non-zero byte is
        // the first in the big-endian record. Testing just the low byte, or just for 1, would get
        // some of them wrong.
        const std::unique_ptr<KYBodySliderBase> c = read_tree(slidertest::Record::curve("c").disabled(stored).bytes());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->disabled_flag, 1.0);
    }
}

TEST(KYBodySliderStream, FullTreeRoundTripsAndRewritesToTheSameBytes)
{
    // Declared before the tree so that it is destroyed after the nodes that were built with its
    // address. Its own pointer to the tree can only be set once the tree exists.
    slidertest::RecordingControl control;
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::full_tree(&control);
    control.tree = tree.get();
    control.calls.clear();  // the compound's configuring search reported
    const QByteArray bytes = tree_bytes(tree.get());
    EXPECT_TRUE(control.calls.empty());
    bool good = false;
    const std::unique_ptr<KYBodySliderBase> back = read_tree(bytes, &good);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(good);
    // Components are not part of this count, because they hang in the compound's own list and not
    // among the children. That is why those of "built" are checked separately below.
    EXPECT_EQ(back->inq_descendants().size(), 47u);
    slidertest::expect_same_tree(*tree, *back);
    EXPECT_EQ(tree_bytes(back.get()), bytes);
    // Nodes read from a stream have no control and tell nobody: not while
    // read, not when moved or updated.
    EXPECT_TRUE(control.calls.empty());
    for (const KYBodySliderBase* node : back->inq_descendants())
        EXPECT_EQ(node->control, nullptr);
    const auto* built = static_cast<const KYBodySliderCompound*>(back->inq_slider(VString("built")));
    ASSERT_EQ(built->components.size(), 2u);
    for (const KYBodySliderBase* c : built->components) {
        // A component has no parent even though a compound holds it, so code that walks upwards
        // from a component stops there at once.
        EXPECT_EQ(c->parent, nullptr);
        EXPECT_EQ(c->control, nullptr);
    }
    const VArray shape = slidertest::full_shape();
    // The inner call moves the shape with "slim" alone at 0.8, and the outer one then fits the
    // whole tree to that moved shape. Together they exercise both directions of updating on nodes
    // without a control.
    back->update_slider_from_shape_vector(back->inq_slider(VString("slim"))->update_shape_vector_from_slider(shape, 0.8));
    back->inq_slider(VString("tall"))->set_slider_value(0.1);
    EXPECT_TRUE(control.calls.empty());
    // The original still reports.
    tree->inq_slider(VString("tall"))->set_slider_value(0.1);
    // Exactly one report for one change. It also shows that the recorder works, so the empty lists
    // above mean silence and not a recorder that never records.
    EXPECT_EQ(control.calls.size(), 1u);
}

TEST(KYBodySliderStream, TheProjectsObjectMayBeEmpty)
{
    // No tree is stored as no bytes, and reading no bytes gives null with the stream still good.
    // Null alone is therefore not a sign of failure here; a caller has to ask the stream as well.
    EXPECT_TRUE(tree_bytes(nullptr).isEmpty());
    const ZData none;
    ZRMemory in(none);
    EXPECT_EQ(KYBodySliderBase::read_slider_tree(in), nullptr);
    EXPECT_TRUE(in.is_good());
    // A tree reads back through the same pair.
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::golden_tree(nullptr);
    const QByteArray bytes = tree_bytes(tree.get());
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory all(data);
    const std::unique_ptr<KYBodySliderBase> back = KYBodySliderBase::read_slider_tree(all);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(all.is_good());
    EXPECT_EQ(all.inq_nbytes_left(), 0);
    // The four are "slim", its child "chest", "stretch neck" and "built". The root itself is not
    // counted, nor are the two components of "built".
    EXPECT_EQ(back->inq_descendants().size(), 4u);
}

TEST(KYBodySliderStream, EveryCutOfARecordIsRefusedWhole)
{
    const QByteArray bytes = tree_bytes(slidertest::golden_tree(nullptr).get());
    visiontest::Messages quiet;
    // Runs from zero bytes to one byte short of the full record, so the cut falls inside every
    // field once. For zero bytes read_tree is expected to report failure, unlike the direct
    // read_slider_tree call in the test above.
    for (int n = 0; n < bytes.size(); ++n) {
        // Starts true where a refusal is expected and false where success is, so a flag that
        // read_tree left untouched would fail the test either way.
        bool good = true;
        const std::unique_ptr<KYBodySliderBase> back = read_tree(bytes.left(n), &good);
        ASSERT_EQ(back, nullptr) << n;
        ASSERT_FALSE(good) << n;
    }
}

TEST(KYBodySliderStream, HostileRecordsFailTheRead)
{
    using slidertest::Record;
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QByteArray ok_curve = Record::curve("c").bytes();
    // The smallest record there is.
    const QByteArray minimal = Record::root("").bytes();
    // In the script's layout an empty root takes 4 bytes for the kind, 3 x 24 for its empty
    // arrays, 4 for the depth, 1 for the name's terminator, 8 for offset and value, 4 for the flag
    // and 4 for the child count: 97 in all. A new field in the record has to change the constant
    // too.
    ASSERT_EQ(minimal.size(), KYBodySliderBase::min_record_nbytes);
    // Limits are tested from both sides: one child or one nesting level fewer, or a compound of 2
    // or 4 in place of 1 or 5, reads well in the second loop. The case with too many children
    // carries all its records, so it has to fail on the limit and not for lack of bytes.
    const Case cases[] = {
        {"an unknown kind", Record(4, "x").bytes()},
        {"a negative kind", Record(-1, "x").bytes()},
        {"an unknown kind below the root", Record::root("r").child(Record(7, "x")).bytes()},
        {"a huge child count", Record::root("r").count(0x7fffffff).bytes()},
        {"a negative child count", Record::root("r").count(-2).bytes()},
        {"more children than bytes", Record::root("r").count(3).bytes() + ok_curve},
        {"more children than the maximum", Record::root("r").count(KYBodySliderBase::max_children + 1).bytes() +
                                               minimal.repeated(KYBodySliderBase::max_children + 1)},
        {"records nested too deep", Record::chain(KYBodySliderBase::max_nesting + 2).bytes()},
        {"a compound of one", Record::compound("b", 1).bytes()},
        {"a compound of five", Record::compound("b", 5).bytes()},
        {"a compound of none", Record::compound("b", 0).bytes()},
        {"a NaN offset", Record::root("r").offset(NAN).bytes()},
        {"an infinite value", Record::root("r").value(INFINITY).bytes()},
        {"a NaN in an array", Record::root("r").mask({1.0, NAN}).bytes()},
        {"a NaN gamma", Record::curve("c").gamma(NAN).bytes()},
        {"a zero gamma", Record::curve("c").gamma(0.0).bytes()},
        {"a negative gamma", Record::curve("c").gamma(-2.0).bytes()},
        {"an infinite limit", Record::curve("c").limits(-INFINITY, 1).bytes()},
        {"a skeleton bone to a joint not read", Record::skeleton("s", true).bytes()},
    };
    visiontest::Messages quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool good = true;
        EXPECT_EQ(read_tree(c.bytes, &good), nullptr);
        EXPECT_FALSE(good);
    }
    // The same builders make readable records when nothing is wrong.
    for (const QByteArray& fine :
         {Record::root("r").child(Record::curve("c")).bytes(), Record::compound("b", 2).bytes(),
          Record::compound("b", 4).bytes(), Record::chain(KYBodySliderBase::max_nesting + 1).bytes(),
          Record::skeleton("s", false).bytes(),
          Record::root("r").count(KYBodySliderBase::max_children).bytes() +
              minimal.repeated(KYBodySliderBase::max_children)}) {
        bool good = false;
        EXPECT_NE(read_tree(fine, &good), nullptr);
        EXPECT_TRUE(good);
    }
}

TEST(KYBodySliderStream, DepthsFollowTheTreeWhateverTheRecordsSay)
{
    using slidertest::Record;
    const QByteArray bytes =
        Record::root("r").depth(4).child(Record::root("a").depth(9).child(Record::curve("b").depth(-3))).bytes();
    const std::unique_ptr<KYBodySliderBase> tree = read_tree(bytes);
    ASSERT_NE(tree, nullptr);
    // Only the top record's depth is taken as stored. Below it each node gets its parent's depth
    // plus one, so 4 leads to 5 and 6 and the stored 9 and -3 are ignored.
    EXPECT_EQ(tree->depth, 4);
    EXPECT_EQ(tree->inq_slider(VString("a"))->depth, 5);
    EXPECT_EQ(tree->inq_slider(VString("b"))->depth, 6);
}

TEST(KYBodySliderStream, ReadingReplacesChildrenAndComponents)
{
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::golden_tree(nullptr);
    // The target starts with another name, three components and a child, so anything that survives
    // the read shows up in the checks below.
    KYBodySliderCompound built(VString("old"), nullptr);
    built.set(new KYBodySliderCurve(VString("x"), nullptr), new KYBodySliderCurve(VString("y"), nullptr),
              new KYBodySliderCurve(VString("z"), nullptr));
    built.add_child(new KYBodySliderCurve(VString("kid"), nullptr));
    const QByteArray bytes = tree_bytes(tree->inq_slider(VString("built")));
    // A record opens with its 4-byte kind. Here the object already exists and read_from_stream
    // starts at the field after the kind, so those bytes are skipped; left in, they would shift
    // every later field.
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData() + 4), bytes.size() - 4);
    ZRMemory in(data);
    built.read_from_stream(in);
    ASSERT_TRUE(in.is_good());
    EXPECT_EQ(built.name, VString("built"));
    ASSERT_EQ(built.components.size(), 2u);
    EXPECT_EQ(built.components[0]->name, VString("built_dummy"));
    EXPECT_EQ(built.components[0]->slider_value, 0.75);
    // The stored compound ends with a child count of 0, so "kid" must be gone and not kept beside
    // what was read.
    EXPECT_TRUE(built.children.empty());
}

// The const evaluations write nothing: the stored tree is the same bytes
// after every node was evaluated, from several threads at once, and each
// thread got what one thread gets.
TEST(KYBodySliderStream, ConstEvaluationsLeaveTheTreeAsItWas)
{
    const std::unique_ptr<KYBodySliderBase> tree = slidertest::full_tree(nullptr);
    const QByteArray before = tree_bytes(tree.get());
    const VArray shape = slidertest::full_shape();
    const std::vector<KYBodySliderBase*> nodes = tree->inq_descendants();
    // Threads share the nodes and the shape for reading only, and each call appends to its own two
    // vectors. The second call takes the shape just made, turning a value into a shape and back
    // into a value.
    auto evaluate = [&nodes, &shape](std::vector<VArray>* out, std::vector<double>* values) {
        for (const KYBodySliderBase* node : nodes)
            for (double value : {0.1, 0.5, 0.95}) {
                out->push_back(node->inq_shape_vector_at(shape, value));
                values->push_back(node->inq_slider_value_from_shape_vector(out->back()));
            }
    };
    std::vector<VArray> serial;
    std::vector<double> serial_values;
    evaluate(&serial, &serial_values);
    // Sized in full before any thread starts, because the threads keep pointers to the elements
    // and growing the vector would move them.
    std::vector<std::vector<VArray>> moved(4);
    std::vector<std::vector<double>> values(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back(evaluate, &moved[i], &values[i]);
    // All threads are joined before the first assertion. A failing ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < 4; ++i) {
        // Checked first because the loop below indexes this thread's results by the serial count.
        // The comparisons are exact, with no tolerance, since the same inputs have to give the
        // same doubles in every thread.
        ASSERT_EQ(moved[i].size(), serial.size());
        for (size_t k = 0; k < serial.size(); ++k)
            ASSERT_EQ(moved[i][k], serial[k]) << k;
        EXPECT_EQ(values[i], serial_values);
    }
    EXPECT_EQ(tree_bytes(tree.get()), before);
    // The writing forms do change it.
    tree->inq_slider(VString("built"))->update_shape_vector_from_slider(shape, 0.7);
    // Shows that the byte comparison can notice a changed node, which gives the equality above its
    // meaning.
    EXPECT_NE(tree_bytes(tree.get()), before);
}
