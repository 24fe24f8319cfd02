// Tests of the TIFF reader on files made by ImageMagick, tiffcp and
// exiftool, and on hand-made files with missing, odd or broken parts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/TestSupport.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZTiffImageReader.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/ZLibrary/Image/PngTiffTestSupport.h"

using namespace pngtifftest;
using exiftest::Entry;
using exiftest::Order;
using exiftest::Tiff;
using imgtest::Pic;
using imgtest::Px;

namespace {

typedef std::vector<std::vector<std::vector<unsigned>>> Rows;

const Rows k_rgb = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
};
const Pic k_rgb_map = {{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                       {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}};

struct Thrown
{
    int code = 0;
    std::string message;
};

template <class F>
Thrown thrown(F f)
{
    Thrown t;
    try {
        f();
    } catch (const ZImageRWError& e) {
        t.code = int(e.inq_code());
        const char* m = static_cast<const char*>(e.inq_message());
        t.message = m ? m : "";
    }
    return t;
}

Thrown general_read(std::string const& path)
{
    ZTiffImageReader r(loc(path));
    return thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); });
}

// A hand-made strip TIFF of 8-bit grey pixels (or whatever the tags say),
// pixel data right after the header.
Bytes hand_tiff(std::vector<Entry> entries, Bytes const& pixels)
{
    Tiff t;
    t.ifds = {entries};
    Bytes b = t.build();
    // Move the pixel data to the end and point StripOffsets (273) there.
    const uint32_t at = uint32_t(b.size());
    Order o{false};
    // Patch the StripOffsets value in place: find the entry.
    const uint16_t n = uint16_t(b[8] | (b[9] << 8));
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = 10 + 12 * size_t(i);
        const unsigned tag = b[e] | (b[e + 1] << 8);
        if (tag == 273) {
            Bytes v;
            o.u32(v, at);
            std::copy(v.begin(), v.end(), b.begin() + long(e) + 8);
        }
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::vector<Entry> grey_entries(uint32_t w, uint32_t h, unsigned bits = 8, unsigned samples = 1,
                                uint32_t strip_bytes = 0)
{
    Order o{false};
    if (strip_bytes == 0)
        strip_bytes = w * h * samples * bits / 8;
    std::vector<Entry> e = {exiftest::longs(o, 256, {w}),
                            exiftest::longs(o, 257, {h}),
                            exiftest::shorts(o, 258, std::vector<unsigned>(samples, bits)),
                            exiftest::shorts(o, 259, {1}),
                            exiftest::shorts(o, 262, {1}),
                            exiftest::longs(o, 273, {0}),
                            exiftest::shorts(o, 277, {samples}),
                            exiftest::longs(o, 278, {h}),
                            exiftest::longs(o, 279, {strip_bytes})};
    return e;
}

std::vector<Entry> without(std::vector<Entry> e, unsigned tag)
{
    std::vector<Entry> out;
    for (Entry const& x : e)
        if (x.tag != tag)
            out.push_back(x);
    return out;
}

class TiffReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    bool need(const char* tool)
    {
        if (have_tool(tool))
            return true;
        return false;
    }

    std::string make(std::string const& name, Rows const& rows, unsigned maxval, QStringList const& options)
    {
        const std::string pam = dir.file(name + ".pam");
        EXPECT_TRUE(write_pam(pam, rows, maxval));
        const std::string out = dir.file(name);
        QStringList args{QString::fromStdString(pam)};
        args << options << QString::fromStdString(out);
        EXPECT_TRUE(convert(args)) << name;
        return out;
    }

    std::string put(std::string const& name, Bytes const& b)
    {
        const std::string f = dir.file(name);
        EXPECT_TRUE(write_bytes(f, b));
        return f;
    }

    kytest::ScratchDir dir;
};

#define NEED(tool)                                                                                           \
    do {                                                                                                     \
        KYTEST_REQUIRE(need(tool), tool << " is not installed");                                             \
    } while (0)

}  // namespace

TEST_F(TiffReaderTest, HandMadeGreyFileReads)
{
    const std::string f = put("g.tif", hand_tiff(grey_entries(3, 2), Bytes{1, 2, 3, 4, 5, 6}));
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_y8);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{1, 2, 3}, {4, 5, 6}})));
    const std::shared_ptr<ZImageAttrs>& a = r.get_image_attrs();
    EXPECT_EQ(a->inq_orientation(), 1);
    EXPECT_FALSE(a->inq_alpha_associated());
    EXPECT_FALSE(r.get_meta_data()->inq_extra_information());
    EXPECT_FALSE(r.get_meta_data()->inq_icc());
    EXPECT_EQ(r.inq_error_text(), "");

    std::unique_ptr<ZPixelMap> old(r.read_image(0, 0));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->inq_colour());
    EXPECT_TRUE(imgtest::matches(ZGeneralPixelMap(*old), imgtest::grey({{1, 2, 3}, {4, 5, 6}})));
}

TEST_F(TiffReaderTest, Rgb8GivesBgra8WithOpaqueAlpha)
{
    NEED("convert");
    const std::string f = make("rgb.tif", k_rgb, 255, {"-depth", "8", "-compress", "none"});
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_bgra8);
    EXPECT_TRUE(imgtest::matches(*m, k_rgb_map));
    EXPECT_EQ(r.get_image_attrs()->inq_samples_per_pixel(), 3);

    std::unique_ptr<ZPixelMap> old(r.read_image(0, 0));
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->inq_colour());
    EXPECT_TRUE(imgtest::matches(ZGeneralPixelMap(*old), k_rgb_map));
}

TEST_F(TiffReaderTest, Rgba16SwapsRedAndBlue)
{
    NEED("convert");
    const Rows rows = {{{65535, 1, 258, 1000}, {0x1234, 0xABCD, 0x00FF, 65535}}};
    const std::string f = make("rgba16.tif", rows, 65535, {"-depth", "16", "-compress", "none"});
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_bgra16);
    EXPECT_TRUE(imgtest::matches(*m, Pic{{Px{258, 1, 65535, 1000}, Px{0x00FF, 0xABCD, 0x1234, 65535}}}));
    EXPECT_EQ(r.get_image_attrs()->inq_bits_per_sample(), 16);
    EXPECT_FALSE(r.get_image_attrs()->inq_alpha_associated());
    // The older map takes 8 bits only.
    EXPECT_EQ(thrown([&] { std::unique_ptr<ZPixelMap>(r.read_image(0, 0)); }).code,
              ZImageRWError::tiff_unsupported_bits);

    const std::string fa =
        make("assoc.tif", rows, 65535, {"-depth", "16", "-compress", "none", "-define", "tiff:alpha=associated"});
    ZTiffImageReader ra(loc(fa));
    EXPECT_TRUE(ra.get_image_attrs()->inq_alpha_associated());
}

TEST_F(TiffReaderTest, Grey16AndCompressedFiles)
{
    NEED("convert");
    const Rows rows = {{{0}, {1}, {0x1234}}, {{65535}, {256}, {40000}}};
    const Pic expected = imgtest::grey({{0, 1, 0x1234}, {65535, 256, 40000}});
    for (const char* compression : {"none", "lzw", "zip"}) {
        SCOPED_TRACE(compression);
        const std::string f = make(std::string("g16-") + compression + ".tif", rows, 65535,
                                   {"-depth", "16", "-compress", compression});
        ZTiffImageReader r(loc(f));
        std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->inq_pixelformat(), zpf_y16);
        EXPECT_TRUE(imgtest::matches(*m, expected));
    }
}

TEST_F(TiffReaderTest, PlanarFilesReadAsTheirInterleavedTwins)
{
    NEED("convert");
    KYTEST_REQUIRE(have_tool("tiffinfo"), "tiffinfo is not installed");
    const std::string f = make("planar.tif", k_rgb, 255, {"-depth", "8", "-interlace", "plane", "-compress", "none"});
    std::string info;
    ASSERT_TRUE(run_tool("tiffinfo", {QString::fromStdString(f)}, &info));
    ASSERT_NE(info.find("separate image planes"), std::string::npos) << info;
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, k_rgb_map));
    std::unique_ptr<ZPixelMap> old(r.read_image(0, 0));
    ASSERT_TRUE(old);
    EXPECT_TRUE(imgtest::matches(ZGeneralPixelMap(*old), k_rgb_map));

    const Rows rgba = {{{65535, 1, 258, 1000}, {0x1234, 0xABCD, 0x00FF, 65535}}};
    const std::string f16 =
        make("planar16.tif", rgba, 65535, {"-depth", "16", "-interlace", "plane", "-compress", "lzw"});
    ZTiffImageReader r16(loc(f16));
    std::unique_ptr<ZGeneralPixelMap> m16(r16.read_image_general(0, 0));
    ASSERT_TRUE(m16);
    EXPECT_TRUE(imgtest::matches(*m16, Pic{{Px{258, 1, 65535, 1000}, Px{0x00FF, 0xABCD, 0x1234, 65535}}}));
}

TEST_F(TiffReaderTest, TiledFilesAreRefused)
{
    NEED("convert");
    KYTEST_REQUIRE(have_tool("tiffcp"), "tiffcp is not installed");
    const std::string f = make("strip.tif", k_rgb, 255, {"-depth", "8", "-compress", "none"});
    const std::string t = dir.file("tiled.tif");
    ASSERT_TRUE(run_tool("tiffcp", {"-t", "-w", "16", "-l", "16", QString::fromStdString(f),
                                    QString::fromStdString(t)}));
    ZTiffImageReader r(loc(t));
    r.read_image_attrs_and_meta_data();
    const Thrown g = thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); });
    EXPECT_EQ(g.code, ZImageRWError::tiff_read_failed);
    EXPECT_EQ(g.message, "Tiled TIFF images not supported.");
    ZTiffImageReader r2(loc(t));
    const Thrown o = thrown([&] { std::unique_ptr<ZPixelMap>(r2.read_image(0, 0)); });
    EXPECT_EQ(o.code, ZImageRWError::tiff_read_failed);
    EXPECT_EQ(o.message, "Tiled TIFF images not supported.");
}

TEST_F(TiffReaderTest, MinIsWhiteIsInverted)
{
    // Stored values 0, 255, 100: the picture is 255, 0, 155.
    std::vector<Entry> e = grey_entries(3, 1);
    for (Entry& x : e)
        if (x.tag == 262)
            x = exiftest::shorts(Order{false}, 262, {0});
    const std::string f = put("white.tif", hand_tiff(e, Bytes{0, 255, 100}));
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{255, 0, 155}})));
    std::unique_ptr<ZPixelMap> old(r.read_image(0, 0));
    ASSERT_TRUE(old);
    EXPECT_TRUE(imgtest::matches(ZGeneralPixelMap(*old), imgtest::grey({{255, 0, 155}})));
}

TEST_F(TiffReaderTest, HeaderRefusals)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int code;
    };
    std::vector<Case> cases;
    cases.push_back({"two samples", hand_tiff(grey_entries(2, 1, 8, 2), Bytes(4, 9)),
                     ZImageRWError::tiff_unsupported_samples});
    cases.push_back({"five samples", hand_tiff(grey_entries(2, 1, 8, 5), Bytes(10, 9)),
                     ZImageRWError::tiff_unsupported_samples});
    cases.push_back({"one bit", hand_tiff(grey_entries(8, 1, 1), Bytes(1, 9)), ZImageRWError::tiff_unsupported_bits});
    cases.push_back({"twelve bits", hand_tiff(grey_entries(2, 1, 12), Bytes(3, 9)),
                     ZImageRWError::tiff_unsupported_bits});
    cases.push_back({"32 bits", hand_tiff(grey_entries(2, 1, 32), Bytes(8, 9)), ZImageRWError::tiff_unsupported_bits});
    cases.push_back({"no width", hand_tiff(without(grey_entries(2, 2), 256), Bytes(4, 9)),
                     ZImageRWError::tiff_open_failed});
    cases.push_back({"empty file", Bytes(), ZImageRWError::tiff_open_failed});
    cases.push_back({"not a TIFF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, ZImageRWError::tiff_open_failed});
    cases.push_back({"header only", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, ZImageRWError::tiff_open_failed});
    cases.push_back({"directory past the end", Bytes{'I', 'I', 42, 0, 0, 1, 0, 0}, ZImageRWError::tiff_open_failed});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = put("refused.tif", c.bytes);
        ZTiffImageReader r(loc(f));
        const Thrown h = thrown([&] { r.read_image_attrs_and_meta_data(); });
        EXPECT_EQ(h.code, c.code);
        EXPECT_FALSE(h.message.empty() && c.code == ZImageRWError::tiff_open_failed);
        EXPECT_EQ(thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); }).code, c.code);
        EXPECT_EQ(thrown([&] { std::unique_ptr<ZPixelMap>(r.read_image(0, 0)); }).code, c.code);
    }
}

TEST_F(TiffReaderTest, MissingSamplesPerPixelMeansOne)
{
    // SamplesPerPixel has a default of 1: a grey file may leave it out.
    const std::string f = put("nosamples.tif", hand_tiff(without(grey_entries(3, 2), 277), Bytes{7, 8, 9, 10, 11, 12}));
    ZTiffImageReader r(loc(f));
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_pixelformat(), zpf_y8);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{7, 8, 9}, {10, 11, 12}})));
}

TEST_F(TiffReaderTest, MissingLengthIsRefused)
{
    // The library itself refuses a directory without ImageLength, so the
    // file does not open.
    const std::string f = put("nolength.tif", hand_tiff(without(grey_entries(2, 2), 257), Bytes(4, 9)));
    const Thrown t = general_read(f);
    EXPECT_TRUE(t.code == ZImageRWError::tiff_open_failed || t.code == ZImageRWError::tiff_missing_tags) << t.code;
    EXPECT_NE(t.code, 0);
}

TEST_F(TiffReaderTest, BrokenPixelDataIsAnError)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Strip bytes claimed beyond the end of the file.
    cases.push_back({"strip past the end", hand_tiff(grey_entries(4, 4, 8, 1, 16), Bytes(3, 1))});
    // LZW data that does not decode.
    std::vector<Entry> lzw = grey_entries(4, 4, 8, 1, 16);
    for (Entry& x : lzw)
        if (x.tag == 259)
            x = exiftest::shorts(Order{false}, 259, {5});
    cases.push_back({"bad LZW data", hand_tiff(lzw, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = put("broken.tif", c.bytes);
        ZTiffImageReader r(loc(f));
        const Thrown g = thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); });
        EXPECT_EQ(g.code, ZImageRWError::tiff_read_failed);
        EXPECT_FALSE(g.message.empty());
        // The reader keeps failing with the recorded text.
        const Thrown again = thrown([&] { std::unique_ptr<ZPixelMap>(r.read_image(0, 0)); });
        EXPECT_EQ(again.code, ZImageRWError::tiff_read_failed);
        EXPECT_EQ(again.message, g.message);
    }
}

TEST_F(TiffReaderTest, HugeSizeIsRefusedBeforeAllocating)
{
    const std::string f = put("huge.tif", hand_tiff(grey_entries(200000, 200000, 8, 1, 64), Bytes(64, 1)));
    ZTiffImageReader r(loc(f));
    const Thrown g = thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); });
    EXPECT_NE(g.code, 0);
    ZTiffImageReader r2(loc(f));
    EXPECT_NE(thrown([&] { std::unique_ptr<ZPixelMap>(r2.read_image(0, 0)); }).code, 0);

    const std::string small = put("small.tif", hand_tiff(grey_entries(3, 3), Bytes(9, 1)));
    const long long before = ZTiffImageReader::s_inq_max_pixels();
    ZTiffImageReader::s_set_max_pixels(8);
    const Thrown refused = general_read(small);
    ZTiffImageReader::s_set_max_pixels(9);
    const Thrown accepted = general_read(small);
    ZTiffImageReader::s_set_max_pixels(before);
    EXPECT_EQ(refused.code, ZImageRWError::tiff_read_failed);
    EXPECT_EQ(refused.message, "Image too large");
    EXPECT_EQ(accepted.code, 0);
}

TEST_F(TiffReaderTest, MetadataFromTools)
{
    NEED("convert");
    const std::string icc = dir.file("p.icc");
    const ZData bytes = make_profile("TIFF reader profile");
    ASSERT_TRUE(write_bytes(icc, Bytes(bytes.inq_data(), bytes.inq_data() + bytes.inq_nbytes())));
    const std::string f = make("meta.tif", k_rgb, 255,
                               {"-depth", "8", "-compress", "none", "-profile", QString::fromStdString(icc),
                                "-density", "300", "-units", "PixelsPerInch"});
    {
        ZTiffImageReader r(loc(f));
        const std::shared_ptr<ZImageMetaData>& meta = r.get_meta_data();
        ASSERT_TRUE(meta);
        ASSERT_TRUE(meta->inq_icc());
        EXPECT_TRUE(*meta->inq_icc() == ZICC(bytes));
        ASSERT_TRUE(meta->inq_extra_information());
        EXPECT_EQ(meta->inq_extra_information()->inq_density_unit(), ZImageExtraInformation::density_per_inch);
        EXPECT_DOUBLE_EQ(meta->inq_extra_information()->inq_x_density(), 300.0);
        EXPECT_DOUBLE_EQ(meta->inq_extra_information()->inq_y_density(), 300.0);
    }
    const std::string cm = make("cm.tif", k_rgb, 255, {"-depth", "8", "-density", "40x20", "-units",
                                                       "PixelsPerCentimeter"});
    {
        ZTiffImageReader r(loc(cm));
        ASSERT_TRUE(r.get_meta_data()->inq_extra_information());
        EXPECT_EQ(r.get_meta_data()->inq_extra_information()->inq_density_unit(),
                  ZImageExtraInformation::density_per_cm);
        EXPECT_DOUBLE_EQ(r.get_meta_data()->inq_extra_information()->inq_x_density(), 40.0);
        EXPECT_DOUBLE_EQ(r.get_meta_data()->inq_extra_information()->inq_y_density(), 20.0);
    }
    if (!have_tool("exiftool"))
        return;
    ASSERT_TRUE(run_tool("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6",
                                      "-XMP-dc:Title=Kelvary test title", "-IPTC:Keywords=kelvarykeyword",
                                      "-EXIF:Make=Nimbrel", QString::fromStdString(f)}));
    ZTiffImageReader r(loc(f));
    EXPECT_EQ(r.get_image_attrs()->inq_orientation(), 6);
    const std::shared_ptr<ZImageMetaData>& meta = r.get_meta_data();
    ASSERT_TRUE(meta->inq_xmp_data());
    const std::string xmp(reinterpret_cast<const char*>(meta->inq_xmp_data()->inq_data()),
                          size_t(meta->inq_xmp_data()->inq_nbytes()));
    EXPECT_NE(xmp.find("Kelvary test title"), std::string::npos);
    ASSERT_TRUE(meta->inq_iptc_data());
    const std::string iptc(reinterpret_cast<const char*>(meta->inq_iptc_data()->inq_data()),
                           size_t(meta->inq_iptc_data()->inq_nbytes()));
    EXPECT_NE(iptc.find("kelvarykeyword"), std::string::npos);
    EXPECT_EQ(meta->inq_iptc_data()->inq_nbytes() % 4, 0);
    std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, k_rgb_map));
}

TEST_F(TiffReaderTest, ImageReaderChoosesTheTiffReader)
{
    const std::string f = put("dispatch.tif", hand_tiff(grey_entries(2, 1), Bytes{7, 8}));
    ZImageReader reader(loc(f));
    EXPECT_NE(dynamic_cast<ZTiffImageReader*>(reader.inq_reader()), nullptr);
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(imgtest::matches(*m, imgtest::grey({{7, 8}})));
}

// ---------------------------------------------------------------------------
// Message collection

TEST_F(TiffReaderTest, SecondReaderIsReportedButStillCollectsErrors)
{
    const std::string broken = put("broken.tif", hand_tiff(grey_entries(4, 4, 8, 1, 16), Bytes(3, 1)));
    imgtest::WarnCapture warnings;
    std::unique_ptr<ZTiffImageReader> first(new ZTiffImageReader(loc(broken)));
    EXPECT_EQ(ZTiffImageReader::s_inq_current_reader(), first.get());
    EXPECT_EQ(warnings.count(), 0);
    {
        ZTiffImageReader second(loc(broken));
        EXPECT_EQ(warnings.count(), 1);
        EXPECT_TRUE(warnings.has("Can not have two ZTiffImageReader objects at the same time.", "ZTiffImageReader",
                                 127));
        EXPECT_EQ(ZTiffImageReader::s_inq_current_reader(), first.get());
        EXPECT_EQ(thrown([&] { std::unique_ptr<ZGeneralPixelMap>(second.read_image_general(0, 0)); }).code,
                  ZImageRWError::tiff_read_failed);
    }
    // The first reader still collects its own messages.
    EXPECT_EQ(thrown([&] { std::unique_ptr<ZGeneralPixelMap>(first->read_image_general(0, 0)); }).code,
              ZImageRWError::tiff_read_failed);
    first.reset();
    EXPECT_EQ(ZTiffImageReader::s_inq_current_reader(), nullptr);
    EXPECT_EQ(warnings.count(), 1);
}

TEST_F(TiffReaderTest, ErrorsStillReachReadersAfterWritesAndOtherReaders)
{
    const std::string broken = put("broken.tif", hand_tiff(grey_entries(4, 4, 8, 1, 16), Bytes(3, 1)));
    const std::string good = put("good.tif", hand_tiff(grey_entries(2, 1), Bytes{1, 2}));
    // Another reader comes and goes.
    {
        ZTiffImageReader other(loc(good));
        std::unique_ptr<ZGeneralPixelMap>(other.read_image_general(0, 0));
    }
    // A file is written.
    ZTiffImageWriter w(false);
    ZGeneralPixelMap m = imgtest::make_map(zpf_y8, imgtest::grey({{1}}));
    w.write_image(loc(dir.file("written.tif")), &m);

    ZTiffImageReader r(loc(broken));
    // A reader made while others are alive collects its messages too.
    imgtest::WarnCapture warnings;
    ZTiffImageReader late(loc(broken));
    EXPECT_EQ(warnings.count(), 1);
    {
        ZTiffImageWriter w2(true);
        w2.write_image(loc(dir.file("written2.tif")), &m);
    }
    EXPECT_EQ(thrown([&] { std::unique_ptr<ZGeneralPixelMap>(r.read_image_general(0, 0)); }).code,
              ZImageRWError::tiff_read_failed);
    EXPECT_EQ(thrown([&] { std::unique_ptr<ZGeneralPixelMap>(late.read_image_general(0, 0)); }).code,
              ZImageRWError::tiff_read_failed);
}

TEST(ZTiffImageReaderFormat, MessagesAreFormattedAndCut)
{
    struct Helper
    {
        static std::string format(const char* fmt, ...)
        {
            char buffer[1024];
            va_list ap;
            va_start(ap, fmt);
            ZTiffImageReader::tiffif_format_msg(buffer, "module", fmt, ap);
            va_end(ap);
            return buffer;
        }
    };
    EXPECT_EQ(Helper::format("%s: row %d of %u", "strip", 3, 7u), "strip: row 3 of 7");
    const std::string longer(3000, 'q');
    EXPECT_EQ(Helper::format("%s", longer.c_str()), std::string(1023, 'q'));
}
