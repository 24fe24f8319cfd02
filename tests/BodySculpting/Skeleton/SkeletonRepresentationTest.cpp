// Skeleton representations: the factory, the four column layouts against
// their closed forms, round trips on random poses in portrait and landscape
// images, and the whole-pixel head length of "rotated_x_y" that can return
// the joints scaled by 54/55.
#include "BodySculpting/Skeleton/SkeletonRepresentationBase.h"

#include "BodySculpting/Skeleton/SkeletonRepresentationOrientationDistance.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationParentOrientationDistance.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationRotatedXY.h"
#include "BodySculpting/Skeleton/SkeletonRepresentationXY.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

using Rep = std::unique_ptr<SkeletonRepresentationBase>;

// Sixteen joints spread evenly over the image in no human arrangement, so bones take any direction
// and length that fits. This reaches angles and proportions that placed_pose cannot.
VPoint2DVec random_pose(std::mt19937& rng, unsigned int w, unsigned int h)
{
    std::uniform_real_distribution<double> x(0, w), y(0, h);
    std::vector<VPoint2D> p;
    for (int i = 0; i < 16; ++i)
        p.push_back(VPoint2D(x(rng), y(rng)));
    return VPoint2DVec(p);
}

// The standing person turned, scaled and moved into the image.
VPoint2DVec placed_pose(std::mt19937& rng, unsigned int w, unsigned int h)
{
    std::uniform_real_distribution<double> u(0, 1);
    // Scale runs from 0.3 to 0.9 and the turn from -0.3 to 0.3 radians. Both are drawn once per
    // pose, so the body keeps its proportions apart from the jitter below.
    const double scale = 0.3 + 0.6 * u(rng);
    const double angle = (u(rng) - 0.5) * 0.6;
    std::vector<VPoint2D> p = bodytest::standing_points();
    const double c = std::cos(angle), s = std::sin(angle);
    for (VPoint2D& q : p) {
        // The point (200, 365) of the standing person goes to the image centre. Each coordinate
        // then gets its own shift of up to 15 pixels either way, so bone lengths and angles differ
        // from pose to pose. Nothing clamps the result to the image.
        const double x = (q.x - 200) * scale, y = (q.y - 365) * scale;
        q = VPoint2D(w / 2.0 + c * x - s * y + 30 * (u(rng) - 0.5), h / 2.0 + s * x + c * y + 30 * (u(rng) - 0.5));
    }
    return VPoint2DVec(p);
}

// (p - (w / 2, h / 2)) / max(w, h) + (0.5, 0.5)
VPoint2D normalised(const VPoint2D& p, unsigned int w, unsigned int h)
{
    const double m = std::max(w, h);
    return VPoint2D((p.x - w / 2.0) / m + 0.5, (p.y - h / 2.0) / m + 0.5);
}

// Only joints 0 and 1 are replaced. The caller thereby chooses the origin, angle and length of the
// head frame, while the other fourteen joints stay at known places.
VPoint2DVec head_and_body(const VPoint2D& forehead, const VPoint2D& chin)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[0] = forehead;
    p[1] = chin;
    return VPoint2DVec(p);
}

}  // namespace

TEST(SkeletonRepresentation, FactoryNamesLengthsAndModelledParts)
{
    struct Case {
        const char* name;
        unsigned int length, modelled, per_vertex;
    };
    // Each length is sixteen joint blocks plus trailing values: 16 * 2 + 1 = 33, 16 * 2 + 5 = 37,
    // 16 * 3 + 5 = 53 and 16 * 2 + 2 = 34. Where the modelled length is smaller, the column
    // carries values beyond the modelled ones: two for "rotated_x_y" and three for
    // "orientation_distance".
    for (const Case c : {Case{"x_y", 33, 33, 2}, Case{"rotated_x_y", 37, 35, 2}, Case{"orientation_distance", 53, 50, 3},
                         Case{"parent_orientation_distance", 34, 34, 2}}) {
        SCOPED_TRACE(c.name);
        const Rep r = SkeletonRepresentationBase::new_instance(c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->inq_type_name(), VString(c.name));
        EXPECT_EQ(r->inq_column_length(), c.length);
        EXPECT_EQ(r->inq_modelled_length(), c.modelled);
        EXPECT_EQ(r->inq_no_values_per_vertex(), c.per_vertex);
        const VArray column = r->convert_vertex_data_to_representation(bodytest::standing_skeleton().inq_vertex_position_vector(), 400, 600);
        EXPECT_EQ(column.inq_no_rows(), c.length);
        EXPECT_EQ(column.inq_no_cols(), 1u);
    }
    // Names match whatever their case. The cast is asserted first because the static_cast on the
    // next line relies on the type.
    const Rep upper = SkeletonRepresentationBase::new_instance("ROTATED_X_Y");
    ASSERT_NE(dynamic_cast<SkeletonRepresentationRotatedXY*>(upper.get()), nullptr);
    EXPECT_EQ(static_cast<SkeletonRepresentationRotatedXY*>(upper.get())->inq_reference_vertex_name(), VString("chin"));
    // An unknown or empty name gives a null pointer, not a default layout, so callers have to test
    // the result.
    EXPECT_EQ(SkeletonRepresentationBase::new_instance("xy"), nullptr);
    EXPECT_EQ(SkeletonRepresentationBase::new_instance(""), nullptr);
}

TEST(SkeletonRepresentation, RoundTripsOnRandomPoses)
{
    std::mt19937 rng(2024);
    // "rotated_x_y" is left out because its whole-pixel head length can change the joints' scale;
    // it has its own test below. The generator is shared by the three layouts, so each one meets
    // different poses.
    for (const char* name : {"x_y", "orientation_distance", "parent_orientation_distance"}) {
        SCOPED_TRACE(name);
        const Rep r = SkeletonRepresentationBase::new_instance(name);
        // The longer side is 600 both times, but it changes from height to width, so the centring
        // offset moves to the other axis and the aspect ratio is inverted.
        for (const auto& size : {std::pair<unsigned int, unsigned int>{400, 600}, {600, 400}})
            for (int k = 0; k < 100; ++k) {
                const VPoint2DVec p = k % 2 ? random_pose(rng, size.first, size.second)
                                            : placed_pose(rng, size.first, size.second);
                ASSERT_TRUE(r->test_conversion(p, size.first, size.second)) << size.first << "x" << size.second << " " << k;
            }
    }
    // A changed column value moves its joint by that much in the
    // normalised frame (600 pixels to the unit here).
    const Rep xy = SkeletonRepresentationBase::new_instance("x_y");
    const VPoint2DVec pose = placed_pose(rng, 400, 600);
    VArray column = xy->convert_vertex_data_to_representation(pose, 400, 600);
    // Element 6 is 2 * 3, the x of joint 3. Adding 0.01 must move that joint by 0.01 * 600 = 6
    // pixels in x and leave its y alone.
    column.inq_data_ptr()[6] += 0.01;
    const VPoint2DVec back = xy->convert_representation_to_vertex_data(column, 400, 600);
    EXPECT_NEAR(back.inq(3).x - pose.inq(3).x, 6.0, 1e-9);
    EXPECT_NEAR(back.inq(3).y, pose.inq(3).y, 1e-9);
}

TEST(SkeletonRepresentation, XYColumnIsTheNormalisedJoints)
{
    const Rep r = SkeletonRepresentationBase::new_instance("x_y");
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[0] = VPoint2D(100, 50);
    p[1] = VPoint2D(0, 0);
    const VArray column = r->convert_vertex_data_to_representation(VPoint2DVec(p), 200, 100);
    const double* v = column.inq_data_ptr();
    EXPECT_NEAR(v[0], 0.5, 1e-15);
    EXPECT_NEAR(v[1], 0.5, 1e-15);
    // The image corner shows the padding of the shorter side: x is (0 - 100) / 200 + 0.5 = 0, but
    // y is (0 - 50) / 200 + 0.5 = 0.25.
    EXPECT_NEAR(v[2], 0.0, 1e-15);
    EXPECT_NEAR(v[3], 0.25, 1e-15);
    // The last value is width over height, 200 / 100, which a double holds exactly, hence the
    // comparison without a tolerance.
    EXPECT_EQ(v[32], 2.0);
    for (unsigned int i = 0; i < 16; ++i) {
        const VPoint2D n = normalised(p[i], 200, 100);
        EXPECT_NEAR(v[2 * i], n.x, 1e-14);
        EXPECT_NEAR(v[2 * i + 1], n.y, 1e-14);
    }
}

TEST(SkeletonRepresentation, RotatedXYFrameOfTheHead)
{
    const Rep r = SkeletonRepresentationBase::new_instance("rotated_x_y");
    const VArray column = r->convert_vertex_data_to_representation(head_and_body({100, 100}, {100, 150}), 400, 400);
    const double* v = column.inq_data_ptr();
    // The chin is the origin of the frame and the axis runs from forehead to chin, here straight
    // down with length 50. The chin is therefore (0, 0) and the forehead one head length behind it
    // at (-1, 0).
    EXPECT_NEAR(v[2], 0.0, 1e-12);
    EXPECT_NEAR(v[3], 0.0, 1e-12);
    EXPECT_NEAR(v[0], -1.0, 1e-12);
    EXPECT_NEAR(v[1], 0.0, 1e-12);
    // After the joints come the chin in the normalised frame (100 / 400 and 150 / 400), the head
    // length over the longer side (50 / 400), the aspect ratio and the head's angle.
    EXPECT_NEAR(v[32], 0.25, 1e-15);
    EXPECT_NEAR(v[33], 0.375, 1e-15);
    EXPECT_NEAR(v[34], 0.125, 1e-15);
    EXPECT_NEAR(v[35], 1.0, 1e-15);
    EXPECT_NEAR(v[36], M_PI / 2, 1e-15);
    // Every joint: R(-a)(p - chin) / 50.
    const std::vector<VPoint2D> p = bodytest::standing_points();
    for (unsigned int i = 2; i < 16; ++i) {
        // With a = pi / 2, R(-a) takes (dx, dy) to (dy, -dx), which is why the two offsets swap
        // places and one changes sign.
        const double dx = p[i].x - 100, dy = p[i].y - 150;
        EXPECT_NEAR(v[2 * i], dy / 50.0, 1e-12) << i;
        EXPECT_NEAR(v[2 * i + 1], -dx / 50.0, 1e-12) << i;
    }
    // 49.9 pixels: 49 whole pixels in the frame, the true length in the
    // column.
    const VArray near = r->convert_vertex_data_to_representation(head_and_body({100, 100}, {100, 149.9}), 400, 400);
    // The joints are divided by 49 while the head is 49.9 long, so the forehead lies a little
    // beyond -1, at about -1.018.
    EXPECT_NEAR(near.inq_data_ptr()[0], -49.9 / 49.0, 1e-12);
    EXPECT_NEAR(near.inq_data_ptr()[34], 49.9 / 400.0, 1e-15);
}

TEST(SkeletonRepresentation, RotatedXYCanComeBackScaledBy54Over55)
{
    const Rep r = SkeletonRepresentationBase::new_instance("rotated_x_y");
    // The column stores 55 / 300, and multiplying by 300 again gives slightly less than 55, which
    // cuts to 54 whole pixels. Joints divided by 55 on the way out are then multiplied by 54 on
    // the way back. The assertion makes sure the arithmetic really behaves so before the rest is
    // tested.
    ASSERT_LT(300.0 * (55.0 / 300.0), 55.0) << "the product this case rests on";
    const VPoint2D chin(150, 120);
    std::vector<VPoint2D> p;
    for (int i = 0; i < 16; ++i)
        p.push_back(VPoint2D(60 + 11 * i, 40 + 7 * (i % 5)));
    p[0] = VPoint2D(150, 65);
    p[1] = chin;
    const VPoint2DVec fifty_five(p);
    EXPECT_FALSE(r->test_conversion(fifty_five, 300, 200));
    const VPoint2DVec back = r->convert_representation_to_vertex_data(
        r->convert_vertex_data_to_representation(fifty_five, 300, 200), 300, 200);
    // The shrinking is about the chin, which stays put. The forehead, 55 pixels above it at y =
    // 65, comes back 54 pixels above it at y = 66.
    for (unsigned int i = 0; i < 16; ++i) {
        const VPoint2D expected = chin + (p[i] - chin) * (54.0 / 55.0);
        EXPECT_NEAR(back.inq(i).inq_dist(expected), 0.0, 1e-9) << i;
    }
    // A head of 50 pixels survives the same division and multiplication, so in the same image this
    // pose does round trip.
    p[0] = VPoint2D(150, 70);
    EXPECT_TRUE(r->test_conversion(VPoint2DVec(p), 300, 200));
}

TEST(SkeletonRepresentation, OrientationDistanceIsPolarAboutTheHeadPoint)
{
    const Rep r = SkeletonRepresentationBase::new_instance("orientation_distance");
    std::mt19937 rng(3);
    const VPoint2DVec pose = placed_pose(rng, 600, 400);
    const VArray column = r->convert_vertex_data_to_representation(pose, 600, 400);
    const double* v = column.inq_data_ptr();
    std::vector<VPoint2D> n;
    for (unsigned int i = 0; i < 16; ++i)
        n.push_back(normalised(pose.inq(i), 600, 400));
    const double a0 = std::atan2(n[1].y - n[0].y, n[1].x - n[0].x);
    const double r0 = n[1].inq_dist(n[0]);
    EXPECT_NEAR(v[48], r0, 1e-12);
    EXPECT_NEAR(v[49], 1.5, 1e-15);
    // This point lies one head length past the chin on the line from the forehead, so the chin is
    // midway between the two.
    EXPECT_NEAR(v[50], n[1].x + r0 * std::cos(a0), 1e-12);
    EXPECT_NEAR(v[51], n[1].y + r0 * std::sin(a0), 1e-12);
    EXPECT_NEAR(v[52], a0, 1e-12);
    for (unsigned int i = 0; i < 16; ++i) {
        // The polar angle and length of R(a0) P_i / r0.
        const double x = (std::cos(a0) * n[i].x - std::sin(a0) * n[i].y) / r0;
        const double y = (std::sin(a0) * n[i].x + std::cos(a0) * n[i].y) / r0;
        const double rho = std::hypot(x, y);
        EXPECT_NEAR(v[3 * i + 2], rho, 1e-9) << i;
        // The direction is stored as cosine and sine, not as an angle, which makes three values
        // per joint and avoids a jump at plus or minus pi.
        EXPECT_NEAR(v[3 * i], x / rho, 1e-9) << i;
        EXPECT_NEAR(v[3 * i + 1], y / rho, 1e-9) << i;
    }
}

TEST(SkeletonRepresentation, ParentOrientationDistanceAlongTheBoneTree)
{
    SkeletonRepresentationParentOrientationDistance r;
    const std::vector<VPoint2D> p = bodytest::standing_points();
    const VArray column = r.convert_vertex_data_to_representation(VPoint2DVec(p), 400, 600);
    const double* v = column.inq_data_ptr();
    std::vector<VPoint2D> n;
    for (const VPoint2D& q : p)
        n.push_back(normalised(q, 400, 600));
    EXPECT_NEAR(v[0], n[0].x, 1e-15);
    EXPECT_NEAR(v[1], n[0].y, 1e-15);
    // The reference angle uses the chin in image pixels.
    const double a = std::atan2(p[1].y - n[0].y, p[1].x - n[0].x);
    EXPECT_NEAR(v[33], a, 1e-15);
    EXPECT_NEAR(v[32], 400.0 / 600.0, 1e-15);
    // Block i holds the angle of the bone ending at joint i, less that of its parent bone, and
    // then its length. The differences are compared as they come, without wrapping them into one
    // turn.
    auto dir = [&n](int from, int to) { return std::atan2(n[to].y - n[from].y, n[to].x - n[from].x); };
    // Chin under the forehead; left elbow under the left shoulder, whose
    // parent bone is the left collar.
    EXPECT_NEAR(v[2], dir(0, 1) - a, 1e-12);
    EXPECT_NEAR(v[3], n[1].inq_dist(n[0]), 1e-12);
    // Joint 4 has its block at 2 * 4 = 8. Its bone runs from joint 3, and the angle subtracted is
    // that of the bone from 2 to 3.
    EXPECT_NEAR(v[8], dir(3, 4) - dir(2, 3), 1e-12);
    EXPECT_NEAR(v[9], n[4].inq_dist(n[3]), 1e-12);
    // The pelvis hangs from the chest (parent bone the neck), the hips from
    // the pelvis (parent bone the spine).
    EXPECT_NEAR(v[18], dir(2, 9) - dir(1, 2), 1e-12);
    EXPECT_NEAR(v[20], dir(9, 10) - dir(2, 9), 1e-12);
    EXPECT_NEAR(v[26], dir(9, 13) - dir(2, 9), 1e-12);

    // Running the child step again over a filled column keeps every
    // written block, whatever the points.
    VArray again(column);
    std::vector<VPoint2D> other(p);
    for (VPoint2D& q : other)
        q = q * 0.5;
    // Halved points and another parent angle would give different values, so exact equality
    // afterwards shows that filled blocks were skipped. The call still reports success.
    EXPECT_TRUE(r.update_children_points_to_representation(again, 0, VPoint2DVec(other), 0.3));
    EXPECT_TRUE(again == column);
    // A block that is still zero is written.
    again.inq_data_ptr()[8] = 0.0;
    again.inq_data_ptr()[9] = 0.0;
    // The step starts at joint 3, so it needs the angle of the bone leading into that joint, from
    // 2 to 3. Passing any other angle would shift the relative angle written for joint 4.
    r.update_children_points_to_representation(again, 3, VPoint2DVec(n), dir(2, 3));
    EXPECT_NEAR(again.inq_data_ptr()[8], v[8], 1e-12);
    EXPECT_NEAR(again.inq_data_ptr()[9], v[9], 1e-12);
    visiontest::Messages m;
    // Joints are numbered 0 to 15, so 16 is the first index outside the skeleton and must be
    // refused.
    EXPECT_FALSE(r.update_children_points_to_representation(again, 16, VPoint2DVec(n), 0.0));
}

TEST(SkeletonRepresentation, WrongSizesWarnAndGiveNothing)
{
    for (const char* name : {"x_y", "rotated_x_y", "orientation_distance", "parent_orientation_distance"}) {
        SCOPED_TRACE(name);
        const Rep r = SkeletonRepresentationBase::new_instance(name);
        visiontest::Messages m;
        std::vector<VPoint2D> fifteen = bodytest::standing_points();
        fifteen.pop_back();
        EXPECT_TRUE(r->convert_vertex_data_to_representation(VPoint2DVec(fifteen), 400, 600).inq_is_empty());
        // Twenty rows match none of the four column lengths, so every layout has to answer with no
        // points.
        EXPECT_EQ(r->convert_representation_to_vertex_data(VArray(20, 1), 400, 600).inq_no_points(), 0u);
        EXPECT_FALSE(r->test_conversion(VPoint2DVec(fifteen), 400, 600));
        // This is a lower bound: each of the two refused conversions must warn, and
        // test_conversion may add messages of its own.
        EXPECT_GE(m.count(), 2u);
        // The skeleton form is the joint-order form.
        const Skeleton s = bodytest::standing_skeleton();
        EXPECT_TRUE(r->convert_skeleton_to_representation(s, 400, 600) ==
                    r->convert_vertex_data_to_representation(s.inq_vertex_position_vector(), 400, 600));
    }
}
