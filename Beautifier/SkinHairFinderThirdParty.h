// SkinHairFinderThirdParty: the application's skin and hair finder for the
// face-retouch engine, installed once at process start (install()) before
// any engine exists.
//
// The finder answers both requests from the face model data of the engine's
// face. This engine keeps no face of its own (it holds the picture and its
// profile only), so there is never face model data to answer from, and both
// masks come back cleared: the answer for a face that is not visible.
//
//   SkinHairFinderThirdParty::install();
//   auto finder = Beautifier3::s_skin_hair_mask_creator(&engine);
//   finder->get_skin_mask(&mask);
#pragma once

#include "Beautifier/SkinHairFinderBase.h"

class Beautifier3;

class SkinHairFinderThirdParty : public SkinHairFinderBase
{
public:
    // Puts into Beautifier3::s_skin_hair_mask_creator a factory without
    // state that gives each engine a new finder of this kind; whatever the
    // factory held before is dropped.
    static void install();

    // The engine is not owned.
    explicit SkinHairFinderThirdParty(Beautifier3* engine);

    void get_skin_mask(ZGeneralPixelMap* mask) override;
    void get_hair_mask(ZGeneralPixelMap* mask) override;

    Beautifier3* inq_engine() const { return engine; }

private:
    // Without face model data the mask is cleared.
    void get_mask(ZGeneralPixelMap* mask, bool skin) const;

    Beautifier3* engine;
};
