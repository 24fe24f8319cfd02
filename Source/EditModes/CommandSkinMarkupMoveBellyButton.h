// CommandSkinMarkupMoveBellyButton: the belly-button handle dragged on the
// skin section's left canvas. It keeps the person's belly button before and
// after (each with its set flag); redo and undo place it, prepare the tuck
// and the belly-button replacement again, move the handle and have the
// right canvas re-warped. Marks the project modified; reports nothing;
// never merges.
//
// A placed belly button is set: the retexturer replaces only a set one, and
// the left mode places an unset one at the pelvis on every entry.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyEditCommand.h"

class KYBodyModeEditSkinMarkup;

namespace BodySculpting {
class BodyModel;
}

class CommandSkinMarkupMoveBellyButton : public KYBodyEditCommand
{
public:
    CommandSkinMarkupMoveBellyButton(KYBodyModeEditSkinMarkup* mode, BodySculpting::BodyModel* model,
                                     const HLXVisionLib::VPoint2D& point);

    int id() const override;
    void redo() override;
    void undo() override;

    const HLXVisionLib::VPoint2D& inq_new_point() const { return new_point; }
    const HLXVisionLib::VPoint2D& inq_old_point() const { return old_point; }

private:
    void place(const HLXVisionLib::VPoint2D& point) const;

    KYBodyModeEditSkinMarkup* markup_mode;
    BodySculpting::BodyModel* model;
    HLXVisionLib::VPoint2D new_point;
    HLXVisionLib::VPoint2D old_point;
};
