/*
 * Records one answer and everything that follows from it, so that a single undo takes it all back.
 * redo() walks the priorities setter forward from start_index and lists the overlaps it decides;
 * undo() goes through that list and returns to start_index. The setter keeps a current overlap on
 * which its other calls act, so the index has to be set before a priority is given.
 */
#include "Source/Modes/CommandOcclusionSingleChooseSide.h"

#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"

CommandOcclusionSingleChooseSide::CommandOcclusionSingleChooseSide(KYBodyModeMarkupOcclusionSingle* m, bool left)
    : mode(m), left_side(left)
{
    if (mode && mode->inq_priorities_setter())
        start_index = mode->inq_priorities_setter()->inq_current_intersection_index();
    was_in_preview = mode && mode->inq_in_preview();
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        occlusions_changed_before = progress->inq_occlusions_changed();
    if (mode && mode->inq_session())
        mode->inq_session()->set_modified(true);
}

void CommandOcclusionSingleChooseSide::redo()
{
    BodySculpting::BodyModelsPrioritiesSetter* setter = mode ? mode->inq_priorities_setter() : nullptr;
    // start_index stays -1 when there was no setter at construction; an index the stage does not
    // accept ends the call before anything changes.
    if (!setter || !mode->inq_is_occlusion_index(start_index))
        return;
    setter->set_current_intersection_index(start_index);
    setter->set_current_intersection_priority(left_side);
    decided_indices.push_back(start_index);
    bool asking = false;
    // Stops at the first overlap that cannot be settled automatically. If the answer at 2 settles
    // 3 and 4 but not 5, decided_indices becomes 2, 3, 4 and 5 is asked; 5 is not listed, as it is
    // still undecided.
    while (setter->increment_occlusion()) {
        if (setter->resolve_automatically()) {
            decided_indices.push_back(setter->inq_current_intersection_index());
            continue;
        }
        mode->draw_current_interaction(!was_in_preview);
        emit mode->setCurrentOcclusion(setter->inq_current_intersection_index(), false);
        asking = true;
        break;
    }
    // The loop ran out of overlaps without a question left open.
    if (!asking)
        mode->go_to_preview_mode();
    mode->set_text_all_occlusions();
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        progress->set_occlusions_changed_flag(true);
}

void CommandOcclusionSingleChooseSide::undo()
{
    BodySculpting::BodyModelsPrioritiesSetter* setter = mode ? mode->inq_priorities_setter() : nullptr;
    if (!setter || !mode->inq_is_occlusion_index(start_index))
        return;
    for (int index : decided_indices)
        setter->set_current_intersection_index(index);
    // redo() appends to this list, so without the clearing a later redo would list overlaps twice.
    decided_indices.clear();
    // Set after the loop, which leaves the last decided overlap current.
    setter->set_current_intersection_index(start_index);
    emit mode->setCurrentOcclusion(start_index, was_in_preview);
    // The question is asked again on both canvases, also after the redo
    // had reached the preview.
    const bool preview_left = mode->inq_in_preview();
    // The flag was read just above, before this clears it, so the question layout is rebuilt only
    // if the preview was showing.
    mode->set_in_preview(false);
    if (preview_left)
        mode->show_question_layout();
    mode->draw_current_interaction(!was_in_preview);
    mode->set_text_all_occlusions();
    if (KYBodyModeProgress* progress = mode ? mode->inq_mode_progress() : nullptr)
        progress->set_occlusions_changed_flag(occlusions_changed_before);
}
