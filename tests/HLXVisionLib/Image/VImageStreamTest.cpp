// The image's core-stream record and its JPEG data.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QByteArray>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VString;
using visiontest::bytes_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

// The inner block ends the writer's life before the buffer is read, so the copy is taken only
// after writing is over.
QByteArray record_of(const VImage& image)
{
    ZData out;
    {
        ZWMemory stream(&out);
        image.write_to_stream(stream);
    }
    return QByteArray(reinterpret_cast<const char*>(out.inq_data()), out.inq_nbytes());
}

// Parsing starts at the first byte, and the result is the reader's own verdict. On failure the
// image is still changed, as the bad header cases below check.
bool read_record(const QByteArray& bytes, VImage* image)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    ZRMemory stream(data);
    return image->read_from_stream(stream);
}

TEST(VImageStreamTest, RecordIsBigEndianHeaderThenPlanes)
{
    // The image has 1 row, 2 columns and 3 layers. The header holds colour type 2, columns 2, rows
    // 1 and layers 3, four bytes each with the high byte first. The pixels follow one layer after
    // another.
    VImage image = visiontest::image_of(1, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(record_of(image), visiontest::bytes({0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 3,  //
                                                   1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(record_of(VImage()), QByteArray(16, '\0'));
}

TEST(VImageStreamTest, RecordsReadBackWhatWasWritten)
{
    for (const VImage& image : {pattern_image(5, 7, 3), pattern_image(1, 9, 1), pattern_image(4, 3, 2), VImage()}) {
        VImage tagged = image;
        // Constructors give tags 0, 1 or 2, so a 5 can come back only if the reader takes it from
        // the record instead of deriving it from the layer count.
        tagged.set_color_type(5);
        // The target starts with pixels of another shape, so leftovers would show, above all when
        // the record is that of an empty image.
        VImage back = pattern_image(2, 2, 2);
        ASSERT_TRUE(read_record(record_of(tagged), &back));
        EXPECT_TRUE(back == tagged);
        EXPECT_EQ(back.inq_color_type(), 5u);
    }
}

TEST(VImageStreamTest, BadHeadersAreRefusedBeforeAnythingIsAllocated)
{
    // 16 header bytes and 3 * 4 * 3 = 36 pixels make 52 bytes. The cuts below leave 4, 10, 12 and
    // 51 of them; 10 ends two bytes into the rows field.
    const QByteArray good = record_of(pattern_image(3, 4, 3));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The sizes are chosen so that a plain product check is not enough. Zero columns with negative
    // layers multiply to 0, so the sign has to be tested per field. 4096 * 4096 * 3 is a valid int
    // but far more than the two bytes that follow. 65536 * 65536 is 2^32, which is 0 in 32 bits,
    // and three times 2^31 - 1 comes near 2^93.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"colour type only", good.left(4)},
        {"header cut inside the rows", good.left(10)},
        {"header without layers", good.left(12)},
        {"pixels cut short", good.left(good.size() - 1)},
        {"negative columns", visiontest::bytes({0, 0, 0, 1, 255, 255, 255, 255, 0, 0, 0, 1, 0, 0, 0, 1})},
        {"negative layers", visiontest::bytes({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 128, 0, 0, 0})},
        {"more pixels than bytes", visiontest::bytes({0, 0, 0, 1, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 0, 3, 9, 9})},
        {"product above 2^31 - 1", visiontest::bytes({0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
        {"product beyond 64 bits",
         visiontest::bytes({0, 0, 0, 1, 127, 255, 255, 255, 127, 255, 255, 255, 127, 255, 255, 255})},
    };
    for (const Case& c : cases) {
        // The image holds pixels before the read, so the checks show that a refused record empties
        // it and resets its tag.
        VImage image = pattern_image(2, 2, 1);
        EXPECT_FALSE(read_record(c.bytes, &image)) << c.what;
        EXPECT_TRUE(image.inq_is_empty()) << c.what;
        EXPECT_EQ(image.inq_color_type(), 0u) << c.what;
    }
}

class VImageJpegDataTest : public ::testing::Test
{
protected:
    // Both ways out give 160 rows, 240 columns and 3 layers, since the bounds 40 to 199 and 100 to
    // 339 are inclusive. The tests therefore run at the same size with or without the sample.
    static VImage photograph()
    {
        const std::string file = visiontest::opencv_sample("messi5.jpg");
        if (!file.empty()) {
            // The braces matter: with parentheses this line would declare a function that takes a
            // VString.
            VImage image{VString(file)};
            if (!image.inq_is_empty())
                return image.inq_sub_image(40, 199, 100, 339);
        }
        return pattern_image(160, 240, 3);
    }

    kytest::ScratchDir dir;
};

TEST_F(VImageJpegDataTest, JpegDataIsOneColumnOfTheStreamBytes)
{
    const VImage picture = photograph();
    const VImage jpg = picture.to_jpg_data(75);
    ASSERT_FALSE(jpg.inq_is_empty());
    EXPECT_EQ(jpg.inq_no_cols(), 1u);
    EXPECT_EQ(jpg.inq_no_layers(), 1u);
    EXPECT_EQ(jpg.inq_color_type(), 1u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9, so these four bytes show
    // that the rows hold the whole stream without padding.
    EXPECT_EQ(jpg.inq(0), 0xFF);
    EXPECT_EQ(jpg.inq(1), 0xD8);
    EXPECT_EQ(jpg.inq(jpg.inq_no_rows() - 2), 0xFF);
    EXPECT_EQ(jpg.inq(jpg.inq_no_rows() - 1), 0xD9);

    VImage decoded;
    ASSERT_TRUE(decoded.from_jpg_data(jpg));
    EXPECT_EQ(shape_of(decoded), shape_of(picture));
    // OpenCV's decoder reads the same bytes to the same picture.
    const std::vector<unsigned char> bytes(jpg.inq_data_ptr(), jpg.inq_data_ptr() + jpg.inq_no_elements());
    const cv::Mat opencv = cv::imdecode(bytes, cv::IMREAD_COLOR);
    EXPECT_LE(max_abs_diff(decoded.to_cv_mat_uchar(true), opencv), 1);
    // Quality tells: the decoded picture stays near the original.
    cv::Mat diff;
    cv::absdiff(decoded.to_cv_mat_uchar(true), picture.to_cv_mat_uchar(true), diff);
    // Only the first channel's mean is tested, which is blue because the matrices were asked for
    // with the swap.
    EXPECT_LT(cv::mean(diff)[0], 8.0);
    // The grey form is a grey JPEG stream.
    const VImage grey_jpg = picture.inq_layer(1).to_jpg_data(90);
    VImage grey;
    ASSERT_TRUE(grey.from_jpg_data(grey_jpg));
    EXPECT_EQ(grey.inq_no_rows(), picture.inq_no_rows());
}

TEST_F(VImageJpegDataTest, DjpegDecodesTheDataAsTheReaderDoes)
{
    const QString djpeg = visiontest::find_tool("djpeg");
    KYTEST_REQUIRE(!djpeg.isEmpty(), "djpeg (libjpeg-turbo-progs) is not installed");
    const VImage jpg = photograph().to_jpg_data(75);
    const QByteArray bytes(reinterpret_cast<const char*>(jpg.inq_data_ptr()), static_cast<int>(jpg.inq_no_elements()));
    const std::string in = dir.file("p.jpg"), out = dir.file("p.ppm");
    ASSERT_TRUE(visiontest::put_file_bytes(in, bytes));
    // The decoder writes its PPM to the second path. The checks on start and exit code come first
    // because without them a missing output file would look like a decoding difference.
    const visiontest::ProcessResult r =
        visiontest::run_process(djpeg, {"-outfile", QString::fromStdString(out), QString::fromStdString(in)});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.code, 0) << r.err;
    const cv::Mat reference = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_FALSE(reference.empty());
    VImage decoded;
    ASSERT_TRUE(decoded.from_jpg_data(jpg));
    EXPECT_LE(max_abs_diff(decoded.to_cv_mat_uchar(true), reference), 1);
}

TEST_F(VImageJpegDataTest, BytesThatDoNotDecodeLeaveTheImageAsItWas)
{
    const VImage before = pattern_image(3, 3, 3);
    const VImage jpg = photograph().to_jpg_data(75);
    // Row bounds are inclusive, so this keeps the first 21 bytes. They still open with the JPEG
    // marker, so looking at the first bytes alone would not reject them.
    const VImage truncated = jpg.inq_rows(0, 20);
    for (const VImage& bad : {VImage(), pattern_image(50, 1, 1), truncated}) {
        Messages messages;
        // Unlike a refused stream record, which empties the image, refused JPEG data must leave
        // the old pixels in place.
        VImage image = before;
        EXPECT_FALSE(image.from_jpg_data(bad));
        EXPECT_TRUE(image == before);
        EXPECT_TRUE(messages.has("VImage::from_jpg_data -- the data are not a JPEG picture\n"));
    }
    EXPECT_TRUE(VImage().to_jpg_data(75).inq_is_empty());
}

// The seeds of the image-record fuzz harness and its findings: none may
// crash or allocate beyond its size.
TEST(VImageStreamCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    const std::string root = kytest::source_dir();
    std::vector<std::string> files = kytest::files_in(root + "/fuzz/corpus/fuzz_vision_image_records");
    // Only the seeds have to exist; the findings folder may be empty.
    EXPECT_FALSE(files.empty());
    for (const std::string& f : kytest::files_in(root + "/fuzz/findings/fuzz_vision_image_records"))
        files.push_back(f);
    for (const std::string& f : files) {
        Messages quiet;
        const QByteArray bytes = visiontest::file_bytes(f);
        VImage image;
        if (read_record(bytes, &image)) {
            // The record must carry a byte for each pixel it claims, so an accepted image can't
            // have more elements than the file has bytes.
            EXPECT_LE(image.inq_no_elements(), static_cast<unsigned int>(bytes.size())) << f;
        }
        // The same bytes are offered again as JPEG data, one column of n rows. The result is
        // ignored because either answer is allowed; only returning normally counts.
        VImage jpg(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned int>(bytes.size()), 1,
                   1);
        image.from_jpg_data(jpg);
    }
}

}  // namespace
