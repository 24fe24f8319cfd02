// Recognising image files by signature and extension, the format reader's
// lazy header read, and the default general read through the older map.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZImageReaderBase.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace exiftest;

namespace {

class ZImageReaderTest : public ::testing::Test
{
protected:
    ZFileLocation put(const std::string& name, const Bytes& b)
    {
        EXPECT_TRUE(write_bytes(dir.file(name), b));
        return loc(name);
    }
    ZFileLocation loc(const std::string& name) const { return ZFileLocation(dir.file(name).c_str(), false); }
    kytest::ScratchDir dir;
};

struct MagicCase
{
    const char* name;
    Bytes bytes;
    int type;
};

class ZImageReaderMagicTest : public ZImageReaderTest, public ::testing::WithParamInterface<MagicCase>
{
};

TEST_P(ZImageReaderMagicTest, TypeFromTheFirstFourBytes)
{
    EXPECT_EQ(GetParam().type, ZImageReader::inq_type_from_magic(put("file.dat", GetParam().bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZImageReaderMagicTest,
    ::testing::Values(MagicCase{"Jpeg", Bytes{0xFF, 0xD8, 0x00, 0x00}, 1},
                      MagicCase{"Png", Bytes{0x89, 'P', 'N', 'G', 13, 10}, 3},
                      MagicCase{"TiffLittle", Bytes{'I', 'I', 42, 0, 8}, 2},
                      MagicCase{"TiffBig", Bytes{'M', 'M', 0, 42}, 2},
                      MagicCase{"NotTiff", Bytes{'B', 'B', 42, 0}, 0},
                      MagicCase{"SwappedTiffMagic", Bytes{'I', 'I', 0, 42}, 0},
                      MagicCase{"ShortJpeg", Bytes{0xFF, 0xD8, 0xFF}, 0}, MagicCase{"Empty", Bytes{}, 0}),
    [](const ::testing::TestParamInfo<MagicCase>& i) { return std::string(i.param.name); });

TEST_F(ZImageReaderTest, MissingFileHasNoSignature)
{
    EXPECT_EQ(0, ZImageReader::inq_type_from_magic(loc("missing.jpg")));
}

TEST_F(ZImageReaderTest, SupportedExtensions)
{
    struct Case
    {
        const char* name;
        bool supported;
        int type;
    };
    const Case cases[] = {{"a.jpg", true, 1},  {"a.JPE", true, 1},  {"a.Jpeg", true, 1}, {"a.tif", true, 2},
                          {"a.TIFF", true, 2}, {"a.png", true, 3},  {"a.gif", false, 0}, {"noext", false, 0},
                          {"a.jpg.bak", false, 0}, {"a.", false, 0}};
    for (const Case& c : cases) {
        const ZFileLocation l(c.name, false);
        EXPECT_EQ(c.supported, ZImageReader::is_type_supported(l)) << c.name;
        EXPECT_EQ(c.type, ZImageReader::inq_type_from_extension(l)) << c.name;
    }
}

int construct_code(const ZFileLocation& l, ZUString* description = nullptr)
{
    try {
        ZImageReader r(l);
        return r.inq_reader() != nullptr ? 0 : -2;
    } catch (const ZImageRWError& e) {
        if (description)
            *description = e.get_description();
        return e.error_id;
    } catch (const ZException&) {
        return -1;
    }
}

TEST_F(ZImageReaderTest, UnknownTypesAreRefusedWithTheExtensionInTheMessage)
{
    ZUString d;
    EXPECT_EQ(1, construct_code(loc("missing.BmP"), &d));
    const ZUString tail(L", error: 1, Can not read unsupported image type '.BmP'");
    ASSERT_GE(d.inq_nchars(), tail.inq_nchars());
    EXPECT_EQ(tail, d.substr(d.inq_nchars() - tail.inq_nchars(), -1));
    EXPECT_EQ(1, construct_code(put("bb.dat", Bytes{'B', 'B', 42, 0, 1, 2})));
    EXPECT_EQ(1, construct_code(put("noext", Bytes{1, 2, 3, 4})));
}

TEST_F(ZImageReaderTest, SignatureWinsOverTheExtension)
{
    // A JPEG named .PNG gets the JPEG reader; nothing is read yet.
    ZImageReader r(put("photo.PNG", Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    ASSERT_NE(nullptr, r.inq_reader());
    EXPECT_EQ(r.inq_file_location(), loc("photo.PNG"));
    EXPECT_NE(nullptr, dynamic_cast<ZImageReaderBase*>(r.inq_reader()));
    // An empty file named .jpg gets its reader from the extension.
    EXPECT_EQ(0, construct_code(put("empty.jpg", Bytes{})));
}

// A photograph as the tools make it: ImageMagick pixels, exiftool's EXIF
// orientation and an embedded Adobe RGB profile. The reader hands out the
// profile, the EXIF reader the orientation, and the profile choice by EXIF
// agrees with the embedded one.
TEST_F(ZImageReaderTest, ToolMadePhotographWithProfileAndOrientation)
{
    const char* adobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    KYTEST_REQUIRE(!(!have_tool("convert") || !have_tool("exiftool") || !QFile::exists(adobe)), "tools or profile missing");
    const std::string path = dir.file("photo.jpg");
    ASSERT_TRUE(run_tool("convert", {"-size", "24x16", "gradient:red-yellow", QString::fromStdString(path)}));
    ASSERT_TRUE(run_tool("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", "-ColorSpace=2",
                                      QString("-ICC_Profile<=") + adobe, QString::fromStdString(path)}));
    std::string desc;
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-ProfileDescription", QString::fromStdString(path)}, &desc));
    ASSERT_NE(std::string::npos, desc.find("Adobe RGB"));

    const ZFileLocation l(path.c_str(), false);
    ZImageReader r(l);
    std::shared_ptr<const ZICC> icc = r.get_icc();
    ASSERT_TRUE(icc);
    EXPECT_EQ(to_zdata(read_bytes(adobe)), icc->inq_data());
    EXPECT_EQ(2, int(icc->inq_exif_color_space()));
    ASSERT_TRUE(r.get_image_attrs());
    EXPECT_EQ(24, r.get_image_attrs()->size.width);
    EXPECT_EQ(16, r.get_image_attrs()->size.height);

    std::shared_ptr<ZExifData> exif = ZExifDataReader::read_exif_data(l);
    EXPECT_EQ(6, exif->get_orientation());
    EXPECT_EQ(2, exif->get_colorspace());
    // Metadata that carries both keeps the colour space of the profile.
    ZImageMetaData meta(*r.get_meta_data());
    meta.set_exif_data(exif);
    EXPECT_EQ(2, exif->get_colorspace());
}

// A format reader standing in for the real ones.
class FakeReader : public ZImageReaderBase
{
public:
    explicit FakeReader(const ZFileLocation& l, bool colour = true) : ZImageReaderBase(l), colour(colour) {}
    void read_image_attrs_and_meta_data() override
    {
        ++header_reads;
        if (fail)
            throw ZImageRWError(location, ZImageRWError::jpeg_read_failed, ZString("broken"));
        set_image_attrs(std::make_shared<ZImageAttrs>(3, 2, colour ? 3 : 1, 8, 0, false));
        set_meta_data(std::make_shared<ZImageMetaData>());
    }
    ZPixelMap* read_image_data(int width, int height) override
    {
        last_hint_w = width;
        last_hint_h = height;
        ZPixelMap* m = new ZPixelMap(ZPixelMapAttrs(3, 2, colour));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3 * m->inq_bytes_per_pixel(); ++x)
                m->inq_row(y)[x] = static_cast<unsigned char>(10 * y + x);
        return m;
    }
    int header_reads = 0;
    bool fail = false;
    bool colour;
    int last_hint_w = -1;
    int last_hint_h = -1;
};

TEST(ZImageReaderBaseTest, HeaderIsReadOnceOnFirstUse)
{
    FakeReader r(ZFileLocation("/x/a.jpg", false));
    EXPECT_EQ(ZUString(L"/x/a.jpg"), r.inq_path());
    EXPECT_EQ(0, r.header_reads);
    const std::shared_ptr<ZImageAttrs>& a = r.get_image_attrs();
    ASSERT_TRUE(a);
    EXPECT_EQ(3, a->size.width);
    EXPECT_EQ(2, a->size.height);
    r.get_image_attrs();
    r.get_meta_data();
    EXPECT_EQ(1, r.header_reads);
}

TEST(ZImageReaderBaseTest, HeaderFailureReachesTheCaller)
{
    FakeReader r(ZFileLocation("a.jpg", false));
    r.fail = true;
    EXPECT_THROW(r.get_meta_data(), ZImageRWError);
    EXPECT_THROW(r.get_image_attrs(), ZImageRWError);
    EXPECT_EQ(2, r.header_reads);
}

TEST(ZImageReaderBaseTest, DefaultGeneralReadIsAnOwnedCopy)
{
    for (bool colour : {true, false}) {
        FakeReader r(ZFileLocation("a.jpg", false), colour);
        std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(640, 480));
        ASSERT_TRUE(m);
        EXPECT_EQ(640, r.last_hint_w);
        EXPECT_EQ(480, r.last_hint_h);
        EXPECT_EQ(colour ? zpf_bgra8 : zpf_y8, m->inq_pixelformat());
        EXPECT_EQ(3, m->inq_width());
        EXPECT_EQ(2, m->inq_height());
        const int bpp = colour ? 4 : 1;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3 * bpp; ++x)
                ASSERT_EQ(10 * y + x, m->inq_row(y)[x]) << "row " << y << " byte " << x;
        std::unique_ptr<ZPixelMap> old(r.read_image(0, 0));
        ASSERT_TRUE(old);
        EXPECT_EQ(colour, old->inq_colour());
    }
}

}  // namespace
