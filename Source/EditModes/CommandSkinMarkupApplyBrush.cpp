/*
 * Takes a finished brush stroke from the controller and makes it a step that can be replayed. The
 * constructor copies the brush image and the layer values under it, so redo and undo work from
 * these copies and not from whatever stroke the controller holds later. Redo goes through the
 * controller's rules for the recorded tool, while undo writes the saved values straight into the
 * skin map. Both end with the same display update.
 */
#include "Source/EditModes/CommandSkinMarkupApplyBrush.h"

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModel.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"
#include "Source/EditModes/SkinBrushController.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

using BodySculpting::SkinMap;

CommandSkinMarkupApplyBrush::CommandSkinMarkupApplyBrush(KYBodyModeEditSkinMarkup* mode,
                                                         BodySculpting::BodyModel* person)
    : KYBodyEditCommand(mode ? mode->inq_skin_mode() : nullptr), markup_mode(mode), model(person)
{
    section_was_on = mode ? mode->inq_section_on() : true;
    mark_modified();
    SkinBrushController* controller = mode ? mode->inq_skin_brush_controller() : nullptr;
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (controller && skin && skin->inq_p_skin_brushed_map()) {
        const ZGeneralPixelMap* layer = skin->inq_p_skin_brushed_map();
        // Clipped to the layer, so both copies cover pixels that exist; a stroke wholly outside
        // leaves nothing to record.
        roi = controller->inq_total_brush_roi().get_intersection(layer->inq_irect());
        tool = controller->inq_current_tool();
        if (!roi.inq_is_empty()) {
            old_values.reset(skin->inq_brushed_skin_map(roi));
            brush = controller->inq_current_brush_image(roi);
        }
        // Both copies are kept or neither: a brush without old values could be redone but not
        // undone.
        if (!old_values || !brush) {
            old_values.reset();
            brush.reset();
            roi = ZIntRect();
        }
    }
    // The centre is in whole pixels but the radius keeps its half: a rectangle from (10, 20) to
    // (15, 51) reports x 12, y 35 and radius 15.5.
    report("SkinMarkupApplyBrush", {{"x", (roi.x0 + roi.x1) / 2},
                                    {"y", (roi.y0 + roi.y1) / 2},
                                    {"radius", (roi.y1 - roi.y0) * 0.5},
                                    {"brush type", tool}});
}

CommandSkinMarkupApplyBrush::~CommandSkinMarkupApplyBrush() = default;

int CommandSkinMarkupApplyBrush::id() const
{
    return kCommandSkinMarkupApplyBrush;
}

// Uses the mode unchecked; redo and undo return early when there is none.
void CommandSkinMarkupApplyBrush::update_display() const
{
    markup_mode->update_thresholded_skin_map_display();
    emit markup_mode->skin_brush_used();
    emit markup_mode->update_tuck_belly_slider_state();
}

void CommandSkinMarkupApplyBrush::redo()
{
    if (!markup_mode)
        return;
    if (!section_was_on)
        emit markup_mode->set_section_on(true);
    // The skin mode owns the controller; the left mode borrows it only while
    // the section is shown, and undo and redo also run from other sections.
    KYBodyModeEditSkin* skin_mode = markup_mode->inq_skin_mode();
    SkinBrushController* controller = skin_mode ? skin_mode->inq_skin_brush_controller() : nullptr;
    if (!controller)
        controller = markup_mode->inq_skin_brush_controller();
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (controller && skin && brush) {
        controller->set_brushed_skin_map(skin, brush.get(), roi, static_cast<SKIN_TOOL_TYPE>(tool));
        // The mip map is refreshed after the layer is written, over the same rectangle, so that it
        // picks up the new values.
        if (ZMipMap* mip = skin->inq_p_skin_brushed_mip_map())
            mip->update(roi);
    }
    update_display();
}

void CommandSkinMarkupApplyBrush::undo()
{
    if (!markup_mode)
        return;
    // The flag is false in this branch, so the signal switches the section back off.
    if (!section_was_on)
        emit markup_mode->set_section_on(section_was_on);
    SkinMap* skin = model ? model->inq_skin_map() : nullptr;
    if (skin && old_values)
        skin->set_brushed_skin_map(old_values.get(), roi);
    update_display();
}
