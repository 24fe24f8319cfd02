// Conversions of one array into another that the array classes share.
#pragma once

namespace HLXVisionLib {

class VArray;
class VArrayBase;

class VArrayUnaryFunctions
{
public:
    // The grey of a three-layer byte array: (a R + b G + c B) >> 8 per pixel
    // with (76, 150, 29) when weights is set, (77, 154, 25) otherwise (so
    // white gives 254 with weights, 255 without). A one-layer source is
    // copied; any other source warns and leaves dst as it was.
    static void rgb_to_gray_char(const VArrayBase& src, VArrayBase* dst, bool weights);
    // The grey of a three-layer double array: floor((wR R + wG G) + wB B)
    // per pixel with (0.2989, 0.587, 0.114) when standard is set, (0.3,
    // 0.6, 0.1) otherwise. A one-layer source is copied; any other source
    // warns and leaves result as it was.
    static void rgb_to_gray(const VArray& source, VArray* result, bool standard);
};

}  // namespace HLXVisionLib
