// SkinHairFinderThirdParty: the application's skin and hair finder for the
// face-retouch engine, installed once at process start (install()) before
// any engine exists. It answers both requests with the face matte (B3Matte)
// of the engine's face, fed with the three priors of the face class's model
// data; for a face that is not visible it has no model data and clears the
// mask.
//
//   SkinHairFinderThirdParty::install();
//   auto finder = Beautifier3::s_skin_hair_mask_creator(&engine);
//   finder->get_skin_mask(&mask);
#pragma once

#include "Beautifier/SkinHairFinderBase.h"

#include <memory>

class Beautifier3;
class ZbData;

class SkinHairFinderThirdParty : public SkinHairFinderBase
{
public:
    // Puts into Beautifier3::s_skin_hair_mask_creator a factory without
    // state that gives each engine a new finder of this kind; whatever the
    // factory held before is dropped.
    static void install();

    // The engine is not owned. With its face visible, the model data of its
    // face class from the engine's model cache (the process-wide one unless
    // the engine has another); the cache's exceptions reach the caller.
    explicit SkinHairFinderThirdParty(Beautifier3* engine);
    ~SkinHairFinderThirdParty() override;

    void get_skin_mask(ZGeneralPixelMap* mask) override;
    void get_hair_mask(ZGeneralPixelMap* mask) override;

    Beautifier3* inq_engine() const { return engine; }
    bool inq_has_model_data() const { return model_data != nullptr; }

private:
    // Without model data the mask is cleared; otherwise the matte of the
    // engine's source, shape and face class (Beautifier3::s_fast_mode as
    // the quick rule).
    void get_mask(ZGeneralPixelMap* mask, bool skin) const;

    Beautifier3* engine;
    std::shared_ptr<ZbData> model_data;
};
