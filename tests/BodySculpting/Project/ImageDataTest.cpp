// The rasters of a body project: vision levels and mip-maps of photographs
// of the edge-case sizes (made with ImageMagick from messi5.jpg), 16-bit and
// grey originals, thumbnails against OpenCV's area resize and against
// tificc for a photograph with a colour profile, the original file's bytes
// kept through a project, the stored extension, display images and copies.
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"

#include "BodySculpting/Project/ImageLoader.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Project/ImageFixtures.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::ImageData;
using BodySculpting::ImageLoader;
using BodySculpting::Skeleton;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using imagetest::max_abs_difference;
using imagetest::to_bgr;

namespace {

const char* k_adobe_profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// The mean absolute difference of two pictures of one size; -1 otherwise.
double mean_abs_difference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return -1;
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3;
}

// The standing person moved and scaled: p -> (s p.x + dx, sy p.y).
Skeleton placed_person(double s, double dx, double sy)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(s * q.x + dx, sy * q.y);
    return BodySculpting::SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

void expect_rect(const VRect& r, double cx, double cy, double w, double h)
{
    EXPECT_NEAR(r.center.x, cx, 1e-6);
    EXPECT_NEAR(r.center.y, cy, 1e-6);
    EXPECT_NEAR(r.width, w, 1e-6);
    EXPECT_NEAR(r.height, h, 1e-6);
}

class ImageDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok() && app.ok() && tmp.ok());
        saved_app_folder = ZDataPath::inq_app_folder_path();
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(app.path()), true));
        tmpdir.set(tmp.path());
        KYTEST_REQUIRE(imagetest::have_tools(), "messi5.jpg, convert or exiftool missing");
    }
    void TearDown() override { ZDataPath::set_app_folder_path(saved_app_folder); }

    // A photograph of the size in the scratch folder.
    std::string photo(const std::string& name, int w, int h, const QStringList& options = {})
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(imagetest::make_photo(path, w, h, options)) << name;
        return path;
    }

    kytest::ScratchDir dir;
    kytest::ScratchDir app;
    kytest::ScratchDir tmp;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
    ZFileLocation saved_app_folder;
};

TEST(ImageDataVisionLevel, LevelsBySize)
{
    struct Case {
        int w, h, level;
    };
    // round(log2(max side / 800)), at least 0: 1131 / 800 = 2^0.4995,
    // 1132 / 800 = 2^0.5008.
    const Case cases[] = {{4000, 3000, 2}, {1131, 700, 0}, {1132, 700, 1}, {700, 1132, 1}, {800, 800, 0},
                          {300, 300, 0},   {1, 1, 0},      {0, 0, 0},      {2262, 10, 1}, {2263, 10, 2},
                          {12800, 10, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageData::inq_vision_level_for(c.w, c.h), c.level) << c.w << " x " << c.h;
}

TEST_F(ImageDataTest, VisionLevelsAndMipMapsOfPhotographs)
{
    struct Case {
        int w, h, level, vision_w, vision_h;
    };
    const Case cases[] = {{4000, 3000, 2, 1000, 750}, {1131, 600, 0, 1131, 600}, {1132, 600, 1, 566, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const std::string path = photo("p" + std::to_string(c.w) + ".jpg", c.w, c.h);
        ImageData data(nullptr);
        ASSERT_EQ(data.set_original_image(VString(path)), ImageLoader::status_loaded);
        EXPECT_EQ(data.inq_vision_level(), c.level);
        EXPECT_EQ(data.inq_image_for_vision_width(), c.vision_w);
        EXPECT_EQ(data.inq_image_for_vision_height(), c.vision_h);
        EXPECT_EQ(data.inq_image_for_vision_max_dim(), std::max(c.vision_w, c.vision_h));
        EXPECT_EQ(data.inq_scale_factor_vision_to_original(), 1 << c.level);
        EXPECT_EQ(data.inq_original_image_max_dim(), c.w);
        EXPECT_EQ(data.inq_original_file_name(), VString(path));
        const VImage vision = data.inq_image_for_vision();
        EXPECT_EQ(vision.inq_no_cols(), static_cast<unsigned int>(c.vision_w));
        EXPECT_EQ(vision.inq_no_rows(), static_cast<unsigned int>(c.vision_h));
        ZMipMap* mip = data.inq_p_original_mipmap();
        ASSERT_NE(mip, nullptr);
        for (int level = 0; level < mip->inq_no_levels(); ++level)
            EXPECT_TRUE(mip->inq_level_valid(level)) << level;
        // An 8-bit colour original serves as its own 8-bit image.
        EXPECT_EQ(data.inq_p_8bits_image(), data.inq_p_original_image_z());
        EXPECT_EQ(data.inq_p_8bit_mipmap(), mip);
        if (c.level == 2) {
            // The image for vision is the photograph averaged over 4 x 4
            // blocks: OpenCV's area resize, within the pyramid's rounding.
            cv::Mat expected;
            cv::resize(to_bgr(*data.inq_p_original_image_z()), expected, cv::Size(c.vision_w, c.vision_h), 0, 0,
                       cv::INTER_AREA);
            const cv::Mat got = to_bgr(*mip->inq_pixmap(2));
            EXPECT_LE(max_abs_difference(got, expected), 2);
            EXPECT_GE(max_abs_difference(got, expected), 0);
        }
    }
}

TEST_F(ImageDataTest, SixteenBitAndGreyOriginals)
{
    const std::string deep = photo("deep.tiff", 400, 300, {"-depth", "16"});
    const std::string grey = photo("grey.png", 400, 300, {"-colorspace", "Gray"});
    ImageData data(nullptr);
    ASSERT_EQ(data.set_original_image(VString(deep)), ImageLoader::status_loaded);
    ASSERT_EQ(data.inq_p_original_image_z()->inq_pixelformat(), zpf_bgra16);
    ZGeneralPixelMap* eight = data.inq_p_8bits_image();
    ASSERT_NE(eight, nullptr);
    ASSERT_NE(eight, data.inq_p_original_image_z());
    EXPECT_EQ(eight->inq_pixelformat(), zpf_bgra8);
    ASSERT_NE(data.inq_p_8bit_mipmap(), nullptr);
    EXPECT_NE(data.inq_p_8bit_mipmap(), data.inq_p_original_mipmap());
    // The copy holds the high bytes: OpenCV's 16-bit samples / 256.
    const cv::Mat samples = cv::imread(deep, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(samples.type(), CV_16UC3);
    cv::Mat shifted(samples.size(), CV_8UC3);
    for (int r = 0; r < samples.rows; ++r)
        for (int c = 0; c < samples.cols * 3; ++c)
            shifted.ptr<uint8_t>(r)[c] = static_cast<uint8_t>(samples.ptr<uint16_t>(r)[c] >> 8);
    EXPECT_EQ(max_abs_difference(to_bgr(*eight), shifted), 0);

    // A grey photograph becomes colour; the 8-bit copy of the 16-bit one is
    // gone with it.
    ASSERT_EQ(data.set_original_image(VString(grey)), ImageLoader::status_loaded);
    EXPECT_EQ(data.inq_p_original_image_z()->inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(data.inq_p_8bits_image(), data.inq_p_original_image_z());
    const cv::Mat bgr = to_bgr(*data.inq_p_original_image_z());
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    EXPECT_EQ(cv::norm(planes[0], planes[1], cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(planes[0], planes[2], cv::NORM_INF), 0);
    EXPECT_EQ(max_abs_difference(planes[0], cv::imread(grey, cv::IMREAD_GRAYSCALE)), 0);

    // Set from a picture: no metadata, no file name, no stale 8-bit copy.
    ASSERT_EQ(data.set_original_image(VString(deep)), ImageLoader::status_loaded);
    data.set_original_image(VImage(120, 80));
    EXPECT_EQ(data.inq_original_image_width(), 80);
    EXPECT_EQ(data.inq_p_original_image_z()->inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(data.inq_original_meta_data(), nullptr);
    EXPECT_TRUE(data.inq_original_file_name().inq_is_empty());
    EXPECT_EQ(data.inq_p_8bits_image(), data.inq_p_original_image_z());
    // A failed load leaves nothing of the earlier picture.
    ASSERT_EQ(data.set_original_image(VString(deep)), ImageLoader::status_loaded);
    EXPECT_EQ(data.set_original_image(VString(dir.file("none.jpg"))), ImageLoader::status_no_file);
    EXPECT_FALSE(data.inq_original_image_exists());
    EXPECT_FALSE(data.inq_resized_image_exists());
    EXPECT_EQ(data.inq_p_8bits_image(), nullptr);
    EXPECT_EQ(data.inq_original_image_max_dim(), 0);
    EXPECT_EQ(data.inq_image_for_vision_max_dim(), 0);
    EXPECT_TRUE(data.inq_image_for_vision().inq_is_empty());
    // An empty picture leaves no original either.
    data.set_original_image(VImage());
    EXPECT_FALSE(data.inq_original_image_exists());
}

TEST_F(ImageDataTest, ThumbnailsOfTheWholePictureAndTheCentre)
{
    ImageData data(nullptr);
    ASSERT_EQ(data.set_original_image(VString(photo("wide.png", 1000, 600))), ImageLoader::status_loaded);
    const cv::Mat original = to_bgr(*data.inq_p_original_image_z());

    std::unique_ptr<ZGeneralPixelMap> wide(data.new_thumbnail(false, false));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->inq_width(), 426);
    EXPECT_EQ(wide->inq_height(), 256);
    EXPECT_EQ(wide->inq_pixelformat(), zpf_bgra8);
    cv::Mat expected;
    cv::resize(original, expected, cv::Size(426, 256), 0, 0, cv::INTER_AREA);
    EXPECT_LT(mean_abs_difference(to_bgr(*wide), expected), 4.0);

    // Square without people: the central 600 x 600.
    expect_rect(data.inq_thumbnail_source_rect(true, false, nullptr), 500, 300, 600, 600);
    std::unique_ptr<ZGeneralPixelMap> square(data.new_thumbnail(true, false));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->inq_width(), 256);
    EXPECT_EQ(square->inq_height(), 256);
    cv::resize(original(cv::Rect(200, 0, 600, 600)), expected, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    EXPECT_LT(mean_abs_difference(to_bgr(*square), expected), 4.0);
    // The left square is a different picture: the comparison can tell.
    cv::Mat left;
    cv::resize(original(cv::Rect(0, 0, 600, 600)), left, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    EXPECT_GT(mean_abs_difference(to_bgr(*square), left), 8.0);

    // A person at the left edge: the square around the person (bounds
    // 150 x 477 grown by 1.1, side 524.7) moved right into the picture.
    const Skeleton person = placed_person(1.0, -100, 0.9);
    expect_rect(data.inq_thumbnail_source_rect(true, false, &person), 262.35, 328.5, 524.7, 524.7);
    // The whole-image flag and the non-square form ignore the person.
    expect_rect(data.inq_thumbnail_source_rect(true, true, &person), 500, 300, 600, 600);
    expect_rect(data.inq_thumbnail_source_rect(false, false, &person), 500, 300, 1000, 600);
    // The thumbnail takes the person from the project's first model.
    BodySculpting::BodyModelProject project{VImage()};
    ASSERT_EQ(project.inq_image_data()->set_original_image(VString(photo("wide.png", 1000, 600))),
              ImageLoader::status_loaded);
    const BodySculpting::BodyModel model(person, nullptr);
    ASSERT_TRUE(project.add_new_body(&model));
    expect_rect(project.inq_image_data()->inq_thumbnail_source_rect(
                    true, false, project.inq_image_data()->inq_first_person()),
                262.35, 328.5, 524.7, 524.7);
    std::unique_ptr<ZGeneralPixelMap> personal(project.inq_image_data()->new_thumbnail(true, false));
    ASSERT_NE(personal, nullptr);
    cv::resize(original(cv::Rect(0, 66, 525, 525)), expected, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    EXPECT_LT(mean_abs_difference(to_bgr(*personal), expected), 5.0);

    // Without an original: a warning and no thumbnail.
    ImageData empty(nullptr);
    visiontest::Messages messages;
    EXPECT_EQ(empty.new_thumbnail(true, true), nullptr);
    EXPECT_EQ(messages.count(), 1u);
}

TEST_F(ImageDataTest, ThumbnailSquareShrinksAroundTheFace)
{
    // 600 x 1000 portrait, a tall person at the left edge: bounds 225 x 795
    // grown by 1.1 and cut to the picture give a square of side 874.5; it
    // reaches out on the left and is as wide as the picture, so it shrinks
    // by 0.9 four times to 573.75945 keeping the face centre (120, 195) at
    // its place in the square, then moves right to x = 286.879725. Its
    // centre y follows the face to 426.27525; vertically it then fits.
    ImageData data(nullptr);
    data.set_original_image(VImage(1000, 600, 3));
    const Skeleton person = placed_person(1.5, -180, 1.5);
    expect_rect(data.inq_thumbnail_source_rect(true, false, &person), 286.879725, 426.27525, 573.75945, 573.75945);
    // A person without positions gives the central square.
    const Skeleton unplaced;
    visiontest::Messages messages;
    expect_rect(data.inq_thumbnail_source_rect(true, false, &unplaced), 300, 500, 600, 600);
}

TEST_F(ImageDataTest, ThumbnailOfAProfiledPhotographEqualsTificc)
{
    KYTEST_REQUIRE(!(!QFileInfo::exists(k_adobe_profile) || visiontest::find_tool("tificc").isEmpty()), "icc-profiles-free or liblcms2-utils missing");
    const std::string profiled = photo("adobe.tiff", 1000, 600, {"-profile", k_adobe_profile});
    const std::string plain = photo("plain.tiff", 1000, 600);
    ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>());
    ImageData with(nullptr), without(nullptr);
    ASSERT_EQ(with.set_original_image(VString(profiled)), ImageLoader::status_loaded);
    ASSERT_EQ(without.set_original_image(VString(plain)), ImageLoader::status_loaded);
    ASSERT_NE(with.inq_original_meta_data(), nullptr);
    ASSERT_TRUE(with.inq_original_meta_data()->inq_icc());
    // ImageMagick embedded the profile without touching the pixels.
    ASSERT_EQ(max_abs_difference(to_bgr(*with.inq_p_original_image_z()), to_bgr(*without.inq_p_original_image_z())), 0);

    std::unique_ptr<ZGeneralPixelMap> converted(with.new_thumbnail(false, false));
    std::unique_ptr<ZGeneralPixelMap> unconverted(without.new_thumbnail(false, false));
    ZColorConvertor::set_engine(nullptr);
    ASSERT_TRUE(converted && unconverted);
    // tificc turns the unconverted thumbnail, tagged with the profile, into
    // its built-in sRGB.
    ASSERT_TRUE(cv::imwrite(dir.file("thumb.png"), to_bgr(*unconverted)));
    ASSERT_TRUE(imagetest::run_tool("convert", {QString::fromStdString(dir.file("thumb.png")), "-profile",
                                                k_adobe_profile, QString::fromStdString(dir.file("thumb.tiff"))}));
    ASSERT_TRUE(imagetest::run_tool("tificc", {QString::fromStdString(dir.file("thumb.tiff")),
                                               QString::fromStdString(dir.file("srgb.tiff"))}));
    const cv::Mat reference = cv::imread(dir.file("srgb.tiff"), cv::IMREAD_COLOR);
    const cv::Mat got = to_bgr(*converted);
    EXPECT_LE(max_abs_difference(got, reference), 1);
    EXPECT_GE(max_abs_difference(got, reference), 0);
    // The conversion did change the colours.
    EXPECT_GT(max_abs_difference(got, to_bgr(*unconverted)), 5);
}

TEST_F(ImageDataTest, OriginalBytesSurviveAProject)
{
    const std::string path = photo("kept.jpg", 640, 480);
    const QByteArray file = imagetest::read_bytes(path);
    ImageData first(nullptr);
    ASSERT_EQ(first.set_original_image(VString(path)), ImageLoader::status_loaded);
    const ZData bytes = first.inq_original_image_data();
    ASSERT_EQ(QByteArray(bytes), file);

    // Read back from a project: a "KYB-" temporary file with the stored
    // extension, whose bytes the next save writes again.
    ImageData read(nullptr);
    int status = -1;
    ASSERT_TRUE(read.set_original_image_data(bytes, VString("jpg"), &status));
    EXPECT_EQ(status, ImageLoader::status_loaded);
    const QStringList temporary = imagetest::files_starting(tmp.path(), "KYB-");
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_TRUE(temporary[0].endsWith(".jpg"));
    EXPECT_EQ(QByteArray(read.inq_original_image_data()), file);
    EXPECT_EQ(max_abs_difference(to_bgr(*read.inq_p_original_image_z()), to_bgr(*first.inq_p_original_image_z())), 0);

    // Copies share the file; it goes with the last holder.
    {
        ImageData copy(read, nullptr);
        EXPECT_EQ(copy.inq_original_file_name(), read.inq_original_file_name());
        EXPECT_EQ(QByteArray(copy.inq_original_image_data()), file);
        read = ImageData(nullptr);
        EXPECT_EQ(imagetest::files_starting(tmp.path(), "KYB-").size(), 1);
    }
    EXPECT_TRUE(imagetest::files_starting(tmp.path(), "KYB-").isEmpty());

    // The stored picture's own status becomes the caller's; the bytes stay
    // for the next save even when they do not load.
    struct Case {
        QByteArray bytes;
        const char* extension;
        int status;
    };
    const Case cases[] = {{file.left(file.size() / 2), "jpg", ImageLoader::status_read_failed},
                          {imagetest::read_bytes(photo("small.png", 200, 100)), "PNG", ImageLoader::status_too_small},
                          {file, "JPEG", ImageLoader::status_loaded},
                          {QByteArray("x"), "", ImageLoader::status_unsupported}};
    for (const Case& c : cases) {
        ImageData data(nullptr);
        int s = -1;
        ASSERT_TRUE(data.set_original_image_data(ZData(c.bytes), VString(c.extension), &s)) << c.extension;
        EXPECT_EQ(s, c.status) << c.extension;
        EXPECT_EQ(QByteArray(data.inq_original_image_data()), c.bytes) << c.extension;
    }
}

TEST_F(ImageDataTest, StoredExtensionsThatCouldNameAnotherPathAreRefused)
{
    const std::string path = photo("kept.png", 400, 300);
    ImageData data(nullptr);
    ASSERT_EQ(data.set_original_image(VString(path)), ImageLoader::status_loaded);
    const ZData bytes = data.inq_original_image_data();
    const char* refused[] = {"../x", "/etc/passwd", "a/b", "..", ".", "jpg/", "abcdefghi", "jp g", "png\n",
                             "\xc3\xa9", "j\\p"};
    for (const char* extension : refused) {
        visiontest::Messages messages;
        int status = -1;
        EXPECT_FALSE(data.set_original_image_data(bytes, VString(extension), &status)) << extension;
        EXPECT_EQ(status, -1);
        EXPECT_EQ(messages.count(), 1u) << extension;
        EXPECT_TRUE(imagetest::files_starting(tmp.path(), "").isEmpty()) << extension;
        // The image data is as it was.
        EXPECT_EQ(data.inq_original_file_name(), VString(path));
        EXPECT_TRUE(data.inq_original_image_exists());
    }
    for (const char* extension : {"", "a", "tif", "ABCDEFGH", "x3f", "123"})
        EXPECT_TRUE(ImageData::inq_is_valid_extension(VString(extension))) << extension;
}

TEST_F(ImageDataTest, DisplayImagesAndMipLevels)
{
    ImageData data(nullptr);
    ASSERT_EQ(data.set_original_image(VString(photo("big.jpg", 4000, 3000))), ImageLoader::status_loaded);
    const VRect view(250, 150);
    data.resize_displayed_images(view, 2.0);
    ZGeneralPixelMap* warped = data.inq_p_warped_image();
    ZGeneralPixelMap* unwarped = data.inq_p_unwarped_image();
    ASSERT_TRUE(warped && unwarped);
    EXPECT_EQ(unwarped->inq_width(), 500);
    EXPECT_EQ(unwarped->inq_height(), 300);
    EXPECT_EQ(unwarped->inq_pixelformat(), zpf_bgra8);
    EXPECT_EQ(data.inq_device_pixel_ratio(), 2.0);
    data.resize_displayed_images(view, 2.0);
    EXPECT_EQ(data.inq_p_warped_image(), warped);
    EXPECT_EQ(data.inq_p_unwarped_image(), unwarped);
    // The navigator is sized by the stored ratio, not its argument.
    data.resize_navigator_image(VRect(100, 80), 3.0);
    ASSERT_NE(data.inq_p_navigator_image(), nullptr);
    EXPECT_EQ(data.inq_p_navigator_image()->inq_width(), 200);
    EXPECT_EQ(data.inq_p_navigator_image()->inq_height(), 160);

    // The whole 4000 x 3000 picture in 500 x 300 display pixels lands on
    // 400 x 300 of them: 10 picture pixels a display pixel, level 3.
    const VRect whole = data.inq_original_image_rect();
    const VRect drawn = data.inq_drawn_image_rect(whole, false);
    EXPECT_NEAR(drawn.width, 400, 1e-9);
    EXPECT_NEAR(drawn.height, 300, 1e-9);
    EXPECT_EQ(data.choose_mip_level(whole), 3);
    // A 500 x 300 part of the picture is shown at full resolution.
    EXPECT_EQ(data.choose_mip_level(VRect(VPoint2D(2000, 1500), 500, 300, 0)), 0);
    EXPECT_EQ(data.choose_mip_level(VRect(VPoint2D(2000, 1500), 2000, 1200, 0)), 2);
    // Degenerate views warn or give level 0, never a wild level.
    visiontest::Messages messages;
    EXPECT_EQ(data.choose_mip_level(VRect()), 0);
    data.resize_displayed_images(VRect(std::nan(""), 5), 1.0);
    EXPECT_EQ(data.inq_p_unwarped_image(), nullptr);
    EXPECT_EQ(data.choose_mip_level(whole), 0);
    EXPECT_GE(messages.count(), 1u);
}

TEST_F(ImageDataTest, CopiesCropsAndMirroring)
{
    const std::string path = photo("scene.jpg", 640, 480);
    ImageData data(nullptr);
    ASSERT_EQ(data.set_original_image(VString(path)), ImageLoader::status_loaded);
    data.set_retextured_image(VImage(480, 640, 3));
    data.resize_displayed_images(VRect(100, 100), 2.0);
    const cv::Mat original = to_bgr(*data.inq_p_original_image_z());

    ImageData copy(data, nullptr);
    ASSERT_TRUE(copy.inq_original_image_exists());
    EXPECT_NE(copy.inq_p_original_image_z(), data.inq_p_original_image_z());
    EXPECT_EQ(max_abs_difference(to_bgr(*copy.inq_p_original_image_z()), original), 0);
    ASSERT_NE(copy.inq_original_meta_data(), nullptr);
    ASSERT_NE(copy.inq_p_retextured_mipmap(), nullptr);
    EXPECT_EQ(copy.inq_vision_level(), data.inq_vision_level());
    EXPECT_EQ(copy.inq_p_unwarped_image(), nullptr);
    EXPECT_EQ(copy.inq_device_pixel_ratio(), 1.0);
    EXPECT_EQ(copy.inq_original_file_name(), VString(path));

    // The straightened region under a quad: its pixels, corner 1 at the top
    // left.
    const VQuad quad(VPoint2D(100, 50), VPoint2D(300, 50), VPoint2D(300, 150), VPoint2D(100, 150));
    const VImage crop = data.inq_cropped_region(quad, VRect(200, 100));
    ASSERT_EQ(crop.inq_no_cols(), 200u);
    ASSERT_EQ(crop.inq_no_rows(), 100u);
    EXPECT_LE(max_abs_difference(crop.to_cv_mat_uchar(true), original(cv::Rect(100, 50, 200, 100))), 2);
    EXPECT_TRUE(data.inq_cropped_region(quad, VRect(0, 10)).inq_is_empty());
    // A quad half beyond the right edge: the picture's columns from 540,
    // black beyond its 640, every time.
    const VQuad beyond(VPoint2D(540, 50), VPoint2D(740, 50), VPoint2D(740, 150), VPoint2D(540, 150));
    for (int run = 0; run < 2; ++run) {
        const cv::Mat part = data.inq_cropped_region(beyond, VRect(200, 100)).to_cv_mat_uchar(true);
        ASSERT_EQ(part.cols, 200);
        EXPECT_LE(max_abs_difference(part(cv::Rect(0, 0, 96, 100)), original(cv::Rect(540, 50, 96, 100))), 2);
        EXPECT_EQ(cv::countNonZero(part(cv::Rect(104, 0, 96, 100)).clone().reshape(1)), 0) << run;
    }

    // Mirroring: OpenCV's flip; the original becomes a plain picture.
    data.flip_x();
    cv::Mat mirrored;
    cv::flip(original, mirrored, 1);
    EXPECT_EQ(max_abs_difference(to_bgr(*data.inq_p_original_image_z()), mirrored), 0);
    EXPECT_EQ(data.inq_original_meta_data(), nullptr);
    EXPECT_TRUE(data.inq_original_file_name().inq_is_empty());
    EXPECT_NE(data.inq_p_retextured_image(), nullptr);

    // clear_all keeps only the file name and the original file.
    copy.clear_all();
    EXPECT_FALSE(copy.inq_original_image_exists());
    EXPECT_EQ(copy.inq_p_retextured_image(), nullptr);
    EXPECT_EQ(copy.inq_vision_level(), 0);
    EXPECT_EQ(copy.inq_original_file_name(), VString(path));
}

}  // namespace
