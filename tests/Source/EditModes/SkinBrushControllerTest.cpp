#include "Source/EditModes/SkinBrushController.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ImagingCore/BrushMethodRenderer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using BodySculpting::SkinMap;
using HLXVisionLib::VEllipse;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

const char* const rules_script = "tests/Source/EditModes/skin_stroke_rules_reference.py";

// A colour photograph with its mip-map and a controller over it.
struct ControllerFixture
{
    ZGeneralPixelMap colours;
    std::unique_ptr<ZMipMap> mip;
    std::unique_ptr<SkinBrushController> controller;

    ControllerFixture(int w, int h, const VEllipse& face, double radius = 10) : colours(w, h, zpf_bgra8)
    {
        imagingtest::draw_picture(&colours, 5);
        mip = std::make_unique<ZMipMap>(&colours, true, false);
        controller = std::make_unique<SkinBrushController>(mip.get(), radius, face);
    }
};

VImage flat_probability(unsigned rows, unsigned cols, unsigned char v)
{
    VImage im(rows, cols);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            im.set(r, c, v);
    return im;
}

TEST(SkinBrushController, ParametersFollowTheToolTable)
{
    ControllerFixture f(120, 90, VEllipse());
    struct Row { const char* name; int code; double hardness; bool smart; int cap; bool markup, edit; const char* opposite; };
    const Row rows[] = {
        {"add skin", 1, 0.3, true, 63, true, false, "remove skin"},
        {"remove skin", 2, 0.3, true, 64, true, false, "add skin"},
        {"smooth skin", 3, 0.3, true, 128, false, true, ""},
        {"remove blemish", 4, 1.0, false, 255, false, true, ""},
        {"restore", 5, 0.0, false, 255, false, true, ""},
        {"dodge", 6, 0.0, false, 255, false, true, "burn"},
        {"burn", 7, 0.0, false, 255, false, true, "dodge"},
    };
    SkinBrushController& c = *f.controller;
    EXPECT_EQ(c.inq_current_tool(), SKIN_TOOL_ADD_SKIN);  // the starting tool
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.set_tool(QString::fromLatin1(row.name));
        c.set_tool_radius(QString(), 25);
        ASSERT_EQ(c.inq_current_tool(), row.code);
        const BrushMethodRenderer* r = c.inq_renderer();
        EXPECT_EQ(r->inq_smart(), row.smart);
        EXPECT_FALSE(r->inq_graph_cut());
        EXPECT_EQ(r->value_limit, row.cap);
        EXPECT_EQ(r->inq_opacity(), 255);
        EXPECT_EQ(r->inq_value(), 1);
        EXPECT_EQ(r->inq_profile_radius(), int((row.smart ? 1.2 : 1.5) * 25 - row.hardness / 3));
        EXPECT_EQ(r->inq_sample_radius(), int(std::max(1.0, 25 * row.hardness)));
        EXPECT_EQ(c.inq_is_current_tool_markup(), row.markup);
        EXPECT_EQ(c.inq_is_current_tool_edit(), row.edit);
        EXPECT_EQ(c.inq_cursor_size_markup_canvas(), row.markup ? 25.0 : 0.0);
        EXPECT_EQ(c.inq_cursor_size_edit_canvas(), row.edit ? 25.0 : 0.0);
        EXPECT_EQ(c.inq_opposite_tool_name(), QString::fromLatin1(row.opposite));
        EXPECT_DOUBLE_EQ(c.inq_current_radius(), 25);
    }
    // Strength sets the smoothing cap only while smoothing.
    c.set_tool("smooth skin");
    c.set_tool_strength(QString(), 0.5);
    EXPECT_EQ(c.inq_renderer()->value_limit, 64);
    c.set_tool("burn");
    c.set_tool_strength(QString(), 0.25);
    EXPECT_EQ(c.inq_renderer()->value_limit, 255);
    // The detector size is the hardness of the selection brushes.
    c.set_tool("add skin");
    c.set_detector_size(QString(), 0.8);
    EXPECT_EQ(c.inq_renderer()->inq_sample_radius(), 20);
}

TEST(SkinBrushController, UnknownToolLeavesNoToolAndDrawsNothing)
{
    ControllerFixture f(80, 60, VEllipse());
    SkinBrushController& c = *f.controller;
    for (const char* name : {"paint", "Add skin", "", "add skin "}) {
        c.set_tool(QString::fromLatin1(name));
        EXPECT_EQ(c.inq_current_tool(), SKIN_TOOL_NONE) << name;
        EXPECT_EQ(c.inq_current_radius(), 0.0);
        EXPECT_EQ(c.inq_current_strength(), 0.0);
        EXPECT_EQ(c.inq_current_detector_size(), 0.0);
        EXPECT_EQ(c.inq_cursor_size_markup_canvas(), 0.0);
        EXPECT_EQ(c.inq_cursor_size_edit_canvas(), 0.0);
        EXPECT_TRUE(c.inq_opposite_tool_name().isEmpty());
        c.start_brush();
        EXPECT_TRUE(c.draw_at_point(40, 30).inq_is_null());
        EXPECT_TRUE(c.draw_at_point_temporary(40, 30).inq_is_null());
    }
    const std::vector<unsigned char> zero(80 * 60, 0);
    EXPECT_EQ(imagingtest::bytes_of(*c.inq_current_brush_image()), zero);
}

TEST(SkinBrushController, FaceMaskIsZeroAtTheCentreAndFullOutside)
{
    // Image coordinates (row 0 at the top): centre (60, 30), axes 40 x 24.
    const VEllipse face(VPoint2D(60, 30), 40, 24, 0);
    ControllerFixture f(120, 90, face);
    const ZIntRect& rect = f.controller->inq_face_rect();
    EXPECT_EQ(rect, ZIntRect(ZIntVector2(40, 90 - 42), ZIntVector2(80, 90 - 18)));
    const ZGeneralPixelMap* mask = f.controller->inq_face_mask();
    ASSERT_EQ(mask->inq_width(), 40);
    ASSERT_EQ(mask->inq_height(), 24);
    int inside = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 40; ++c) {
            // The same pixel in the ellipse's own terms.
            const double ex = (c - 20) / 40.0, ey = ((23 - r) - 12) / 24.0;
            const double q = ex * ex + ey * ey;
            const int m = mask->inq_row(r)[c];
            if (q <= 0.25 - 1e-9) {
                EXPECT_NEAR(m, q * 508, 1.0) << c << "," << r;
                EXPECT_LE(m, 127);
                ++inside;
            } else if (q > 0.25 + 1e-9) {
                EXPECT_EQ(m, 255) << c << "," << r;
            }
        }
    EXPECT_GT(inside, 600);
    EXPECT_EQ(mask->inq_row(11)[20], 0);  // the centre pixel
}

TEST(SkinBrushController, AddSkinStrokeThroughTheFaceKeepsItsInnerPartClear)
{
    const VEllipse face(VPoint2D(60, 45), 50, 40, 0);
    ControllerFixture f(120, 90, face, 12);
    SkinBrushController& c = *f.controller;
    c.set_tool("add skin");
    c.start_brush();
    ZIntRect total;
    for (int x = 5; x < 116; x += 5)
        total.set_union(c.draw_at_point(x, 45));
    EXPECT_EQ(c.inq_total_brush_roi(), total);
    const ZGeneralPixelMap* brush = c.inq_current_brush_image();
    const ZGeneralPixelMap* mask = c.inq_face_mask();
    const ZIntRect& fr = c.inq_face_rect();
    int painted_outside = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const int b = brush->inq_row(y)[x];
            EXPECT_LE(b, 63);
            if (fr.inq_contains(ZIntVector2(x, y)) && x < fr.x1 && y < fr.y1) {
                const int m = mask->inq_row(y - fr.y0)[x - fr.x0];
                EXPECT_LE(b, std::max(0, m - 64)) << x << "," << y;
            } else {
                painted_outside += b > 0;
            }
        }
    EXPECT_GT(painted_outside, 100);
    // Near the centre (face-mask value at most 64) nothing is left.
    EXPECT_EQ(brush->inq_row(45)[60], 0);
}

TEST(SkinBrushController, StrokeRulesMatchNumpyForEveryTool)
{
    const int w = 64, h = 48;
    std::mt19937 rng(21);
    for (int tool = 1; tool <= 7; ++tool) {
        SCOPED_TRACE(testing::Message() << "tool " << tool);
        SkinMap skin(flat_probability(h, w, 200));
        ZGeneralPixelMap start(w, h, zpf_y8), brush(w, h, zpf_y8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Edge values first, then random bytes.
                const int i = y * w + x;
                const int edges[] = {0, 1, 63, 64, 65, 126, 127, 128, 129, 254, 255};
                start.inq_row(y)[x] = static_cast<unsigned char>(i < 121 ? edges[i / 11] : int(rng() % 256));
                brush.inq_row(y)[x] = static_cast<unsigned char>(i < 121 ? edges[i % 11] : int(rng() % 256));
            }
        skin.set_brushed_skin_map(&start, ZIntRect(ZIntVector2(0, 0), w, h));
        std::vector<unsigned char> in;
        imagingtest::append_i32(&in, tool);
        imagingtest::append_i32(&in, w * h);
        const std::vector<unsigned char> v = imagingtest::bytes_of(start), b = imagingtest::bytes_of(brush);
        in.insert(in.end(), v.begin(), v.end());
        in.insert(in.end(), b.begin(), b.end());
        std::string error;
        const std::vector<unsigned char> ref = imagingtest::run_reference(rules_script, in, &error);
        KYTEST_REQUIRE(!ref.empty(), error);
        ControllerFixture f(w, h, VEllipse());
        f.controller->set_brushed_skin_map(&skin, &brush, ZIntRect(ZIntVector2(0, 0), w, h),
                                           static_cast<SKIN_TOOL_TYPE>(tool));
        EXPECT_EQ(imagingtest::bytes_of(*skin.inq_p_skin_brushed_map()), ref);
        EXPECT_TRUE(f.controller->inq_total_brush_roi().inq_is_null());
    }
}

// One brushed pixel, one brush value, one tool: the stroke rules' named cases.
int after_stroke(int v, int b, SKIN_TOOL_TYPE tool)
{
    SkinMap skin(flat_probability(4, 4, 200));
    ZGeneralPixelMap one(1, 1, zpf_y8), brush(1, 1, zpf_y8);
    one.inq_row(0)[0] = static_cast<unsigned char>(v);
    brush.inq_row(0)[0] = static_cast<unsigned char>(b);
    const ZIntRect at(ZIntVector2(2, 1), 1, 1);
    skin.set_brushed_skin_map(&one, at);
    ControllerFixture f(4, 4, VEllipse());
    f.controller->set_brushed_skin_map(&skin, &brush, at, tool);
    return skin.inq_p_skin_brushed_map()->inq_row(1)[2];
}

TEST(SkinBrushController, StrokeRulesNamedCases)
{
    EXPECT_EQ(after_stroke(64, 255, SKIN_TOOL_RESTORE), 0);
    for (int b : {1, 60, 128, 200})
        EXPECT_EQ(after_stroke(127, b, SKIN_TOOL_SMOOTH_SKIN), std::min(255, 127 + b)) << b;
    for (int b : {1, 30, 64})
        EXPECT_EQ(after_stroke(64, b, SKIN_TOOL_REMOVE_SKIN), 64 - b) << b;
    // Adding after removing keeps the larger of the two.
    const int removed = after_stroke(64, 40, SKIN_TOOL_REMOVE_SKIN);
    EXPECT_EQ(after_stroke(removed, 20, SKIN_TOOL_ADD_SKIN), std::max(removed, 84));
    EXPECT_EQ(after_stroke(removed, 0, SKIN_TOOL_ADD_SKIN), removed);
    EXPECT_EQ(after_stroke(100, 128, SKIN_TOOL_REMOVE_BLEMISH), 127);
    EXPECT_EQ(after_stroke(127, 255, SKIN_TOOL_REMOVE_BLEMISH), 127);
    EXPECT_EQ(after_stroke(100, 127, SKIN_TOOL_REMOVE_BLEMISH), 100);
    EXPECT_EQ(after_stroke(64, 100, SKIN_TOOL_DODGE), 127);
    EXPECT_EQ(after_stroke(64, 10, SKIN_TOOL_BURN), 74);
}

TEST(SkinBrushController, WritingAStrokeHoldsTheBrushedLayerOutOfTheFace)
{
    const VEllipse face(VPoint2D(20, 20), 20, 20, 0);
    SkinMap skin(flat_probability(40, 40, 200));
    ControllerFixture f(40, 40, face);
    ZGeneralPixelMap brush(40, 40, zpf_y8);
    brush.clear();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            brush.inq_row(y)[x] = 50;
    f.controller->set_brushed_skin_map(&skin, &brush, ZIntRect(ZIntVector2(0, 0), 40, 40), SKIN_TOOL_ADD_SKIN);
    const ZGeneralPixelMap* v = skin.inq_p_skin_brushed_map();
    EXPECT_EQ(v->inq_row(2)[2], 114);     // outside the face box: the rule alone
    EXPECT_EQ(v->inq_row(19)[20], 0);     // the face centre (image row 20)
    EXPECT_LE(v->inq_row(20)[12], 127);   // inside the ellipse
    // Restore is never held out of the face.
    ZGeneralPixelMap one(40, 40, zpf_y8);
    one.clear();
    f.controller->set_brushed_skin_map(&skin, &one, ZIntRect(ZIntVector2(0, 0), 40, 40), SKIN_TOOL_ADD_SKIN);
    const std::vector<unsigned char> before = imagingtest::bytes_of(*v);
    f.controller->set_brushed_skin_map(&skin, &one, ZIntRect(ZIntVector2(0, 0), 40, 40), SKIN_TOOL_RESTORE);
    EXPECT_EQ(imagingtest::bytes_of(*v), before);
}

TEST(SkinBrushController, PreviewComesAndGoesAndMatchesTheWrittenStroke)
{
    const int w = 90, h = 70;
    SkinMap skin(flat_probability(h, w, 150));
    ControllerFixture f(w, h, VEllipse(), 9);
    SkinBrushController& c = *f.controller;
    for (const char* tool : {"add skin", "remove skin"}) {
        SCOPED_TRACE(tool);
        c.set_tool(tool);
        c.start_brush();
        const ZIntRect preview = c.draw_at_point_temporary(30, 30);
        ASSERT_FALSE(preview.inq_is_null());
        EXPECT_GT(c.inq_current_brush_image()->inq_row(30)[30], 0);
        EXPECT_EQ(c.remove_last_temporary_brush(), preview);
        const std::vector<unsigned char> zero(std::size_t(w) * h, 0);
        EXPECT_EQ(imagingtest::bytes_of(*c.inq_current_brush_image()), zero);
        EXPECT_TRUE(c.remove_last_temporary_brush().inq_is_null());

        ZIntRect roi;
        for (int x = 10; x < 80; x += 7)
            roi.set_union(c.draw_at_point(x, 35));
        QImage shown(w, h, QImage::Format_Indexed8);
        shown.fill(0);
        skin.update_skin_map_for_display(&shown);
        c.update_skin_map_for_display_from_temporary(&shown, &skin, ZIntRect(ZIntVector2(0, 0), w, h));

        const std::unique_ptr<ZGeneralPixelMap> stroke = c.inq_current_brush_image(roi);
        c.set_brushed_skin_map(&skin, stroke.get(), roi, static_cast<SKIN_TOOL_TYPE>(c.inq_current_tool()));
        QImage written(w, h, QImage::Format_Indexed8);
        written.fill(0);
        skin.update_skin_map_for_display(&written);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(shown.constScanLine(y), written.constScanLine(y), std::size_t(w)), 0) << "line " << y;
        c.reset_brush_image();
    }
}

TEST(SkinBrushController, StrokesThroughEdgesAndAFacePartlyOutside)
{
    const VEllipse face(VPoint2D(2, 3), 30, 26, 0.4);
    ControllerFixture f(50, 40, face, 15);
    SkinBrushController& c = *f.controller;
    SkinMap skin(flat_probability(40, 50, 90));
    std::mt19937 rng(8);
    const char* tools[] = {"add skin", "remove skin", "smooth skin", "remove blemish", "restore", "dodge", "burn"};
    for (int stroke = 0; stroke < 20; ++stroke) {
        c.set_tool(tools[rng() % 7]);
        c.set_tool_radius(QString(), 1 + rng() % 40);
        c.start_brush();
        for (int dab = 0; dab < 6; ++dab) {
            const int x = int(rng() % 90) - 20, y = int(rng() % 80) - 20;
            c.draw_at_point_temporary(x, y);
            c.remove_last_temporary_brush();
            c.draw_at_point(x, y);
        }
        const ZIntRect roi = c.inq_total_brush_roi();
        if (roi.inq_is_null())
            continue;
        EXPECT_GE(roi.x0, 0);
        EXPECT_LE(roi.x1, 50);
        const std::unique_ptr<ZGeneralPixelMap> b = c.inq_current_brush_image(roi);
        c.set_brushed_skin_map(&skin, b.get(), roi, static_cast<SKIN_TOOL_TYPE>(c.inq_current_tool()));
        c.reset_brush_image();
    }
    // An oversized roi against a small recorded map writes only what it has.
    ZGeneralPixelMap small(5, 5, zpf_y8);
    small.clear();
    c.set_brushed_skin_map(&skin, &small, ZIntRect(ZIntVector2(-10, -10), ZIntVector2(100, 100)), SKIN_TOOL_BURN);
    c.set_to_zero_in_face(ZIntRect(ZIntVector2(-100, -100), ZIntVector2(500, 500)), SKIN_TOOL_ADD_SKIN, nullptr);
}

}  // namespace
