// SkinSectionSnapshot: what the skin section holds for one person while it
// is switched on, so that switching it off and on again brings it back: the
// smooth-skin weight, the tummy-tuck opacity and the belly-button choice,
// the brushed part of the skin map's brushed layer, the changed part of the
// retexturer's brushed image (without the tuck) and the blurred belly.
// Empty rectangles copy nothing.
//
// take() reads the current person of the mode, neutralise() switches every
// edit of it off (the three values 0, brushed skin 64, the brushed image
// back to the original, the belly blur reset) and restore() writes a
// snapshot back. GUI thread.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class KYBodyModeEditSkin;
class ZGeneralPixelMap;

class SkinSectionSnapshot
{
public:
    SkinSectionSnapshot();
    ~SkinSectionSnapshot();
    SkinSectionSnapshot(const SkinSectionSnapshot&) = delete;
    SkinSectionSnapshot& operator=(const SkinSectionSnapshot&) = delete;

    void take(KYBodyModeEditSkin* mode);
    void restore(KYBodyModeEditSkin* mode) const;
    // Every edit of the section off; the snapshot's rectangles say where
    // the brushes were.
    void neutralise(KYBodyModeEditSkin* mode) const;

    double smooth_weight = 0.0;
    double tuck_belly_opacity = 0.0;
    int belly_button_choice = 0;
    ZIntRect skin_rect;
    std::unique_ptr<ZGeneralPixelMap> skin_values;
    ZIntRect retexture_rect;
    std::unique_ptr<ZGeneralPixelMap> retexture_pixels;
    ZIntRect belly_rect;
    std::unique_ptr<ZGeneralPixelMap> blurred_belly;
};
