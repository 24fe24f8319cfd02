// The converter program ZRawLoader end to end, through ZRawImageConvertor:
// small DNG files written here with libtiff become 16-bit RGB strip TIFFs,
// corrupt and truncated RAW files give the read failure, and the "-e",
// "-v" and malformed command lines answer as the convertor expects.
//
// The converter is the one of this build, in the "zrawloader" folder of the
// build tree ($KY_BINARY_DIR, or the folder above the test program).
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"
#include "ZLibrary/Image/ZRawImageException.h"
#include "tests/TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include "tests/ZLibrary/Image/DngTestFile.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string binary_dir()
{
    // The environment variable wins over the folder above the test program, so the tests can also
    // run from outside the build tree.
    if (const char* env = std::getenv("KY_BINARY_DIR"))
        return env;
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toStdString();
}

ZFileLocation file_location(const std::string& utf8_path)
{
    return ZFileLocation(QString::fromStdString(utf8_path), false);
}

// An unreadable file gives an empty vector, so callers that need the contents check the size.
std::vector<unsigned char> read_bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return std::vector<unsigned char>(all.begin(), all.end());
}

bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 n = static_cast<qint64>(bytes.size());
    // A short write counts as a failure. An empty vector asks for 0 bytes and gets 0, which is how
    // the empty RAW file of the corrupt cases is made.
    return f.write(reinterpret_cast<const char*>(bytes.data()), n) == n;
}

// The DNG of these tests: 64 x 48, dark with a bright top-left quadrant.
constexpr uint32_t k_width = 64;
constexpr uint32_t k_height = 48;

bool write_dng(const std::string& path, uint16_t orientation = ORIENTATION_TOPLEFT, bool monochrome = false)
{
    return dngtest::write_dng(path, k_width, k_height, orientation, monochrome);
}

// Sets the value of a one-value entry of the first directory of a
// little-endian classic TIFF; false when the tag is not there.
bool patch_entry(std::vector<unsigned char>* bytes, uint16_t tag, uint32_t value)
{
    // The helpers do not check the range themselves; the size tests before the reads and in the
    // loop keep them inside the file.
    auto u16 = [&](size_t at) { return uint16_t((*bytes)[at] | ((*bytes)[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    if (bytes->size() < 8 || (*bytes)[0] != 'I')
        return false;
    // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with a
    // two-byte count of its entries.
    const size_t ifd = u32(4);
    if (ifd + 2 > bytes->size())
        return false;
    const size_t n = u16(ifd);
    // An entry has 12 bytes: tag, type, count and, from byte 8, the value. With the directory at
    // 8, the first entry starts at 10 and its value at 18, and the next entry starts at 22. An
    // entry that would cross the end of the file stops the search.
    for (size_t i = 0; i < n && ifd + 2 + 12 * (i + 1) <= bytes->size(); ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != tag)
            continue;
        const uint16_t type = u16(entry + 2);
        const size_t at = entry + 8;
        // A SHORT uses only the first two bytes of the value field, so a larger value would lose
        // its upper half. 60000 is 0xEA60 and is stored as 0x60, 0xEA.
        if (type == TIFF_SHORT) {
            (*bytes)[at] = value & 0xff;
            (*bytes)[at + 1] = (value >> 8) & 0xff;
        } else {
            for (int k = 0; k < 4; ++k)
                (*bytes)[at + k] = (value >> (8 * k)) & 0xff;
        }
        return true;
    }
    return false;
}

// What the tests look at in a converted TIFF.
struct TiffPicture
{
    // Stays false until the file has been opened and all the tags asked for, and any pixel rows,
    // have been read.
    bool ok = false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
    // Starts as true so that a file that was never read cannot pass a check for strips.
    bool tiled = true;
    std::vector<uint16_t> data;   // rows from the top, samples interleaved

    // ok alone does not promise pixels: read_tiff leaves the data empty for a layout it does not
    // decode.
    bool has_pixels() const { return !data.empty() && data.size() == size_t(width) * height * samples; }

    // The mean sample over [x0, x1) x [y0, y1), -1 without pixels.
    double mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        // Two failed means would still satisfy a comparison such as bright > 2 * dark, because -1
        // is greater than -2. Tests therefore make sure that there are pixels, or that the dark
        // mean is above 0.
        if (!has_pixels() || x1 > width || y1 > height)
            return -1.0;
        double sum = 0;
        size_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                for (uint16_t s = 0; s < samples; ++s, ++n)
                    sum += data[(size_t(y) * width + x) * samples + s];
        return n ? sum / double(n) : 0.0;
    }
};

TiffPicture read_tiff(const std::string& path)
{
    TiffPicture p;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return p;
    uint16_t planar = PLANARCONFIG_CONTIG;
    // The chain stops at the first missing tag, which leaves ok false and the later fields at 0.
    bool ok = TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height) &&
              TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &p.bits) &&
              TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples) &&
              TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
    // A TIFF may leave this tag out, so the library's default is taken instead of counting it as
    // an error.
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    p.planar = planar;
    p.tiled = TIFFIsTiled(t) != 0;
    // Only 16-bit interleaved strips of a sensible size are decoded. The scanline size must equal
    // the row reserved below, for example 64 * 3 * 2 = 384 bytes, because TIFFReadScanline fills a
    // whole row and would otherwise write past it. Another layout leaves ok true and the data
    // empty, so the tests can still report the wrong tag.
    if (ok && !p.tiled && p.bits == 16 && planar == PLANARCONFIG_CONTIG && p.width > 0 && p.width < 100000 &&
        p.height > 0 && p.height < 100000 && p.samples > 0 && p.samples <= 4 &&
        TIFFScanlineSize64(t) == uint64_t(p.width) * p.samples * 2) {
        p.data.resize(size_t(p.width) * p.height * p.samples);
        // The first unreadable row ends the loop and makes the whole picture fail.
        for (uint32_t y = 0; ok && y < p.height; ++y)
            ok = TIFFReadScanline(t, &p.data[size_t(y) * p.width * p.samples], y, 0) == 1;
    }
    TIFFClose(t);
    p.ok = ok;
    return p;
}

// These tests run the built converter instead of a script. The application folder points to the
// build tree for the length of a test, so the search of the convertor finds the program there.
class ZRawLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        saved_app_folder = ZDataPath::inq_app_folder_path();
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(binary_dir()), true));
        // The path is asked for after the folder is set, so run_program starts the same file that
        // the convertor uses.
        program = ZRawImageConvertor::find_raw_loader_path();
        ASSERT_TRUE(QFileInfo(program).isExecutable())
            << program.toStdString() << " is missing: build the ZRawLoader target";
    }
    void TearDown() override { ZDataPath::set_app_folder_path(saved_app_folder); }

    // The exception code of converting raw to tiff, or -1 on success.
    static int conversion_code(const std::string& raw, const std::string& tiff, ZRawImageException* caught = nullptr)
    {
        // A new convertor for each call keeps the conversions independent of one another.
        ZRawImageConvertor c;
        try {
            c.convert_raw_to_tiff(file_location(raw), file_location(tiff));
        } catch (const ZRawImageException& e) {
            if (caught)
                *caught = e;
            return e.error_id;
        }
        return -1;
    }

    // Runs the converter directly; its exit code, -1 when it did not exit.
    int run_program(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess p;
        // The arguments go to the program unchanged, without the convertor and its encoding, which
        // makes malformed command lines possible.
        p.start(program, args);
        // A program that does not start, crashes or takes longer than two minutes gives -1, which
        // no exit code can equal. The output is then left untouched.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    }

    kytest::ScratchDir dir;
    ZFileLocation saved_app_folder;
    QString program;
};

TEST_F(ZRawLoaderTest, DngBecomesA16BitRgbStripTiff)
{
    const std::string raw = dir.file("IMG_0001.DNG");
    const std::string tiff = dir.file("IMG_0001.tiff");
    ASSERT_TRUE(write_dng(raw));
    ASSERT_EQ(-1, conversion_code(raw, tiff));

    const TiffPicture p = read_tiff(tiff);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(k_width, p.width);
    EXPECT_EQ(k_height, p.height);
    EXPECT_EQ(16, p.bits);
    EXPECT_EQ(3, p.samples);
    EXPECT_EQ(PHOTOMETRIC_RGB, p.photometric);
    EXPECT_EQ(PLANARCONFIG_CONTIG, p.planar);
    EXPECT_FALSE(p.tiled);
    // 64 * 48 * 3 = 9216 samples. The means below rely on this check.
    ASSERT_EQ(size_t(k_width) * k_height * 3, p.data.size());

    // The bright quadrant stays at the top left, away from the edges where
    // demosaicing mixes the two levels.
    const uint32_t w = k_width, h = k_height;
    // The margin of 4 gives columns 4 to 27 and rows 4 to 19 for the bright part; the right half
    // starts at column 36 and the lower half at row 28.
    const double top_left = p.mean(4, 4, w / 2 - 4, h / 2 - 4);
    const double others[] = {p.mean(w / 2 + 4, 4, w - 4, h / 2 - 4), p.mean(4, h / 2 + 4, w / 2 - 4, h - 4),
                             p.mean(w / 2 + 4, h / 2 + 4, w - 4, h - 4)};
    for (double m : others) {
        // The dark parts must be dark but not black, which also rules out the -1 of a failed mean.
        // Only the ratio of the levels is tested, since their absolute values depend on the
        // development of the RAW data.
        EXPECT_GT(m, 0.0);
        EXPECT_GT(top_left, 2.0 * m);
    }

    // libtiff's own tool agrees.
    const QString tiffinfo = QStandardPaths::findExecutable("tiffinfo");
    // The tool is optional: where it is not installed, this part is left out and the checks above
    // stand alone.
    if (!tiffinfo.isEmpty()) {
        QProcess info;
        info.start(tiffinfo, QStringList{QString::fromStdString(tiff)});
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_EQ(0, info.exitCode());
        const QString text = QString::fromLatin1(info.readAllStandardOutput());
        EXPECT_TRUE(text.contains("Image Width: 64 Image Length: 48")) << text.toStdString();
        EXPECT_TRUE(text.contains("Bits/Sample: 16"));
        EXPECT_TRUE(text.contains("Samples/Pixel: 3"));
        EXPECT_TRUE(text.contains("Photometric Interpretation: RGB color"));
        EXPECT_TRUE(text.contains("Rows/Strip:"));
        EXPECT_FALSE(text.contains("Tile"));
    }
}

TEST_F(ZRawLoaderTest, MonochromeDngBecomesA16BitGreyStripTiff)
{
    const std::string raw = dir.file("M0001.DNG");
    const std::string tiff = dir.file("M0001.tiff");
    ASSERT_TRUE(write_dng(raw, ORIENTATION_TOPLEFT, true));
    ASSERT_EQ(-1, conversion_code(raw, tiff));
    const TiffPicture p = read_tiff(tiff);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(k_width, p.width);
    EXPECT_EQ(k_height, p.height);
    EXPECT_EQ(16, p.bits);
    // A sensor without colour filters gives one sample per pixel instead of three equal ones.
    EXPECT_EQ(1, p.samples);
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, p.photometric);
    EXPECT_FALSE(p.tiled);
    // Needed before the comparison, since two means of -1 would pass it.
    ASSERT_TRUE(p.has_pixels());
    const uint32_t w = k_width, h = k_height;
    EXPECT_GT(p.mean(4, 4, w / 2 - 4, h / 2 - 4), 2.0 * p.mean(w / 2 + 4, h / 2 + 4, w - 4, h - 4));
    EXPECT_GT(p.mean(w / 2 + 4, h / 2 + 4, w - 4, h - 4), 0.0);
}

TEST_F(ZRawLoaderTest, ConvertedTiffOpensThroughTheImageReader)
{
    const std::string raw = dir.file("P1000001.RW2.dng");
    const std::string tiff = dir.file("P1000001.tiff");
    ASSERT_TRUE(write_dng(raw));
    ASSERT_EQ(-1, conversion_code(raw, tiff));

    std::unique_ptr<ZGeneralPixelMap> map;
    try {
        ZImageReader reader(file_location(tiff));
        // The map outlives the reader, which ends with the block, so the pointer is kept outside.
        map.reset(reader.read_image_general(0, 0));
    } catch (const ZException& e) {
        // The text of the exception is put into the failure message; uncaught, it would not show
        // why the reader refused the TIFF.
        const ZUString d = e.get_description();
        FAIL() << QString::fromWCharArray(static_cast<const wchar_t*>(d)).toStdString();
    }
    ASSERT_NE(nullptr, map);
    ASSERT_EQ(int(k_width), map->inq_width());
    ASSERT_EQ(int(k_height), map->inq_height());
    ASSERT_EQ(zpf_bgra16, map->inq_pixelformat());

    // Row 0 is the bottom row: the bright quadrant is in the upper rows.
    auto sample = [&](int x, int y, int c) { return reinterpret_cast<const uint16_t*>(map->inq_row(y))[x * 4 + c]; };
    const int w = int(k_width), h = int(k_height);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // With 48 rows counted from the bottom, row 39 is row 8 from the top. The point (8, 39)
        // therefore lies in the bright quadrant, well away from its edges.
        const int bright = sample(8, h - 9, c);
        EXPECT_GT(bright, 2 * sample(w - 9, h - 9, c));
        EXPECT_GT(bright, 2 * sample(8, 8, c));
        EXPECT_GT(bright, 2 * sample(w - 9, 8, c));
    }
    // The TIFF has only three samples, so the reader must fill the fourth with full opacity.
    EXPECT_EQ(65535, sample(8, 8, 3));
}

TEST_F(ZRawLoaderTest, TiffIsTurnedUprightByTheRawOrientation)
{
    struct Case {
        uint16_t orientation;
        bool swapped;        // width and height exchanged
        bool right, bottom;  // where the bright quadrant lands
    };
    // The pixels are stored the same way in each case and only the tag differs.
    // ORIENTATION_RIGHTTOP puts the first stored row on the right side, so the bright quadrant
    // moves to the top right and the picture becomes 48 wide and 64 high.
    const Case cases[] = {
        {ORIENTATION_TOPLEFT, false, false, false},
        {ORIENTATION_BOTRIGHT, false, true, true},
        {ORIENTATION_RIGHTTOP, true, true, false},
        {ORIENTATION_LEFTBOT, true, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.orientation);
        const std::string raw = dir.file("turned.dng");
        const std::string tiff = dir.file("turned.tiff");
        ASSERT_TRUE(write_dng(raw, k.orientation));
        ASSERT_EQ(-1, conversion_code(raw, tiff));
        const TiffPicture p = read_tiff(tiff);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(k.swapped ? k_height : k_width, p.width);
        ASSERT_EQ(k.swapped ? k_width : k_height, p.height);
        ASSERT_TRUE(p.has_pixels());
        // The halves come from the converted size, so they are 24 and 32 after an exchange. With
        // the quadrant at the top right, the bright mean covers columns 28 to 43 and rows 4 to 27.
        const uint32_t hw = p.width / 2, hh = p.height / 2;
        const uint32_t x0 = k.right ? hw : 0, y0 = k.bottom ? hh : 0;
        const double bright = p.mean(x0 + 4, y0 + 4, x0 + hw - 4, y0 + hh - 4);
        // The opposite quadrant lies across both axes, so a quadrant that landed on the wrong side
        // makes the comparison fail.
        const uint32_t ox = k.right ? 0 : hw, oy = k.bottom ? 0 : hh;
        const double opposite = p.mean(ox + 4, oy + 4, ox + hw - 4, oy + hh - 4);
        EXPECT_GT(bright, 2.0 * opposite);
    }
}

TEST_F(ZRawLoaderTest, AnyFileNameTravelsIntact)
{
    const std::string nested = dir.file("Fotos \xc3\xa9t\xc3\xa9 2026 \xe6\x97\xa5\xe6\x9c\xac");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(nested)));
    // The first three names differ by one byte in length and so cover each form of Base64 padding;
    // the long one forces a line break into the argument.
    const std::string names[] = {
        dir.file("a.dng"),
        dir.file("ab.dng"),
        dir.file("abc.dng"),
        dir.file("-c.dng"),
        nested + "/una foto con un nome molto lungo, pi\xc3\xb9 di cinquantasette byte.dng",
        dir.file("$(touch pwned); `touch pwned2` 'q' \"d\" | & > x.dng"),
        dir.file(" leading and trailing spaces .dng "),
        dir.file("line\nbreak.dng"),
    };
    int n = 0;
    for (const std::string& raw : names) {
        SCOPED_TRACE(raw);
        ASSERT_TRUE(write_dng(raw));
        // The TIFF keeps the whole RAW name, as in a.dng.0.tiff, so the odd characters travel
        // through the third argument as well as the second.
        const std::string tiff = raw + "." + std::to_string(n++) + ".tiff";
        ASSERT_EQ(-1, conversion_code(raw, tiff));
        const TiffPicture p = read_tiff(tiff);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(k_width, p.width);
    }
    // A shell that took the names as commands would have run touch, so its files are looked for in
    // the scratch folder and the build folder.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("pwned2"))));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(binary_dir() + "/pwned")));
}

TEST_F(ZRawLoaderTest, CorruptOrTruncatedRawFileIsAReadFailure)
{
    const std::string good = dir.file("good.dng");
    ASSERT_TRUE(write_dng(good));
    const std::vector<unsigned char> bytes = read_bytes(good);
    // The copies of 8 and 300 bytes below need a file at least that long. This also stops the test
    // when the file could not be read.
    ASSERT_GT(bytes.size(), 1000u);

    std::vector<std::pair<std::string, std::vector<unsigned char>>> cases;
    cases.emplace_back("empty.dng", std::vector<unsigned char>());
    cases.emplace_back("header-only.dng", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8));
    cases.emplace_back("first-300.dng", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 300));
    // The directory may still be readable in a shortened file, so this is a different failure from
    // a cut header.
    cases.emplace_back("half.dng", std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    {
        std::vector<unsigned char> b = bytes;   // the pixels lie past the end
        // Only 100 bytes remain after the new offset, fewer than the 64 * 48 pixels need. The
        // assertion makes sure the tag was found; otherwise the case would be an intact file.
        ASSERT_TRUE(patch_entry(&b, TIFFTAG_STRIPOFFSETS, uint32_t(b.size() - 100)));
        cases.emplace_back("strip-past-end.dng", b);
    }
    {
        std::vector<unsigned char> b = bytes;   // a size far beyond the pixels and any sane limit
        // 60000 * 60000 are 3.6 billion pixels, which the converter must refuse as a read failure
        // instead of crashing or running out of memory.
        ASSERT_TRUE(patch_entry(&b, TIFFTAG_IMAGEWIDTH, 60000));
        ASSERT_TRUE(patch_entry(&b, TIFFTAG_IMAGELENGTH, 60000));
        cases.emplace_back("huge.dng", b);
    }
    {
        std::vector<unsigned char> b = bytes;   // the directory points outside the file
        // Stored with the low byte first, the offset becomes 0x7fffffff, just under 2 GiB and far
        // past the end.
        b[4] = b[5] = b[6] = 0xff;
        b[7] = 0x7f;
        cases.emplace_back("bad-directory.dng", b);
    }
    {
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937 random(20261231);
        std::vector<unsigned char> b(20000);
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(random());
        cases.emplace_back("noise.nef", b);
        // "II" and 42 are the start of a little-endian TIFF. The same noise now passes a look at
        // the header and has to be refused further on.
        b[0] = 'I';
        b[1] = 'I';
        b[2] = 42;
        b[3] = 0;
        cases.emplace_back("noise-with-tiff-header.cr2", b);
    }
    {
        const char text[] = "This is not a photograph.\n";
        // The length leaves out the zero byte that ends the literal.
        cases.emplace_back("text.arw", std::vector<unsigned char>(text, text + sizeof(text) - 1));
    }

    for (const auto& k : cases) {
        SCOPED_TRACE(k.first);
        const std::string raw = dir.file(k.first);
        ASSERT_TRUE(write_bytes(raw, k.second));
        ZRawImageException e(ZRawImageConvertor::err_none);
        // Damage of each kind must arrive as an ordinary exit code 11. A crash of the converter
        // would give code 2 and fail here.
        EXPECT_EQ(ZRawImageConvertor::err_read_raw_failed, conversion_code(raw, dir.file("out.tiff"), &e));
        EXPECT_EQ(file_location(raw), e.location);
        EXPECT_EQ(ZUString(L"ZRawImageException: Read RAW image file failed while reading RAW file: ") +
                      file_location(raw).inq_path(),
                  e.get_description());
    }
}

TEST_F(ZRawLoaderTest, MissingRawFileAndRefusedTargets)
{
    ZRawImageException e(ZRawImageConvertor::err_none);
    const std::string missing = dir.file("missing.dng");
    EXPECT_EQ(ZRawImageConvertor::err_file_not_found, conversion_code(missing, dir.file("o.tiff"), &e));
    EXPECT_EQ(file_location(missing), e.location);
    // A folder in place of the RAW file is reported like a file that does not exist.
    EXPECT_EQ(ZRawImageConvertor::err_file_not_found, conversion_code(dir.path(), dir.file("o.tiff")));

    // The photograph is never written over, also not through a link.
    const std::string photo = dir.file("keep.dng");
    ASSERT_TRUE(write_dng(photo));
    const std::vector<unsigned char> before = read_bytes(photo);
    // Code 3 is what the program also returns for a malformed command line; it has no text of its
    // own.
    EXPECT_EQ(3, conversion_code(photo, photo));
    ASSERT_TRUE(QFile::link(QString::fromStdString(photo), QString::fromStdString(dir.file("link.tiff"))));
    // The two paths differ as text but lead to the same file, so comparing the names would not be
    // enough to protect the photograph.
    EXPECT_EQ(3, conversion_code(photo, dir.file("link.tiff")));
    EXPECT_EQ(before, read_bytes(photo));

    // The converter's own code for a TIFF it cannot write.
    const std::string raw = dir.file("fine.dng");
    ASSERT_TRUE(write_dng(raw));
    // The converter does not create missing folders for its output. Code 12 has no text either, so
    // the description shows it as 0xc.
    EXPECT_EQ(12, conversion_code(raw, dir.file("no such folder/o.tiff"), &e));
    EXPECT_EQ(ZUString(L"ZRawImageException: Unknown error (id=0xc) while reading RAW file: ") +
                  file_location(raw).inq_path(),
              e.get_description());
}

TEST_F(ZRawLoaderTest, ExtensionListIsLowerCaseWithoutFullStops)
{
    ZRawImageConvertor c;
    const wchar_t* const* exts = c.inq_raw_exts();
    ASSERT_NE(nullptr, exts);
    std::set<std::wstring> seen;
    // The convertor compares the lower-case extension of a name with these entries exactly, so a
    // capital letter or a full stop in an entry would make it useless.
    for (const wchar_t* const* p = exts; *p; ++p) {
        const std::wstring e(*p);
        SCOPED_TRACE(std::string(e.begin(), e.end()));
        ASSERT_FALSE(e.empty());
        for (wchar_t ch : e)
            EXPECT_TRUE((ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9'));
        // insert reports false in second when the entry is already in the set.
        EXPECT_TRUE(seen.insert(e).second) << "listed twice";
    }
    for (const wchar_t* e : {L"dng", L"cr2", L"cr3", L"crw", L"nef", L"arw", L"raf", L"orf", L"rw2", L"pef", L"srw"})
        EXPECT_EQ(1u, seen.count(e)) << std::string(e, e + std::wcslen(e));
    // These must stay out of the list, or ordinary pictures, including the converted TIFFs, would
    // be taken for RAW files.
    for (const wchar_t* e : {L"jpg", L"jpeg", L"tif", L"tiff", L"png"})
        EXPECT_EQ(0u, seen.count(e));

    EXPECT_TRUE(c.find_is_raw_file(file_location("/photos/IMG_0001.DNG")));
    EXPECT_TRUE(c.find_is_raw_file(file_location("/photos/DSC_0001.nef")));
    EXPECT_FALSE(c.find_is_raw_file(file_location("/photos/IMG_0001.jpg")));
    EXPECT_FALSE(c.find_is_raw_file(file_location("/photos/IMG_0001.tiff")));

    QByteArray out;
    // The convertor trims the list and drops empty lines, so the raw output is checked as well:
    // one line for each entry and no blank ones.
    ASSERT_EQ(0, run_program(QStringList{"-e"}, &out));
    EXPECT_TRUE(out.endsWith('\n'));
    EXPECT_EQ(int(seen.size()), out.count('\n'));
}

TEST_F(ZRawLoaderTest, VersionIsOneLineNamingLibRaw)
{
    ZRawImageConvertor c;
    const char* v = c.inq_raw_loader_version();
    ASSERT_NE(nullptr, v);
    const std::string text(v);
    // Position 0 means that the text starts with the program name.
    EXPECT_EQ(0u, text.find("ZRawLoader ")) << text;
    EXPECT_NE(std::string::npos, text.find("LibRaw ")) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // The first line end is also the last character, so there is exactly one line.
    EXPECT_EQ(text.size() - 1, text.find('\n'));
}

TEST_F(ZRawLoaderTest, MalformedCommandLinesAreRefused)
{
    // Both names are valid Base64 without line breaks, so in each refused case only the part under
    // test is wrong.
    const QString tiff = QString::fromLatin1(QByteArray::fromStdString(dir.file("o.tiff")).toBase64());
    const QString missing = QString::fromLatin1(QByteArray::fromStdString(dir.file("missing.dng")).toBase64());
    struct Case {
        QStringList args;
        int code;
    };
    // Code 3 means that the command line was refused, and 10 that it was understood but the RAW
    // file is not there. " QU\r\nJD \t" loses its white space and decodes to "ABC", and an empty
    // argument is a valid encoding of an empty name, so both end with 10.
    const Case cases[] = {
        {{}, 3},
        {{"-x"}, 3},
        {{"-C", missing, tiff}, 3},
        {{"-c"}, 3},
        {{"-c", missing}, 3},
        {{"-c", missing, tiff, tiff}, 3},
        {{"-e", "x"}, 3},
        {{"-v", "-v"}, 3},
        {{"-c", "@@@@", tiff}, 3},        // outside the alphabet
        {{"-c", missing, "-_-_"}, 3},     // the file-name-safe alphabet is not taken
        {{"-c", "AA==", tiff}, 3},        // a zero byte
        {{"-c", "QQ=A", tiff}, 3},        // data after the padding
        {{"-c", "QQ==QQ==", tiff}, 3},
        {{"-c", "QQ", tiff}, 3},          // a group cut short
        {{"-c", "Q===", tiff}, 3},
        {{"-c", "QUJD=", tiff}, 3},
        // Well-formed names of files that do not exist.
        {{"-c", "QQ==", tiff}, 10},
        {{"-c", "QUI=", tiff}, 10},
        {{"-c", "QUJD", tiff}, 10},
        {{"-c", "", tiff}, 10},
        {{"-c", " QU\r\nJD \t", tiff}, 10},
        {{"-c", missing.left(8) + "\r\n" + missing.mid(8), tiff}, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        EXPECT_EQ(k.code, run_program(k.args));
    }
    // None of these command lines may leave a TIFF behind, not even those that got as far as
    // looking for the RAW file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("o.tiff"))));
}

}  // namespace
