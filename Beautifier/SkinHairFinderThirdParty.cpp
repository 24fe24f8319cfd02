#include "Beautifier/SkinHairFinderThirdParty.h"

#include "Beautifier/Beautifier3.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>

void SkinHairFinderThirdParty::install()
{
    Beautifier3::s_skin_hair_mask_creator = [](Beautifier3* engine) -> std::unique_ptr<SkinHairFinderBase> {
        return std::make_unique<SkinHairFinderThirdParty>(engine);
    };
}

SkinHairFinderThirdParty::SkinHairFinderThirdParty(Beautifier3* e) : engine(e) {}

void SkinHairFinderThirdParty::get_skin_mask(ZGeneralPixelMap* mask)
{
    get_mask(mask, true);
}

void SkinHairFinderThirdParty::get_hair_mask(ZGeneralPixelMap* mask)
{
    get_mask(mask, false);
}

void SkinHairFinderThirdParty::get_mask(ZGeneralPixelMap* mask, bool /*skin*/) const
{
    if (mask)
        mask->clear();
}
