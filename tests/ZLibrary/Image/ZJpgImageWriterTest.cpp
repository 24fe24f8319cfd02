/*
 * Checks what ZJpgImageWriter puts on disk, and what it refuses to write, with tests built on one
 * shared fixture. A typical test fills pixels in memory, attaches a ZImageMetaData when metadata
 * matters, writes into the scratch directory, then reads the file back as decoded pixels, as a
 * list of JPEG markers, through ZJpgImageReader or through command line tools. Raw buffers have
 * their bottom row first while decoded pictures have their top row first, so pixel comparisons on
 * raw buffers flip the row index. Failures are observed as ZImageRWError codes, with 0 standing
 * for a call that returned normally.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

using jpgtest::Bytes;
using jpgtest::Marker;

namespace {

// Narrows each character to one char, so only text in the single-byte range comes through intact.
// That is enough for the error descriptions compared here.
std::string text_of(const ZUString& u)
{
    std::string s;
    for (int i = 0; i < u.inq_nchars(); ++i)
        s += char(u.inq_char_at(i));
    return s;
}

// Any stat failure counts as absent, not only a missing entry. It accepts every file type, which
// lets the device test use it too.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::shared_ptr<ZData> data_ptr(const Bytes& b)
{
    return std::make_shared<ZData>(b.data(), int(b.size()));
}

// 8-bit BGRA rows, bottom-up, of a w x h gradient; picture row r is memory
// row h - 1 - r.
std::vector<unsigned char> bgra_rows(int w, int h)
{
    // Both dimensions must be at least 2, because the gradients divide by w - 1 and h - 1.
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * w + x) * 4];
            int r = h - 1 - y;
            // Blue rises from left to right, green from top to bottom in picture terms, and red
            // falls as blue rises. With w = 40, x = 13 gives blue 13 * 255 / 39 = 85 and red 170.
            // A flipped row order or a swapped red and blue therefore shows up as a large
            // difference.
            p[0] = (unsigned char)(x * 255 / (w - 1));
            p[1] = (unsigned char)(r * 255 / (h - 1));
            p[2] = (unsigned char)(255 - x * 255 / (w - 1));
            // Alpha alternates between 128 and 0 from column to column, so a writer that blended
            // by alpha instead of dropping it would change the colours visibly.
            p[3] = (unsigned char)(x & 1 ? 0 : 128);
        }
    return px;
}

class JpgWriterTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return dir.file(name); }
    ZFileLocation loc(const std::string& name) const
    {
        return ZFileLocation(QString::fromStdString(dir.file(name)), false);
    }

    // Runs f and turns a ZImageRWError into its code, or returns 0 when nothing is thrown. Other
    // exception types pass through and fail the test. The description is filled only on a throw
    // and otherwise keeps its old content.
    template <class F>
    int code_of(F f, std::string* description = nullptr)
    {
        try {
            f();
        } catch (const ZImageRWError& e) {
            if (description)
                *description = text_of(e.get_description());
            return int(e.inq_code());
        }
        return 0;
    }

    // GoogleTest builds a new fixture object for each test, so tests do not share this member.
    // Files written within one test do share the directory, and a reused name meets the earlier
    // file.
    kytest::ScratchDir dir;
};

TEST_F(JpgWriterTest, TypeNameAndAlpha)
{
    ZJpgImageWriter w(80);
    EXPECT_EQ(std::string(static_cast<const char*>(w.inq_type_name())), "JPeg");
    EXPECT_FALSE(w.inq_alpha_supported());
    EXPECT_EQ(w.inq_quality(), 80);
}

TEST_F(JpgWriterTest, ColourRowsAreWrittenTopFirstWithoutAlpha)
{
    const int w = 40, h = 24;
    std::vector<unsigned char> px = bgra_rows(w, h);
    ZJpgImageWriter writer(95);
    writer.write_image_data(loc("c.jpg"), w, h, px.data(), 4, 8, w * 4);
    jpgtest::Decoded d = jpgtest::decode(jpgtest::read_file(path("c.jpg")));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 3);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    int worst = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // The decoded picture is packed RGB and the source is BGRA, so index 0 on one side
            // pairs with index 2 on the other. Picture row 0 is compared with memory row h - 1 =
            // 23.
            const unsigned char* got = &d.px[(size_t(r) * w + x) * 3];
            const unsigned char* src = &px[(size_t(h - 1 - r) * w + x) * 4];
            worst = std::max(worst, std::abs(got[0] - src[2]));
            worst = std::max(worst, std::abs(got[1] - src[1]));
            worst = std::max(worst, std::abs(got[2] - src[0]));
        }
    // JPEG is lossy even at quality 95, so the largest single channel error is bounded instead of
    // asking for equality.
    EXPECT_LE(worst, 10);
}

TEST_F(JpgWriterTest, SixteenBitSamplesKeepTheirHighByte)
{
    const int w = 16, h = 16;
    // Colour: high bytes form a flat colour, low bytes are noise.
    std::vector<uint16_t> colour(size_t(w * h * 4));
    // The index steps by one pixel of four samples, so the low bytes vary while the high bytes
    // stay 0x30, 0x80 and 0xC0.
    for (size_t i = 0; i < colour.size(); i += 4) {
        colour[i] = uint16_t(0x3000 | (i & 0xFF));      // blue
        colour[i + 1] = uint16_t(0x8000 | 0xFF);         // green
        colour[i + 2] = uint16_t(0xC000 | ((i * 7) & 0xFF));  // red
        colour[i + 3] = 0x1234;
    }
    // The samples are passed as bytes in the machine's own order, and the row length is in bytes:
    // four samples of two bytes make w * 8.
    ZJpgImageWriter(100).write_image_data(loc("c16.jpg"), w, h,
                                          reinterpret_cast<const unsigned char*>(colour.data()), 4, 16, w * 8);
    jpgtest::Decoded d = jpgtest::decode(jpgtest::read_file(path("c16.jpg")));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 3);
    // The first decoded pixel comes from memory row 15, where i = 15 * 16 * 4 = 960. Its low bytes
    // are 0xC0 for blue, 0xFF for green and 0x40 for red, all far from the expected high bytes, so
    // taking the wrong byte cannot pass within the tolerance of 2.
    EXPECT_NEAR(d.px[0], 0xC0, 2);
    EXPECT_NEAR(d.px[1], 0x80, 2);
    EXPECT_NEAR(d.px[2], 0x30, 2);

    std::vector<uint16_t> grey(size_t(w * h));
    // The step from dark to light falls at row 8, on the edge of an 8 x 8 JPEG block. Each block
    // is therefore flat and the tolerance can stay small.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y * w + x)] = uint16_t(((y < 8 ? 0x20 : 0xE0) << 8) | 0xFF);
    ZJpgImageWriter(100).write_image_data(loc("g16.jpg"), w, h,
                                          reinterpret_cast<const unsigned char*>(grey.data()), 1, 16, w * 2);
    d = jpgtest::decode(jpgtest::read_file(path("g16.jpg")));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 1);
    EXPECT_NEAR(d.px[0], 0xE0, 2);                       // top row: last in memory
    EXPECT_NEAR(d.px[size_t((h - 1) * w)], 0x20, 2);     // bottom row
}

TEST_F(JpgWriterTest, GreyAndStridedGeneralMaps)
{
    imgtest::Pic pic = imgtest::grey({{10, 20, 30, 40, 50}, {60, 70, 80, 90, 100}, {110, 120, 130, 140, 150}});
    // The buffer is declared before the map made from it, so it is destroyed after the map.
    std::vector<unsigned char> storage;
    ZGeneralPixelMap strided = imgtest::make_strided(zpf_y8, pic, storage, 9);
    ZJpgImageWriter writer(100);
    writer.write_image(loc("g.jpg"), &strided);
    jpgtest::Decoded d = jpgtest::decode(jpgtest::read_file(path("g.jpg")));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 1);
    ASSERT_EQ(d.width, 5);
    ASSERT_EQ(d.height, 3);
    // The picture literal lists its top row first, so here the decoded row index is used without a
    // flip.
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(d.px[size_t(r * 5 + x)], int(pic[size_t(r)][size_t(x)][0]), 4) << r << "," << x;

    // A bgra8 map through the framework: three components, alpha dropped.
    ZGeneralPixelMap colour = imgtest::make_map(zpf_bgra8, {{{0, 0, 255, 0}, {255, 0, 0, 255}}});
    writer.write_image(loc("bgra.jpg"), &colour);
    d = jpgtest::decode(jpgtest::read_file(path("bgra.jpg")));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.comps, 3);
}

TEST_F(JpgWriterTest, LayoutsOtherThanOneOrFourSamplesOf8Or16BitsAreCode2)
{
    struct Case
    {
        int spp, bps;
    };
    const Case cases[] = {{3, 8}, {2, 8}, {4, 32}, {1, 32}, {1, 64}, {4, 24}, {0, 8}, {4, 0}};
    // The row length of 64 bytes passed below is enough for each layout in the table. The widest,
    // four samples of 32 bits, needs 4 * 4 * 4 = 64. The refusal must therefore come from the
    // layout and not from short rows.
    std::vector<unsigned char> px(1024, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image_data(loc("l.jpg"), 4, 4, px.data(), c.spp, c.bps, 64); }),
                  2)
            << c.spp << " x " << c.bps;
        // A refused call must leave nothing at the target name. The name is reused for each case,
        // so a file left by one would also be noticed in the next.
        EXPECT_FALSE(exists(path("l.jpg")));
    }
    // Missing rows, or rows shorter than the width asks for.
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image_data(loc("l.jpg"), 4, 4, nullptr, 4, 8, 16); }), 2);
    // Four pixels of four 8-bit samples need 16 bytes, so 15 is the nearest row length that is too
    // short.
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image_data(loc("l.jpg"), 4, 4, px.data(), 4, 8, 15); }), 2);
    EXPECT_FALSE(exists(path("l.jpg")));

    // The two pixel formats must fail with different codes: 2 for this one, as with the raw
    // layouts above, and 3 for zpf_rgb16 below.
    ZGeneralPixelMap yf(4, 4, zpf_yf);
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image(loc("f.jpg"), &yf); }), 2);
    ZGeneralPixelMap rgb16(4, 4, zpf_rgb16);
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image(loc("f.jpg"), &rgb16); }), 3);
    EXPECT_FALSE(exists(path("f.jpg")));
}

TEST_F(JpgWriterTest, MissingFolderIsCode13WithTheSystemText)
{
    std::vector<unsigned char> px(64, 0);
    std::string description;
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image_data(loc("no/such/dir/x.jpg"), 4, 4, px.data(), 4, 8, 16); },
                      &description),
              13);
    // The expected ending is taken from strerror in the same process, so the check does not depend
    // on the wording the platform or its locale gives to ENOENT.
    std::string tail = std::string(", ") + std::strerror(ENOENT);
    ASSERT_GE(description.size(), tail.size());
    EXPECT_EQ(description.substr(description.size() - tail.size()), tail) << description;
    // Calling rfind with position 0 can only match at the start, which makes this a test of the
    // prefix: class name, path and code, in that order.
    EXPECT_EQ(description.rfind("ZImageRWError: " + path("no/such/dir/x.jpg") + ", error: 13", 0), 0u);
}

// A failure inside the library is an error; the old file stays as it was
// and no partial file is left.
TEST_F(JpgWriterTest, LibraryFailuresThrowAndKeepTheOldFile)
{
    // One row of 70000 grey samples, enough for the too wide case with its row length of 70000.
    std::vector<unsigned char> wide(70000, 0);
    struct Case
    {
        const char* name;
        int width, height;
    };
    // JPEG stores width and height in 16 bits, so 70000 cannot be represented. The zero sizes pass
    // the row length check and are expected to fail later, with code 13 instead of 2.
    const Case cases[] = {{"too wide", 70000, 1}, {"no width", 0, 4}, {"no height", 4, 0}};
    for (const Case& c : cases) {
        // The old file is written again for each case, so damage done by one cannot hide or cause
        // a failure in the next.
        ASSERT_TRUE(jpgtest::write_file(path("old.jpg"), jpgtest::bytes("old contents")));
        std::string description;
        EXPECT_EQ(code_of([&] { ZJpgImageWriter(75).write_image_data(loc("old.jpg"), c.width, c.height, wide.data(), 1, 8, 70000); },
                          &description),
                  13)
            << c.name;
        EXPECT_EQ(jpgtest::read_file(path("old.jpg")), jpgtest::bytes("old contents")) << c.name;
        EXPECT_FALSE(exists(path("old.jpg+"))) << c.name;
        // The description has to be longer than its fixed beginning, which shows that some text
        // about the cause follows the code. The wording itself is left open.
        EXPECT_GT(description.size(), std::string("ZImageRWError: " + path("old.jpg") + ", error: 13").size())
            << c.name;
    }
}

TEST_F(JpgWriterTest, WriteErrorsOnADeviceThrowButLeaveTheDevice)
{
    // On Linux this device opens normally but fails each write as if the disk were full, so the
    // error arises while data is going out and not when the file is opened.
    KYTEST_REQUIRE(exists("/dev/full"), "no /dev/full");
    std::vector<unsigned char> px = bgra_rows(256, 256);
    ZFileLocation full(QString("/dev/full"), false);
    std::string description;
    EXPECT_EQ(code_of([&] { ZJpgImageWriter(95).write_image_data(full, 256, 256, px.data(), 4, 8, 1024); }, &description),
              13);
    // This is libjpeg's own message for a failed write, so finding it shows that the library's
    // text reaches the exception.
    EXPECT_NE(description.find("Output file write error"), std::string::npos) << description;
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    // A writer that deleted its failed output, or renamed a temporary file over the target, could
    // replace the device node. It must still be a character device afterwards.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(JpgWriterTest, DensityIsRoundedHalfDown)
{
    struct Case
    {
        ZImageExtraInformation::density_unit_t unit;
        double x, y;
        int unit_byte, want_x, want_y;
    };
    // An exact half goes down, so 72.5 becomes 72, while 28.51 goes up to 29 and 0.4 becomes 0.
    // Values outside the 16-bit field are clamped: 1e9 to 65535 and -5 to 0.
    const Case cases[] = {
        {ZImageExtraInformation::density_per_inch, 72.5, 300.0, 1, 72, 300},
        {ZImageExtraInformation::density_per_cm, 28.51, 0.4, 2, 29, 0},
        {ZImageExtraInformation::density_none, 1.0, 2.0, 0, 1, 2},
        {ZImageExtraInformation::density_per_inch, 1e9, -5.0, 1, 65535, 0},
    };
    std::vector<unsigned char> px(64, 77);
    for (const Case& c : cases) {
        ZJpgImageWriter w(75);
        auto md = std::make_shared<ZImageMetaData>();
        md->set_extra_information(std::make_shared<ZImageExtraInformation>(c.unit, c.x, c.y));
        w.set_meta_data(md);
        w.write_image_data(loc("d.jpg"), 8, 8, px.data(), 1, 8, 8);
        Bytes b = jpgtest::read_file(path("d.jpg"));
        std::vector<Marker> m = jpgtest::list_markers(b);
        ASSERT_FALSE(m.empty());
        ASSERT_EQ(m[0].code, JPEG_APP0);
        ASSERT_GE(m[0].data.size(), 12u);
        // In the JFIF segment the identifier takes bytes 0 to 4 and the version bytes 5 and 6. The
        // unit is at byte 7, followed by both densities with the high byte first. A density of 300
        // is stored as 1 and 44, since 1 * 256 + 44 = 300.
        EXPECT_EQ(m[0].data[7], c.unit_byte) << c.x;
        EXPECT_EQ((m[0].data[8] << 8) | m[0].data[9], c.want_x) << c.x;
        EXPECT_EQ((m[0].data[10] << 8) | m[0].data[11], c.want_y) << c.y;
    }
}

// Gives the same bytes for the same seed, so a failed comparison can be repeated. The unsigned
// arithmetic wraps by definition, and the top byte is used because the low bits of such a
// generator repeat after short periods.
Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = (unsigned char)(seed >> 24);
    }
    return b;
}

TEST_F(JpgWriterTest, LargeIccProfileIsChunkedAndReadBack)
{
    // The bytes are not a real profile. The test relies on the writer and reader passing them
    // through unchanged.
    Bytes profile = pattern(100000, 3);
    auto md = std::make_shared<ZImageMetaData>();
    md->set_icc(std::make_shared<const ZICC>(ZData(profile.data(), int(profile.size()))));
    ZJpgImageWriter w(90);
    w.set_meta_data(md);
    std::vector<unsigned char> px = bgra_rows(8, 8);
    w.write_image_data(loc("icc.jpg"), 8, 8, px.data(), 4, 8, 32);

    std::vector<Marker> markers = jpgtest::list_markers(jpgtest::read_file(path("icc.jpg")));
    std::vector<Marker> app2;
    for (const Marker& m : markers)
        if (m.code == JPEG_APP0 + 2)
            app2.push_back(m);
    ASSERT_EQ(app2.size(), 2u);
    // A marker segment holds at most 65533 bytes after its length field. The ICC header takes 14
    // of them, leaving 65519 for the profile, and the second chunk carries the rest: 100000 -
    // 65519 = 34481.
    EXPECT_EQ(app2[0].data.size(), 65519u + 14);
    EXPECT_EQ(app2[1].data.size(), 34481u + 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(app2[0].data.data())), "ICC_PROFILE");
    // The 12 bytes before this are the identifier with its terminating zero. Then come the chunk
    // number, counted from 1, and the total number of chunks, which a reader needs to join the
    // pieces.
    EXPECT_EQ(app2[0].data[12], 1);
    EXPECT_EQ(app2[0].data[13], 2);
    EXPECT_EQ(app2[1].data[12], 2);
    EXPECT_EQ(app2[1].data[13], 2);

    ZJpgImageReader r(loc("icc.jpg"));
    std::shared_ptr<const ZICC> back = r.get_meta_data()->inq_icc();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->inq_data().inq_nbytes(), 100000);
    EXPECT_EQ(0, std::memcmp(back->inq_data().inq_data(), profile.data(), profile.size()));

    // A grey image carries no profile.
    std::vector<unsigned char> grey(64, 1);
    // The same writer still holds the metadata with the profile, so its absence here can only come
    // from the image being grey.
    w.write_image_data(loc("icc-grey.jpg"), 8, 8, grey.data(), 1, 8, 8);
    for (const Marker& m : jpgtest::list_markers(jpgtest::read_file(path("icc-grey.jpg"))))
        EXPECT_NE(m.code, JPEG_APP0 + 2);
}

TEST_F(JpgWriterTest, XmpAndIptcAreWrittenWhileTheyFitOneMarker)
{
    struct Case
    {
        size_t xmp, iptc;
        bool xmp_written, iptc_written;
    };
    // The limits follow from the 65533 bytes a segment can hold. XMP has a 29-byte header, so
    // 65504 fits exactly and 65505 does not. IPTC is written here without an added header, so its
    // limit is 65533 itself. In the last case 14 bytes is just the length of a Photoshop header,
    // but the content is not one.
    const Case cases[] = {{65504, 65533, true, true}, {65505, 65534, false, false}, {1, 14, true, true}};
    std::vector<unsigned char> px = bgra_rows(8, 8);
    for (const Case& c : cases) {
        Bytes xmp = pattern(c.xmp, 5);
        Bytes iptc = pattern(c.iptc, 9);
        auto md = std::make_shared<ZImageMetaData>();
        md->set_xmp_data(data_ptr(xmp));
        md->set_iptc_data(data_ptr(iptc));  // no Photoshop header: kept as is
        ZJpgImageWriter w(90);
        w.set_meta_data(md);
        w.write_image_data(loc("x.jpg"), 8, 8, px.data(), 4, 8, 32);
        std::vector<Marker> markers = jpgtest::list_markers(jpgtest::read_file(path("x.jpg")));
        // -1 means not found. Otherwise these are positions in the marker list, used below to
        // check the order as well as the presence.
        int app1 = -1, app13 = -1;
        for (size_t i = 0; i < markers.size(); ++i) {
            if (markers[i].code == JPEG_APP0 + 1)
                app1 = int(i);
            if (markers[i].code == JPEG_APP0 + 13)
                app13 = int(i);
        }
        EXPECT_EQ(app1 >= 0, c.xmp_written) << c.xmp;
        EXPECT_EQ(app13 >= 0, c.iptc_written) << c.iptc;
        if (app1 >= 0 && app13 >= 0) {
            EXPECT_LT(app13, app1);  // IPTC before XMP
        }
        if (app1 >= 0) {
            const Bytes& d = markers[size_t(app1)].data;
            ASSERT_EQ(d.size(), 29 + c.xmp);
            // The 29 bytes compared are 28 characters of the identifier plus the zero that ends it
            // and separates it from the packet.
            EXPECT_EQ(0, std::memcmp(d.data(), "http://ns.adobe.com/xap/1.0/\0", 29));
            EXPECT_EQ(0, std::memcmp(d.data() + 29, xmp.data(), c.xmp));
        }
        if (app13 >= 0) {
            ASSERT_EQ(markers[size_t(app13)].data.size(), c.iptc);
            EXPECT_EQ(0, std::memcmp(markers[size_t(app13)].data.data(), iptc.data(), c.iptc));
        }
        // The file is whole either way.
        EXPECT_TRUE(jpgtest::decode(jpgtest::read_file(path("x.jpg"))).ok);
    }
}

// Orientation is set to 6, a rotated picture, so that a test can tell whether the writer removed
// it. The software text serves as a mark to search for in the file.
std::shared_ptr<ZExifData> exif_with(const ZString& software)
{
    auto exif = std::make_shared<ZExifData>();
    exif->set_software(software);
    exif->set_orientation(6);
    return exif;
}

TEST_F(JpgWriterTest, ExifComesFirstCleanedOfTheOrientation)
{
    auto md = std::make_shared<ZImageMetaData>();
    md->set_xmp_data(data_ptr(jpgtest::bytes("<x/>")));
    md->set_exif_data(exif_with("Kelvary Body test"));
    ZJpgImageWriter w(90);
    w.set_meta_data(md);
    std::vector<unsigned char> px = bgra_rows(8, 8);
    w.write_image_data(loc("e.jpg"), 8, 8, px.data(), 4, 8, 32);
    std::vector<Marker> markers = jpgtest::list_markers(jpgtest::read_file(path("e.jpg")));
    // JFIF, EXIF and XMP are all expected. EXIF and XMP both use APP1, so the EXIF is recognised
    // by its position and by its leading bytes.
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[0].code, JPEG_APP0);
    ASSERT_EQ(markers[1].code, JPEG_APP0 + 1);
    ASSERT_GT(markers[1].data.size(), 14u);
    EXPECT_EQ(0, std::memcmp(markers[1].data.data(), "Exif\0\0", 6));
    EXPECT_TRUE(markers[1].data[6] == 'I' || markers[1].data[6] == 'M');
    std::string body(markers[1].data.begin(), markers[1].data.end());
    EXPECT_NE(body.find("Kelvary Body test"), std::string::npos);
    // The writer's copy is cleaned, the caller's EXIF is not.
    EXPECT_EQ(md->inq_exif()->get_orientation(), 6);

    KYTEST_REQUIRE(jpgtest::have_tool("exiftool"), "exiftool missing");
    bool ok = false;
    // With -s given three times exiftool prints values only, without tag names. Orientation is
    // asked for as well, so if it had survived it would add a second line and break the exact
    // comparison below.
    QByteArray out = jpgtest::run_tool("exiftool", {"-s", "-s", "-s", "-EXIF:Software", "-EXIF:Orientation",
                                                    QString::fromStdString(path("e.jpg"))},
                                       &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(out.trimmed().toStdString(), "Kelvary Body test");
}

TEST_F(JpgWriterTest, ExifTooLargeForAMarkerIsLeftOutWithAWarning)
{
    struct Case
    {
        int extra;  // software text length
        bool written;
    };
    // The serialised EXIF holds the text plus a fixed frame; find the frame
    // from a small write, then aim at both sides of the 65527-byte limit.
    auto md = std::make_shared<ZImageMetaData>();
    md->set_exif_data(exif_with(ZString(100, 'k')));
    ZJpgImageWriter probe(90);
    probe.set_meta_data(md);
    std::vector<unsigned char> px = bgra_rows(8, 8);
    probe.write_image_data(loc("probe.jpg"), 8, 8, px.data(), 4, 8, 32);
    std::vector<Marker> pm = jpgtest::list_markers(jpgtest::read_file(path("probe.jpg")));
    ASSERT_GE(pm.size(), 2u);
    ASSERT_EQ(pm[1].code, JPEG_APP0 + 1);
    // The 6 bytes taken off are the EXIF identifier and the 100 are the text just written. What
    // remains is the overhead that the next cases subtract from the limit.
    const int frame = int(pm[1].data.size()) - 6 - 100;  // EXIF bytes besides the text
    ASSERT_GT(frame, 0);

    // The first case aims at exactly 65527 EXIF bytes, which with the 6-byte identifier fill the
    // 65533 a segment can hold. The second aims two bytes past that, and the third has text that
    // is too long by itself.
    const Case cases[] = {{65527 - frame, true}, {65527 - frame + 2, false}, {70000, false}};
    for (const Case& c : cases) {
        // The capture lives inside the loop so that each case counts its own warnings.
        imgtest::WarnCapture warn;
        auto m2 = std::make_shared<ZImageMetaData>();
        m2->set_exif_data(exif_with(ZString(c.extra, 'k')));
        ZJpgImageWriter w(90);
        w.set_meta_data(m2);
        w.write_image_data(loc("big.jpg"), 8, 8, px.data(), 4, 8, 32);
        Bytes file = jpgtest::read_file(path("big.jpg"));
        // Leaving out the EXIF must not cost the picture, so the file has to decode in all cases.
        EXPECT_TRUE(jpgtest::decode(file).ok) << c.extra;
        std::vector<Marker> markers = jpgtest::list_markers(file);
        bool has_exif = false;
        // The identifier is checked along with the marker code because APP1 is also used for XMP.
        // The size test keeps memcmp within short segments.
        for (const Marker& m : markers)
            if (m.code == JPEG_APP0 + 1 && m.data.size() >= 6 && std::memcmp(m.data.data(), "Exif\0\0", 6) == 0) {
                has_exif = true;
                EXPECT_LE(m.data.size(), 65533u);
            }
        EXPECT_EQ(has_exif, c.written) << c.extra;
        if (c.written) {
            EXPECT_EQ(warn.count(), 0);
        } else {
            ASSERT_EQ(warn.count(), 1) << c.extra;
            EXPECT_EQ(warn.reports[0].source, "ZJpgImageWriter");
            EXPECT_EQ(warn.reports[0].line, 378);
        }
    }
}

TEST_F(JpgWriterTest, MetadataSurvivesOurOwnReader)
{
    auto md = std::make_shared<ZImageMetaData>();
    md->set_extra_information(
        std::make_shared<ZImageExtraInformation>(ZImageExtraInformation::density_per_inch, 300.0, 300.0));
    md->set_xmp_data(data_ptr(jpgtest::bytes("<x:xmpmeta>packet</x:xmpmeta>")));
    Bytes iptc = jpgtest::bytes("Photoshop 3.0");
    // Adds the zero that completes the 14-byte Photoshop header. The data starts with that header,
    // unlike the IPTC in the size test, and must come back equal, with nothing added or removed.
    iptc.push_back(0);
    md->set_iptc_data(data_ptr(iptc));
    ZJpgImageWriter w(90);
    w.set_meta_data(md);
    ZGeneralPixelMap map = imgtest::make_map(zpf_bgra8, {{{10, 20, 30, 255}, {40, 50, 60, 255}},
                                                         {{70, 80, 90, 255}, {100, 110, 120, 255}}});
    w.write_image(loc("meta.jpg"), &map);
    ZJpgImageReader r(loc("meta.jpg"));
    const std::shared_ptr<ZImageMetaData>& back = r.get_meta_data();
    ASSERT_TRUE(back->inq_extra_information());
    // A whole number of dots per inch fits the 16-bit field unchanged, so exact comparison of the
    // doubles is sound here.
    EXPECT_EQ(back->inq_extra_information()->inq_x_density(), 300.0);
    EXPECT_EQ(back->inq_extra_information()->inq_density_unit(), ZImageExtraInformation::density_per_inch);
    ASSERT_TRUE(back->inq_xmp_data());
    EXPECT_EQ(*back->inq_xmp_data(), *md->inq_xmp_data());
    ASSERT_TRUE(back->inq_iptc_data());
    EXPECT_EQ(*back->inq_iptc_data(), *md->inq_iptc_data());
    // No profile was set, so the reader must not report one.
    EXPECT_FALSE(back->inq_icc());
}

TEST_F(JpgWriterTest, SaveIsTrueOrFalse)
{
    ZGeneralPixelMap map = imgtest::make_map(zpf_y8, imgtest::grey({{1, 2}, {3, 4}}));
    EXPECT_TRUE(ZJpgImageWriter::save(path("s.jpg").c_str(), &map, 80));
    EXPECT_TRUE(jpgtest::decode(jpgtest::read_file(path("s.jpg"))).ok);
    // The file is then looked up with the same bytes, which shows that a path outside ASCII
    // reaches the file system unchanged.
    EXPECT_TRUE(ZJpgImageWriter::save(path("ümlaut.jpg").c_str(), &map, 80));
    EXPECT_TRUE(exists(path("ümlaut.jpg")));
    // The write calls report such failures by throwing, whereas save has to turn them into false.
    // A missing folder, a refused pixel format and a null map are tried, and an escaping exception
    // would fail the test.
    EXPECT_FALSE(ZJpgImageWriter::save(path("missing/s.jpg").c_str(), &map, 80));
    ZGeneralPixelMap rgb16(2, 2, zpf_rgb16);
    EXPECT_FALSE(ZJpgImageWriter::save(path("r.jpg").c_str(), &rgb16, 80));
    EXPECT_FALSE(ZJpgImageWriter::save(path("n.jpg").c_str(), nullptr, 80));
}

// What we write, as ImageMagick and exiftool see it.
TEST_F(JpgWriterTest, ToolsSeeOurPixelsAndMetadata)
{
    // The condition holds only when all three tools are present.
    KYTEST_REQUIRE(!(!jpgtest::have_tool("identify") || !jpgtest::have_tool("exiftool") || !jpgtest::have_tool("convert")), "ImageMagick or exiftool missing");
    const int w = 48, h = 32;
    std::vector<unsigned char> px = bgra_rows(w, h);
    auto md = std::make_shared<ZImageMetaData>();
    md->set_extra_information(
        std::make_shared<ZImageExtraInformation>(ZImageExtraInformation::density_per_inch, 240.0, 240.0));
    md->set_xmp_data(data_ptr(jpgtest::bytes(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
        "<rdf:li xml:lang='x-default'>Kelvary XMP</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>"
        "</x:xmpmeta>")));
    QFile srgb("/usr/share/color/icc/sRGB.icc");
    // The profile is attached only when the system has this file. It stays open on purpose of the
    // later isOpen check, which tells whether a profile description is to be expected.
    if (srgb.open(QIODevice::ReadOnly)) {
        QByteArray b = srgb.readAll();
        md->set_icc(std::make_shared<const ZICC>(ZData(b)));
    }
    md->set_exif_data(exif_with("Kelvary exporter"));
    ZJpgImageWriter writer(95);
    writer.set_meta_data(md);
    writer.write_image_data(loc("tools.jpg"), w, h, px.data(), 4, 8, w * 4);
    QString file = QString::fromStdString(path("tools.jpg"));

    bool ok = false;
    QByteArray id = jpgtest::run_tool("identify", {"-format", "%w %h %[channels]", file}, &ok);
    ASSERT_TRUE(ok);
    // The six characters include the space after the height, so a height that merely begins with
    // 32 would not match.
    EXPECT_EQ(id.trimmed().left(6).toStdString(), "48 32 ");
    EXPECT_TRUE(id.contains("srgb")) << id.toStdString();

    // Converts to bare 8-bit RGB on standard output with no header, so the size must be 48 * 32 *
    // 3 = 4608 bytes and pixels can be indexed directly, top row first.
    QByteArray raw = jpgtest::run_tool("convert", {file, "-depth", "8", "rgb:-"}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(raw.size(), w * h * 3);
    int worst = 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const unsigned char* got = reinterpret_cast<const unsigned char*>(raw.constData()) + (r * w + x) * 3;
            const unsigned char* src = &px[(size_t(h - 1 - r) * w + x) * 4];
            worst = std::max(worst, std::abs(got[0] - src[2]));
            worst = std::max(worst, std::abs(got[1] - src[1]));
            worst = std::max(worst, std::abs(got[2] - src[0]));
        }
    EXPECT_LE(worst, 10);

    QByteArray tags = jpgtest::run_tool(
        "exiftool", {"-s", "-s", "-XMP-dc:Title", "-EXIF:Software", "-JFIF:XResolution", "-JFIF:ResolutionUnit",
                     "-ICC_Profile:ProfileDescription", file},
        &ok);
    ASSERT_TRUE(ok);
    std::string t = tags.toStdString();
    EXPECT_NE(t.find("Title: Kelvary XMP"), std::string::npos) << t;
    EXPECT_NE(t.find("Software: Kelvary exporter"), std::string::npos) << t;
    EXPECT_NE(t.find("XResolution: 240"), std::string::npos) << t;
    EXPECT_NE(t.find("ResolutionUnit: inches"), std::string::npos) << t;
    // An open file here means the profile was read and attached above.
    if (srgb.isOpen()) {
        EXPECT_NE(t.find("ProfileDescription:"), std::string::npos) << t;
    }
    QByteArray warn = jpgtest::run_tool("exiftool", {"-validate", "-warning", "-a", "-s", "-s", file}, &ok);
    EXPECT_TRUE(ok);
    // Warnings from the validation are accepted and only text containing "Error" fails, with the
    // tool's output shown in that case.
    EXPECT_EQ(warn.toStdString().find("Error"), std::string::npos) << warn.toStdString();
}

}  // namespace
