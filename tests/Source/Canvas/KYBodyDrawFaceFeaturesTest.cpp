// The face feature points overlay: its table of 21 points, the selection by
// distance, the eyes and mouth filled over the picture, the hint, and drags.
#include "Source/Canvas/KYBodyDrawFaceFeatures.h"

#include "HLXVisionLib/Curves/VBezierCurve2D.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <limits>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using P = KYSimpleFaceEditor::point_t;

namespace {

// A face about 200 pixels wide: eyes from x 40 to 80 and 120 to 160 at
// y 100, the mouth at y 170, the outline from ear to ear below.
void place_face(KYBodyDrawFaceFeatures& f)
{
    const double xy[21][2] = {{40, 100},  {160, 100}, {80, 100},  {120, 100}, {60, 88},   {60, 112}, {140, 88},
                              {140, 112}, {100, 135}, {70, 170},  {130, 170}, {100, 158}, {100, 185}, {100, 235},
                              {195, 110}, {5, 110},   {20, 180},  {180, 180}, {55, 220},  {145, 220}, {100, 20}};
    for (int n = 0; n < 21; ++n)
        f.set_point_position(static_cast<P>(n), VPoint2D(xy[n][0], xy[n][1]));
}

QImage paint(KYBodyDrawFaceFeatures& f, int w = 220, int h = 260, const QTransform& t = QTransform())
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    f.paint(painter, t);
    painter.end();
    return img;
}

int count_white(const QImage& img, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200 && qAlpha(p) > 200;
        }
    return n;
}

}  // namespace

TEST(KYBodyDrawFaceFeaturesTest, TheTwentyOnePoints)
{
    KYBodyDrawFaceFeatures f;
    struct Row
    {
        int number;
        const char* label;
        bool editable, outline;
    };
    const Row table[] = {
        {0, "outer corner of right eye", true, false}, {1, "outer corner of left eye", true, false},
        {2, "inner corner of right eye", true, false}, {3, "inner corner of left eye", true, false},
        {4, "", false, false},                         {5, "", false, false},
        {6, "", false, false},                         {7, "", false, false},
        {8, "nose tip", true, false},                  {9, "right corner of mouth", true, false},
        {10, "left corner of mouth", true, false},     {11, "top of upper lip", true, false},
        {12, "bottom of lower lip", true, false},      {13, "chin", true, true},
        {14, "left ear", true, true},                  {15, "right ear", true, true},
        {16, "right cheek", true, true},               {17, "left cheek", true, true},
        {18, "", false, true},                         {19, "", false, true},
        {20, "forehead", true, true},
    };
    ASSERT_EQ(f.points.size(), 21u);
    for (const Row& r : table) {
        SCOPED_TRACE(r.number);
        const FaceFeaturePoint& p = f.points.at(r.number);
        EXPECT_EQ(p.inq_label().to_q_string(), QString::fromLatin1(r.label));
        EXPECT_EQ(p.inq_is_editable(), r.editable);
        EXPECT_EQ(p.inq_is_outline(), r.outline);
        EXPECT_FALSE(p.inq_position().inq_is_set());
    }
    EXPECT_EQ(f.inq_type(), 24);
    EXPECT_EQ(f.inq_selected_point(), -1);
    EXPECT_FALSE(f.inq_is_highlit());
    EXPECT_TRUE(f.selection_enabled);
    EXPECT_EQ(f.feature_color, QColor(3, 63, 247, 255));
    EXPECT_EQ(f.outline_color, QColor(255, 255, 255, 255));
    EXPECT_STREQ(f.metaObject()->className(), "KYBodyDrawFaceFeatures");

    // Positions keep their set flag; a number without an entry gets one.
    f.set_point_position(P::chin, VPoint2D(3, 4, false));
    EXPECT_FALSE(f.inq_point_position(P::chin).inq_is_set());
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).y, 4);
    f.set_point_position(P::chin, VPoint2D(3, 4));
    EXPECT_TRUE(f.inq_point_position(P::chin).inq_is_set());
    EXPECT_FALSE(f.inq_point_position(static_cast<P>(25)).inq_is_set());
    EXPECT_EQ(f.points.size(), 22u);
}

TEST(KYBodyDrawFaceFeaturesTest, SelectionByDistance)
{
    KYBodyDrawFaceFeatures f;
    place_face(f);
    // 6.9 units from the nose tip: on it; 7.0: its distance.
    EXPECT_DOUBLE_EQ(f.inq_distance(QPointF(100 + 6.9, 135)), 0.0);
    EXPECT_EQ(f.inq_selected_point(), 8);
    EXPECT_DOUBLE_EQ(f.inq_distance(QPointF(100, 135 - 7.0)), 7.0);
    EXPECT_EQ(f.inq_selected_point(), 8);
    // Points that are not editable are never chosen: near point 4 the right
    // eye's corners (20 away) are; 0 wins the tie with 2.
    EXPECT_NEAR(f.inq_distance(QPointF(60, 100)), 20.0, 1e-12);
    EXPECT_EQ(f.inq_selected_point(), 0);
    // The two mouth corners tie at the midpoint below the lips: 9 wins.
    f.inq_distance(QPointF(100, 170));
    EXPECT_EQ(f.inq_selected_point(), 11);
    f.set_point_position(P::top_upper_lip, VPoint2D(500, 500));
    f.set_point_position(P::bottom_lower_lip, VPoint2D(500, 500));
    f.set_point_position(P::nose_tip, VPoint2D(500, 500));
    f.inq_distance(QPointF(100, 170));
    EXPECT_EQ(f.inq_selected_point(), 9);

    // Selection switched off: -1 and the selection stays.
    f.selection_enabled = false;
    EXPECT_DOUBLE_EQ(f.inq_distance(QPointF(40, 100)), -1.0);
    EXPECT_EQ(f.inq_selected_point(), 9);
    f.selection_enabled = true;

    // Hidden: -1, hit and unhit ignored.
    f.m_visible = false;
    EXPECT_DOUBLE_EQ(f.inq_distance(QPointF(40, 100)), -1.0);
    f.hit(QTransform());
    EXPECT_FALSE(f.inq_is_highlit());
    f.m_visible = true;
    f.hit(QTransform());
    EXPECT_TRUE(f.inq_is_highlit());
    f.unhit(QTransform());
    EXPECT_FALSE(f.inq_is_highlit());

    // Without editable points: the largest double and no selection.
    for (auto& entry : f.points)
        entry.second.editable = false;
    EXPECT_EQ(f.inq_distance(QPointF(0, 0)), std::numeric_limits<double>::max());
    EXPECT_EQ(f.inq_selected_point(), -1);
}

TEST(KYBodyDrawFaceFeaturesTest, EyesAndMouthFilledAndPointsDrawn)
{
    KYBodyDrawFaceFeatures f;
    place_face(f);
    const QImage img = paint(f);
    // The eye and mouth centres: the feature colour at alpha 100.
    for (QPoint c : {QPoint(60, 100), QPoint(140, 100), QPoint(100, 172)}) {
        const QRgb p = img.pixel(c);
        EXPECT_EQ(qAlpha(p), 100) << c.x() << "," << c.y();
        EXPECT_NEAR(qRed(p), 3, 2);
        EXPECT_NEAR(qGreen(p), 63, 2);
        EXPECT_NEAR(qBlue(p), 247, 2);
    }
    // Above the eye's upper point: nothing.
    EXPECT_EQ(qAlpha(img.pixel(60, 80)), 0);
    // Editable points are dots of their colour; points 4 to 7, 18 and 19
    // are not drawn.
    EXPECT_EQ(img.pixel(100, 135), qRgba(3, 63, 247, 255));
    EXPECT_EQ(img.pixel(100, 20), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(img.pixel(100, 30)), 0);
    // The outline between its points: white at alpha 190, 7 pixels wide.
    int on_outline = 0;
    for (int y = 200; y < 250; ++y) {
        const QRgb p = img.pixel(55, y);
        on_outline += qAlpha(p) == 190 && qRed(p) == 255;
    }
    EXPECT_GE(on_outline, 5);
    EXPECT_LE(on_outline, 8);

    // The selected point under the pointer becomes a ring with the hint
    // below right of it.
    f.inq_distance(QPointF(100, 135));
    f.hit(QTransform());
    const QImage hinted = paint(f);
    EXPECT_EQ(qAlpha(hinted.pixel(100 - 1, 135 - 1)) == 255 && qBlue(hinted.pixel(99, 134)) == 247, false);
    EXPECT_EQ(hinted.pixel(100 + 40, 135 + 2), qRgba(30, 30, 30, 255));
    EXPECT_GT(count_white(hinted, QRect(100, 135, 110, 40)), 20);
    EXPECT_EQ(count_white(img, QRect(100, 140, 110, 10)), 0);

    // The scale and shift of the view apply to the whole face.
    QTransform t;
    t.translate(10, 5);
    t.scale(2, 2);
    f.unhit(QTransform());
    const QImage large = paint(f, 500, 560, t);
    EXPECT_EQ(qAlpha(large.pixel(10 + 120, 5 + 200)), 100);
    EXPECT_EQ(large.pixel(10 + 200, 5 + 270), qRgba(3, 63, 247, 255));
    EXPECT_EQ(qAlpha(large.pixel(10 + 120, 5 + 160)), 0);
}

TEST(KYBodyDrawFaceFeaturesTest, HintTextOnlyAboveAlphaTwenty)
{
    KYBodyDrawFaceFeatures f;
    for (int alpha : {20, 21, 255}) {
        QImage img(200, 80, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        const VRect box =
            f.draw_label(HLXVisionLib::VString("chin"), VPoint2D(10.4, 9.6), painter, QTransform(), QColor(30, 30, 30, alpha), 0, 0);
        painter.end();
        EXPECT_DOUBLE_EQ(box.inq_min_x(), 10);
        EXPECT_DOUBLE_EQ(box.inq_min_y(), 10);
        EXPECT_GT(box.width, 40);
        EXPECT_EQ(qAlpha(img.pixel(11, 11)) >= alpha - 1, true);
        EXPECT_EQ(count_white(img, QRect(0, 0, 200, 80)) > 10, alpha > 20) << alpha;
    }
}

TEST(KYBodyDrawFaceFeaturesTest, DragsMoveTheSelectedPointAndEscapeKeepsIt)
{
    KYBodyDrawFaceFeatures f;
    place_face(f);
    // Not highlit: a drag moves nothing.
    f.inq_distance(QPointF(100, 235));
    f.drag(QTransform(), QPointF(90, 240), true);
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).x, 100);
    f.hit(QTransform());
    f.start_drag(QTransform());
    f.drag(QTransform(), QPointF(90, 240), true);
    f.drag(QTransform(), QPointF(95, 245), false);
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).x, 95);
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).y, 245);
    EXPECT_TRUE(f.inq_point_position(P::chin).inq_is_set());
    f.abort_drag(QTransform());
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).x, 95);
    f.end_drag(QTransform());
    EXPECT_DOUBLE_EQ(f.inq_point_position(P::chin).y, 245);
}

TEST(KYBodyDrawFaceFeaturesTest, BoundsAndTheUnplacedFace)
{
    KYBodyDrawFaceFeatures f;
    // Nothing placed: every curve collapses at (0, 0); painting is safe.
    const QImage img = paint(f, 40, 40);
    EXPECT_GT(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(30, 30)), 0);
    place_face(f);
    QTransform t;
    t.scale(2, 2);
    const QRect b = f.inq_bounds(t);
    // Points span x 5..195 and y 20..235: the box (4.5..195.5, 19.5..235.5)
    // made a tenth larger about its centre, rounded, then doubled.
    const double w = 191 * 1.1, h = 216 * 1.1;
    EXPECT_EQ(b.left(), 2 * std::lround(100 - w / 2));
    EXPECT_EQ(b.top(), 2 * std::lround(127.5 - h / 2));
    EXPECT_EQ(b.right() + 1, 2 * std::lround(100 + w / 2));
    EXPECT_EQ(b.bottom() + 1, 2 * std::lround(127.5 + h / 2));
}
