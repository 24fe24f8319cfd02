// CommandOcclusionSingleChooseSide: the user's answer to the overlap
// stage's current question (which of the two pictures is right). Redo, run
// by the push, decides the overlap asked about, then settles the following
// overlaps that the answers imply until one needs the user again (drawn
// as the next question) or none is left (the preview). Undo reopens every
// overlap redo decided and asks the first question again, on both
// canvases. Identifier 9; never merges. GUI thread only.
#pragma once

#include <QUndoCommand>

#include <vector>

class KYBodyModeMarkupOcclusionSingle;

class CommandOcclusionSingleChooseSide : public QUndoCommand
{
public:
    static constexpr int s_id = 9;

    // left_side: the left picture was chosen (the first part in front of
    // the second). Records the stage's current overlap, preview and
    // overlaps-changed flag, and marks the session modified.
    CommandOcclusionSingleChooseSide(KYBodyModeMarkupOcclusionSingle* mode, bool left_side);

    void redo() override;
    void undo() override;
    int id() const override { return s_id; }

    KYBodyModeMarkupOcclusionSingle* mode;
    bool left_side;
    int start_index = -1;
    bool was_in_preview = false;
    bool occlusions_changed_before = false;
    // The overlaps redo decided, in order.
    std::vector<int> decided_indices;
};
