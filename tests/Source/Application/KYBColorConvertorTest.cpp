// The display colour convertor on a real photograph carrying an embedded
// profile, against LittleCMS called directly on the same pixels; its cache
// and the cases where nothing is to be converted.
#include "Source/Application/KYBColorConvertor.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageReader.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// OpenCV's sample pictures (opencv-doc), as the build found them.
std::string opencv_samples()
{
#ifdef KY_OPENCV_SAMPLES
    // The macro can be defined as an empty string; its first character is then the terminating
    // zero and the default folder below is used.
    if (*KY_OPENCV_SAMPLES)
        return KY_OPENCV_SAMPLES;
#endif
    return "/usr/share/doc/opencv-doc/examples/data";
}

const char* const k_adobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char* const k_apple = "/usr/share/color/icc/colord/AppleRGB.icc";

// Returns null when the file cannot be opened, so a caller that dereferences the result has to
// check it first.
std::shared_ptr<const ZICC> load_profile(const char* path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_shared<const ZICC>(ZData(f.readAll()));
}

// LittleCMS straight: the profile to its built-in sRGB, perceptual, on
// every row of a blue-green-red-alpha map.
std::vector<unsigned char> reference(const ZGeneralPixelMap& map, const ZICC& from)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(from.inq_data().inq_data(), cmsUInt32Number(from.inq_data().inq_nbytes()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // Input and output share the four-byte layout, so a converted row is as long as its source and
    // can be compared byte by byte.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    std::vector<unsigned char> result;
    for (int y = 0; y < map.inq_height(); ++y) {
        // The whole row is copied, not just width times four bytes, so that indexes into the
        // result line up with those of bytes_of().
        std::vector<unsigned char> row(map.inq_row(y), map.inq_row(y) + map.inq_row_bytes());
        // The output starts as a copy of the row because the transform writes only the colour
        // bytes; the alpha bytes keep their source values this way.
        std::vector<unsigned char> converted(row);
        // The length is counted in pixels, not in bytes.
        cmsDoTransform(t, row.data(), converted.data(), cmsUInt32Number(map.inq_width()));
        // cmsDoTransform leaves the alpha bytes of the output as they were.
        result.insert(result.end(), converted.begin(), converted.end());
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// Joins the rows from top to bottom into a separate buffer. The convertor works on the map in
// place, so the tests need such a snapshot to compare with afterwards.
std::vector<unsigned char> bytes_of(const ZGeneralPixelMap& map)
{
    std::vector<unsigned char> v;
    for (int y = 0; y < map.inq_height(); ++y)
        v.insert(v.end(), map.inq_row(y), map.inq_row(y) + map.inq_row_bytes());
    return v;
}

// The conversion engine is static state shared by the whole process, so the fixture clears it both
// before and after each test. Otherwise an engine left by one test would change what the next one
// sees.
class KYBColorConvertorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No display profile: the display is sRGB.
        display.set("");
        ZColorConvertor::set_engine(nullptr);
    }
    void TearDown() override { ZColorConvertor::set_engine(nullptr); }

    // messi5.jpg with the profile embedded by exiftool, read back through
    // the program's reader.
    bool read_tagged_photograph(const char* profile_path)
    {
        // Each missing piece gives false rather than a failed assertion, which leaves the decision
        // to the calling test.
        const QString exiftool = visiontest::find_tool("exiftool");
        const std::string sample = opencv_samples() + "/messi5.jpg";
        if (exiftool.isEmpty() || !QFile::exists(sample.c_str()))
            return false;
        const std::string tagged = scratch.file("tagged.jpg");
        // With -o exiftool writes a new file and leaves the sample as it is; "<=" makes it read
        // the tag's value from the named file.
        const visiontest::ProcessResult r = visiontest::run_process(
            exiftool, {QString("-icc_profile<=") + profile_path, "-o", QString::fromStdString(tagged),
                       QString::fromStdString(sample)});
        if (r.code != 0)
            return false;
        ZImageReader reader(ZFileLocation(QString::fromStdString(tagged), false));
        meta = reader.get_meta_data();
        map.reset(reader.read_image_general(0, 0));
        // The last condition also catches a picture that was written and read but carries no
        // profile.
        return meta && map && meta->inq_icc();
    }

    kytest::ScratchDir scratch;
    kytest::EnvRestorer display{"DISPLAY"};
    std::shared_ptr<ZImageMetaData> meta;
    std::unique_ptr<ZGeneralPixelMap> map;
};

TEST_F(KYBColorConvertorTest, TaggedPhotographMatchesLittleCmsWithinOneLevel)
{
    KYTEST_REQUIRE(read_tagged_photograph(k_adobe), "exiftool, the sample photograph or the profile is missing");
    // Both reference() and the alpha check below rely on four bytes per pixel with alpha last.
    ASSERT_EQ(map->inq_pixelformat(), zpf_bgra8);
    const std::shared_ptr<const ZICC> adobe = load_profile(k_adobe);
    // The profile must come back from the picture equal to the file on disk; otherwise the two
    // conversions would start from different profiles.
    ASSERT_TRUE(adobe && *adobe == *meta->inq_icc());
    // The original and the expected bytes must be taken here, since the conversion below
    // overwrites the map.
    const std::vector<unsigned char> original = bytes_of(*map);
    const std::vector<unsigned char> expected = reference(*map, *adobe);

    KYBColorConvertor convertor(true);
    EXPECT_FALSE(convertor.inq_cached());
    // Default rectangles stand for the whole picture here: the comparison below covers each row of
    // the map.
    convertor.convert_to_monitor_space(map.get(), meta.get(), HLXVisionLib::VRect(), HLXVisionLib::VRect());
    EXPECT_TRUE(convertor.inq_cached());
    const std::vector<unsigned char> got = bytes_of(*map);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    // Counts colour bytes only, which are three quarters of the total. For 400 bytes there are 300
    // colour bytes, and the last check wants more than 100 of them changed.
    size_t changed = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Alpha is the last byte of each pixel: for i = 7, 7 % 4 is 3, the alpha of the second
        // pixel. It must stay exactly as it was, without the tolerance given to colours.
        if (i % 4 == 3) {
            ASSERT_EQ(got[i], original[i]) << "alpha changed at byte " << i;
            continue;
        }
        worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        changed += got[i] != original[i];
    }
    // One level leaves room for rounding: 101 against an expected 100 passes, 102 does not.
    EXPECT_LE(worst, 1);
    // Adobe RGB to sRGB moves most values: the conversion really ran.
    EXPECT_GT(changed, got.size() / 4);
}

TEST_F(KYBColorConvertorTest, CacheFollowsThePhotographsProfile)
{
    KYTEST_REQUIRE(read_tagged_photograph(k_adobe), "exiftool, the sample photograph or the profile is missing");
    const std::shared_ptr<const ZICC> apple = load_profile(k_apple);
    ASSERT_TRUE(apple);
    KYBColorConvertor convertor(true);
    // Each conversion gets its own map built from the same photograph, so a difference between the
    // results comes from the profiles.
    ZGeneralPixelMap first(*map);
    convertor.convert_to_monitor_space(&first, meta.get(), HLXVisionLib::VRect(), HLXVisionLib::VRect());
    ASSERT_TRUE(convertor.inq_cached());

    // A second photograph with another profile, without reset_cache: its
    // own profile is used, not the cached pair.
    ZImageMetaData other;
    other.set_icc(apple);
    ZGeneralPixelMap second(*map);
    // Computed before the conversion, while the map still holds the unconverted pixels.
    const std::vector<unsigned char> expected = reference(second, *apple);
    convertor.convert_to_monitor_space(&second, &other, HLXVisionLib::VRect(), HLXVisionLib::VRect());
    const std::vector<unsigned char> got = bytes_of(second);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
    EXPECT_LE(worst, 1);
    // The two profiles must give different pixels; if they did not, a stale cached profile could
    // pass the check above unnoticed.
    EXPECT_NE(bytes_of(first), got);

    convertor.reset_cache();
    EXPECT_FALSE(convertor.inq_cached());
}

TEST_F(KYBColorConvertorTest, NothingToConvertLeavesPixelsAlone)
{
    ZGeneralPixelMap map8(7, 5, zpf_bgra8);
    // The pattern varies along rows and columns, so a changed or moved byte shows. The cast wraps
    // at 256: y = 4, i = 27 gives 148 + 297 = 445, stored as 189.
    for (int y = 0; y < map8.inq_height(); ++y)
        for (int i = 0; i < map8.inq_row_bytes(); ++i)
            map8.inq_row(y)[i] = static_cast<unsigned char>(37 * y + 11 * i);
    const std::vector<unsigned char> before = bytes_of(map8);

    struct Row
    {
        const char* what;
        bool install_engine;
        bool with_meta;
    };
    // No profile and an sRGB display; or no engine at all.
    for (const Row& row : {Row{"untagged, sRGB display", true, false}, Row{"no engine", false, true}}) {
        // Cleared on each turn, so the engine check below depends only on this row's flag.
        ZColorConvertor::set_engine(nullptr);
        ZImageMetaData meta_data;
        meta_data.set_icc(load_profile(k_adobe));
        KYBColorConvertor convertor(row.install_engine);
        EXPECT_EQ(ZColorConvertor::inq_engine() != nullptr, row.install_engine) << row.what;
        // Each row lacks just one thing: the untagged row has an engine but no profile, the other
        // has a profile but no engine. Both can share the map because neither may change it.
        convertor.convert_to_monitor_space(&map8, row.with_meta ? &meta_data : nullptr, HLXVisionLib::VRect(),
                                           HLXVisionLib::VRect());
        EXPECT_EQ(bytes_of(map8), before) << row.what;
        // Finding that there is nothing to convert is cached as well, unlike the calls with a null
        // or empty map below.
        EXPECT_TRUE(convertor.inq_cached()) << row.what;
    }

    // A null map and an empty map do nothing and cache nothing.
    KYBColorConvertor convertor(true);
    ZGeneralPixelMap empty;
    convertor.convert_to_monitor_space(nullptr, nullptr, HLXVisionLib::VRect(), HLXVisionLib::VRect());
    convertor.convert_to_monitor_space(&empty, nullptr, HLXVisionLib::VRect(), HLXVisionLib::VRect());
    EXPECT_FALSE(convertor.inq_cached());
}

TEST_F(KYBColorConvertorTest, EngineInstalledForItsLifetimeOnly)
{
    {
        // The inner scope ends the convertor's life before the engine is looked at again, so the
        // check after it sees what the destructor did.
        KYBColorConvertor convertor(true);
        EXPECT_NE(ZColorConvertor::inq_engine(), nullptr);
    }
    EXPECT_EQ(ZColorConvertor::inq_engine(), nullptr);

    // An engine installed by someone else is kept, also afterwards.
    ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>());
    // Ownership has moved into set_engine(), so the address for the later comparisons is asked
    // back from there.
    ZColorConvertorEngineBase* engine = ZColorConvertor::inq_engine();
    {
        KYBColorConvertor convertor(true);
        // Asked to install an engine, the convertor still leaves the present one in place.
        EXPECT_EQ(ZColorConvertor::inq_engine(), engine);
    }
    // The destructor may remove only an engine that its own convertor installed; clearing without
    // that distinction would fail here.
    EXPECT_EQ(ZColorConvertor::inq_engine(), engine);
}

}  // namespace
