// The debug display: the picture enlarged by the zoom, segments and points
// in palette colours at zoomed coordinates, the file show writes only while
// the debug setting is on, and bad input that draws nothing.
#include "HLXVisionLib/Base/VDisplay.h"

#include "HLXVisionLib/Features/VPalette.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <limits>
#include <string>

using HLXVisionLib::VDisplay;
using HLXVisionLib::VImage;
using HLXVisionLib::VPalette;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRgb;
using HLXVisionLib::VString;
using visiontest::Messages;

namespace {

// Puts the process-wide switch and folder back.
struct DisplaySettingsGuard
{
    // Both members are read when the guard is built, so it has to be declared before the test
    // changes either setting.
    const bool on = VDisplay::inq_debug_on();
    const VString folder = VDisplay::inq_log_folder();
    // Runs on an early return from a failed ASSERT as well, so later tests in the process find the
    // settings they expect.
    ~DisplaySettingsGuard()
    {
        VDisplay::set_debug_on(on);
        VDisplay::set_log_folder(folder);
    }
};

// Compares the three channels exactly, without a tolerance.
bool same(const VRgb& a, const VRgb& b)
{
    return a.inq_r() == b.inq_r() && a.inq_g() == b.inq_g() && a.inq_b() == b.inq_b();
}

bool is_black(const VRgb& a)
{
    return a.inq_r() == 0 && a.inq_g() == 0 && a.inq_b() == 0;
}

}  // namespace

TEST(VDisplayTest, PictureEnlargedByTheZoomKeepsItsPixels)
{
    // A three-layer picture with a distinct colour per pixel, and a grey one.
    VImage colour(4, 5, 3);
    VImage grey(4, 5, 1);
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 5; ++c) {
            // With r up to 3 and c up to 4 the channels reach at most 30, 160 and 200, so the
            // casts lose nothing. Red tells the rows apart and green the columns, which would show
            // up swapped axes.
            colour.set_rgb(r, c, VRgb(static_cast<unsigned char>(10 * r), static_cast<unsigned char>(40 * c),
                                      static_cast<unsigned char>(200 - r - c)));
            // At most 3 * 50 + 4 = 154, and different for each pixel.
            grey.set(r, c, static_cast<unsigned char>(r * 50 + c));
        }
    for (double zoom : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(zoom);
        // The zooms are whole numbers, so dividing by z gives back the source pixel: at zoom 3 the
        // shown rows 3 to 5 all come from source row 1.
        const int z = static_cast<int>(zoom);
        const VImage shown = VDisplay(colour, zoom).inq_image();
        const VImage shown_grey = VDisplay(grey, zoom).inq_image();
        ASSERT_EQ(shown.inq_no_rows(), 4u * z);
        ASSERT_EQ(shown.inq_no_cols(), 5u * z);
        ASSERT_EQ(shown.inq_no_layers(), 3u);
        // A grey picture is shown with three layers too, which leaves room for drawing in colour
        // on it.
        ASSERT_EQ(shown_grey.inq_no_layers(), 3u);
        for (unsigned int r = 0; r < shown.inq_no_rows(); ++r)
            for (unsigned int c = 0; c < shown.inq_no_cols(); ++c) {
                EXPECT_TRUE(same(shown.inq_rgb(r, c), colour.inq_rgb(r / z, c / z))) << r << "," << c;
                const unsigned char g = grey.inq(r / z, c / z);
                EXPECT_TRUE(same(shown_grey.inq_rgb(r, c), VRgb(g, g, g))) << r << "," << c;
            }
    }
}

TEST(VDisplayTest, SegmentsAndPointsInPaletteColoursAtZoomedCoordinates)
{
    // Taken separately from the display, so the checks below also pin down which palette a new
    // display starts with.
    const VPalette palette = VPalette::distinguishable_256();
    VDisplay display(VImage(10, 20, 1), 2.0);
    ASSERT_FALSE(display.inq_is_empty());
    // A point is given as (x, y), that is column before row, while inq_rgb takes the row first.
    // Both ends are drawn: columns 4 to 16 are 13 pixels.
    display.draw_segment(VPoint2D(2, 3), VPoint2D(8, 3), 1);      // row 6, columns 4..16
    display.draw_segment(VPoint2D(15, 1), VPoint2D(15, 4), 2);    // column 30, rows 2..8
    // The colour index wraps at the palette's 256 entries, so 259 picks entry 3.
    display.draw_point(VPoint2D(5, 8), 256 + 3);                  // about (10, 16), colour 3
    const VImage shown = display.inq_image();
    ASSERT_EQ(shown.inq_no_rows(), 20u);
    ASSERT_EQ(shown.inq_no_cols(), 40u);

    struct Case
    {
        unsigned int row, col;
        int colour;  // -1: untouched (black)
    };
    // Ends and middles of the segments, then the pixels just beside and beyond them, which show
    // that the lines are one pixel wide and do not run on. The third block probes the rim of the
    // disc around row 16, column 10.
    const Case cases[] = {
        {6, 4, 1},   {6, 10, 1},  {6, 16, 1},  {6, 3, -1},  {6, 17, -1}, {5, 10, -1}, {7, 10, -1},
        {2, 30, 2},  {5, 30, 2},  {8, 30, 2},  {1, 30, -1}, {9, 30, -1}, {5, 29, -1}, {5, 31, -1},
        {16, 10, 3}, {14, 10, 3}, {18, 10, 3}, {16, 8, 3},  {16, 12, 3}, {17, 11, 3}, {16, 13, -1},
        {13, 10, -1}, {19, 10, -1}, {0, 0, -1}, {19, 39, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.row << "," << k.col);
        const VRgb got = shown.inq_rgb(k.row, k.col);
        if (k.colour < 0)
            EXPECT_TRUE(is_black(got));
        else
            EXPECT_TRUE(same(got, palette[static_cast<unsigned int>(k.colour)]));
    }
    // Nothing else was drawn: the coloured pixels are the 13 + 7 of the two
    // segments and the disc of radius 2 (13 pixels).
    unsigned int coloured = 0;
    // Counting by "not black" works because the picture starts black and the three shapes do not
    // touch: the disc covers rows 14 to 18 and columns 8 to 12, away from row 6 and column 30. Its
    // rows hold 1 + 3 + 5 + 3 + 1 = 13 pixels.
    for (unsigned int r = 0; r < 20; ++r)
        for (unsigned int c = 0; c < 40; ++c)
            coloured += is_black(shown.inq_rgb(r, c)) ? 0 : 1;
    EXPECT_EQ(coloured, 13u + 7u + 13u);

    // Another palette colours by its own entries.
    VPalette two;
    // The two entries differ in each channel, so a wrong index cannot pass.
    two.push_back(VRgb(1, 2, 3));
    two.push_back(VRgb(200, 100, 50));
    VDisplay other(VImage(4, 4, 3), 1.0);
    other.set_palette(two);
    other.draw_segment(VPoint2D(0, 1), VPoint2D(3, 1), 3);  // 3 mod 2 = 1
    EXPECT_TRUE(same(other.inq_image().inq_rgb(1, 2), VRgb(200, 100, 50)));
}

TEST(VDisplayTest, ShowWritesTheDrawingIntoTheLogFolderOnlyWithTheSettingOn)
{
    // Needed before the first setter below, since the log folder and the switch are shared by the
    // whole process.
    DisplaySettingsGuard guard;
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    VDisplay::set_log_folder(VString(dir.path()));
    VDisplay display(VImage(6, 8, 3), 2.0);
    display.draw_segment(VPoint2D(1, 1), VPoint2D(6, 4), 5);

    VDisplay::set_debug_on(false);
    // With the switch off the empty path is the only sign that nothing was written; the folder is
    // checked as well.
    EXPECT_TRUE(display.show(VString("off")).to_std_string().empty());
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).isEmpty());

    VDisplay::set_debug_on(true);
    // The label holds a space and a slash on purpose. Both become underscores in the file name, so
    // the slash does not lead into a subfolder.
    const std::string path = display.show(VString("part maps/1")).to_std_string();
    ASSERT_FALSE(path.empty());
    const QFileInfo info(QString::fromStdString(path));
    EXPECT_EQ(info.absolutePath(), QFileInfo(QString::fromStdString(dir.path())).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("Display_"));
    EXPECT_TRUE(info.fileName().endsWith("_part_maps_1.png"));
    const cv::Mat read = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(read.empty());
    // PNG keeps pixels exactly, so a difference of 0 can be asked for. imread delivers blue,
    // green, red, and the drawing has to be in the same channel order for that.
    const cv::Mat drawn = display.inq_image().to_cv_mat_uchar(true);
    // Checked first because cv::norm throws on matrices of different size.
    ASSERT_EQ(read.size(), drawn.size());
    EXPECT_EQ(cv::norm(read, drawn, cv::NORM_INF), 0.0);
    // A second show is a second file.
    const std::string again = display.show(VString("part maps/1")).to_std_string();
    // The same label twice must not overwrite the first file.
    EXPECT_NE(again, path);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 2);

    // A folder that cannot be written warns and gives no path.
    VDisplay::set_log_folder(VString(dir.file("missing/deeper")));
    // Created after the successful calls, so that the count covers the failing one alone.
    Messages m;
    EXPECT_TRUE(display.show(VString("x")).to_std_string().empty());
    EXPECT_EQ(m.count(), 1u);
}

TEST(VDisplayTest, BadInputDrawsNothingAndWarns)
{
    DisplaySettingsGuard guard;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        Messages m;
        VDisplay empty(VImage(), 2.0);
        EXPECT_TRUE(empty.inq_is_empty());
        EXPECT_TRUE(m.has("VDisplay::VDisplay -- no picture of one or three layers to display\n"));
        // Drawing on an empty display is allowed and leaves it empty.
        empty.draw_segment(VPoint2D(0, 0), VPoint2D(1, 1), 1);
        empty.draw_point(VPoint2D(0, 0), 1);
        EXPECT_EQ(empty.inq_image().inq_no_elements(), 0u);
        // Switched on so that the empty path below is due to the missing picture and not to the
        // switch.
        VDisplay::set_debug_on(true);
        EXPECT_TRUE(empty.show().to_std_string().empty());
    }
    // Besides zero, negative and non-finite zooms, one that is too large is refused: 1e5 would
    // make each side of this 4 by 4 picture 400000 pixels long.
    for (double zoom : {0.0, -1.0, nan, std::numeric_limits<double>::infinity(), 1.0e5}) {
        SCOPED_TRACE(zoom);
        Messages m;
        VDisplay display(VImage(4, 4, 1), zoom);
        EXPECT_TRUE(display.inq_is_empty());
        EXPECT_EQ(m.count(), 1u);
    }
    {
        Messages m;
        VDisplay display(VImage(4, 4, 1), 1.0);
        // One bad coordinate of the four is enough to refuse the whole segment.
        display.draw_segment(VPoint2D(nan, 0), VPoint2D(3, 3), 1);
        display.draw_point(VPoint2D(0, std::numeric_limits<double>::infinity()), 1);
        EXPECT_TRUE(m.has("VDisplay::draw_segment -- a point that is not finite\n"));
        EXPECT_TRUE(m.has("VDisplay::draw_point -- a point that is not finite\n"));
        // Far outside: clipped, nothing drawn, no crash.
        display.draw_segment(VPoint2D(-1.0e300, -1.0e300), VPoint2D(-1.0e299, -5.0), 1);
        // Neither the refused shapes nor the clipped one may have left a pixel.
        const VImage shown = display.inq_image();
        for (unsigned int r = 0; r < 4; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                EXPECT_TRUE(is_black(shown.inq_rgb(r, c)));
    }
}
