/*
 * Flips which part of one overlap lies in front and shows the result in the preview. redo() and
 * undo() both go through apply() with opposite values built from was_in_front, so repeating them
 * never depends on the model's present order. The overlaps-changed flag is handled outside
 * apply(), as redo() sets it and undo() restores the recorded value.
 */
#include "Source/Modes/CommandOcclusionSingleToggleOrder.h"

#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

CommandOcclusionSingleToggleOrder::CommandOcclusionSingleToggleOrder(KYBodyModeMarkupOcclusionSingle* m, int i,
                                                                     bool in_front)
    : mode(m), index(i), was_in_front(in_front)
{
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        occlusions_changed_before = progress->inq_occlusions_changed();
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void CommandOcclusionSingleToggleOrder::apply(bool first_in_front)
{
    BodySculpting::BodyModelsPrioritiesSetter* setter = mode ? mode->inq_priorities_setter() : nullptr;
    if (!setter || !mode->inq_is_occlusion_index(index))
        return;
    // The priority goes to the setter's current overlap, so this index must be made current first.
    setter->set_current_intersection_index(index);
    setter->set_current_intersection_priority(first_in_front);
    emit mode->moveToPreview();
    mode->set_text_all_occlusions();
    mode->set_disabled_occlusions();
    mode->preview_occlusion(index, 1);
}

void CommandOcclusionSingleToggleOrder::redo()
{
    // With was_in_front true, redo puts the first part behind and undo puts it in front again.
    apply(!was_in_front);
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        progress->set_occlusions_changed_flag(true);
}

void CommandOcclusionSingleToggleOrder::undo()
{
    apply(was_in_front);
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        progress->set_occlusions_changed_flag(occlusions_changed_before);
}
