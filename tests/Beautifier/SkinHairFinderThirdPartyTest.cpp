// The engine's finder factory: empty until installed, then a new finder of
// the application's kind for each engine, which clears the masks it is
// given (this engine keeps no face to answer from).
#include "Beautifier/SkinHairFinderThirdParty.h"

#include "Beautifier/Beautifier3.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

namespace {

bool all_zero(const ZGeneralPixelMap& map)
{
    for (int y = 0; y < map.inq_height(); ++y)
        for (int x = 0; x < map.inq_row_bytes(); ++x)
            if (map.inq_row(y)[x] != 0)
                return false;
    return true;
}

}  // namespace

TEST(SkinHairFinderThirdPartyTest, InstallGivesEachEngineItsOwnFinderThatClearsBothMasks)
{
    Beautifier3::s_skin_hair_mask_creator = nullptr;
    ASSERT_FALSE(Beautifier3::s_skin_hair_mask_creator);
    SkinHairFinderThirdParty::install();
    ASSERT_TRUE(Beautifier3::s_skin_hair_mask_creator);

    Beautifier3 first, second;
    std::unique_ptr<SkinHairFinderBase> a = Beautifier3::s_skin_hair_mask_creator(&first);
    std::unique_ptr<SkinHairFinderBase> b = Beautifier3::s_skin_hair_mask_creator(&second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    auto* finder = dynamic_cast<SkinHairFinderThirdParty*>(a.get());
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(finder->inq_engine(), &first);
    EXPECT_EQ(dynamic_cast<SkinHairFinderThirdParty*>(b.get())->inq_engine(), &second);

    for (bool skin : {true, false}) {
        ZGeneralPixelMap mask(37, 21, zpf_y8);
        mask.fill(static_cast<unsigned char>(255));
        ASSERT_FALSE(all_zero(mask));
        if (skin)
            a->get_skin_mask(&mask);
        else
            a->get_hair_mask(&mask);
        EXPECT_TRUE(all_zero(mask)) << (skin ? "skin" : "hair");
        EXPECT_EQ(mask.inq_width(), 37);
        EXPECT_EQ(mask.inq_height(), 21);
    }
    // A null mask is nothing to fill.
    a->get_skin_mask(nullptr);

    // Installing again replaces the factory; it still makes finders.
    SkinHairFinderThirdParty::install();
    EXPECT_NE(Beautifier3::s_skin_hair_mask_creator(&first), nullptr);
}
