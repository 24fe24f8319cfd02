// The brush and palette-region drawables: dabs checked against OpenCV's
// filled circle and Gaussian kernel, the painted rectangle, the protected
// pixels, the conversions to and from the mask types, the colour tables as
// painted into a picture, and bad input (shapes, regions, radii, points).
#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQPaletteRegionDraw.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>

using HLXVisionLib::VArray;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

int byte_at(const VQBrushDraw& b, int x, int y)
{
    return b.image.constScanLine(y)[x];
}

// The columns of row y holding a non-zero byte, as [first, last]; (-1, -1)
// for none.
std::pair<int, int> painted_columns(const VQBrushDraw& b, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < b.image.width(); ++x)
        if (byte_at(b, x, y) != 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

long long map_sum(const VQBrushDraw& b)
{
    long long s = 0;
    for (int y = 0; y < b.image.height(); ++y)
        for (int x = 0; x < b.image.width(); ++x)
            s += byte_at(b, x, y);
    return s;
}

// The footprint byte at picture position (x, y): 0 outside its region.
int foot_at(const VCharCompressedArray& f, int x, int y)
{
    return f.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0u);
}

bool same_bytes(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width())) != 0)
            return false;
    return true;
}

// The drawable painted alone into a transparent picture under the view.
QImage paint_alone(VQDraw& draw, int w, int h, const QTransform& view = QTransform())
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    draw.paint(painter, view);
    painter.end();
    return img;
}

}  // namespace

TEST(VQBrushDrawTest, ConstructionAndEmptyState)
{
    VQBrushDraw b(40, 30, QColor(10, 200, 30), nullptr);
    EXPECT_EQ(b.inq_type(), 18);
    EXPECT_EQ(b.image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(b.image.size(), QSize(40, 30));
    EXPECT_EQ(map_sum(b), 0);
    EXPECT_DOUBLE_EQ(b.inq_brush_radius(), 5.0);
    EXPECT_DOUBLE_EQ(b.inq_brush_softness(), 1.0);
    EXPECT_EQ(b.brushed_min_x, 40);
    EXPECT_EQ(b.brushed_min_y, 30);
    EXPECT_EQ(b.brushed_max_x, 0);
    EXPECT_EQ(b.brushed_max_y, 0);
    EXPECT_TRUE(b.inq_painted_rect_empty());
    EXPECT_LT(b.inq_distance(QPointF(5, 5)), 0.0);

    // Nothing painted: both compressed maps are an empty region inside the
    // picture's rectangle.
    const VCharCompressedArray bytes = b.inq_char_compressed_brush_map();
    EXPECT_TRUE(bytes.inq_roi_bounding_box().inq_is_empty());
    EXPECT_TRUE(bytes.inq_roi_bounding_box().inq_is_inside(VRect::image_rect(40, 30)));
    EXPECT_DOUBLE_EQ(bytes.inq_original_bounding_box().width, 40);
    EXPECT_DOUBLE_EQ(bytes.inq_original_bounding_box().height, 30);
    const auto values = b.inq_compressed_brush_map();
    EXPECT_TRUE(values.inq_roi_bounding_box().inq_is_empty());
    EXPECT_TRUE(values.inq_roi_bounding_box().inq_is_inside(VRect::image_rect(40, 30)));
    EXPECT_EQ(b.inq_brush_map().inq_no_rows(), 30u);
    EXPECT_EQ(b.inq_brush_map().inq_no_cols(), 40u);

    // Softness is kept within [0, 1].
    b.set_brush_softness(-0.5);
    EXPECT_DOUBLE_EQ(b.inq_brush_softness(), 0.0);
    b.set_brush_softness(3.0);
    EXPECT_DOUBLE_EQ(b.inq_brush_softness(), 1.0);
    b.set_brush_softness(std::nan(""));
    EXPECT_DOUBLE_EQ(b.inq_brush_softness(), 1.0);

    VQBrushDraw empty;
    EXPECT_TRUE(empty.image.isNull());
    EXPECT_EQ(empty.draw_at_point(QPointF(1, 1)).inq_image_roi().inq_no_pixels(), 0u);
    EXPECT_EQ(empty.inq_brush_value(VPoint2D(0, 0)), 0);
    QImage out = paint_alone(empty, 4, 4);
    EXPECT_EQ(out.pixel(1, 1), qRgba(0, 0, 0, 0));
}

TEST(VQBrushDrawTest, DabCases)
{
    // One row per dab on a fresh 64 x 64 map: its point, radius and
    // softness, then (row, first, last) triples of the painted columns
    // ((-1, -1) for a row left empty) and (x, y, byte) probes.
    struct Row
    {
        const char* name;
        QPointF at;
        double radius, softness;
        std::vector<std::array<int, 3>> rows;
        std::vector<std::array<int, 3>> probes;
    };
    const std::vector<Row> cases = {
        {"hard", {20.7, 20.2}, 10, 1.0, {{20, 10, 29}, {26, 12, 27}, {10, -1, -1}, {30, -1, -1}},
         {{10, 20, 255}, {29, 20, 255}, {30, 20, 0}, {9, 20, 0}, {20, 20, 255}}},
        {"soft", {32, 32}, 10, 0.0, {{32, 22, 41}},
         {{32, 32, 255}, {37, 32, 93}, {27, 32, 93}, {22, 32, 4}, {42, 32, 0}}},
        {"half soft", {32, 32}, 10, 0.5, {}, {{32, 32, 255}, {37, 32, 154}, {27, 32, 154}}},
        {"left edge", {-3, 5}, 10, 1.0, {{5, 0, 6}}, {{0, 5, 255}}},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        VQBrushDraw b(64, 64, Qt::red, nullptr);
        b.set_brush_radius(c.radius);
        b.set_brush_softness(c.softness);
        const VCharCompressedArray foot = b.draw_at_point(c.at);
        for (const auto& r : c.rows) {
            const auto cols = painted_columns(b, r[0]);
            EXPECT_EQ(cols.first, r[1]) << "row " << r[0];
            EXPECT_EQ(cols.second, r[2]) << "row " << r[0];
        }
        for (const auto& p : c.probes) {
            EXPECT_EQ(byte_at(b, p[0], p[1]), p[2]) << p[0] << "," << p[1];
            // The footprint holds the new values of the pixels written.
            EXPECT_EQ(foot_at(foot, p[0], p[1]), p[2]) << p[0] << "," << p[1];
        }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(foot_at(foot, x, y), byte_at(b, x, y)) << x << "," << y;
    }

    // The hard dab's box and painted rectangle: (10, 10) to (29, 29).
    VQBrushDraw b(64, 64, Qt::red, nullptr);
    b.set_brush_radius(10);
    const VCharCompressedArray foot = b.draw_at_point(QPointF(20.7, 20.2));
    EXPECT_DOUBLE_EQ(foot.inq_roi_bounding_box().inq_min_x(), 10);
    EXPECT_DOUBLE_EQ(foot.inq_roi_bounding_box().inq_max_x(), 30);
    EXPECT_DOUBLE_EQ(foot.inq_roi_bounding_box().inq_min_y(), 10);
    EXPECT_DOUBLE_EQ(foot.inq_roi_bounding_box().inq_max_y(), 30);
    EXPECT_EQ(foot.inq_image_roi().inq_no_cols(), 20u);
    EXPECT_EQ(foot.inq_image_roi().inq_no_rows(), 20u);
    EXPECT_EQ(b.brushed_min_x, 10);
    EXPECT_EQ(b.brushed_min_y, 10);
    EXPECT_EQ(b.brushed_max_x, 29);
    EXPECT_EQ(b.brushed_max_y, 29);
}

TEST(VQBrushDrawTest, HardDabMatchesOpenCvsFilledCircleExceptOnTheBoundaryRing)
{
    for (double r : {3.0, 10.0, 25.0}) {
        SCOPED_TRACE(r);
        const int n = 80, c = 40;
        VQBrushDraw b(n, n, Qt::red, nullptr);
        b.set_brush_radius(r);
        b.draw_at_point(QPointF(c + 0.4, c + 0.9));
        cv::Mat reference = cv::Mat::zeros(n, n, CV_8UC1);
        cv::circle(reference, cv::Point(c, c), static_cast<int>(r), cv::Scalar(255), cv::FILLED, cv::LINE_8);
        int differ = 0, inside = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double d = std::hypot(x - c, y - c);
                inside += d < r - 1.5;
                if (byte_at(b, x, y) != reference.at<uchar>(y, x)) {
                    ++differ;
                    EXPECT_LE(std::fabs(d - r), 1.5) << x << "," << y;
                }
            }
        EXPECT_GT(inside, 0);
        // The ring is at most a few pixels per unit of circumference.
        EXPECT_LT(differ, 4 * 2 * M_PI * r + 8);
    }
}

TEST(VQBrushDrawTest, SoftDabMatchesAGaussianStampFromOpenCv)
{
    for (double softness : {0.0, 0.3, 0.5, 0.9}) {
        for (double r : {6.0, 10.0, 31.0, 1100.0}) {  // the last beyond the bump table
            SCOPED_TRACE(softness);
            SCOPED_TRACE(r);
            const int c = 40, n = 81;
            VQBrushDraw b(n, n, Qt::red, nullptr);
            b.set_brush_radius(r);
            b.set_brush_softness(softness);
            const VCharCompressedArray foot = b.draw_at_point(QPointF(c + 0.7, c + 0.2));
            const double sigma = r / std::sqrt(8.0 * (1.0 - softness));
            const cv::Mat k = cv::getGaussianKernel(n, sigma, CV_64F);
            cv::Mat stamp = k * k.t();
            double peak = 0;
            cv::minMaxLoc(stamp, nullptr, &peak);
            stamp *= 255.0 / peak;
            int written = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    if (std::hypot(x - c, y - c) > r - 1.0)
                        continue;  // the disc's edge is the hard test's
                    ++written;
                    ASSERT_LE(std::fabs(byte_at(b, x, y) - stamp.at<double>(y, x)), 1.0) << x << "," << y;
                    ASSERT_EQ(foot_at(foot, x, y), byte_at(b, x, y));
                }
            EXPECT_GT(written, 50);
        }
    }
}

TEST(VQBrushDrawTest, RepeatedSoftDabsAddUpAndSaturate)
{
    VQBrushDraw b(64, 64, Qt::red, nullptr);
    b.set_brush_radius(10);
    b.set_brush_softness(0.0);
    std::vector<int> five_away;
    for (int i = 0; i < 5; ++i) {
        b.draw_at_point(QPointF(32, 32));
        five_away.push_back(byte_at(b, 37, 32));
        EXPECT_EQ(byte_at(b, 32, 32), 255);
    }
    EXPECT_EQ(five_away, (std::vector<int>{93, 186, 255, 255, 255}));
    // 4 per dab at 10 columns: 20 after five.
    EXPECT_EQ(byte_at(b, 22, 32), 20);
}

// Rows of every length the vector sums split into (whole 32- and 16-byte
// blocks and a tail): each painted byte is the saturated sum of what was
// there and 255 exp(-d^2 k) truncated, the footprint holds the new byte, and
// the disc's inside is all painted.
TEST(VQBrushDrawTest, SoftDabBytesFollowTheRuleOnEveryRowLength)
{
    for (const double radius : {5.0, 17.0, 37.5, 70.0}) {
        SCOPED_TRACE(radius);
        const double softness = 0.3;
        VQBrushDraw b(200, 180, Qt::red, nullptr);
        b.set_brush_radius(radius);
        b.set_brush_softness(softness);
        // Earlier dabs beside the centre, so sums start from many values and
        // some saturate.
        for (int i = 0; i < 6; ++i)
            b.draw_at_point(QPointF(95 + 3 * i, 86 + 2 * i));
        const QImage before = b.image.copy();
        const int cx = 101, cy = 93;
        const VCharCompressedArray foot = b.draw_at_point(QPointF(cx + 0.7, cy + 0.2));
        const double k = 4.0 * (1.0 - softness) / (radius * radius);
        int painted = 0;
        for (int y = 0; y < b.image.height(); ++y)
            for (int x = 0; x < b.image.width(); ++x) {
                const double d2 = static_cast<double>(x - cx) * (x - cx) + static_cast<double>(y - cy) * (y - cy);
                const int old = before.constScanLine(y)[x];
                const int now = byte_at(b, x, y);
                const bool inside = d2 < (radius - 1.0) * (radius - 1.0);
                const bool touched = foot_at(foot, x, y) != 0 || now != old;
                if (d2 > (radius + 1.0) * (radius + 1.0)) {
                    ASSERT_EQ(now, old) << x << "," << y;
                    continue;
                }
                if (!inside && !touched)
                    continue;
                const int bump = static_cast<int>(255.0 * std::exp(-d2 * k));
                ASSERT_EQ(now, std::min(255, old + bump)) << x << "," << y;
                ASSERT_EQ(foot_at(foot, x, y), now) << x << "," << y;
                ++painted;
            }
        EXPECT_GT(painted, 3.0 * (radius - 1.0) * (radius - 1.0));
    }
}

// Every byte of a footprint's box: 0 beyond the disc and on protected
// pixels, the new map byte where the dab changed the map, and otherwise
// either of the two. Each dab follows the release of a box of the same
// size full of other bytes, so a footprint that kept memory it did not
// write would show them.
TEST(VQBrushDrawTest, FootprintBoxesHoldOnlyTheDabsBytesAndZero)
{
    VImage protect(200u, 300u);
    for (unsigned int y = 0; y < 200; ++y)
        for (unsigned int x = 140; x < 150; ++x)
            *protect.inq_data_ptr(y, x) = 1;
    struct Dab
    {
        QPointF at;
        double radius, softness;
        bool masked;
    };
    const std::vector<Dab> dabs = {
        {{150.4, 100.7}, 37.2, 1.0, false}, {{110.4, 80.7}, 37.2, 0.4, false}, {{20, 30}, 10, 0.4, false},
        {{150, 100}, 60, 0.0, true},        {{3.5, 190.2}, 25.5, 1.0, true},   {{290, 5}, 100, 0.6, false},
        {{150, 100}, 100, 0.6, false},      {{77, 50}, 3.5, 0.2, true},        {{150, 100}, 61, 0.7, true},
    };
    VQBrushDraw b(300, 200, Qt::red, nullptr);
    VQBrushDraw m(300, 200, Qt::red, &protect);
    for (const Dab& d : dabs) {
        VQBrushDraw& brush = d.masked ? m : b;
        SCOPED_TRACE(::testing::Message() << d.at.x() << "," << d.at.y() << " r " << d.radius << " s " << d.softness
                                          << (d.masked ? " masked" : ""));
        brush.set_brush_radius(d.radius);
        brush.set_brush_softness(d.softness);
        const QImage before = brush.image.copy();
        const int cx = static_cast<int>(d.at.x()), cy = static_cast<int>(d.at.y());
        const int side = static_cast<int>(2 * d.radius);
        {
            VImage dirty(static_cast<unsigned int>(side), static_cast<unsigned int>(side));
            std::memset(dirty.inq_data_ptr(), 0xAB, static_cast<size_t>(side) * side);
        }
        const VCharCompressedArray foot = brush.draw_at_point(d.at);
        const VRect roi = foot.inq_roi_bounding_box();
        ASSERT_GT(roi.width, 0.0);
        int changed = 0;
        for (int y = static_cast<int>(roi.inq_min_y()); y < static_cast<int>(roi.inq_max_y()); ++y)
            for (int x = static_cast<int>(roi.inq_min_x()); x < static_cast<int>(roi.inq_max_x()); ++x) {
                const int f = foot_at(foot, x, y), now = byte_at(brush, x, y), old = before.constScanLine(y)[x];
                const double d2 = static_cast<double>(x - cx) * (x - cx) + static_cast<double>(y - cy) * (y - cy);
                if (d2 > (d.radius + 1.0) * (d.radius + 1.0) || (d.masked && *protect.inq_data_ptr(y, x) != 0)) {
                    ASSERT_EQ(f, 0) << x << "," << y;
                    ASSERT_EQ(now, old) << x << "," << y;
                } else if (now != old) {
                    ASSERT_EQ(f, now) << x << "," << y;
                    ++changed;
                } else {
                    ASSERT_TRUE(f == 0 || f == now) << x << "," << y << ": " << f;
                }
            }
        EXPECT_GT(changed, 0);
    }
}

TEST(VQBrushDrawTest, ProtectedPixelsAreLeftAndZeroInTheFootprint)
{
    VImage protect(64u, 64u);
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 28; x < 32; ++x)
            *protect.inq_data_ptr(y, x) = 1;
    VQBrushDraw b(64, 64, Qt::red, &protect);
    b.set_brush_value(VPoint2D(30, 32), 77);
    for (double softness : {1.0, 0.0}) {
        b.set_brush_softness(softness);
        b.set_brush_radius(12);
        const VCharCompressedArray foot = b.draw_at_point(QPointF(32, 32));
        for (int y = 0; y < 64; ++y)
            for (int x = 28; x < 32; ++x) {
                EXPECT_EQ(byte_at(b, x, y), x == 30 && y == 32 ? 77 : 0) << x << "," << y;
                EXPECT_EQ(foot_at(foot, x, y), 0);
            }
        EXPECT_EQ(byte_at(b, 33, 32), 255);
        EXPECT_EQ(byte_at(b, 27, 32), 255);
    }

    // A mask of another size protects only the pixels it covers.
    VImage small(10u, 10u);
    small.set_data(std::vector<unsigned char>(100, 255).data());
    modetest::WarningRecorder warnings;
    VQBrushDraw c(64, 64, Qt::red, &small);
    EXPECT_EQ(warnings.count("not protected"), 1);
    c.set_brush_radius(30);
    c.draw_at_point(QPointF(32, 32));
    EXPECT_EQ(byte_at(c, 5, 5), 0);
    EXPECT_EQ(byte_at(c, 20, 20), 255);
}

TEST(VQBrushDrawTest, DabsOffThePictureAndBadInput)
{
    VQBrushDraw b(64, 48, Qt::red, nullptr);
    b.set_brush_radius(10);
    // Entirely outside: nothing written, no footprint pixels, yet the painted
    // rectangle takes in the corner of the clamped box.
    const VCharCompressedArray foot = b.draw_at_point(QPointF(-50, -40));
    EXPECT_EQ(map_sum(b), 0);
    EXPECT_EQ(foot.inq_image_roi().inq_no_pixels(), 0u);
    EXPECT_EQ(b.brushed_min_x, 0);
    EXPECT_EQ(b.brushed_min_y, 0);
    EXPECT_EQ(b.brushed_max_x, 0);
    EXPECT_EQ(b.brushed_max_y, 0);
    b.draw_at_point(QPointF(500, 300));
    EXPECT_EQ(map_sum(b), 0);
    EXPECT_EQ(b.brushed_max_x, 63);
    EXPECT_EQ(b.brushed_max_y, 47);
    // Beside the picture, level with its rows (a box of rows without
    // columns), hard and soft: nothing written, no footprint pixels.
    for (double softness : {1.0, 0.5}) {
        b.set_brush_softness(softness);
        for (QPointF p : {QPointF(-30, 20), QPointF(90, 20), QPointF(-10.5, 47)}) {
            const VCharCompressedArray beside = b.draw_at_point(p);
            EXPECT_EQ(beside.inq_image_roi().inq_no_pixels(), 0u) << softness << " " << p.x();
        }
    }
    EXPECT_EQ(map_sum(b), 0);

    // Radii that are no number above 0, points that are not finite: nothing.
    VQBrushDraw c(64, 48, Qt::red, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    for (double r : {0.0, -5.0, std::nan(""), inf}) {
        c.set_brush_radius(r);
        const VCharCompressedArray f = c.draw_at_point(QPointF(20, 20));
        EXPECT_EQ(f.inq_image_roi().inq_no_pixels(), 0u) << r;
    }
    c.set_brush_radius(5);
    for (QPointF p : {QPointF(std::nan(""), 3), QPointF(3, inf), QPointF(-inf, -inf)})
        c.draw_at_point(p);
    EXPECT_EQ(map_sum(c), 0);
    EXPECT_TRUE(c.inq_painted_rect_empty());
    // A radius far beyond the picture paints all of it.
    c.set_brush_radius(1e12);
    c.draw_at_point(QPointF(20, 20));
    EXPECT_EQ(map_sum(c), 64LL * 48 * 255);
}

TEST(VQBrushDrawTest, TheSameOnOneAndEightThreads)
{
    const int previous = omp_get_max_threads();
    auto run = [](int threads) {
        omp_set_num_threads(threads);
        VQBrushDraw b(900, 800, Qt::red, nullptr);
        std::vector<VCharCompressedArray> feet;
        b.set_brush_radius(300);
        b.set_brush_softness(0.2);
        for (QPointF p : {QPointF(400, 400), QPointF(450.5, 380.2), QPointF(700, 600)})
            feet.push_back(b.draw_at_point(p));
        b.set_brush_softness(1.0);
        b.set_brush_radius(350);
        feet.push_back(b.draw_at_point(QPointF(100, 700)));
        return std::make_pair(b.image.copy(), feet);
    };
    const auto one = run(1);
    const auto eight = run(8);
    omp_set_num_threads(previous);
    EXPECT_TRUE(same_bytes(one.first, eight.first));
    ASSERT_EQ(one.second.size(), eight.second.size());
    for (size_t i = 0; i < one.second.size(); ++i)
        EXPECT_TRUE(one.second[i] == eight.second[i]) << i;
}

TEST(VQBrushDrawTest, MaximumAlphaAndPaletteAsPainted)
{
    VQBrushDraw b(8, 4, QColor(0, 0, 255), nullptr);
    b.set_maximum_alpha_value(120);
    for (int x = 0; x < 8; ++x)
        b.set_brush_value(VPoint2D(x, 0), x < 4 ? 255 : 128);
    b.set_brush_value(VPoint2D(0, 1), 0);
    b.set_brush_value(VPoint2D(1, 1), 1);
    b.set_brush_value(VPoint2D(2, 1), 2);
    b.set_brush_value(VPoint2D(3, 1), 3);
    b.set_brush_value(VPoint2D(4, 1), 200);
    // set_brush_value leaves the painted rectangle empty: nothing shows.
    QImage out = paint_alone(b, 8, 4);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    // A dab far away grows the rectangle over the whole map.
    b.set_brush_radius(0.5);
    b.draw_at_point(QPointF(7, 3));
    b.draw_at_point(QPointF(0, 0));
    b.set_brush_value(VPoint2D(0, 0), 255);
    out = paint_alone(b, 8, 4);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 120);
    EXPECT_EQ(qAlpha(out.pixel(5, 0)), 60);
    EXPECT_EQ(qBlue(out.pixel(5, 0)), 255);
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);

    // A three-colour palette shows bytes 0, 1 and 2 and hides the rest.
    b.set_color_palette({QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255, 200)});
    out = paint_alone(b, 8, 4);
    EXPECT_EQ(out.pixel(0, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(out.pixel(1, 1), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 200);
    EXPECT_EQ(qBlue(out.pixel(2, 1)), 255);
    EXPECT_EQ(qAlpha(out.pixel(3, 1)), 0);
    EXPECT_EQ(qAlpha(out.pixel(4, 1)), 0);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    // The same maximum again rebuilds nothing; another one rebuilds from the
    // colour.
    b.set_maximum_alpha_value(120);
    EXPECT_EQ(b.image.colorTable()[1], qRgba(0, 255, 0, 255));
    b.set_maximum_alpha_value(255);
    EXPECT_EQ(b.image.colorTable()[255], qRgba(0, 0, 255, 255));
    EXPECT_EQ(b.image.colorTable()[128], qRgba(0, 0, 255, 128));
}

TEST(VQBrushDrawTest, PaintFollowsTheViewAndOnlyThePaintedRectangle)
{
    VQBrushDraw b(40, 40, QColor(255, 0, 0), nullptr);
    b.set_brush_radius(3);
    b.draw_at_point(QPointF(10, 10));
    b.set_brush_value(VPoint2D(30, 30), 255);  // outside the rectangle
    QTransform view;
    view.translate(5, 7);
    view.scale(2, 2);
    const QImage out = paint_alone(b, 100, 100, view);
    // Map pixel (10, 10) covers widget (25..26, 27..28).
    EXPECT_EQ(out.pixel(25, 27), qRgba(255, 0, 0, 255));
    EXPECT_EQ(out.pixel(26, 28), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(5 + 2 * 30, 7 + 2 * 30)), 0);
    // Nothing left of the disc: map column 6 is widget 17..18.
    EXPECT_EQ(qAlpha(out.pixel(17, 27)), 0);
    int red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            red += qAlpha(out.pixel(x, y)) == 255;
    // 4 widget pixels per map pixel of the disc.
    int disc = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            disc += byte_at(b, x, y) == 255 && !(x == 30 && y == 30);
    EXPECT_EQ(red, 4 * disc);
    // A painter with a composition mode of its own gets it back.
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    b.paint(painter, QTransform());
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Multiply);
}

TEST(VQBrushDrawTest, MapConversions)
{
    VQBrushDraw b(30, 20, Qt::red, nullptr);
    b.set_brush_radius(4);
    b.set_brush_softness(0.3);
    b.draw_at_point(QPointF(10, 8));
    b.draw_at_point(QPointF(13, 11));
    const VArray full = b.inq_brush_map();
    ASSERT_EQ(full.inq_no_rows(), 20u);
    ASSERT_EQ(full.inq_no_cols(), 30u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_DOUBLE_EQ(*full.inq_data_ptr(y, x), byte_at(b, x, y) / 255.0);

    const auto values = b.inq_compressed_brush_map();
    const VCharCompressedArray bytes = b.inq_char_compressed_brush_map();
    for (const VRect& roi : {values.inq_roi_bounding_box(), bytes.inq_roi_bounding_box()}) {
        EXPECT_DOUBLE_EQ(roi.inq_min_x(), b.brushed_min_x);
        EXPECT_DOUBLE_EQ(roi.inq_min_y(), b.brushed_min_y);
        EXPECT_DOUBLE_EQ(roi.inq_max_x(), b.brushed_max_x + 1);
        EXPECT_DOUBLE_EQ(roi.inq_max_y(), b.brushed_max_y + 1);
    }
    const VArray rebuilt = values.reconstruct_image();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_DOUBLE_EQ(*rebuilt.inq_data_ptr(y, x), byte_at(b, x, y) / 255.0);
            ASSERT_EQ(foot_at(bytes, x, y), byte_at(b, x, y));
        }

    // The byte mask read back gives the same bytes and rectangle.
    VQBrushDraw c(30, 20, Qt::red, nullptr);
    c.set_brush_value(VPoint2D(1, 1), 99);  // cleared by the read
    c.set_brush_map(bytes);
    EXPECT_TRUE(same_bytes(b.image, c.image));
    EXPECT_EQ(c.brushed_min_x, b.brushed_min_x);
    EXPECT_EQ(c.brushed_max_x, b.brushed_max_x);
    EXPECT_EQ(c.brushed_min_y, b.brushed_min_y);
    EXPECT_EQ(c.brushed_max_y, b.brushed_max_y);
    EXPECT_TRUE(c.inq_char_compressed_brush_map() == bytes);

    // An empty region read back empties the map and the rectangle.
    VQBrushDraw d(30, 20, Qt::red, nullptr);
    c.set_brush_map(d.inq_char_compressed_brush_map());
    EXPECT_EQ(map_sum(c), 0);
    EXPECT_TRUE(c.inq_painted_rect_empty());

    // A matrix: 0 for 0.000001, 127 for 0.5, the rectangle around what is
    // above the threshold.
    VArray m(20u, 30u);
    *m.inq_data_ptr(3, 4) = 0.000001;
    *m.inq_data_ptr(5, 6) = 0.5;
    *m.inq_data_ptr(9, 2) = 1.0;
    *m.inq_data_ptr(10, 10) = 7.0;  // beyond 1: full
    *m.inq_data_ptr(11, 11) = std::nan("");
    c.set_brush_map(m);
    EXPECT_EQ(byte_at(c, 4, 3), 0);
    EXPECT_EQ(byte_at(c, 6, 5), 127);
    EXPECT_EQ(byte_at(c, 2, 9), 255);
    EXPECT_EQ(byte_at(c, 10, 10), 255);
    EXPECT_EQ(byte_at(c, 11, 11), 0);
    EXPECT_EQ(c.brushed_min_x, 2);
    EXPECT_EQ(c.brushed_max_x, 10);
    EXPECT_EQ(c.brushed_min_y, 5);
    EXPECT_EQ(c.brushed_max_y, 10);
}

TEST(VQBrushDrawTest, StoredMapsOfTheWrongShapeOrPlace)
{
    VQBrushDraw b(30, 20, Qt::red, nullptr);
    b.set_brush_radius(3);
    b.draw_at_point(QPointF(15, 10));
    const QImage before = b.image.copy();
    const int min_x = b.brushed_min_x;
    {
        modetest::WarningRecorder warnings;
        for (VArray m : {VArray(20u, 31u), VArray(19u, 30u), VArray(30u, 20u), VArray()})
            b.set_brush_map(m);
        EXPECT_EQ(warnings.count("does not fit"), 4);
    }
    EXPECT_TRUE(same_bytes(before, b.image));
    EXPECT_EQ(b.brushed_min_x, min_x);

    // A mask region reaching past the picture on every side is cut to it.
    VImage crop(40u, 50u);
    for (unsigned int y = 0; y < 40; ++y)
        for (unsigned int x = 0; x < 50; ++x)
            *crop.inq_data_ptr(y, x) = static_cast<unsigned char>(1 + (x + 3 * y) % 200);
    const VRect roi(VPoint2D(-10, -5), VPoint2D(40, 35));
    modetest::WarningRecorder warnings;
    const VCharCompressedArray wide(crop, roi, VRect::image_rect(60, 60));
    b.set_brush_map(wide);
    EXPECT_EQ(b.brushed_min_x, 0);
    EXPECT_EQ(b.brushed_min_y, 0);
    EXPECT_EQ(b.brushed_max_x, 29);
    EXPECT_EQ(b.brushed_max_y, 19);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(byte_at(b, x, y), 1 + ((x + 10) + 3 * (y + 5)) % 200) << x << "," << y;

    // A region wholly outside empties the map.
    const VCharCompressedArray away(crop, VRect(VPoint2D(100, 100), VPoint2D(150, 140)), VRect::image_rect(200, 200));
    b.set_brush_map(away);
    EXPECT_EQ(map_sum(b), 0);
    EXPECT_TRUE(b.inq_painted_rect_empty());
}

TEST(VQBrushDrawTest, SingleBytesAndFill)
{
    VQBrushDraw b(10, 8, Qt::red, nullptr);
    b.set_brush_value(VPoint2D(3.9, 2.2), 50);
    EXPECT_EQ(byte_at(b, 3, 2), 50);
    EXPECT_EQ(b.inq_brush_value(VPoint2D(3.1, 2.99)), 50);
    EXPECT_TRUE(b.inq_painted_rect_empty());
    // Off the picture: 0, nothing written.
    for (VPoint2D p : {VPoint2D(-0.5, 2), VPoint2D(10, 2), VPoint2D(3, 8), VPoint2D(3, -1), VPoint2D(1e300, 1e300),
                       VPoint2D(std::nan(""), 1)}) {
        b.set_brush_value(p, 200);
        EXPECT_EQ(b.inq_brush_value(p), 0);
    }
    EXPECT_EQ(map_sum(b), 50);

    b.draw_at_point(QPointF(5, 5));
    b.fill(QColor(0, 255, 0, 90));
    EXPECT_EQ(b.inq_color(), QColor(0, 255, 0, 90));
    EXPECT_EQ(map_sum(b), 90LL * 80);
    EXPECT_TRUE(b.inq_painted_rect_empty());
    EXPECT_EQ(b.brushed_min_x, 10);
    EXPECT_EQ(b.brushed_min_y, 8);
}

TEST(VQPaletteRegionDrawTest, RegionShownThroughItsTable)
{
    VImage crop(3u, 4u);
    const unsigned char bytes[12] = {0, 255, 128, 1, 2, 3, 255, 0, 10, 20, 30, 40};
    crop.set_data(bytes);
    const VCharCompressedArray mask(crop, VRect(VPoint2D(10, 20), VPoint2D(14, 23)), VRect::image_rect(50, 40));

    QImage indexed;
    VQPaletteRegionDraw::create_palette_image(mask, &indexed);
    ASSERT_EQ(indexed.size(), QSize(4, 3));
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(indexed.constScanLine(y)[x], bytes[y * 4 + x]);

    VQPaletteRegionDraw single(mask, QColor(0, 0, 255), 120);
    EXPECT_EQ(single.inq_type(), 23);
    EXPECT_FALSE(single.m_hit_enabled);
    EXPECT_EQ(single.offset, QPointF(10, 20));
    EXPECT_LT(single.inq_distance(QPointF(11, 21)), 0.0);
    QTransform view;
    view.scale(2, 2);
    QImage out = paint_alone(single, 60, 60, view);
    // Region column c covers widget columns 20 + 2c and 21 + 2c.
    EXPECT_EQ(qAlpha(out.pixel(20, 40)), 0);
    EXPECT_EQ(qAlpha(out.pixel(22, 40)), 120);
    EXPECT_EQ(qBlue(out.pixel(23, 41)), 255);
    EXPECT_EQ(qAlpha(out.pixel(24, 40)), 60);
    EXPECT_EQ(qAlpha(out.pixel(26, 40)), 0);  // byte 1: below one level
    EXPECT_EQ(qAlpha(out.pixel(19, 40)), 0);  // left of the region
    EXPECT_EQ(qAlpha(out.pixel(22, 39)), 0);  // above it

    VQPaletteRegionDraw palette(mask, {QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)});
    out = paint_alone(palette, 60, 60);
    EXPECT_EQ(out.pixel(10, 20), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(11, 20)), 0);
    EXPECT_EQ(out.pixel(13, 20), qRgba(0, 255, 0, 255));
    EXPECT_EQ(out.pixel(10, 21), qRgba(255, 255, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(11, 21)), 0);

    // The drawable keeps no reference to the mask; a new region replaces
    // the old; a region without pixels draws nothing.
    palette.set_palette_region(VCharCompressedArray(VRect::image_rect(50, 40)), QColor(255, 0, 0), 255);
    EXPECT_TRUE(palette.pixmap.isNull());
    out = paint_alone(palette, 60, 60);
    EXPECT_EQ(qAlpha(out.pixel(10, 20)), 0);
}
