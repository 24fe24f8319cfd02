/*
 * Builds images from sizes, arrays, OpenCV matrices, Qt images, pixel maps and files, converts
 * them back, and compares shape, bytes and colour tag with values worked out by hand or by OpenCV.
 * Pixels lie in planes, layer by layer and row by row, while the outside formats interleave their
 * channels, often blue first, so many checks turn on index order. The colour tag is checked apart
 * from the pixels because each route sets it by its own rule. Refused input is judged by the
 * messages collected in a Messages object, which has to exist before the call under test. The file
 * tests work in a scratch folder owned by their fixture.
 */
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QImage>
#include <QPixmap>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using visiontest::bytes_of;
using visiontest::image_of;
using visiontest::max_abs_diff;
using visiontest::Messages;
using visiontest::pattern_image;
using visiontest::shape_of;

namespace {

TEST(VImageTest, ShapesAndColourTypesOfTheConstructors)
{
    struct Case {
        const char* what;
        VImage image;
        std::vector<unsigned int> shape;
        unsigned int colour;
    };
    // Without an explicit tag, one layer gives 1, three layers give 2 and other counts give 0. The
    // rectangle is width by height and is truncated: 10.7 by 5.2 becomes 5 rows of 10 columns.
    const Case cases[] = {
        {"default", VImage(), {0, 0, 0}, 0},
        {"rows, cols", VImage(2, 3), {2, 3, 1}, 1},
        {"two layers", VImage(2, 3, 2), {2, 3, 2}, 0},
        {"three layers", VImage(2, 3, 3), {2, 3, 3}, 2},
        {"rectangle", VImage(VRect(10.7, 5.2)), {5, 10, 1}, 1},
        {"array of one layer", VImage(VArray(2, 2)), {2, 2, 1}, 1},
        {"array of four layers", VImage(VArray(1, 2, 4)), {1, 2, 4}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shape_of(c.image), c.shape) << c.what;
        EXPECT_EQ(c.image.inq_color_type(), c.colour) << c.what;
        for (int v : bytes_of(c.image))
            EXPECT_EQ(v, 0) << c.what;
    }
    EXPECT_TRUE(VImage().inq_is_empty());
    EXPECT_EQ(VImage(2, 3).inq_no_elements(), 6u);
}

TEST(VImageTest, MemoryOrderIsLayerThenRowThenColumn)
{
    VImage image = pattern_image(2, 3, 3);
    // The linear index is (layer * rows + row) * columns + column. For row 1, column 2, layer 1 of
    // a 2 x 3 image this is (1 * 2 + 1) * 3 + 2 = 11.
    EXPECT_EQ(image.inq(1, 2, 1), image.inq(11));
    EXPECT_EQ(image.inq_data_ptr(1, 2, 1), image.inq_data_ptr() + 11);
    EXPECT_EQ(image.inq_sub_to_ind(1, 2, 1), 11u);
    const std::vector<unsigned char> raw(image.inq_data_ptr(), image.inq_data_ptr() + 18);
    const VImage copy(raw.data(), 2, 3, 3);
    EXPECT_TRUE(copy == image);
}

TEST(VImageTest, CopiesMovesAndAssignmentsCarryTheColourType)
{
    VImage source = pattern_image(3, 4, 3);
    // No constructor sets 7, so finding it later proves the tag was carried over and not worked
    // out again from the layers.
    source.set_color_type(7);
    VImage copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.inq_color_type(), 7u);
    // A copy owns its own buffer; writing to one image must not show in the other.
    EXPECT_NE(copy.inq_data_ptr(), source.inq_data_ptr());

    VImage assigned(1, 1);
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.inq_color_type(), 7u);
    // Self-assignment through a second name. An assignment that released its buffer before copying
    // would lose the pixels here.
    const VImage& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned == source);

    const unsigned char* buffer = copy.inq_data_ptr();
    VImage moved(std::move(copy));
    // A move hands over the buffer itself, so pointers taken earlier stay valid but now belong to
    // the new image. The source becomes a proper empty image, 0 x 0 x 0 with tag 0.
    EXPECT_EQ(moved.inq_data_ptr(), buffer);
    EXPECT_EQ(moved.inq_color_type(), 7u);
    EXPECT_TRUE(copy.inq_is_empty());
    EXPECT_EQ(shape_of(copy), (std::vector<unsigned int>{0, 0, 0}));
    EXPECT_EQ(copy.inq_color_type(), 0u);

    // The target already owns a buffer of another size, which the move must replace with the
    // source's buffer instead of copying into it.
    VImage target(2, 2);
    target = std::move(moved);
    EXPECT_EQ(target.inq_data_ptr(), buffer);
    EXPECT_TRUE(moved.inq_is_empty());

    // The base's copy takes the bytes and leaves the tag to the image.
    VImage by_base;
    by_base.copy(source);
    EXPECT_TRUE(by_base == source);
}

TEST(VImageTest, CreateReallocatesOnlyWhenTheCountChangesAndClearResetsTheTag)
{
    VImage image(4, 6, 3);
    const unsigned char* buffer = image.inq_data_ptr();
    // 4 * 6 * 3 and 6 * 4 * 3 are both 72, so buffer and tag stay although the shape changes. The
    // next call needs only 24 elements, which resets the tag to 0, not to the 1 that a one-layer
    // constructor would set.
    image.create(6, 4, 3);
    EXPECT_EQ(image.inq_data_ptr(), buffer);
    EXPECT_EQ(image.inq_color_type(), 2u);
    image.create(6, 4, 1);
    EXPECT_EQ(image.inq_color_type(), 0u);
    // zeros and ones: one layer 1, three layers 2, other counts keep the tag.
    image.set_color_type(9);
    EXPECT_TRUE(image.zeros(2, 2, 2));
    EXPECT_EQ(image.inq_color_type(), 0u);  // the count changed: cleared
    image.set_color_type(9);
    // 2 * 1 * 4 is 8 elements, as many as 2 * 2 * 2 before, so nothing is cleared and four layers
    // leave the 9 alone. The 8 x 1 x 1 image below has the same count again, yet its single layer
    // sets the tag to 1.
    EXPECT_TRUE(image.ones(2, 1, 4));
    EXPECT_EQ(image.inq_color_type(), 9u);
    EXPECT_EQ(bytes_of(image), std::vector<int>(8, 1));
    EXPECT_TRUE(image.zeros(8, 1, 1));
    EXPECT_EQ(image.inq_color_type(), 1u);
    image.clear();
    EXPECT_TRUE(image.inq_is_empty());
    EXPECT_EQ(image.inq_color_type(), 0u);
    EXPECT_EQ(image.inq_data_ptr(), nullptr);
}

TEST(VImageTest, DoubleArraysAreRoundedAndClamped)
{
    // Halves go up, not to the even neighbour: 2.5 gives 3 and 254.5 gives 255. Values outside 0
    // to 255 stop at the ends, so 1000 gives 255 and -3 gives 0.
    const double values[] = {-0.5, 254.5, 1000.0, 2.5, -3.0, 0.49};
    VArray array(values, 1, 6);
    const VImage image(array);
    EXPECT_EQ(bytes_of(image), (std::vector<int>{0, 255, 255, 3, 0, 0}));
    EXPECT_EQ(image.inq_color_type(), 1u);
    VImage assigned = pattern_image(1, 6, 1);
    // The cast hands the array over as its base type; assigning through it must round and clamp
    // just as the constructor does.
    assigned = static_cast<const HLXVisionLib::VArrayBase&>(array);
    EXPECT_EQ(bytes_of(assigned), (std::vector<int>{0, 255, 255, 3, 0, 0}));
}

TEST(VImageTest, OpenCvMatricesConvertByTheirType)
{
    struct Case {
        const char* what;
        int type;
        std::vector<double> values;
        std::vector<int> expected;
        bool warns;
    };
    // These conversions truncate and wrap, unlike the double arrays above. 16-bit values are
    // divided by 257: 65534 gives 254 and 256 gives 0. Signed ones then wrap into a byte, so
    // -32768 gives -127, stored as 129. Floats lose their fraction and wrap as well: 300 gives 300
    // - 256 = 44 and -1 gives 255.
    const Case cases[] = {
        {"8U", CV_8UC1, {0, 7, 255}, {0, 7, 255}, false},
        {"16U", CV_16UC1, {65535, 257, 256, 65534}, {255, 1, 0, 254}, true},
        {"16S", CV_16SC1, {-32768, -1, 32767, 512}, {129, 0, 127, 1}, false},
        {"32F", CV_32FC1, {255.9, 300.0, -1.0, 0.5}, {255, 44, 255, 0}, false},
    };
    for (const Case& c : cases) {
        // A double matrix holds each listed value exactly, so one list type serves the four depths
        // and convertTo makes the real input.
        cv::Mat m(1, static_cast<int>(c.values.size()), CV_64FC1);
        for (size_t i = 0; i < c.values.size(); ++i)
            m.at<double>(0, static_cast<int>(i)) = c.values[i];
        cv::Mat typed;
        m.convertTo(typed, c.type);
        Messages messages;
        const VImage image(typed, true);
        EXPECT_EQ(bytes_of(image), c.expected) << c.what;
        EXPECT_EQ(image.inq_color_type(), 1u) << c.what;
        // Comparing with the flag checks both directions: the warning must come for unsigned
        // 16-bit input and stay away for the others.
        EXPECT_EQ(messages.has("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!"),
                  c.warns)
            << c.what;
    }
    Messages messages;
    // Two channels of 8 bits are refused, but only after the shape was set. The matrix holds ones
    // and twos, so the eight zeros show that no pixel was taken over.
    const VImage two(cv::Mat(2, 2, CV_8UC2, cv::Scalar(1, 2)), true);
    EXPECT_EQ(shape_of(two), (std::vector<unsigned int>{2, 2, 2}));
    EXPECT_EQ(two.inq_color_type(), 0u);
    EXPECT_EQ(bytes_of(two), std::vector<int>(8, 0));
    EXPECT_TRUE(messages.has("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:8UC2\n"));
}

TEST(VImageTest, ThreeChannelsAreReversedWithSwapAndSubMatricesReadByTheirStride)
{
    cv::Mat bgr(2, 2, CV_8UC3, cv::Scalar(10, 20, 30));
    VImage swapped(bgr, true), kept(bgr, false);
    // The matrix stores blue 10, green 20, red 30. With the swap layer 0 comes from channel 2, so
    // red is first; without it the channels keep their order.
    EXPECT_EQ(swapped.inq_rgb(0u), HLXVisionLib::VRgb(30, 20, 10));
    EXPECT_EQ(kept.inq_rgb(0u), HLXVisionLib::VRgb(10, 20, 30));
    EXPECT_EQ(swapped.inq_color_type(), 2u);

    cv::Mat big(7, 9, CV_8UC3);
    cv::randu(big, 0, 256);
    // The part has 5 columns, 15 bytes a row, but its rows lie 27 bytes apart in the parent.
    // Reading it as one continuous block would go wrong from the second row on, whereas the clone
    // is continuous.
    const cv::Mat part = big(cv::Rect(2, 1, 5, 4));
    VImage from_part(part, true);
    VImage from_copy(part.clone(), true);
    EXPECT_TRUE(from_part == from_copy);
    // The last row and column, where an error in the stride would have added up. Layer 0 is red,
    // the third channel of the matrix.
    EXPECT_EQ(from_part.inq(3, 4, 0), part.at<cv::Vec3b>(3, 4)[2]);
    EXPECT_EQ(max_abs_diff(from_part.to_cv_mat_uchar(true), part.clone()), 0);
}

// The 8-bit conversion element by element: layer k from channel k, or from
// channel 2 - k for three channels with swap.
static std::vector<int> bytes_read_by_element(const cv::Mat& m, bool swap)
{
    const int layers = m.channels();
    std::vector<int> out(static_cast<size_t>(m.rows) * m.cols * layers);
    for (int l = 0; l < layers; ++l) {
        const int channel = (layers == 3 && swap) ? 2 - l : l;
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c)
                out[(static_cast<size_t>(l) * m.rows + r) * m.cols + c] = m.ptr<unsigned char>(r)[c * layers + channel];
    }
    return out;
}

TEST(VImageTest, EightBitMatricesFillEveryPlaneAsTheElementLoopDoes)
{
    cv::Mat big3(23, 37, CV_8UC3), big1(23, 37, CV_8UC1);
    cv::randu(big3, 0, 256);
    cv::randu(big1, 0, 256);
    struct Case {
        const char* what;
        cv::Mat m;
    };
    // Continuous matrices can be converted as one run, sub-matrices only row by row. The single
    // column is the extreme case: 3 bytes used out of each 111.
    const Case cases[] = {
        {"continuous, three channels", big3},
        {"sub-matrix, three channels", big3(cv::Rect(3, 2, 17, 11))},
        {"one column, three channels", big3(cv::Rect(36, 0, 1, 23))},
        {"continuous, one channel", big1},
        {"sub-matrix, one channel", big1(cv::Rect(5, 7, 13, 9))},
    };
    for (const Case& c : cases) {
        for (bool swap : {true, false}) {
            const VImage fresh(c.m, swap);
            EXPECT_EQ(shape_of(fresh), (std::vector<unsigned int>{static_cast<unsigned int>(c.m.rows),
                                                                  static_cast<unsigned int>(c.m.cols),
                                                                  static_cast<unsigned int>(c.m.channels())}))
                << c.what;
            EXPECT_EQ(bytes_of(fresh), bytes_read_by_element(c.m, swap)) << c.what << " swap " << swap;

            // An image of another shape but the same count keeps its buffer;
            // every byte of it must still be overwritten.
            VImage reused(static_cast<unsigned int>(c.m.cols), static_cast<unsigned int>(c.m.rows),
                          static_cast<unsigned int>(c.m.channels()));
            // A value other than zero makes bytes that the conversion skips in this layer visible.
            reused.set_layer(0, 77);
            const unsigned char* before = reused.inq_data_ptr();
            reused.from_cv_mat(c.m, swap);
            EXPECT_EQ(reused.inq_data_ptr(), before) << c.what;
            EXPECT_EQ(bytes_of(reused), bytes_read_by_element(c.m, swap)) << c.what << " swap " << swap;
            EXPECT_EQ(reused.inq_color_type(), c.m.channels() == 3 ? 2u : 1u) << c.what;
        }
    }

    // A matrix over the image's own layer converts into the same image.
    VImage self = pattern_image(6, 5, 1);
    const VImage original = self;
    // The matrix is only a view of the image's own buffer. This works because the count is the
    // same and the buffer therefore stays; a conversion that freed it first would read released
    // memory.
    self.from_cv_mat(self.to_cv_mat_uchar_vec()[0], true);
    EXPECT_TRUE(self == original);

    VImage emptied = pattern_image(2, 2, 3);
    // A matrix without rows leaves 0 elements, and the old 12-byte buffer must be given up, not
    // kept for later.
    emptied.from_cv_mat(cv::Mat(0, 4, CV_8UC3), true);
    EXPECT_EQ(emptied.inq_no_elements(), 0u);
    EXPECT_EQ(emptied.inq_data_ptr(), nullptr);
}

TEST(VImageTest, MatricesOutMatchOpenCvSplitAndMerge)
{
    const VImage image = pattern_image(5, 7, 3);
    std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    ASSERT_EQ(planes.size(), 3u);
    cv::Mat rgb, bgr;
    cv::merge(planes, rgb);
    // The planes come in layer order, red first, so merging them backwards gives OpenCV's blue,
    // green, red, which is what the swap flag asks for.
    cv::merge(std::vector<cv::Mat>{planes[2], planes[1], planes[0]}, bgr);
    EXPECT_EQ(max_abs_diff(image.to_cv_mat_uchar(false), rgb), 0);
    EXPECT_EQ(max_abs_diff(image.to_cv_mat_uchar(true), bgr), 0);
    EXPECT_TRUE(VImage(image.to_cv_mat_uchar(true), true) == image);

    const cv::Mat wide = image.to_cv_mat_16bit();
    ASSERT_EQ(wide.type(), CV_16UC3);
    // The 16-bit matrix has blue first, so channel 0 is layer 2. The factor 257 maps 255 to 65535
    // exactly, and the division by 257 on the way in undoes it.
    EXPECT_EQ(wide.at<cv::Vec3w>(2, 3)[0], 257 * image.inq(2, 3, 2));
    EXPECT_EQ(wide.at<cv::Vec3w>(2, 3)[2], 257 * image.inq(2, 3, 0));
    const cv::Mat grey16 = image_of(1, 2, 1, {255, 1}).to_cv_mat_16bit();
    EXPECT_EQ(grey16.at<uint16_t>(0, 0), 65535);
    EXPECT_EQ(grey16.at<uint16_t>(0, 1), 257);

    Messages messages;
    // A matrix can be made from one or three layers only. Two layers or none give an empty matrix
    // and one message per call, hence the count of 3.
    EXPECT_TRUE(VImage(2, 2, 2).to_cv_mat_uchar(true).empty());
    EXPECT_TRUE(VImage(2, 2, 2).to_cv_mat_16bit().empty());
    EXPECT_TRUE(VImage().to_cv_mat_uchar(false).empty());
    EXPECT_EQ(messages.count(), 3u);
    EXPECT_TRUE(messages.has("VImage::to_cv_mat_uchar -- size of the image is not appropriate\n"));
}

TEST(VImageTest, LayerMatricesAliasTheBuffer)
{
    VImage image(3, 4, 2);
    std::vector<cv::Mat> planes = image.to_cv_mat_uchar_vec();
    // Writing through the matrix changes the image, since no pixels are copied. Such matrices must
    // not be used after the image has freed or replaced its buffer.
    planes[1].at<unsigned char>(2, 3) = 99;
    EXPECT_EQ(image.inq(2, 3, 1), 99);
    EXPECT_TRUE(VImage().to_cv_mat_uchar_vec().empty());
}

TEST(VImageTest, QtImagesConvertByFormat)
{
    // Qt pads its rows to four bytes, so these 9-byte rows are 12 apart. Pixels are addressed as
    // x, y, which makes (2, 1) row 1, column 2 of the image.
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    rgb.setPixelColor(2, 1, QColor(1, 2, 3));
    const VImage from_rgb(rgb);
    EXPECT_EQ(shape_of(from_rgb), (std::vector<unsigned int>{2, 3, 3}));
    EXPECT_EQ(from_rgb.inq_rgb(1, 2), HLXVisionLib::VRgb(1, 2, 3));
    EXPECT_EQ(from_rgb.inq_rgb(0, 0), HLXVisionLib::VRgb(10, 20, 30));
    // Three layers from a Qt image keep tag 0, while the same shape from an OpenCV matrix gets 2.
    EXPECT_EQ(from_rgb.inq_color_type(), 0u);

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(5, 6, 7), qRgb(200, 100, 50)});
    // Indices are looked up in the colour table, giving three layers even for a palette. Pixel 0
    // is (200, 100, 50) and pixel 1 is (5, 6, 7), so the planes read 200 5, 100 6, 50 7.
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    EXPECT_EQ(bytes_of(VImage(indexed)), (std::vector<int>{200, 5, 100, 6, 50, 7}));

    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.scanLine(0)[0] = 17;
    grey.scanLine(0)[1] = 240;
    EXPECT_EQ(bytes_of(VImage(grey)), (std::vector<int>{17, 240}));

    // Out again: RGB32 for colour, grey indices for one layer.
    const VImage picture = pattern_image(4, 5, 3);
    EXPECT_TRUE(VImage(picture.to_q_pixmap()) == picture);
    const VImage mask = pattern_image(4, 5, 1);
    const QImage q = mask.to_q_image(false);
    EXPECT_EQ(q.format(), QImage::Format_Indexed8);
    // Qt takes x before y, the image row before column, so the arguments are exchanged.
    EXPECT_EQ(q.pixelIndex(3, 2), mask.inq(2, 3));
    VImage back;
    EXPECT_TRUE(back.from_q_pixmap(mask.to_q_pixmap()));
    // A pixmap need not keep the one-layer form, so only the first layer is compared with the
    // mask.
    EXPECT_EQ(back.inq_layer(0), mask);

    Messages messages;
    QImage mono(4, 4, QImage::Format_Mono);
    mono.fill(0);
    const VImage refused(mono);
    EXPECT_TRUE(refused.inq_is_empty());
    // The whole list is compared, which fixes the order, the converter before the constructor, and
    // rules out further messages.
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "VArrayUnaryFuntions::from_q_image -- image in unsupported format (must be 8 bit "
                                    "RGB or grayscale)\n",
                                    "VImage::VImage - could not initialize image\n"}));
}

TEST(VImageTest, PixelMapsAreFlippedAndReorderedAsTheyComeIn)
{
    ZGeneralPixelMap bgra(2, 2, zpf_bgra8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Four bytes per pixel in the order blue, green, red, alpha. Blue depends on the row
            // and red on the column, so a missing flip and a wrong channel order fail differently.
            // The 7 in alpha must not turn up in the image.
            unsigned char* p = bgra.inq_row(y) + 4 * x;
            p[0] = static_cast<unsigned char>(10 * y + x);  // blue
            p[1] = 100;
            p[2] = static_cast<unsigned char>(200 + x);  // red
            p[3] = 7;
        }
    const VImage image(bgra);
    EXPECT_EQ(image.inq_color_type(), 0u);
    // Map row 1 is image row 0.
    EXPECT_EQ(image.inq_rgb(0, 1), HLXVisionLib::VRgb(201, 100, 11));
    EXPECT_EQ(image.inq_rgb(1, 0), HLXVisionLib::VRgb(200, 100, 0));
    // The static conversion goes straight to a matrix and has to flip the rows as well to agree
    // with the route through an image.
    const cv::Mat m = VImage::z_general_pixel_map_to_cv_mat_uchar(&bgra);
    EXPECT_EQ(max_abs_diff(m, image.to_cv_mat_uchar(true)), 0);

    ZGeneralPixelMap wide(1, 1, zpf_bgra16);
    uint16_t* s = reinterpret_cast<uint16_t*>(wide.inq_row(0));
    // Each value is divided by 257 and truncated, so 100 and 200 both vanish and 65535 becomes
    // 255. Red is third in the map but first in the image.
    s[0] = 100;
    s[1] = 200;
    s[2] = 65535;
    s[3] = 0;
    EXPECT_EQ(bytes_of(VImage(wide)), (std::vector<int>{255, 0, 0}));

    ZGeneralPixelMap y16(2, 1, zpf_y16);
    // 257 is the smallest value that still gives 1; 256 already falls to 0.
    reinterpret_cast<uint16_t*>(y16.inq_row(0))[0] = 257;
    reinterpret_cast<uint16_t*>(y16.inq_row(0))[1] = 256;
    EXPECT_EQ(bytes_of(VImage(y16)), (std::vector<int>{1, 0}));

    // The pixel map of the array layer goes back to the same picture.
    const VImage picture = pattern_image(3, 5, 3);
    EXPECT_TRUE(VImage(picture.to_z_general_pixel_map(false, true)) == picture);
    EXPECT_TRUE(VImage(picture.to_z_pixel_map(false, true)) == picture);

    Messages messages;
    ZGeneralPixelMap bgrx(2, 2, zpf_bgrx8);
    for (int y = 0; y < 2; ++y)
        std::fill(bgrx.inq_row(y), bgrx.inq_row(y) + 8, 3);
    VImage refused(bgrx);
    EXPECT_TRUE(messages.has("VArrayIOFunctions::convert_from_z_general_pixel_map - Unsupported pixel format\n"));
    // bgrx8 is not a colour format to the pixel map: one layer, made 0.
    EXPECT_EQ(shape_of(refused), (std::vector<unsigned int>{2, 2, 1}));
    EXPECT_EQ(bytes_of(refused), std::vector<int>(4, 0));
    // The static conversion, unlike the constructor, does give a three-channel matrix for this
    // format.
    EXPECT_EQ(VImage::z_general_pixel_map_to_cv_mat_uchar(&bgrx).type(), CV_8UC3);
}

class VImageFileTest : public ::testing::Test
{
protected:
    // VImage and VFile take a VString, while OpenCV and the byte helpers use the plain string of
    // dir.file.
    VString path(const std::string& name) const { return VString(dir.file(name)); }

    // GoogleTest makes a new fixture object for each test, so file names used in one test don't
    // meet those of another.
    kytest::ScratchDir dir;
};

TEST_F(VImageFileTest, PicturesLoadAsOpenCvReadsThem)
{
    struct Case {
        std::string file;
        double tolerance;
    };
    // JPEG decoders may round differently, so one level is allowed. PNG is lossless and must match
    // exactly.
    const Case cases[] = {
        {visiontest::opencv_sample("messi5.jpg"), 1},
        {visiontest::opencv_sample("basketball1.png"), 0},
        {visiontest::skimage_sample("astronaut.png"), 0},
    };
    for (const Case& c : cases) {
        KYTEST_REQUIRE(!(c.file.empty() || !VFile::exists(VString(c.file))), "sample pictures are not installed");
        const VImage image{VString(c.file)};
        ASSERT_FALSE(image.inq_is_empty()) << c.file;
        // A grey file (basketball1.png) gives one layer.
        const bool grey = image.inq_no_layers() == 1;
        // The reference is read in the form the image has, because a difference in channel count
        // could not be compared.
        const cv::Mat reference = cv::imread(c.file, grey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
        ASSERT_FALSE(reference.empty()) << c.file;
        EXPECT_LE(max_abs_diff(image.to_cv_mat_uchar(true), reference), c.tolerance) << c.file;
    }
}

TEST_F(VImageFileTest, SavedFilesLoadBackTheSamePicture)
{
    const VImage colour = pattern_image(9, 11, 3);
    const VImage grey = pattern_image(6, 4, 1, 3);
    for (const char* name : {"a.png", "a.tiff", "a.tif", "a.bmp"}) {
        // Both pictures use the same name, so the second save also has to replace an existing file
        // of another size.
        for (const VImage* image : {&colour, &grey}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(image->save(path(name)));
            VImage back;
            ASSERT_TRUE(back.load(path(name)));
            // Some formats may return a grey picture as three layers. Then one of them is enough
            // to compare.
            if (image->inq_no_layers() == 1 && back.inq_no_layers() == 3)
                back = back.inq_layer(0);
            EXPECT_TRUE(back == *image);
        }
    }
    // JPEG is lossy: close, not equal.
    ASSERT_TRUE(colour.save(path("a.jpg")));
    VImage jpeg(path("a.jpg"));
    EXPECT_EQ(shape_of(jpeg), shape_of(colour));
    // A 16-bit TIFF holds each byte times 257.
    ASSERT_TRUE(colour.save(path("a.tiff")));
    // Without the unchanged flag OpenCV would reduce the samples to 8 bits and the factor 257
    // could not be seen.
    const cv::Mat tiff = cv::imread(dir.file("a.tiff"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(tiff.type(), CV_16UC3);
    EXPECT_EQ(tiff.at<cv::Vec3w>(4, 5)[0], 257 * colour.inq(4, 5, 2));
}

TEST_F(VImageFileTest, BadFilesWarnAndFail)
{
    Messages messages;
    VImage image = pattern_image(2, 2, 1);
    EXPECT_FALSE(image.load(path("missing.png")));
    EXPECT_TRUE(messages.has("VArrayBase::load_image - cannot read file " + dir.file("missing.png") + "\n"));
    // A PNG reader's exception is caught and reported.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.png"), QByteArray("not a png at all")));
    EXPECT_FALSE(image.load(path("bad.png")));
    bool reported = false;
    for (const std::string& t : messages.texts())
        reported = reported || t.rfind("VArrayBase::load_image - ", 0) == 0;
    EXPECT_TRUE(reported);
    // The bytes carry the JPEG start marker, so the file passes for a JPEG until the decoder finds
    // no picture behind it.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.jpg"), QByteArray("\xff\xd8 truncated")));
    EXPECT_FALSE(image.load(path("bad.jpg")));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.gif"), QByteArray("GIF89a")));
    EXPECT_FALSE(image.load(path("bad.gif")));
    EXPECT_TRUE(messages.has("VArrayBase::load_image - could not load image\n"));

    // Two layers are refused for their shape before any question of file format; the next two
    // calls have a good picture but a folder that doesn't exist.
    EXPECT_FALSE(VImage(2, 2, 2).save(path("two.png")));
    EXPECT_TRUE(messages.has("VArrayBase::save_image - array is not suitably dimensioned for saving\n"));
    EXPECT_FALSE(pattern_image(2, 2, 3).save(path("no-folder/x.png")));
    EXPECT_FALSE(pattern_image(2, 2, 3).save(path("no-folder/x.bmp")));
    EXPECT_TRUE(messages.has("VArrayBase::save_image - failed to save image: " + dir.file("no-folder/x.bmp") + "\n"));
}

TEST_F(VImageFileTest, VisionFileRecordRoundTripsAndRefusesBadSizes)
{
    {
        VFile f(path("r.bin"), VFile::WRITE);
        EXPECT_TRUE(VImage().write(&f));
        VImage colour = pattern_image(3, 2, 3);
        EXPECT_TRUE(colour.write(&f));
    }
    const QByteArray bytes = visiontest::file_bytes(dir.file("r.bin"));
    // The empty image takes 16 bytes, three sizes and a tag. The colour image takes 12 for the
    // sizes, 3 * 2 * 3 = 18 for the pixels and 4 for the tag, 50 in all.
    ASSERT_EQ(bytes.size(), 16 + 12 + 18 + 4);
    EXPECT_EQ(bytes.left(16), QByteArray(16, '\0'));
    // Columns, rows, layers, little-endian.
    EXPECT_EQ(bytes.mid(16, 12), visiontest::bytes({2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}));
    // 16 + 12 + 18 = 46: the tag stands after the pixels here, while the core-stream record has it
    // first and writes its numbers high byte first.
    EXPECT_EQ(bytes.mid(46, 4), visiontest::bytes({2, 0, 0, 0}));
    {
        VFile f(path("r.bin"), VFile::READ);
        // Reading follows the order of writing. The first read must stop exactly after its 16
        // bytes, or the second starts in the wrong place. It also has to empty an image that held
        // a pixel.
        VImage a = pattern_image(1, 1, 1), b;
        EXPECT_TRUE(a.read(&f));
        EXPECT_TRUE(a.inq_is_empty());
        EXPECT_TRUE(b.read(&f));
        EXPECT_TRUE(b == pattern_image(3, 2, 3));
        EXPECT_EQ(b.inq_color_type(), 2u);
    }
    struct Case {
        const char* what;
        QByteArray record;
    };
    // The cuts take 6 of the 12 size bytes, 10 of the 18 pixels, and everything but the tag. 65535
    // * 65535 * 3 is a plain excess over the 4 bytes present. 2^31 * 2^25 * 2 is 2^57, which is 0
    // in 32 bits, and 2^31 cubed is 2^93, which is 0 even in 64 bits, so multiplying first and
    // checking afterwards would let them through.
    const Case cases[] = {
        {"dimensions cut short", visiontest::bytes({2, 0, 0, 0, 3, 0})},
        {"bytes cut short", bytes.mid(16, 12 + 10)},
        {"colour type missing", bytes.mid(16, 12 + 18)},
        {"huge dimensions", visiontest::bytes({255, 255, 0, 0, 255, 255, 0, 0, 3, 0, 0, 0, 1, 2, 3, 4})},
        {"product above 32 bits", visiontest::bytes({0, 0, 0, 128, 0, 0, 0, 2, 2, 0, 0, 0, 1, 2, 3, 4})},
        {"product wrapping 64 bits to 0",
         visiontest::bytes({0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 1, 2, 3, 4})},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.bin"), c.record));
        VFile f(path("bad.bin"), VFile::READ);
        // The image holds pixels beforehand; a failed read must not leave them, nor a half-filled
        // picture.
        VImage image = pattern_image(2, 2, 1);
        EXPECT_FALSE(image.read(&f)) << c.what;
        EXPECT_TRUE(image.inq_is_empty()) << c.what;
    }
}

}  // namespace
