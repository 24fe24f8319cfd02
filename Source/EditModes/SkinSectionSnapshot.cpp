#include "Source/EditModes/SkinSectionSnapshot.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

using BodySculpting::BodyModel;
using BodySculpting::ImageRetexturer;
using BodySculpting::SkinMap;

SkinSectionSnapshot::SkinSectionSnapshot() = default;
SkinSectionSnapshot::~SkinSectionSnapshot() = default;

void SkinSectionSnapshot::take(KYBodyModeEditSkin* mode)
{
    BodyModel* model = mode ? mode->inq_current_model() : nullptr;
    SkinMap* skin = mode ? mode->inq_current_skin_map() : nullptr;
    ImageRetexturer* retexturer = mode ? mode->inq_image_retexturer() : nullptr;
    skin_values.reset();
    retexture_pixels.reset();
    blurred_belly.reset();
    skin_rect = retexture_rect = belly_rect = ZIntRect();
    if (!model)
        return;
    const BodySculpting::PhotometricParameters* p = model->inq_photometric_parameters();
    smooth_weight = p->skin_smooth_weight;
    tuck_belly_opacity = p->replace_belly_opacity;
    belly_button_choice = p->belly_button_choice;
    if (skin) {
        skin_rect = skin->find_brushed_rect();
        if (!skin_rect.inq_is_null())
            skin_values.reset(skin->inq_brushed_skin_map(skin_rect));
        if (!skin_values)
            skin_rect = ZIntRect();
    }
    if (!retexturer)
        return;
    // The brushed rectangle is found with the tuck taken off, so the copy
    // holds the user's brushing alone; restore() puts the tuck back.
    retexture_rect = retexturer->find_brushed_rect();
    if (!retexture_rect.inq_is_null() && retexturer->inq_p_brushed_image())
        retexture_pixels = std::make_unique<ZGeneralPixelMap>(*retexturer->inq_p_brushed_image(), retexture_rect);
    else
        retexture_rect = ZIntRect();
    const ZGeneralPixelMap* brushed = retexturer->inq_p_brushed_image();
    if (brushed)
        belly_rect = retexturer->inq_intersection_with_belly(brushed->inq_irect(), true);
    if (!belly_rect.inq_is_null())
        blurred_belly.reset(retexturer->inq_blurred_belly_rect(belly_rect));
    if (!blurred_belly)
        belly_rect = ZIntRect();
    if (p->replace_belly_opacity > 0.0 || p->belly_button_choice > 0)
        retexturer->update_tuck_belly(model);
}

void SkinSectionSnapshot::neutralise(KYBodyModeEditSkin* mode) const
{
    BodyModel* model = mode ? mode->inq_current_model() : nullptr;
    if (!model)
        return;
    mode->set_smoothness_value(0.0);
    mode->set_tuck_belly_value(0.0);
    mode->set_belly_button_value(0);
    SkinMap* skin = mode->inq_current_skin_map();
    if (skin && skin_values) {
        ZGeneralPixelMap untouched(skin_values->inq_width(), skin_values->inq_height(), skin_values->inq_pixelformat());
        untouched.fill(SkinMap::inq_default_brushed_value());
        skin->set_brushed_skin_map(&untouched, skin_rect);
    }
    ImageRetexturer* retexturer = mode->inq_image_retexturer();
    if (retexturer) {
        retexturer->reset_tuck_belly(false);
        if (retexture_pixels) {
            retexturer->reset_brushed(retexture_rect);
            mode->keep_untucked_belly();
        }
        if (blurred_belly) {
            ZGeneralPixelMap reset = retexturer->inq_reset_blurred_belly();
            if (!reset.inq_is_empty()) {
                ZGeneralPixelMap part(reset, belly_rect);
                retexturer->set_blurred_belly_rect(&part, belly_rect, model);
            }
        }
        retexturer->update_tuck_belly(model);
    }
    emit mode->update_skin_map_display();
    mode->update_after_retexture_brush();
}

void SkinSectionSnapshot::restore(KYBodyModeEditSkin* mode) const
{
    BodyModel* model = mode ? mode->inq_current_model() : nullptr;
    if (!model)
        return;
    mode->set_smoothness_value(smooth_weight);
    mode->set_tuck_belly_value(tuck_belly_opacity);
    mode->set_belly_button_value(belly_button_choice);
    SkinMap* skin = mode->inq_current_skin_map();
    if (skin && skin_values)
        skin->set_brushed_skin_map(skin_values.get(), skin_rect);
    ImageRetexturer* retexturer = mode->inq_image_retexturer();
    if (retexturer) {
        retexturer->reset_tuck_belly(false);
        if (retexture_pixels) {
            retexturer->set_brushed_rect(retexture_pixels.get(), retexture_rect);
            mode->keep_untucked_belly();
        }
        if (blurred_belly)
            retexturer->set_blurred_belly_rect(blurred_belly.get(), belly_rect, model);
        retexturer->reset_tuck_belly(false);
        retexturer->update_tuck_belly(model);
    }
    emit mode->update_skin_map_display();
    mode->update_after_retexture_brush();
}
