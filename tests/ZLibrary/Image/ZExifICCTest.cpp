// Profile choice by EXIF colour space: the profile folder scan and the
// choice by ColorSpace and interoperability index.
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZExifICC.h"
#include "ZLibrary/Image/ZICC.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace exiftest;

namespace {

// Both profiles come from the system's colord package and serve twice: SetUp copies them into the
// scratch folder, and the choice test reads them again as the expected result.
const char* const s_srgb = "/usr/share/color/icc/colord/sRGB.icc";
const char* const s_adobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// ZExifICC is used through static calls, so what a scan found outlives a test. The fixture
// therefore gives each test a fresh scratch folder and clears that state on both sides of it.
class ZExifICCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The condition holds only when both files exist, since the tests need one profile of each
        // kind.
        KYTEST_REQUIRE(!(!QFile::exists(s_srgb) || !QFile::exists(s_adobe)), "colord profiles missing");
        saved_app_folder = ZDataPath::inq_app_folder_path();
        ZExifICC::reset();
        profiles = dir.path() + "/ColorProfiles";
        QDir().mkpath(QString::fromStdString(profiles));
        // The copies get names that say nothing exact about their colour space and sort the other
        // way round, so a scan that went by file name or order would mix them up. The text file is
        // there to be passed over.
        QFile::copy(s_srgb, QString::fromStdString(profiles + "/b-standard.icc"));
        QFile::copy(s_adobe, QString::fromStdString(profiles + "/a-wide.icc"));
        write_bytes(profiles + "/c-notes.txt", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'});
    }
    void TearDown() override
    {
        // A skipped SetUp may have stopped before saved_app_folder was filled, and restoring it
        // then would put an empty location in place of the real one.
        if (!IsSkipped()) {
            ZDataPath::set_app_folder_path(saved_app_folder);
            ZExifICC::reset();
        }
    }
    // A null interop leaves the interoperability IFD unset. Otherwise the IFD gets a single ASCII
    // entry with tag 1, which is the InteroperabilityIndex in the Exif standard.
    static ZExifData exif_with(unsigned short space, const char* interop)
    {
        ZExifData e;
        e.set_color_space(space);
        if (interop) {
            e.interop_ifd = new TiffIFD(false);
            TiffIFDEntry* x = new TiffIFDEntry(e.interop_ifd, 1);
            x->set_ascii(ZString(interop));
            e.interop_ifd->add_tag(x);
        }
        return e;
    }
    // The profiles lie in ColorProfiles below this folder, so tests that set it as the application
    // folder also exercise the default lookup path.
    ZFileLocation app_folder() const { return ZFileLocation((dir.path() + "/").c_str(), true); }

    kytest::ScratchDir dir;
    std::string profiles;
    ZFileLocation saved_app_folder;
};

TEST_F(ZExifICCTest, ScanFindsBothProfilesByDescription)
{
    ZExifICC::set_color_profiles_path(ZFileLocation((profiles + "/").c_str(), true));
    EXPECT_TRUE(ZExifICC::inq_init());
    // The location must name the copy in the scratch folder, not the system file it was made from.
    EXPECT_EQ(ZUString((profiles + "/b-standard.icc").c_str()), ZExifICC::inq_srgb_location().inq_path());
    EXPECT_EQ(ZUString((profiles + "/a-wide.icc").c_str()), ZExifICC::inq_adobe_rgb_location().inq_path());
    // A second scan of another folder changes nothing.
    ZExifICC::set_color_profiles_path(ZFileLocation((dir.path() + "/").c_str(), true));
    EXPECT_FALSE(ZExifICC::inq_srgb_location().inq_is_empty());
}

struct ChoiceCase
{
    const char* name;
    unsigned short space;
    const char* interop;
    int expected;  // 0 none, 1 sRGB, 2 Adobe RGB
};

// Deriving from the fixture as well as the parameter interface runs SetUp for each case, so each
// one starts without an earlier scan.
class ZExifICCChoiceTest : public ZExifICCTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(ZExifICCChoiceTest, ChoosesByColourSpaceThenInteroperabilityIndex)
{
    const ChoiceCase& c = GetParam();
    // The application folder has to be set before get_icc, which finds the profiles from it on
    // first use.
    ZDataPath::set_app_folder_path(app_folder());
    ZExifData e = exif_with(c.space, c.interop);
    ZICC icc;
    EXPECT_EQ(c.expected != 0, ZExifICC::get_icc(&e, &icc));
    if (c.expected == 0) {
        EXPECT_TRUE(icc.inq_is_null());
        return;
    }
    ZICC want;
    // The comparison is with the system file, whose content the scratch copy shares. The codes 1
    // and 2 in the table are also the values inq_exif_color_space returns.
    ASSERT_TRUE(want.read(ZFileLocation(c.expected == 1 ? s_srgb : s_adobe, false)));
    EXPECT_TRUE(icc == want);
    EXPECT_EQ(c.expected, int(icc.inq_exif_color_space()));
}

// Colour spaces 1 and 2 decide alone, so R03 cannot turn 1 into Adobe RGB. With 0xFFFF
// (uncalibrated) or 0 the index decides: R98 gives sRGB and R03 Adobe RGB. With no index, or an
// unknown one, nothing is chosen.
INSTANTIATE_TEST_SUITE_P(Cases, ZExifICCChoiceTest,
                         ::testing::Values(ChoiceCase{"SRGB", 1, nullptr, 1}, ChoiceCase{"AdobeRGB", 2, nullptr, 2},
                                           ChoiceCase{"SRGBWinsOverR03", 1, "R03", 1},
                                           ChoiceCase{"UncalibratedR03", 0xFFFF, "R03", 2},
                                           ChoiceCase{"UncalibratedR98", 0xFFFF, "R98", 1},
                                           ChoiceCase{"AbsentR98", 0, "R98", 1},
                                           ChoiceCase{"UncalibratedOnly", 0xFFFF, nullptr, 0},
                                           ChoiceCase{"OtherIndex", 3, "THM", 0}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

TEST_F(ZExifICCTest, WithoutProfileFolderNothingIsChosen)
{
    ZDataPath::set_app_folder_path(ZFileLocation((dir.path() + "/nowhere/").c_str(), true));
    ZExifData e = exif_with(1, nullptr);
    ZICC icc;
    EXPECT_FALSE(ZExifICC::get_icc(&e, &icc));
    // A scan that found nothing still counts as done.
    EXPECT_TRUE(ZExifICC::inq_init());
    EXPECT_FALSE(ZExifICC::get_icc(nullptr, &icc));
}

TEST_F(ZExifICCTest, ProfileRemovedAfterTheScanGivesFalse)
{
    ZDataPath::set_app_folder_path(app_folder());
    ZExifData e = exif_with(2, nullptr);
    ZICC icc;
    ASSERT_TRUE(ZExifICC::get_icc(&e, &icc));
    // The first call has already found the location, so this removes the file behind a known path.
    // The second call must then report the failed read instead of handing out the profile loaded
    // before.
    QFile::remove(QString::fromStdString(profiles + "/a-wide.icc"));
    EXPECT_FALSE(ZExifICC::get_icc(&e, &icc));
}

}  // namespace
