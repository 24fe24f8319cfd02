// ZGeneralPixelOpTo8: an 8-bit copy of a 16-bit grey or colour map (the
// high byte of every sample). It cannot work in place.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelOp.h"

class ZGeneralPixelOpTo8 : public ZGeneralPixelOp
{
public:
    // True for zpf_y8, zpf_y16, zpf_bgra8 and zpf_bgra16.
    static bool s_inq_can_transform(const ZGeneralPixelMap* map);
    bool inq_can_transform(const ZGeneralPixelMap* map) const override;
    // Reports that the reduction cannot be made in place; the map stays.
    void transform(ZGeneralPixelMap* map) override;
    // zpf_y16 gives zpf_y8, zpf_bgra16 gives zpf_bgra8; an 8-bit map gives
    // no map; any other format is reported and gives no map.
    ZGeneralPixelMap* make_transformed(const ZGeneralPixelMap& map) override;
};
