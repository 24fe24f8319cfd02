// SkinRetextureRules: the pixel rules of a retexture stroke of the skin
// section, applied to the stroke's rectangle of the retextured photograph.
//
// Images are BGRA maps of 8 (zpf_bgra8) or 16 bits a sample (zpf_bgra16);
// the brush is the stroke's 8-bit mask over the same rectangle (b = 0..255)
// and S the brush strength (0..1). The colour samples change, alpha stays.
// With F the full scale (255 or 65535):
//   remove blemish: the pixels with b >= 128 are filled from their rim
//     (RemoveBlemishBrush); for S < 1 each colour sample becomes
//     (int)((1 - S) old + S filled); then fine skin detail is added when a
//     detail source is given.
//   restore: where b != 0, w = (int)(b S) replaces b in the brush and the
//     pixel becomes (int)(w / 255 original + (255 - w) / 255 old); a sample
//     equal to the original's stays as it is.
//   dodge: where b != 0, a = 0.2 S b / 255 and the pixel becomes
//     clamp(S 0.2 F b / 255 + (1 - a) old, 0, F), truncated.
//   burn: where b != 0, the pixel becomes (int)(old (1 - S 0.08 b / 255)).
// Maps of other formats or sizes are left as they are (false).
#pragma once

class ZGeneralPixelMap;

namespace BodySculpting {
class SkinFineDetail;
}

class SkinRetextureRules
{
public:
    // 0.2 for dodge, 0.08 for burn.
    static double inq_dodge_burn_opacity(bool dodge) { return dodge ? 0.2 : 0.08; }

    static bool remove_blemish(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength,
                               const BodySculpting::SkinFineDetail* detail);
    static bool restore(ZGeneralPixelMap* image, const ZGeneralPixelMap& original, ZGeneralPixelMap* brush,
                        double strength);
    static bool dodge(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength);
    static bool burn(ZGeneralPixelMap* image, const ZGeneralPixelMap& brush, double strength);

private:
    static bool fits(const ZGeneralPixelMap* image, const ZGeneralPixelMap& brush);
};
