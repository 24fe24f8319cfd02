// The skin and hair finder of this build: the configuration file names of
// the choices, init keeping its choices and answering false without
// installed forests, and process leaving the maps as they were.
#include "SkinHairFinder/SkinHairFinder.h"

#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SkinHairFinder, ConfigurationFileNames)
{
    struct Case
    {
        int cfg;
        const char* name;
    };
    for (const Case& c : {Case{0, "cfg_fast.xml"}, Case{1, "cfg_best1.xml"}, Case{2, "cfg_best2.xml"},
                          Case{3, "cfg_fast.xml"}, Case{-1, "cfg_fast.xml"}})
        EXPECT_STREQ(SkinHairFinderParams::inq_config_file_name(static_cast<SkinHairFinderParams::processcfg_t>(c.cfg)),
                     c.name)
            << c.cfg;
}

TEST(SkinHairFinder, InitWithoutForestsAnswersFalseAndProcessWritesNothing)
{
    SkinHairFinder finder;
    EXPECT_FALSE(finder.inq_initialised());
    EXPECT_EQ(finder.inq_process_type(), SkinHairFinderParams::PROCESS_SPX_CRF);
    EXPECT_EQ(finder.inq_process_config(), SkinHairFinderParams::CFG_FAST);
    EXPECT_TRUE(finder.inq_region_filtering());
    EXPECT_FALSE(finder.init("/nonexistent/shf", SkinHairFinderParams::PROCESS_SPX_JOINT,
                             SkinHairFinderParams::CFG_BEST2, false));
    EXPECT_FALSE(finder.init(nullptr, SkinHairFinderParams::PROCESS_SPX, SkinHairFinderParams::CFG_BEST1, false));
    // The choices of the last init stay.
    EXPECT_EQ(finder.inq_process_type(), SkinHairFinderParams::PROCESS_SPX);
    EXPECT_EQ(finder.inq_process_config(), SkinHairFinderParams::CFG_BEST1);
    EXPECT_FALSE(finder.inq_region_filtering());
    EXPECT_FALSE(finder.inq_initialised());

    ZGeneralPixelMap image(8, 6, zpf_bgra8), skin(8, 6, zpf_y8), hair(3, 2, zpf_y8);
    image.clear();
    std::memset(skin.inq_data(), 77, 48);
    std::memset(hair.inq_data(), 9, 6);
    const ZVector2 eyes[2] = {ZVector2(2, 2), ZVector2(5, 2)};
    EXPECT_FALSE(finder.process(&image, eyes, &skin, &hair));
    EXPECT_EQ(skin.inq_width(), 8);
    EXPECT_EQ(hair.inq_width(), 3);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(skin.inq_data()[i], 77);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(hair.inq_data()[i], 9);
    EXPECT_FALSE(finder.process(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
