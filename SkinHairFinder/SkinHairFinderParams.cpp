#include "SkinHairFinder/SkinHairFinderParams.h"

const char* SkinHairFinderParams::inq_config_file_name(processcfg_t cfg)
{
    switch (cfg) {
    case CFG_BEST1:
        return "cfg_best1.xml";
    case CFG_BEST2:
        return "cfg_best2.xml";
    default:
        return "cfg_fast.xml";
    }
}
