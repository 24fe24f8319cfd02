/*
 * Exercises PhotoImage, which stands for a photograph and its temporary files, together with
 * PhotoImageCache, which loads its pixels in a chosen depth and colour profile. Pictures are made
 * on the spot with OpenCV or a DNG helper, and results are compared with OpenCV, exiftool,
 * jpegtran and tiffinfo. Settings such as limits and turns go on the photograph before the cache
 * loads it. Tests that touch files use a fixture which points TMPDIR at a scratch folder, so that
 * each temporary file can be counted while the photograph lives and again once it is gone.
 */
#include "Beautifier/FaceProject/PhotoImage.h"
#include "Beautifier/FaceProject/PhotoImageCache.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZRGBColour.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/ZLibrary/Image/DngTestFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Only the presence of the variable counts, so even an empty CI value means yes.
bool in_ci()
{
    return std::getenv("CI") != nullptr;
}

// A missing tool or sample skips the test on a developer's machine but fails it in CI, where a
// skip could go unnoticed. Both branches return from the enclosing function, so the macro belongs
// directly in a test body; in a helper it would end the helper only.
#define PHOTO_REQUIRE(cond, why)                                \
    do {                                                        \
        if (!(cond)) {                                          \
            if (in_ci())                                        \
                FAIL() << "reference unavailable: " << why;     \
            GTEST_SKIP() << why;                                \
        }                                                       \
    } while (0)

// Pixels of an 8-bit map as OpenCV holds them: top row first, B, G, R.
cv::Mat to_mat(const ZGeneralPixelMap& map)
{
    // Formats other than 8-bit grey and BGRA give an empty matrix, so 16-bit maps have to be
    // converted before they come here.
    const int channels = map.inq_pixelformat() == zpf_y8 ? 1 : 3;
    if (map.inq_pixelformat() != zpf_y8 && map.inq_pixelformat() != zpf_bgra8)
        return cv::Mat();
    cv::Mat out(map.inq_height(), map.inq_width(), channels == 1 ? CV_8UC1 : CV_8UC3);
    const int bpp = map.inq_bytes_per_pixel();
    for (int r = 0; r < map.inq_height(); ++r) {
        // The map's row 0 is the bottom one, OpenCV's the top one. In a map 4 rows high, output
        // row 0 comes from map row 3.
        const unsigned char* src = map.inq_row(map.inq_height() - 1 - r);
        unsigned char* dst = out.ptr<unsigned char>(r);
        // Source and target step differently: a BGRA pixel takes 4 bytes but only the first 3 are
        // copied, which drops alpha.
        for (int c = 0; c < map.inq_width(); ++c)
            for (int k = 0; k < channels; ++k)
                dst[channels * c + k] = src[bpp * c + k];
    }
    return out;
}

// Gives false for a tool that is not found, does not start or ends with a nonzero code. The output
// is handed over before the exit code is judged, so a failed run still leaves its text in out; a
// tool that is not found leaves out untouched.
bool run_tool(const char* tool, const QStringList& args, std::string* out = nullptr)
{
    const QString program = visiontest::find_tool(tool);
    if (program.isEmpty())
        return false;
    const visiontest::ProcessResult r = visiontest::run_process(program, args);
    if (out)
        *out = r.out;
    return r.started && r.code == 0;
}

// The -n switch makes exiftool take the orientation as a number instead of a phrase, and
// -overwrite_original keeps it from leaving a backup copy beside the picture.
bool set_orientation(const std::string& path, int orientation)
{
    return run_tool("exiftool", {"-q", "-n", QString("-Orientation=%1").arg(orientation), "-overwrite_original",
                                 QString::fromStdString(path)});
}

ZFileLocation loc(const std::string& path)
{
    return ZFileLocation(QString::fromStdString(path), false);
}

// Scratch folder that also takes the temporary files (TMPDIR), so that the
// "KY-" files can be counted.
class PhotoImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/tmp"));
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv need not stay valid once the environment changes.
        const char* old = std::getenv("TMPDIR");
        had_tmpdir = old != nullptr;
        if (old)
            saved_tmpdir = old;
        setenv("TMPDIR", (dir.path() + "/tmp").toStdString().c_str(), 1);
        // Saved for every test, though only the RAW test changes it, so TearDown can restore it
        // without knowing which test ran.
        saved_app_folder = ZDataPath::inq_app_folder_path();
    }
    void TearDown() override
    {
        // A variable that was not set before is removed again, not set to an empty string, which
        // programs may treat differently.
        if (had_tmpdir)
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        ZDataPath::set_app_folder_path(saved_app_folder);
    }
    std::string file(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // Looks only in the scratch TMPDIR, so files of other programs or of tests running at the same
    // time do not enter the count. Hidden files are included.
    QStringList ky_files() const
    {
        return QDir(dir.path() + "/tmp").entryList({"KY-*"}, QDir::Files | QDir::Hidden);
    }
    // The build tree, which holds the RAW converter in "zrawloader".
    static std::string binary_dir()
    {
        // The environment variable wins; without it the build tree is taken to be the parent of
        // the folder that holds the test program.
        if (const char* env = std::getenv("KY_BINARY_DIR"))
            return env;
        return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toStdString();
    }

    // Removes the folder and its contents when the fixture is destroyed, which is after TearDown
    // has pointed TMPDIR elsewhere.
    QTemporaryDir dir;
    bool had_tmpdir = false;
    std::string saved_tmpdir;
    ZFileLocation saved_app_folder;
};

// The orientation table of EXIF orientations composed with quarter turns.
const unsigned short orientation_table[3][8] = {
    {6, 7, 8, 5, 2, 3, 4, 1},
    {3, 4, 1, 2, 7, 8, 5, 6},
    {8, 5, 6, 7, 4, 1, 2, 3},
};

// Rows of the table are one, two and three quarter turns, columns the orientations 1 to 8. The
// closed forms are a second, independent statement of the same table, so a typing slip in either
// shows up.
TEST(PhotoImage, RotateOrientationTableAndFormulas)
{
    for (int r = 1; r <= 3; ++r)
        for (unsigned o = 1; o <= 8; ++o) {
            const unsigned short want = orientation_table[r - 1][o - 1];
            EXPECT_EQ(rotate_orientation(static_cast<unsigned short>(o), r), want) << "o " << o << " r " << r;
            // The closed forms of the table.
            unsigned f = 0;
            // For orientation 1 and one turn: 1 & 3 is 1, 0 & 4 is 0, together 1; 1 ^ 4 is 5, plus
            // 1 gives 6, as in the table's first cell. Bit 4 separates the orientations 1 to 4
            // from 5 to 8, and an odd number of turns flips it because width and height change
            // places.
            if (r == 1)
                f = (((o & 3u) | ((o - 1u) & 4u)) ^ 4u) + 1u;
            else if (r == 2)
                f = ((o - 1u) ^ 2u) + 1u;
            else
                f = ((((o + 2u) & 3u) | ((o - 1u) & 4u)) ^ 4u) + 1u;
            EXPECT_EQ(f, want) << "formula, o " << o << " r " << r;
        }
    // Orientation 0 is not a valid EXIF value and is treated as 1, upright: one turn gives 6, no
    // turn gives 1.
    EXPECT_EQ(rotate_orientation(0, 1), 6);
    EXPECT_EQ(rotate_orientation(6, 3), 1);
    EXPECT_EQ(rotate_orientation(0, 0), 1);
    EXPECT_EQ(rotate_orientation(5, 0), 5);
    // Turn counts outside 1 to 3 are not reduced modulo 4 here; the orientation comes back
    // unchanged, so -1 is not taken as 3.
    EXPECT_EQ(rotate_orientation(7, 4), 7);
    EXPECT_EQ(rotate_orientation(3, -1), 3);
}

TEST(PhotoImage, TurnsLimitsAndDepth)
{
    PhotoImage p(ZFileLocation("/nowhere/at/all.jpg", false));
    // Turns add up modulo 4: 1 + 1 + 1 + 2 = 5 leaves 1. Unlike rotate_orientation, this takes
    // negative turns, so -1 brings it back to 0.
    p.rotate_image(1);
    p.rotate_image(1);
    p.rotate_image(1);
    p.rotate_image(2);
    EXPECT_EQ(p.inq_rotate(), 1);
    p.rotate_image(0);
    EXPECT_EQ(p.inq_rotate(), 1);
    p.rotate_image(-1);
    EXPECT_EQ(p.inq_rotate(), 0);
    // A depth of 4 is not accepted as it stands: it reads back as 1, while 2 is kept.
    p.set_original_image_bitdepth(4);
    EXPECT_EQ(p.inq_original_image_bitdepth(), 1);
    p.set_original_image_bitdepth(2);
    EXPECT_EQ(p.inq_original_image_bitdepth(), 2);
    ZFileLocation missing;
    EXPECT_TRUE(p.inq_original_image_not_available(&missing));
    EXPECT_TRUE(missing.inq_filename() == ZUString(L"all.jpg"));
    // init() puts the turn and the depth back to 0, a depth that the setter is not shown to give
    // for 4 or 2.
    p.init();
    EXPECT_EQ(p.inq_rotate(), 0);
    EXPECT_EQ(p.inq_original_image_bitdepth(), 0);

    PhotoImage none{std::shared_ptr<ZGeneralPixelMap>()};
    // Not available means that a place is known but its file is missing. A photograph with no
    // location has nothing to miss, so the answer is false.
    EXPECT_FALSE(none.inq_original_image_not_available(&missing)) << "no location at all";

    auto photo = std::make_shared<PhotoImage>(ZFileLocation("/nowhere/at/all.jpg", false));
    PhotoImageCache cache;
    cache.init(photo);
    // With nothing loaded, no request counts as met, not even the loosest one.
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_original, nullptr));
    EXPECT_FALSE(cache.load(bitdepth_8, nullptr)) << "a missing file gives no picture";
    EXPECT_EQ(cache.inq_image_width(), 0);
    // After a failed load the questions about the original all answer no instead of reporting
    // something left undefined.
    EXPECT_FALSE(cache.inq_original_image_is_16bps() || cache.inq_original_image_is_raw() ||
                 cache.inq_original_image_has_icc());
}

TEST_F(PhotoImageTest, StoredBytesNeedAPlainExtension)
{
    // The bytes are deliberately no picture: storing them must depend on the extension alone, not
    // on decoding.
    const ZData bytes("not really a picture");
    // The extension ends the temporary file's name, so it has to be one dot followed by a few
    // plain letters or digits. The table breaks this in turn with nothing, a lone dot, a missing
    // dot, a second dot, slashes, 11 letters, a space and an accented letter.
    const wchar_t* bad[] = {L"", L".", L"jpg", L".tar.gz", L"./x", L".abcdefghijk", L".jp g", L".j\u00e9",
                            L"/../x", L".a/b"};
    for (const wchar_t* ext : bad) {
        PhotoImage p(ZFileLocation{});
        EXPECT_THROW(p.init_from_data(bytes, ZUString(ext)), ZFileException) << QString::fromWCharArray(ext).toStdString();
        EXPECT_FALSE(p.inq_has_working_copy());
        // Counted while the photograph is still alive, so an empty folder means that the name was
        // refused before any file was made, not that a destructor tidied up.
        EXPECT_TRUE(ky_files().isEmpty()) << "nothing written";
    }
    {
        PhotoImage p(ZFileLocation{});
        p.init_from_data(bytes, ZUString(L".JPG"));
        EXPECT_TRUE(p.inq_has_working_copy());
        // No conversion happens even though the bytes cannot be decoded: the choice is made by the
        // extension, whatever its case.
        EXPECT_FALSE(p.inq_converted()) << "a type the readers know";
        ASSERT_EQ(ky_files().size(), 1);
        EXPECT_TRUE(ky_files()[0].endsWith(".JPG"));
        ZData back;
        ZUString ext;
        p.get_original_image_data(&back, &ext);
        ASSERT_EQ(back.inq_nbytes(), bytes.inq_nbytes());
        EXPECT_EQ(std::memcmp(back.inq_data(), bytes.inq_data(), static_cast<size_t>(bytes.inq_nbytes())), 0);
        // The extension comes back as it was given, capitals included, so storing and restoring
        // does not rename the type.
        EXPECT_TRUE(ext == ZUString(L".JPG"));
        EXPECT_FALSE(p.inq_original_image_not_available(nullptr));
        p.init();
        EXPECT_FALSE(p.inq_has_working_copy());
    }
    // The inner block has ended here, so the photograph's destructor has run.
    EXPECT_TRUE(ky_files().isEmpty()) << "the working copy goes with the photograph, after init() too";
}

TEST_F(PhotoImageTest, ResourcePicturesAreNeverResized)
{
    // A path beginning with ":/" lies in Qt's compiled-in resources. The limit of 10 is there to
    // tempt the resize, which must leave such a path alone and create no file.
    PhotoImage p(ZFileLocation(":/Resources/Images/sample.jpg", false));
    p.set_maximum_dimension(10);
    p.resize_if_needed();
    EXPECT_FALSE(p.inq_converted());
    EXPECT_TRUE(ky_files().isEmpty());
}

// Pictures made with OpenCV; sizes from their attributes.
TEST_F(PhotoImageTest, LimitsAndForcedSizes)
{
    struct Case
    {
        // A zero in a limit turns that limit off. The forced size is a box to fit into with the
        // proportions kept, not an exact result.
        int w, h;
        unsigned force_w, force_h, max_dim, max_pixels;
        int out_w, out_h;  // 0: left alone
    };
    // A pixel limit scales both sides by the square root of limit over area: 400 x 300 is 120000,
    // 30000 / 120000 is 1/4, so each side is halved to 200 x 150. A side equal to the maximum
    // dimension is left alone (300 x 200 with 300), as is a picture already inside the forced box
    // (400 x 300 in 500 x 500). In the last case 800 / 1000 = 0.8 gives 800 x 480, where the
    // forced box alone would have given 500 x 300.
    const Case cases[] = {
        {400, 300, 0, 0, 0, 30000, 200, 150},
        {4000, 3000, 0, 0, 0, 3000000, 2000, 1500},
        {1000, 2000, 500, 500, 0, 0, 250, 500},
        {2000, 1000, 500, 500, 0, 0, 500, 250},
        {400, 300, 500, 500, 0, 0, 0, 0},
        {201, 100, 0, 0, 0, 5025, 100, 50},  // 100.5 rounds down
        {300, 200, 0, 0, 300, 0, 0, 0},
        {300, 500, 0, 0, 250, 0, 150, 250},
        {1000, 600, 500, 500, 800, 0, 800, 480},  // the dimension's scale replaces the forced one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = file("in.png");
        // cv::Mat takes rows first, so height comes before width.
        ASSERT_TRUE(cv::imwrite(path, cv::Mat(c.h, c.w, CV_8UC3, cv::Scalar(30, 60, 90))));
        {
            PhotoImage p(loc(path));
            p.set_force_size(c.force_w, c.force_h);
            p.set_maximum_dimension(c.max_dim);
            p.set_maximum_npixels(c.max_pixels);
            p.resize_if_needed();
            if (c.out_w == 0) {
                EXPECT_FALSE(p.inq_converted());
                EXPECT_TRUE(ky_files().isEmpty());
                // Leaves the photograph's block as well, so it is destroyed before the next case
                // overwrites in.png.
                continue;
            }
            ASSERT_TRUE(p.inq_converted());
            EXPECT_FALSE(p.inq_is_raw());
            // IMREAD_UNCHANGED reads the file as it is stored, so the size compared is the one
            // written, with no turn applied by OpenCV.
            const cv::Mat out = cv::imread(QString::fromWCharArray(p.inq_converted_location().inq_path()).toStdString(),
                                           cv::IMREAD_UNCHANGED);
            EXPECT_EQ(out.cols, c.out_w);
            EXPECT_EQ(out.rows, c.out_h);
            // Running it again must not pile up files: the earlier temporary file has to be gone
            // once the new one exists.
            p.resize_if_needed();
            EXPECT_EQ(ky_files().size(), 1) << "a second resize replaces the first";
        }
        EXPECT_TRUE(ky_files().isEmpty()) << "the resized file goes with the photograph";
    }
}

// messi5.jpg enlarged to 6000 x 4000, turned upside down by its EXIF tag,
// with a maximum dimension of 3000: a 3000 x 2000 upright TIFF, beside
// OpenCV's area resize of the same picture; tiffinfo shows it uncompressed
// and with its EXIF data.
TEST_F(PhotoImageTest, LargePhotographShrinksUprightBesideOpenCv)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    PHOTO_REQUIRE(!messi.empty() && QFile::exists(QString::fromStdString(messi)), "messi5.jpg (opencv-doc) missing");
    PHOTO_REQUIRE(!visiontest::find_tool("exiftool").isEmpty(), "exiftool missing");
    PHOTO_REQUIRE(!visiontest::find_tool("tiffinfo").isEmpty(), "tiffinfo missing");
    cv::Mat big;
    cv::resize(cv::imread(messi, cv::IMREAD_COLOR), big, cv::Size(6000, 4000), 0, 0, cv::INTER_LINEAR);
    const std::string path = file("big.jpg");
    ASSERT_TRUE(cv::imwrite(path, big, {cv::IMWRITE_JPEG_QUALITY, 95}));
    ASSERT_TRUE(set_orientation(path, 3));
    // The orientation tag is ignored here so that the turn can be made explicitly below. If OpenCV
    // applied it too, the picture would be turned twice and end up upside down.
    const cv::Mat stored = cv::imread(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    cv::Mat expected;
    // The scale is exactly one half, so each result pixel is the mean of a 2 x 2 block, and
    // turning by 180 degrees before or after shrinking gives the same picture.
    cv::resize(stored, expected, cv::Size(3000, 2000), 0, 0, cv::INTER_AREA);
    cv::rotate(expected, expected, cv::ROTATE_180);

    // The name is set on the class, not on one photograph, so it has to be in place before loading
    // and is emptied at the end to keep it out of later tests.
    PhotoImage::init_exif_software_version(ZString("Kelvary Body test"));
    auto photo = std::make_shared<PhotoImage>(loc(path));
    photo->set_maximum_dimension(3000);
    PhotoImageCache cache;
    cache.init(photo);
    ASSERT_TRUE(cache.load(bitdepth_8, nullptr));
    ASSERT_TRUE(photo->inq_converted());
    EXPECT_FALSE(cache.inq_original_image_is_raw()) << "a resized JPEG is no RAW file";
    ASSERT_EQ(cache.inq_image_width(), 3000);
    ASSERT_EQ(cache.inq_image_height(), 2000);
    const cv::Mat got = to_mat(*cache.inq_image());
    cv::Mat diff;
    cv::absdiff(got, expected, diff);
    // reshape(1) lays the three channels out as one, so the mean covers blue, green and red
    // together; without it, element 0 would be the blue mean alone.
    const double mean = cv::mean(diff.reshape(1))[0];
    EXPECT_LE(mean, 2.0) << "mean difference from cv::resize INTER_AREA";
    RecordProperty("mean_difference", std::to_string(mean));

    std::string info;
    // Reads the temporary file while the photograph still holds it; it would be gone after the
    // photograph is destroyed.
    ASSERT_TRUE(run_tool("tiffinfo", {QString::fromWCharArray(photo->inq_converted_location().inq_path())}, &info));
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("EXIFIFDOffset"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 3000 Image Length: 2000"), std::string::npos) << info;

    // The software name reaches the picture's metadata; written with it,
    // exiftool reads it back.
    ASSERT_NE(cache.inq_meta_data(), nullptr);
    ASSERT_TRUE(cache.inq_meta_data()->inq_exif());
    const std::string out = file("saved.tiff");
    ZTiffImageWriter writer(false);
    writer.set_meta_data(cache.inq_meta_data());
    writer.write_image(loc(out), cache.inq_image().get());
    std::string software;
    ASSERT_TRUE(run_tool("exiftool", {"-s3", "-Software", QString::fromStdString(out)}, &software));
    // The -s3 switch prints the bare value, and the newline is exiftool's own.
    EXPECT_EQ(software, "Kelvary Body test\n");
    PhotoImage::init_exif_software_version(ZString(""));
}

// Each EXIF orientation with each quarter turn of the user, beside the
// same turns made losslessly by jpegtran. The picture is made of flat 8 x 8
// blocks, which every decoder and every lossless turn reproduce exactly.
TEST_F(PhotoImageTest, OrientationAndTurnsEqualJpegtran)
{
    PHOTO_REQUIRE(!visiontest::find_tool("exiftool").isEmpty(), "exiftool missing");
    PHOTO_REQUIRE(!visiontest::find_tool("jpegtran").isEmpty(), "jpegtran missing");
    // 16 rows by 32 columns give 2 x 4 blocks. The sides differ, so a missing quarter turn changes
    // the size, and the eight greys differ, so a wrong flip changes the content.
    cv::Mat blocks(16, 32, CV_8UC1);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 4; ++bx)
            blocks(cv::Rect(8 * bx, 8 * by, 8, 8)).setTo(cv::Scalar(20 + 28 * (by * 4 + bx)));
    // The untagged picture is the source for jpegtran, while the photograph gets a tagged copy.
    // Keeping them apart stops the expected picture from being turned by its tag.
    const std::string base = file("blocks.jpg");
    ASSERT_TRUE(cv::imwrite(base, blocks, {cv::IMWRITE_JPEG_QUALITY, 100}));
    // jpegtran's transform that turns a picture of each orientation upright.
    const QStringList upright[8] = {{},
                                    {"-flip", "horizontal"},
                                    {"-rotate", "180"},
                                    {"-flip", "vertical"},
                                    {"-transpose"},
                                    {"-rotate", "90"},
                                    {"-transverse"},
                                    {"-rotate", "270"}};
    for (int o = 1; o <= 8; ++o) {
        const std::string tagged = file("o" + std::to_string(o) + ".jpg");
        // QFile::copy does not overwrite an existing file and would fail on one.
        QFile::remove(QString::fromStdString(tagged));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(base), QString::fromStdString(tagged)));
        ASSERT_TRUE(set_orientation(tagged, o));
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE("orientation " + std::to_string(o) + " turn " + std::to_string(r));
            // Always names the newest file of the chain. The EXIF orientation is undone first and
            // the user's turn applied to the result; a flip and a quarter turn do not commute, so
            // the other order would expect a different picture for the mirrored orientations.
            std::string step = base;
            if (o > 1) {
                const std::string up = file("up.jpg");
                // With -perfect jpegtran fails rather than leave edge blocks unturned, so an
                // inexact reference stops the test instead of being compared.
                ASSERT_TRUE(run_tool("jpegtran", QStringList{"-perfect"} + upright[o - 1] +
                                                     QStringList{"-outfile", QString::fromStdString(up),
                                                                 QString::fromStdString(base)}));
                step = up;
            }
            if (r > 0) {
                const std::string turned = file("turned.jpg");
                ASSERT_TRUE(run_tool("jpegtran", {"-perfect", "-rotate", QString::number(90 * r), "-outfile",
                                                  QString::fromStdString(turned), QString::fromStdString(step)}));
                step = turned;
            }
            // Only the pixels as stored are wanted: every turn has already been made in them.
            const cv::Mat want = cv::imread(step, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
            ASSERT_FALSE(want.empty());

            auto photo = std::make_shared<PhotoImage>(loc(tagged));
            photo->set_rotate(r);
            PhotoImageCache cache;
            cache.init(photo);
            ASSERT_TRUE(cache.load(bitdepth_8, nullptr));
            cv::Mat got = to_mat(*cache.inq_image());
            // The cache delivers three colour channels even for a grey JPEG, so the result is
            // reduced to grey before it can be compared.
            ASSERT_EQ(got.channels(), 3);
            cv::cvtColor(got, got, cv::COLOR_BGR2GRAY);
            ASSERT_EQ(got.size(), want.size());
            cv::Mat diff;
            cv::absdiff(got, want, diff);
            double worst = 0;
            cv::minMaxLoc(diff, nullptr, &worst);
            // One level allows for rounding in decoding and in the grey conversion. Neighbouring
            // block values are 28 apart, from 20 to 216, so a block in the wrong place cannot
            // pass.
            EXPECT_LE(worst, 1.0);
        }
    }
}

TEST_F(PhotoImageTest, AlphaKeptApartAndPixmapsShared)
{
    cv::Mat rgba(6, 5, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    // One odd alpha value in a corner marks the orientation of the alpha plane; everywhere else it
    // is 255.
    rgba.at<cv::Vec4b>(0, 0)[3] = 7;  // top left
    const std::string path = file("alpha.png");
    ASSERT_TRUE(cv::imwrite(path, rgba));
    auto photo = std::make_shared<PhotoImage>(loc(path));
    PhotoImageCache cache;
    cache.init(photo);
    ASSERT_TRUE(cache.load(bitdepth_16, nullptr));
    // The depth asked for does not change what is said of the original, which still has 8 bits.
    // For the same reason a request for the original depth is not met by the 16-bit picture now
    // loaded.
    EXPECT_FALSE(cache.inq_original_image_is_16bps());
    EXPECT_TRUE(cache.check_loaded_image(bitdepth_16, nullptr));
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_original, nullptr)) << "the original has 8 bits";
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_8, nullptr));
    // The picture was loaded without a profile, so asking for one, even an empty profile object,
    // is not met.
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_16, std::make_shared<ZICC>()));
    ASSERT_EQ(cache.inq_image()->inq_pixelformat(), zpf_bgra16);
    // The picture itself is opaque because its transparency was moved to the separate alpha map,
    // which follows the 16-bit depth of the picture.
    EXPECT_TRUE(cache.inq_image()->is_opaque());
    ASSERT_NE(cache.inq_alpha(), nullptr);
    ASSERT_EQ(cache.inq_alpha()->inq_pixelformat(), zpf_y16);
    // Widening 8 to 16 bits multiplies by 257, so that 255 becomes exactly 65535; 7 becomes 1799.
    // The picture is 6 rows high, which makes row 5 the top one.
    EXPECT_EQ(cache.inq_alpha()->inq_row_as<unsigned short>(5)[0], 7 * 257) << "top left, row 0 at the bottom";
    EXPECT_EQ(cache.inq_alpha()->inq_row_as<unsigned short>(0)[0], 65535);
    // The picture was 5 wide and 6 high. Alpha has to turn along with it, or the two would no
    // longer match pixel for pixel.
    cache.rotate_image(1);
    EXPECT_EQ(cache.inq_image_width(), 6);
    EXPECT_EQ(cache.inq_alpha()->inq_width(), 6);
    cache.set_force_resize(2, 2);
    EXPECT_EQ(cache.inq_image(), nullptr) << "a forced size unloads";
    EXPECT_EQ(cache.inq_image_size().x, 0.0);

    auto map = std::make_shared<ZGeneralPixelMap>(3, 2, zpf_bgra8);
    map->fill(ZRGBColour(0.5, 0.25, 1.0));
    auto held = std::make_shared<PhotoImage>(map);
    PhotoImageCache from_map;
    from_map.init(held);
    ASSERT_TRUE(from_map.load(bitdepth_original, nullptr));
    // The pointers are compared, not the pixels: with no change of depth or profile, the cache
    // hands out the very map it was given, so a change made through either is seen by both.
    EXPECT_EQ(from_map.inq_image(), map) << "shared, not copied";
    ASSERT_TRUE(from_map.load(bitdepth_16, nullptr));
    // Asking for 16 bits cannot be met by the shared 8-bit map, so this load has to deliver two
    // bytes per sample.
    EXPECT_EQ(from_map.inq_image()->inq_bytes_per_sample(), 2);
}

TEST_F(PhotoImageTest, ReloadsOnlyForAnotherDepthOrProfile)
{
    const std::string path = file("plain.png");
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(4, 6, CV_8UC3, cv::Scalar(1, 2, 3))));
    auto photo = std::make_shared<PhotoImage>(loc(path));
    PhotoImageCache cache;
    cache.init(photo);
    const std::shared_ptr<const ZICC> srgb = ZICC::get_srgb();
    // The profile takes part in deciding whether a loaded picture still serves, and the cache
    // reports which one it converted to.
    ASSERT_TRUE(cache.load(bitdepth_original, srgb));
    EXPECT_EQ(cache.inq_converted_icc(), srgb);
    EXPECT_TRUE(cache.check_loaded_image(bitdepth_original, srgb));
    EXPECT_TRUE(cache.check_loaded_image(bitdepth_8, srgb)) << "the original has 8 bits";
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_original, nullptr)) << "converted, and asked for none";
    // Kept only to compare addresses. The same address after the next load shows that the request
    // for 8 bits was met by the picture loaded in its original depth.
    const ZGeneralPixelMap* first = cache.inq_image().get();
    ASSERT_TRUE(cache.load(bitdepth_8, srgb));
    EXPECT_EQ(cache.inq_image().get(), first) << "nothing reloaded";
    // Asking for no profile after a converted load needs a reload, since the converted pixels no
    // longer show the original colours.
    ASSERT_TRUE(cache.load(bitdepth_8, nullptr));
    EXPECT_EQ(cache.inq_converted_icc(), nullptr);
    EXPECT_TRUE(cache.check_loaded_image(bitdepth_8, nullptr));
    cache.unload();
    EXPECT_FALSE(cache.check_loaded_image(bitdepth_8, nullptr));
    EXPECT_EQ(cache.inq_photograph(), photo) << "unloading keeps the photograph";
}

// A camera RAW file kept in a project: converted by ZRawLoader into a 16-bit
// upright picture, sized by its conversion (so the limits apply), and no
// "KY-" file left once the photograph is gone.
TEST_F(PhotoImageTest, StoredDngConvertsThroughTheRawLoader)
{
    // Points the application folder at the build tree so that the converter in "zrawloader" is
    // found; TearDown restores the old one even when the test is skipped just below.
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(binary_dir()), true));
    PHOTO_REQUIRE(QFile::exists(QString::fromStdString(binary_dir() + "/zrawloader/ZRawLoader")),
                  "the RAW converter is not built");
    const std::string raw = file("turned.dng");
    // Stored 400 x 320, bright top-left quadrant; orientation 6 stands it
    // up as 320 x 400 with the quadrant at the top right.
    ASSERT_TRUE(dngtest::write_dng(raw, 400, 320, 6, false));
    QFile f(QString::fromStdString(raw));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const ZData bytes(f.readAll());
    // Zero means no limit. With 200, the longer side of 400 is halved, and 320 x 400 becomes 160 x
    // 200.
    for (const unsigned max_dim : {0u, 200u}) {
        SCOPED_TRACE(max_dim);
        {
            auto photo = std::make_shared<PhotoImage>(ZFileLocation{});
            photo->init_from_data(bytes, ZUString(L".dng"));
            // Conversion happens while the bytes are taken in, before any load; the limit set
            // afterwards must still apply to the converted picture.
            EXPECT_TRUE(photo->inq_converted());
            EXPECT_TRUE(photo->inq_is_raw());
            photo->set_maximum_dimension(max_dim);
            PhotoImageCache cache;
            cache.init(photo);
            ASSERT_TRUE(cache.load(bitdepth_original, nullptr));
            EXPECT_TRUE(cache.inq_original_image_is_raw());
            EXPECT_TRUE(cache.inq_original_image_is_16bps());
            EXPECT_EQ(cache.inq_image()->inq_bytes_per_sample(), 2);
            const int w = max_dim ? 160 : 320, h = max_dim ? 200 : 400;
            ASSERT_EQ(cache.inq_image_width(), w);
            ASSERT_EQ(cache.inq_image_height(), h);
            // Works on a copy, since to_mat takes only 8-bit maps and the cache's picture should
            // keep its 16 bits.
            ZGeneralPixelMap eight(*cache.inq_image());
            eight.convert_to_8bps();
            const cv::Mat bgr = to_mat(eight);
            // Samples the green channel well inside each quadrant, clear of the edges: at 320 x
            // 400 this one starts at 192, 20 and is 96 x 160, within the quadrant from 160 to 320
            // and 0 to 200.
            const double top_right = cv::mean(bgr(cv::Rect(w * 6 / 10, h / 20, w * 3 / 10, h * 4 / 10)))[1];
            const double top_left = cv::mean(bgr(cv::Rect(w / 20, h / 20, w * 3 / 10, h * 4 / 10)))[1];
            const double bottom_right = cv::mean(bgr(cv::Rect(w * 6 / 10, h * 11 / 20, w * 3 / 10, h * 4 / 10)))[1];
            // The stored picture has its bright quadrant at the top left, one turn clockwise moves
            // it to the top right and a second one to the bottom right. Comparing with both
            // neighbours therefore catches a turn left out as well as one made by both the
            // converter and the loader.
            EXPECT_GT(top_right, 2 * top_left) << "upright, turned once only";
            EXPECT_GT(top_right, 2 * bottom_right);
            // The converted file must exist while the photograph does; this gives the check after
            // the block its meaning, since an always empty folder would pass it too.
            EXPECT_FALSE(ky_files().isEmpty());
        }
        EXPECT_TRUE(ky_files().isEmpty()) << ky_files().join(", ").toStdString();
    }
}

}  // namespace
