// DepthOfFieldInternalTyped<unsigned char> and <unsigned short>: the kernels
// of the depth-of-field operation (see DepthOfFieldInternal for the rules).
// The 8-bit class takes zpf_bgra8 (channel count 3) or zpf_y8 (1) images
// with zpf_y8 blur maps, D = 255 and q = 4; the 16-bit class zpf_bgra16 or
// zpf_y16 with zpf_y16 blur maps, D = 65535 and q = 1024.
//
// apply, as simple_apply calls it: inputs {image level k, blur map level k,
// previous result at level k + 1, blur map level k + 1} (the last two read
// only in later passes), rects[0] the rectangle R, outputs[0] the result at
// level k, pixel (x, y) of R written at (offset.x + x - R.x0,
// offset.y + y - R.y0). R is clipped to the image and to what the output
// holds; maps of the wrong format get a warning and nothing is written. A
// previous result that is the output itself is read from a copy.
#pragma once

#include "ImagingCore/DepthOfFieldInternal.h"

template <class T>
class DepthOfFieldInternalTyped : public DepthOfFieldInternal
{
public:
    explicit DepthOfFieldInternalTyped(int channel_count);

    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override;

    static constexpr int s_sample_scale = sizeof(T) == 1 ? 255 : 65535;
    static constexpr int s_depth_step = sizeof(T) == 1 ? 4 : 1024;
};

extern template class DepthOfFieldInternalTyped<unsigned char>;
extern template class DepthOfFieldInternalTyped<unsigned short>;
