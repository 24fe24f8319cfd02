#include "Beautifier/Engine/HairPaletteList.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// A swatch of w x h in a colour of its own and a texture with an alpha
// pattern (or grey, without alpha).
void write_pair(const QTemporaryDir& dir, int i, bool swatch, bool texture, bool grey_texture = false)
{
    const std::string base = dir.path().toStdString() + "/hair" + std::to_string(i);
    if (swatch) {
        cv::Mat s(6 + i % 3, 8, CV_8UC3, cv::Scalar(10 + i, 100, 200 - i));
        ASSERT_TRUE(cv::imwrite(base + "_swatch.jpg", s));
    }
    if (texture) {
        if (grey_texture) {
            cv::Mat t(12, 10, CV_8UC1, cv::Scalar(90));
            ASSERT_TRUE(cv::imwrite(base + ".tif", t));
        } else {
            cv::Mat t(12, 10, CV_8UC4);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 10; ++x)
                    t.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(20 * x), uchar(i), uchar(200), uchar(x * 25));
            ASSERT_TRUE(cv::imwrite(base + ".tif", t));
        }
    }
}

ZFileLocation folder_of(const QTemporaryDir& dir)
{
    return ZFileLocation(dir.path(), true);
}

// Pairs 0, 1, 3, 5 (grey texture) and 49 are read; 2 lacks its texture,
// 4's texture is truncated, 50 lies beyond the numbers: the palette has
// five entries, position 2 being file 3; swatches get a border of 2, images
// are 8-bit BGRA (alpha 255 where the file had none); a second call reads
// nothing.
TEST(HairPaletteList, ReadsTheNumberedPairs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i : {0, 1, 3, 49, 50})
        write_pair(dir, i, true, true);
    write_pair(dir, 2, true, false);
    write_pair(dir, 4, true, true);
    write_pair(dir, 5, true, true, true);
    {
        QFile f(dir.path() + "/hair4.tif");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 3));
    }
    HLXVisionLib::VQuietWarnings quiet;
    HairPaletteList list;
    EXPECT_FALSE(list.inq_loaded());
    list.load_if_needed(folder_of(dir));
    EXPECT_TRUE(list.inq_loaded());
    EXPECT_EQ(list.inq_numbers(), (std::vector<int>{0, 1, 3, 5, 49}));
    ASSERT_EQ(list.no_entries(), 5);
    ASSERT_EQ(list.inq_swatches().size(), 5u);
    ASSERT_EQ(list.inq_textures().size(), 5u);
    EXPECT_GT(quiet.inq_count(), 0u) << "the truncated texture is reported";
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const ZGeneralPixelMap& s = *list.inq_swatches()[size_t(k)];
        const ZGeneralPixelMap& t = *list.inq_textures()[size_t(k)];
        const int i = list.inq_numbers()[size_t(k)];
        EXPECT_EQ(s.inq_width(), 8 + 4);
        EXPECT_EQ(s.inq_height(), 6 + i % 3 + 4);
        EXPECT_EQ(s.inq_pixelformat(), zpf_bgra8);
        EXPECT_EQ(t.inq_pixelformat(), zpf_bgra8);
        EXPECT_EQ(t.inq_width(), 10);
        EXPECT_EQ(t.inq_height(), 12);
        // The swatch's middle keeps its colour (JPEG within a few levels).
        const unsigned char* p = s.inq_pixel(6, 5);
        EXPECT_NEAR(p[0], 10 + i, 6);
        EXPECT_NEAR(p[2], 200 - i, 6);
        if (i == 5) {
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(t.inq_pixel(x, 3)[3], 255) << "alpha where the file had none";
            EXPECT_EQ(t.inq_pixel(4, 4)[1], 90);
        } else {
            EXPECT_EQ(t.inq_pixel(4, 7)[0], 80);
            EXPECT_EQ(t.inq_pixel(4, 7)[1], i);
            EXPECT_EQ(t.inq_pixel(4, 7)[3], 100);
        }
    }
    // A second call, even with another folder, reads nothing.
    QTemporaryDir other;
    write_pair(other, 7, true, true);
    list.load_if_needed(folder_of(other));
    EXPECT_EQ(list.no_entries(), 5);
}

TEST(HairPaletteList, EmptyOrMissingFolder)
{
    QTemporaryDir empty;
    HairPaletteList list;
    list.load_if_needed(folder_of(empty));
    EXPECT_TRUE(list.inq_loaded());
    EXPECT_EQ(list.no_entries(), 0);
    QTemporaryDir full;
    write_pair(full, 0, true, true);
    list.load_if_needed(folder_of(full));
    EXPECT_EQ(list.no_entries(), 0) << "filled once";
    HairPaletteList missing;
    missing.load_if_needed(ZFileLocation(QString("/nonexistent/HairTextures"), true));
    EXPECT_EQ(missing.no_entries(), 0);
}

}  // namespace
