// CommandOcclusionSingleToggleOrder: a row of the overlap stage's preview
// clicked: the overlap's order swapped (redo) or put back (undo), the list
// brought up to date and the overlap shown on the right canvas.
// Identifier 42; never merges. GUI thread only.
#pragma once

#include <QUndoCommand>

class KYBodyModeMarkupOcclusionSingle;

class CommandOcclusionSingleToggleOrder : public QUndoCommand
{
public:
    static constexpr int s_id = 42;

    // was_in_front: the overlap's first part stood in front when the row
    // was clicked. Records the overlaps-changed flag and marks the session
    // modified.
    CommandOcclusionSingleToggleOrder(KYBodyModeMarkupOcclusionSingle* mode, int index, bool was_in_front);

    void redo() override;
    void undo() override;
    int id() const override { return s_id; }

    KYBodyModeMarkupOcclusionSingle* mode;
    int index;
    bool was_in_front;
    bool occlusions_changed_before = false;

private:
    // The overlap decided (first part in front or not) and the preview
    // brought up to date.
    void apply(bool first_in_front);
};
