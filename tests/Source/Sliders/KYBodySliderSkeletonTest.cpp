// The skeleton slider: bone vectors interpolated between two skeletons and
// the joints rebuilt around the anchor (against numpy), the read-back and
// its clipping, and the degenerate sliders (equal skeletons, a bad anchor,
// short shapes).
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using BodySculpting::Skeleton;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;
using slidertest::column;
using slidertest::values_of;

namespace {

// A test shape holds 16 joints as x, y pairs in elements 0 to 31, then 616 further values that a
// skeleton move has to pass through unchanged.
const unsigned int shape_length = 648;

// The standing person with every joint moved a little (seeded).
Skeleton moved_skeleton(unsigned int seed, double spread)
{
    // The generator is local, so a seed gives the same skeleton whichever tests ran before.
    std::mt19937 rng(seed);
    return bodytest::jittered_skeleton(rng, spread);
}

// A full-length shape vector whose leading 32 values are the skeleton's
// joints and whose curve part counts up.
VArray shape_of(const Skeleton& s)
{
    std::vector<double> v(shape_length);
    // The ramp gives each element its own value, element 32 being -24 and element 33 -23.5, so a
    // shifted or swapped element shows up in a comparison. The first 32 entries are overwritten
    // below.
    for (unsigned int i = 0; i < shape_length; ++i)
        v[i] = 0.5 * i - 40.0;
    for (unsigned int j = 0; j < s.inq_no_vertices(); ++j) {
        v[2 * j] = s.inq_vertex_position(static_cast<int>(j)).x;
        v[2 * j + 1] = s.inq_vertex_position(static_cast<int>(j)).y;
    }
    return VArray(v);
}

// The shape's joints as a skeleton's bone vectors, flat x, y.
std::vector<double> bone_vectors_of(const VArray& shape)
{
    // The standing skeleton lends its bones here; its positions are all replaced, so the result
    // depends on the shape alone and comes in the same bone order as the slider's edge vectors.
    Skeleton s = bodytest::standing_skeleton();
    std::vector<VPoint2D> p;
    for (unsigned int j = 0; j < s.inq_no_vertices(); ++j)
        p.emplace_back(shape.inq_data_ptr()[2 * j], shape.inq_data_ptr()[2 * j + 1]);
    s.set_vertex_position_vector(p);
    return values_of(s.inq_edge_vectors().to_xy_vector());
}

// A slider between the standing skeleton and a jittered copy with limits -1 and 1. A value v
// stands for n = -1 + 2v steps from origin to target, so 0.5 is the origin, 1 the target and 0 the
// target's mirror image.
struct Standing {
    Standing() : s(VString("stretch neck"), &control)
    {
        origin = bodytest::standing_skeleton();
        target = moved_skeleton(5, 12.0);
        s.set(origin, target, -1, 1);
        control.tree = &s;
    }
    // Declared before the slider, which takes its address: it is constructed first and destroyed
    // last.
    slidertest::RecordingControl control;
    Skeleton origin, target;
    KYBodySliderSkeleton s;
};

}  // namespace

TEST(KYBodySliderSkeleton, SetTakesBoneVectorsAndTheLeastMovingJoint)
{
    Standing t;
    EXPECT_EQ(values_of(t.s.origin_edge_vectors), values_of(t.origin.inq_edge_vectors().to_xy_vector()));
    EXPECT_EQ(values_of(t.s.target_edge_vectors), values_of(t.target.inq_edge_vectors().to_xy_vector()));
    // The expected anchor is searched for independently of the slider. The strict comparison lets
    // the lowest index win a tie.
    int least = 0;
    for (int j = 1; j < 16; ++j)
        if (t.origin.inq_vertex_position(j).inq_dist(t.target.inq_vertex_position(j)) <
            t.origin.inq_vertex_position(least).inq_dist(t.target.inq_vertex_position(least)))
            least = j;
    EXPECT_EQ(t.s.anchor_vertex, least);
    EXPECT_EQ(t.s.origin_skeleton.inq_no_vertices(), 16u);
    EXPECT_EQ(t.s.disabled_flag, 0.0);
    EXPECT_EQ(t.s.slider_value, 0.5);
    // The direction is the plain difference, not scaled to unit length, so one step along it is
    // the whole way from origin to target.
    EXPECT_EQ(values_of(t.s.inq_direction_vector()),
              values_of(t.target.inq_edge_vectors().to_xy_vector() - t.origin.inq_edge_vectors().to_xy_vector()));
    // A target without joints leaves no anchor.
    KYBodySliderSkeleton none(VString("none"), nullptr);
    visiontest::Messages quiet;
    none.set(t.origin, Skeleton(), -1, 1);
    EXPECT_EQ(none.anchor_vertex, -1);
}

// For a bone component of 10 in the origin and 14 in the target, the values 0, 0.25, 0.5 and 1
// give n = -1, -0.5, 0 and 1, hence 6, 8, 10 and 14.
TEST(KYBodySliderSkeleton, ValuesOneAndZeroReachTargetAndMirrorAroundTheAnchor)
{
    Standing t;
    const VArray shape = shape_of(t.origin);
    const std::vector<double> O = values_of(t.s.origin_edge_vectors), T = values_of(t.s.target_edge_vectors);
    const VPoint2D anchor = t.origin.inq_vertex_position(t.s.anchor_vertex);
    for (double value : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(value);
        // Each pass starts from the unmoved shape, so errors do not build up and the anchor can be
        // compared with its origin position.
        const VArray moved = t.s.update_shape_vector_from_slider(shape, value);
        EXPECT_EQ(t.s.slider_value, value);
        const std::vector<double> E = bone_vectors_of(moved);
        const double n = -1 + 2 * value;
        for (size_t i = 0; i < E.size(); ++i)
            EXPECT_NEAR(E[i], O[i] + n * (T[i] - O[i]), 1e-9);
        // The anchor stays, the curve part is untouched.
        EXPECT_NEAR(moved.inq_data_ptr()[2 * t.s.anchor_vertex], anchor.x, 1e-9);
        EXPECT_NEAR(moved.inq_data_ptr()[2 * t.s.anchor_vertex + 1], anchor.y, 1e-9);
        // Comparing bytes is stricter than comparing numbers: it also tells -0.0 from 0.0.
        for (unsigned int i = 32; i < shape_length; ++i)
            ASSERT_EQ(std::memcmp(moved.inq_data_ptr() + i, shape.inq_data_ptr() + i, sizeof(double)), 0);
        EXPECT_EQ(t.s.inq_shape_vector_at(shape, value), moved);
        // Reading the moved shape back gives the value.
        EXPECT_NEAR(t.s.inq_slider_value_from_shape_vector(moved), value, 1e-9);
    }
    // Value 0.5 on the origin skeleton leaves it where it is.
    EXPECT_LT(t.s.update_shape_vector_from_slider(shape, 0.5).inq_dist(shape), 1e-9);
    // Moving a shape from the slider tells the control nothing; the read-back does, as the next
    // test shows.
    EXPECT_TRUE(t.control.calls.empty());
}

TEST(KYBodySliderSkeleton, ReadBackIsClippedAndIgnoresMaskAndOffset)
{
    Standing t;
    const VArray shape = shape_of(t.origin);
    const VArray beyond = t.s.inq_shape_vector_at(shape, 1.0);
    // The shape sits at n = 1 while the range is now -1 to 0.5, so the raw value is 2 / 1.5 =
    // 1.33, clipped to 1.
    t.s.max_no_unit_vectors = 0.5;  // the target now lies beyond the range
    t.s.offset = 3.0;
    // The mask has two elements against the shape's 648 and the offset is nonzero, yet the result
    // is the one the projection alone gives.
    t.s.update_slider_from_shape_vector(beyond, column({1, 0}));
    EXPECT_EQ(t.s.slider_value, 1.0);
    t.s.max_no_unit_vectors = 1.0;
    // With the range 0.5 to 1 the origin's n = 0 gives (0 - 0.5) / 0.5 = -1, clipped to 0.
    t.s.min_no_unit_vectors = 0.5;  // the origin lies below it
    t.s.update_slider_from_shape_vector(shape);
    EXPECT_EQ(t.s.slider_value, 0.0);
    ASSERT_EQ(t.control.calls.size(), 2u);
    EXPECT_EQ(t.control.calls[0].value, 1.0);
    // The control is told the new value while the slider still holds the old one. That it is still
    // 0.5 also shows that inq_shape_vector_at did not store the 1.0 it was asked for.
    EXPECT_EQ(t.control.calls[0].value_at_call, 0.5);
}

TEST(KYBodySliderSkeleton, DisabledFlagDoesNotStopAMoveAndResetIsTheOrigin)
{
    Standing t;
    const VArray shape = shape_of(t.origin);
    t.s.disabled_flag = 1.0;
    EXPECT_GT(t.s.update_shape_vector_from_slider(shape, 1.0).inq_dist(shape), 1.0);
    // The limits are now lopsided, so the origin is no longer at the centre: n = 0 lies at 0.5 /
    // 1.5 = 1/3 of the range.
    t.s.min_no_unit_vectors = -0.5;
    t.s.reset_slider();
    EXPECT_NEAR(t.s.slider_value, 1.0 / 3.0, 1e-15);
    EXPECT_LT(t.s.update_shape_vector_from_slider(shape, t.s.slider_value).inq_dist(shape), 1e-9);
    // Both limits are scaled by the factor: -0.5 becomes -0.35 and 1 becomes 0.7.
    t.s.moderate(0.7);
    EXPECT_NEAR(t.s.min_no_unit_vectors, -0.35, 1e-15);
    EXPECT_NEAR(t.s.max_no_unit_vectors, 0.7, 1e-15);
}

// Bone vectors are differences of joints, so a common shift cancels and the direction is zero.
// Projecting onto it would divide zero by zero, which is what the slider has to avoid.
TEST(KYBodySliderSkeleton, EqualBoneVectorsDisableAndNeverGiveNaN)
{
    // The target is the origin moved as a whole: the same bone vectors.
    slidertest::RecordingControl control;
    KYBodySliderSkeleton s(VString("translate face"), &control);
    Skeleton shifted = bodytest::standing_skeleton();
    shifted.translate(VPoint2D(30, -4));
    {
        visiontest::Messages messages;
        s.set(bodytest::standing_skeleton(), shifted, -0.5, 1);
        EXPECT_TRUE(messages.has("translate face: Slider has very small norm -- disabling\n"));
    }
    EXPECT_EQ(s.disabled_flag, 1.0);
    // These joints differ from the origin's, so getting the shape back shows that it was left
    // alone and not reset to the origin.
    const VArray shape = shape_of(moved_skeleton(9, 5.0));
    for (double value : {0.0, 0.5, 1.0})
        EXPECT_EQ(s.update_shape_vector_from_slider(shape, value), shape);
    s.update_slider_from_shape_vector(shape);
    // The projection counts as 0, which the limits -0.5 and 1 turn into 0.5 / 1.5.
    EXPECT_NEAR(s.slider_value, 1.0 / 3.0, 1e-15);
    EXPECT_EQ(s.project_onto_mean_target_axis(shape), 0.0);
    // Equal limits give the centre.
    s.min_no_unit_vectors = s.max_no_unit_vectors = 0.2;
    s.update_slider_from_shape_vector(shape);
    EXPECT_EQ(s.slider_value, 0.5);
    s.reset_slider();
    EXPECT_EQ(s.slider_value, 0.5);
    for (const slidertest::RecordingControl::Call& call : control.calls)
        EXPECT_TRUE(std::isfinite(call.value));
}

TEST(KYBodySliderSkeleton, BadAnchorsAndShortShapesCannotCrash)
{
    Standing t;
    const VArray shape = shape_of(t.origin);
    visiontest::Messages quiet;
    // Valid anchors are 0 to 15. These are the mark for no anchor, the first index past the end,
    // and one whose double, needed to find its x, no longer fits in a 32-bit int.
    for (int anchor : {-1, 16, 1 << 30}) {
        t.s.anchor_vertex = anchor;
        const VArray moved = t.s.update_shape_vector_from_slider(shape, 0.9);
        ASSERT_EQ(moved.inq_no_elements(), shape_length);
        EXPECT_TRUE(moved.inq_is_finite());
        EXPECT_EQ(moved, shape);
    }
    // A valid anchor again, so that the shape's length is the one thing wrong. Joint 2 would need
    // elements 4 and 5, and the shape has three.
    t.s.anchor_vertex = 2;
    const VArray short_shape = column({1, 2, 3});
    EXPECT_EQ(t.s.update_shape_vector_from_slider(short_shape, 0.9), short_shape);
    t.s.update_slider_from_shape_vector(short_shape);
    // The read-back falls to n = 0, which is the centre for the limits -1 and 1.
    EXPECT_EQ(t.s.slider_value, 0.5);
}

// numpy moves the bone vectors to O + n D from the shape's own, then walks
// the bones outwards from the anchor joint, which keeps the shape's
// position.
TEST(KYBodySliderSkeleton, MoveMatchesNumpyWalkFromTheAnchor)
{
    Standing t;
    // The start is neither origin nor target, so its bones lie off the line between them and the
    // part off that line has to survive the move.
    const Skeleton start = moved_skeleton(11, 6.0);
    const VArray shape = shape_of(start);
    QByteArray input;
    const std::vector<BodySculpting::SkeletonVertex*> joints = t.origin.inq_vertices();
    // Bones are written as pairs of joint indices, found by pointer, so joints and edges must come
    // from the same skeleton object. The edge order must also match the order of the slider's bone
    // vectors.
    for (const BodySculpting::SkeletonEdge* e : t.origin.inq_edges()) {
        const long from = std::find(joints.begin(), joints.end(), e->inq_skeleton_vertex1()) - joints.begin();
        const long to = std::find(joints.begin(), joints.end(), e->inq_skeleton_vertex2()) - joints.begin();
        input += QByteArray::number(static_cast<int>(from)) + " " + QByteArray::number(static_cast<int>(to)) + " ";
    }
    input += "\n";
    // Seventeen significant digits bring a double back exactly. Each call ends one line, and the
    // script picks its input by line number: bones, joints, origin, target, anchor.
    auto put = [&input](const std::vector<double>& v) {
        for (double x : v)
            input += QByteArray::number(x, 'g', 17) + " ";
        input += "\n";
    };
    put(values_of(shape).size() > 32 ? std::vector<double>(shape.inq_data_ptr(), shape.inq_data_ptr() + 32)
                                     : std::vector<double>());
    put(values_of(t.s.origin_edge_vectors));
    put(values_of(t.s.target_edge_vectors));
    input += QByteArray::number(t.s.anchor_vertex) + "\n";
    // t0 is how far the shape already is along D. Adding D * (n - t0) brings it to n and keeps the
    // rest: with t0 = 0.2, value 0.8 means n = 0.6 and adds 0.4 D. The walk adds a bone when
    // followed from its first joint and subtracts it from its second; NaN marks joints not yet
    // placed. The limits -1 and 1 are written into n here and must match the slider's.
    const char* script = R"(
import sys
import numpy as np
from collections import deque
lines = sys.stdin.read().split('\n')
b = [int(x) for x in lines[0].split()]
bones = list(zip(b[0::2], b[1::2]))
s = np.array([float(x) for x in lines[1].split()]).reshape(-1, 2)
O = np.array([float(x) for x in lines[2].split()])
T = np.array([float(x) for x in lines[3].split()])
anchor = int(lines[4])
D = T - O
E = np.array([s[j] - s[i] for i, j in bones]).ravel()
t0 = (E - O) @ D / (D @ D)
for value in (0.0, 0.3, 0.5, 0.8, 1.0):
    n = -1 + value * 2
    V = (E + D * (n - t0)).reshape(-1, 2)
    p = np.full(s.shape, np.nan); p[anchor] = s[anchor]
    q = deque([anchor])
    while q:
        j = q.popleft()
        for k, (a, c) in enumerate(bones):
            if a == j and np.isnan(p[c, 0]): p[c] = p[j] + V[k]; q.append(c)
            if c == j and np.isnan(p[a, 0]): p[a] = p[j] - V[k]; q.append(a)
    print(' '.join(repr(x) for x in p.ravel()))
)";
    const QList<QByteArray> lines = slidertest::python_lines(script, input);
    KYTEST_REQUIRE(!lines.isEmpty(), "no Python");
    ASSERT_EQ(lines.size(), 5) << lines[0].toStdString();
    // Same values in the same order as the script's loop, since output lines are matched by
    // position.
    const double values[5] = {0.0, 0.3, 0.5, 0.8, 1.0};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(values[i]);
        const QList<QByteArray> expected = lines[i].trimmed().split(' ');
        ASSERT_EQ(expected.size(), 32);
        const VArray moved = t.s.update_shape_vector_from_slider(shape, values[i]);
        for (int k = 0; k < 32; ++k)
            EXPECT_NEAR(moved.inq_data_ptr()[k], expected[k].toDouble(), 1e-9) << k;
    }
}
