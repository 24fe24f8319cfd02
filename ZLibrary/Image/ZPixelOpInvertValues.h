// ZPixelOpInvertValues: every byte of an older 8-bit map becomes its
// complement (255 - value), alpha included.
#pragma once

#include "ZLibrary/Image/ZPixelOp.h"

class ZPixelOpInvertValues : public ZPixelOp
{
public:
    // Always true.
    bool inq_can_transform(const ZPixelMap* map) const override;
    void transform(ZPixelMap* map) override;
};
