// ZGeneralPixelOpInvertValues: replaces every sample of an 8-bit or 16-bit
// grey or colour map by its complement (max - value), alpha included.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelOp.h"

class ZGeneralPixelOpInvertValues : public ZGeneralPixelOp
{
public:
    // True for zpf_y8, zpf_y16, zpf_bgra8 and zpf_bgra16.
    bool inq_can_transform(const ZGeneralPixelMap* map) const override;
    // Other formats are left alone.
    void transform(ZGeneralPixelMap* map) override;
};
