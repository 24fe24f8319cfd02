// ZColorConvertorEngineBase: the colour engine that ZColorConvertor hands its
// work to. An engine decides how profiles convert, and how it treats empty
// pointers and null profiles (a null profile stands for sRGB).
#pragma once

#include <memory>

class ZICC;
class ZGeneralPixelMap;
class ZRGBColour;
class ZVector;

class ZColorConvertorEngineBase
{
public:
    typedef std::shared_ptr<ZICC const> icc_ptr;

    virtual ~ZColorConvertorEngineBase();

    // Whether converting from one profile to the other would change values.
    virtual bool inq_transform_needed(const icc_ptr& from, const icc_ptr& to) = 0;
    // In-place conversions.
    virtual void transform(ZGeneralPixelMap& map, const icc_ptr& from, const icc_ptr& to) = 0;
    virtual void transform(ZRGBColour& colour, const icc_ptr& from, const icc_ptr& to) = 0;
    virtual void transform(ZVector& values, const icc_ptr& from, const icc_ptr& to) = 0;
};
