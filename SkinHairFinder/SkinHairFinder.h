// SkinHairFinder: the skin and hair segmentation of a portrait from the
// positions of its two eyes, driven by a configuration file and tree
// forests in a data folder.
//
// This build carries the finder's interface only: no trained forests are
// installed and the segmentation pipelines are not part of it. init records
// its choices and answers false; process, which needs a finder whose init
// succeeded, writes nothing and answers false. Callers keep a finder only
// when init answers true, so with this build they run without one.
#pragma once

#include "SkinHairFinder/SkinHairFinderParams.h"

class ZGeneralPixelMap;
class ZVector2;

class SkinHairFinder
{
public:
    SkinHairFinder();
    ~SkinHairFinder();
    SkinHairFinder(const SkinHairFinder&) = delete;
    SkinHairFinder& operator=(const SkinHairFinder&) = delete;

    // True when the configuration and every forest of data_folder load.
    bool init(const char* data_folder, SkinHairFinderParams::processtype_t type,
              SkinHairFinderParams::processcfg_t cfg, bool region_filtering);
    // Fills skin and hair (8-bit maps of the image's size) for the eyes
    // (two points, x right, y down from the top row); false, leaving both
    // maps as they are, unless init succeeded.
    bool process(const ZGeneralPixelMap* image, const ZVector2* eyes, ZGeneralPixelMap* skin,
                 ZGeneralPixelMap* hair) const;

    bool inq_initialised() const { return initialised; }
    SkinHairFinderParams::processtype_t inq_process_type() const { return process_type; }
    SkinHairFinderParams::processcfg_t inq_process_config() const { return process_config; }
    bool inq_region_filtering() const { return region_filtering; }

private:
    SkinHairFinderParams::processtype_t process_type = SkinHairFinderParams::PROCESS_SPX_CRF;
    SkinHairFinderParams::processcfg_t process_config = SkinHairFinderParams::CFG_FAST;
    bool region_filtering = true;
    bool initialised = false;
};
