/*
 * Moves the belly button between two stored points through one shared routine. That routine
 * updates the model first, then the tuck that is computed from it, and last the handle and the
 * canvas, so redo and undo differ in nothing but the point.
 */
#include "Source/EditModes/CommandSkinMarkupMoveBellyButton.h"

#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"

using HLXVisionLib::VPoint2D;

CommandSkinMarkupMoveBellyButton::CommandSkinMarkupMoveBellyButton(KYBodyModeEditSkinMarkup* mode,
                                                                   BodySculpting::BodyModel* person,
                                                                   const VPoint2D& point)
    : KYBodyEditCommand(mode ? mode->inq_skin_mode() : nullptr), markup_mode(mode), model(person),
      new_point(point.x, point.y, true)
{
    if (model)
        old_point = model->inq_belly_button();
    mark_modified();
}

int CommandSkinMarkupMoveBellyButton::id() const
{
    return kCommandSkinMarkupMoveBellyButton;
}

void CommandSkinMarkupMoveBellyButton::place(const VPoint2D& point) const
{
    if (!model)
        return;
    // The point's own flag is passed on because the old point may be unset: undoing a first
    // placement leaves the belly button unset again.
    model->set_belly_button(point, point.inq_is_set());
    KYBodyModeEditSkin* skin_mode = markup_mode ? markup_mode->inq_skin_mode() : nullptr;
    if (BodySculpting::ImageRetexturer* retexturer = skin_mode ? skin_mode->inq_image_retexturer() : nullptr) {
        // The exemplar is prepared from the model, so this must follow set_belly_button, and the
        // update comes last because it builds on the exemplar.
        retexturer->reset_tuck_belly(false);
        retexturer->precompute_tuck_belly_exemplar(model);
        retexturer->update_tuck_belly(model);
    }
    if (markup_mode) {
        markup_mode->set_belly_button_handle_position(point);
        emit markup_mode->touchup_brush_used();
    }
}

void CommandSkinMarkupMoveBellyButton::redo()
{
    place(new_point);
}

void CommandSkinMarkupMoveBellyButton::undo()
{
    place(old_point);
}
