/*
 * Both requests end in get_mask, which differs between skin and hair by one flag. The face's
 * visibility is read once, in the constructor, so a finder made while the face was not visible has
 * no model data and clears each mask it is given, even if the face appears later.
 */
#include "Beautifier/SkinHairFinderThirdParty.h"

#include "Beautifier/Beautifier3.h"
#include "Beautifier/Engine/B3Matte.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>

void SkinHairFinderThirdParty::install()
{
    Beautifier3::s_skin_hair_mask_creator = [](Beautifier3* engine) -> std::unique_ptr<SkinHairFinderBase> {
        return std::make_unique<SkinHairFinderThirdParty>(engine);
    };
}

SkinHairFinderThirdParty::SkinHairFinderThirdParty(Beautifier3* e) : engine(e)
{
    if (engine && engine->inq_face_visible()) {
        ZbDataCache& cache = engine->inq_model_cache() ? *engine->inq_model_cache() : ZbDataCache::inq_global();
        model_data = cache.load_zb(engine->inq_face_info());
    }
}

SkinHairFinderThirdParty::~SkinHairFinderThirdParty() = default;

void SkinHairFinderThirdParty::get_skin_mask(ZGeneralPixelMap* mask)
{
    get_mask(mask, true);
}

void SkinHairFinderThirdParty::get_hair_mask(ZGeneralPixelMap* mask)
{
    get_mask(mask, false);
}

void SkinHairFinderThirdParty::get_mask(ZGeneralPixelMap* mask, bool skin) const
{
    if (!mask)
        return;
    // A null engine also ends here, since the constructor then loads nothing.
    if (!model_data || !engine) {
        mask->clear();
        return;
    }
    // The matte is made afresh for each call and is handed raw pointers into model_data; the
    // shared pointer held by this finder keeps them alive through calc_mask_from.
    B3Matte matte;
    matte.set_application_path(ZDataPath::inq_app_folder_path());
    matte.set_priors(model_data->first_prior.get(), &model_data->first_prior_points, model_data->second_prior.get(),
                     &model_data->second_prior_points, model_data->around_mouth.get(),
                     &model_data->example_shapes[14]);
    matte.calc_mask_from(engine->inq_source_mip_map(), engine->inq_shape_model(), engine->inq_face_info(), mask, skin,
                         Beautifier3::s_fast_mode);
}
