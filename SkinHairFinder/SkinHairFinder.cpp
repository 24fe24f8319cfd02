#include "SkinHairFinder/SkinHairFinder.h"

SkinHairFinder::SkinHairFinder() = default;

SkinHairFinder::~SkinHairFinder() = default;

bool SkinHairFinder::init(const char* data_folder, SkinHairFinderParams::processtype_t type,
                          SkinHairFinderParams::processcfg_t cfg, bool filtering)
{
    (void)data_folder;
    // The choices are kept whatever the outcome.
    process_type = type;
    process_config = cfg;
    region_filtering = filtering;
    // No forests are installed with this build.
    initialised = false;
    return initialised;
}

bool SkinHairFinder::process(const ZGeneralPixelMap* image, const ZVector2* eyes, ZGeneralPixelMap* skin,
                             ZGeneralPixelMap* hair) const
{
    (void)image;
    (void)eyes;
    (void)skin;
    (void)hair;
    return false;
}
