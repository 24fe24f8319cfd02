// CommandChangeMode: an undoable change of the right canvas's mode. Redo
// (run by the push) switches to the new mode and animates the view to the
// one it had when last left; undo switches back and restores the view the
// command was made in. Consecutive changes merge into one undo step that
// returns to the mode and view before the first of them.
#pragma once

#include "HLXVisionLib/Geometry/VRect.h"

#include <QString>
#include <QUndoCommand>

class KYBodyMain;
class KYBodyModeBase;

class CommandChangeMode : public QUndoCommand
{
public:
    static constexpr int s_id = 27;

    // From the current right mode and the handle to switch to.
    CommandChangeMode(KYBodyModeBase* mode, const QString& new_handle);

    void redo() override;
    void undo() override;
    bool mergeWith(const QUndoCommand* other) override;
    int id() const override { return s_id; }

    const QString& inq_old_handle() const { return old_handle; }
    const QString& inq_new_handle() const { return new_handle; }
    const HLXVisionLib::VRect& inq_old_view_rect() const { return old_view_rect; }
    const HLXVisionLib::VRect& inq_new_view_rect() const { return new_view_rect; }

private:
    KYBodyMain* main;
    QString old_handle;
    QString new_handle;
    HLXVisionLib::VRect old_view_rect;
    HLXVisionLib::VRect new_view_rect;
};
