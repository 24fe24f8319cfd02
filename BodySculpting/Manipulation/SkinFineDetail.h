// SkinFineDetail: a tile of real skin texture added back onto smoothed skin.
//
// The tile is the high frequencies of the skin photograph "skin_patch_85.png"
// (85 pixels a centimetre) resized to the person's scale: the picture minus
// its smart blur of radius size x cm_to_pixels, as signed values in three
// layers (red, green, blue), without its last two rows and columns. A
// missing or unreadable picture, or a scale that is not a positive number,
// warns once and leaves the tile empty; every add then does nothing.
//
// add_skin_detail adds the tile, repeated from the map's origin, to the
// blue, green and red samples of 8-bit (zpf_bgra8) and 16-bit (zpf_bgra16)
// BGRA maps, scaled by the brightness v = (b + g + r) / 600, clamped to
// 0.1 .. 1 in 8 bits and to 2.56 .. 256 in 16 bits; results are clamped to
// the sample range and truncated, alpha is kept. Positions left of or above
// the origin take the non-negative remainder, so a patch at any offset gets
// the texture the whole map would get there. Nothing is added unless the
// tile is more than 4 pixels wide and high. Other formats are left alone.
//
// The tile is read-only after construction; the adds write disjoint rows on
// OpenMP threads.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class ZGeneralPixelMap;

namespace BodySculpting {

class SkinFineDetail
{
public:
    static constexpr const char* s_patch_file_name = "skin_patch_85.png";
    static constexpr double s_patch_pixels_per_cm = 85.0;

    // The tile from the application folder's patch.
    SkinFineDetail(double cm_to_pixels, int size);
    // The tile from folder's patch.
    SkinFineDetail(double cm_to_pixels, int size, const HLXVisionLib::VString& folder);
    ~SkinFineDetail();
    SkinFineDetail(const SkinFineDetail&) = delete;
    SkinFineDetail& operator=(const SkinFineDetail&) = delete;

    void add_skin_detail(ZGeneralPixelMap* pixels) const;
    // Over rect clipped to the map.
    void add_skin_detail(ZGeneralPixelMap* pixels, const ZIntRect& rect) const;
    // pixels is a patch whose first pixel lies at offset in the image; the
    // texture goes where the mask (zpf_y8, the patch's size) holds 255.
    void add_skin_detail(ZGeneralPixelMap* pixels, ZGeneralPixelMap* mask, const ZIntVector2& offset) const;

    // The tile (empty when there is none).
    const HLXVisionLib::VArray& inq_detail_tile() const { return *detail_tile; }
    // Whether the adds do anything.
    bool inq_has_detail() const;

    double inq_cm_to_pixels() const { return cm_to_pixels; }
    int inq_size() const { return size; }

private:
    void build_tile(const HLXVisionLib::VString& path);
    void add(ZGeneralPixelMap* pixels, const ZIntRect& rect, const ZGeneralPixelMap* mask,
             const ZIntVector2& offset) const;

    double cm_to_pixels;
    int size;
    std::unique_ptr<HLXVisionLib::VArray> detail_tile;
};

}  // namespace BodySculpting
