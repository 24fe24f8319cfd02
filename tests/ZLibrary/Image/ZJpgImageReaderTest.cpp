/*
 * Writes JPEG files into a scratch folder and reads them back through ZJpgImageReader, checking
 * attributes, metadata, pixels and error codes. The reader opens its file when something is first
 * asked for, so a bad file shows at the first read and not at construction. Colour comes out as
 * four bytes with blue first, grey as one byte, and both bottom row first. Failures arrive as
 * ZImageRWError: 11 when the file can't be opened, 12 when its content is refused or broken. The
 * pixel limit is static and shared by all readers, so a test that changes it must put it back.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/zjpegmarkers.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

using jpgtest::Bytes;
using jpgtest::Marker;

namespace {

// Narrows each character to a char, so it is meant for plain ASCII text such as error descriptions
// and paths.
std::string text_of(const ZUString& u)
{
    std::string s;
    for (int i = 0; i < u.inq_nchars(); ++i)
        s += char(u.inq_char_at(i));
    return s;
}

// The length is passed explicitly because the data may hold zero bytes, as the Photoshop block
// does after its signature.
std::string text_of(const ZData& d)
{
    return std::string(reinterpret_cast<const char*>(d.inq_data()), size_t(d.inq_nbytes()));
}

// GoogleTest builds a new fixture object for each test, so each one works with its own ScratchDir.
class JpgReaderTest : public ::testing::Test
{
protected:
    ZFileLocation put(const std::string& name, const Bytes& b)
    {
        std::string path = dir.file(name);
        // A fatal ASSERT can't be used here, as it needs a function that returns void. A failed
        // write is recorded and the test goes on.
        EXPECT_TRUE(jpgtest::write_file(path, b));
        return ZFileLocation(QString::fromStdString(path), false);
    }

    // Code of the ZImageRWError thrown by f, 0 when none.
    template <class F>
    int code_of(F f, std::string* message = nullptr)
    {
        // Only ZImageRWError is caught; another exception type goes on to GoogleTest and fails the
        // test. The message is copied inside the handler, since the exception is gone afterwards,
        // and it stays untouched when nothing is thrown.
        try {
            f();
        } catch (const ZImageRWError& e) {
            if (message)
                *message = static_cast<const char*>(e.inq_message());
            return int(e.inq_code());
        }
        return 0;
    }

    kytest::ScratchDir dir;
};

Bytes grey_jpeg(int w, int h)
{
    std::vector<unsigned char> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = (unsigned char)((x * 3 + y * 5) & 0xFF);
    return jpgtest::encode(w, h, 1, JCS_GRAYSCALE, px, 90);
}

TEST_F(JpgReaderTest, AttributesFromTheHeader)
{
    ZJpgImageReader r(put("a.jpg", jpgtest::encode(30, 20, 3, JCS_RGB, jpgtest::gradient_rgb(30, 20))));
    // No read was asked for before this, so the request itself has to make the reader load the
    // header.
    const std::shared_ptr<ZImageAttrs>& a = r.get_image_attrs();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->inq_width(), 30);
    EXPECT_EQ(a->inq_height(), 20);
    EXPECT_EQ(a->inq_samples_per_pixel(), 3);
    EXPECT_EQ(a->inq_bits_per_sample(), 8);
    EXPECT_EQ(a->inq_orientation(), 0);
    EXPECT_FALSE(a->inq_alpha_associated());
    ASSERT_TRUE(r.get_meta_data());
    // JFIF 1:1 aspect, no unit: density without unit.
    ASSERT_TRUE(r.get_meta_data()->inq_extra_information());
    EXPECT_EQ(r.get_meta_data()->inq_extra_information()->inq_density_unit(),
              ZImageExtraInformation::density_none);
    EXPECT_FALSE(r.get_meta_data()->inq_icc());
    EXPECT_FALSE(r.get_meta_data()->inq_xmp_data());
    EXPECT_FALSE(r.get_meta_data()->inq_iptc_data());
}

TEST_F(JpgReaderTest, ColourBecomesBlueGreenRedOpaqueBottomUp)
{
    const int w = 37, h = 23;
    Bytes jpg = jpgtest::encode(w, h, 3, JCS_RGB, jpgtest::gradient_rgb(w, h));
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ZJpgImageReader r(put("c.jpg", jpg));
    std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->inq_colour());
    ASSERT_EQ(m->inq_width(), w);
    ASSERT_EQ(m->inq_height(), h);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const unsigned char* want = &ref.px[(size_t(row) * w + x) * 3];
            // The top picture row is the last map row. Values must match exactly, since the
            // reference decodes the same file.
            const unsigned char* got = m->inq_row(h - 1 - row) + 4 * x;
            ASSERT_EQ(got[0], want[2]) << row << "," << x;
            ASSERT_EQ(got[1], want[1]) << row << "," << x;
            ASSERT_EQ(got[2], want[0]) << row << "," << x;
            ASSERT_EQ(got[3], 255) << row << "," << x;
        }
}

// Unlike ZJpgDataReader, which widens grey to four bytes, this reader keeps grey as a map with one
// byte per pixel.
TEST_F(JpgReaderTest, GreyGivesOneBytePerPixel)
{
    const int w = 19, h = 11;
    Bytes jpg = grey_jpeg(w, h);
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ZJpgImageReader r(put("g.jpg", jpg));
    std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->inq_colour());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(m->inq_row(h - 1 - row)[x], ref.px[size_t(row) * w + x]);
}

TEST_F(JpgReaderTest, FourComponentsSwapFirstAndThird)
{
    const int w = 16, h = 8;
    std::vector<unsigned char> px(size_t(w * h * 4));
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (unsigned char)((i % 4) * 60 + (i / 4) % 16);
    Bytes jpg = jpgtest::encode(w, h, 4, JCS_CMYK, px);
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ASSERT_EQ(ref.comps, 4);
    ZJpgImageReader r(put("k.jpg", jpg));
    EXPECT_EQ(r.get_image_attrs()->inq_samples_per_pixel(), 4);
    std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->inq_colour());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const unsigned char* want = &ref.px[(size_t(row) * w + x) * 4];
            const unsigned char* got = m->inq_row(h - 1 - row) + 4 * x;
            EXPECT_EQ(got[0], want[2]);
            EXPECT_EQ(got[1], want[1]);
            EXPECT_EQ(got[2], want[0]);
            // The fourth component is carried over as decoded, where a three-component image would
            // have 255 here.
            EXPECT_EQ(got[3], want[3]);
        }
}

// The stored size, the size asked for, and the size the decoded map should have.
struct ScaleCase
{
    int w, h, req_w, req_h, out_w, out_h;
};

// Adds parameters to the existing fixture, so that put and the scratch folder remain available.
class JpgReaderScale : public JpgReaderTest, public ::testing::WithParamInterface<ScaleCase>
{
};

// The size asked for is a hint and not an exact result: the picture is decoded at a number of
// eighths of its stored size.
TEST_P(JpgReaderScale, SizeHintPicksTheEighths)
{
    const ScaleCase& c = GetParam();
    ZJpgImageReader r(put("s.jpg", grey_jpeg(c.w, c.h)));
    std::unique_ptr<ZPixelMap> m(r.read_image(c.req_w, c.req_h));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_width(), c.out_w);
    EXPECT_EQ(m->inq_height(), c.out_h);
    // The attributes keep the stored size.
    EXPECT_EQ(r.get_image_attrs()->inq_width(), c.w);
}

// The expected sizes follow the larger of the two ratios, rounded down to eighths and kept between
// 1 and 8. For 1000 by 2000 from 4000 by 3000 the ratios are 2/8 and 5.33/8, which gives 5/8, or
// 2500 by 1875. A hint of 1 by 1 still gives 1/8, and 100 / 8 = 12.5 is rounded up to 13. Zero or
// a negative number means no wish for that side; with none for either, the full size is read.
INSTANTIATE_TEST_SUITE_P(Hints, JpgReaderScale,
                         ::testing::Values(ScaleCase{4000, 3000, 1000, 1000, 1000, 750},
                                           ScaleCase{4000, 3000, 0, 1000, 1000, 750},
                                           ScaleCase{4000, 3000, 0, 2000, 2500, 1875},
                                           ScaleCase{4000, 3000, 1000, 2000, 2500, 1875},
                                           ScaleCase{4000, 3000, 5000, 5000, 4000, 3000},
                                           ScaleCase{4000, 3000, 0, 0, 4000, 3000},
                                           ScaleCase{4000, 3000, 3500, 0, 3500, 2625},
                                           ScaleCase{100, 80, 1, 1, 13, 10},
                                           ScaleCase{100, 80, -5, 0, 100, 80},
                                           ScaleCase{100, 80, 50, -1, 50, 40}));

TEST_F(JpgReaderTest, ApplicationMarkersBecomeMetadata)
{
    Bytes xmp_sig = jpgtest::bytes("http://ns.adobe.com/xap/1.0/");
    // The zero byte belongs to the signature and separates it from the XMP text.
    xmp_sig.push_back(0);
    Bytes xmp1 = xmp_sig, xmp2 = xmp_sig;
    Bytes p1 = jpgtest::bytes("<x:xmpmeta>first</x:xmpmeta>"), p2 = jpgtest::bytes("<x:xmpmeta>last</x:xmpmeta>");
    xmp1.insert(xmp1.end(), p1.begin(), p1.end());
    xmp2.insert(xmp2.end(), p2.begin(), p2.end());
    Bytes iptc = jpgtest::bytes("Photoshop 3.0");
    iptc.push_back(0);
    Bytes res = jpgtest::bytes("8BIM");
    const unsigned char caption[] = {0x04, 0x04, 0, 0, 0, 0, 0, 2, 'h', 'i'};
    res.insert(res.end(), caption, caption + sizeof(caption));
    iptc.insert(iptc.end(), res.begin(), res.end());
    std::vector<Marker> markers = {
        {JPEG_APP0 + 1, jpgtest::bytes("Exif\0\0MM")},  // not interpreted
        {JPEG_APP0 + 1, xmp1},
        {JPEG_APP0 + 13, iptc},
        {JPEG_APP0 + 1, xmp2},
        {JPEG_APP0 + 13, jpgtest::bytes("Photoshop 3.")},  // too short, ignored
    };
    // The last three arguments are the density unit and the x and y densities, here 1 for per
    // inch, 300 and 150. Different x and y values would reveal a swap.
    Bytes jpg = jpgtest::encode(8, 8, 3, JCS_RGB, jpgtest::gradient_rgb(8, 8), 90, false, markers, 1, 300, 150);
    ZJpgImageReader r(put("m.jpg", jpg));
    const std::shared_ptr<ZImageMetaData>& md = r.get_meta_data();
    ASSERT_TRUE(md);
    ASSERT_TRUE(md->inq_xmp_data());
    // Of two XMP markers the later one wins, and the signature is stripped from the result.
    EXPECT_EQ(text_of(*md->inq_xmp_data()), "<x:xmpmeta>last</x:xmpmeta>");
    ASSERT_TRUE(md->inq_iptc_data());
    // Unlike XMP, this block is kept whole with its signature: 14 + 4 + 10 = 28 bytes. The later
    // marker with the shortened signature must not replace it.
    EXPECT_EQ(md->inq_iptc_data()->inq_nbytes(), int(iptc.size()));
    EXPECT_EQ(0, std::memcmp(md->inq_iptc_data()->inq_data(), iptc.data(), iptc.size()));
    ASSERT_TRUE(md->inq_extra_information());
    EXPECT_EQ(md->inq_extra_information()->inq_density_unit(), ZImageExtraInformation::density_per_inch);
    EXPECT_EQ(md->inq_extra_information()->inq_x_density(), 300.0);
    EXPECT_EQ(md->inq_extra_information()->inq_y_density(), 150.0);
    EXPECT_FALSE(md->inq_exif());
}

TEST_F(JpgReaderTest, DensityUnits)
{
    struct Case
    {
        int unit, x, y;
        bool present;
        ZImageExtraInformation::density_unit_t want;
    };
    // An unknown unit such as 7 is treated as no unit, and its densities are kept. A density of 0
    // in one direction drops the whole record, even though the other is 72.
    const Case cases[] = {
        {2, 118, 118, true, ZImageExtraInformation::density_per_cm},
        {0, 2, 1, true, ZImageExtraInformation::density_none},
        {7, 10, 10, true, ZImageExtraInformation::density_none},
        {1, 0, 72, false, ZImageExtraInformation::density_none},
    };
    for (const Case& c : cases) {
        Bytes jpg = grey_jpeg(8, 8);
        jpg = jpgtest::encode(8, 8, 1, JCS_GRAYSCALE, std::vector<unsigned char>(64, 9), 90, false, {}, c.unit,
                              c.x, c.y);
        ZJpgImageReader r(put("d.jpg", jpg));
        // The reference points into the metadata held by r, so it must not be used after this
        // round of the loop.
        const std::shared_ptr<ZImageExtraInformation>& e = r.get_meta_data()->inq_extra_information();
        ASSERT_EQ(bool(e), c.present) << c.unit;
        if (e) {
            EXPECT_EQ(e->inq_density_unit(), c.want);
            EXPECT_EQ(e->inq_x_density(), double(c.x));
            EXPECT_EQ(e->inq_y_density(), double(c.y));
        }
    }
}

// A block counts only if something follows the signature. The first round adds "xyz" and is kept
// whole; the second holds the bare signature and is ignored.
TEST_F(JpgReaderTest, AdobePhotoshop25BlockIsIptcToo)
{
    Bytes block = jpgtest::bytes("Adobe_Photoshop2.5:xyz");
    Bytes exact = jpgtest::bytes("Adobe_Photoshop2.5:");  // not longer than the signature
    for (int which = 0; which < 2; ++which) {
        Bytes jpg = jpgtest::encode(8, 8, 1, JCS_GRAYSCALE, std::vector<unsigned char>(64, 9), 90, false,
                                    {{JPEG_APP0 + 13, which == 0 ? block : exact}});
        ZJpgImageReader r(put("p.jpg", jpg));
        const std::shared_ptr<ZData>& iptc = r.get_meta_data()->inq_iptc_data();
        if (which == 0) {
            ASSERT_TRUE(iptc);
            EXPECT_EQ(text_of(*iptc), "Adobe_Photoshop2.5:xyz");
        } else {
            EXPECT_FALSE(iptc);
        }
    }
}

// Builds one APP2 chunk of a profile: the 12-byte signature including its zero, the sequence
// number counted from 1, the number of chunks, then the piece itself. Wrong numbers are not
// rejected, which the tests for inconsistent chunks rely on.
Marker icc_chunk(int seq, int count, const Bytes& piece)
{
    Bytes d = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, (unsigned char)seq, (unsigned char)count};
    d.insert(d.end(), piece.begin(), piece.end());
    return Marker{JPEG_APP0 + 2, d};
}

TEST_F(JpgReaderTest, IccChunksAreReassembledBySequenceNumber)
{
    Bytes a(300, 'a'), b(200, 'b'), c(5, 'c');
    // Out of order in the file, with an unrelated APP2 in between.
    std::vector<Marker> markers = {icc_chunk(2, 3, b), {JPEG_APP0 + 2, jpgtest::bytes("FPXR")}, icc_chunk(1, 3, a),
                                   icc_chunk(3, 3, c)};
    Bytes jpg = jpgtest::encode(8, 8, 3, JCS_RGB, jpgtest::gradient_rgb(8, 8), 90, false, markers);
    ZJpgImageReader r(put("i.jpg", jpg));
    std::shared_ptr<const ZICC> icc = r.get_meta_data()->inq_icc();
    ASSERT_TRUE(icc);
    const ZData& d = icc->inq_data();
    // 300 + 200 + 5 = 505 bytes, with the 14 header bytes of each chunk removed. In sequence order
    // 'a' fills offsets 0 to 299, 'b' 300 to 499 and 'c' 500 to 504, so the checks below sit on
    // the joints.
    ASSERT_EQ(d.inq_nbytes(), 505);
    EXPECT_EQ(d.inq_data()[0], 'a');
    EXPECT_EQ(d.inq_data()[299], 'a');
    EXPECT_EQ(d.inq_data()[300], 'b');
    EXPECT_EQ(d.inq_data()[500], 'c');
}

// One contradiction in the numbering discards the profile as a whole; no partial profile is given
// out.
TEST_F(JpgReaderTest, InconsistentIccChunksGiveNoProfile)
{
    Bytes a(100, 'a');
    struct Case
    {
        const char* name;
        std::vector<Marker> markers;
    };
    const Case cases[] = {
        {"counts 2 and 3", {icc_chunk(1, 2, a), icc_chunk(2, 3, a)}},
        {"missing chunk", {icc_chunk(1, 3, a), icc_chunk(3, 3, a)}},
        {"sequence 0", {icc_chunk(0, 1, a)}},
        {"sequence over count", {icc_chunk(1, 1, a), icc_chunk(2, 1, a)}},
        {"sequence twice", {icc_chunk(1, 2, a), icc_chunk(1, 2, a)}},
        {"no bytes", {icc_chunk(1, 1, Bytes())}},
        {"count 0", {icc_chunk(1, 0, a)}},
    };
    for (const Case& c : cases) {
        Bytes jpg = jpgtest::encode(8, 8, 3, JCS_RGB, jpgtest::gradient_rgb(8, 8), 90, false, c.markers);
        ZJpgImageReader r(put("bad-icc.jpg", jpg));
        EXPECT_FALSE(r.get_meta_data()->inq_icc()) << c.name;
        // A bad profile costs only the profile: the header still loads and the pixels are still
        // read.
        std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
        EXPECT_TRUE(m) << c.name;
    }
}

// The namespace has 28 characters, and the closing zero makes 29. The text is compared without the
// zero, which is then checked by itself.
TEST_F(JpgReaderTest, XmpPrefixIsTheNamespaceAndAZero)
{
    ZData p = get_jpg_xmp_prefix();
    ASSERT_EQ(p.inq_nbytes(), 29);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.inq_data()), 28), "http://ns.adobe.com/xap/1.0/");
    EXPECT_EQ(p.inq_data()[28], 0);
}

TEST_F(JpgReaderTest, MissingFileIsCode11)
{
    ZFileLocation loc(QString::fromStdString(dir.file("nothing.jpg")), false);
    // Constructing a reader for a missing file must not throw; the error belongs to the first
    // read.
    ZJpgImageReader r(loc);
    try {
        r.read_image_attrs_and_meta_data();
        FAIL() << "no exception";
    } catch (const ZImageRWError& e) {
        EXPECT_EQ(e.inq_code(), ZImageRWError::jpeg_open_failed);
        EXPECT_EQ(text_of(e.get_description()), "ZImageRWError: " + dir.file("nothing.jpg") + ", error: 11");
    }
    // Deleting the result frees the map if the read succeeds against expectation.
    EXPECT_EQ(code_of([&] { delete r.read_image(0, 0); }), 11);
}

TEST_F(JpgReaderTest, BrokenFilesAreCode12WithTheLibraryText)
{
    Bytes good = jpgtest::encode(64, 64, 3, JCS_RGB, jpgtest::gradient_rgb(64, 64));
    long sos = jpgtest::find_marker(good, 0xDA);
    ASSERT_GT(sos, 0);
    Bytes max_frame = good;
    // 65535 fits the 16-bit field but lies above the library's own limit, so the header already
    // fails. The 60000 used for the pixel limit test lies below it and gets through.
    ASSERT_TRUE(jpgtest::patch_frame_size(max_frame, 65535, 65535));
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool header_fails;  // else only the pixel read fails
    };
    // The flag separates files whose header can't be read from those that fail at the pixels only.
    // Unsupported component counts belong to the second group, because their headers are well
    // formed. Cut pixel data is an error here, whereas ZJpgDataReader decodes what is there and
    // warns.
    const Case cases[] = {
        {"empty", {}, true},
        {"not a jpeg", jpgtest::bytes("GIF89a......"), true},
        {"start marker only", {0xFF, 0xD8}, true},
        {"header cut short", Bytes(good.begin(), good.begin() + 40), true},
        {"frame beyond the library's limit", max_frame, true},
        {"pixel data cut short", Bytes(good.begin(), good.begin() + sos + (long(good.size()) - sos) / 2), false},
        {"no end of image", Bytes(good.begin(), good.end() - 2), false},
        {"two components", jpgtest::encode(8, 8, 2, JCS_UNKNOWN, std::vector<unsigned char>(128, 7)), false},
        {"five components", jpgtest::synthetic_components(8, 8, 5), false},
    };
    for (const Case& c : cases) {
        ZJpgImageReader r(put("broken.jpg", c.bytes));
        std::string message;
        int header = code_of([&] { r.read_image_attrs_and_meta_data(); }, &message);
        EXPECT_EQ(header, c.header_fails ? 12 : 0) << c.name << ": " << message;
        // Cleared so that a text left by the header read can't satisfy the check after the pixel
        // read.
        message.clear();
        EXPECT_EQ(code_of([&] { delete r.read_image(0, 0); }, &message), 12) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        // The reader is left closed and can be asked again.
        EXPECT_EQ(code_of([&] { delete r.read_image(4, 4); }), 12) << c.name;
    }
}

TEST_F(JpgReaderTest, PixelLimitRefusesBeforeAllocating)
{
    // A real 16 by 16 file whose header is patched to claim 60000 by 60000, or 3.6 billion pixels.
    // The product doesn't fit in 32 bits.
    Bytes huge = grey_jpeg(16, 16);
    ASSERT_TRUE(jpgtest::patch_frame_size(huge, 60000, 60000));
    ZJpgImageReader r(put("huge.jpg", huge));
    // The header alone needs no pixel memory, so the attributes of the huge image are still
    // available.
    ASSERT_TRUE(r.get_image_attrs());
    EXPECT_EQ(r.get_image_attrs()->inq_width(), 60000);
    std::string message;
    EXPECT_EQ(code_of([&] { delete r.read_image(0, 0); }, &message), 12);
    EXPECT_EQ(message, "JPEG image too large");

    // A lowered limit refuses an ordinary image, a scaled read under it passes.
    long long old = ZJpgImageReader::s_inq_max_pixels();
    // The limit applies to the size being decoded and not to the stored one: 64 * 64 = 4096 is
    // over 1000, while the read at one eighth needs only 8 * 8 = 64.
    ZJpgImageReader::s_set_max_pixels(1000);
    ZJpgImageReader small(put("small.jpg", grey_jpeg(64, 64)));
    EXPECT_EQ(code_of([&] { delete small.read_image(0, 0); }), 12);
    std::unique_ptr<ZPixelMap> eighth(small.read_image(8, 8));
    EXPECT_TRUE(eighth && eighth->inq_width() == 8);
    // Restored before the full read, which would otherwise be refused again. The checks since the
    // change are non-fatal, so a failing one can't skip this line.
    ZJpgImageReader::s_set_max_pixels(old);
    std::unique_ptr<ZPixelMap> full(small.read_image(0, 0));
    EXPECT_TRUE(full && full->inq_width() == 64);
}

// A file of hundreds of scans costs a full pass over the image for each;
// past the scan limit it is refused.
TEST_F(JpgReaderTest, TooManyScansAreRefused)
{
    Bytes jpg = jpgtest::encode_many_scans(16, 16);
    ASSERT_FALSE(jpg.empty());
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ASSERT_TRUE(ref.ok);  // a valid file
    ZJpgImageReader r(put("scans.jpg", jpg));
    // The header reads normally, and the scans are met only when the pixels are decoded.
    EXPECT_EQ(r.get_image_attrs()->inq_width(), 16);
    std::string message;
    EXPECT_EQ(code_of([&] { delete r.read_image(0, 0); }, &message), 12);
    EXPECT_EQ(message, "Too many scans in JPEG file");
}

TEST_F(JpgReaderTest, ProgressiveFilesDecodeLikeBaseline)
{
    const int w = 50, h = 30;
    Bytes jpg = jpgtest::encode(w, h, 3, JCS_RGB, jpgtest::gradient_rgb(w, h), 90, true);
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ZJpgImageReader r(put("prog.jpg", jpg));
    std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
    ASSERT_TRUE(m);
    // The last map row is the top of the picture; blue and red of its first pixel are compared
    // with the reference.
    const unsigned char* top = m->inq_row(h - 1);
    EXPECT_EQ(top[0], ref.px[2]);
    EXPECT_EQ(top[2], ref.px[0]);
}

TEST_F(JpgReaderTest, EachReadGivesAFreshMapAndFreshRecords)
{
    ZJpgImageReader r(put("twice.jpg", grey_jpeg(20, 10)));
    std::unique_ptr<ZPixelMap> a(r.read_image(0, 0));
    // Holding a copy of the pointer keeps the first record alive. Otherwise the second read could
    // get the same address for its new record, and the comparison below would mean nothing.
    std::shared_ptr<ZImageAttrs> first = r.get_image_attrs();
    std::unique_ptr<ZPixelMap> b(r.read_image(0, 0));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->inq_data(), b->inq_data());
    // 20 * 10 grey pixels of one byte each make 200 bytes.
    EXPECT_EQ(0, std::memcmp(a->inq_data(), b->inq_data(), 200));
    EXPECT_NE(first.get(), r.get_image_attrs().get());
    r.close_jpg_image();
    // Closing a reader that is already closed must do no harm.
    r.close_jpg_image();
}

TEST_F(JpgReaderTest, ThroughTheImageReader)
{
    const int w = 12, h = 7;
    Bytes jpg = jpgtest::encode(w, h, 3, JCS_RGB, jpgtest::gradient_rgb(w, h));
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    // The name says PNG but the content is JPEG, so the right reader can be found only by looking
    // at the first bytes.
    ZImageReader reader(put("via.PNG", jpg));  // the signature wins
    std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pixelformat, zpf_bgra8);
    EXPECT_EQ(m->width, w);
    EXPECT_EQ(m->height, h);
    // Row h - 1 is the top of the picture. Sample 2 is red and sample 0 is blue, hence the crossed
    // reference indices.
    EXPECT_EQ(imgtest::sample(*m, 0, h - 1, 2), ref.px[0]);
    EXPECT_EQ(imgtest::sample(*m, 0, h - 1, 0), ref.px[2]);
    EXPECT_EQ(imgtest::sample(*m, 0, h - 1, 3), 255u);

    // Three bytes are enough to be recognised as JPEG but not to decode. The variant without
    // exceptions must turn the failure into a null result.
    ZImageReader broken(put("broken.jpg", Bytes{0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(broken.read_image_general_no_exceptions(0, 0), nullptr);
}

// Files made by ImageMagick and exiftool.
TEST_F(JpgReaderTest, ToolMadeFilesCarryTheirMetadata)
{
    KYTEST_REQUIRE(!(!jpgtest::have_tool("convert") || !jpgtest::have_tool("exiftool")), "convert or exiftool missing");
    std::string path = dir.file("tool.jpg");
    bool ok = false;
    // The density is given in pixels per inch, so both the number 240 and its unit are expected
    // back from the file.
    jpgtest::run_tool("convert",
                      {"-size", "64x48", "gradient:red-blue", "-density", "240", "-units", "PixelsPerInch",
                       "-quality", "92", QString::fromStdString(path)},
                      &ok);
    ASSERT_TRUE(ok);
    jpgtest::run_tool("exiftool", {"-q", "-overwrite_original", "-XMP-dc:Title=Kelvary title",
                                   "-IPTC:Caption-Abstract=Kelvary caption", QString::fromStdString(path)},
                      &ok);
    ASSERT_TRUE(ok);
    ZJpgImageReader r(ZFileLocation(QString::fromStdString(path), false));
    const std::shared_ptr<ZImageMetaData>& md = r.get_meta_data();
    ASSERT_TRUE(md->inq_extra_information());
    EXPECT_EQ(md->inq_extra_information()->inq_density_unit(), ZImageExtraInformation::density_per_inch);
    EXPECT_EQ(md->inq_extra_information()->inq_x_density(), 240.0);
    ASSERT_TRUE(md->inq_xmp_data());
    EXPECT_NE(text_of(*md->inq_xmp_data()).find("Kelvary title"), std::string::npos);
    ASSERT_TRUE(md->inq_iptc_data());
    std::string iptc = text_of(*md->inq_iptc_data());
    // The block comes back with its signature in front, as for the hand-made marker.
    EXPECT_EQ(iptc.compare(0, 13, "Photoshop 3.0"), 0);
    EXPECT_NE(iptc.find("Kelvary caption"), std::string::npos);

    std::unique_ptr<ZPixelMap> m(r.read_image(0, 0));
    ASSERT_TRUE(m && m->inq_colour());
    // Top of the gradient is red, bottom blue (red in byte 2, blue in byte 0).
    const unsigned char* top = m->inq_row(47);
    // Map row 0 is the bottom of the 48-row picture and row 47 its top. The limits 230 and 25
    // leave room for lossy coding but not for a flipped image or swapped samples.
    const unsigned char* bottom = m->inq_row(0);
    EXPECT_GT(top[2], 230);
    EXPECT_LT(top[0], 25);
    EXPECT_GT(bottom[0], 230);
    EXPECT_LT(bottom[2], 25);
}

}  // namespace
