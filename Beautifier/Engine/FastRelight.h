// FastRelight: a cheap re-lighting of the face from a light direction. A
// 64 x 64 table, indexed by a surface normal's x and y (a quarter of the
// normal image's channels 1 and 0), holds the light factor in units of 1/128
// with 128 meaning unchanged. The normal image lives at half the render
// resolution (mip level + 1): channel 0 and 1 the normal's x and y (0 to
// 255), channel 2 the relight weight (0 to 255).
//
// set_relighting_params is called before the bands start; apply_relighting
// by every band on its own rows (it only reads the table and the normal
// image). All maps are 8-bit colour maps.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

class FastRelight
{
public:
    enum { table_size = 64 };

    // The gloss formula instead of the normal one. Nothing sets it.
    static bool s_gloss_relight;

    // The table filled with 128 (no change), an empty normal image.
    FastRelight();

    // The mip level of the normal image: level + 1.
    static int inq_relight_image_mip(int level) { return level + 1; }

    // The normal image reshaped to ceil(width / 2^(level+1)) x
    // ceil(height / 2^(level+1)) 8-bit colour pixels (its content is left to
    // the caller to draw). A level outside 0..29 is held at its end (warned).
    ZGeneralPixelMap* inq_fast_relight_x_image(ZIntRect rect, int level);

    // Refills the table for the light direction and strength. NaN inputs
    // give a table of values held in 0..255 like any other.
    void set_relighting_params(double light_x, double light_y, double strength);

    // Relights the band (photograph coordinates, taken relative to
    // dest_area) from src into dst; both cover dest_area from their pixel
    // (0, 0). Pixels whose normal-image weight is at most 4 are copied, 255
    // takes the lit value, others blend; alpha becomes 255. Maps that are not
    // 8-bit colour give a warning and no change; the band is clipped to the
    // maps, and pixels beyond the normal image are copied.
    void apply_relighting(ZGeneralPixelMap* src, ZGeneralPixelMap* dst, ZIntRect& dest_area, ZIntRect& band_area);

    // Entry (row j, column i) of the table.
    int inq_table_entry(int j, int i) const;
    const ZGeneralPixelMap& inq_normal_image() const { return m_normal; }

private:
    ZGeneralPixelMap m_normal;
    ZGeneralPixelMap m_table;
};
