// The skeleton markup overlay and the skeleton edit overlay: hit order,
// drags, bones split at the picture edge, the chest/back test against numpy,
// the hint fade, and their pictures painted offscreen at chosen screen
// scales, checked by their pixels.
#include "Source/Canvas/KYBodyDrawSkeleton.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"

#include "Source/Canvas/KYBodyColorDefs.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace canvastest;
using BodySculpting::Skeleton;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// A subject facing the camera in a 400 x 400 picture: its right side on the
// picture's left.
Skeleton frontal_skeleton()
{
    Skeleton s = BodySculpting::SkeletonInitialiser::create_skeleton(VPoint2D(200, 40), VPoint2D(200, 80));
    const VPoint2D joints[16] = {{200, 40},  {200, 80},  {200, 110}, {250, 110}, {270, 170}, {290, 230},
                                 {150, 110}, {130, 170}, {110, 230}, {200, 220}, {230, 230}, {240, 300},
                                 {245, 370}, {170, 230}, {160, 300}, {155, 370}};
    for (int i = 0; i < 16; ++i)
        s.set_vertex_position(i, joints[i]);
    return s;
}

struct Overlay {
    std::unique_ptr<VQCanvas> canvas;
    KYBodyDrawSkeleton* draw = nullptr;  // owned by the canvas

    explicit Overlay(double dpi = 100.0, int w = 400, int h = 400) : canvas(make_canvas(w, h, dpi))
    {
        draw = new KYBodyDrawSkeleton();
        canvas->add(draw);
        draw->set_editable(true);
        draw->placing = false;
        draw->set_skeleton(frontal_skeleton());
        draw->belly_button = VPoint2D(200, 190);
        draw->image_rect = VRect::image_rect(400, 400);
        draw->available_height = 1000.0;
    }

    QImage paint(const QTransform& t = QTransform())
    {
        QImage img = blank(canvas->width(), canvas->height());
        QPainter painter(&img);
        draw->paint(painter, t);
        painter.end();
        return img;
    }
};

bool near_colour(QColor c, QColor want, int tol = 3)
{
    return std::abs(c.red() - want.red()) <= tol && std::abs(c.green() - want.green()) <= tol &&
           std::abs(c.blue() - want.blue()) <= tol && std::abs(c.alpha() - want.alpha()) <= tol;
}

// Runs of opaque pixels of the colour along the segment, sampled per pixel.
int colour_runs(const QImage& img, QPointF a, QPointF b, QColor want, int* covered = nullptr)
{
    const int n = static_cast<int>(std::hypot(b.x() - a.x(), b.y() - a.y()));
    int runs = 0, count = 0;
    bool in_run = false;
    for (int i = 0; i <= n; ++i) {
        const QPointF p = a + (b - a) * (double(i) / n);
        const bool on = looks(pixel(img, int(std::lround(p.x())), int(std::lround(p.y()))), want);
        count += on;
        if (on && !in_run)
            ++runs;
        in_run = on;
    }
    if (covered)
        *covered = count;
    return runs;
}

}  // namespace

class KYBodyDrawSkeletonTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(propertiestest::ensure_properties()); }
};

TEST_F(KYBodyDrawSkeletonTest, HitOrderAndDistances)
{
    Overlay o;
    // Inside both the left elbow's and the left wrist's disc: the elbow.
    o.draw->skeleton.set_vertex_position(5, VPoint2D(275, 175));
    EXPECT_EQ(o.draw->inq_distance(QPointF(273, 173)), 0.0);
    EXPECT_EQ(o.draw->hit_vertex, 4);
    // The belly button takes hits after the limbs.
    EXPECT_EQ(o.draw->inq_distance(QPointF(200, 190)), 0.0);
    EXPECT_EQ(o.draw->hit_vertex, 16);
    // Forehead, chin, chest and pelvis are never hit.
    const double d = o.draw->inq_distance(QPointF(200, 40));
    EXPECT_GT(d, 0.0);
    EXPECT_NE(o.draw->hit_vertex, 0);
    // Away from every disc: the distance beyond the nearest disc's edge.
    EXPECT_NEAR(o.draw->inq_distance(QPointF(150, 60)), 50.0 - 28.0, 1e-9);  // right shoulder
    EXPECT_EQ(o.draw->hit_vertex, 6);
    // Guided placement: only the current joint is hit.
    o.draw->set_current_vertex(7);
    o.draw->inq_distance(QPointF(150, 110));
    EXPECT_EQ(o.draw->hit_vertex, 7);
    // Not editable: -1; no joints: the largest double.
    KYBodyDrawSkeleton plain;
    plain.set_skeleton(frontal_skeleton());
    EXPECT_EQ(plain.inq_distance(QPointF(250, 110)), -1.0);
    KYBodyDrawSkeleton empty;
    empty.set_editable(true);
    EXPECT_EQ(empty.inq_distance(QPointF(0, 0)), std::numeric_limits<double>::max());
    QImage img = blank(50, 50);
    QPainter painter(&img);
    empty.paint(painter, QTransform());
    painter.end();
    EXPECT_EQ(img, blank(50, 50));
}

TEST_F(KYBodyDrawSkeletonTest, DragAndAbort)
{
    Overlay o;
    o.draw->inq_distance(QPointF(130, 170));
    ASSERT_EQ(o.draw->hit_vertex, 7);
    o.draw->start_drag(QTransform());
    o.draw->drag(QTransform(), QPointF(120, 180), true);
    EXPECT_EQ(o.draw->inq_vertex_position(7).x, 120.0);
    EXPECT_TRUE(o.draw->skeleton.inq_vertex_position(7).inq_is_set());
    o.draw->abort_drag(QTransform());
    EXPECT_EQ(o.draw->inq_vertex_position(7).x, 130.0);
    EXPECT_FALSE(o.draw->dragging);
    EXPECT_FALSE(o.draw->highlit);
    // The belly button keeps where it was dragged.
    o.draw->inq_distance(QPointF(200, 190));
    ASSERT_EQ(o.draw->hit_vertex, 16);
    o.draw->start_drag(QTransform());
    o.draw->drag(QTransform(), QPointF(205, 195), true);
    o.draw->abort_drag(QTransform());
    EXPECT_EQ(o.draw->inq_belly_button().x, 205.0);
    EXPECT_EQ(o.draw->inq_belly_button().y, 195.0);
}

TEST_F(KYBodyDrawSkeletonTest, BonesSplitAtThePictureEdge)
{
    Overlay o;
    o.draw->image_rect = VRect::image_rect(100, 100);
    auto is_empty = [](const VLineSegment2D& s) { return !s.point_1.inq_is_set() && !s.point_2.inq_is_set(); };
    // Hidden: [empty, whole].
    auto s = o.draw->divide_edges_by_rect(VPoint2D(10, 10), VPoint2D(50, 50), false);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(is_empty(s[0]));
    // Inside: [whole, empty].
    s = o.draw->divide_edges_by_rect(VPoint2D(10, 10), VPoint2D(50, 50), true);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(is_empty(s[1]));
    // Leaving on the right: inside part first, solid.
    s = o.draw->divide_edges_by_rect(VPoint2D(50, 50), VPoint2D(150, 50), true);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].point_2.x, 100.0, 1e-6);
    EXPECT_EQ(s[1].point_2.x, 150.0);
    // Across with both ends outside: dotted, solid, dotted.
    s = o.draw->divide_edges_by_rect(VPoint2D(-50, 50), VPoint2D(150, 50), true);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].point_1.x, -50.0);
    EXPECT_NEAR(s[0].point_2.x, 0.0, 1e-6);
    EXPECT_NEAR(s[1].point_2.x, 100.0, 1e-6);
    // Outside and missing the picture: [empty, whole].
    s = o.draw->divide_edges_by_rect(VPoint2D(-50, -50), VPoint2D(150, -50), true);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(is_empty(s[0]));

    // Painted: the left lower leg (11 -> 12) inside the picture is one solid
    // run of its colour; hidden, it breaks into dots.
    const QColor leg = KYBodyColorDefs().inq_vertex_color(12);
    const QPointF a(241, 326), b(244, 348);
    QImage img = o.paint();
    int covered = 0;
    EXPECT_EQ(colour_runs(img, QPointF(241, 330), QPointF(244, 345), leg, &covered), 1);
    o.draw->skeleton.inq_edge(13)->valid = false;
    img = o.paint();
    EXPECT_GE(colour_runs(img, a, b, leg), 2);
    // A bone with coinciding joints is not drawn.
    o.draw->skeleton.inq_edge(13)->valid = true;
    o.draw->image_rect = VRect::image_rect(400, 400);
    o.draw->skeleton.set_vertex_position(12, VPoint2D(240, 300));
    img = o.paint();
    EXPECT_FALSE(looks(pixel(img, 240, 300 - 29), leg));
}

TEST_F(KYBodyDrawSkeletonTest, DiscRadiiAndHoverHint)
{
    // s 0.72 and size factor 0.5: the shoulder disc 10.08, the wrist 7.056,
    // the outline pen 4 pixels.
    Overlay o(72.0);
    o.draw->size_factor = 0.5;
    EXPECT_NEAR(o.draw->inq_radius(true, 3), 10.08, 1e-9);
    EXPECT_NEAR(o.draw->inq_radius(true, 5), 7.056, 1e-9);
    EXPECT_NEAR(o.draw->inq_radius(false, 5), 6 * 0.72 * 0.5 * 0.7, 1e-9);
    QImage img = o.paint();
    const QColor shoulder = KYBodyColorDefs().inq_vertex_color(3);
    EXPECT_TRUE(near_colour(pixel(img, 250, 110), shoulder));
    // Disc (10.08) plus half the 4-pixel pen: covered to 12, clear at 14.
    EXPECT_TRUE(near_colour(pixel(img, 250 + 11, 110), shoulder, 40));
    EXPECT_EQ(pixel(img, 250 + 14, 110).alpha(), 0);

    // Hovering the left elbow: a ring, the others faded, the drag hint box at
    // (14, -32) s from the joint, dark grey with white text.
    Overlay h(100.0);
    h.draw->inq_distance(QPointF(270, 170));
    ASSERT_EQ(h.draw->hit_vertex, 4);
    h.draw->hit(QTransform());
    img = h.paint();
    const QColor elbow = KYBodyColorDefs().inq_vertex_color(4);
    EXPECT_EQ(pixel(img, 270, 170).alpha(), 0);                    // ring: clear centre
    EXPECT_TRUE(near_colour(pixel(img, 270 - 24, 170), elbow, 40));  // its outline
    QColor faded = pixel(img, 150, 110);                            // right shoulder, faded
    EXPECT_NEAR(faded.alpha(), 128, 2);
    EXPECT_EQ(pixel(img, 150 + 8, 110).alpha(), 0);  // small radius 6, no outline
    QTextDocument* doc = h.draw->drag_labels[4];
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->toPlainText().contains("the left elbow joint"));
    EXPECT_TRUE(doc->toHtml().contains("#ffffff"));
    const QPoint corner(270 + 14, 170 - 32);
    EXPECT_TRUE(near_colour(pixel(img, corner.x(), corner.y()), QColor(30, 30, 30)));
    EXPECT_FALSE(near_colour(pixel(img, corner.x() - 2, corner.y() - 2), QColor(30, 30, 30)));
    int white = 0;
    for (int y = corner.y(); y < std::min(400, corner.y() + int(doc->size().height())); ++y)
        for (int x = corner.x(); x < std::min(400, corner.x() + int(doc->textWidth())); ++x)
            white += pixel(img, x, y).red() > 200;
    EXPECT_GT(white, 20);
    // At s 0.72 the box's corner lies (10, -23) from the joint: (14, -32) s
    // rounded.
    Overlay small(72.0);
    small.draw->inq_distance(QPointF(270, 170));
    ASSERT_EQ(small.draw->hit_vertex, 4);
    small.draw->hit(QTransform());
    img = small.paint();
    EXPECT_TRUE(near_colour(pixel(img, 270 + 10, 170 - 23), QColor(30, 30, 30)));
    EXPECT_FALSE(near_colour(pixel(img, 270 + 9, 170 - 24), QColor(30, 30, 30)));
    // The chin, forehead, chest and pelvis have no hints.
    EXPECT_EQ(h.draw->hidden_bone_labels[3], nullptr);
    EXPECT_NE(h.draw->hidden_bone_labels[4], nullptr);
}

TEST_F(KYBodyDrawSkeletonTest, ChestOrBackAgainstNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    std::mt19937 rng(66);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<std::array<double, 6>> triangles(200);
    std::ostringstream input;
    for (auto& t : triangles) {
        for (double& v : t)
            v = u(rng);
        input << t[0] << " " << t[1] << " " << t[2] << " " << t[3] << " " << t[4] << " " << t[5] << "\n";
    }
    // c = (L - R) x (B - R) in picture coordinates; flipped when negative.
    const char* script =
        "import sys, numpy as np\n"
        "a = np.loadtxt(sys.stdin).reshape(-1, 6)\n"
        "R, L, B = a[:, 0:2], a[:, 2:4], a[:, 4:6]\n"
        "c = np.cross(L - R, B - R)\n"
        "print(' '.join('1' if v < 0 else '0' for v in c))\n";
    const auto r = visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    Overlay o;
    int flipped = 0;
    for (const auto& t : triangles) {
        int want = -1;
        out >> want;
        o.draw->skeleton.set_vertex_position(6, VPoint2D(t[0], t[1]));
        o.draw->skeleton.set_vertex_position(3, VPoint2D(t[2], t[3]));
        o.draw->belly_button = VPoint2D(t[4], t[5]);
        EXPECT_EQ(o.draw->inq_chest_flipped(), want == 1);
        flipped += want == 1;
    }
    EXPECT_GT(flipped, 50);
    EXPECT_LT(flipped, 150);
    // Facing the camera: "chest"; from the back: "back"; in a line: "chest".
    Overlay f;
    EXPECT_FALSE(f.draw->inq_chest_flipped());
    f.draw->skeleton.set_vertex_position(6, VPoint2D(250, 110));
    f.draw->skeleton.set_vertex_position(3, VPoint2D(150, 110));
    EXPECT_TRUE(f.draw->inq_chest_flipped());
    f.draw->belly_button = VPoint2D(300, 110);
    EXPECT_FALSE(f.draw->inq_chest_flipped());
    EXPECT_TRUE(f.draw->chest_labels[1]->toPlainText() == "back");
    EXPECT_TRUE(f.draw->chest_labels[0]->toPlainText() == "chest");
    // The label is painted centred below the torso's centre.
    Overlay p;
    const VPoint2D c = p.draw->inq_chest_posn();
    EXPECT_NEAR(c.x, 200.0, 1e-9);
    EXPECT_NEAR(c.y, (110 + 110 + 190) / 3.0, 1e-9);
    const QImage img = p.paint();
    int white = 0;
    for (int y = int(c.y); y < int(c.y) + 30; ++y)
        for (int x = 170; x < 230; ++x)
            white += pixel(img, x, y).red() > 200 && pixel(img, x, y).green() > 200 && pixel(img, x, y).alpha() > 200;
    EXPECT_GT(white, 20);
}

TEST_F(KYBodyDrawSkeletonTest, GuidedPlacementFade)
{
    Overlay o;
    const double H = o.draw->available_height;
    const VRect a(VPoint2D(0, 0), VPoint2D(10, 10));
    struct Case {
        double d;
        int alpha;
    };
    for (const Case& c : {Case{0.01, 0}, Case{0.025, 12}, Case{0.07, 127}, Case{0.12, 255}, Case{0.3, 255}}) {
        const VRect b(VPoint2D(10 + c.d * H, 0), VPoint2D(20 + c.d * H, 10));
        EXPECT_EQ(o.draw->inq_fade_alpha(a, b), c.alpha) << c.d;
    }
    // With the right elbow current after the right shoulder: shoulder, elbow
    // and upper arm drawn; wrist, left shoulder, shoulder line not.
    o.draw->set_current_vertex(7);
    o.draw->set_previous_vertex(6);
    const QImage img = o.paint();
    EXPECT_TRUE(looks(pixel(img, 150, 110), KYBodyColorDefs().inq_vertex_color(6)));
    EXPECT_TRUE(looks(pixel(img, 130, 170), KYBodyColorDefs().inq_vertex_color(7)));
    EXPECT_EQ(pixel(img, 110, 230).alpha(), 0);
    EXPECT_FALSE(looks(pixel(img, 250, 110), KYBodyColorDefs().inq_vertex_color(3)));  // left shoulder
    EXPECT_FALSE(looks(pixel(img, 200, 200), KYBodyColorDefs().inq_vertex_color(16)));  // belly button
    // The placement hint (dark grey box) above right of the elbow.
    EXPECT_TRUE(near_colour(pixel(img, 130 + 14, 170 - 32), QColor(30, 30, 30)));
}

// --- Edit overlay ------------------------------------------------------------------

TEST_F(KYBodyDrawSkeletonTest, EditOverlayShownJointsAndDistances)
{
    auto canvas = make_canvas(400, 400, 100.0);
    auto* e = new KYBodyDrawSkeletonEdit();
    canvas->add(e);
    e->set_skeleton(frontal_skeleton());
    EXPECT_EQ(e->inq_distance(QPointF(255, 110)), 0.0);
    EXPECT_EQ(e->hit_vertex, 3);
    EXPECT_NEAR(e->inq_distance(QPointF(260, 110)), 4.0, 1e-9);
    // Left upper arm hidden, lower arm visible: no shoulder, elbow and wrist.
    e->skeleton.inq_edge(4)->valid = false;
    EXPECT_FALSE(e->inq_joint_shown(3));
    EXPECT_TRUE(e->inq_joint_shown(4));
    EXPECT_TRUE(e->inq_joint_shown(5));
    e->inq_distance(QPointF(250, 110));
    EXPECT_NE(e->hit_vertex, 3);
    // Both right leg bones hidden: hip, knee and ankle gone.
    e->skeleton.inq_edge(12)->valid = false;
    e->skeleton.inq_edge(14)->valid = false;
    for (int j : {13, 14, 15})
        EXPECT_FALSE(e->inq_joint_shown(j)) << j;
    QImage img = blank(400, 400);
    {
        QPainter painter(&img);
        e->paint(painter, QTransform());
    }
    EXPECT_EQ(pixel(img, 160, 300).alpha(), 0);  // right knee
    EXPECT_GT(pixel(img, 240, 300).alpha(), 0);  // left knee
    // Drag and abort restore the joint.
    e->inq_distance(QPointF(270, 170));
    ASSERT_EQ(e->hit_vertex, 4);
    e->hit(QTransform());
    e->start_drag(QTransform());
    e->drag(QTransform(), QPointF(280, 180), true);
    EXPECT_EQ(e->skeleton.inq_vertex_position(4).x, 280.0);
    e->abort_drag(QTransform());
    EXPECT_EQ(e->skeleton.inq_vertex_position(4).x, 270.0);
    EXPECT_FALSE(e->inq_highlit());
    // No joints: the largest double, nothing hit.
    KYBodyDrawSkeletonEdit none;
    EXPECT_EQ(none.inq_distance(QPointF(1, 1)), std::numeric_limits<double>::max());
    EXPECT_EQ(none.hit_vertex, -1);
}

TEST_F(KYBodyDrawSkeletonTest, EditOverlayDiscsRingAndShadow)
{
    auto canvas = make_canvas(400, 400, 72.0);
    auto* e = new KYBodyDrawSkeletonEdit();
    canvas->add(e);
    e->set_skeleton(frontal_skeleton());
    QImage img = blank(400, 400);
    {
        QPainter painter(&img);
        e->paint(painter, QTransform());
    }
    const QColor elbow = KYBodyColorDefs().inq_vertex_color(7);
    // A disc of radius 4.32 over a black shadow at alpha 100 offset 2.16.
    EXPECT_TRUE(near_colour(pixel(img, 130, 170), elbow));
    EXPECT_TRUE(near_colour(pixel(img, 130 - 3, 170), elbow, 60));
    EXPECT_EQ(pixel(img, 130 - 6, 170).alpha(), 0);
    const QColor shadow = pixel(img, 130 + 4, 170 + 4);
    EXPECT_NEAR(shadow.alpha(), 100, 3);
    EXPECT_LT(shadow.red() + shadow.green() + shadow.blue(), 10);
    // The joint under the pointer: a ring of radius 8.64 in its colour.
    e->inq_distance(QPointF(130, 170));
    e->hit(QTransform());
    img = blank(400, 400);
    {
        QPainter painter(&img);
        e->paint(painter, QTransform());
    }
    EXPECT_EQ(pixel(img, 130, 170).alpha(), 0);
    EXPECT_TRUE(near_colour(pixel(img, 130 + 9, 170), elbow, 60));
    EXPECT_EQ(pixel(img, 130 + 14, 170).alpha(), 0);
}

// The chest label on its own: the label of the side the torso shows
// ("chest", or "back" when flipped) drawn as its text document draws
// itself, centred on the torso's centre and hanging below it; while joints
// are being placed, only once the placement has reached the chest's step;
// a missing document draws nothing.
TEST_F(KYBodyDrawSkeletonTest, ChestLabelIsItsDocumentCentredBelowTheTorso)
{
    // What the document draws at the offset, painted by Qt directly.
    auto expected = [](QTextDocument* doc, const VPoint2D& at) {
        QImage img = blank(400, 400);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const QPoint a(int(std::floor(at.x + 0.5)), int(std::floor(at.y + 0.5)));
        painter.translate(static_cast<int>(a.x() - 0.5 * doc->textWidth()), a.y());
        doc->drawContents(&painter);
        painter.end();
        return img;
    };
    auto chest_label = [](Overlay& o) {
        QImage img = blank(400, 400);
        QPainter painter(&img);
        o.draw->draw_chest_label(painter, QTransform());
        painter.end();
        return img;
    };
    auto drawn = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 0;
        return n;
    };
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "back" : "chest");
        Overlay o;
        if (flipped) {
            o.draw->skeleton.set_vertex_position(6, VPoint2D(250, 110));
            o.draw->skeleton.set_vertex_position(3, VPoint2D(150, 110));
        }
        ASSERT_EQ(o.draw->inq_chest_flipped(), flipped);
        QTextDocument* doc = o.draw->chest_labels[flipped ? 1 : 0];
        ASSERT_NE(doc, nullptr);
        const VPoint2D centre = o.draw->inq_chest_posn();
        const QImage got = chest_label(o);
        EXPECT_GT(drawn(got), 20);
        EXPECT_TRUE(got == expected(doc, centre));
        // Nothing above the torso's centre.
        for (int y = 0; y < int(centre.y) - 1; ++y)
            for (int x = 0; x < 400; ++x)
                ASSERT_EQ(qAlpha(got.pixel(x, y)), 0) << x << "," << y;
    }
    // Placing the joints: drawn from the chest's step on.
    const int chest_step = KYBodyDrawSkeleton::placement_step[3];
    for (int joint = 0; joint < KYBodyDrawSkeleton::no_joints; ++joint) {
        Overlay o;
        o.draw->placing = true;
        o.draw->set_current_vertex(joint);
        const bool shown = KYBodyDrawSkeleton::placement_step[joint] >= chest_step;
        EXPECT_EQ(drawn(chest_label(o)) > 0, shown) << "joint " << joint;
    }
    Overlay none;
    none.draw->placing = true;
    none.draw->set_current_vertex(-1);
    EXPECT_EQ(drawn(chest_label(none)), 0);
    QImage img = blank(400, 400);
    QPainter painter(&img);
    none.draw->draw_chest_label(nullptr, VPoint2D(200, 200), painter, QTransform(), QColor(30, 30, 30, 21));
    painter.end();
    EXPECT_EQ(drawn(img), 0);
}
