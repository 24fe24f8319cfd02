// VMipMap: a VImage-style face on the pixel-map pyramid ZMipMap, so that a
// region or quadrilateral of a large photograph is cut out at a given output
// size from the coarsest level that still has enough detail. Levels are
// built on first use.
//
//   VMipMap pyramid(photo);
//   VImage face = pyramid.inq_cut_out_rect(face_box, 256);   // 256 wide
#pragma once

#include "HLXVisionLib/Image/VImage.h"

class ZGeneralPixelMap;
class ZMipMap;

namespace HLXVisionLib {

class VArray;
class VQuad;
class VRect;

class VMipMap
{
public:
    // Wraps a pyramid made elsewhere; owns nothing.
    explicit VMipMap(ZMipMap* pyramid);
    // A pixel map of the source and a pyramid over it, both owned.
    explicit VMipMap(VImage& image);
    explicit VMipMap(VArray& array);
    explicit VMipMap(const ZGeneralPixelMap& map);
    ~VMipMap();
    VMipMap(const VMipMap&) = delete;
    VMipMap& operator=(const VMipMap&) = delete;

    int inq_no_levels() const;
    // The level clamped to the existing ones, built on first use.
    const ZGeneralPixelMap* inq_z_general_pixmap(int level);
    VImage inq_image(int level);
    // Of level 0.
    int inq_width() const;
    int inq_height() const;

    // rect (level-0 coordinates) as an image size columns wide and rect
    // height x size / rect width rows, resampled from the level at which
    // the region's extent first falls below twice the output size (the
    // last level when the pyramid is shorter). A size of 0 or less, or a
    // rect without width, warns and gives an empty image.
    VImage inq_cut_out_rect(const VRect& rect, int size);
    // quad (level-0 coordinates) onto an upright image of w x h, from the
    // level at which either extent first falls below twice the output's.
    VImage inq_cut_out_quad(const VQuad& quad, int w, int h) const;

    // The level inq_cut_out_rect reads for an extent of m pixels.
    int inq_level_for_extent(double m, int size) const;

private:
    bool owning = false;
    ZMipMap* pyramid = nullptr;
    ZGeneralPixelMap* base = nullptr;
};

}  // namespace HLXVisionLib
