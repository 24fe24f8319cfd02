// BlurImageWithDOF: the background's depth-of-field blur. A horizontal band
// around a focus row stays sharp and the blur grows with the distance from
// it: a blur map is filled row by row and the depth-of-field operation
// (DepthOfFieldInternal) runs over the whole picture.
//
// apply(dest, src, rect): dest and src have one size and one format
// (zpf_bgra8 or zpf_bgra16; another format gives the internal-error warning
// "Invalid pixel format"), else nothing is done. With rect of positive
// height the fields, given in rect's units, are scaled to the map: k = H /
// (rect.y1 - rect.y0), strength k, focus row (focus_row - rect.y0) k, focus
// range k. Row j (row 0 at the bottom) of the blur map holds D (255 or
// 65535), unless focus_range >= 1 and |j - focus_row| < focus_range, where
// it holds ceil(|j - focus_row| D / focus_range - 0.5). src is blurred into
// dest with that map at the (scaled) strength; a strength of 0.5 or less
// copies src.
#pragma once

class ZGeneralPixelMap;
class ZRect;

class BlurImageWithDOF
{
public:
    BlurImageWithDOF(double strength, double focus_row, double focus_range);

    void apply(ZGeneralPixelMap& dest, const ZGeneralPixelMap& src, const ZRect& rect) const;

    // Fills a zpf_y8 or zpf_y16 map by the row rule above.
    static void s_fill_blur_map(ZGeneralPixelMap* blur_map, double focus_row, double focus_range);

    double inq_strength() const { return strength; }
    double inq_focus_row() const { return focus_row; }
    double inq_focus_range() const { return focus_range; }

private:
    double strength;
    double focus_row;
    double focus_range;
};
