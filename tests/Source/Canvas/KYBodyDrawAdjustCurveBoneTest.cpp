// The curve markup's bone overlay: each limb's two bones and three joints in
// the joint colours where the view maps them, an invalid bone dashed with
// only the other bone's joints, the spine painting nothing but bounding the
// chest and pelvis, coincident joints, and the sizes at 72 dots per inch.
#include "Source/Canvas/KYBodyDrawAdjustCurveBone.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using HLXVisionLib::VPoint2D;

namespace {

// The standing person (400 x 720) shown at twice its size.
struct BoneCanvas {
    std::unique_ptr<VQCanvas> canvas;
    KYBodyDrawAdjustCurveBone* bones = new KYBodyDrawAdjustCurveBone;

    explicit BoneCanvas(double dpi = 100.0) : canvas(canvastest::make_canvas(800, 1440, dpi))
    {
        VQViewTransform t;
        t.fit_to_bounds(QRectF(0, 0, 400, 720), 0.0, 800, 1440);
        canvas->set_transform(t);
        canvas->add(bones);
        bones->set_skeleton(bodytest::standing_skeleton());
    }
    QPointF at(int joint) const
    {
        return canvas->inq_qtransform().map(bones->skeleton.inq_vertex_position(joint).to_qpointf());
    }
    QColor pixel_at(const QImage& img, const QPointF& p) const
    {
        return canvastest::pixel(img, int(std::lround(p.x())), int(std::lround(p.y())));
    }
};

int edge(const BodySculpting::Skeleton& s, const char* name)
{
    return s.inq_edge_index(name);
}

}  // namespace

TEST(KYBodyDrawAdjustCurveBoneTest, EachLimbInItsJointColours)
{
    BoneCanvas b;
    const KYBodyColorDefs colours;
    struct Row {
        int set, a, m, c;
    };
    for (const Row r : {Row{0, 6, 7, 8}, Row{1, 3, 4, 5}, Row{3, 13, 14, 15}, Row{4, 10, 11, 12}}) {
        b.bones->curve_set = r.set;
        const QImage img = canvastest::paint_canvas(*b.canvas);
        for (int j : {r.a, r.m, r.c})
            EXPECT_TRUE(canvastest::looks(b.pixel_at(img, b.at(j)), colours.inq_vertex_color(j))) << r.set << " " << j;
        // Each bone line is in its lower joint's colour, at its middle.
        EXPECT_TRUE(canvastest::looks(b.pixel_at(img, (b.at(r.a) + b.at(r.m)) / 2), colours.inq_vertex_color(r.m)));
        EXPECT_TRUE(canvastest::looks(b.pixel_at(img, (b.at(r.m) + b.at(r.c)) / 2), colours.inq_vertex_color(r.c)));
        // Joints of other limbs are not drawn.
        const int other = r.set == 0 ? 3 : 6;
        EXPECT_EQ(b.pixel_at(img, b.at(other)).alpha(), 0) << r.set;
        // The bounds hold the three joints with the dots' border.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int j : {r.a, r.m, r.c}) {
            const VPoint2D p = b.bones->skeleton.inq_vertex_position(j);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        EXPECT_EQ(b.bones->inq_bounds(), QRectF(QPointF(x0 - 6, y0 - 6), QPointF(x1 + 6, y1 + 6)).toAlignedRect()) << r.set;
    }
    EXPECT_EQ(b.bones->inq_distance(QPointF(200, 205)), std::numeric_limits<double>::max());
    EXPECT_EQ(b.bones->inq_type(), 19);
}

TEST(KYBodyDrawAdjustCurveBoneTest, SpinePaintsNothingButBoundsTheTorso)
{
    BoneCanvas b;
    b.bones->curve_set = 2;
    const QImage img = canvastest::paint_canvas(*b.canvas);
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            painted += canvastest::pixel(img, x, y).alpha() > 0;
    EXPECT_EQ(painted, 0);
    // Chest (200, 200) and pelvis (200, 380), grown by 6.
    EXPECT_EQ(b.bones->inq_bounds(), QRect(194, 194, 12, 192));
}

TEST(KYBodyDrawAdjustCurveBoneTest, InvalidUpperBoneDashedWithTheLowerJoints)
{
    BoneCanvas b;
    b.bones->curve_set = 0;
    b.bones->skeleton.inq_edge(edge(b.bones->skeleton, "right_upper_arm"))->valid = false;
    const KYBodyColorDefs colours;
    const QImage img = canvastest::paint_canvas(*b.canvas);
    EXPECT_EQ(b.pixel_at(img, b.at(6)).alpha(), 0);  // the shoulder is not shown
    EXPECT_TRUE(canvastest::looks(b.pixel_at(img, b.at(7)), colours.inq_vertex_color(7)));
    EXPECT_TRUE(canvastest::looks(b.pixel_at(img, b.at(8)), colours.inq_vertex_color(8)));
    // Along the upper bone the dashes leave gaps; the lower bone has none.
    auto coverage = [&](const QPointF& a, const QPointF& c) {
        const double len = std::hypot(c.x() - a.x(), c.y() - a.y());
        int on = 0, n = 0;
        for (double t = 24.0 / len + 0.02; t < 1.0 - 24.0 / len - 0.02; t += 0.01, ++n)
            on += b.pixel_at(img, a + t * (c - a)).alpha() > 0;
        return n ? double(on) / n : -1.0;
    };
    const double upper = coverage(b.at(6), b.at(7)), lower = coverage(b.at(7), b.at(8));
    EXPECT_GT(upper, 0.2);
    EXPECT_LT(upper, 0.9);
    EXPECT_DOUBLE_EQ(lower, 1.0);
    // Both bones invalid: two dashed lines and no dots.
    b.bones->skeleton.inq_edge(edge(b.bones->skeleton, "right_lower_arm"))->valid = false;
    const QImage none = canvastest::paint_canvas(*b.canvas);
    for (int j : {6, 7, 8})
        EXPECT_EQ(b.pixel_at(none, b.at(j)).alpha(), 0) << j;
}

TEST(KYBodyDrawAdjustCurveBoneTest, CoincidentJointsAndSizesAt72Dpi)
{
    BoneCanvas b(72.0);
    b.bones->curve_set = 0;
    // The elbow on the shoulder: no line, no division by zero.
    b.bones->skeleton.set_vertex_position(7, b.bones->skeleton.inq_vertex_position(6));
    QImage img = canvastest::paint_canvas(*b.canvas);
    EXPECT_GT(b.pixel_at(img, b.at(6)).alpha(), 0);
    b.bones->set_skeleton(bodytest::standing_skeleton());
    // A horizontal lower arm from (135, 290) to (185, 290): at 72 dpi the line
    // is 5 pixels wide and stops 17.28 pixels short of each joint (which lie
    // 100 view pixels apart at twice the size); the dots have radius 4.32.
    b.bones->skeleton.set_vertex_position(8, VPoint2D(185, 290));
    img = canvastest::paint_canvas(*b.canvas);
    const QPointF e = b.at(7);
    const int y = int(std::lround(e.y()));
    auto on = [&](double dx, int dy) { return canvastest::pixel(img, int(std::lround(e.x() + dx)), y + dy).alpha() > 0; };
    EXPECT_FALSE(on(12.0, 0));
    EXPECT_TRUE(on(20.0, 0));
    EXPECT_TRUE(on(50.0, 2));
    EXPECT_TRUE(on(50.0, -2));
    EXPECT_FALSE(on(50.0, 4));
    EXPECT_FALSE(on(50.0, -4));
    EXPECT_TRUE(on(100.0 - 20.0, 0));
    EXPECT_FALSE(on(100.0 - 12.0, 0));
    EXPECT_TRUE(on(100.0, 0));   // the wrist's dot
    EXPECT_FALSE(on(100.0, 6));  // beyond its radius
}
