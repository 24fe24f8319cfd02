// The body model's face record: construction from a skeleton, copies and
// owners, the face result kept apart from points and gender, the boundary
// hull against scipy, the current and the older stream forms (golden bytes
// from Python's struct), XML, damaged input, and the feature points under
// concurrent writers and readers.
#include "BodySculpting/Model/BodyModelFace.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Made-up addresses that only tell two owners apart. No BodyModel lives there, so a test may
// compare these pointers but must not read through them.
BodyModel* const owner_a = reinterpret_cast<BodyModel*>(0x1000);
BodyModel* const owner_b = reinterpret_cast<BodyModel*>(0x2000);

// The value a double has after a trip through a single precision field. 0.5 comes back unchanged
// and 0.3 does not, so narrowed values can be compared exactly instead of within a tolerance.
double to_float(double v)
{
    return static_cast<double>(static_cast<float>(v));
}

// Fills the slots with differing numbers, so that two swapped or shifted slots show up: the
// integers run -15, -5, 5 and so on, the reals -1.25, -0.75, -0.25 and so on. The golden script
// repeats both formulas and the rectangle's numbers, so a change here has to be made there too.
HLXFaceLib::VFaceResult sample_result()
{
    HLXFaceLib::VFaceResult r;
    r.rect = VRect(VPoint2D(210.5, 95.25), 64.5, 70.75, 0.125);
    for (int i = 0; i < HLXFaceLib::VFaceResult::no_int_slots; ++i)
        r.set_int_slot(i, 10 * (i + 1) - 25);
    for (int i = 0; i < HLXFaceLib::VFaceResult::no_real_slots; ++i)
        r.set_real_slot(i, 0.5 * i - 1.25);
    // Set apart from the 0.0 of a new record, because the stream form leaves this field out and
    // the golden test looks for exactly that difference.
    r.faciness = 0.75;
    return r;
}

// Values exact in single precision, so that the stream trip is exact.
BodyModelFace sample_face()
{
    BodyModelFace f(owner_a);
    f.set_face(sample_result());
    // The last point is unset, so that the copies and stream trips have to carry the flag as well
    // as the coordinates.
    f.set_feature_points(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(200, 80), VPoint2D(222.5, 81.25), VPoint2D(211, 110, false)}));
    // The opposite of what a new record starts with; a gender lost on the way would otherwise go
    // unnoticed.
    f.set_female(false);
    return f;
}

// Writes the record into a memory block and returns a deep copy of the bytes, since the block
// itself ends with this function.
QByteArray stream_bytes(const BodyModelFace& f)
{
    ZData data;
    ZWMemory out(&data);
    f.write_to_stream(out);
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// Reads one record from the bytes, in the older form on request. The return value and the stream's
// own state are handed back separately, because the tests on damaged input demand that both report
// the failure.
bool read_stream(const QByteArray& bytes, BodyModelFace* target, bool older = false, bool* good = nullptr)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory in(data);
    const bool ok = older ? target->read_from_stream_rect(in) : target->read_from_stream(in);
    if (good)
        *good = in.is_good();
    return ok;
}

void expect_same_points(const VPoint2DVec& a, const VPoint2DVec& b)
{
    // Keeps the loop from indexing past a shorter list. A failed ASSERT leaves only this helper,
    // so the calling test still runs on.
    ASSERT_EQ(a.inq_no_points(), b.inq_no_points());
    for (unsigned int i = 0; i < a.inq_no_points(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].set_flag, b[i].set_flag) << i;
    }
}

// Compares exactly and includes the owner, so a record read or copied under another owner needs
// set_owner() before it can pass. The rectangle and the yaw are covered as parts of the face
// result.
void expect_same(const BodyModelFace& a, const BodyModelFace& b)
{
    expect_same_points(a.inq_feature_points(), b.inq_feature_points());
    EXPECT_EQ(a.inq_female(), b.inq_female());
    EXPECT_EQ(a.inq_owner(), b.inq_owner());
    EXPECT_EQ(a.inq_face_result(), b.inq_face_result());
}

// sample_face() packed from the record layout (current form) and an older
// record (points, yaw, rectangle, female); one hex line each.
const char* const golden_script = R"(
import struct
pts = [(200.0, 80.0, True), (222.5, 81.25, True), (211.0, 110.0, False)]
def p_vec(v): return struct.pack('>i', len(v)) + b''.join(struct.pack('>ff?', x, y, s) for x, y, s in v)
rect = struct.pack('>fffff?', 64.5, 70.75, 0.125, 210.5, 95.25, True)
ints = [10 * (i + 1) - 25 for i in range(6)]
reals = [0.5 * i - 1.25 for i in range(6)]
cur = p_vec(pts) + rect + struct.pack('>6i', *ints) + struct.pack('>6f', *reals) + struct.pack('>?', False)
old = p_vec([(5.5, 6.5, True)]) + struct.pack('>f', -0.375) + struct.pack('>fffff?', 30.0, 40.0, -0.5, 12.0, 13.0, True) + struct.pack('>?', True)
print(cur.hex())
print(old.hex())
)";

// The hull vertices of the points (scipy, Qhull) as "x y" lines.
const char* const hull_script = R"(
import sys
import numpy as np
from scipy.spatial import ConvexHull
pts = np.array([[float(v) for v in line.split()] for line in sys.stdin.read().strip().splitlines()])
for i in ConvexHull(pts).vertices:
    print(repr(pts[i][0]), repr(pts[i][1]))
)";

}  // namespace

TEST(BodyModelFace, NewRecordsAreFemaleWithTheDefaultResult)
{
    const BodyModelFace f(owner_a);
    EXPECT_EQ(f.inq_owner(), owner_a);
    EXPECT_TRUE(f.inq_female());
    EXPECT_EQ(f.inq_feature_points().inq_no_points(), 0u);
    EXPECT_EQ(f.inq_face_result(), HLXFaceLib::VFaceResult());
    EXPECT_EQ(f.inq_face_yaw(), 0.0);
    EXPECT_TRUE(f.inq_face_rect().inq_is_empty());
}

TEST(BodyModelFace, RectangleFromTheSkeletonsHeadJoints)
{
    Skeleton s = bodytest::standing_skeleton();
    // Vertex 0 is the forehead and vertex 1 the chin. They lie 60 apart, which gives a 60 by 60
    // upright square around their midpoint (100, 130).
    s.set_vertex_position(0, VPoint2D(100, 100));
    s.set_vertex_position(1, VPoint2D(100, 160));
    const BodyModelFace f(&s, owner_b);
    EXPECT_EQ(f.inq_owner(), owner_b);
    EXPECT_TRUE(f.inq_female());
    const VRect r = f.inq_face_rect();
    EXPECT_NEAR(r.width, 60.0, 1e-9);
    EXPECT_NEAR(r.height, 60.0, 1e-9);
    EXPECT_NEAR(r.angle, 0.0, 1e-12);
    EXPECT_NEAR(r.center.x, 100.0, 1e-9);
    EXPECT_NEAR(r.center.y, 130.0, 1e-9);
    // Turned with the face bone: chin to the left of the forehead means a
    // quarter turn, the rectangle's down direction pointing left.
    s.set_vertex_position(1, VPoint2D(40, 100));
    BodyModelFace g;
    g.set_face_rect_from_skeleton(&s);
    // The absolute value accepts a quarter turn either way; the check of the bottom edge below
    // decides the direction.
    EXPECT_NEAR(std::fabs(g.inq_face_rect().angle), M_PI / 2, 1e-12);
    EXPECT_NEAR(g.inq_face_rect().center.x, 70.0, 1e-9);
    EXPECT_NEAR(g.inq_face_rect().width, 60.0, 1e-9);
    // Corners 2 and 4 span the chin side, so their mean is the middle of that edge. From the
    // center (70, 100) half the height, 30, to the left gives (40, 100), the chin itself; a turn
    // the wrong way would give x = 100.
    const VPoint2D bottom = (g.inq_face_rect().inq_corner2() + g.inq_face_rect().inq_corner4()) / 2;
    EXPECT_NEAR(bottom.x, 40.0, 1e-9);
    EXPECT_NEAR(bottom.y, 100.0, 1e-9);
    // No skeleton: a warning and the rectangle as it was.
    visiontest::Messages messages;
    // Both a null pointer and a skeleton without joints are tried, each adding one message to the
    // count of two.
    g.set_face_rect_from_skeleton(nullptr);
    const Skeleton empty;
    g.set_face_rect_from_skeleton(&empty);
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_NEAR(g.inq_face_rect().width, 60.0, 1e-9);
}

TEST(BodyModelFace, CopiesCarryPointsGenderResultAndOwner)
{
    const BodyModelFace src = sample_face();
    const BodyModelFace copy(src);
    expect_same(copy, src);
    // This constructor takes everything but the owner from the source, so the parts are compared
    // one by one; expect_same() would fail on the owner.
    const BodyModelFace moved_owner(src, owner_b);
    EXPECT_EQ(moved_owner.inq_owner(), owner_b);
    expect_same_points(moved_owner.inq_feature_points(), src.inq_feature_points());
    EXPECT_EQ(moved_owner.inq_face_result(), src.inq_face_result());

    // The target starts with the other owner, so the comparison after the assignment also shows
    // that the owner is taken over from the source. The same holds for set_face() with a record
    // pointer below.
    BodyModelFace target(owner_b);
    target = src;
    expect_same(target, src);
    BodyModelFace via(owner_b);
    via.set_face(&src);
    expect_same(via, src);

    // Self-assignment changes nothing (and returns: the lock is not
    // recursive).
    BodyModelFace& alias = target;
    target = alias;
    expect_same(target, src);
    target.set_face(&target);
    expect_same(target, src);
    visiontest::Messages messages;
    // A null source gives one message and leaves the record as it was. The cast names the overload
    // that takes a record, as set_face() also accepts a bare face result.
    target.set_face(static_cast<const BodyModelFace*>(nullptr));
    EXPECT_EQ(messages.count(), 1u);
    expect_same(target, src);
}

TEST(BodyModelFace, FaceResultIsReplacedWithoutPointsOrGender)
{
    BodyModelFace f = sample_face();
    const VPoint2DVec points = f.inq_feature_points();
    HLXFaceLib::VFaceResult r;
    r.rect = VRect(VPoint2D(1, 2), 3, 4, 0.5);
    // The two yaws get different values, so that a mix-up between them would show in the checks
    // below.
    r.mean_yaw = 0.625;
    r.detector_yaw = -0.25;
    f.set_face(r);
    EXPECT_FALSE(f.inq_female());
    expect_same_points(f.inq_feature_points(), points);
    EXPECT_EQ(f.inq_face_result(), r);
    // The yaw is the sixth stored real.
    EXPECT_EQ(f.inq_face_yaw(), 0.625);
    // Changes the mean yaw alone, which is real slot 5; the detector's yaw in the same result has
    // to keep its -0.25.
    f.set_face_yaw(-0.5);
    EXPECT_EQ(f.inq_face_result().inq_real_slot(5), -0.5);
    EXPECT_EQ(f.inq_face_result().detector_yaw, -0.25);
    f.set_face_rect(VRect(VPoint2D(7, 8), 9, 10, 0));
    EXPECT_EQ(f.inq_face_result().rect.width, 9.0);
}

TEST(BodyModelFace, FlipHeadTwiceRestoresTheAngle)
{
    // Covers zero, a value just above it, both signs and both ends of the range, where adding a
    // half turn has to wrap.
    const double angles[] = {0.0, 0.3, -0.3, 2.9, -2.9, M_PI, -M_PI, 1e-9};
    for (double a : angles) {
        BodyModelFace f;
        f.set_face_rect(VRect(VPoint2D(5, 5), 10, 12, a));
        const double once = f.flip_head();
        EXPECT_EQ(once, f.inq_face_rect().angle);
        EXPECT_GE(once, -M_PI - 1e-12);
        EXPECT_LE(once, M_PI + 1e-12);
        // The remainder drops whole turns, so that angles differing by 2 pi count as equal. For a
        // = 0.3 the flipped angle within the range is about -2.84; less 0.3 and less pi that is -2
        // pi, whose remainder is 0.
        EXPECT_NEAR(std::remainder(once - a - M_PI, 2 * M_PI), 0.0, 1e-12) << a;
        const double twice = f.flip_head();
        EXPECT_NEAR(std::remainder(twice - a, 2 * M_PI), 0.0, 1e-12) << a;
        EXPECT_EQ(f.inq_face_rect().width, 10.0);
    }
}

TEST(BodyModelFace, RescaleAndTransformMovePointsAndRectangle)
{
    BodyModelFace f = sample_face();
    // Positions and sizes double while the angle stays: the point (222.5, 81.25) goes to (445,
    // 162.5), the width 64.5 to 129 and the center's x 210.5 to 421.
    f.rescale(2.0);
    const VPoint2DVec p = f.inq_feature_points();
    EXPECT_EQ(p[1].x, 445.0);
    EXPECT_EQ(p[1].y, 162.5);
    EXPECT_EQ(f.inq_face_rect().width, 129.0);
    EXPECT_EQ(f.inq_face_rect().center.x, 421.0);
    EXPECT_EQ(f.inq_face_rect().angle, 0.125);

    BodyModelFace g = sample_face();
    // A turn by 0.5, a scale of 1.5 and a shift. The rectangle's own angle of 0.125 therefore ends
    // at 0.625, and its width at 64.5 * 1.5.
    const VTransform2DSim sim(0.5, 1.5, 10.0, -20.0);
    g.transform(sim);
    const VPoint2DVec q = g.inq_feature_points(), orig = sample_face().inq_feature_points();
    // Stops before the third sample point, which is unset; only the set points are held to the
    // transform's result.
    for (unsigned int i = 0; i < 2; ++i) {
        const VPoint2D want = sim.apply(orig[i]);
        EXPECT_NEAR(q[i].x, want.x, 1e-9);
        EXPECT_NEAR(q[i].y, want.y, 1e-9);
    }
    const VRect want = sim.apply(sample_face().inq_face_rect());
    EXPECT_NEAR(g.inq_face_rect().center.x, want.center.x, 1e-9);
    EXPECT_NEAR(g.inq_face_rect().width, 64.5 * 1.5, 1e-9);
    EXPECT_NEAR(g.inq_face_rect().angle, 0.625, 1e-12);
}

TEST(BodyModelFace, BoundaryIsTheDilatedHullOfTheFeaturePoints)
{
    BodyModelFace f;
    // The width sets how far the boundary is pushed out: a tenth of 50 gives the 5 pixels checked
    // below. Without feature points there is no hull, and the result is an empty contour that is
    // still marked closed.
    f.set_face_rect(VRect(VPoint2D(0, 0), 50, 50, 0));
    const VContour none = f.inq_face_boundary();
    EXPECT_EQ(none.inq_no_points(), 0u);
    EXPECT_TRUE(none.closed);

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // A fixed seed repeats the same points from run to run. The expected hull is computed from
    // these very points, so the test does not depend on which numbers the generator yields.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    VPoint2DVec points;
    QByteArray input;
    for (int i = 0; i < 40; ++i) {
        const VPoint2D p(u(rng), u(rng) * 0.7 + 10);
        points.push_back(p);
        // Seventeen significant digits carry a double through text without loss, so Python works
        // on the same coordinates.
        input += QByteArray::number(p.x, 'g', 17) + " " + QByteArray::number(p.y, 'g', 17) + "\n";
    }
    f.set_feature_points(points);
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", hull_script}, input);
    ASSERT_EQ(r.code, 0) << r.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    const VContour boundary = f.inq_face_boundary();
    EXPECT_TRUE(boundary.closed);
    // Pushing the hull out has to keep one boundary point for each hull vertex, with no extra
    // points at the corners.
    ASSERT_EQ(boundary.inq_no_points(), static_cast<unsigned int>(lines.size()));
    // Every scipy hull vertex has its boundary point a tenth of the face
    // width (5 px) away, further from the middle of the points.
    VPoint2D mid(0, 0);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> xy = line.trimmed().split(' ');
        mid = mid + VPoint2D(xy[0].toDouble(), xy[1].toDouble()) / lines.size();
    }
    // The two hulls may start at different vertices or run in opposite directions, so each vertex
    // searches the whole boundary instead of being matched by index.
    for (const QByteArray& line : lines) {
        const QList<QByteArray> xy = line.trimmed().split(' ');
        const VPoint2D v(xy[0].toDouble(), xy[1].toDouble());
        int matches = 0;
        for (unsigned int i = 0; i < boundary.inq_no_points(); ++i) {
            const VPoint2D b = boundary.inq_point(i);
            // The distance alone would also accept a hull shrunk by 5 pixels; the comparison with
            // the middle demands that the point lies outward.
            if (std::fabs(b.inq_dist(v) - 5.0) < 1e-9 && b.inq_dist(mid) > v.inq_dist(mid))
                ++matches;
        }
        EXPECT_GE(matches, 1) << line.toStdString();
    }
}

TEST(BodyModelFace, BoundaryOfDegeneratePointsIsFinite)
{
    // One point, two points, four on a line and three that coincide: none encloses an area, and
    // coinciding points give edges of length zero, where scaling a direction to unit length would
    // yield NaN. The test sets no point count, so an empty contour passes as well.
    const std::vector<VPoint2DVec> cases = {
        VPoint2DVec(std::vector<VPoint2D>{VPoint2D(3, 4)}),
        VPoint2DVec(std::vector<VPoint2D>{VPoint2D(3, 4), VPoint2D(9, 4)}),
        VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(3, 3)}),
        VPoint2DVec(std::vector<VPoint2D>{VPoint2D(5, 5), VPoint2D(5, 5), VPoint2D(5, 5)}),
    };
    for (const VPoint2DVec& points : cases) {
        BodyModelFace f;
        f.set_face_rect(VRect(VPoint2D(0, 0), 20, 20, 0));
        f.set_feature_points(points);
        const VContour b = f.inq_face_boundary();
        for (unsigned int i = 0; i < b.inq_no_points(); ++i) {
            EXPECT_TRUE(std::isfinite(b.inq_point(i).x)) << points.inq_no_points();
            EXPECT_TRUE(std::isfinite(b.inq_point(i).y)) << points.inq_no_points();
        }
    }
}

TEST(BodyModelFace, GoldenBytesFromPythonStruct)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", golden_script});
    ASSERT_EQ(r.code, 0) << r.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const BodyModelFace f = sample_face();
    // Comparing as hex text makes a failure readable. The script packs big-endian: the point count
    // and nine bytes for each point, the rectangle, the integers, the reals and the gender.
    EXPECT_EQ(stream_bytes(f).toHex(), lines[0].trimmed());
    BodyModelFace back(owner_b);
    ASSERT_TRUE(read_stream(QByteArray::fromHex(lines[0].trimmed()), &back));
    // The stream holds no owner, so the receiver keeps its own. It is set to the sample's owner
    // only afterwards, for the full comparison below.
    EXPECT_EQ(back.inq_owner(), owner_b);
    back.set_owner(owner_a);
    // Faciness is not stored: the receiver's stays.
    EXPECT_EQ(back.inq_face_result().faciness, 0.0);
    // Puts back the one value the stream does not hold, after which the whole record has to equal
    // the sample.
    HLXFaceLib::VFaceResult result = back.inq_face_result();
    result.faciness = 0.75;
    back.set_face(result);
    expect_same(back, f);

    // The older form sets points, yaw, rectangle and gender only.
    BodyModelFace old = sample_face();
    ASSERT_TRUE(read_stream(QByteArray::fromHex(lines[1].trimmed()), &old, true));
    const VPoint2DVec p = old.inq_feature_points();
    ASSERT_EQ(p.inq_no_points(), 1u);
    EXPECT_EQ(p[0].x, 5.5);
    EXPECT_EQ(old.inq_face_yaw(), -0.375);
    EXPECT_EQ(old.inq_face_rect().width, 30.0);
    EXPECT_EQ(old.inq_face_rect().height, 40.0);
    EXPECT_EQ(old.inq_face_rect().angle, -0.5);
    EXPECT_EQ(old.inq_face_rect().center.x, 12.0);
    EXPECT_TRUE(old.inq_female());
    // The slots the older form does not hold must still have the receiver's values. The loop over
    // the reals stops before slot 5, because that is the yaw just read from the stream.
    const HLXFaceLib::VFaceResult kept = sample_result();
    for (int i = 0; i < HLXFaceLib::VFaceResult::no_int_slots; ++i)
        EXPECT_EQ(old.inq_face_result().inq_int_slot(i), kept.inq_int_slot(i)) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(old.inq_face_result().inq_real_slot(i), kept.inq_real_slot(i)) << i;
}

TEST(BodyModelFace, StreamRoundTripNarrowsToFloats)
{
    BodyModelFace f(owner_a);
    f.set_feature_points(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(10.1, 20.2), VPoint2D(30.3, 40.4)}));
    HLXFaceLib::VFaceResult r;
    r.rect = VRect(VPoint2D(11.11, 22.22), 33.33, 44.44, 0.1);
    r.mean_yaw = 0.3;
    f.set_face(r);
    BodyModelFace back(owner_b);
    // Set against the value in the stream, so that the check below proves the gender was read and
    // not left over.
    back.set_female(false);
    ASSERT_TRUE(read_stream(stream_bytes(f), &back));
    EXPECT_TRUE(back.inq_female());
    EXPECT_EQ(back.inq_feature_points()[1].y, to_float(40.4));
    EXPECT_EQ(back.inq_face_rect().width, to_float(33.33));
    EXPECT_EQ(back.inq_face_yaw(), to_float(0.3));
    // Makes sure that 0.3 really changes in single precision; otherwise the exact checks above
    // could not tell a float field from a double one.
    EXPECT_NE(back.inq_face_yaw(), 0.3);
}

TEST(BodyModelFace, DamagedStreamsFailAndChangeNothing)
{
    const QByteArray bytes = stream_bytes(sample_face());
    BodyModelFace before(owner_b);
    before.set_feature_points(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(1, 1)}));
    for (int older = 0; older < 2; ++older) {
        for (int n = 0; n < bytes.size(); ++n) {
            // Each prefix gets a fresh copy, so a change made by one failed read cannot hide in
            // the next comparison. The lengths stop one byte short of the whole record.
            BodyModelFace t(before);
            bool good = true;
            // The older form is shorter: a prefix may hold one whole record.
            const bool ok = read_stream(bytes.left(n), &t, older == 1, &good);
            // With the three sample points an older record ends after 31 + 4 + 21 + 1 = 57 bytes:
            // points, yaw, rectangle and gender. Longer prefixes of the current form can therefore
            // be read as a complete older record, and are no damage.
            if (older == 1 && ok)
                continue;
            EXPECT_FALSE(ok) << n;
            EXPECT_FALSE(good) << n;
            expect_same(t, before);
        }
    }
    // Huge and negative point counts are refused before any allocation.
    const QByteArray huge = visiontest::bytes({0x7f, 0xff, 0xff, 0xff}) + bytes.mid(4);
    const QByteArray negative = visiontest::bytes({0xff, 0xff, 0xff, 0xfe}) + bytes.mid(4);
    for (const QByteArray& b : {huge, negative}) {
        for (int older = 0; older < 2; ++older) {
            BodyModelFace t(before);
            bool good = true;
            EXPECT_FALSE(read_stream(b, &t, older == 1, &good));
            EXPECT_FALSE(good);
            expect_same(t, before);
        }
    }
}

TEST(BodyModelFace, XmlKeepsTheFourPropertiesAndSkipsMissingOnes)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("face.xml");
    BodyModelFace f = sample_face();
    f.set_face_yaw(0.1234567);
    {
        // The writing document ends with this block, so what is read afterwards can come only from
        // the file.
        VXmlDoc doc;
        doc.set_root(f.write_to_xml(doc));
        ASSERT_TRUE(doc.save(VString(path.c_str())));
    }
    VXmlDoc in(VString(path.c_str()));
    EXPECT_EQ(in.inq_root().inq_name(), VString("body_model_face"));
    const BodyModelFace back(in.inq_root(), owner_b);
    EXPECT_EQ(back.inq_owner(), owner_b);
    EXPECT_FALSE(back.inq_female());
    EXPECT_NEAR(back.inq_face_yaw(), 0.1234567, 1e-6);
    EXPECT_NEAR(back.inq_face_rect().width, 64.5, 1e-6);
    EXPECT_NEAR(back.inq_face_rect().center.y, 95.25, 1e-6);
    const VPoint2DVec p = back.inq_feature_points(), q = f.inq_feature_points();
    ASSERT_EQ(p.inq_no_points(), q.inq_no_points());
    // The point list's own XML form keeps the set points' coordinates.
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        // An unset point has to come back as unset, but its coordinates are not compared.
        EXPECT_EQ(p[i].set_flag, q[i].set_flag);
        if (q[i].set_flag) {
            EXPECT_NEAR(p[i].x, q[i].x, 1e-6);
            EXPECT_NEAR(p[i].y, q[i].y, 1e-6);
        }
    }
    // Only the yaw present: the rest as it was; a new record stays female.
    VXmlDoc doc;
    VXmlNode built(doc, "body_model_face");
    built.add_property("face_yaw", 0.5);
    doc.set_root(built);
    const VXmlNode node = doc.inq_root();
    // The sample is not female while a new record is, so a reader that fell back to defaults for
    // missing properties would be caught here. The same node read into a new record below shows
    // the other side: the default stays.
    BodyModelFace g = sample_face();
    EXPECT_TRUE(g.read_from_xml(node));
    EXPECT_EQ(g.inq_face_yaw(), 0.5);
    EXPECT_FALSE(g.inq_female());
    EXPECT_EQ(g.inq_face_rect().width, 64.5);
    EXPECT_EQ(g.inq_feature_points().inq_no_points(), 3u);
    const BodyModelFace fresh(node, nullptr);
    EXPECT_TRUE(fresh.inq_female());
}

TEST(BodyModelFace, LegacyBinaryFormHoldsNothing)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("face.bin");
    const BodyModelFace f = sample_face();
    {
        // The block ends the writer before the file is measured and opened again.
        VFile file(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(f.write_binary(file));
    }
    EXPECT_EQ(visiontest::file_bytes(path).size(), 0);
    BodyModelFace g = sample_face();
    VFile file(VString(path.c_str()), VFile::READ);
    // Reading succeeds although the file is empty, and it leaves the receiver untouched.
    EXPECT_TRUE(g.read_binary(file));
    expect_same(g, f);
}

TEST(BodyModelFace, FeaturePointsStayWholeUnderConcurrentWritersAndReaders)
{
    // Every list written holds n copies of the point (n, -n): a reader that
    // sees a torn list finds a length and points that disagree. All threads
    // start together, and the writers go on past their rounds until the
    // readers have seen the length change between two of their reads
    // (a write fell between them) a number of times: reads and writes
    // overlap however the threads are scheduled. The round cap ends a run
    // whose readers never got in, which then fails instead of hanging.
    //
    // The face result is not guarded: rescale and assignment write it and
    // the stream form reads it, so no two threads meet on it here. The
    // assigner writes f, the stream is read from g, whose points alone the
    // writers set, and h is rescaled by one writer only.
    constexpr int min_changes_seen = 100;
    constexpr int round_cap = 2000000;
    BodyModelFace f, g, h;
    BodyModelFace other;
    std::atomic<int> torn(0), reads(0), changes_seen(0);
    // Two writers and an assigner, two readers.
    std::atomic<int> writers_left(3), waiting(0);
    // Must equal the number of threads started below, two writers, one assigner and two readers.
    // With a larger number the start would wait forever, with a smaller one some threads would run
    // ahead.
    const int no_threads = 5;
    auto start_together = [&] {
        ++waiting;
        while (waiting.load() < no_threads)
            std::this_thread::yield();
    };
    // Past its own rounds a writer gives way after each write, so that on
    // a crowded machine the readers soon get their turns.
    auto writing = [&](int k, int rounds) {
        // The fixed rounds are run in any case; after them a thread goes on only while the readers
        // have seen too few changes and the cap is not reached.
        if (k < rounds)
            return true;
        std::this_thread::yield();
        return k < round_cap && changes_seen.load() < min_changes_seen;
    };
    // A list whose every point tells its length: list_of(3) is three times (3, -3).
    auto list_of = [](int n) {
        VPoint2DVec v;
        for (int i = 0; i < n; ++i)
            v.push_back(VPoint2D(n, -n));
        return v;
    };
    // True when each point agrees with the list's length. An empty list passes, which is needed
    // because a reader may come before the first write.
    auto consistent = [](const VPoint2DVec& v) {
        const double n = v.inq_no_points();
        for (unsigned int i = 0; i < v.inq_no_points(); ++i)
            if (v[i].x != n || v[i].y != -n)
                return false;
        return true;
    };
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop variable changes and ends while the threads
    // still run; the rest is shared by reference and outlives them because of the joins below.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            start_together();
            for (int k = 0; writing(k, 3000); ++k) {
                // Lengths from 1 to 50. Writer 0 goes 1, 8, 15 and writer 1 goes 14, 21, 28, so
                // successive lists of one writer always differ in length and a mix of two lists is
                // noticed.
                const VPoint2DVec points = list_of(1 + (k * 7 + w * 13) % 50);
                f.set_feature_points(points);
                g.set_feature_points(points);
                if (w == 0) {
                    h.set_feature_points(points);
                    // Factor 1 rewrites the points without changing their values. Any other factor
                    // would break the tie between length and coordinates that consistent() relies
                    // on.
                    if (k % 10 == 0)
                        h.rescale(1.0);
                }
            }
            // Each writer counts itself out when done; the readers stop once the count reaches
            // zero, so a path that skipped this would leave them looping.
            --writers_left;
        });
    threads.emplace_back([&] {
        start_together();
        for (int k = 0; writing(k, 1500); ++k) {
            // Only this thread touches the source record, so the assignment to f is the one
            // contested step here.
            other.set_feature_points(list_of(1 + k % 40));
            f = other;
        }
        --writers_left;
    });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            start_together();
            // -1 stands for nothing read yet, so the first list does not count as a change. Each
            // reader has its own last length, while both add to the same total.
            long last = -1;
            while (writers_left.load() > 0) {
                const VPoint2DVec points = f.inq_feature_points();
                if (!consistent(points))
                    ++torn;
                const long n = static_cast<long>(points.inq_no_points());
                if (last >= 0 && n != last)
                    ++changes_seen;
                last = n;
                if (!consistent(h.inq_feature_points()))
                    ++torn;
                // The coordinates are whole numbers up to 50, exact in single precision, so the
                // check for a torn list also holds after the trip through the stream. A count
                // written apart from its points would make the read fail or the list disagree.
                const QByteArray bytes = stream_bytes(g);
                BodyModelFace copy;
                bool good = false;
                if (!read_stream(bytes, &copy, false, &good) || !consistent(copy.inq_feature_points()))
                    ++torn;
                ++reads;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    // Zero torn lists would mean nothing if the readers had never run or never met a write, so a
    // minimum of reads and of observed changes is demanded as well.
    EXPECT_GT(reads.load(), 0);
    EXPECT_GE(changes_seen.load(), min_changes_seen) << "reads " << reads.load();
}
