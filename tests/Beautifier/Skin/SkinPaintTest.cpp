// The skin paints: name and reload flag, loading from the makeup folder
// (grey and colour files, missing, unsafe names), the warp through
// triangles (identity and a doubled level, against the paint's own pixels),
// and the appliers on astronaut.png's face against numpy.
#include "Beautifier/Skin/SkinPaint.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/Engine/FaceCropTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

// A 64 x 48 grey paint, v = 3x + 2y (rows down in the file), written as
// "<name>.png"; colour writes the same grey in three channels.
void write_paint(const QTemporaryDir& dir, const char* name, bool colour)
{
    cv::Mat m(48, 64, CV_8U);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            m.at<unsigned char>(y, x) = static_cast<unsigned char>(3 * x + 2 * y);
    if (colour)
        cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);
    cv::imwrite(QDir(dir.path()).filePath(QString(name) + ".png").toStdString(), m);
}

// The paint's value at map pixel (x, y) (rows bottom-up).
int paint_value(int x, int y)
{
    return 3 * x + 2 * (47 - y);
}

ZFileLocation folder_of(const QTemporaryDir& dir)
{
    return ZFileLocation(dir.path(), true);
}

// Two triangles over the square (x0, y0)-(x1, y1): 4 points, their
// coordinates times scale.
void square(double x0, double y0, double x1, double y1, double scale, ZVector* points, ZIntVector* triangles)
{
    const double xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    *points = ZVector(8);
    for (int i = 0; i < 8; ++i)
        (*points)[i] = xy[i] * scale;
    *triangles = ZIntVector(6);
    const int t[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        (*triangles)[i] = t[i];
}

}  // namespace

TEST(SkinPaintTest, NameAndReloadFlag)
{
    SkinPaint paint;
    EXPECT_TRUE(paint.inq_reload());
    paint.set_reload(false);
    paint.set_name("Oval");
    EXPECT_TRUE(paint.inq_reload());
    EXPECT_EQ(QString("Oval"), paint.inq_name());
    paint.set_reload(false);
    paint.set_name("Oval");
    EXPECT_FALSE(paint.inq_reload());
}

TEST(SkinPaintTest, LoadsFromTheFolder)
{
    QTemporaryDir dir;
    write_paint(dir, "Grey", false);
    write_paint(dir, "Colour", true);
    for (const char* name : {"Grey", "Colour"}) {
        SCOPED_TRACE(name);
        SkinPaint paint;
        paint.set_name(name);
        ASSERT_TRUE(paint.load_paint(30, 20, folder_of(dir)));
        EXPECT_FALSE(paint.inq_reload());
        ASSERT_TRUE(paint.inq_has_paint());
        EXPECT_EQ(zpf_y8, paint.inq_paint()->inq_pixelformat());
        EXPECT_EQ(64, paint.inq_paint()->inq_width());
        // Rows bottom-up, grey as drawn.
        EXPECT_EQ(paint_value(10, 5), paint.inq_paint()->inq_pixel(10, 5)[0]);
        EXPECT_EQ(paint_value(63, 47), paint.inq_paint()->inq_pixel(63, 47)[0]);
        EXPECT_EQ(30, paint.inq_warped_width());
        EXPECT_EQ(20, paint.inq_warped_height());
        paint.unload_paint();
        EXPECT_FALSE(paint.inq_has_paint());
        EXPECT_EQ(0, paint.inq_warped_width());
    }
    HLXVisionLib::VQuietWarnings quiet;
    const struct { const char* name; int w, h; } refused[] = {
        {"Missing", 30, 20}, {"", 30, 20}, {"../Grey", 30, 20}, {"a/Grey", 30, 20}, {"Grey", 0, 20}, {"Grey", 30, -1}};
    for (const auto& r : refused) {
        SkinPaint paint;
        paint.set_name(r.name);
        EXPECT_FALSE(paint.load_paint(r.w, r.h, folder_of(dir))) << r.name;
        EXPECT_FALSE(paint.inq_has_paint());
        EXPECT_FALSE(paint.inq_reload());
    }
    EXPECT_EQ(6u, quiet.inq_count());
}

TEST(SkinPaintTest, WarpCarriesTemplateToLandmarks)
{
    QTemporaryDir dir;
    write_paint(dir, "Grey", false);
    B3PixelOps ops(false);
    const struct { int level; int scale; } cases[] = {{0, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SkinPaint paint;
        paint.set_name("Grey");
        // The destination covers (8, 6)-(48, 40) at the level.
        ZIntRect dest(ZIntVector2(8, 6), ZIntVector2(48, 40));
        ASSERT_TRUE(paint.load_paint(dest.inq_width(), dest.inq_height(), folder_of(dir)));
        ZVector from, to;
        ZIntVector triangles;
        square(10, 8, 40, 36, 1.0, &from, &triangles);
        // Landmarks at full resolution: the level's pixels times 2^level.
        square(10, 8, 40, 36, c.scale, &to, &triangles);
        // Two bands.
        ZIntRect lower(ZIntVector2(8, 6), ZIntVector2(48, 20)), upper(ZIntVector2(8, 20), ZIntVector2(48, 40));
        paint.warp_paint(&ops, from, to, triangles, lower, dest, c.level);
        paint.warp_paint(&ops, from, to, triangles, upper, dest, c.level);
        const ZGeneralPixelMap* w = paint.inq_warped();
        int wrong = 0, outside_wrong = 0;
        for (int y = 0; y < w->inq_height(); ++y)
            for (int x = 0; x < w->inq_width(); ++x) {
                const int px = x + dest.x0, py = y + dest.y0;
                const int v = w->inq_pixel(x, y)[0];
                if (px >= 11 && px < 39 && py >= 9 && py < 35)
                    wrong += std::abs(v - paint_value(px, py)) > 1;  // inside: the template's own pixel
                else if (px < 10 || px > 40 || py < 8 || py > 36)
                    outside_wrong += v != 0;
            }
        EXPECT_EQ(0, wrong);
        EXPECT_EQ(0, outside_wrong);
    }
}

TEST(SkinPaintTest, AppliersBesideNumpy)
{
    struct Case { int mode; bool wide, wide_mask; double strength, c0, c1, c2; };
    const Case cases[] = {
        {0, false, false, 0.6, 0.9, 0.7, 0.2}, {0, true, true, 1.5, 0.1, 1.4, 0.5}, {0, false, true, 0.3, 0, 1, -2},
        {1, false, false, 0.8, 0, 0, 0},       {1, true, false, 2.0, 0, 0, 0},      {2, false, true, 0.7, 0, 0, 0},
        {2, true, false, 0.45, 0, 0, 0},
    };
    B3PixelOps ops(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " wide " << c.wide << " mask " << c.wide_mask);
        ZGeneralPixelMap face;
        if (!facecroptest::face_crop(c.wide && c.mode == 0, &face))
            KYTEST_REQUIRE(false, "astronaut.png is not installed");
        ZGeneralPixelMap mask = facecroptest::face_mask(c.wide_mask);
        ZGeneralPixelMap* map = nullptr;
        if (c.mode == 0) {
            map = new ZGeneralPixelMap(face);
        } else {
            ZGeneralPixelMap source = face;
            if (c.wide)
                source.convert_to_16bps();
            map = new ZGeneralPixelMap(face.inq_width(), face.inq_height(), c.wide ? zpf_bgrx8 : zpf_bgra8);
            ops.to_hsv(&source, map, true, source.inq_irect(), source.inq_irect());
        }
        std::unique_ptr<ZGeneralPixelMap> owner(map);
        // The paint: a ramp written straight into the warped map.
        SkinPaint paint;
        QTemporaryDir dir;
        write_paint(dir, "Grey", false);
        paint.set_name("Grey");
        ASSERT_TRUE(paint.load_paint(map->inq_width(), map->inq_height(), folder_of(dir)));
        ZGeneralPixelMap* warped = const_cast<ZGeneralPixelMap*>(paint.inq_warped());
        for (int y = 0; y < warped->inq_height(); ++y)
            for (int x = 0; x < warped->inq_width(); ++x)
                warped->inq_pixel(x, y)[0] = static_cast<unsigned char>((x * 2 + y * 3) % 256);
        // The maps cover dest at (500, 300); the band is part of it.
        ZIntRect dest(ZIntVector2(500, 300), map->inq_width(), map->inq_height());
        ZIntRect band(ZIntVector2(490, 320), ZIntVector2(610, 410));
        std::vector<unsigned char> in;
        for (int v : {c.mode, map->inq_width(), map->inq_height(), c.wide ? 2 : 1, c.wide_mask ? 2 : 1, 0, 20, 110, 110})
            append_i32(&in, v);
        for (double v : {c.strength, c.c0, c.c1, c.c2})
            append_f64(&in, v);
        for (const ZGeneralPixelMap* m : {map, &mask, warped}) {
            const std::vector<unsigned char> b = bytes_of(*m);
            in.insert(in.end(), b.begin(), b.end());
        }
        const std::vector<unsigned char> before = bytes_of(*map);
        if (c.mode == 0)
            paint.apply_paint(map, &mask, band, dest, c.c0, c.c1, c.c2, c.strength);
        else if (c.mode == 1)
            paint.apply_grease(nullptr, map, &mask, band, dest, c.strength);
        else
            paint.apply_grease_v(nullptr, map, &mask, band, dest, c.strength);
        EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/Skin/skin_paint_reference.py", in);
        EXPECT_EQ(ref, bytes_of(*map));
        EXPECT_NE(before, bytes_of(*map));
    }
}

TEST(SkinPaintTest, NothingWithoutPaintOrFittingMaps)
{
    SkinPaint paint;
    ZGeneralPixelMap rgb(10, 10, zpf_bgra8), mask(10, 10, zpf_y8);
    facecroptest::fill_bytes(&rgb, 100);
    facecroptest::fill_bytes(&mask, 255);
    const std::vector<unsigned char> before = bytes_of(rgb);
    ZIntRect all(ZIntVector2(0, 0), 10, 10);
    paint.apply_paint(&rgb, &mask, all, all, 1, 1, 1, 1);
    paint.apply_grease_v(nullptr, &rgb, &mask, all, all, 1);
    B3PixelOps ops(false);
    ZVector points(8);
    ZIntVector triangles(6);
    paint.warp_paint(&ops, points, points, triangles, all, all, 0);
    EXPECT_EQ(before, bytes_of(rgb));
    // With a paint: a band outside dest, a grey map, a NaN strength.
    QTemporaryDir dir;
    write_paint(dir, "Grey", false);
    paint.set_name("Grey");
    ASSERT_TRUE(paint.load_paint(10, 10, folder_of(dir)));
    const_cast<ZGeneralPixelMap*>(paint.inq_warped())->inq_pixel(3, 3)[0] = 255;
    ZIntRect away(ZIntVector2(50, 50), 10, 10);
    paint.apply_paint(&rgb, &mask, away, all, 1, 1, 1, 1);
    paint.apply_paint(&mask, &mask, all, all, 1, 1, 1, 1);
    paint.apply_paint(&rgb, &mask, all, all, 1, 1, 1, std::nan(""));
    EXPECT_EQ(before, bytes_of(rgb));
    paint.apply_paint(&rgb, &mask, all, all, 1, 1, 1, 1);
    EXPECT_EQ(255, rgb.inq_pixel(3, 3)[0]);
    HLXVisionLib::VQuietWarnings quiet;
    ZVector three(6);
    paint.warp_paint(&ops, points, three, triangles, all, all, 0);
    EXPECT_EQ(1u, quiet.inq_count());
}
