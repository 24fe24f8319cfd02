// VColourConvert: colour-space conversion of three-layer arrays and images
// through OpenCV's cvtColor, selected by the library's own conversion
// codes. The input is taken in red, green, blue channel order and the
// output channels become layers 0, 1 and 2 in channel order; arrays hold
// 8-bit values (0 .. 255) and come back as doubles holding 8-bit values.
//
//   VArray lab = VColourConvert().convert(rgb, V_COLOR_CONVERT_RGB2LAB);
//
// Code 30 converts nothing (a copy); 0, 1 and every value outside the
// table exchange the first and third channels (OpenCV's BGR2RGB).
#pragma once

namespace HLXVisionLib {

class VArray;
class VImage;

// The conversion codes; the OpenCV code of each is in inq_cv_format.
enum VColorConvertType : int {
    V_COLOR_CONVERT_BGR2XYZ = 2,
    V_COLOR_CONVERT_RGB2XYZ = 3,
    V_COLOR_CONVERT_XYZ2BGR = 4,
    V_COLOR_CONVERT_XYZ2RGB = 5,
    V_COLOR_CONVERT_BGR2YCRCB = 6,
    V_COLOR_CONVERT_RGB2YCRCB = 7,
    V_COLOR_CONVERT_YCRCB2BGR = 8,
    V_COLOR_CONVERT_YCRCB2RGB = 9,
    V_COLOR_CONVERT_BGR2HSV = 10,
    V_COLOR_CONVERT_RGB2HSV = 11,
    V_COLOR_CONVERT_BGR2LAB = 12,
    V_COLOR_CONVERT_RGB2LAB = 13,
    V_COLOR_CONVERT_BGR2LUV = 14,
    V_COLOR_CONVERT_RGB2LUV = 15,
    V_COLOR_CONVERT_BGR2HLS = 16,
    V_COLOR_CONVERT_RGB2HLS = 17,
    V_COLOR_CONVERT_HSV2BGR = 18,
    V_COLOR_CONVERT_HSV2RGB = 19,
    V_COLOR_CONVERT_LAB2BGR = 20,
    V_COLOR_CONVERT_LAB2RGB = 21,
    V_COLOR_CONVERT_LUV2BGR = 22,
    V_COLOR_CONVERT_LUV2RGB = 23,
    V_COLOR_CONVERT_HLS2BGR = 24,
    V_COLOR_CONVERT_HLS2RGB = 25,
    V_COLOR_CONVERT_BGR2YUV = 26,
    V_COLOR_CONVERT_RGB2YUV = 27,
    V_COLOR_CONVERT_YUV2BGR = 28,
    V_COLOR_CONVERT_YUV2RGB = 29,
    V_COLOR_CONVERT_NONE = 30
};

// The OpenCV code of a conversion: the table's for 2 .. 29, and 4
// (COLOR_BGR2RGB) for every other value, 30 included.
int inq_cv_format(VColorConvertType type);

class VColourConvert
{
public:
    VColourConvert() = default;

    // A three-layer array converted pixel by pixel (each value truncated to
    // 0 .. 255 first); type 30 gives a copy. Another layer count warns
    // "VColourConvert::convert -- input array must have three layers" and
    // gives an empty array.
    VArray convert(const VArray& in, VColorConvertType type) const;
    // The same for an 8-bit three-layer image; another layer count warns
    // "VColourConvert::convert -- input image must have three layers" and
    // gives an empty image.
    VImage convert(const VImage& in, VColorConvertType type) const;
};

}  // namespace HLXVisionLib
