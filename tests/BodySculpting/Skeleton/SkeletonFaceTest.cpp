// The skeleton's face square and its inverse: the head joints placed from a
// face record's rectangle, against the face record built from the skeleton.
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const struct HeadCase {
    VPoint2D forehead, chin;
} head_cases[] = {
    {VPoint2D(100, 100), VPoint2D(100, 160)},   // upright
    {VPoint2D(250, 80), VPoint2D(210, 150)},    // leaning
    {VPoint2D(40, 300), VPoint2D(120, 300)},    // lying, chin to the right
    {VPoint2D(500, 400), VPoint2D(480, 310)},   // upside down
    {VPoint2D(-20.5, 7.25), VPoint2D(-20.5, 8)},  // tiny face off the picture
};

}  // namespace

TEST(SkeletonFace, HeadJointsGoToTheMiddlesOfTheTopAndBottomEdges)
{
    for (const HeadCase& c : head_cases) {
        Skeleton source = bodytest::standing_skeleton();
        source.set_vertex_position(0, c.forehead);
        source.set_vertex_position(1, c.chin);
        const BodyModelFace face(&source, nullptr);
        const VRect r = face.inq_face_rect();
        // Both constructions of the square agree.
        const VRect s = source.inq_face_rect();
        EXPECT_NEAR(r.width, s.width, 1e-9);
        EXPECT_NEAR(r.center.x, s.center.x, 1e-9);
        EXPECT_NEAR(r.center.y, s.center.y, 1e-9);
        EXPECT_NEAR(std::remainder(r.angle - s.angle, 2 * M_PI), 0.0, 1e-12);

        Skeleton target = SkeletonInitialiser::create_skeleton(VRect(VPoint2D(9, 9), 4, 4, 0));
        target.set_vertex_pinned_flag(0, false);
        target.set_vertex_pinned_flag(1, true);
        target.set_vertex_positions_from_face(face);
        const VPoint2D f = target.inq_vertex_position(0), ch = target.inq_vertex_position(1);
        const double scale = c.forehead.inq_dist(c.chin);
        EXPECT_NEAR(f.x, c.forehead.x, 1e-9 * scale + 1e-12);
        EXPECT_NEAR(f.y, c.forehead.y, 1e-9 * scale + 1e-12);
        EXPECT_NEAR(ch.x, c.chin.x, 1e-9 * scale + 1e-12);
        EXPECT_NEAR(ch.y, c.chin.y, 1e-9 * scale + 1e-12);
        EXPECT_TRUE(f.set_flag);
        EXPECT_TRUE(ch.set_flag);
        // Pinned flags as they were; no other joint moved.
        EXPECT_FALSE(target.inq_vertex(0u)->pinned_flag);
        EXPECT_TRUE(target.inq_vertex(1u)->pinned_flag);
        EXPECT_FALSE(target.inq_vertex_position(2).set_flag);
        // And the square of the placed joints is the record's rectangle.
        const VRect back = target.inq_face_rect();
        EXPECT_NEAR(back.width, r.width, 1e-9 * scale);
        EXPECT_NEAR(back.center.x, r.center.x, 1e-9 * scale);
        EXPECT_NEAR(back.center.y, r.center.y, 1e-9 * scale);
    }
}

TEST(SkeletonFace, RectangleCornersDecideTheHeadJoints)
{
    // The similarity is fitted to all four corners. On a square the head
    // joints land on the middles of its top (corners 1 and 3) and bottom
    // (corners 2 and 4) edges; a rectangle of sides w and h is fitted by
    // the square of side (w + h) / 2 about its centre, turned with it.
    const struct {
        VRect rect;
        double side;
    } cases[] = {{VRect(VPoint2D(100, 200), 50, 50, 0.5), 50}, {VRect(VPoint2D(100, 200), 40, 60, 0.5), 50},
                 {VRect(VPoint2D(-30, 15), 90, 10, -2.0), 50}};
    for (const auto& c : cases) {
        BodyModelFace face;
        face.set_face_rect(c.rect);
        Skeleton s = SkeletonInitialiser::create_skeleton(VRect(VPoint2D(0, 0), 10, 10, 0));
        s.set_vertex_positions_from_face(face);
        const VRect square(c.rect.center, c.side, c.side, c.rect.angle);
        const VPoint2D top = (square.inq_corner1() + square.inq_corner3()) / 2;
        const VPoint2D bottom = (square.inq_corner2() + square.inq_corner4()) / 2;
        EXPECT_NEAR(s.inq_vertex_position(0).x, top.x, 1e-6);
        EXPECT_NEAR(s.inq_vertex_position(0).y, top.y, 1e-6);
        EXPECT_NEAR(s.inq_vertex_position(1).x, bottom.x, 1e-6);
        EXPECT_NEAR(s.inq_vertex_position(1).y, bottom.y, 1e-6);
    }
}

TEST(SkeletonFace, SkeletonWithoutHeadJointsWarnsAndStays)
{
    BodyModelFace face;
    face.set_face_rect(VRect(VPoint2D(10, 10), 5, 5, 0));
    Skeleton one;
    one.add_vertex("forehead", VPoint2D(1, 2), false);
    visiontest::Messages messages;
    one.set_vertex_positions_from_face(face);
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(one.inq_vertex_position(0).x, 1.0);
    EXPECT_EQ(one.inq_vertex_position(0).y, 2.0);
}
