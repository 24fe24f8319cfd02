// Loading photographs: the status codes for missing, damaged, small,
// unsupported and RAW files (stand-in converters and the real one on DNG
// files written with libtiff), EXIF orientations 1-8 against ImageMagick's
// -auto-orient, and the metadata the loader keeps.
#include "BodySculpting/Project/ImageLoader.h"

#include "BodySculpting/Project/RawConvertor.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "tests/BodySculpting/Project/ImageFixtures.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/DngTestFile.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::ImageLoader;
using BodySculpting::RawConvertor;
using HLXVisionLib::VString;
using imagetest::max_abs_difference;
using imagetest::to_bgr;

namespace {

class ImageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok() && app.ok() && tmp.ok());
        saved_app_folder = ZDataPath::inq_app_folder_path();
        use_app_folder(app.path());
        tmpdir.set(tmp.path());
    }
    void TearDown() override { ZDataPath::set_app_folder_path(saved_app_folder); }

    void use_app_folder(const std::string& folder)
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(folder), true));
    }

    static int status_of(const std::string& path)
    {
        ImageLoader loader{VString(path)};
        const bool ok = loader.load_image();
        EXPECT_EQ(ok, loader.inq_status() == 0) << path;
        EXPECT_EQ(ok, loader.inq_image() != nullptr) << path;
        return loader.inq_status();
    }

    kytest::ScratchDir dir;
    kytest::ScratchDir app;
    kytest::ScratchDir tmp;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
    ZFileLocation saved_app_folder;
};

TEST_F(ImageLoaderTest, StatusCodesOfPhotographs)
{
    KYTEST_REQUIRE(imagetest::have_tools(), "messi5.jpg, convert or exiftool missing");
    ASSERT_TRUE(imagetest::make_photo(dir.file("narrow.jpg"), 299, 1000));
    ASSERT_TRUE(imagetest::make_photo(dir.file("low.png"), 1000, 299));
    ASSERT_TRUE(imagetest::make_photo(dir.file("square.jpg"), 300, 300));
    ASSERT_TRUE(imagetest::make_photo(dir.file("square.tiff"), 300, 300));
    const QByteArray jpeg = imagetest::read_bytes(dir.file("square.jpg"));
    ASSERT_GT(jpeg.size(), 1000);
    // Cut inside the entropy-coded data, and cut inside the headers.
    ASSERT_TRUE(imagetest::write_bytes(dir.file("cut.jpg"), jpeg.left(jpeg.size() / 2)));
    ASSERT_TRUE(imagetest::write_bytes(dir.file("header.jpg"), jpeg.left(20)));
    ASSERT_TRUE(imagetest::write_bytes(dir.file("text.png"), "not a picture at all"));
    ASSERT_TRUE(imagetest::write_bytes(dir.file("notes.txt"), "plain text"));

    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"", ImageLoader::status_no_file},
        {dir.file("missing.jpg"), ImageLoader::status_no_file},
        {dir.file("missing.cr2"), ImageLoader::status_no_file},
        {dir.path(), ImageLoader::status_no_file},
        {dir.file("header.jpg"), ImageLoader::status_read_failed},
        {dir.file("cut.jpg"), ImageLoader::status_read_failed},
        {dir.file("text.png"), ImageLoader::status_read_failed},
        {dir.file("narrow.jpg"), ImageLoader::status_too_small},
        {dir.file("low.png"), ImageLoader::status_too_small},
        {dir.file("square.jpg"), ImageLoader::status_loaded},
        {dir.file("square.tiff"), ImageLoader::status_loaded},
        // No converter in the application folder.
        {dir.file("notes.txt"), ImageLoader::status_unsupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(status_of(c.path), c.status) << c.path;

    // The loaded picture is opaque colour with the reader's metadata.
    ImageLoader square{VString(dir.file("square.jpg"))};
    ASSERT_TRUE(square.load_image());
    EXPECT_EQ(square.inq_image()->inq_pixelformat(), zpf_bgra8);
    EXPECT_TRUE(square.inq_image()->is_opaque());
    EXPECT_NE(square.inq_meta_data(), nullptr);
    std::unique_ptr<ZGeneralPixelMap> taken(square.take_image());
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(square.inq_image(), nullptr);
    EXPECT_TRUE(max_abs_difference(to_bgr(*taken), cv::imread(dir.file("square.jpg"), cv::IMREAD_COLOR)) <= 1);
}

TEST_F(ImageLoaderTest, RawFilesThroughStandInConverters)
{
    KYTEST_REQUIRE(imagetest::have_tools(), "messi5.jpg, convert or exiftool missing");
    const std::string raw = dir.file("IMG_0001.CR2");
    ASSERT_TRUE(imagetest::write_bytes(raw, "raw sensor data"));
    EXPECT_FALSE(RawConvertor::inq_raw_supported());
    EXPECT_EQ(status_of(raw), ImageLoader::status_unsupported);

    // A converter that fails, one that reports success and writes nothing.
    for (const char* body : {"exit 11", "exit 0"}) {
        ASSERT_TRUE(imagetest::write_converter(app.path(), body));
        EXPECT_TRUE(RawConvertor::inq_raw_supported());
        visiontest::Messages messages;
        EXPECT_EQ(status_of(raw), ImageLoader::status_raw_failed) << body;
        EXPECT_EQ(messages.count(), 1u) << body;
    }
    // One that writes a picture of its own: it is read, and left as it is
    // although the RAW file's EXIF data is not looked at here (there is none).
    ASSERT_TRUE(imagetest::make_photo(dir.file("made.tiff"), 320, 400));
    ASSERT_TRUE(imagetest::write_converter(
        app.path(), "out=$(printf '%s' \"$3\" | base64 -d) && cp '" + dir.file("made.tiff") + "' \"$out\""));
    ImageLoader loader{VString(raw)};
    ASSERT_TRUE(loader.load_image());
    EXPECT_EQ(loader.inq_image()->inq_width(), 320);
    EXPECT_EQ(loader.inq_image()->inq_height(), 400);
    // The converted file is the convertor's and gone with it.
    EXPECT_TRUE(imagetest::files_starting(tmp.path(), "KYR-").isEmpty());
}

TEST_F(ImageLoaderTest, ConvertedDngComesOutUprightOnce)
{
    use_app_folder(imagetest::binary_dir());
    KYTEST_REQUIRE(RawConvertor::inq_raw_supported(), "the RAW converter is not built");
    // Stored 400 x 320 with the bright quadrant at the stored top left;
    // orientation 6 (right, top) turns it upright as 320 x 400 with the
    // quadrant at the top right. Turning it again by the EXIF tag would
    // make it 400 x 320 once more.
    const std::string raw = dir.file("turned.dng");
    ASSERT_TRUE(dngtest::write_dng(raw, 400, 320, ORIENTATION_RIGHTTOP, false));
    ImageLoader loader{VString(raw)};
    ASSERT_TRUE(loader.load_image()) << loader.inq_status();
    const ZGeneralPixelMap& map = *loader.inq_image();
    ASSERT_EQ(map.inq_width(), 320);
    ASSERT_EQ(map.inq_height(), 400);
    ZGeneralPixelMap eight(map);
    eight.convert_to_8bps();
    const cv::Mat bgr = to_bgr(eight);
    ASSERT_FALSE(bgr.empty());
    const cv::Scalar top_right = cv::mean(bgr(cv::Rect(170, 10, 140, 180)));
    const cv::Scalar top_left = cv::mean(bgr(cv::Rect(10, 10, 140, 180)));
    const cv::Scalar bottom_right = cv::mean(bgr(cv::Rect(170, 210, 140, 180)));
    EXPECT_GT(top_right[1], 2 * top_left[1]);
    EXPECT_GT(top_right[1], 2 * bottom_right[1]);
    // The RAW file's own EXIF data travels with the picture.
    ASSERT_NE(loader.inq_meta_data(), nullptr);
    ASSERT_TRUE(loader.inq_meta_data()->inq_exif());
    EXPECT_EQ(loader.inq_meta_data()->inq_exif()->get_orientation(), ORIENTATION_RIGHTTOP);

    // Not a RAW file the converter can read: status 4.
    ASSERT_TRUE(imagetest::write_bytes(dir.file("broken.dng"), "II*\0 not a camera file"));
    EXPECT_EQ(status_of(dir.file("broken.dng")), ImageLoader::status_raw_failed);
}

TEST_F(ImageLoaderTest, ExifOrientationsEqualImageMagickAutoOrient)
{
    KYTEST_REQUIRE(imagetest::have_tools(), "messi5.jpg, convert or exiftool missing");
    ASSERT_TRUE(imagetest::make_photo(dir.file("base.tiff"), 420, 330));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string tiff = dir.file("o" + std::to_string(orientation) + ".tiff");
        const std::string reference = dir.file("o" + std::to_string(orientation) + ".png");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(dir.file("base.tiff")), QString::fromStdString(tiff)));
        ASSERT_TRUE(imagetest::set_orientation(tiff, orientation));
        ASSERT_TRUE(imagetest::run_tool("convert", {QString::fromStdString(tiff), "-auto-orient",
                                                    QString::fromStdString(reference)}));
        ImageLoader loader{VString(tiff)};
        ASSERT_TRUE(loader.load_image());
        const cv::Mat expected = cv::imread(reference, cv::IMREAD_COLOR);
        const cv::Mat got = to_bgr(*loader.inq_image());
        ASSERT_EQ(got.cols, orientation >= 5 ? 330 : 420);
        EXPECT_EQ(max_abs_difference(got, expected), 0);
        ASSERT_TRUE(loader.inq_meta_data() && loader.inq_meta_data()->inq_exif());
        EXPECT_EQ(loader.inq_meta_data()->inq_exif()->get_orientation(), orientation);
    }
    // A JPEG's orientation from its APP1 block; the decoders may differ by
    // one level.
    const std::string jpeg = dir.file("turned.jpg");
    ASSERT_TRUE(imagetest::make_photo(jpeg, 420, 330));
    ASSERT_TRUE(imagetest::set_orientation(jpeg, 6));
    ASSERT_TRUE(imagetest::run_tool("convert", {QString::fromStdString(jpeg), "-auto-orient",
                                                QString::fromStdString(dir.file("turned.png"))}));
    ImageLoader loader{VString(jpeg)};
    ASSERT_TRUE(loader.load_image());
    const double d = max_abs_difference(to_bgr(*loader.inq_image()), cv::imread(dir.file("turned.png"), cv::IMREAD_COLOR));
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 1);
}

}  // namespace
