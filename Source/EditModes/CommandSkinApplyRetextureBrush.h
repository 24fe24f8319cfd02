// CommandSkinApplyRetextureBrush: one retouching stroke of the skin
// section's right canvas ("remove blemish", "restore", "dodge", "burn").
// Construction records the stroke's rectangle, tool and strength, the
// brushed skin values and the retexturer's brushed pixels there, computes
// the new pixels by the tool's rule (SkinRetextureRules) and, where the
// stroke meets the belly, does the same for the blurred belly of the tummy
// tuck. Redo writes the stroke into the skin layer (the controller's stroke
// rules) and the new pixels into the retexturer; undo writes the old ones
// back, and the smoothed layer the redo changed as it was. Marks the
// project modified and reports "SkinMarkupRetextureBrush";
// never merges.
//
// Restore moves the pixels towards the original by w = (int)(b S), and w
// also replaces b in the kept brush, so the skin layer's rule for it sees
// w.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class KYBodyModeEditSkin;
class ZGeneralPixelMap;

namespace BodySculpting {
class BodyModel;
}

class CommandSkinApplyRetextureBrush : public KYBodyEditCommand
{
public:
    CommandSkinApplyRetextureBrush(KYBodyModeEditSkin* mode, BodySculpting::BodyModel* model);
    ~CommandSkinApplyRetextureBrush() override;

    int id() const override;
    void redo() override;
    void undo() override;

    // 0.2 for dodge, 0.08 for burn.
    static double inq_dodge_burn_opacity(bool dodge);

    const ZIntRect& inq_roi() const { return roi; }
    const ZIntRect& inq_belly_rect() const { return belly_rect; }
    int inq_tool() const { return tool; }
    double inq_strength() const { return strength; }
    const ZGeneralPixelMap* inq_brush() const { return brush.get(); }
    const ZGeneralPixelMap* inq_old_retexture() const { return old_retexture.get(); }
    const ZGeneralPixelMap* inq_new_retexture() const { return new_retexture.get(); }

private:
    // The tool's rule on image; brush is the stroke over the same area.
    void apply_rule(ZGeneralPixelMap* image, ZGeneralPixelMap* brush_part, const ZIntRect& image_rect) const;
    void apply(bool forward);

    KYBodyModeEditSkin* skin_mode;
    BodySculpting::BodyModel* model;
    ZIntRect roi;
    int tool = 0;
    double strength = 0.0;
    std::unique_ptr<ZGeneralPixelMap> old_values;
    std::unique_ptr<ZGeneralPixelMap> brush;
    std::unique_ptr<ZGeneralPixelMap> old_retexture;
    std::unique_ptr<ZGeneralPixelMap> new_retexture;
    // The smoothed layer over the part the new retexture makes the
    // retexturer smooth again, kept as each redo found it: undo puts it
    // back, since smoothing the old pixels again need not give the layer
    // that was there (the first smoothing is made at half size).
    ZIntRect smoothed_rect;
    std::unique_ptr<ZGeneralPixelMap> old_smoothed;
    // The belly part: torso-relative rectangle and the blurred belly there.
    ZIntRect belly_rect;
    std::unique_ptr<ZGeneralPixelMap> old_blurred_belly;
    std::unique_ptr<ZGeneralPixelMap> new_blurred_belly;
};
