// CrossSmartBlurInternalTyped<Sample, Acc>: the cross smart blur for one
// sample width: <unsigned char, unsigned int> for 8-bit maps (T =
// trunc((255 t)^2 + 1)), <unsigned short, unsigned long long> for 16-bit
// maps (T = trunc((65535 t + 255)^2)). T is kept to at least 1 and to the
// accumulator's range (a threshold that is not a number gives 1).
#pragma once

#include "ImagingCore/CrossSmartBlurInternal.h"

template <typename Sample, typename Acc>
class CrossSmartBlurInternalTyped : public CrossSmartBlurInternal
{
public:
    CrossSmartBlurInternalTyped(int guide_channels, int source_channels);

    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override;
    void set_range_threshold(double threshold) override;

    // The range threshold T, stored directly.
    void set_range_threshold_value(Acc value) { range_threshold = value < 1 ? Acc(1) : value; }
    Acc inq_range_threshold() const { return range_threshold; }

    // Whether a map can be read by this class as guide or source.
    static bool accepts(const ZGeneralPixelMap* map);

private:
    Acc range_threshold = 1;
};

extern template class CrossSmartBlurInternalTyped<unsigned char, unsigned int>;
extern template class CrossSmartBlurInternalTyped<unsigned short, unsigned long long>;
