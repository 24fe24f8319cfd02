/*
 * Turns a finished brush stroke into before and after pixel copies that redo and undo can swap.
 * The constructor clips the stroke to one rectangle, cuts the brush and the old pixels there and
 * runs the tool's rule on a copy, so the rule is not run again on redo. Over the belly the blurred
 * belly image gets the same treatment. Both directions go through apply, which writes the skin
 * map, the brushed layer and the belly part, then refreshes the mode.
 */
#include "Source/EditModes/CommandSkinApplyRetextureBrush.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/SkinBrushController.h"
#include "Source/EditModes/SkinRetextureRules.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

using BodySculpting::ImageRetexturer;
using BodySculpting::SkinMap;

double CommandSkinApplyRetextureBrush::inq_dodge_burn_opacity(bool dodge)
{
    return SkinRetextureRules::inq_dodge_burn_opacity(dodge);
}

CommandSkinApplyRetextureBrush::CommandSkinApplyRetextureBrush(KYBodyModeEditSkin* mode,
                                                               BodySculpting::BodyModel* person)
    : KYBodyEditCommand(mode), skin_mode(mode), model(person)
{
    section_was_on = mode ? mode->inq_is_section_on() : true;
    mark_modified();
    SkinBrushController* controller = mode ? mode->inq_skin_brush_controller() : nullptr;
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    ImageRetexturer* retexturer = mode ? mode->inq_image_retexturer() : nullptr;
    const ZGeneralPixelMap* layer = retexturer ? retexturer->inq_p_brushed_image() : nullptr;
    // If one of these is missing, or the clipped stroke is empty, the command holds no images, and
    // apply only handles the section switch and the refresh.
    if (controller && skin && skin->inq_p_skin_brushed_map() && layer) {
        tool = controller->inq_current_tool();
        strength = controller->inq_current_strength();
        // Clipping to both the layer and the brushed map keeps each later cut and write inside the
        // two images.
        roi = controller->inq_total_brush_roi()
                  .get_intersection(layer->inq_irect())
                  .get_intersection(skin->inq_p_skin_brushed_map()->inq_irect());
        if (!roi.inq_is_empty()) {
            old_values.reset(skin->inq_brushed_skin_map(roi));
            brush = controller->inq_current_brush_image(roi);
        }
    }
    if (old_values && brush) {
        // The brush over the belly part, cut before the restore rule puts
        // its weights into the brush.
        std::unique_ptr<ZGeneralPixelMap> belly_brush;
        ZIntRect in_roi;
        if (retexturer->inq_intersects_belly(roi)) {
            // The stroke works on the untucked layer.
            retexturer->reset_tuck_belly(false);
            // The same area in two frames: belly_rect addresses the blurred belly image, while
            // in_roi counts from the corner of roi and so fits the cut brush.
            belly_rect = retexturer->inq_intersection_with_belly(roi, true);
            in_roi = retexturer->inq_intersection_with_belly(roi, false);
            old_blurred_belly.reset(retexturer->inq_blurred_belly_rect(belly_rect));
            // The rule combines belly pixels with brush weights, so the sizes must agree;
            // otherwise the belly part is dropped.
            if (old_blurred_belly && old_blurred_belly->inq_width() == in_roi.inq_width() &&
                old_blurred_belly->inq_height() == in_roi.inq_height())
                belly_brush = std::make_unique<ZGeneralPixelMap>(*brush, in_roi);
            else
                old_blurred_belly.reset();
        }
        // Cut after the belly reset above, so both copies show the untucked layer.
        old_retexture = std::make_unique<ZGeneralPixelMap>(*layer, roi);
        new_retexture = std::make_unique<ZGeneralPixelMap>(*old_retexture);
        apply_rule(new_retexture.get(), brush.get(), roi);
        if (old_blurred_belly && belly_brush) {
            new_blurred_belly = std::make_unique<ZGeneralPixelMap>(*old_blurred_belly);
            ZIntRect belly_in_image = in_roi;
            // Shifts the part from brush to image coordinates: with roi starting at (100, 50), a
            // corner at (10, 5) becomes (110, 55). The restore rule needs this to cut the matching
            // piece of the original.
            belly_in_image.translate(roi.inq_bottom_left());
            apply_rule(new_blurred_belly.get(), belly_brush.get(), belly_in_image);
        } else {
            // A null belly_rect is what tells apply to leave the belly image alone.
            belly_rect = ZIntRect();
        }
    } else {
        old_values.reset();
        brush.reset();
        roi = ZIntRect();
    }
    // The report gives the centre of the clipped rectangle and half its height: y from 50 to 90
    // gives y 70 and radius 20.
    report("SkinMarkupRetextureBrush", {{"x", (roi.x0 + roi.x1) / 2},
                                        {"y", (roi.y0 + roi.y1) / 2},
                                        {"radius", (roi.y1 - roi.y0) * 0.5},
                                        {"brush type", tool}});
}

CommandSkinApplyRetextureBrush::~CommandSkinApplyRetextureBrush() = default;

int CommandSkinApplyRetextureBrush::id() const
{
    return kCommandSkinApplyRetextureBrush;
}

// image and brush_part must cover the same area; image_rect places it in the original image, which
// only the restore tool reads. brush_part is writable because that rule changes it.
void CommandSkinApplyRetextureBrush::apply_rule(ZGeneralPixelMap* image, ZGeneralPixelMap* brush_part,
                                                const ZIntRect& image_rect) const
{
    ImageRetexturer* retexturer = skin_mode->inq_image_retexturer();
    switch (tool) {
    case SKIN_TOOL_REMOVE_BLEMISH:
        SkinRetextureRules::remove_blemish(image, *brush_part, strength,
                                           retexturer ? retexturer->inq_skin_fine_detail() : nullptr);
        break;
    case SKIN_TOOL_RESTORE: {
        BodySculpting::BodyModelProject* project = skin_mode->inq_project();
        const ZGeneralPixelMap* original =
            project && project->inq_image_data() ? project->inq_image_data()->inq_p_original_image_z() : nullptr;
        // Without an original image the copy stays as it was, so the stroke changes no layer
        // pixels.
        if (!original)
            break;
        const ZGeneralPixelMap original_part(*original, image_rect);
        SkinRetextureRules::restore(image, original_part, brush_part, strength);
        break;
    }
    case SKIN_TOOL_DODGE:
        SkinRetextureRules::dodge(image, *brush_part, strength);
        break;
    case SKIN_TOOL_BURN:
        SkinRetextureRules::burn(image, *brush_part, strength);
        break;
    default:
        break;
    }
}

void CommandSkinApplyRetextureBrush::apply(bool forward)
{
    if (!skin_mode)
        return;
    // Reached only when the section was off before the stroke: redo switches it on, undo off
    // again.
    if (!section_was_on)
        skin_mode->set_section_on(forward ? true : section_was_on);
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    ImageRetexturer* retexturer = skin_mode->inq_image_retexturer();
    if (skin && brush) {
        if (forward) {
            if (SkinBrushController* controller = skin_mode->inq_skin_brush_controller()) {
                // Redo writes the brush through the controller, which gets the tool as well; undo
                // writes the recorded map values straight back.
                controller->set_brushed_skin_map(skin, brush.get(), roi, static_cast<SKIN_TOOL_TYPE>(tool));
                if (ZMipMap* mip = skin->inq_p_skin_brushed_mip_map())
                    mip->update(roi);
            }
        } else {
            skin->set_brushed_skin_map(old_values.get(), roi);
        }
    }
    if (retexturer && new_retexture) {
        const bool torso = retexturer->inq_intersects_belly(roi);
        const bool belly = !belly_rect.inq_is_null();
        // The stored pixels come from the untucked layer, so the layer must be in that state
        // before they are written.
        if (torso)
            retexturer->reset_tuck_belly(false);
        if (forward) {
            // Copied on each redo, before the new pixels go in, because undo needs the smoothed
            // image as it stood just before the stroke.
            smoothed_rect = retexturer->inq_smoothed_reach(roi);
            old_smoothed.reset(retexturer->copy_smoothed_rect(smoothed_rect));
        }
        retexturer->set_brushed_rect(forward ? new_retexture.get() : old_retexture.get(), roi);
        // Has to follow set_brushed_rect, so that the recorded smoothed pixels are the ones that
        // remain.
        if (!forward && old_smoothed)
            retexturer->put_back_smoothed_rect(old_smoothed.get(), smoothed_rect);
        if (torso)
            skin_mode->keep_untucked_belly();
        if (belly)
            retexturer->set_blurred_belly_rect(forward ? new_blurred_belly.get() : old_blurred_belly.get(),
                                               belly_rect, model);
    }
    skin_mode->update_after_retexture_brush();
    emit skin_mode->update_skin_map_display();
    skin_mode->update_tuck_belly_slider_state();
}

void CommandSkinApplyRetextureBrush::redo()
{
    apply(true);
}

void CommandSkinApplyRetextureBrush::undo()
{
    apply(false);
}
