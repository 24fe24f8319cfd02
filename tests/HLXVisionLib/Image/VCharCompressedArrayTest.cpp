// Region-cropped masks: the position rule at the borders, growing, merging,
// subtracting, cutting out and compressing, both stored forms and their
// refusals; merges checked against OpenCV's saturated sums of the full maps.
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VCompressedArray.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_mask_streams.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VCompressedArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::Messages;

namespace {

VRect box(double x0, double y0, double w, double h)
{
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), w, h, 0);
    return r;
}

QByteArray stream_record(const VCharCompressedArray& m)
{
    ZData out;
    {
        ZWMemory stream(&out);
        m.write_to_stream(stream);
    }
    return QByteArray(reinterpret_cast<const char*>(out.inq_data()), out.inq_nbytes());
}

bool read_stream_record(const QByteArray& bytes, VCharCompressedArray* m)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory stream(data);
    return m->read_from_stream(stream);
}

void append_le(QByteArray* b, double v)
{
    char c[8];
    std::memcpy(c, &v, 8);
    b->append(c, 8);
}

void append_le(QByteArray* b, int v)
{
    for (int k = 0; k < 4; ++k)
        b->append(static_cast<char>((static_cast<unsigned int>(v) >> (8 * k)) & 0xff));
}

QByteArray rect_file_record(double cx, double cy, double w, double h, double a)
{
    QByteArray b;
    for (double v : {cx, cy, w, h, a})
        append_le(&b, v);
    return b;
}

// A seeded mask of w x h in an image of W x H, its ROI at (x0, y0).
VCharCompressedArray random_mask(unsigned int W, unsigned int H, int x0, int y0, int w, int h, unsigned int seed)
{
    std::mt19937 rng(seed);
    VImage crop(h, w, 1);
    for (unsigned int i = 0; i < crop.inq_no_elements(); ++i)
        crop.set(i, static_cast<unsigned char>(rng() % 256));
    Messages quiet;
    return VCharCompressedArray(crop, box(x0, y0, w, h), VRect(W, H));
}

cv::Mat full_map(const VCharCompressedArray& m)
{
    return m.reconstruct_image().to_cv_mat_uchar(false);
}

TEST(VCharCompressedArrayTest, ImageAndArrayConstructorsChooseTheirRois)
{
    VImage image(10, 12, 1);
    image.set(3, 4, 9);
    image.set(5, 7, 9);
    const VCharCompressedArray from_image(image);
    // Nonzero box columns 4..7, rows 3..5; grown by 1 and made even.
    EXPECT_EQ(from_image.inq_original_bounding_box(), VRect(12, 10));
    EXPECT_EQ(from_image.inq_roi_bounding_box(), VRect(VPoint2D(6, 4), 6, 4, 0));
    EXPECT_EQ(from_image.reconstruct_image(), image);

    VArray array(10, 12);
    *array.inq_data_ptr(3, 4) = 9.0;
    *array.inq_data_ptr(5, 7) = 9.4;
    const VCharCompressedArray from_array(array);
    EXPECT_EQ(from_array.inq_roi_bounding_box(), VRect(VPoint2D(4, 3), VPoint2D(7, 5)));
    EXPECT_EQ(from_array.inq(3, 4, 0), 9);

    // At the image border the margin is cut to the image.
    VImage corner(6, 6, 1);
    corner.set(0, 0, 1);
    corner.set(1, 1, 1);
    const VCharCompressedArray at_corner(corner);
    EXPECT_GE(at_corner.inq_roi_bounding_box().inq_min_x(), 0.0);
    EXPECT_GE(at_corner.inq_roi_bounding_box().inq_min_y(), 0.0);
    EXPECT_EQ(at_corner.reconstruct_image(), corner);

    const VCharCompressedArray none(VImage(5, 5, 1));
    EXPECT_EQ(none.inq_roi_bounding_box().width * none.inq_roi_bounding_box().height, 0.0);
    EXPECT_TRUE(none.inq_image_roi().inq_is_empty());
}

TEST(VCharCompressedArrayTest, PositionsTruncateTowardZeroAtEachBorder)
{
    Messages quiet;
    // An ROI starting half a pixel in: rows and columns 0 and 1 both fall on
    // crop index 0 (the differences -0.5 and 0.5 truncate to 0).
    const VCharCompressedArray m(image_of(2, 3, 1, {1, 2, 3, 4, 5, 6}), box(0.5, 0.5, 3, 2), VRect(4, 3));
    EXPECT_EQ(m.inq(0, 0, 0), 1);
    EXPECT_EQ(m.inq(1, 1, 0), 1);
    EXPECT_EQ(m.inq(0, 2, 0), 2);
    EXPECT_EQ(m.inq(2, 3, 0), 6);
    EXPECT_EQ(m.inq(3, 3, 0), 0);
    EXPECT_EQ(m.inq(2, 4, 0), 0);
    EXPECT_EQ(m.inq(1, 1, 1), 0);  // beyond the layers

    // A mask covering the whole image reads every border pixel, and the
    // pixel just outside reads 0.
    const VImage pic = visiontest::pattern_image(5, 7, 1);
    const VCharCompressedArray whole(pic, VRect(7, 5));
    for (unsigned int r = 0; r < 5; ++r)
        for (unsigned int c = 0; c < 7; ++c)
            ASSERT_EQ(whole.inq(r, c, 0), pic.inq(r, c));
    EXPECT_EQ(whole.inq(5, 0, 0), 0);
    EXPECT_EQ(whole.inq(0, 7, 0), 0);
}

// A left edge off the 2^-20 grid: the position rule's differences c - x0
// round, so neighbouring columns need not step by one local column. Every
// reader follows the rule column by column. The local columns (-1: none)
// are numpy's float64 np.trunc(np.float64(c) - x0) for c = 0..3 over a
// crop of 2 columns:
//   x0 = 2^-53 - 1  (-0.9999999999999999):  [0, -1, -1, -1]
//   x0 = 1/3        ( 0.33333333333333326): [0, 0, 1, -1]
TEST(VCharCompressedArrayTest, EdgesOffTheGridReadByThePositionRuleEverywhere)
{
    struct Case {
        double centre_x;
        int local[4];
    };
    const Case cases[] = {{std::ldexp(1.0, -53), {0, -1, -1, -1}}, {1.0 / 3.0 + 1.0, {0, 0, 1, -1}}};
    Messages quiet;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.centre_x);
        // Two columns of one row at rows 1 of a 4 x 3 map.
        const VCharCompressedArray m(image_of(1, 2, 1, {7, 9}), VRect(VPoint2D(k.centre_x, 1.5), 2, 1, 0),
                                     VRect(4, 3));
        const VImage image = m.reconstruct_image();
        const VArray array = m.reconstruct_array();
        ASSERT_EQ(image.inq_no_cols(), 4u);
        ASSERT_EQ(array.inq_no_cols(), 4u);
        const unsigned char crop[2] = {7, 9};
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int c = 0; c < 4; ++c) {
                const int want = r == 1 && k.local[c] >= 0 ? crop[k.local[c]] : 0;
                EXPECT_EQ(m.inq(r, c, 0), want) << r << "," << c;
                EXPECT_EQ(image.inq(r, c, 0), want) << r << "," << c;
                EXPECT_EQ(*array.inq_data_ptr(r, c, 0), want) << r << "," << c;
            }
        // Growing the box to the whole map copies what each position reads.
        VCharCompressedArray grown = m;
        grown.update_bbox_union(VRect(4, 3));
        for (unsigned int c = 0; c < 4; ++c)
            EXPECT_EQ(grown.inq(1, c, 0), m.inq(1, c, 0)) << c;
        // Subtracting a mask of the same box writes back per position: with
        // nothing to take away the crop stays as it was.
        VCharCompressedArray same = m;
        VCharCompressedArray none(image_of(1, 2, 1, {0, 0}), m.inq_roi_bounding_box(), VRect(4, 3));
        same -= none;
        EXPECT_TRUE(same == m);
    }
}

TEST(VCharCompressedArrayTest, SetWritesOnlyInsideAndWarnsWhenAsked)
{
    VCharCompressedArray m(image_of(2, 2, 1, {0, 0, 0, 0}), box(2, 2, 2, 2), VRect(6, 6));
    {
        Messages messages;
        m.set(2, 3, 7, true);
        m.set(0, 0, 7, false);
        EXPECT_EQ(messages.count(), 0u);
        m.set(5, 5, 7, true);
        EXPECT_TRUE(messages.has("VCharCompressedArray::set: Point outside of image\n"));
    }
    EXPECT_EQ(bytes_of(m.inq_image_roi()), (std::vector<int>{0, 7, 0, 0}));
    EXPECT_EQ(m.inq_roi_bounding_box(), box(2, 2, 2, 2));
}

TEST(VCharCompressedArrayTest, GrowingKeepsPixelsAndStaysInTheOriginal)
{
    VCharCompressedArray m{VRect(20, 10)};
    m.update_bbox_union(box(3, 2, 4, 4));
    EXPECT_EQ(m.inq_roi_bounding_box(), box(3, 2, 4, 4));
    EXPECT_EQ(m.inq_image_roi().inq_no_layers(), 1u);
    EXPECT_EQ(m.inq_image_roi().inq_max_val(), 0);
    m.set(3, 4, 200, true);
    const VImage before = m.inq_image_roi();
    m.update_bbox_union(box(4, 3, 2, 2));  // inside: nothing changes
    EXPECT_EQ(m.inq_image_roi(), before);
    m.update_bbox_union(box(16, 6, 8, 8));  // reaches past the right and bottom
    EXPECT_EQ(m.inq_roi_bounding_box(), box(3, 2, 17, 8));
    EXPECT_EQ(m.inq(3, 4, 0), 200);
    EXPECT_EQ(m.reconstruct_image().inq_sum_all(), 200u);
}

TEST(VCharCompressedArrayTest, CompressKeepsMasksOfOneRowOrColumn)
{
    struct Case {
        std::vector<std::pair<int, int>> pixels;  // (row, column) set to 255
        VRect expected;
    };
    const std::vector<Case> cases = {
        {{{4, 2}, {4, 5}}, box(4, 5, 4, 1)},   // one row
        {{{3, 3}, {6, 3}}, box(5, 4, 1, 4)},   // one column
        {{{3, 4}}, box(6, 4, 1, 1)},           // one pixel
        {{{1, 1}, {5, 6}}, box(3, 2, 6, 5)},   // a block
    };
    for (const Case& c : cases) {
        VCharCompressedArray m{VRect(20, 20)};
        m.update_bbox_union(box(2, 1, 10, 10));
        for (const auto& p : c.pixels)
            m.set(p.first + 1, p.second + 2, 255, true);
        const VImage full = m.reconstruct_image();
        m.compress();
        EXPECT_EQ(m.inq_roi_bounding_box(), c.expected);
        EXPECT_EQ(m.inq_image_roi().inq_no_elements(), static_cast<unsigned int>(c.expected.width * c.expected.height));
        EXPECT_EQ(m.reconstruct_image(), full);
    }
    VCharCompressedArray zero{VRect(20, 20)};
    zero.update_bbox_union(box(4, 6, 4, 4));
    zero.compress();
    EXPECT_EQ(zero.inq_roi_bounding_box().inq_corner1(), VPoint2D(4, 6));
    EXPECT_EQ(zero.inq_roi_bounding_box().width, 0.0);
    EXPECT_TRUE(zero.inq_image_roi().inq_is_empty());
}

TEST(VCharCompressedArrayTest, AddAndSubtractMatchOpenCvOnTheFullMaps)
{
    const unsigned int W = 64, H = 48;
    for (unsigned int seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % n); };
        const VCharCompressedArray a = random_mask(W, H, pick(30), pick(20), 1 + pick(34), 1 + pick(28), seed);
        const VCharCompressedArray b = random_mask(W, H, pick(30), pick(20), 1 + pick(34), 1 + pick(28), seed + 50);
        cv::Mat sum, diff;
        cv::add(full_map(a), full_map(b), sum);
        cv::subtract(full_map(a), full_map(b), diff);

        VCharCompressedArray s = a;
        s += b;
        EXPECT_EQ(cv::norm(full_map(s), sum, cv::NORM_INF), 0.0) << seed;
        EXPECT_EQ(s.inq_roi_bounding_box(), VCharCompressedArray::aligned_union(a.inq_roi_bounding_box(),
                                                                                b.inq_roi_bounding_box()));
        VCharCompressedArray d = a;
        d -= b;
        EXPECT_EQ(d.inq_roi_bounding_box(), a.inq_roi_bounding_box());
        EXPECT_EQ(cv::norm(full_map(d), diff, cv::NORM_INF), 0.0) << seed;
    }
    // 200 + 100 saturates; 100 - 200 stops at 0.
    VCharCompressedArray x(image_of(1, 1, 1, {200}), box(1, 1, 1, 1), VRect(4, 4));
    const VCharCompressedArray y(image_of(1, 1, 1, {100}), box(1, 1, 1, 1), VRect(4, 4));
    x += y;
    EXPECT_EQ(x.inq(1, 1, 0), 255);
    VCharCompressedArray z(image_of(1, 1, 1, {100}), box(1, 1, 1, 1), VRect(4, 4));
    z -= VCharCompressedArray(image_of(1, 1, 1, {200}), box(1, 1, 1, 1), VRect(4, 4));
    EXPECT_EQ(z.inq(1, 1, 0), 0);
    // Masks that do not overlap leave the subtrahend's owner alone.
    VCharCompressedArray far(image_of(1, 1, 1, {50}), box(0, 0, 1, 1), VRect(4, 4));
    far -= y;
    EXPECT_EQ(far.inq(0, 0, 0), 50);
}

// Sums of masks of one and three layers, into a fresh crop and into a crop
// that already covers the other mask (added in place), and differences of
// them, against OpenCV's saturating arithmetic on the full maps.
TEST(VCharCompressedArrayTest, LayeredAndInPlaceSumsMatchOpenCv)
{
    const unsigned int W = 70, H = 52;
    auto layered = [&](int x0, int y0, int w, int h, unsigned int layers, unsigned int seed) {
        std::mt19937 rng(seed);
        VImage crop(h, w, layers);
        for (unsigned int i = 0; i < crop.inq_no_elements(); ++i)
            crop.set(i, static_cast<unsigned char>(rng() % 256));
        Messages quiet;
        return VCharCompressedArray(crop, box(x0, y0, w, h), VRect(W, H));
    };
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed * 7);
        auto pick = [&](int n) { return static_cast<int>(rng() % n); };
        const unsigned int layers = seed % 2 ? 1 : 3;
        const VCharCompressedArray a = layered(pick(30), pick(20), 5 + pick(34), 5 + pick(28), layers, seed);
        const VCharCompressedArray b = layered(pick(30), pick(20), 5 + pick(34), 5 + pick(28), layers, seed + 40);
        cv::Mat once, twice, less;
        cv::add(full_map(a), full_map(b), once);
        cv::add(once, full_map(b), twice);
        cv::subtract(twice, full_map(a), less);

        VCharCompressedArray s = a;
        s += b;
        EXPECT_EQ(cv::norm(full_map(s), once, cv::NORM_INF), 0.0) << seed;
        // The ROI now spans both: the second sum adds in place.
        const VRect roi = s.inq_roi_bounding_box();
        s += b;
        EXPECT_EQ(s.inq_roi_bounding_box(), roi) << seed;
        EXPECT_EQ(s.inq_no_layers(), layers);
        EXPECT_EQ(s.inq_image_roi().inq_color_type(), layers == 1 ? 1u : 2u);
        EXPECT_EQ(cv::norm(full_map(s), twice, cv::NORM_INF), 0.0) << seed;
        s -= a;
        EXPECT_EQ(cv::norm(full_map(s), less, cv::NORM_INF), 0.0) << seed;
        // Kept inside the original box: the same sums.
        VCharCompressedArray k = a;
        k.add(b, false);
        EXPECT_EQ(cv::norm(full_map(k), once, cv::NORM_INF), 0.0) << seed;
    }
}

TEST(VCharCompressedArrayTest, AddGrowsTheOriginalOnlyWhenAsked)
{
    Messages quiet;
    const VCharCompressedArray small(image_of(2, 2, 1, {1, 2, 3, 4}), box(2, 2, 2, 2), VRect(5, 5));
    const VCharCompressedArray wide(image_of(2, 2, 1, {9, 9, 9, 9}), box(6, 6, 2, 2), VRect(10, 10));
    VCharCompressedArray kept = small;
    kept.add(wide, false);
    EXPECT_EQ(kept.inq_original_bounding_box(), VRect(5, 5));
    EXPECT_TRUE(kept.inq_roi_bounding_box().inq_is_inside(VRect(5, 5)));
    EXPECT_EQ(kept.inq(3, 3, 0), 4);
    VCharCompressedArray grown = small;
    grown += wide;
    EXPECT_EQ(grown.inq_original_bounding_box(), VRect(10, 10));
    EXPECT_EQ(grown.inq_roi_bounding_box(), box(2, 2, 6, 6));
    EXPECT_EQ(grown.inq(7, 7, 0), 9);
    EXPECT_EQ(grown.inq(2, 2, 0), 1);

    Messages messages;
    VCharCompressedArray one(image_of(1, 1, 1, {5}), box(0, 0, 1, 1), VRect(3, 3));
    const VCharCompressedArray three(image_of(1, 1, 3, {1, 2, 3}), box(0, 0, 1, 1), VRect(3, 3));
    one += three;
    EXPECT_TRUE(messages.has("VCharCompressedArray::operator+= -- number of layers both positive yet do not match\n"));
    EXPECT_EQ(one.inq_no_layers(), 3u);
    EXPECT_EQ(one.inq(0, 0, 0), 6);
    EXPECT_EQ(one.inq(0, 0, 2), 3);
}

TEST(VCharCompressedArrayTest, CutOutsAndSubImages)
{
    const VImage pic = visiontest::pattern_image(8, 10, 1);
    const VCharCompressedArray m(pic, box(2, 1, 6, 5));
    const VCharCompressedArray cut = m.inq_cut_out_rect(box(4, 3, 6, 4));
    EXPECT_EQ(cut.inq_roi_bounding_box(), box(4, 3, 6, 4));
    EXPECT_EQ(cut.inq_original_bounding_box(), VRect(10, 8));
    for (unsigned int r = 3; r < 7; ++r)
        for (unsigned int c = 4; c < 10; ++c)
            EXPECT_EQ(cut.inq(r, c, 0), (r < 6 && c < 8) ? pic.inq(r, c) : 0) << r << "," << c;

    VCharCompressedArray target{VRect(10, 8)};
    target.update_bbox_union(box(0, 0, 6, 4));
    target.set_sub_image(m);
    EXPECT_EQ(target.inq(1, 2, 0), pic.inq(1, 2));
    EXPECT_EQ(target.inq(3, 5, 0), pic.inq(3, 5));
    EXPECT_EQ(target.inq(0, 2, 0), 0);

    target.zeros();
    EXPECT_EQ(target.inq_image_roi().inq_max_val(), 0);
    EXPECT_EQ(target.inq_roi_bounding_box(), box(0, 0, 6, 4));
}

// A crop without rows or columns under an ROI that starts inside a pixel:
// the positions whose difference from the ROI corner lies just above -1
// truncate to local 0, which such a crop does not hold; they read 0 and
// every full-map operation stays inside what the mask owns.
TEST(VCharCompressedArrayTest, CropsWithoutRowsOrColumnsHoldNoPosition)
{
    Messages quiet;
    const VCharCompressedArray no_rows(VImage(0, 2, 1), box(1, 1.53125, 2, 0), VRect(4, 3));
    const VCharCompressedArray no_cols(VImage(2, 0, 1), box(1.5, 1, 0, 2), VRect(4, 3));
    for (const VCharCompressedArray* m : {&no_rows, &no_cols}) {
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                EXPECT_EQ(m->inq(r, c, 0), 0) << r << "," << c;
        const VArray a = m->reconstruct_array();
        EXPECT_EQ(a.inq_no_rows(), 3u);
        EXPECT_EQ(a.inq_no_cols(), 4u);
        EXPECT_TRUE(a.inq_is_zeros());
        const VImage i = m->reconstruct_image();
        EXPECT_EQ(i.inq_no_rows(), 3u);
        EXPECT_EQ(i.inq_no_non_zeros(), 0u);
        VCharCompressedArray copy = *m;
        copy.set(1, 1, 9, false);
        EXPECT_EQ(copy, *m);
        copy -= random_mask(4, 3, 0, 0, 4, 3, 5);
        EXPECT_EQ(copy, *m);
        EXPECT_EQ(m->inq_cut_out_rect(box(0, 0, 4, 3)).inq_image_roi().inq_no_non_zeros(), 0u);
    }
}

TEST(VCharCompressedArrayTest, RectangleOnlyMasksReconstructEmpty)
{
    const VCharCompressedArray m{VRect(7, 4)};
    const VArray a = m.reconstruct_array();
    EXPECT_EQ(a.inq_no_rows(), 4u);
    EXPECT_EQ(a.inq_no_cols(), 7u);
    EXPECT_EQ(a.inq_no_layers(), 1u);
    EXPECT_TRUE(a.inq_is_zeros());
    const VImage i = m.reconstruct_image();
    EXPECT_EQ(i.inq_no_rows(), 4u);
    EXPECT_EQ(i.inq_no_cols(), 7u);
    EXPECT_EQ(i.inq_no_layers(), 0u);
    EXPECT_EQ(m.inq_size(), 28u);
    EXPECT_TRUE(m.inq_same_size(VArray(4, 7)));
    EXPECT_TRUE(VCharCompressedArray().reconstruct_image().inq_is_empty());
}

TEST(VCharCompressedArrayTest, StreamRecordBytes)
{
    VImage crop = image_of(1, 2, 1, {10, 20});
    crop.set_color_type(1);
    const VCharCompressedArray m(crop, box(1, 1, 2, 1), VRect(4, 3));
    const QByteArray expected = visiontest::bytes({
        0x40, 0x80, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3f, 0xc0, 0, 0, 1,     // original
        0x40, 0, 0, 0, 0x3f, 0x80, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3f, 0xc0, 0, 0, 1,         // ROI
        0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20});                                // crop
    EXPECT_EQ(stream_record(m), expected);
    VCharCompressedArray back;
    ASSERT_TRUE(read_stream_record(expected, &back));
    EXPECT_EQ(back, m);

    // Boxes come back rounded to single precision.
    const VCharCompressedArray odd(image_of(1, 1, 1, {3}), box(0.1, 0, 1, 1), VRect(4, 3));
    ASSERT_TRUE(read_stream_record(stream_record(odd), &back));
    EXPECT_EQ(back.inq_roi_bounding_box().center.x, static_cast<double>(static_cast<float>(0.6)));
    EXPECT_EQ(back.inq_image_roi(), odd.inq_image_roi());
}

TEST(VCharCompressedArrayTest, FileRecordBytesAndRoundTrip)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/mask.bin";
    VImage crop = image_of(1, 2, 1, {10, 20});
    crop.set_color_type(1);
    const VCharCompressedArray m(crop, box(1, 1, 2, 1), VRect(4, 3));
    {
        VFile f(VString(path), VFile::WRITE);
        ASSERT_TRUE(m.write(&f));
    }
    QByteArray expected = rect_file_record(2, 1.5, 4, 3, 0) + rect_file_record(2, 1.5, 2, 1, 0);
    for (int v : {2, 1, 1})
        append_le(&expected, v);
    expected.append(static_cast<char>(10));
    expected.append(static_cast<char>(20));
    append_le(&expected, 1);
    EXPECT_EQ(visiontest::file_bytes(path), expected);
    VFile f(VString(path), VFile::READ);
    VCharCompressedArray back;
    ASSERT_TRUE(back.read(&f));
    EXPECT_EQ(back, m);
}

// Records whose boxes would make the position rule read outside the crop,
// and cut-short records, are refused with the empty mask.
TEST(VCharCompressedArrayTest, UnsoundRecordsAreRefused)
{
    VImage crop = image_of(2, 2, 1, {1, 2, 3, 4});
    const VCharCompressedArray good(crop, box(1, 1, 2, 2), VRect(4, 4));
    const QByteArray bytes = stream_record(good);
    auto with_float = [&](int offset, float v) {
        QByteArray b = bytes;
        unsigned int u;
        std::memcpy(&u, &v, 4);
        for (int k = 0; k < 4; ++k)
            b[offset + k] = static_cast<char>((u >> (24 - 8 * k)) & 0xff);
        return b;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<QByteArray> bad = {
        with_float(21, 3.0f),                              // ROI wider than the crop
        with_float(25, 1.0f),                              // ROI lower than the crop
        with_float(29, 0.5f),                              // rotated ROI
        with_float(33, nan),                               // ROI centre not a number
        with_float(0, std::numeric_limits<float>::infinity()),
        bytes.left(20), bytes.left(45), bytes.left(bytes.size() - 1),
        // An ROI two pixels wide over a crop of two columns and no rows
        // (and 2^24 + 1 layers, which need no bytes then).
        visiontest::bytes({0x40, 0x80, 0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3f, 0xc0, 0, 0, 1,
                           0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3f, 0xc4, 0, 0, 1,
                           0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 1}),
    };
    for (size_t k = 0; k < bad.size(); ++k) {
        Messages quiet;
        VCharCompressedArray m = good;
        EXPECT_FALSE(read_stream_record(bad[k], &m)) << k;
        EXPECT_EQ(m, VCharCompressedArray()) << k;
    }
    // A mask without an ROI (the rectangle alone) still reads back.
    for (const VCharCompressedArray& empty : {VCharCompressedArray(), VCharCompressedArray(VRect(4, 3))}) {
        VCharCompressedArray m = good;
        ASSERT_TRUE(read_stream_record(stream_record(empty), &m));
        EXPECT_EQ(m, empty);
    }
    // The file form refuses the same.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/rotated.bin";
    {
        VFile f(VString(path), VFile::WRITE);
        ASSERT_TRUE(VRect(4, 4).write(&f));
        ASSERT_TRUE(VRect(VPoint2D(2, 2), 2, 2, 0.3).write(&f));
        ASSERT_TRUE(crop.write(&f));
    }
    Messages quiet;
    VFile f(VString(path), VFile::READ);
    VCharCompressedArray m = good;
    EXPECT_FALSE(m.read(&f));
    EXPECT_EQ(m, VCharCompressedArray());
}

// A crop without pixels costs no bytes whatever its layer count, while
// every pass over the mask runs over its layers: a stored one reads with a
// colour mask's layers at most (a 58-byte record of 2^28 layers held the
// harness's check for over a minute).
TEST(VCharCompressedArrayTest, EmptyCropsOfManyLayersAreRefused)
{
    struct Case {
        unsigned int layers;
        bool reads;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{3, true}, Case{4, true}, Case{5, false},
                         Case{1u << 20, false}, Case{1u << 28, false}}) {
        Messages quiet;
        const VCharCompressedArray stored(VImage(0, 0, c.layers), box(1, 1, 0, 0), VRect(4, 3));
        ASSERT_EQ(stored.inq_no_layers(), c.layers);
        VCharCompressedArray m(VImage(2, 2, 1), box(0, 0, 2, 2), VRect(4, 3));
        EXPECT_EQ(read_stream_record(stream_record(stored), &m), c.reads) << c.layers;
        EXPECT_EQ(m, c.reads ? stored : VCharCompressedArray()) << c.layers;
    }
}

TEST(VCharCompressedArrayTest, ConstructorWarningsAndEquality)
{
    Messages messages;
    const VCharCompressedArray m(image_of(2, 3, 1, {}), VRect(VPoint2D(5, 5), 2, 2, 0.2), VRect(4, 4));
    EXPECT_TRUE(
        messages.has("VCharCompressedArray::VCharCompressedArray: roi bounding box not included by original box\n"));
    EXPECT_TRUE(messages.has("VCharCompressedArray::VCharCompressedArray: bounding box has a non-zero angle\n"));
    EXPECT_TRUE(messages.has(
        "VCharCompressedArray::VCharCompressedArray: bounding box dimensions from cropped_data dimensions\n"));
    // Reads stay inside the adopted crop even so.
    for (unsigned int r = 0; r < 8; ++r)
        for (unsigned int c = 0; c < 8; ++c)
            EXPECT_EQ(m.inq(r, c, 0), 0);
    VCharCompressedArray a(image_of(1, 1, 1, {1}), box(0, 0, 1, 1), VRect(2, 2));
    VCharCompressedArray b = a;
    EXPECT_TRUE(a == b);
    b.set(0, 0, 2, false);
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.inq_offset(), VPoint2D(0, 0));
}

// A crop handed over takes its pixels as they are (the same buffer) and
// leaves the image empty; a crop passed as it is gets copied and stays.
TEST(VCharCompressedArrayTest, CropsHandedOverAreTakenWithoutACopy)
{
    VImage crop = image_of(2, 3, 1, {1, 2, 3, 4, 5, 6});
    const unsigned char* pixels = crop.inq_data_ptr();
    const VCharCompressedArray copied(crop, box(1, 2, 3, 2), VRect(8, 8));
    EXPECT_NE(copied.inq_data_ptr(), pixels);
    EXPECT_EQ(crop.inq_data_ptr(), pixels);
    Messages messages;
    const VCharCompressedArray taken(std::move(crop), box(1, 2, 3, 2), VRect(8, 8));
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_EQ(taken.inq_data_ptr(), pixels);
    EXPECT_EQ(crop.inq_no_elements(), 0u);
    EXPECT_TRUE(taken == copied);
    EXPECT_EQ(taken.inq(2, 1, 0), 1);
    EXPECT_EQ(taken.inq(3, 3, 0), 6);
}

TEST(VCompressedArrayTest, DoublesByTheSamePositionRule)
{
    VArray values(4, 5);
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 5; ++c)
            *values.inq_data_ptr(r, c) = r * 10.0 + c + 0.25;
    VCompressedArray m(values, box(1, 1, 3, 2));
    EXPECT_EQ(m.inq(2, 3, 0), 23.25);
    {
        Messages messages;
        EXPECT_EQ(m.inq(0, 0, 0), 0.0);
        EXPECT_TRUE(messages.has("VCompressedArray::inq: index outside of ROI\n"));
        m.set(3, 4, 1.0);
        EXPECT_TRUE(messages.has("VCompressedArray::set: Point outside of image\n"));
    }
    m.set(1, 1, -7.5);
    const VArray full = m.reconstruct_image();
    EXPECT_EQ(full.inq_no_rows(), 4u);
    EXPECT_EQ(*full.inq_data_ptr(1, 1), -7.5);
    EXPECT_EQ(*full.inq_data_ptr(0, 0), 0.0);
    EXPECT_EQ(*full.inq_data_ptr(2, 3), 23.25);
    EXPECT_EQ(m.inq_valid_indices_roi_bounding_box(), VRect(VPoint2D(1, 1), VPoint2D(3, 2)));

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/values.bin";
    {
        VFile f(VString(path), VFile::WRITE);
        ASSERT_TRUE(m.write(&f));
    }
    VCompressedArray back;
    {
        VFile f(VString(path), VFile::READ);
        ASSERT_TRUE(back.read(&f));
    }
    EXPECT_EQ(*back.reconstruct_image().inq_data_ptr(1, 1), -7.5);
    EXPECT_EQ(back.inq_roi_bounding_box(), m.inq_roi_bounding_box());
    // Cut short: refused.
    QByteArray bytes = visiontest::file_bytes(path);
    ASSERT_TRUE(visiontest::put_file_bytes(path, bytes.left(bytes.size() - 3)));
    Messages quiet;
    VFile f(VString(path), VFile::READ);
    EXPECT_FALSE(back.read(&f));
    EXPECT_TRUE(back.inq_array_roi().inq_is_empty());
}

// The seeds of the mask-stream fuzz harness and its findings.
TEST(VCharCompressedArrayCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    const std::string root = kytest::source_dir();
    std::vector<std::string> files = kytest::files_in(root + "/fuzz/corpus/fuzz_mask_streams");
    EXPECT_FALSE(files.empty());
    for (const std::string& f : kytest::files_in(root + "/fuzz/findings/fuzz_mask_streams"))
        files.push_back(f);
    Messages quiet;
    for (const std::string& f : files) {
        const QByteArray bytes = visiontest::file_bytes(f);
        fuzz_mask_streams_one(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }
}

}  // namespace
