/*
 * Checks the cheek, chin and forehead masks that SwatchSkinRegions draws from 68 face points:
 * pixel by pixel against a Python script, at marks placed by hand, for agreement with the joined
 * skin mask, and with points or sizes that cannot be used. The tests on a real face take their
 * points from astronaut_points, which finds them once for the run, and need all 68 to go on.
 * reference_masks carries the points to the script and the masks back through files in a temporary
 * folder. The last test makes its own points and so runs without the picture or the predictor.
 */
#include "tools/swatch_model/SwatchSkinRegions.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/tools/swatch_model/SwatchModelToolTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using HLXVisionLib::VPoint2D;
using SwatchModelTool::SwatchSkinRegions;

namespace {

// The three masks of the reference script for the points on a width x
// height picture; empty with the message in *error.
std::vector<cv::Mat> reference_masks(const std::vector<VPoint2D>& points, int width, int height, std::string* error)
{
    // The folder and both files go when this function returns; by then the masks have been copied
    // into matrices of their own.
    QTemporaryDir dir;
    const std::string in = dir.filePath("points.txt").toStdString(), out = dir.filePath("masks.bin").toStdString();
    {
        // The block closes the stream, so the points are all on disk before the script reads them.
        std::ofstream f(in);
        // 17 significant digits bring a double back exactly. The default of 6 would write
        // 224.316789 as 224.317, and an edge moved that way could pass over a pixel centre and
        // make the two fills differ.
        f.precision(17);
        f << width << " " << height << "\n";
        for (const VPoint2D& p : points)
            f << p.x << " " << p.y << "\n";
    }
    // run_script has already put its message in *error.
    if (!swatchtooltest::run_script("swatch_skin_regions_reference.py",
                                    {QString::fromStdString(in), QString::fromStdString(out)}, error))
        return {};
    QFile f(QString::fromStdString(out));
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "no reference output";
        return {};
    }
    const QByteArray bytes = f.readAll();
    // Three masks of one byte a pixel, one after the other: a 512 x 512 picture needs 786432
    // bytes. The check has to come before the copies below, which would read past the end of a
    // shorter output.
    if (static_cast<size_t>(bytes.size()) != 3 * area) {
        *error = "reference output of another size";
        return {};
    }
    std::vector<cv::Mat> masks;
    for (size_t k = 0; k < 3; ++k) {
        masks.emplace_back(height, width, CV_8UC1);
        // Mask k starts at k * area. A matrix newly made with this size has no gaps between its
        // rows, so one copy fills it.
        std::memcpy(masks.back().data, bytes.constData() + k * area, area);
    }
    return masks;
}

TEST(SwatchSkinRegions, AgainstMatplotlibAndScipyOnAstronautsFace)
{
    const cv::Mat picture = swatchtooltest::astronaut();
    const std::vector<VPoint2D> found = swatchtooltest::astronaut_points(picture);
    REQUIRE_SWATCH_INPUT(found.size() == 68, "astronaut.png or dlib's shape predictor");
    // dlib's points are whole pixels: moved off the grid, no pixel centre
    // lies on an edge, where the two fills may choose differently. The
    // turned face has its eye line and cuts at 30 degrees; the moved one
    // crosses the picture's left edge (outside counts as skin to the
    // shrinking in both).
    const double turn = 30.0 * 3.14159265358979323846 / 180.0;
    struct Pose {
        double angle, shift;
    };
    for (const Pose pose : {Pose{0.0, 0.0}, Pose{turn, 0.0}, Pose{0.0, -200.0}}) {
        SCOPED_TRACE(pose.angle);
        SCOPED_TRACE(pose.shift);
        std::vector<VPoint2D> points;
        for (const VPoint2D& p : found) {
            // The points are turned about (224, 130), and that centre is then put at (224.31,
            // 130.17), plus the shift. With 30 degrees, the point (234, 130) has dx = 10 and dy =
            // 0 and goes to about (232.97, 135.17); as y runs downwards, the face turns clockwise.
            const double dx = p.x - 224.0, dy = p.y - 130.0;
            points.emplace_back(224.31 + pose.shift + dx * std::cos(pose.angle) - dy * std::sin(pose.angle),
                                130.17 + dx * std::sin(pose.angle) + dy * std::cos(pose.angle));
        }
        std::string error;
        const std::vector<cv::Mat> reference = reference_masks(points, picture.cols, picture.rows, &error);
        ASSERT_EQ(reference.size(), 3u) << error;
        const std::vector<cv::Mat> ours = SwatchSkinRegions::s_region_masks(points, picture.cols, picture.rows);
        ASSERT_EQ(ours.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(ours[k].size(), reference[k].size());
            int differ = 0, marked = 0;
            for (int y = 0; y < picture.rows; ++y)
                for (int x = 0; x < picture.cols; ++x) {
                    // Masks are compared as set or not set, so the script is free to mark with
                    // another value than 255.
                    const bool a = ours[k].at<unsigned char>(y, x) != 0;
                    const bool b = reference[k].at<unsigned char>(y, x) != 0;
                    differ += a != b;
                    marked += b;
                }
            EXPECT_EQ(differ, 0) << "of " << marked;
            // Not empty (about half the face is cut off by the picture's
            // edge in the moved pose).
            if (static_cast<int>(k) != SwatchSkinRegions::forehead) {
                EXPECT_GT(marked, pose.shift == 0.0 ? 500 : 100);
            }
        }
    }
}

TEST(SwatchSkinRegions, MarksPlacedByEyeOnAstronaut)
{
    const cv::Mat picture = swatchtooltest::astronaut();
    const std::vector<VPoint2D> points = swatchtooltest::astronaut_points(picture);
    REQUIRE_SWATCH_INPUT(points.size() == 68, "astronaut.png or dlib's shape predictor");
    const std::vector<cv::Mat> masks = SwatchSkinRegions::s_region_masks(points, picture.cols, picture.rows);
    // region is the index of the one mask that must hold the pixel. With -1 the comparison with k
    // below is false for all the masks, so the pixel has to be 0 in each of them.
    struct Mark {
        const char* what;
        int x, y;
        int region;  // -1: in none
    };
    // Placed on the picture, enlarged four times with a 10-pixel grid.
    const Mark marks[] = {
        {"cheek left of the nose", 200, 122, SwatchSkinRegions::cheek},
        {"cheek right of the nose", 248, 123, SwatchSkinRegions::cheek},
        {"chin", 222, 165, SwatchSkinRegions::chin},
        {"left pupil", 202, 100, -1},
        {"right pupil", 246, 104, -1},
        {"nose tip", 224, 126, -1},
        {"teeth", 222, 144, -1},
        {"forehead above the brows", 225, 82, -1},
        {"hair", 225, 70, -1},
        {"background", 155, 140, -1},
        {"collar", 222, 195, -1},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.what);
        for (int k = 0; k < SwatchSkinRegions::no_regions; ++k)
            EXPECT_EQ(masks[static_cast<size_t>(k)].at<unsigned char>(m.y, m.x), k == m.region ? 255 : 0) << k;
    }
}

TEST(SwatchSkinRegions, RegionsAreDisjointAndMakeTheSkin)
{
    const cv::Mat picture = swatchtooltest::astronaut();
    const std::vector<VPoint2D> points = swatchtooltest::astronaut_points(picture);
    REQUIRE_SWATCH_INPUT(points.size() == 68, "astronaut.png or dlib's shape predictor");
    const std::vector<cv::Mat> masks = SwatchSkinRegions::s_region_masks(points, picture.cols, picture.rows);
    const cv::Mat skin = SwatchSkinRegions::s_skin_mask(points, picture.cols, picture.rows);
    ASSERT_EQ(skin.size(), picture.size());
    int covered = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            // Counts the masks that hold this pixel: more than one means the regions overlap, and
            // the skin must be set exactly where the count is 1. The assertions end the test at
            // the first bad pixel instead of printing a message for thousands.
            int in = 0;
            for (const cv::Mat& m : masks) {
                const unsigned char v = m.at<unsigned char>(y, x);
                ASSERT_TRUE(v == 0 || v == 255);
                in += v != 0;
            }
            ASSERT_LE(in, 1) << x << " " << y;
            ASSERT_EQ(skin.at<unsigned char>(y, x), in ? 255 : 0) << x << " " << y;
            covered += in;
        }
    // The shrunk skin of a face some 95 pixels wide.
    EXPECT_GT(covered, 2000);
    // The upper limit is a square as wide as the face, 9025 pixels.
    EXPECT_LT(covered, 95 * 95);
}

TEST(SwatchSkinRegions, UnusablePointsGiveEmptyMasks)
{
    // Points on a circle of radius 40 about (100, 100), well inside a 200 x 200 picture, so that
    // in each case below the one thing changed is what makes the input unusable.
    std::vector<VPoint2D> face;
    for (int i = 0; i < 68; ++i)
        face.emplace_back(100.0 + 40.0 * std::cos(i * 0.1), 100.0 + 40.0 * std::sin(i * 0.1));
    std::vector<VPoint2D> short_face(face.begin(), face.end() - 1), nan_face(face), narrow(face);
    nan_face[30].x = std::numeric_limits<double>::quiet_NaN();
    // Shrinks the circle about its centre to a twentieth: 80 pixels across become 4.
    for (VPoint2D& p : narrow)
        p = VPoint2D(100.0 + (p.x - 100.0) * 0.05, 100.0 + (p.y - 100.0) * 0.05);
    struct Case {
        const char* what;
        const std::vector<VPoint2D>* points;
        int width, height;
    };
    const Case cases[] = {
        {"67 points", &short_face, 200, 200}, {"a point not a number", &nan_face, 200, 200},
        {"a face 4 pixels wide", &narrow, 200, 200}, {"no width", &face, 0, 200},
        {"too high a picture", &face, 200, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        visiontest::Messages messages;
        const std::vector<cv::Mat> masks = SwatchSkinRegions::s_region_masks(*c.points, c.width, c.height);
        // Unusable input still gives three entries, each an empty matrix, so a caller can index by
        // region and test empty().
        ASSERT_EQ(masks.size(), 3u);
        for (const cv::Mat& m : masks)
            EXPECT_TRUE(m.empty());
        // Counted before s_skin_mask is called below, so the one message belongs to s_region_masks
        // alone.
        EXPECT_EQ(messages.count(), 1u);
        EXPECT_TRUE(SwatchSkinRegions::s_skin_mask(*c.points, c.width, c.height).empty());
    }
}

}  // namespace
