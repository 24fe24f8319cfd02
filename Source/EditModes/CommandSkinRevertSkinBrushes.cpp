/*
 * Clears the brushed skin values and the retouched pixels in one step and can put both back. The
 * constructor finds the two changed rectangles and copies their contents; a copy that was not made
 * marks that half as having nothing to revert, and redo and undo test for this separately. Changes
 * to the retexturer's pixels are made with the tummy tuck taken off. The smoothed layer is the
 * exception to the constructor's copies: each redo saves it just before overwriting it, so undo
 * relies on a redo having run.
 */
#include "Source/EditModes/CommandSkinRevertSkinBrushes.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/SkinBrushController.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

using BodySculpting::BodyModel;
using BodySculpting::ImageRetexturer;
using BodySculpting::SkinMap;

CommandSkinRevertSkinBrushes::CommandSkinRevertSkinBrushes(KYBodyModeEditSkin* mode)
    : KYBodyEditCommand(mode), skin_mode(mode)
{
    SkinMap* skin = mode ? mode->inq_current_skin_map() : nullptr;
    if (skin) {
        // A null rectangle means no brushed values; skin_values then stays empty and the skin
        // layer is left alone later.
        skin_rect = skin->find_brushed_rect();
        if (!skin_rect.inq_is_null())
            skin_values.reset(skin->inq_brushed_skin_map(skin_rect));
    }
    ImageRetexturer* retexturer = mode ? mode->inq_image_retexturer() : nullptr;
    if (retexturer && retexturer->inq_p_brushed_image()) {
        retexture_rect = retexturer->find_brushed_rect();
        if (!retexture_rect.inq_is_null()) {
            retexture_pixels = std::make_unique<ZGeneralPixelMap>(*retexturer->inq_p_brushed_image(), retexture_rect);
            // The belly blur is saved just where the changed pixels overlap the belly; without an
            // overlap blurred_belly stays empty, which undo tests.
            belly_rect = retexturer->inq_intersection_with_belly(retexture_rect, true);
            if (!belly_rect.inq_is_null())
                blurred_belly.reset(retexturer->inq_blurred_belly_rect(belly_rect));
        }
        // Finding the rectangle took the tuck off.
        update_tuck_belly_if_set();
    }
    // The revert changes the document as any edit does: without this a
    // close without saving would keep the reverted edits in the file.
    if (inq_anything_to_revert())
        mark_modified();
}

CommandSkinRevertSkinBrushes::~CommandSkinRevertSkinBrushes() = default;

int CommandSkinRevertSkinBrushes::id() const
{
    return kCommandSkinRevertSkinBrushes;
}

// Puts the tuck back when the person uses it: a positive opacity or a belly-button choice above 0
// is enough. With opacity 0 and choice 2 it still runs; with both at 0 it does nothing.
void CommandSkinRevertSkinBrushes::update_tuck_belly_if_set() const
{
    BodyModel* model = skin_mode ? skin_mode->inq_current_model() : nullptr;
    ImageRetexturer* retexturer = skin_mode ? skin_mode->inq_image_retexturer() : nullptr;
    if (!model || !retexturer)
        return;
    const BodySculpting::PhotometricParameters* p = model->inq_photometric_parameters();
    if (p->replace_belly_opacity > 0.0 || p->belly_button_choice > 0)
        retexturer->update_tuck_belly(model);
}

// Shared end of redo and undo, both of which have checked the mode. Resetting the brush image
// keeps the controller from holding on to a stroke made before the change.
void CommandSkinRevertSkinBrushes::finish() const
{
    skin_mode->update_after_retexture_brush();
    emit skin_mode->update_skin_map_display();
    if (SkinBrushController* controller = skin_mode->inq_skin_brush_controller())
        controller->reset_brush_image();
}

void CommandSkinRevertSkinBrushes::redo()
{
    if (!skin_mode)
        return;
    SkinMap* skin = skin_mode->inq_current_skin_map();
    if (skin && skin_values) {
        // A block of the default value, matching the saved one in size and format, so it covers
        // exactly the rectangle that undo fills again.
        ZGeneralPixelMap untouched(skin_values->inq_width(), skin_values->inq_height(), skin_values->inq_pixelformat());
        untouched.fill(SkinMap::inq_default_brushed_value());
        skin->set_brushed_skin_map(&untouched, skin_rect);
    }
    ImageRetexturer* retexturer = skin_mode->inq_image_retexturer();
    if (retexturer && retexture_pixels) {
        retexturer->reset_tuck_belly(false);
        retexturer->reset_tuck_belly(false);
        // Must come before reset_brushed, which makes the retexturer smooth this area again;
        // afterwards the layer to save would be gone.
        smoothed_rect = retexturer->inq_smoothed_reach(retexture_rect);
        old_smoothed.reset(retexturer->copy_smoothed_rect(smoothed_rect));
        retexturer->reset_brushed(retexture_rect);
        skin_mode->keep_untucked_belly();
        const ZGeneralPixelMap* brushed = retexturer->inq_p_brushed_image();
        const ZIntRect whole_belly =
            brushed ? retexturer->inq_intersection_with_belly(brushed->inq_irect(), true) : ZIntRect();
        ZGeneralPixelMap reset = retexturer->inq_reset_blurred_belly();
        // With no belly in the image or no reset blur to cut from, the present blur stays.
        if (!whole_belly.inq_is_null() && !reset.inq_is_empty()) {
            ZGeneralPixelMap part(reset, whole_belly);
            retexturer->set_blurred_belly_rect(&part, whole_belly, skin_mode->inq_current_model());
        }
    } else {
        update_tuck_belly_if_set();
    }
    finish();
}

void CommandSkinRevertSkinBrushes::undo()
{
    if (!skin_mode)
        return;
    // Each part that was recorded goes back on its own: a stroke can leave
    // retextured pixels without a brushed skin value.
    SkinMap* skin = skin_mode->inq_current_skin_map();
    if (skin && skin_values)
        skin->set_brushed_skin_map(skin_values.get(), skin_rect);
    ImageRetexturer* retexturer = skin_mode->inq_image_retexturer();
    if (retexturer && retexture_pixels) {
        retexturer->reset_tuck_belly(false);
        retexturer->set_brushed_rect(retexture_pixels.get(), retexture_rect);
        // Comes after set_brushed_rect, whose own smoothing would otherwise overwrite the layer
        // put back here.
        if (old_smoothed)
            retexturer->put_back_smoothed_rect(old_smoothed.get(), smoothed_rect);
        // Runs once the old pixels and the smoothed layer are in place and before the tuck is
        // updated, so that what is kept is the restored belly.
        skin_mode->keep_untucked_belly();
        if (blurred_belly)
            retexturer->set_blurred_belly_rect(blurred_belly.get(), belly_rect, skin_mode->inq_current_model());
        else
            update_tuck_belly_if_set();
    } else {
        update_tuck_belly_if_set();
    }
    finish();
}
