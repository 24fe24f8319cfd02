// ZColorConvertorEngineLCMS: a colour engine over LittleCMS for
// ZColorConvertor (through ZICCColorConvert, perceptual intent, no flags).
// Nothing installs it; a caller that wants real conversions does
//   ZColorConvertor::set_engine(std::make_unique<ZColorConvertorEngineLCMS>());
//
// Empty pointers and null profiles both count as sRGB. Maps convert in
// zpf_bgra8 and zpf_bgra16 (alpha untouched); other formats, grey included,
// stay as they are. Vectors hold red, green, blue triples of 0..1 values; a
// vector whose size is not a multiple of three is left alone. A profile
// LittleCMS cannot read leaves the target unchanged.
#pragma once

#include "ZLibrary/Image/ZColorConvertorEngineBase.h"

class ZColorConvertorEngineLCMS : public ZColorConvertorEngineBase
{
public:
    bool inq_transform_needed(const icc_ptr& from, const icc_ptr& to) override;
    void transform(ZGeneralPixelMap& map, const icc_ptr& from, const icc_ptr& to) override;
    void transform(ZRGBColour& colour, const icc_ptr& from, const icc_ptr& to) override;
    void transform(ZVector& values, const icc_ptr& from, const icc_ptr& to) override;
};
