// Arrays and pictures: pixel maps, Qt images and pixmaps, byte images and
// image files, checked against OpenCV's reader, Qt's own pixel access and
// the command-line tools of ImageMagick, libtiff and pngcheck.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayBase;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;
using visiontest::Messages;

namespace {

// A picture with every value 0..255 and distinct layers.
VArray test_picture(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VArray a(rows, cols, layers);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        *a.inq_data_ptr(i) = (i * 53 + i / 7) % 256;
    return a;
}

std::vector<double> values_of(const VArrayBase& a)
{
    const VArray d(a);
    return std::vector<double>(d.inq_data_ptr(), d.inq_data_ptr() + d.inq_no_elements());
}

// The largest difference between an array and an OpenCV picture of the
// same size (blue, green, red channels; 16-bit samples divided by 257
// rounded down unless raw16); -1 when the shapes differ.
double max_difference(const VArrayBase& a, const cv::Mat& m, bool raw16)
{
    const int channels = m.channels();
    const unsigned int layers = channels == 1 ? 1 : 3;
    if (a.inq_no_rows() != static_cast<unsigned int>(m.rows) || a.inq_no_cols() != static_cast<unsigned int>(m.cols) ||
        a.inq_no_layers() != layers)
        return -1;
    const VArray d(a);
    double worst = 0;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            for (unsigned int l = 0; l < layers; ++l) {
                const int ch = channels == 1 ? 0 : 2 - static_cast<int>(l);
                double v = m.depth() == CV_16U ? m.ptr<uint16_t>(r)[c * channels + ch] : m.ptr<uint8_t>(r)[c * channels + ch];
                if (m.depth() == CV_16U && !raw16)
                    v = std::floor(v / 257);
                worst = std::max(worst, std::fabs(*d.inq_data_ptr(r, c, l) - v));
            }
    return worst;
}

TEST(VArrayImagesTest, PixelMapsRoundTripWithAndWithoutFlip)
{
    const VArray colour = test_picture(5, 7, 3);
    const VArray grey = test_picture(4, 3, 1);
    for (bool flip : {true, false}) {
        VArray back;
        back.from_z_pixel_map(colour.to_z_pixel_map(false, flip), flip);
        EXPECT_EQ(values_of(back), values_of(colour)) << flip;
        ASSERT_TRUE(back.from_z_general_pixel_map(grey.to_z_general_pixel_map(false, flip), flip));
        EXPECT_EQ(values_of(back), values_of(grey)) << flip;
        // 16 bits: double samples pass through unscaled and come back / 257.
        VArray sixteen = colour * 257.0;
        ASSERT_TRUE(back.from_z_general_pixel_map(sixteen.to_z_general_pixel_map_16bit(false, flip), flip));
        EXPECT_EQ(values_of(back), values_of(colour)) << flip;
        VArrayInt ints(colour * 257.0);
        VArrayInt ints_back;
        ASSERT_TRUE(ints_back.from_z_general_pixel_map(ints.to_z_general_pixel_map_16bit(false, flip), flip));
        EXPECT_TRUE(ints_back == ints) << flip;
        VArrayF floats(colour);
        VArrayF floats_back;
        floats_back.from_z_pixel_map(floats.to_z_pixel_map(false, flip), flip);
        EXPECT_TRUE(floats_back == floats) << flip;
    }
    // Flip mirrors rows between the two orders: a map written with flip and
    // read without it is the picture upside down.
    VArray upside;
    upside.from_z_pixel_map(colour.to_z_pixel_map(false, true), false);
    EXPECT_EQ(values_of(upside), values_of(colour.inq_flip_y()));

    // The pixel-map constructors read with flip; a bgra16 map's alpha is full.
    const ZGeneralPixelMap map16 = colour.to_z_general_pixel_map_16bit(false, true);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(map16.inq_row(0))[3], 65535);
    EXPECT_EQ(values_of(VArray(colour.to_z_pixel_map(false, true))), values_of(colour));
    EXPECT_EQ(values_of(VArray(colour.to_z_general_pixel_map(false, true))), values_of(colour));
    const VArrayInt int_map(colour.to_z_general_pixel_map(false, true));
    EXPECT_EQ(values_of(int_map), values_of(colour));
}

TEST(VArrayImagesTest, QtImagesAgreeWithQtPixelAccess)
{
    for (const std::string& path : {visiontest::skimage_sample("astronaut.png"),
                                    visiontest::opencv_sample("basketball1.png")}) {
        KYTEST_REQUIRE(!path.empty(), "sample pictures not installed");
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        image = image.convertToFormat(QImage::Format_RGB32);
        VArray a;
        ASSERT_TRUE(a.from_q_image(image));
        ASSERT_EQ(a.inq_no_layers(), 3u);
        bool same = true;
        for (int y = 0; y < image.height() && same; y += 3)
            for (int x = 0; x < image.width() && same; x += 3) {
                const QRgb p = image.pixel(x, y);
                same = *a.inq_data_ptr(y, x, 0) == qRed(p) && *a.inq_data_ptr(y, x, 1) == qGreen(p) &&
                    *a.inq_data_ptr(y, x, 2) == qBlue(p);
            }
        EXPECT_TRUE(same) << path;
        // And back: every pixel of the converted image is Qt's.
        const QImage back = a.to_q_image(false);
        ASSERT_EQ(back.format(), QImage::Format_RGB32);
        EXPECT_EQ(back.size(), image.size());
        bool back_same = true;
        for (int y = 0; y < image.height() && back_same; ++y)
            for (int x = 0; x < image.width() && back_same; ++x)
                back_same = (back.pixel(x, y) & 0xffffffu) == (image.pixel(x, y) & 0xffffffu);
        EXPECT_TRUE(back_same) << path;

        // Grey: the level Qt's qGray gives for each pixel of the grey form.
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        VArrayInt g;
        ASSERT_TRUE(g.from_q_image(grey));
        ASSERT_EQ(g.inq_no_layers(), 1u);
        bool grey_same = true;
        for (int y = 0; y < grey.height() && grey_same; y += 2)
            for (int x = 0; x < grey.width() && grey_same; x += 2)
                grey_same = g.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) == qGray(grey.pixel(x, y));
        EXPECT_TRUE(grey_same) << path;
        // The indexed grey image shows the same levels through its table.
        const QImage indexed = VArray(g).to_q_image(false);
        ASSERT_EQ(indexed.format(), QImage::Format_Indexed8);
        EXPECT_EQ(qGray(indexed.pixel(17, 9)), qGray(grey.pixel(17, 9)));
    }
}

TEST(VArrayImagesTest, ScaledQtImagesOfDegenerateRanges)
{
    // All negative: the divisor is 1, not the maximum -1, so the levels
    // are (v - min) * 255.
    const double negative[] = {-2, -1.99, -1};
    const QImage n = VArray(negative, 1, 3).to_q_image(true);
    EXPECT_EQ(n.pixelIndex(0, 0), 0);
    EXPECT_EQ(n.pixelIndex(1, 0), 2);
    EXPECT_EQ(n.pixelIndex(2, 0), 255);
    // All zero: every level 0.
    const QImage z = VArray(3, 2).to_q_image(true);
    bool zero = true;
    for (int y = 0; y < z.height(); ++y)
        for (int x = 0; x < z.width(); ++x)
            zero = zero && z.pixelIndex(x, y) == 0;
    EXPECT_TRUE(zero);
    // Levels past 255 ((-10, 0, 5): 0, 510, 765): a grey pixel Qt refuses
    // stays at index 0; colour pixels keep the low eight bits.
    const double wide[] = {-10, 0, 5};
    const QImage g = VArray(wide, 1, 3).to_q_image(true);
    EXPECT_EQ(g.pixelIndex(0, 0), 0);
    EXPECT_EQ(g.pixelIndex(1, 0), 0);
    EXPECT_EQ(g.pixelIndex(2, 0), 0);
    VArray rgb(1, 3, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int c = 0; c < 3; ++c)
            *rgb.inq_data_ptr(0, c, l) = wide[c];
    const QImage cimg = rgb.to_q_image(true);
    EXPECT_EQ(qRed(cimg.pixel(1, 0)), 510 & 255);
    EXPECT_EQ(qBlue(cimg.pixel(2, 0)), 765 & 255);
}

TEST(VArrayImagesTest, QtConstructorsAndPixmaps)
{
    const VArray colour = test_picture(6, 9, 3);
    const VArray from_image(colour.to_q_image(false));
    EXPECT_EQ(values_of(from_image), values_of(colour));
    // QPixmap on the GUI thread (the test's own).
    const QPixmap pixmap = colour.to_q_pixmap(false);
    ASSERT_FALSE(pixmap.isNull());
    const VArray from_pixmap(pixmap);
    EXPECT_EQ(values_of(from_pixmap), values_of(colour));
    VArray again;
    EXPECT_TRUE(again.from_q_pixmap(pixmap));
    EXPECT_EQ(values_of(again), values_of(colour));

    Messages messages;
    const VArray refused{QImage(4, 4, QImage::Format_Mono)};
    EXPECT_TRUE(refused.inq_is_empty());
    EXPECT_EQ(refused.inq_no_rows(), 0u);
    EXPECT_EQ(refused.inq_no_cols(), 0u);
    EXPECT_TRUE(messages.has("VArray::VArray - could not initialize image\n"));
    EXPECT_TRUE(messages.has("VArrayUnaryFuntions::from_q_image -- image in unsupported format (must be 8 bit RGB or "
                             "grayscale)\n"));
}

TEST(VArrayImagesTest, ByteImagesBothWays)
{
    VImage image(2, 3, 1);
    for (unsigned int i = 0; i < 6; ++i)
        static_cast<unsigned char*>(image.inq_void_ptr())[i] = static_cast<unsigned char>(100 + i);
    // Into a larger array: the image's block scaled, the rest kept.
    VArray big(3, 4, 2);
    *big.inq_data_ptr(2, 3, 1) = -7;
    *big.inq_data_ptr(0, 3, 0) = 9;
    big.from_vimage(image, 0.5);
    EXPECT_EQ(big.inq_no_rows(), 3u);
    EXPECT_EQ(big.inq_no_layers(), 2u);
    EXPECT_EQ(*big.inq_data_ptr(1, 2, 0), 52.5);
    EXPECT_EQ(*big.inq_data_ptr(0, 3, 0), 9);
    EXPECT_EQ(*big.inq_data_ptr(2, 3, 1), -7);
    // Into a smaller array: reshaped to the image.
    VArrayInt small(1, 1);
    small.from_vimage(image, 2.9);
    EXPECT_EQ(small.inq_no_rows(), 2u);
    EXPECT_EQ(small.inq_no_cols(), 3u);
    EXPECT_EQ(small.inq(1, 2), 2 * 105);
    VImage bytes;
    bytes.from_vimage(image, 2.0);
    EXPECT_EQ(bytes.inq(5), (2 * 105) & 255);
    EXPECT_EQ(bytes.inq(4), (2 * 104) & 255);
    VArrayF floats;
    floats.from_vimage(image, 0.1);
    EXPECT_EQ(*floats.inq_data_ptr(0, 1), 0.1f * 101.0f);
    // A factor that is not a number reaches ints as 0, not as a trap.
    small.from_vimage(image, std::nan(""));
    EXPECT_EQ(small.inq_sum_all(), 0);

    // Viewable copy: clamped and truncated; a two-layer array shows its
    // first layer twice.
    const double values[] = {-4, 12.9, 300, std::nan(""), 255, 0.5};
    const VImage view = VArray(values, 2, 3).to_viewable_image();
    EXPECT_EQ(std::vector<int>(view.inq_data_ptr(), view.inq_data_ptr() + 6), (std::vector<int>{0, 12, 255, 0, 255, 0}));
    VArray two(1, 2, 2);
    *two.inq_data_ptr(0, 1, 0) = 77;
    *two.inq_data_ptr(0, 1, 1) = 5;
    const VImage view2 = two.to_viewable_image();
    EXPECT_EQ(view2.inq(3), 77);
    // Byte images round-trip exactly through an array.
    const VImage colour = VImage(test_picture(4, 5, 3));
    VArray as_array;
    as_array.from_vimage(colour, 1.0);
    EXPECT_TRUE(as_array.to_viewable_image() == colour);
}

TEST(VArrayImagesTest, SampleFilesEqualOpenCV)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    const std::string basket = visiontest::opencv_sample("basketball1.png");
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const std::string chess = visiontest::skimage_sample("chessboard_GRAY_U16.tif");
    KYTEST_REQUIRE(!(messi.empty() || astronaut.empty()), "sample pictures not installed");
    for (const std::string& png : {basket, astronaut}) {
        VArray a;
        ASSERT_TRUE(a.load_image(VString(png))) << png;
        EXPECT_EQ(max_difference(a, cv::imread(png, cv::IMREAD_UNCHANGED), false), 0) << png;
    }
    // JPEG: the two decoders' IDCTs may differ by one level.
    VArray m;
    ASSERT_TRUE(m.load_image(VString(messi)));
    const double jpeg_diff = max_difference(m, cv::imread(messi, cv::IMREAD_UNCHANGED), false);
    EXPECT_GE(jpeg_diff, 0);
    EXPECT_LE(jpeg_diff, 1);
    VArray direct;
    ASSERT_TRUE(direct.load_jpg_image_z(VString(messi)));
    EXPECT_TRUE(direct == m);
    const VArray by_path{VString(messi)};
    EXPECT_TRUE(by_path == m);

    // 16-bit TIFF: "tiff" through the core reader (doubles / 257 rounded
    // down, ints raw); "tif" through Qt.
    kytest::ScratchDir dir;
    // The sample leaves SamplesPerPixel to its default of 1, which the
    // core reader wants written out: OpenCV's writer re-encodes the same
    // samples with the tag.
    ASSERT_TRUE(cv::imwrite(dir.file("chess.tiff"), cv::imread(chess, cv::IMREAD_UNCHANGED)));
    const cv::Mat reference = cv::imread(chess, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(reference.depth(), CV_16U);
    VArray d;
    ASSERT_TRUE(d.load_image(VString(dir.file("chess.tiff"))));
    EXPECT_EQ(max_difference(d, reference, false), 0);
    VArrayInt i;
    ASSERT_TRUE(i.load_image(VString(dir.file("chess.tiff"))));
    EXPECT_EQ(max_difference(i, reference, true), 0);
}

TEST(VArrayImagesTest, SavedFilesPassTheFormatTools)
{
    kytest::ScratchDir dir;
    const VArray colour = test_picture(12, 16, 3);
    const std::string jpg = dir.file("c.jpg"), png = dir.file("c.png"), tiff = dir.file("c.tiff");
    const std::string tif = dir.file("c.tif"), bmp = dir.file("c.bmp");
    ASSERT_TRUE(colour.save_image(VString(jpg), false));
    ASSERT_TRUE(colour.save_image(VString(png), false));
    ASSERT_TRUE((colour * 200.0).save_image(VString(tiff), false));
    ASSERT_TRUE(colour.save_image(VString(tif), false));
    ASSERT_TRUE(colour.save_image(VString(bmp), false));

    // OpenCV reads our values back: PNG, BMP and the Qt TIFF exactly, the
    // 16-bit TIFF as written, JPEG near them.
    EXPECT_EQ(max_difference(colour, cv::imread(png, cv::IMREAD_UNCHANGED), false), 0);
    EXPECT_EQ(max_difference(colour, cv::imread(bmp, cv::IMREAD_UNCHANGED), false), 0);
    const cv::Mat qt_tif = cv::imread(tif, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(qt_tif.depth(), CV_8U);
    // Qt writes ".tif" as RGB32 with a fourth channel when it pleases: the
    // colour channels are what matter.
    cv::Mat qt_bgr = qt_tif;
    if (qt_tif.channels() == 4)
        cv::cvtColor(qt_tif, qt_bgr, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(max_difference(colour, qt_bgr, false), 0);
    EXPECT_EQ(max_difference(colour * 200.0, cv::imread(tiff, cv::IMREAD_UNCHANGED), true), 0);
    const double jpeg_diff = max_difference(colour, cv::imread(jpg, cv::IMREAD_UNCHANGED), false);
    EXPECT_GE(jpeg_diff, 0);

    // And round trips through our own readers.
    for (const std::string& p : {png, bmp, tif}) {
        VArray back;
        ASSERT_TRUE(back.load_image(VString(p))) << p;
        EXPECT_EQ(values_of(back), values_of(colour)) << p;
    }
    VArray back16;
    ASSERT_TRUE(back16.load_image(VString(tiff)));
    bool floored = true;
    for (unsigned int k = 0; k < colour.inq_no_elements(); ++k)
        floored = floored && *back16.inq_data_ptr(k) == std::floor(*colour.inq_data_ptr(k) * 200.0 / 257.0);
    EXPECT_TRUE(floored);

    const QString identify = visiontest::find_tool("identify");
    if (!identify.isEmpty()) {
        const visiontest::ProcessResult q = visiontest::run_process(identify, {"-format", "%Q", QString::fromStdString(jpg)});
        EXPECT_EQ(q.code, 0);
        EXPECT_EQ(q.out, "75");
    }
    const QString tiffinfo = visiontest::find_tool("tiffinfo");
    if (!tiffinfo.isEmpty()) {
        const visiontest::ProcessResult t = visiontest::run_process(tiffinfo, {QString::fromStdString(tiff)});
        EXPECT_EQ(t.code, 0);
        EXPECT_NE(t.out.find("Bits/Sample: 16"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find("Compression Scheme: None"), std::string::npos) << t.out;
    }
    const QString pngcheck = visiontest::find_tool("pngcheck");
    if (!pngcheck.isEmpty()) {
        const visiontest::ProcessResult p = visiontest::run_process(pngcheck, {QString::fromStdString(png)});
        EXPECT_EQ(p.code, 0) << p.out;
        EXPECT_NE(p.out.find("OK"), std::string::npos) << p.out;
    }
}

TEST(VArrayImagesTest, DamagedAndMissingFilesWarn)
{
    kytest::ScratchDir dir;
    const VArray colour = test_picture(20, 24, 3);
    // Each file cut to a third: the readers' failures arrive as a warning
    // and false, never as an exception.
    for (const char* name : {"t.jpg", "t.png", "t.tiff", "t.bmp"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(colour.save_image(VString(path), false)) << name;
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 3);
        f.close();
        Messages messages;
        VArray a;
        bool loaded = true;
        EXPECT_NO_THROW(loaded = a.load_image(VString(path))) << name;
        if (loaded) {
            // A decoder may give the part it read (libjpeg pads the rest);
            // the picture's size then is still the file's.
            EXPECT_EQ(a.inq_no_rows(), 20u) << name;
        } else {
            EXPECT_GE(messages.count(), 1u) << name;
        }
        VArrayInt ints;
        EXPECT_NO_THROW(ints.load_image(VString(path))) << name;
    }
    Messages messages;
    VArray a;
    EXPECT_FALSE(a.load_image(VString(dir.file("none.png"))));
    EXPECT_TRUE(messages.has("VArrayBase::load_image - cannot read file " + dir.file("none.png") + "\n"));
    const VArray missing{VString(dir.file("none.png"))};
    EXPECT_TRUE(missing.inq_is_empty());
    EXPECT_EQ(missing.inq_no_rows(), 0u);
    // Writers that cannot open their file warn with the reason.
    const std::string nowhere = dir.file("no/such/folder/x");
    const size_t before = messages.count();
    EXPECT_FALSE(colour.save_image(VString(nowhere + ".jpg"), false));
    EXPECT_FALSE(colour.save_image(VString(nowhere + ".png"), false));
    EXPECT_FALSE(colour.save_image(VString(nowhere + ".tiff"), false));
    EXPECT_FALSE(colour.save_image(VString(nowhere + ".bmp"), false));
    const std::vector<std::string> texts = messages.texts();
    ASSERT_EQ(texts.size(), before + 4);
    for (size_t k = before; k < before + 3; ++k)
        EXPECT_EQ(texts[k].rfind("VArrayBase::save_image - ", 0), 0u) << texts[k];
    EXPECT_EQ(texts[before + 3], "VArrayBase::save_image - failed to save image: " + nowhere + ".bmp\n");

    // The direct JPEG reader names its refusals.
    EXPECT_FALSE(a.load_jpg_image_z(VString(dir.file("x.png"))));
    EXPECT_TRUE(messages.has("VArray::load_jpg_image_z -- failed to load image. " + dir.file("x.png") +
                             " is not a .jpg file\n"));
    EXPECT_FALSE(a.load_jpg_image_z(VString(dir.file("x.jpg"))));
    EXPECT_TRUE(messages.has("VArray::load_jpg_image_z -- failed to load image " + dir.file("x.jpg")));
}

TEST(VArrayImagesTest, FactoriesByTypeName)
{
    const struct {
        const char* name;
        char type;
    } table[] = {{"double", 'd'}, {"Float", 'f'}, {"INT", 'i'}, {"unsigned_char", 'c'}};
    const VArray source = test_picture(2, 3, 1) - 100.4;
    for (const auto& row : table) {
        const auto empty = VArrayBase::new_instance(VString(row.name));
        ASSERT_NE(empty, nullptr) << row.name;
        EXPECT_EQ(empty->inq_type(), row.type);
        EXPECT_TRUE(empty->inq_is_empty());
        const auto converted = VArrayBase::new_instance(VString(row.name), source);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->inq_no_rows(), 2u);
        EXPECT_EQ(converted->inq_no_cols(), 3u);
        const auto copy = converted->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->inq_type(), row.type);
        EXPECT_EQ(values_of(*copy), values_of(*converted));
    }
    EXPECT_EQ(VArrayBase::new_instance(VString("uchar")), nullptr);
    EXPECT_EQ(VArrayBase::new_instance(VString("uchar"), source), nullptr);
    // The converting copy rounds into ints and clamps into bytes.
    EXPECT_EQ(values_of(*VArrayBase::new_instance(VString("int"), source))[0], std::round(values_of(source)[0]));
    EXPECT_EQ(values_of(*VArrayBase::new_instance(VString("unsigned_char"), source))[1],
              std::max(0.0, std::round(values_of(source)[1])));

    const auto d = HLXVisionLib::VArrayMatrixBase::new_instance(VString("Double"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->inq_type(), 'd');
    const auto f = HLXVisionLib::VArrayMatrixBase::new_instance(VString("FLOAT"), 2, 3, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->inq_type(), 'f');
    EXPECT_EQ(f->inq_no_rows(), 2u);
    EXPECT_EQ(f->inq_no_cols(), 3u);
    EXPECT_EQ(f->inq_no_zeros(), 6u);
    EXPECT_EQ(HLXVisionLib::VArrayMatrixBase::new_instance(VString("int")), nullptr);
    Messages messages;
    EXPECT_EQ(HLXVisionLib::VArrayMatrixBase::new_instance(VString("float"), -1, 3, 1), nullptr);
    EXPECT_EQ(HLXVisionLib::VArrayMatrixBase::new_instance(VString("float"), 65536, 65536, 2), nullptr);
    EXPECT_EQ(messages.count(), 2u);
}

}  // namespace
