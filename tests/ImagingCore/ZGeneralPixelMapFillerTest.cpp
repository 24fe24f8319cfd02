#include "ImagingCore/ZGeneralPixelMapFiller.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>

namespace {

// A map's bytes as a cv::Mat (copied).
cv::Mat to_mat(const ZGeneralPixelMap& map)
{
    cv::Mat m(map.inq_height(), map.inq_width(), CV_8UC1);
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(m.ptr(y), map.inq_row(y), static_cast<size_t>(m.cols));
    return m;
}

void from_mat(const cv::Mat& m, ZGeneralPixelMap* map)
{
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(map->inq_row(y), m.ptr(y), static_cast<size_t>(m.cols));
}

// Random blobs: smoothed noise, thresholded into values 0 and 128.
cv::Mat blob_mask(int w, int h, unsigned seed, double blur)
{
    cv::Mat noise(h, w, CV_32F);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), blur);
    cv::Scalar mean = cv::mean(noise);
    cv::Mat out;
    cv::compare(noise, mean[0], out, cv::CMP_GT);
    return out / 255 * 128;
}

int count_value(const cv::Mat& m, int v)
{
    return cv::countNonZero(m == v);
}

TEST(ZGeneralPixelMapFiller, FillEqualsOpenCvFloodFillOnRandomBlobs)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const cv::Mat blobs = blob_mask(97, 71, seed, 2.0 + seed);
        ZGeneralPixelMap map(blobs.cols, blobs.rows, zpf_y8);
        from_mat(blobs, &map);
        std::mt19937 rng(seed);
        int sx, sy;
        do {
            sx = static_cast<int>(rng() % 97);
            sy = static_cast<int>(rng() % 71);
        } while (blobs.at<unsigned char>(sy, sx) != 128);
        ZGeneralPixelMapFiller::fill(&map, sx, sy, 255, 128);
        cv::Mat expected = blobs.clone();
        const int area = cv::floodFill(expected, cv::Point(sx, sy), 255, nullptr, 0, 0, 4);
        const cv::Mat got = to_mat(map);
        EXPECT_EQ(cv::countNonZero(got != expected), 0) << "seed " << seed;
        EXPECT_EQ(count_value(got, 255), area) << "seed " << seed;
        EXPECT_GT(area, 1) << "seed " << seed;
    }
}

TEST(ZGeneralPixelMapFiller, GuidedFillEqualsOpenCvFloodFillThroughItsPassMask)
{
    struct Case { unsigned seed; unsigned char threshold, value; int step; };
    const Case cases[] = {{1, 128, 255, 1}, {2, 200, 255, 1}, {3, 100, 129, 1}, {4, 128, 255, 2},
                          {5, 160, 200, 3}, {6, 128, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " step " << c.step);
        const int w = 120, h = 90;
        const cv::Mat target_m = blob_mask(w, h, c.seed, 3.0);  // 0 and 128
        cv::Mat guide_m(h, w, CV_8U);
        cv::RNG rng(c.seed + 50);
        rng.fill(guide_m, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(guide_m, guide_m, cv::Size(0, 0), 4.0);
        cv::normalize(guide_m, guide_m, 0, 255, cv::NORM_MINMAX);
        ZGeneralPixelMap target(w, h, zpf_y8), guide(w, h, zpf_y8);
        from_mat(target_m, &target);
        from_mat(guide_m, &guide);

        // The pass mask (T < d and G < c) on the grid of the step through the seed.
        cv::Mat pass = (target_m < c.value) & (guide_m < c.threshold);
        std::mt19937 pick(c.seed);
        int sx, sy;
        do {
            sx = static_cast<int>(pick() % w);
            sy = static_cast<int>(pick() % h);
        } while (!pass.at<unsigned char>(sy, sx));
        const int gw = (w - 1 - sx % c.step) / c.step + 1, gh = (h - 1 - sy % c.step) / c.step + 1;
        cv::Mat grid(gh, gw, CV_8U);
        for (int j = 0; j < gh; ++j)
            for (int i = 0; i < gw; ++i)
                grid.at<unsigned char>(j, i) = pass.at<unsigned char>(sy % c.step + j * c.step, sx % c.step + i * c.step) ? 1 : 0;
        const int area = cv::floodFill(grid, cv::Point(sx / c.step, sy / c.step), 2, nullptr, 0, 0, 4);
        cv::Mat expected = target_m.clone();
        for (int j = 0; j < gh; ++j)
            for (int i = 0; i < gw; ++i)
                if (grid.at<unsigned char>(j, i) == 2)
                    expected.at<unsigned char>(sy % c.step + j * c.step, sx % c.step + i * c.step) = c.value;

        const int count = ZGeneralPixelMapFiller::guided_fill(&target, &guide, sx, sy, c.threshold, c.value, c.step);
        EXPECT_EQ(count, area);
        EXPECT_EQ(cv::countNonZero(to_mat(target) != expected), 0);
        EXPECT_GT(area, 1);
        // Filled pixels no longer pass: a second fill counts nothing.
        EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&target, &guide, sx, sy, c.threshold, c.value, c.step), 0);
        EXPECT_EQ(cv::countNonZero(to_mat(target) != expected), 0);
    }
}

TEST(ZGeneralPixelMapFiller, SeedOutsideTheMapMovesToTheNearestBorderPixel)
{
    ZGeneralPixelMap map(20, 10, zpf_y8);
    map.clear();
    for (int y = 0; y < 10; ++y)
        map.inq_row(y)[10] = 9;  // a wall between a left and a right half
    ZGeneralPixelMapFiller::fill(&map, 500, -40, 255, 0);  // nearest pixel (19, 0): the right half
    const cv::Mat m = to_mat(map);
    EXPECT_EQ(count_value(m(cv::Rect(11, 0, 9, 10)), 255), 90);
    EXPECT_EQ(count_value(m(cv::Rect(0, 0, 10, 10)), 0), 100);
    ZGeneralPixelMapFiller::fill(&map, -3, 40, 255, 0);  // (0, 9): the left half
    EXPECT_EQ(count_value(to_mat(map), 255), 190);
}

TEST(ZGeneralPixelMapFiller, RegionsTouchingAtACornerAreNotJoined)
{
    ZGeneralPixelMap map(4, 4, zpf_y8);
    map.clear();
    // Two 2 x 2 squares of 128 meeting at one corner.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            map.inq_row(y)[x] = 128;
            map.inq_row(y + 2)[x + 2] = 128;
        }
    ZGeneralPixelMap guide(4, 4, zpf_y8);
    guide.clear();
    ZGeneralPixelMap copy(map);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (copy.inq_row(y)[x] == 0)
                copy.inq_row(y)[x] = 255;  // at the fill value: does not pass
    ZGeneralPixelMapFiller::fill(&map, 0, 0, 255, 128);
    EXPECT_EQ(count_value(to_mat(map), 255), 4);
    EXPECT_EQ(map.inq_row(2)[2], 128);
    // The guided fill passes target 128 < 200 with guide 0 < 1.
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&copy, &guide, 3, 3, 1, 200, 1), 4);
    EXPECT_EQ(copy.inq_row(0)[0], 128);
}

TEST(ZGeneralPixelMapFiller, WideMapsAreAddressedPastSixteenBits)
{
    // 40000 columns: a 16-bit seed coordinate would wrap and address the wrong place.
    const int w = 40000, h = 3;
    ZGeneralPixelMap map(w, h, zpf_y8);
    map.clear();
    for (int y = 0; y < h; ++y)
        map.inq_row(y)[35000] = 7;  // a wall at x = 35000
    ZGeneralPixelMapFiller::fill(&map, 39000, 1, 255, 0);
    const cv::Mat m = to_mat(map);
    EXPECT_EQ(count_value(m, 255), (w - 35001) * h);
    EXPECT_EQ(count_value(m(cv::Rect(0, 0, 35000, h)), 0), 35000 * h);

    ZGeneralPixelMap target(w, h, zpf_y8), guide(w, h, zpf_y8);
    target.clear();
    guide.clear();
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&target, &guide, 36000, 2, 1, 255, 1), w * h);
}

TEST(ZGeneralPixelMapFiller, AnOutlineNeedingMoreSeedsThanTheQueueHoldsIsFilledInPart)
{
    // Row 0 open, row 1 open at every second column, row 2 closed: one run
    // of row 0 queues one seed per tooth, 15000 of them, more than 9998.
    const int w = 30000;
    ZGeneralPixelMap map(w, 3, zpf_y8);
    map.clear();
    for (int x = 0; x < w; ++x) {
        map.inq_row(1)[x] = x % 2 ? 1 : 0;
        map.inq_row(2)[x] = 1;
    }
    ZGeneralPixelMapFiller::fill(&map, 0, 0, 255, 0);
    const cv::Mat m = to_mat(map);
    EXPECT_EQ(count_value(m.row(0), 255), w);
    const int teeth = count_value(m.row(1), 255);
    EXPECT_EQ(teeth, ZGeneralPixelMapFiller::queue_size - 2);
    EXPECT_LT(teeth, w / 2);
}

TEST(ZGeneralPixelMapFiller, AFullQueueKeepsTheSeedsOfBothNeighbourRowsInColumnOrder)
{
    // Row 1 open, rows 0 and 2 open at every second column (teeth), rows
    // beyond none: the run of row 1 meets its seeds column by column, the
    // tooth above before the one below, so a queue that holds 9998 takes the
    // first 4999 teeth of each row, not all of one row's.
    const int w = 30000;
    ZGeneralPixelMap map(w, 3, zpf_y8);
    map.clear();
    for (int x = 0; x < w; ++x) {
        map.inq_row(0)[x] = x % 2 ? 1 : 0;
        map.inq_row(2)[x] = x % 2 ? 1 : 0;
    }
    ZGeneralPixelMapFiller::fill(&map, 5, 1, 255, 0);
    const cv::Mat m = to_mat(map);
    EXPECT_EQ(count_value(m.row(1), 255), w);
    const int half = (ZGeneralPixelMapFiller::queue_size - 2) / 2;
    EXPECT_EQ(count_value(m.row(0), 255), half);
    EXPECT_EQ(count_value(m.row(2), 255), half);
    // The teeth taken are the leftmost ones.
    EXPECT_EQ(m.at<unsigned char>(0, 2 * (half - 1)), 255);
    EXPECT_EQ(m.at<unsigned char>(2, 2 * (half - 1)), 255);
    EXPECT_EQ(m.at<unsigned char>(0, 2 * half), 0);
    EXPECT_EQ(m.at<unsigned char>(2, 2 * half), 0);
}

TEST(ZGeneralPixelMapFiller, SeedThatDoesNotQualifyLooksOneStepRight)
{
    ZGeneralPixelMap map(6, 1, zpf_y8);
    const unsigned char row[6] = {0, 9, 0, 0, 9, 0};
    std::memcpy(map.inq_row(0), row, 6);
    ZGeneralPixelMapFiller::fill(&map, 1, 0, 255, 0);  // (1, 0) holds 9: the run at (2, 0) is filled
    const unsigned char want[6] = {0, 9, 255, 255, 9, 0};
    EXPECT_EQ(std::memcmp(map.inq_row(0), want, 6), 0);

    ZGeneralPixelMap target(7, 1, zpf_y8), guide(7, 1, zpf_y8);
    target.clear();
    guide.clear();
    target.inq_row(0)[2] = 255;  // the seed does not pass; two steps right does
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&target, &guide, 2, 0, 1, 255, 2), 2);  // (4, 0) and (6, 0)
    EXPECT_EQ(target.inq_row(0)[4], 255);
    EXPECT_EQ(target.inq_row(0)[0], 0);
}

TEST(ZGeneralPixelMapFiller, BadInputLeavesMapsUntouched)
{
    ZGeneralPixelMap map(8, 8, zpf_y8);
    map.clear();
    ZGeneralPixelMapFiller::fill(&map, 3, 3, 0, 0);  // nothing to replace: returns at once
    EXPECT_EQ(cv::countNonZero(to_mat(map)), 0);

    ZGeneralPixelMap wide(8, 8, zpf_y16), colour(8, 8, zpf_bgra8), guide(8, 8, zpf_y8), small(4, 4, zpf_y8);
    wide.clear();
    colour.clear();
    guide.clear();
    small.clear();
    ZGeneralPixelMapFiller::fill(&wide, 0, 0, 255, 0);
    ZGeneralPixelMapFiller::fill(&colour, 0, 0, 255, 0);
    ZGeneralPixelMapFiller::fill(nullptr, 0, 0, 255, 0);
    for (int y = 0; y < 8; ++y)
        for (int i = 0; i < 8 * 4; ++i) {
            ASSERT_EQ(colour.inq_row(y)[i], 0);
            if (i < 16) {
                ASSERT_EQ(wide.inq_row(y)[i], 0);
            }
        }
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&wide, &guide, 0, 0, 1, 255, 1), 0);
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&map, &small, 0, 0, 1, 255, 1), 0);
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&map, nullptr, 0, 0, 1, 255, 1), 0);
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&map, &guide, 0, 0, 1, 255, 0), 0);
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&map, &guide, 8, 0, 1, 255, 1), 0);
    EXPECT_EQ(ZGeneralPixelMapFiller::guided_fill(&map, &guide, 0, -1, 1, 255, 1), 0);
    EXPECT_EQ(cv::countNonZero(to_mat(map)), 0);
}

}  // namespace
