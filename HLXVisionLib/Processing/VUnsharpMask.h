// VUnsharpMask: a pipeline component that sharpens an array or image by
// unsharp masking with a threshold, through OpenCV: blurred = Gaussian blur
// of the picture (sigma blur_sigma), sharpened = (1 + amount) picture -
// amount blurred, and where |picture - blurred| is below the threshold the
// picture's own value is kept. The work runs on 8-bit OpenCV images (or
// 16-bit ones with the 16-bit flag, whose values are the array's times
// 257), with OpenCV's saturation and rounding; values of the array are
// truncated to those types first. With only_y_channel a three-layer array
// is sharpened on its luma alone (YCrCb layer 0) and converted back.
//
// Configuration element "VUnsharpMask" with "blur_sigma", "threshold",
// "amount" and "only_y_channel".
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

namespace HLXVisionLib {

class VImage;

class VUnsharpMask : public VPipelineComponentBase
{
public:
    VUnsharpMask();
    ~VUnsharpMask() override;

    VString inq_component_name() const override { return VString("VUnsharpMask"); }
    VString inq_sub_component_name() const override { return VString("VUnsharpMask"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Takes each property that is present.
    bool read_config_from_xml(const VXmlNode& node) override;

    // The sharpened array (one or three layers); prints "Amount = %f\n".
    // Another layer count, or an empty array, warns and gives an empty
    // array.
    VArray apply(const VArray& input) const;

    static VArray sharpen(const VImage& image, double blur_sigma, double threshold, double amount,
                          bool only_y_channel);
    static VArray sharpen(const VArray& array, double blur_sigma, double threshold, double amount,
                          bool only_y_channel);

    double blur_sigma = 1.0;
    double threshold = 5.0;
    double amount = 1.0;
    bool only_y_channel = false;
    bool use_16bit = false;

private:
    // The sharpening of one- or three-layer array.
    VArray sharpen_layers(const VArray& array) const;
};

}  // namespace HLXVisionLib
