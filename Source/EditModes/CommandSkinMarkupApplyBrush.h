// CommandSkinMarkupApplyBrush: one skin-selection stroke ("add skin",
// "remove skin" on the left canvas, "smooth skin" on the right) written
// into the current person's brushed skin layer. It keeps the stroke's
// rectangle, the tool, the brushed values there before the stroke and the
// stroke's brush image; redo writes the stroke through the brush
// controller's stroke rules, undo puts the old values back. Marks the
// project modified and reports "SkinMarkupApplyBrush"; never merges, so
// every stroke is one undo step.
//
// The command acts for the skin markup mode; its edit-command base is the
// skin edit mode that owns that left mode (its section state is the one
// the left mode shows).
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class KYBodyModeEditSkinMarkup;
class ZGeneralPixelMap;

namespace BodySculpting {
class BodyModel;
}

class CommandSkinMarkupApplyBrush : public KYBodyEditCommand
{
public:
    CommandSkinMarkupApplyBrush(KYBodyModeEditSkinMarkup* mode, BodySculpting::BodyModel* model);
    ~CommandSkinMarkupApplyBrush() override;

    int id() const override;
    void redo() override;
    void undo() override;

    const ZIntRect& inq_roi() const { return roi; }
    int inq_tool() const { return tool; }
    const ZGeneralPixelMap* inq_old_values() const { return old_values.get(); }
    const ZGeneralPixelMap* inq_brush() const { return brush.get(); }

private:
    void update_display() const;

    KYBodyModeEditSkinMarkup* markup_mode;
    BodySculpting::BodyModel* model;
    ZIntRect roi;
    int tool = 0;
    std::unique_ptr<ZGeneralPixelMap> old_values;
    std::unique_ptr<ZGeneralPixelMap> brush;
};
