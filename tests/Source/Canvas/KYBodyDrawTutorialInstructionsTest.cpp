// The tutorial instructions overlay: an SVG fixture with marks at its four
// corners stretched over the picture, painted under the other overlays,
// aligned with the picture at any zoom and pan, never hit; missing and
// broken files draw nothing.
#include "Source/Canvas/KYBodyDrawTutorialInstructions.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// A 200 x 150 drawing: red 10 x 10 squares in its four corners, a green
// bar across the middle and a blue disc.
const char* instructions_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"150\" viewBox=\"0 0 200 150\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
    "<rect x=\"190\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
    "<rect x=\"0\" y=\"140\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
    "<rect x=\"190\" y=\"140\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
    "<rect x=\"40\" y=\"70\" width=\"120\" height=\"10\" fill=\"#00ff00\"/>"
    "<circle cx=\"100\" cy=\"40\" r=\"15\" fill=\"#0000ff\"/>"
    "</svg>";

QString write_file(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

bool is_red(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60 && qAlpha(p) > 200;
}

}  // namespace

TEST(KYBodyDrawTutorialInstructionsTest, APictureWideDrawingUnderTheOverlaysAndNeverHit)
{
    QTemporaryDir dir;
    const QString file = write_file(dir, "instructions.svg", instructions_svg);
    // The picture: 400 x 300.
    auto* drawing = new KYBodyDrawTutorialInstructions(VRect::image_rect(400, 300), VString(file));
    EXPECT_EQ(drawing->inq_layer(), -1);
    EXPECT_FALSE(drawing->rotatable);
    EXPECT_EQ(drawing->inq_type(), 25);
    EXPECT_TRUE(drawing->inq_drawable());
    EXPECT_DOUBLE_EQ(drawing->inq_draw_rect().width, 400);
    for (QPointF p : {QPointF(0, 0), QPointF(200, 150), QPointF(5, 5), QPointF(-100, 30)})
        EXPECT_DOUBLE_EQ(drawing->inq_distance(p), -1.0);

    auto canvas = canvastest::make_canvas(320, 240);
    canvas->set_transform(canvastest::identity_view(320, 240));
    canvastest::CallLog log;
    // A probe at a picture corner, layer 0, added before the instructions.
    auto* probe = new canvastest::ProbeDraw("probe", QPointF(4, 4), QColor(0, 0, 255), &log);
    canvas->add(probe);
    canvas->add(drawing);
    // Clicks reach the probe as if the instructions were not there; away from
    // it nothing is hit.
    EXPECT_EQ(canvas->find_hit(QPointF(4, 5)), probe);
    EXPECT_EQ(canvas->find_hit(QPointF(100, 80)), nullptr);
    const QImage img = canvastest::paint_canvas(*canvas);
    // The probe is painted over the corner mark.
    EXPECT_EQ(img.pixel(4, 4), qRgba(0, 0, 255, 255));
    EXPECT_TRUE(is_red(img.pixel(12, 12)));

    canvas->remove_all();
}

// Screenshots at several views: the drawing's corner marks sit at the
// picture's corners mapped through the canvas's view.
TEST(KYBodyDrawTutorialInstructionsTest, AlignedWithThePictureAtAnyZoomAndPan)
{
    QTemporaryDir dir;
    const QString file = write_file(dir, "instructions.svg", instructions_svg);
    auto canvas = canvastest::make_canvas(320, 240);
    canvas->add(new KYBodyDrawTutorialInstructions(VRect::image_rect(400, 300), VString(file)));
    struct View
    {
        double scale;
        QPointF centre;
    };
    for (View v : {View{0.7, QPointF(200, 150)}, View{0.5, QPointF(230, 170)}, View{1.5, QPointF(60, 50)},
                   View{2.0, QPointF(330, 240)}}) {
        SCOPED_TRACE(v.scale);
        VQViewTransform t;
        t.set_scale(v.scale);
        t.set_center(v.centre);
        canvas->set_transform(t);
        const QTransform view = canvas->inq_qtransform();
        const QImage img = canvastest::paint_canvas(*canvas);
        // Each mark covers 20 x 20 picture pixels in its corner (10 of 200
        // drawing units over 400 picture pixels); probe its middle and just
        // outside it.
        int probed = 0;
        for (QPointF inside : {QPointF(10, 10), QPointF(390, 10), QPointF(10, 290), QPointF(390, 290)}) {
            const QPoint in = view.map(inside).toPoint();
            if (!img.rect().contains(in))
                continue;
            ++probed;
            EXPECT_TRUE(is_red(img.pixel(in))) << inside.x() << "," << inside.y();
            const QPointF towards_centre(inside.x() < 200 ? 30 : 370, inside.y() < 150 ? 30 : 270);
            const QPoint out = view.map(towards_centre).toPoint();
            if (img.rect().contains(out)) {
                EXPECT_FALSE(is_red(img.pixel(out)));
            }
        }
        EXPECT_GE(probed, 1);
        // The bar across the middle: picture (200, 150).
        const QPoint bar = view.map(QPointF(200, 150)).toPoint();
        if (img.rect().contains(bar)) {
            EXPECT_GT(qGreen(img.pixel(bar)), 200);
        }
    }
}

TEST(KYBodyDrawTutorialInstructionsTest, MissingOrBrokenFilesDrawNothing)
{
    QTemporaryDir dir;
    const QString broken = write_file(dir, "broken.svg", QByteArray(instructions_svg).left(120));
    const QString empty = write_file(dir, "empty.svg", QByteArray());
    const QString png = write_file(dir, "fake.svg", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    for (const QString& f : {dir.filePath("missing.svg"), broken, empty, png, QString()}) {
        SCOPED_TRACE(f.toStdString());
        auto canvas = canvastest::make_canvas(100, 80);
        canvas->set_transform(canvastest::identity_view(100, 80));
        auto* drawing = new KYBodyDrawTutorialInstructions(VRect::image_rect(100, 80), VString(f));
        canvas->add(drawing);
        EXPECT_FALSE(drawing->inq_drawable());
        const QImage img = canvastest::paint_canvas(*canvas);
        int painted = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                painted += qAlpha(img.pixel(x, y)) != 0;
        EXPECT_EQ(painted, 0);
    }
}
