// CommandSkinRevertSkinBrushes: removes every skin brush edit of the
// current person: the brushed skin layer back to 64 over its brushed
// rectangle, the retexturer's brushed image back to the original over its
// changed rectangle and the belly blur reset. Undo puts back what was
// there, the smoothed layer over that part included. It reports nothing; it marks the project modified when there was
// something to revert, so closing without saving asks before the reverted
// edits would be lost from the file. Never merges.
#pragma once

#include "Source/EditModes/KYBodyEditCommand.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class KYBodyModeEditSkin;
class ZGeneralPixelMap;

class CommandSkinRevertSkinBrushes : public KYBodyEditCommand
{
public:
    explicit CommandSkinRevertSkinBrushes(KYBodyModeEditSkin* mode);
    ~CommandSkinRevertSkinBrushes() override;

    int id() const override;
    void redo() override;
    void undo() override;

    const ZIntRect& inq_skin_rect() const { return skin_rect; }
    const ZIntRect& inq_retexture_rect() const { return retexture_rect; }
    // Something was brushed when the command was made.
    bool inq_anything_to_revert() const { return skin_values || retexture_pixels; }

private:
    void update_tuck_belly_if_set() const;
    void finish() const;

    KYBodyModeEditSkin* skin_mode;
    ZIntRect skin_rect;
    std::unique_ptr<ZGeneralPixelMap> skin_values;
    ZIntRect retexture_rect;
    std::unique_ptr<ZGeneralPixelMap> retexture_pixels;
    ZIntRect belly_rect;
    std::unique_ptr<ZGeneralPixelMap> blurred_belly;
    // The smoothed layer over the part the revert makes the retexturer
    // smooth again, as the revert found it: undo puts it back, since
    // smoothing the old pixels again need not give the layer that was
    // there (the first smoothing is made at half size).
    ZIntRect smoothed_rect;
    std::unique_ptr<ZGeneralPixelMap> old_smoothed;
};
