// The hair network: its input channels and output bytes against numpy's
// formulas, the output size of the crop, the model file's tags and stack
// checks, bad files and bad inputs, and the forward pass against OpenCV's
// dnn module running the same stack and weights. No trained network
// exists: every test writes its own random-weight network.
#include "HLXFaceLib/Hair/HairNetInstance.h"

#include "HLXFaceLib/Hair/HairNetStack.h"
#include "HLXVisionLib/Base/VException.h"
#include "tests/HLXFaceLib/Hair/HairNetOpenCV.h"
#include "tests/HLXFaceLib/Hair/HairTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

using HLXFaceLib::HairNetInstance;
using HLXFaceLib::input_rgbxy;
using HLXFaceLib::loss_binary_log_vimage_;
using HLXFaceLib::rgbxy;
using HLXVisionLib::VException;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// Reads the file unchanged, with no newline translation. A file that cannot be opened gives an
// empty string, not an error.
std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held before, so the tests can reuse one name for case after case. The
// stream closes on return, and the bytes are on file before a network is constructed from them.
void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// dlib's form of a string: a length of one byte (control 0x01, then the
// length), then the characters.
std::string dlib_string(const std::string& s)
{
    // For example "input_rgbxy" has 11 characters and becomes 13 bytes: 0x01, 0x0b and the text.
    std::ostringstream out;
    dlib::serialize(s, out);
    return out.str();
}

// The constructor's exception text; empty when it did not throw.
std::string construction_error(const std::string& path)
{
    // The network lives only inside the try block. Exceptions of other types than VException are
    // not caught here, so they fail the calling test instead of passing as a refusal.
    try {
        HairNetInstance net{VString(path)};
    } catch (const VException& e) {
        return e.what();
    }
    return std::string();
}

// A picture crop of the given size out of astronaut.png (RGB layers), or
// a drawn gradient when the picture is missing.
VImage picture(unsigned int cols, unsigned int rows)
{
    // imread answers an empty matrix for a file it cannot read, which is what selects the gradient
    // below.
    const cv::Mat bgr = cv::imread(hairtest::astronaut_path(), cv::IMREAD_COLOR);
    VImage out(rows, cols, 3);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < 3; ++l) {
                // The gradient differs by row, column and layer: row 2, column 5, layer 1 gives 14
                // + 15 + 50 = 79.
                unsigned char v = static_cast<unsigned char>((r * 7 + c * 3 + l * 50) % 256);
                // The crop starts at row 60, column 150 and wraps round at the picture's edges, so
                // no requested size reads outside it. OpenCV stores blue first, hence 2 - l: layer
                // 0 takes element 2, the red one.
                if (!bgr.empty())
                    v = bgr.at<cv::Vec3b>(static_cast<int>((60 + r) % static_cast<unsigned int>(bgr.rows)),
                                          static_cast<int>((150 + c) % static_cast<unsigned int>(bgr.cols)))[2 - l];
                out.set(r, c, l, v);
            }
    return out;
}

// Gives each test its own folder with a freshly written network, so a test may add damaged files
// beside it without touching another test's input. The folder and its files go when the fixture is
// destroyed.
class HairNetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a path in
        // a folder that was not made.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("hair_class_conv_all.net").toStdString();
        HairNetInstance::s_write_random_network(VString(path), 7);
    }
    QTemporaryDir dir;
    std::string path;
};

}  // namespace

TEST(HairNetInputTest, ChannelsFollowTheFormulas)
{
    // White, the mean colour's neighbourhood and black.
    VImage image(3, 4, 3);
    const unsigned char colours[3][3] = {{255, 255, 255}, {123, 117, 104}, {0, 0, 0}};
    // Row r holds colour r in each of its four columns, so a row of the tensor stands for one
    // colour.
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            for (unsigned int l = 0; l < 3; ++l)
                image.set(r, c, l, colours[r][l]);
    // Centre and size give x from 44 to 438 and y from 30 to 382. The image of 4 x 3 pixels is
    // much smaller: the rectangle only feeds the positional channels and need not match the pixel
    // count.
    const VRect crop(VPoint2D(44 + 197, 30 + 176), 394, 352, 0);
    rgbxy record{image, crop};
    dlib::resizable_tensor t;
    input_rgbxy().to_tensor(&record, &record + 1, t);
    ASSERT_EQ(t.num_samples(), 1);
    ASSERT_EQ(t.k(), 5);
    ASSERT_EQ(t.nr(), 3);
    ASSERT_EQ(t.nc(), 4);
    // The tensor is stored plane by plane, then row by row, here with 3 rows and 4 columns: at(2,
    // 2, 3) reads element (2 * 3 + 2) * 4 + 3 = 35.
    auto at = [&](long k, long r, long c) { return t.host()[(k * 3 + r) * 4 + c]; };
    // White: about 0.517, 0.539 and 0.589.
    EXPECT_NEAR(at(0, 0, 0), 0.5165, 1e-4);
    EXPECT_NEAR(at(1, 0, 0), 0.5391, 1e-4);
    EXPECT_NEAR(at(2, 0, 0), 0.5887, 1e-4);
    EXPECT_NEAR(at(0, 1, 2), (123 - 122.782) / 256, 1e-7);
    EXPECT_NEAR(at(2, 2, 3), -104.298 / 256, 1e-7);

    // The positional channels against numpy, over the crop's rectangle and
    // a band of it coded relative to the crop.
    struct Case {
        unsigned int rows, cols;
        VRect rect;
    };
    // The second rectangle spans x 0 to 394 and y 160 to 352. The third spans 10 x 12 units over
    // 11 columns and 7 rows, so there a pixel step is not one unit and code that ignored the
    // rectangle's size would fail.
    for (const Case& c : {Case{352, 394, crop}, Case{192, 394, VRect(VPoint2D(197, 160 + 96), 394, 192, 0)},
                          Case{7, 11, VRect(VPoint2D(5, 6), 10, 12, 0)}}) {
        rgbxy band{VImage(c.rows, c.cols, 3), c.rect};
        input_rgbxy().to_tensor(&band, &band + 1, t);
        // Seventeen significant digits carry a double through text without loss, so the script
        // computes from the same rectangle.
        const hairtest::ScriptOutput ref = hairtest::run_script(
            "hair_reference.py", {"channels", QString::number(c.rows), QString::number(c.cols),
                                  QString::number(c.rect.inq_min_x(), 'g', 17),
                                  QString::number(c.rect.inq_max_x(), 'g', 17),
                                  QString::number(c.rect.inq_min_y(), 'g', 17),
                                  QString::number(c.rect.inq_max_y(), 'g', 17)});
        REQUIRE_REFERENCE(ref);
        ASSERT_EQ(ref.at("ch3").size(), c.cols);
        ASSERT_EQ(ref.at("ch4").size(), c.rows);
        const long plane = static_cast<long>(c.rows * c.cols);
        // Channel 3 varies along the columns and is read in the last row, channel 4 along the rows
        // and is read in the last column. For 7 x 11 pixels a plane has 77 elements, so the last
        // row of channel 3 starts at 3 * 77 + 6 * 11 = 297.
        for (unsigned int j = 0; j < c.cols; ++j)
            EXPECT_NEAR(t.host()[3 * plane + (c.rows - 1) * c.cols + j], ref.at("ch3")[j], 1e-7) << j;
        for (unsigned int i = 0; i < c.rows; ++i)
            EXPECT_NEAR(t.host()[4 * plane + i * c.cols + c.cols - 1], ref.at("ch4")[i], 1e-7) << i;
    }
    // The crop: column 0 is 44 / 640 - 0.5, the last column short of 438 / 640 - 0.5.
    rgbxy whole{VImage(352, 394, 3), crop};
    input_rgbxy().to_tensor(&whole, &whole + 1, t);
    const long plane = 352 * 394;
    EXPECT_NEAR(t.host()[3 * plane], 44.0 / 640 - 0.5, 1e-7);
    // 394 columns over 394 units make a step of 1 / 640, so column 393 sits at 437 / 640 - 0.5,
    // about 0.183. The rectangle's right edge itself is not reached.
    EXPECT_NEAR(t.host()[3 * plane + 393], (393.0 + 44) / 640 - 0.5, 1e-6);
    EXPECT_LT(t.host()[3 * plane + 393], 438.0 / 640 - 0.5);
    EXPECT_NEAR(t.host()[4 * plane], 30.0 / 640 - 0.5, 1e-7);
    // The offset 351 * 394 is the first element of the last row: (351 + 30) / 640 - 0.5, about
    // 0.095.
    EXPECT_NEAR(t.host()[4 * plane + 351 * 394], (351.0 + 30) / 640 - 0.5, 1e-6);

    // Two records of different sizes, or none, are refused.
    rgbxy two[2] = {{VImage(4, 4, 3), crop}, {VImage(5, 4, 3), crop}};
    EXPECT_THROW(input_rgbxy().to_tensor(two, two + 2, t), dlib::error);
    // The range from two to two is empty.
    EXPECT_THROW(input_rgbxy().to_tensor(two, two, t), dlib::error);
}

TEST(HairNetLossTest, BytesFollowTheLogistic)
{
    // The logistic of 0 is 0.5, and 0.5 * 255 = 127.5; the byte is the lower neighbour, 127, not
    // the rounded 128.
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(0.0f), 127);
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(50.0f), 255);
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(-50.0f), 0);
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(-std::numeric_limits<float>::infinity()), 0);
    // C++ leaves the conversion of a NaN to an integer undefined, so the byte for it has to be
    // chosen explicitly; it is 0.
    EXPECT_EQ(loss_binary_log_vimage_::probability_byte(std::numeric_limits<float>::quiet_NaN()), 0);
    // The small values sit near a step between bytes: the logistic times 255 is about 127.76 for
    // 0.004 and 128.14 for 0.01.
    const std::vector<float> values = {-8.f, -3.5f, -1.f, -0.2f, -0.01f, 0.01f, 0.004f, 0.3f, 1.f, 2.7f, 5.5f, 9.f};
    QStringList args{"bytes"};
    // Nine significant digits are enough to give back the same float on the script's side.
    for (float v : values)
        args << QString::number(static_cast<double>(v), 'g', 9);
    const hairtest::ScriptOutput ref = hairtest::run_script("hair_reference.py", args);
    REQUIRE_REFERENCE(ref);
    ASSERT_EQ(ref.at("bytes").size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(loss_binary_log_vimage_::probability_byte(values[i]), static_cast<int>(ref.at("bytes")[i]))
            << values[i];
}

TEST_F(HairNetFixture, CropGivesTheEighthSizedMap)
{
    HairNetInstance net{VString(path)};
    // Three poolings halve each side, dropping a remainder: 394, 197, 98, 49 and 352, 176, 88, 44.
    // The result is held by reference and last read before the network runs again below.
    const VImage& p = net.run(picture(394, 352), VRect(VPoint2D(44 + 197, 30 + 176), 394, 352, 0));
    EXPECT_EQ(p.inq_no_cols(), 49u);
    EXPECT_EQ(p.inq_no_rows(), 44u);
    EXPECT_EQ(p.inq_no_layers(), 1u);
    EXPECT_EQ(net.inq_output().inq_no_cols(), 49u);
    // The bytes are the loss layer's of the raw values.
    const std::vector<float> v = net.inq_output_values();
    ASSERT_EQ(v.size(), 49u * 44u);
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(p.inq(static_cast<unsigned int>(i)), loss_binary_log_vimage_::probability_byte(v[i])) << i;
    // A random network still answers something other than one value.
    EXPECT_GT(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()), 1e-3);

    // Other sizes: 1 + (n - 2) / 2 three times.
    struct Case {
        unsigned int cols, rows, out_cols, out_rows;
    };
    // The divisions drop the fraction: 17 gives 1 + 15 / 2 = 8, then 4, then 2, and 33 gives 16,
    // 8, 4. A side of 8 is the smallest here and ends at 1.
    for (const Case& c : {Case{8, 8, 1, 1}, Case{17, 9, 2, 1}, Case{40, 33, 5, 4}}) {
        const VImage& q = net.run(picture(c.cols, c.rows), VRect(c.cols, c.rows));
        EXPECT_EQ(q.inq_no_cols(), c.out_cols) << c.cols;
        EXPECT_EQ(q.inq_no_rows(), c.out_rows) << c.rows;
    }
}

TEST_F(HairNetFixture, ForwardPassEqualsOpenCV)
{
    HairNetInstance net{VString(path)};
    // Both sizes meet an odd side on the way, 122, 61, 30, 15 and 97, 48, 24, 12. Pooling that
    // rounded up would end at 16 and 13, so the sizes also tell the two ways of rounding apart.
    const unsigned int cols = 122, rows = 97;
    const VRect rect(VPoint2D(100, 120), 122, 97, 0);
    ASSERT_EQ(net.run(picture(cols, rows), rect).inq_no_rows(), 12u);
    const std::vector<float> got = net.inq_output_values();

    // The same input, stack and weights in OpenCV's dnn module, layer by layer.
    rgbxy record{picture(cols, rows), rect};
    dlib::resizable_tensor t;
    input_rgbxy().to_tensor(&record, &record + 1, t);
    const std::vector<HairNetInstance::Convolution> convs = net.inq_convolutions();
    ASSERT_EQ(convs.size(), 6u);
    // opencv_stack wraps each weight array as a matrix of these four dimensions, so a shorter
    // array would be read past its end. The first convolution, for example, needs 6 * 5 * 5 * 5 =
    // 750 values.
    for (const HairNetInstance::Convolution& c : convs)
        ASSERT_EQ(c.weights.size(), static_cast<std::size_t>(c.filters * c.inputs * c.side * c.side));
    const cv::Mat blob = hairtest::input_blob(t);
    cv::dnn::Net reference = hairtest::opencv_stack(convs);
    reference.setInput(blob);
    const cv::Mat out = reference.forward();
    // Dimensions 2 and 3 of the blob are rows and columns; 12 * 15 = 180 values are compared.
    ASSERT_EQ(out.total(), got.size());
    ASSERT_EQ(out.size[2], 12);
    ASSERT_EQ(out.size[3], 15);
    const float* want = out.ptr<float>();
    const float lo = *std::min_element(want, want + out.total());
    const float hi = *std::max_element(want, want + out.total());
    // The tolerance below is a fraction of this range, so a nearly constant output would make it
    // meaningless.
    ASSERT_GT(hi - lo, 1e-3);
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - want[i]));
    // The bound scales with the output because random weights fix no natural size for it: a range
    // of 0.5 allows a difference of 0.00005.
    EXPECT_LT(worst, 1e-4 * (hi - lo));
    std::printf("dlib against OpenCV dnn: largest difference %.3g of an output range %.3g\n", worst,
                static_cast<double>(hi - lo));
}

TEST_F(HairNetFixture, ModelFileTags)
{
    const std::string original = read_bytes(path);
    ASSERT_LE(static_cast<long long>(original.size()), HairNetInstance::inq_max_file_bytes());
    ASSERT_GE(static_cast<long long>(original.size()), 4 * HairNetInstance::inq_no_parameters());
    // The six convolutions, weights and biases together, hold 756 + 2416 + 12832 + 188280 + 494004
    // + 85 values. The first is 5 inputs * 6 filters * 25 + 6 = 756.
    EXPECT_EQ(HairNetInstance::inq_no_parameters(), 698373);
    EXPECT_EQ(construction_error(path), "");

    // The search includes the length byte, so it finds the whole serialized name and not the same
    // letters at the start of a longer one.
    const std::string loss_tag = dlib_string("loss_binary_log_vimage_");
    const std::string input_tag = dlib_string("input_rgbxy");
    const std::size_t loss_at = original.find(loss_tag);
    const std::size_t input_at = original.find(input_tag);
    ASSERT_NE(loss_at, std::string::npos);
    ASSERT_NE(input_at, std::string::npos);
    // One replaced tag: loss picks the loss layer's tag or else the input layer's, and problem
    // tells whether the word "Problem" must appear on standard output.
    struct Case {
        std::string tag;
        bool loss;
        bool accepted;
        bool problem;
        const char* message;
    };
    // Two other loss names load silently. A refused loss name also prints a problem, while a
    // refused input name only throws. The last row differs from the right name by one underscore,
    // so a comparison of prefixes would fail.
    const Case cases[] = {
        {"loss_binary_log_image_", true, true, false, ""},
        {"loss_binary_log_image_center_", true, true, false, ""},
        {"loss_binary_log_", true, false, true, "Unexpected version found while deserializing dlib::loss_binary_log_vimage."},
        {"loss_mmod_", true, false, true, "Unexpected version found while deserializing dlib::loss_binary_log_vimage."},
        {"input_rgb_image", false, false, false, "Unexpected version found while deserializing dlib::input_rgbxy."},
        {"input_rgbxy_", false, false, false, "Unexpected version found while deserializing dlib::input_rgbxy."},
    };
    for (const Case& c : cases) {
        std::string bytes = original;
        const std::size_t at = c.loss ? loss_at : input_at;
        // The new tag may have another length, and the bytes after it move along:
        // "loss_binary_log_" takes 18 bytes in place of 25. The file stays readable because the
        // tag carries its own length.
        bytes.replace(at, (c.loss ? loss_tag : input_tag).size(), dlib_string(c.tag));
        const std::string file = dir.filePath("tagged.net").toStdString();
        write_bytes(file, bytes);
        // The capture must be ended before the next case starts one; construction_error turns a
        // refusal into text, so control still reaches the line that ends it.
        testing::internal::CaptureStdout();
        const std::string error = construction_error(file);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.tag;
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.tag << ": " << error;
            EXPECT_NE(error.find(file), std::string::npos) << c.tag << ": " << error;
        }
        // Comparing the two truth values checks that the word is absent as well as that it is
        // present.
        EXPECT_EQ(printed.find("Problem") != std::string::npos, c.problem) << c.tag << ": " << printed;
    }
}

namespace {

// A network of the stack's layers with the first convolution changed,
// written set up and cleaned as the random network is.
template <long filters, long side, long pad>
std::string write_other_stack(const QTemporaryDir& dir)
{
    using namespace HLXFaceLib::hairnet;
    using other_block1 = pool<relu<con<filters, side, pad, HLXFaceLib::input_rgbxy>>>;
    using other_block2 = pool<relu<con<16, 5, 2, other_block1>>>;
    using other_block3 = pool<relu<con<32, 5, 2, other_block2>>>;
    using other =
        HLXFaceLib::loss_binary_log_vimage<con<1, 1, 0, relu<con<84, 7, 3, relu<con<120, 7, 3, other_block3>>>>>>;
    std::unique_ptr<other> net(new other);
    rgbxy record{picture(16, 16), VRect(16, 16)};
    dlib::resizable_tensor t;
    net->to_tensor(&record, &record + 1, t);
    // dlib sizes a convolution's weights on its first forward pass, so without this step the file
    // would hold empty tensors and be refused for that instead of for its different stack.
    // subnet() leaves out the loss layer, which needs no set-up here.
    net->subnet().forward(t);
    net->clean();
    // Filters and side are part of the name, so the two networks written by one test become
    // other_6_3.net and other_8_5.net.
    const std::string file =
        dir.filePath(QString("other_%1_%2.net").arg(filters).arg(side)).toStdString();
    std::ofstream out(file, std::ios::binary);
    dlib::serialize(*net, out);
    return file;
}

}  // namespace

TEST_F(HairNetFixture, OtherStacksAreRefused)
{
    // A 3 x 3 first kernel: dlib's own check names it.
    std::string error = construction_error(write_other_stack<6, 3, 2>(dir));
    EXPECT_NE(error.find("Wrong nr found while deserializing dlib::con_"), std::string::npos) << error;
    // Eight first filters: dlib reads the count from the file, the
    // instance refuses it.
    error = construction_error(write_other_stack<8, 5, 2>(dir));
    // The message counts convolutions from 1.
    EXPECT_NE(error.find("convolution 1 has 8 filters, the stack 6"), std::string::npos) << error;
}

TEST_F(HairNetFixture, BadFilesThrowNamingTheFile)
{
    const std::string original = read_bytes(path);
    const std::string missing = dir.filePath("missing.net").toStdString();
    std::string error = construction_error(missing);
    EXPECT_NE(error.find("Unable to open " + missing + " for reading."), std::string::npos) << error;

    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Adding the full limit to the original exceeds the limit whatever the original's size.
    const std::string grown = original + std::string(static_cast<std::size_t>(HairNetInstance::inq_max_file_bytes()), '\0');
    // The cases one byte short and one byte long together require that the network ends exactly at
    // the end of the file.
    const Case cases[] = {
        {"empty", std::string(), "not the hair network's layers"},
        {"cut", original.substr(0, original.size() / 2), "not the hair network's layers"},
        {"one byte short", original.substr(0, original.size() - 1), "not the hair network's layers"},
        {"trailing", original + "x", "not the hair network's layers"},
        {"too large", grown, "larger than the network's weights need"},
        {"text", std::string("hello, this is not a network"), "not the hair network's layers"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.filePath("bad.net").toStdString();
        write_bytes(file, c.bytes);
        error = construction_error(file);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << c.name << ": " << error;
    }
    // Every byte of the first 64 turned over in turn: refused or read, no crash.
    for (std::size_t i = 0; i < 64 && i < original.size(); ++i) {
        std::string bytes = original;
        // Inverting all eight bits guarantees a changed byte, 0x01 becoming 0xfe for example.
        bytes[i] = static_cast<char>(~bytes[i]);
        const std::string file = dir.filePath("flipped.net").toStdString();
        write_bytes(file, bytes);
        // A damaged loss tag prints to standard output, so the text is captured and dropped. The
        // result is ignored, since either outcome is allowed; an exception of another type would
        // still fail the test.
        testing::internal::CaptureStdout();
        construction_error(file);
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(HairNetFixture, BadInputsWarnAndGiveNothing)
{
    HairNetInstance net{VString(path)};
    struct Case {
        const char* name;
        VImage image;
    };
    // Seven rows pool to 3, then 1, and leave nothing for the third pooling, while the 30 columns
    // would be enough: one short side is sufficient for a refusal.
    const Case cases[] = {{"empty", VImage()},
                          {"grey", VImage(20, 20, 1)},
                          {"four layers", VImage(20, 20, 4)},
                          {"too small", VImage(7, 30, 3)}};
    for (const Case& c : cases) {
        // A new collector for each case keeps the expected count at one.
        facepictures::WarningTexts warnings;
        EXPECT_EQ(net.run(c.image, VRect(20, 20)).inq_no_elements(), 0u) << c.name;
        EXPECT_EQ(warnings.count_containing("HairNetInstance::run"), 1) << c.name;
    }
    facepictures::WarningTexts warnings;
    // The vector starts with three images so that the check for an empty one shows that a failed
    // run clears old results.
    std::vector<VImage> out(3);
    rgbxy none{VImage(10, 10, 3), VRect(10, 10)};
    EXPECT_FALSE(net.run(&none, &none, &out));
    EXPECT_TRUE(out.empty());
    rgbxy two[2] = {{VImage(10, 10, 3), VRect(10, 10)}, {VImage(12, 10, 3), VRect(10, 12)}};
    EXPECT_FALSE(net.run(two, two + 2, &out));
    // One warning comes from the empty range and one from the two records of different heights.
    EXPECT_EQ(warnings.count_containing("HairNetInstance::run"), 2);
    // Two records of one size give two maps.
    rgbxy pair[2] = {{picture(24, 16), VRect(24, 16)}, {picture(24, 16), VRect(VPoint2D(40, 40), 24, 16, 0)}};
    ASSERT_TRUE(net.run(pair, pair + 2, &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].inq_no_cols(), 3u);
    EXPECT_EQ(out[1].inq_no_rows(), 2u);
}
