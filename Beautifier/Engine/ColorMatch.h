// ColorMatch: a brightness-dependent gain curve computed from the masked
// pixels of a sample area and applied to a second image. The curve has 766
// entries, indexed by the sum of a pixel's three colour channels (0 to 765),
// in units of 1/1024. The face editor stores the curve and its flag with
// the face project.
//
// Bands: apply's band 0 computes the curve when it is not yet calculated and
// publishes the flag after the curve (release); the other bands wait for it
// (acquire) before they read the curve. A band that waits longer than
// s_wait_seconds gives a warning and leaves its pixels unchanged, so that a
// render whose band 0 never comes does not hang.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <atomic>

class ColorMatch
{
public:
    enum { no_curve_entries = 766 };

    static double s_wait_seconds;

    // Not calculated; the curve 1024 (no change) everywhere.
    ColorMatch();
    ColorMatch(const ColorMatch& other);
    ColorMatch& operator=(const ColorMatch& other);

    const int* inq_color_match_data() const { return m_curve; }
    // Copies 766 values (null: nothing) and sets the calculated flag.
    void set_color_match_data(const int* data);
    bool inq_calculated() const { return m_calculated.load(std::memory_order_acquire); }
    // The engine's reset of its per-image values.
    void clear_calculated() { m_calculated.store(false, std::memory_order_release); }

    // src and mask hold the photograph's coordinates from their pixel (0,0);
    // dst covers sample_area from its pixel (0, 0). The curve (computed by
    // band 0 when needed, from the sample area's pixels whose mask exceeds a
    // third of full scale) is applied to dst's pixels of target_area whose
    // mask is not zero. The 16-bit form runs when src is a 16-bit colour
    // map; dst must have src's depth, the mask is one 8- or 16-bit sample.
    // Other maps give a warning and no change; areas are clipped to the maps.
    void apply(ZGeneralPixelMap* src, ZGeneralPixelMap* dst, ZGeneralPixelMap* mask, ZIntRect& target_area,
               ZIntRect& sample_area, int band_index, bool boost);

private:
    void compute_curve(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                       const ZIntRect& sample_area, bool wide, bool boost);
    void apply_curve(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& target_area,
                     const ZIntRect& sample_area, bool wide) const;

    int m_curve[no_curve_entries];
    std::atomic<bool> m_calculated{false};
};
