// Tests of the PNG reader on files made by ImageMagick and on hand-made
// broken files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <zlib.h>

#include "tests/TestSupport.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "tests/ZLibrary/Image/PngTiffTestSupport.h"

using namespace pngtifftest;
using imgtest::Pic;
using imgtest::Px;

namespace {

// Fixture for pictures written by convert and read back. Each test gets a new fixture object with
// its own scratch directory, so two tests can both use a name such as rgb8.png.
class PngReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // directory.
        ASSERT_TRUE(dir.ok());
        KYTEST_REQUIRE(have_tool("convert"), "ImageMagick convert is not installed");
    }

    // A file made by convert from a PAM picture with extra options before
    // the output name.
    std::string make(std::string const& name, std::vector<std::vector<std::vector<unsigned>>> const& rows,
                     unsigned maxval, QStringList const& options)
    {
        // The rows go from top to bottom, each a list of pixels, each pixel a list of samples;
        // maxval is the full value of a sample. The PAM file takes the whole output name plus its
        // own ending, such as rgb8.png.pam, so it cannot overwrite the result.
        const std::string pam = dir.file(name + ".pam");
        // The fatal ASSERT macros need a function returning void, so a failure is only recorded
        // here and the path is returned anyway.
        EXPECT_TRUE(write_pam(pam, rows, maxval));
        const std::string out = dir.file(name);
        QStringList args{QString::fromStdString(pam)};
        args << options << QString::fromStdString(out);
        EXPECT_TRUE(convert(args)) << name;
        return out;
    }

    // Gives 0 when the read succeeds and otherwise the code of the ZImageRWError; an exception of
    // another type passes through to the test. Each call uses a new reader, so nothing carries
    // over from an earlier one, and the image is freed at once by the temporary unique_ptr.
    int read_code(std::string const& path, bool general)
    {
        ZPngImageReader reader(loc(path));
        try {
            if (general)
                std::unique_ptr<ZGeneralPixelMap>(reader.read_image_general(0, 0));
            else
                std::unique_ptr<ZPixelMap>(reader.read_image(0, 0));
        } catch (const ZImageRWError& e) {
            return int(e.inq_code());
        }
        return 0;
    }

    kytest::ScratchDir dir;
};

// Samples are in the order red, green, blue, top row first. The pure colours reveal swapped
// channels, and the second row has a different value in each sample, which reveals shifted pixels.
const std::vector<std::vector<std::vector<unsigned>>> k_rgb = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
};

}  // namespace

TEST_F(PngReaderTest, Rgb8GivesBgra8WithOpaqueAlphaBottomUp)
{
    // Colour type 2 is plain RGB. Without this option convert may choose a palette for a picture
    // of only six colours.
    const std::string f = make("rgb8.png", k_rgb, 255, {"-define", "png:color-type=2"});
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_bgra8);
    // Px is in the order blue, green, red, alpha and Pic starts with the top row, so the red pixel
    // {255, 0, 0} is expected as {0, 0, 255, 255}. The file has no alpha; the reader supplies 255.
    EXPECT_TRUE(imgtest::matches(*m, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                         {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
    // The top row of the picture is the last row in memory.
    EXPECT_EQ(m->inq_row(1)[2], 255);
    // The attributes describe the file and not the map: three samples per pixel, although a
    // zpf_bgra8 pixel has four.
    const std::shared_ptr<ZImageAttrs>& a = reader.get_image_attrs();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->inq_width(), 3);
    EXPECT_EQ(a->inq_height(), 2);
    EXPECT_EQ(a->inq_samples_per_pixel(), 3);
    EXPECT_EQ(a->inq_bits_per_sample(), 8);
}

TEST_F(PngReaderTest, Rgb8ThroughTheOlderMap)
{
    const std::string f = make("rgb8.png", k_rgb, 255, {"-define", "png:color-type=2"});
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->inq_colour());
    // Converting the older map lets the same comparison serve both kinds; the converted pixels are
    // expected to be opaque.
    ZGeneralPixelMap g(*m);
    EXPECT_TRUE(imgtest::matches(g, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                        {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
}

TEST_F(PngReaderTest, Rgba16KeepsSamplesAndAlpha)
{
    // PNG stores 16-bit samples with the high byte first. Values with two different bytes show a
    // missing swap: 258 is 0x0102 and would come out as 513.
    const std::vector<std::vector<std::vector<unsigned>>> rows = {
        {{65535, 1, 258, 1000}, {0x1234, 0xABCD, 0x00FF, 65535}},
    };
    const std::string f = make("rgba16.png", rows, 65535, {"-define", "png:bit-depth=16", "-define",
                                                           "png:color-type=6"});
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_bgra16);
    EXPECT_TRUE(imgtest::matches(*m, Pic{{Px{258, 1, 65535, 1000}, Px{0x00FF, 0xABCD, 0x1234, 65535}}}));
}

TEST_F(PngReaderTest, Grey16WithAlphaKeepsOnlyGrey)
{
    // Each pixel is grey followed by alpha. Alpha is dropped without being multiplied in: grey
    // 1000 stays 1000 although its alpha is only 5.
    const std::vector<std::vector<std::vector<unsigned>>> rows = {{{1000, 5}, {65535, 60000}}, {{0, 0}, {257, 1}}};
    const std::string f = make("ga16.png", rows, 65535, {"-define", "png:bit-depth=16", "-define",
                                                         "png:color-type=4"});
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_y16);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{1000, 65535}, {0, 257}})));
    EXPECT_EQ(reader.get_image_attrs()->inq_samples_per_pixel(), 2);
}

TEST_F(PngReaderTest, Grey8GivesY8)
{
    const std::vector<std::vector<std::vector<unsigned>>> rows = {{{1}, {2}, {3}}, {{200}, {100}, {0}}};
    const std::string f = make("g8.png", rows, 255, {"-define", "png:color-type=0", "-define", "png:bit-depth=8"});
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_y8);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{1, 2, 3}, {200, 100, 0}})));
    // The same reader is used a second time, through the other method, so a read must not depend
    // on where the previous one stopped.
    std::unique_ptr<ZPixelMap> old(reader.read_image(0, 0));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->inq_colour());
    EXPECT_TRUE(imgtest::matches(ZGeneralPixelMap(*old), imgtest::grey({{1, 2, 3}, {200, 100, 0}})));
}

TEST_F(PngReaderTest, PaletteExpandsToColourAndTransparency)
{
    const std::string pam = dir.file("pal.pam");
    ASSERT_TRUE(write_pam(pam, k_rgb, 255));
    const std::string f = dir.file("pal8.png");
    // The PNG8 prefix makes convert write a palette file.
    ASSERT_TRUE(convert({QString::fromStdString(pam), QString::fromStdString("PNG8:" + f)}));
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 26u);
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 4 each of
    // width and height, 1 of bit depth. Type 3 is a palette; any other type would leave the
    // expansion untested. The size check before it keeps the index in range.
    ASSERT_EQ(b[25], 3) << "ImageMagick did not write a palette file";
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_bgra8);
    EXPECT_TRUE(imgtest::matches(*m, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                         {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
    // A palette file stores one index per pixel, so the attributes say 1 although the map holds
    // full colours.
    EXPECT_EQ(reader.get_image_attrs()->inq_samples_per_pixel(), 1);

    // One opaque red pixel and one green pixel with alpha 0. PNG keeps the transparency of a
    // palette apart from its colours, so the reader has to join the two.
    const std::vector<std::vector<std::vector<unsigned>>> rgba = {{{255, 0, 0, 255}, {0, 255, 0, 0}}};
    const std::string pam2 = dir.file("palt.pam");
    ASSERT_TRUE(write_pam(pam2, rgba, 255));
    const std::string f2 = dir.file("palt.png");
    ASSERT_TRUE(convert({QString::fromStdString(pam2), QString::fromStdString("PNG8:" + f2)}));
    ZPngImageReader reader2(loc(f2));
    std::unique_ptr<ZGeneralPixelMap> m2(reader2.read_image_general(0, 0));
    ASSERT_TRUE(m2);
    EXPECT_EQ(m2->inq_pixelformat(), zpf_bgra8);
    // The arguments after the map are column, row and component, with component 3 being alpha and
    // 2 red.
    EXPECT_EQ(imgtest::sample(*m2, 0, 0, 3), 255u);
    EXPECT_EQ(imgtest::sample(*m2, 1, 0, 3), 0u);
    EXPECT_EQ(imgtest::sample(*m2, 0, 0, 2), 255u);
}

TEST_F(PngReaderTest, InterlacedFileReadsTheSame)
{
    const std::string f = make("inter.png", k_rgb, 255, {"-interlace", "PNG", "-define", "png:color-type=2"});
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 29u);
    // Byte 28 is the last of the header data, three after the colour type, and 1 means interlaced.
    // The pixels then arrive in seven passes, and the map is complete only after the last.
    ASSERT_EQ(b[28], 1) << "not interlaced";
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                         {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
}

TEST_F(PngReaderTest, BitDepthsOtherThan8Or16AreRefused)
{
    const std::vector<std::vector<std::vector<unsigned>>> bw = {{{0}, {255}, {0}}, {{255}, {0}, {255}}};
    const std::string f = make("bw.png", bw, 255, {"-define", "png:bit-depth=1", "-define", "png:color-type=0"});
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 25u);
    // Byte 24 is the bit depth, just before the colour type. Had convert written 8 bits, the
    // refusal below could not be tested.
    ASSERT_EQ(b[24], 1) << "not a 1-bit file";
    EXPECT_EQ(read_code(f, true), ZImageRWError::png_unsupported_bits);
    EXPECT_EQ(read_code(f, false), ZImageRWError::png_unsupported_bits);

    // The same picture widened to 16 bits per sample: read_image refuses it, while
    // read_image_general accepts it. Which depths are allowed thus depends on the method called.
    const std::string f16 = make("rgb16.png", k_rgb, 255, {"-depth", "16", "-define", "png:bit-depth=16"});
    EXPECT_EQ(read_code(f16, false), ZImageRWError::png_unsupported_bits);
    EXPECT_EQ(read_code(f16, true), 0);
}

TEST_F(PngReaderTest, EmbeddedProfileIsRead)
{
    const std::string icc = dir.file("p.icc");
    const ZData bytes = make_profile("Test RGB profile");
    ASSERT_TRUE(write_bytes(icc, Bytes(bytes.inq_data(), bytes.inq_data() + bytes.inq_nbytes())));
    const std::string f = make("icc.png", k_rgb, 255, {"-profile", QString::fromStdString(icc)});
    ZPngImageReader reader(loc(f));
    // No image has been read at this point, so asking for the metadata has to make the reader
    // fetch it from the file.
    const std::shared_ptr<ZImageMetaData>& meta = reader.get_meta_data();
    ASSERT_TRUE(meta);
    ASSERT_TRUE(meta->inq_icc());
    EXPECT_EQ(meta->inq_icc()->inq_data().inq_nbytes(), bytes.inq_nbytes());
    // PNG stores a profile compressed, so this comparison also covers unpacking it. The kinds of
    // metadata that the file lacks are null pointers, not empty objects.
    EXPECT_TRUE(*meta->inq_icc() == ZICC(bytes));
    EXPECT_FALSE(meta->inq_iptc_data());
    EXPECT_FALSE(meta->inq_xmp_data());
    EXPECT_FALSE(meta->inq_extra_information());

    const std::string plain = make("plain.png", k_rgb, 255, {"+profile", "*"});
    ZPngImageReader reader2(loc(plain));
    // The metadata object exists even when the file has no profile; only the profile inside it is
    // null.
    ASSERT_TRUE(reader2.get_meta_data());
    EXPECT_FALSE(reader2.get_meta_data()->inq_icc());
}

TEST_F(PngReaderTest, ImageReaderChoosesThePngReader)
{
    const std::string png = make("x.png", k_rgb, 255, {"-define", "png:color-type=2"});
    // Declared outside the try block so that the reader lives on after it, while an exception from
    // its constructor can still be reported with its description.
    std::unique_ptr<ZImageReader> holder;
    try {
        holder.reset(new ZImageReader(loc(png)));
    } catch (const ZException& e) {
        FAIL() << QString(ZStringQt(e.get_description())).toStdString();
    }
    ZImageReader& reader = *holder;
    // The cast gives null for any other class, so this proves which reader was chosen.
    EXPECT_NE(dynamic_cast<ZPngImageReader*>(reader.inq_reader()), nullptr);
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_width(), 3);
}

// ---------------------------------------------------------------------------
// Broken files (no tools needed)

namespace {

// Writes the high byte first, as PNG requires: 2 becomes 0, 0, 0, 2.
void put32(Bytes& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The length counts the data alone, while the checksum covers the four letters of the type and the
// data. Building both in td first gives crc32 one continuous block. Empty data is fine and gives
// length 0.
void chunk(Bytes& b, const char* type, Bytes const& data)
{
    put32(b, uint32_t(data.size()));
    Bytes td(type, type + 4);
    td.insert(td.end(), data.begin(), data.end());
    b.insert(b.end(), td.begin(), td.end());
    put32(b, uint32_t(crc32(0, td.data(), uInt(td.size()))));
}

// Each row in raw_rows must begin with its filter byte. Nothing is checked against width, height
// or format, so a test can build a file whose header is wrong or disagrees with its data while the
// checksums remain right.
Bytes png_file(uint32_t width, uint32_t height, int bit_depth, int colour_type, Bytes const& raw_rows)
{
    Bytes b{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.push_back(uint8_t(bit_depth));
    ihdr.push_back(uint8_t(colour_type));
    // Compression, filter method and interlace are all 0, which completes the 13 bytes of the
    // header.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    chunk(b, "IHDR", ihdr);
    // compressBound gives the largest size the result can have. compress then sets n to the size
    // really used, and the buffer is cut to it, since leftover bytes would end up in the chunk.
    uLongf n = compressBound(uLong(raw_rows.size()));
    Bytes z(n);
    compress(z.data(), &n, raw_rows.data(), uLong(raw_rows.size()));
    z.resize(n);
    chunk(b, "IDAT", z);
    chunk(b, "IEND", Bytes());
    return b;
}

class PngBrokenTest : public ::testing::Test
{
protected:
    // Writes the bytes over the previous broken.png and reads them with a new reader. The result
    // is the error code, or 0 when no ZImageRWError is thrown; message is filled in only when one
    // is.
    int code_of(Bytes const& bytes, bool general, std::string* message = nullptr)
    {
        const std::string f = dir.file("broken.png");
        EXPECT_TRUE(write_bytes(f, bytes));
        ZPngImageReader reader(loc(f));
        try {
            if (general)
                std::unique_ptr<ZGeneralPixelMap>(reader.read_image_general(0, 0));
            else
                std::unique_ptr<ZPixelMap>(reader.read_image(0, 0));
        } catch (const ZImageRWError& e) {
            // A std::string must not be built from a null pointer, so a missing message becomes an
            // empty one.
            if (message)
                *message = static_cast<const char*>(e.inq_message()) ? static_cast<const char*>(e.inq_message())
                                                                       : "";
            return int(e.inq_code());
        }
        return 0;
    }
    kytest::ScratchDir dir;
};

}  // namespace

// Shows that a file from png_file is accepted, so that a refusal in a later test can be put down
// to what that test changed.
TEST_F(PngBrokenTest, HandMadeFileReads)
{
    // Two rows of 2 grey pixels, filter byte 0 each.
    const Bytes ok = png_file(2, 2, 8, 0, Bytes{0, 10, 20, 0, 30, 40});
    const std::string f = dir.file("ok.png");
    ASSERT_TRUE(write_bytes(f, ok));
    ZPngImageReader reader(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{10, 20}, {30, 40}})));
}

TEST_F(PngBrokenTest, MissingFileIsCode14)
{
    // The reader is built outside the try block: a missing file must be noticed only when reading
    // starts, not in the constructor.
    ZPngImageReader reader(loc(dir.file("nothing.png")));
    try {
        reader.read_image_attrs_and_meta_data();
        FAIL() << "no exception";
    } catch (const ZImageRWError& e) {
        EXPECT_EQ(e.inq_code(), ZImageRWError::png_open_failed);
    }
}

TEST_F(PngBrokenTest, DamagedFilesGiveCode15)
{
    const Bytes ok = png_file(4, 4, 8, 2, Bytes(4 * (1 + 12), 7));
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", Bytes()});
    // At 14 bytes this is longer than the PNG signature, so the content is what fails and not the
    // length.
    cases.push_back({"wrong magic", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"signature only", Bytes(ok.begin(), ok.begin() + 8)});
    // The signature, chunk length and type take 16 bytes, so the file ends right after the width.
    cases.push_back({"cut in the header", Bytes(ok.begin(), ok.begin() + 20)});
    Bytes bad_crc = ok;
    // The checksum starts at 8 + 8 + 13 = 29. The XOR changes the byte whatever its value, while
    // the header fields stay valid.
    bad_crc[29] ^= 0xFF;  // the IHDR checksum
    cases.push_back({"header checksum", bad_crc});
    // png_file computes the checksum over the zero width, so only the value itself can be refused.
    // The same holds for colour type 5, which PNG does not define.
    cases.push_back({"zero width", png_file(0, 4, 8, 2, Bytes(4, 0))});
    cases.push_back({"bad colour type", png_file(4, 4, 8, 5, Bytes(20, 0))});
    // The header promises four rows of 1 + 4 * 3 = 13 bytes, but the compressed data, complete in
    // itself, holds only two.
    cases.push_back({"too little image data", png_file(4, 4, 8, 2, Bytes(2 * 13, 1))});
    Bytes cut_idat = ok;
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the checksum of the image
    // data and its last 4 bytes.
    cut_idat.resize(ok.size() - 20);
    cases.push_back({"cut in the image data", cut_idat});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const int general = code_of(c.bytes, true);
        const int old = code_of(c.bytes, false);
        EXPECT_EQ(general, ZImageRWError::png_read_failed);
        EXPECT_EQ(old, ZImageRWError::png_read_failed);
    }
}

TEST_F(PngBrokenTest, HugeHeaderIsRefusedBeforeAllocating)
{
    // 200000 x 200000 colour pixels would need 160 GB.
    const Bytes b = png_file(200000, 200000, 8, 6, Bytes(64, 0));
    const std::string f = dir.file("huge.png");
    ASSERT_TRUE(write_bytes(f, b));
    ZPngImageReader reader(loc(f));
    // Reading the header alone succeeds even at this size; the limit applies only when pixels are
    // asked for.
    reader.read_image_attrs_and_meta_data();
    EXPECT_EQ(reader.get_image_attrs()->inq_width(), 200000);
    std::string message;
    EXPECT_EQ(code_of(b, true, &message), ZImageRWError::png_read_failed);
    // Damaged data gives the same error code, and 64 bytes are far too few for this picture. Only
    // the message proves that the size was the reason.
    EXPECT_EQ(message, "Image too large");
    EXPECT_EQ(code_of(b, false), ZImageRWError::png_read_failed);
}

TEST_F(PngBrokenTest, PixelLimitCanBeLowered)
{
    const Bytes b = png_file(3, 3, 8, 0, Bytes{0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9});
    // The limit is static and so shared by all readers. It has to be put back, or later tests
    // would have their pictures refused.
    const long long before = ZPngImageReader::s_inq_max_pixels();
    // The picture has 3 * 3 = 9 pixels. A limit of 8 refuses it and a limit of 9 accepts it, so
    // the limit itself is still allowed.
    ZPngImageReader::s_set_max_pixels(8);
    const int refused = code_of(b, true);
    ZPngImageReader::s_set_max_pixels(9);
    const int accepted = code_of(b, true);
    ZPngImageReader::s_set_max_pixels(before);
    EXPECT_EQ(refused, ZImageRWError::png_read_failed);
    EXPECT_EQ(accepted, 0);
}
