// The SVG drawing painted into a picture: a drawing in its turned rectangle,
// and files that do not hold a usable drawing, which draw nothing.
#include "Source/Canvas/VQSVGDraw.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <QSvgRenderer>

using namespace canvastest;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// The red rectangle fills the whole view box, so whatever rectangle the drawing is given turns red
// throughout and its painted area can be worked out.
const QByteArray red_square = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                              "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";

// Counts every pixel with any alpha at all, so half-covered edge pixels are included and a count
// of 0 means that not even a faint trace was painted.
int opaque(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

}  // namespace

TEST(VQSVGDraw, PaintsInItsTurnedRectangle)
{
    kytest::ScratchDir dir;
    // The file has to be on disk before the drawable is made, since inq_drawable is asked straight
    // after construction.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("square.svg"), red_square));
    auto canvas = make_canvas(100, 100);
    VQViewTransform view = identity_view(100, 100);
    canvas->set_transform(view);
    auto* svg = new VQSVGDraw(QString::fromStdString(dir.file("square.svg")));
    ASSERT_TRUE(svg->inq_drawable());
    // Centred on (50, 50), 40 wide and 20 high, the rectangle covers x 30 to 70 and y 40 to 60. So
    // (31, 41) is just inside a corner and (50, 65) is below it.
    svg->set_draw_rect(VRect(VPoint2D(50, 50), 40, 20, 0.0));
    canvas->add(svg);
    QImage img = paint_canvas(*canvas);
    EXPECT_EQ(pixel(img, 50, 50), QColor(255, 0, 0));
    EXPECT_EQ(pixel(img, 31, 41), QColor(255, 0, 0));
    EXPECT_EQ(pixel(img, 50, 65).alpha(), 0);
    // The area is 40 * 20 = 800 pixels; the margin is for the pixels along the edges.
    EXPECT_NEAR(opaque(img), 800, 60);
    // A quarter turn stands it upright.
    svg->set_angle(M_PI / 2);
    img = paint_canvas(*canvas);
    // The angle is in radians. Turned, the rectangle covers x 40 to 60 and y 30 to 70, so the
    // points below and beside the centre swap roles.
    EXPECT_EQ(pixel(img, 50, 65), QColor(255, 0, 0));
    EXPECT_EQ(pixel(img, 65, 50).alpha(), 0);
    // The view's scale and translation move it; zoom 2 about (50, 50).
    svg->set_angle(0.0);
    view.scale = 2.0;
    view.centre = QPointF(50, 50);
    canvas->set_transform(view);
    img = paint_canvas(*canvas);
    // At zoom 2 the left edge goes to 50 + 2 * (30 - 50) = 10 and the top edge to 50 + 2 * (40 -
    // 50) = 30. The probes lie just inside and just outside these two edges.
    EXPECT_EQ(pixel(img, 12, 50), QColor(255, 0, 0));
    EXPECT_EQ(pixel(img, 50, 31), QColor(255, 0, 0));
    EXPECT_EQ(pixel(img, 50, 28).alpha(), 0);
    EXPECT_EQ(pixel(img, 8, 50).alpha(), 0);
    // The transform has its origin at the rectangle's centre. The view maps x to 2x - 50, so the
    // centre (50, 50) lands on (50, 50), which is the shift expected here.
    EXPECT_EQ(svg->inq_transform_to_render_location(canvas->inq_qtransform()),
              QTransform(2, 0, 0, 2, 50, 50));
}

TEST(VQSVGDraw, FilesWithoutAUsableDrawingDrawNothing)
{
    kytest::ScratchDir dir;
    // Each entry fails for a different reason: no content, a tag cut off in the middle, content
    // that is not SVG, and sizes that are far too large, negative or not numbers.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"empty.svg", QByteArray()},
        {"truncated.svg", red_square.left(40)},
        {"text.svg", "this is not a drawing"},
        {"png.svg", visiontest::bytes({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13})},
        {"huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e30\" height=\"1e30\" viewBox=\"0 0 1e30 1e30\">"
                     "<rect width=\"1e30\" height=\"1e30\" fill=\"#ff0000\"/></svg>"},
        {"negative.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"-10\" height=\"-10\" viewBox=\"0 0 -10 -10\">"
                         "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>"},
        {"nan.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"nan\" height=\"inf\" viewBox=\"nan 0 inf 10\">"
                    "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>"},
    };
    std::vector<std::string> paths;
    for (const auto& f : files) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file(f.name), f.bytes));
        paths.push_back(dir.file(f.name));
    }
    // Added after the loop that writes the files, so this path names a file that does not exist.
    paths.push_back(dir.file("missing.svg"));
    for (const std::string& path : paths) {
        // Every path gets a fresh canvas, so a painted pixel can be blamed on the one file named
        // in the message.
        auto canvas = make_canvas(80, 80);
        canvas->set_transform(identity_view(80, 80));
        auto* svg = new VQSVGDraw(QString::fromStdString(path));
        // The rectangle itself is a good one, which leaves the file as the only reason for an
        // empty picture.
        svg->set_draw_rect(VRect(VPoint2D(40, 40), 60, 60, 0.3));
        canvas->add(svg);
        EXPECT_FALSE(svg->inq_drawable()) << path;
        EXPECT_EQ(opaque(paint_canvas(*canvas)), 0) << path;
    }
    // Without a renderer, and with a rectangle of no size.
    auto canvas = make_canvas(80, 80);
    canvas->set_transform(identity_view(80, 80));
    // This drawable and the flat one below share a canvas, so the single count at the end covers
    // both.
    canvas->add(new VQSVGDraw());
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("square.svg"), red_square));
    auto* flat = new VQSVGDraw(QString::fromStdString(dir.file("square.svg")));
    // The file is the good one from the first test, so here only the height of 0 can keep it from
    // being painted.
    flat->set_draw_rect(VRect(VPoint2D(40, 40), 60, 0, 0));
    canvas->add(flat);
    EXPECT_EQ(opaque(paint_canvas(*canvas)), 0);
}
