// SkinHairFinderParams: the choices of the skin and hair finder's init: the
// pipeline (processtype_t) and the configuration file of the data folder
// (processcfg_t).
#pragma once

struct SkinHairFinderParams
{
    // 0 one forest evaluation per superpixel, 1 that followed by the joint
    // forest over the sorted neighbours, 2 the superpixel random field.
    enum processtype_t : int { PROCESS_SPX = 0, PROCESS_SPX_JOINT = 1, PROCESS_SPX_CRF = 2 };
    // "cfg_fast.xml", "cfg_best1.xml", "cfg_best2.xml".
    enum processcfg_t : int { CFG_FAST = 0, CFG_BEST1 = 1, CFG_BEST2 = 2 };

    // The configuration file's name; any other value names "cfg_fast.xml".
    static const char* inq_config_file_name(processcfg_t cfg);
};
