// The basic drawables painted offscreen through a canvas at a chosen screen
// scale, each picture checked by its pixels.
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/Canvas/VQCircleDraw.h"
#include "Source/Canvas/VQColorDraw.h"
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQImageDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Canvas/VQLineDraw.h"
#include "Source/Canvas/VQMeshDraw.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "Source/Canvas/VQSVGDraw.h"
#include "Source/Canvas/VQSquareCornerCursor.h"

#include "HLXVisionLib/Geometry/VMesh.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace canvastest;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRgb;

namespace {

const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), black(0, 0, 0), white(255, 255, 255);

// Compares the packed 8-bit channels, alpha included. QColor's own operator also compares the
// colour model and 16-bit channels, so it can tell apart colours that look identical in an image.
bool same(QColor a, QColor b)
{
    return a.rgba() == b.rgba();
}

// Row y from x0 to x1 as (r, g, b, a) values, for failure messages.
std::string row_text(const QImage& img, int y, int x0, int x1)
{
    std::string out;
    for (int x = x0; x <= x1; ++x) {
        const QColor c = pixel(img, x, y);
        out += std::to_string(x) + ":(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
               std::to_string(c.blue()) + "," + std::to_string(c.alpha()) + ") ";
    }
    return out;
}

// Pixels of row y from x0 to x1 (inclusive) of that colour.
int count_row(const QImage& img, int y, int x0, int x1, QColor c)
{
    // Only exact matches count, so a pixel blended by antialiasing is left out. Both ends are
    // included: 20 to 80 is 61 pixels.
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        n += same(pixel(img, x, y), c);
    return n;
}

// Counts any pixel with paint on it, however faint, so a result of 0 means the area was left
// untouched. QRect's right and bottom are inclusive, hence the <= in both loops.
int count_opaque(const QImage& img, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pixel(img, x, y).alpha() > 0;
    return n;
}

// One row of the table. The test sets the view, lets build fill the canvas, paints once and hands
// the picture to check.
struct PaintCase {
    const char* what;
    int w, h;
    // The screen scale s is dpi / 100, so 100 leaves pixel sizes as given and 72 means s = 0.72.
    double dpi;
    double scale;        // of a view whose canvas (0, 0) is widget (0, 0)
    // Runs after the view has been set and may replace it. Pictures go into the vector because the
    // drawables are given raw pointers to them, and painting happens only after build has
    // returned.
    std::function<void(VQCanvas&, std::vector<std::unique_ptr<QImage>>&)> build;
    std::function<void(const QImage&, VQCanvas&)> check;
};

// A view of that scale mapping canvas (0, 0) to widget (0, 0).
VQViewTransform origin_view(double scale, int w, int h)
{
    VQViewTransform t;
    t.scale = scale;
    // The centre is the canvas point in the middle of the widget, so half the widget's size is
    // divided by the scale. For a width of 200 at scale 2 it is 50, and canvas 0 lands at 100 - 50
    // * 2 = 0.
    t.centre = QPointF(w / 2.0 / scale, h / 2.0 / scale);
    return t;
}

}  // namespace

// Each row paints one small scene on its own canvas. Many coordinates end in .5 so that lines of a
// known width cover whole pixels, or leave their inner pixels fully covered, and exact colours can
// be compared.
TEST(BasicDrawablesPaint, Table)
{
    const PaintCase cases[] = {
        {"solid outlined line: red over black of twice its width", 100, 40, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* l = new VQLineDraw(red, 3.0, true);
             l->set_line(VPoint2D(10, 20.5), VPoint2D(90, 20.5));
             c.add(l);
         },
         [](const QImage& img, VQCanvas&) {
             // The red line covers 20.5 - 1.5 = 19 to 22, that is rows 19 to 21. The black one, 6
             // wide, reaches from 17.5 to 23.5, so row 22 is pure black and nothing is left from
             // row 26 on. Columns 20 to 80 keep clear of the line's ends.
             EXPECT_EQ(count_row(img, 20, 20, 80, red), 61);
             EXPECT_EQ(count_row(img, 22, 20, 80, black), 61);
             EXPECT_EQ(count_row(img, 19, 20, 80, red), 61);
             EXPECT_EQ(count_opaque(img, QRect(20, 26, 61, 10)), 0);
         }},
        {"dashed line has gaps along its length", 120, 40, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* l = new VQLineDraw(blue, 2.0, false);
             l->set_line(VPoint2D(10, 20), VPoint2D(110, 20));
             l->dashed = true;
             c.add(l);
         },
         [](const QImage& img, VQCanvas&) {
             // At y = 20 a width of 2 covers rows 19 and 20, 200 pixels in this area for a solid
             // line. The upper limit of 170 therefore needs real gaps.
             const int painted = count_opaque(img, QRect(10, 19, 100, 2));
             EXPECT_GT(painted, 60);
             EXPECT_LT(painted, 170);
             int runs = 0;
             bool on = false;
             for (int x = 10; x < 110; ++x) {
                 const bool p = pixel(img, x, 19).alpha() > 128;
                 // A dash is counted where a painted pixel follows an unpainted one.
                 runs += p && !on;
                 on = p;
             }
             EXPECT_GE(runs, 4);
         }},
        {"line at s = 0.72 and width 1: a pen of 0 draws one pixel", 100, 40, 72, 1.0,
         [](VQCanvas& c, auto&) {
             auto* l = new VQLineDraw(red, 1.0, false);
             l->set_line(VPoint2D(10, 20.5), VPoint2D(90, 20.5));
             c.add(l);
         },
         [](const QImage& img, VQCanvas&) {
             // Qt draws a pen of width 0 one pixel wide under any transform, so the line stays
             // visible although 1 * 0.72 is less than a pixel. The strips above and below must
             // stay empty.
             EXPECT_EQ(count_row(img, 20, 12, 88, red), 77);
             EXPECT_EQ(count_opaque(img, QRect(12, 22, 77, 10)), 0);
             EXPECT_EQ(count_opaque(img, QRect(12, 10, 77, 9)), 0);
         }},
        {"line with an undefined end draws nothing", 100, 40, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* l = new VQLineDraw(red, 3.0, true);
             // A default VPoint2D counts as unset, so the line has only one usable end.
             l->set_line(VPoint2D(10, 20), VPoint2D());
             c.add(l);
         },
         [](const QImage& img, VQCanvas&) { EXPECT_EQ(count_opaque(img, img.rect()), 0); }},
        {"polygon: pattern fill, solid two-pixel outline", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* p = new VQPolygonDraw(green);
             p->set_contour(VContour(VPoint2D(20, 20), VPoint2D(80, 20), VPoint2D(80, 80), VPoint2D(20, 80), true));
             c.add(p);
         },
         [](const QImage& img, VQCanvas&) {
             // The area holds 40 * 40 = 1600 pixels. Between 480 and 1520 of them must be painted,
             // which rules out both an empty and a solid fill.
             const int inside = count_opaque(img, QRect(30, 30, 40, 40));
             EXPECT_GT(inside, 1600 * 0.3);
             EXPECT_LT(inside, 1600 * 0.95);
             // The outline along the top edge is solid.
             EXPECT_EQ(count_row(img, 20, 25, 75, green), 51);
             EXPECT_EQ(count_opaque(img, QRect(0, 0, 100, 17)), 0);
         }},
        {"polygon: solid pattern fills all, no outline leaves no border", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* p = new VQPolygonDraw(green);
             p->set_contour(VContour(VPoint2D(20, 20), VPoint2D(80, 20), VPoint2D(80, 80), VPoint2D(20, 80), true));
             p->set_brush_pattern(Qt::SolidPattern);
             p->outline = false;
             c.add(p);
         },
         [](const QImage& img, VQCanvas&) {
             // The area starts one pixel inside the square, which keeps the edge itself out of the
             // exact count of 3364.
             EXPECT_EQ(count_opaque(img, QRect(21, 21, 58, 58)), 58 * 58);
             EXPECT_EQ(count_opaque(img, QRect(0, 0, 100, 19)), 0);
         }},
        {"closed contour goes back to its first point", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQContourDraw(red);
             k->set_contour(VContour(VPoint2D(10.5, 10.5), VPoint2D(90.5, 10.5), VPoint2D(90.5, 90.5), true));
             // Comes after the contour's own defaults and widens only the black part; the red line
             // stays 2 wide.
             k->set_outline_width(8);
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             // Closing segment from (90, 90) to (10, 10) passes (50, 50).
             EXPECT_TRUE(same(pixel(img, 50, 50), red));
             EXPECT_TRUE(same(pixel(img, 50, 10), red));
             // The black outline 8 wide shows beside the red line 2 wide.
             EXPECT_TRUE(same(pixel(img, 50, 13), black));
             EXPECT_EQ(pixel(img, 50, 15).alpha(), 0);
         }},
        {"open contour draws two segments", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQContourDraw(red);
             k->set_contour(VContour(VPoint2D(10.5, 10.5), VPoint2D(90.5, 10.5), VPoint2D(90.5, 90.5), false));
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             // These are the same three points as in the closed case. With the contour open there
             // is no segment along the diagonal, so the middle stays empty.
             EXPECT_EQ(pixel(img, 50, 50).alpha(), 0);
             EXPECT_TRUE(same(pixel(img, 50, 10), red));
             EXPECT_TRUE(same(pixel(img, 90, 50), red));
         }},
        {"contour vertices marked in black", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQContourDraw(red);
             k->set_contour(VContour(VPoint2D(10.5, 50.5), VPoint2D(90.5, 50.5), false));
             k->show_points = true;
             // With the outline off, black can only come from the vertex marks.
             k->outline = false;
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             EXPECT_TRUE(same(pixel(img, 10, 47), black));
             // There is no vertex at x = 50, and the line covers only 49.5 to 51.5, so row 47 must
             // be clear here while it is black at the vertex.
             EXPECT_TRUE(same(pixel(img, 50, 47), QColor(0, 0, 0, 0)) || pixel(img, 50, 47).alpha() == 0);
             EXPECT_TRUE(same(pixel(img, 50, 50), red));
         }},
        {"circle clipped to the left half of the widget", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQCircleDraw();
             k->set(HLXVisionLib::VCircle(VPoint2D(50, 50), 30));
             k->filled = true;
             k->color = blue;
             // The right half of the circle would reach x = 80; the clip must keep everything from
             // column 50 on empty.
             k->clip_rect = QRectF(0, 0, 50, 100);
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             EXPECT_TRUE(same(pixel(img, 40, 50), blue));
             EXPECT_EQ(count_opaque(img, QRect(50, 0, 50, 100)), 0);
             SCOPED_TRACE(row_text(img, 50, 15, 23));
             // The circle's left edge is at 50 - 30 = 20. The pen covers 19 to 21 and the outline
             // 18 to 22, so along row 50 pixel 18 shows only the outline and pixel 19 the pen over
             // it.
             EXPECT_TRUE(looks(pixel(img, 18, 50), black));  // the outline, 4 wide
             EXPECT_TRUE(looks(pixel(img, 19, 50), blue));   // the pen, 2 wide
         }},
        {"circle with a screen radius keeps its size at zoom 4", 100, 100, 100, 4.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQCircleDraw();
             k->center = QPointF(12.5, 12.5);
             k->radius = 10;
             k->screen_radius = true;
             k->outline = false;
             k->line_width = 1.0;
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             // Centre at widget (50, 50), ring at 10 pixels.
             EXPECT_GT(pixel(img, 60, 50).alpha(), 100);
             EXPECT_EQ(pixel(img, 50, 50).alpha(), 0);
             EXPECT_EQ(pixel(img, 64, 50).alpha(), 0);
         }},
        {"colour draw fills the whole widget at any view", 50, 30, 100, 7.3,
         [](VQCanvas& c, auto&) {
             c.add(new VQColorDraw(green));
         },
         [](const QImage& img, VQCanvas&) { EXPECT_EQ(count_row(img, 0, 0, 49, green) + count_row(img, 29, 0, 49, green), 100); }},
        {"picture under a fractional view: the bands meet it without a gap", 100, 80, 100, 1.37,
         [](VQCanvas& c, auto& pictures) {
             pictures.push_back(std::make_unique<QImage>(blank(40, 30, red)));
             c.add(new VQImageDraw(pictures.back().get(), blue, false));
             VQViewTransform t;
             t.scale = 1.37;
             t.centre = QPointF(17.3, 11.9);
             // Replaces the origin view set by the loop, so that the picture's edges fall between
             // pixels, where rounding could leave an unpainted seam.
             c.set_transform(t);
         },
         [](const QImage& img, VQCanvas&) {
             for (int y = 0; y < 80; ++y)
                 for (int x = 0; x < 100; ++x)
                     ASSERT_EQ(pixel(img, x, y).alpha(), 255) << x << ", " << y;
             // Picture from (50 - 17.3 s, 40 - 11.9 s) = (26.3, 23.7) to (81.1, 64.8).
             EXPECT_TRUE(same(pixel(img, 50, 40), red));
             EXPECT_TRUE(same(pixel(img, 10, 40), blue));
             EXPECT_TRUE(same(pixel(img, 90, 40), blue));
             EXPECT_TRUE(same(pixel(img, 50, 10), blue));
             EXPECT_TRUE(same(pixel(img, 50, 70), blue));
         }},
        {"centred picture as tall as the widget leaves only side bands", 100, 30, 100, 1.0,
         [](VQCanvas& c, auto& pictures) {
             pictures.push_back(std::make_unique<QImage>(blank(40, 30, red)));
             c.add(new VQImageDraw(pictures.back().get(), blue, true));
         },
         [](const QImage& img, VQCanvas&) {
             // The picture is 40 wide, so centring puts it on columns 30 to 69 and leaves 30 + 30
             // = 60 blue pixels. The origin view would have started it at column 0, so the last
             // constructor argument overrides the view.
             EXPECT_EQ(count_row(img, 0, 0, 99, blue), 60);
             EXPECT_EQ(count_row(img, 29, 30, 69, red), 40);
             EXPECT_TRUE(same(pixel(img, 29, 15), blue));
             EXPECT_TRUE(same(pixel(img, 30, 15), red));
             EXPECT_TRUE(same(pixel(img, 70, 15), blue));
         }},
        {"picture region keeps its pixel size at zoom 3", 100, 100, 100, 3.0,
         [](VQCanvas& c, auto& pictures) {
             pictures.push_back(std::make_unique<QImage>(blank(10, 5, green)));
             c.add(new VQImageRegionDraw(pictures.back().get(), QPointF(10, 10)));
         },
         [](const QImage& img, VQCanvas&) {
             // Only the position is scaled: (10, 10) becomes (30, 30). The picture keeps its 10 by
             // 5 pixels, 50 in all, and ends at (39, 34); enlarged it would cover 450.
             EXPECT_EQ(count_opaque(img, img.rect()), 50);
             EXPECT_TRUE(same(pixel(img, 30, 30), green));
             EXPECT_TRUE(same(pixel(img, 39, 34), green));
         }},
        {"mesh: every triangle edge in colour over black", 100, 100, 100, 1.0,
         [](VQCanvas& c, auto&) {
             // Static because the drawable is given the mesh's address and painting happens after
             // this lambda has returned. A local mesh would be gone by then.
             static HLXVisionLib::VMesh mesh;
             mesh = HLXVisionLib::VMesh(VPoint2D(10.5, 10.5), VPoint2D(90.5, 10.5), VPoint2D(90.5, 90.5),
                                        VPoint2D(10.5, 90.5));
             mesh.update_if_necessary();
             auto* m = new VQMeshDraw(red, 3.0);
             m->set_mesh(&mesh);
             c.add(m);
             c.add(new VQMeshDraw());  // no mesh: nothing
         },
         [](const QImage& img, VQCanvas&) {
             EXPECT_TRUE(same(pixel(img, 50, 10), red));
             // The red line of width 3 covers rows 9 to 11, so row 12 shows the black beneath it.
             EXPECT_TRUE(same(pixel(img, 50, 12), black));
             EXPECT_TRUE(same(pixel(img, 90, 50), red));
             // One diagonal splits the square.
             EXPECT_TRUE(same(pixel(img, 50, 50), red));
         }},
        {"circle cursor of radius 10 at zoom 2: rings at 20 and 19 pixels", 100, 100, 100, 2.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQCircleCursor(VRgb(255, 0, 0), 10.0);
             k->position = VPoint2D(25.25, 25.25);
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             // Centre at widget (50.5, 50.5): the pens, one pixel wide, run
             // through the middles of pixels 70 and 69 (and 30 and 31).
             SCOPED_TRACE(row_text(img, 50, 28, 33) + row_text(img, 50, 66, 72));
             EXPECT_TRUE(looks(pixel(img, 70, 50), red));
             EXPECT_TRUE(looks(pixel(img, 69, 50), white));
             EXPECT_TRUE(looks(pixel(img, 30, 50), red));
             EXPECT_TRUE(looks(pixel(img, 31, 50), white));
             EXPECT_TRUE(looks(pixel(img, 50, 70), red));
             EXPECT_TRUE(looks(pixel(img, 50, 69), white));
             // The empty pixels at the centre and at 71 and 68 show that nothing is filled and
             // that each ring is one pixel wide. The radius follows the zoom, 10 * 2 = 20, but the
             // pens do not.
             EXPECT_EQ(pixel(img, 50, 50).alpha(), 0);
             EXPECT_EQ(pixel(img, 71, 50).alpha(), 0);
             EXPECT_EQ(pixel(img, 68, 50).alpha(), 0);
         }},
        {"square cursor of side 100 pixels: arms 20 long, white marks 2 inside", 140, 140, 100, 1.0,
         [](VQCanvas& c, auto&) {
             auto* k = new VQSquareCornerCursor(VRgb(0, 0, 255), 50.0);
             k->position = VPoint2D(70.5, 70.5);
             c.add(k);
         },
         [](const QImage& img, VQCanvas&) {
             // Top-left corner at (20.5, 20.5): the arm along the top runs
             // to x = 40.5, the white mark on row 22 from 22.5 to 38.5.
             EXPECT_EQ(count_row(img, 20, 21, 39, blue), 19);
             EXPECT_EQ(pixel(img, 42, 20).alpha(), 0);
             EXPECT_EQ(count_opaque(img, QRect(42, 20, 56, 1)), 0);
             // The white marks belong to the moved corners: arms of 0.2 x 96.
             EXPECT_TRUE(same(pixel(img, 30, 22), white));
             // The inner square runs from 22.5 to 118.5, a side of 96, so its arm is 19.2 long and
             // ends at 41.7. Pixel 40 is white and pixel 43 is clear.
             EXPECT_TRUE(same(pixel(img, 40, 22), white));
             EXPECT_EQ(pixel(img, 43, 22).alpha(), 0);
             EXPECT_TRUE(same(pixel(img, 22, 30), white));
             // The bottom right arm starts at 120.5 - 20 = 100.5, so pixels 101 to 119 mirror the
             // 19 counted at the top left.
             EXPECT_EQ(count_row(img, 120, 101, 119, blue), 19);
         }},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto canvas = make_canvas(c.w, c.h, c.dpi);
        canvas->set_transform(origin_view(c.scale, c.w, c.h));
        // Keeps the pictures alive through the paint. Holding them by pointer also means that a
        // growing vector does not move an image a drawable points to.
        std::vector<std::unique_ptr<QImage>> pictures;
        c.build(*canvas, pictures);
        const QImage img = paint_canvas(*canvas);
        c.check(img, *canvas);
    }
}

// Follows a label from its anchor to pixels: the view puts canvas (25, 30) at widget (50, 60), and
// the scaled offset is then added in pixels to give the box corner (57, 44).
TEST(BasicDrawablesPaint, LabelBoxSitsAtTheScaledOffset)
{
    // At 72 dots per inch the offset (10, -22) becomes (7, -16) pixels.
    auto canvas = make_canvas(200, 100, 72);
    canvas->set_transform(origin_view(2.0, 200, 100));
    auto* label = new VQLabelHTMLDraw(false, 255, VRgb(0, 0, 200));
    label->set_position(VPoint2D(25, 30));  // widget (50, 60)
    label->set_text("<font color=\"white\">Hello</font>");
    ASSERT_NE(label->document, nullptr);
    canvas->add(label);
    const QImage img = paint_canvas(*canvas);
    const QRect box = label->inq_last_bounds();
    EXPECT_EQ(box.topLeft(), QPoint(57, 44));
    // The laid-out size is fractional and is cut down to whole pixels, not rounded up.
    EXPECT_EQ(box.width(), static_cast<int>(label->inq_text_width()));
    EXPECT_EQ(box.height(), static_cast<int>(label->inq_text_height()));
    EXPECT_GT(box.width(), 10);
    EXPECT_TRUE(same(pixel(img, 57, 44), QColor(0, 0, 200)));
    // The pixels just left of and just above the corner are clear, which fixes the painted edge
    // and not only the reported one.
    EXPECT_EQ(pixel(img, 56, 44).alpha(), 0);
    EXPECT_EQ(pixel(img, 57, 43).alpha(), 0);
    // Some of the white text is on the box.
    int light = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            light += pixel(img, x, y).red() > 120;
    EXPECT_GT(light, 5);
    // The box a fresh layout would take starts at the same corner.
    EXPECT_EQ(label->inq_bounds(nullptr, canvas->inq_qtransform()).topLeft(), QPoint(57, 44));
    // Here the offset is added unscaled: 50 + 10 = 60 and 60 - 22 = 38. The result is therefore
    // not the corner of the painted box at this dpi.
    EXPECT_EQ(label->get_position(canvas->inq_qtransform()), QPoint(60, 38));
}

// An empty label never gets a document, and a hidden one has text but is skipped by the paint.
// Neither records a box, and without one the distance is -1 and the canvas finds nothing at their
// anchor.
TEST(BasicDrawablesPaint, LabelsWithoutTextOrHiddenDrawNothing)
{
    auto canvas = make_canvas(100, 100);
    canvas->set_transform(identity_view(100, 100));
    auto* empty = new VQLabelHTMLDraw(false, 255, VRgb(0, 0, 200));
    empty->set_position(VPoint2D(50, 50));
    auto* hidden = new VQLabelHTMLDraw(false, 255, VRgb(0, 200, 0));
    hidden->set_text("text");
    hidden->set_position(VPoint2D(50, 50));
    hidden->set_show(false);
    canvas->add(empty);
    canvas->add(hidden);
    const QImage img = paint_canvas(*canvas);
    EXPECT_EQ(count_opaque(img, img.rect()), 0);
    EXPECT_EQ(empty->document, nullptr);
    EXPECT_TRUE(empty->inq_last_bounds().isNull());
    EXPECT_TRUE(hidden->inq_last_bounds().isNull());
    EXPECT_EQ(hidden->inq_distance(QPointF(50, 50)), -1.0);
    EXPECT_EQ(empty->inq_distance(QPointF(50, 50)), -1.0);
    EXPECT_EQ(canvas->find_hit(QPointF(50, 50)), nullptr);
}
