#include "ImagingCore/SwatchModel.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using imagingtest::append_i32;
using imagingtest::draw_picture;

void fill_colour(ZGeneralPixelMap* map, int b, int g, int r)
{
    for (int y = 0; y < map->inq_height(); ++y)
        for (int x = 0; x < map->inq_width(); ++x) {
            if (map->inq_pixelformat() == zpf_bgra16) {
                std::uint16_t* p = map->inq_row_as<std::uint16_t>(y) + 4 * x;
                p[0] = static_cast<std::uint16_t>(b);
                p[1] = static_cast<std::uint16_t>(g);
                p[2] = static_cast<std::uint16_t>(r);
                p[3] = 65535;
            } else {
                unsigned char* p = map->inq_row(y) + 4 * x;
                p[0] = static_cast<unsigned char>(b);
                p[1] = static_cast<unsigned char>(g);
                p[2] = static_cast<unsigned char>(r);
                p[3] = 255;
            }
        }
}

void expect_all_swatches(const ZShortVectorN& s, int b, int g, int r)
{
    for (int i = 0; i < s.inq_size() / 3; ++i) {
        ASSERT_EQ(s[3 * i], b) << i;
        ASSERT_EQ(s[3 * i + 1], g) << i;
        ASSERT_EQ(s[3 * i + 2], r) << i;
    }
}

TEST(SwatchModel, SwatchCounts)
{
    const SwatchModel model;
    EXPECT_EQ(model.inq_no_models(), 0);
    EXPECT_EQ(model.inq_n_modes(0), 0);
    EXPECT_TRUE(model.inq_slider_names().isEmpty());
    ZGeneralPixelMap picture(40, 30, zpf_bgra8);
    draw_picture(&picture, 3);
    struct Case
    {
        int asked, got;
    } cases[] = {{0, 128}, {-4, 128}, {1, 1}, {10, 10}, {2048, 2048}, {5000, 2048}};
    for (const Case& c : cases) {
        ZShortVectorN out;
        model.extract_swatches(&picture, nullptr, out, 0.5, c.asked);
        EXPECT_EQ(out.inq_size(), 3 * c.got) << c.asked;
        for (int i = 0; i < out.inq_size(); ++i)
            ASSERT_TRUE(out[i] >= 0 && out[i] <= 255);
    }
}

TEST(SwatchModel, UniformPicturesGiveEqualSwatches)
{
    const SwatchModel model;
    for (const bool wide : {false, true})
        for (const int side : {1, 7, 300}) {
            SCOPED_TRACE(std::to_string(side) + (wide ? " wide" : ""));
            ZGeneralPixelMap picture(side, side / 2 + 1, wide ? zpf_bgra16 : zpf_bgra8);
            // 16-bit levels are divided by 257: 40 x 257 + 256 is still 40.
            if (wide)
                fill_colour(&picture, 40 * 257 + 256, 90 * 257, 250 * 257 + 3);
            else
                fill_colour(&picture, 40, 90, 250);
            ZShortVectorN out;
            model.extract_swatches(&picture, nullptr, out, 0.5, 0);
            ASSERT_EQ(out.inq_size(), 3 * 128);
            expect_all_swatches(out, 40, 90, 250);
        }
}

TEST(SwatchModel, MaskedSamplingKeepsToTheMask)
{
    const SwatchModel model;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bit" : "8 bit");
        const int full = wide ? 65535 : 255;
        ZGeneralPixelMap picture(60, 40, wide ? zpf_bgra16 : zpf_bgra8);
        draw_picture(&picture, 8);
        ZGeneralPixelMap mask(60, 40, wide ? zpf_y16 : zpf_y8);
        mask.fill(0);

        // A mask that covers nothing, even at the halved thresholds: zeros.
        ZShortVectorN out;
        model.extract_swatches(&picture, &mask, out, 0.5, 50);
        ASSERT_EQ(out.inq_size(), 150);
        expect_all_swatches(out, 0, 0, 0);

        // A mask over a single-coloured square gives that colour only.
        ZGeneralPixelMap square(&picture, ZIntRect(ZIntVector2(20, 10), 12, 9));
        fill_colour(&square, wide ? 70 * 257 : 70, wide ? 20 * 257 : 20, wide ? 200 * 257 : 200);
        ZGeneralPixelMap mask_square(&mask, ZIntRect(ZIntVector2(20, 10), 12, 9));
        mask_square.fill(full);
        model.extract_swatches(&picture, &mask, out, 0.5, 50);
        expect_all_swatches(out, 70, 20, 200);

        // A weak mask below the threshold is found by halving it.
        mask_square.fill(full / 5);
        model.extract_swatches(&picture, &mask, out, 0.5, 9);
        ASSERT_EQ(out.inq_size(), 27);
        expect_all_swatches(out, 70, 20, 200);

        // A single pixel fills every record.
        mask.fill(0);
        ZGeneralPixelMap(&mask, ZIntRect(ZIntVector2(3, 3), 1, 1)).fill(full);
        model.extract_swatches(&picture, &mask, out, 0.5, 20);
        const int div = wide ? 257 : 1;
        auto level = [&](int h) {
            return wide ? picture.inq_row_as<std::uint16_t>(3)[12 + h] / div : picture.inq_row(3)[12 + h];
        };
        expect_all_swatches(out, level(0), level(1), level(2));
    }
}

// The first six records are the pixels of least and most blue, green and
// red inside the mask, found here by OpenCV's minMaxLoc on channels whose
// levels never repeat.
TEST(SwatchModel, ExtremesComeFirst)
{
    const int w = 12, h = 12;
    std::mt19937 rng(5);
    cv::Mat planes[3];
    for (int c = 0; c < 3; ++c) {
        std::vector<int> levels(w * h);
        std::iota(levels.begin(), levels.end(), 50 + 20 * c);
        std::shuffle(levels.begin(), levels.end(), rng);
        planes[c] = cv::Mat(h, w, CV_8U);
        for (int i = 0; i < w * h; ++i)
            planes[c].at<unsigned char>(i / w, i % w) = static_cast<unsigned char>(levels[static_cast<size_t>(i)]);
    }
    cv::Mat mask_mat(h, w, CV_8U);
    for (int i = 0; i < w * h; ++i)
        mask_mat.at<unsigned char>(i / w, i % w) = static_cast<unsigned char>(rng() % 2 ? 255 : 0);

    ZGeneralPixelMap picture(w, h, zpf_bgra8), mask(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                picture.inq_row(y)[4 * x + c] = planes[c].at<unsigned char>(y, x);
            picture.inq_row(y)[4 * x + 3] = 255;
            mask.inq_row(y)[x] = mask_mat.at<unsigned char>(y, x);
        }
    const SwatchModel model;
    ZShortVectorN out;
    model.extract_swatches(&picture, &mask, out, 0.5, 30);
    for (int c = 0; c < 3; ++c) {
        cv::Point lo, hi;
        cv::minMaxLoc(planes[c], nullptr, nullptr, &lo, &hi, mask_mat);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[3 * c + k], planes[k].at<unsigned char>(lo)) << "least of channel " << c;
            EXPECT_EQ(out[3 * (c + 3) + k], planes[k].at<unsigned char>(hi)) << "most of channel " << c;
        }
    }
    // Every record is a pixel under the mask.
    for (int s = 0; s < 30; ++s) {
        bool found = false;
        for (int y = 0; y < h && !found; ++y)
            for (int x = 0; x < w && !found; ++x)
                found = mask_mat.at<unsigned char>(y, x) &&
                        out[3 * s] == planes[0].at<unsigned char>(y, x) &&
                        out[3 * s + 1] == planes[1].at<unsigned char>(y, x) &&
                        out[3 * s + 2] == planes[2].at<unsigned char>(y, x);
        EXPECT_TRUE(found) << "record " << s;
    }
}

TEST(SwatchModel, UnreadablePicturesGiveZeroSwatches)
{
    const SwatchModel model;
    ZGeneralPixelMap grey(10, 10, zpf_y8), empty, picture(10, 10, zpf_bgra8), small_mask(4, 4, zpf_y8);
    grey.fill(100);
    draw_picture(&picture, 2);
    const ZGeneralPixelMap* pictures[] = {nullptr, &grey, &empty};
    for (const ZGeneralPixelMap* p : pictures) {
        ZShortVectorN out;
        model.extract_swatches(p, nullptr, out, 0.5, 12);
        ASSERT_EQ(out.inq_size(), 36);
        expect_all_swatches(out, 0, 0, 0);
    }
    ZShortVectorN out;
    model.extract_swatches(&picture, &small_mask, out, 0.5, 12);
    expect_all_swatches(out, 0, 0, 0);
}

TEST(SwatchModel, AlignmentAgainstTheOptimalAssignment)
{
    std::mt19937 rng(13);
    for (const int n : {1, 6, 25, 128}) {
        SCOPED_TRACE(n);
        ZShortVectorN reference(3 * n);
        for (int i = 0; i < 3 * n; ++i)
            reference[i] = static_cast<short>(rng() % 256);

        // Against itself: cost 0, the order kept.
        ZShortVectorN same(reference);
        EXPECT_EQ(SwatchModel::align(same, reference, 3, 3), 0u);
        EXPECT_EQ(same, reference);

        // Noisy, shuffled copies come back near their references.
        ZShortVectorN candidates(3 * n);
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        for (int s = 0; s < n; ++s)
            for (int h = 0; h < 3; ++h)
                candidates[3 * s + h] = static_cast<short>(
                    std::clamp(reference[3 * order[static_cast<size_t>(s)] + h] + static_cast<int>(rng() % 31) - 15, 0, 255));
        ZShortVectorN aligned(candidates);
        const unsigned long long total = SwatchModel::align(aligned, reference, 3, 3);

        std::vector<short> a(aligned.inq_data(), aligned.inq_data() + 3 * n),
            b(candidates.inq_data(), candidates.inq_data() + 3 * n);
        std::vector<std::vector<short>> sa, sb;
        for (int s = 0; s < n; ++s) {
            sa.emplace_back(a.begin() + 3 * s, a.begin() + 3 * s + 3);
            sb.emplace_back(b.begin() + 3 * s, b.begin() + 3 * s + 3);
        }
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        EXPECT_EQ(sa, sb) << "the swatches are only reordered";

        std::vector<unsigned char> in;
        append_i32(&in, n);
        const auto* rb = reinterpret_cast<const unsigned char*>(reference.inq_data());
        in.insert(in.end(), rb, rb + 6 * n);
        const auto* ab = reinterpret_cast<const unsigned char*>(aligned.inq_data());
        in.insert(in.end(), ab, ab + 6 * n);
        std::string error;
        const std::vector<unsigned char> ref =
            imagingtest::run_reference("tests/ImagingCore/swatch_assignment_reference.py", in, &error);
        if (ref.empty())
            GTEST_SKIP() << error;
        ASSERT_EQ(ref.size(), 24u);
        long long cost, optimum, best_gain;
        std::memcpy(&cost, ref.data(), 8);
        std::memcpy(&optimum, ref.data() + 8, 8);
        std::memcpy(&best_gain, ref.data() + 16, 8);
        EXPECT_EQ(static_cast<long long>(total), cost) << "the answered total is the cost of the order";
        EXPECT_GE(cost, optimum);
        // The swap search stops where no exchange of two swatches helps.
        EXPECT_LE(best_gain, 0);
        if (n <= 6)
            EXPECT_EQ(cost, optimum);
    }
}

TEST(SwatchModel, AlignmentWithTooShortAReferenceKeepsTheOrder)
{
    ZShortVectorN swatches(12), reference(6);
    for (int i = 0; i < 12; ++i)
        swatches[i] = static_cast<short>(200 - 10 * i);
    reference.fill(0);
    const ZShortVectorN before(swatches);
    EXPECT_EQ(SwatchModel::align(swatches, reference, 3, 3), 0u);
    EXPECT_EQ(swatches, before);
    EXPECT_EQ(SwatchModel::align(swatches, reference, 0, 3), 0u);
    EXPECT_EQ(swatches, before);
}

}  // namespace
