/*
 * Sharpens an array by subtracting a Gaussian-blurred copy from it, leaving pixels that barely
 * differ from the blur as they were. The static sharpen overloads fill a temporary object and call
 * apply, which checks the input and chooses between sharpening the layers directly and sharpening
 * luma alone. Both routes end in sharpen_layers, where the OpenCV work is done.
 */
#include "HLXVisionLib/Processing/VUnsharpMask.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

VUnsharpMask::VUnsharpMask() = default;

VUnsharpMask::~VUnsharpMask() = default;

VXmlNode VUnsharpMask::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VUnsharpMask");
    node.add_property("blur_sigma", blur_sigma);
    node.add_property("threshold", threshold);
    node.add_property("amount", amount);
    node.add_property("only_y_channel", only_y_channel);
    return node;
}

bool VUnsharpMask::read_config_from_xml(const VXmlNode& node)
{
    // The names must match those write_config_to_xml uses, or a saved setting is not restored.
    node.inq_prop_val("blur_sigma", &blur_sigma);
    node.inq_prop_val("threshold", &threshold);
    node.inq_prop_val("amount", &amount);
    node.inq_prop_val("only_y_channel", &only_y_channel);
    return true;
}

VArray VUnsharpMask::sharpen_layers(const VArray& array) const
{
    cv::Mat image = use_16bit ? array.to_cv_mat_16bit() : array.to_cv_mat_uchar();
    if (image.empty())
        return VArray();
    cv::Mat blurred, difference, sharpened;
    // The empty size makes OpenCV derive the kernel from sigma, so sigma must be positive; apply
    // checks that beforehand.
    cv::GaussianBlur(image, blurred, cv::Size(), blur_sigma, blur_sigma);
    cv::absdiff(image, blurred, difference);
    // Compared per channel. With threshold 5 and amount 1, a value 100 over a blur of 90 becomes 2
    // * 100 - 90 = 110, while over a blur of 97 it stays 100.
    const cv::Mat low_contrast = difference < threshold;
    cv::addWeighted(image, 1.0 + amount, blurred, -amount, 0.0, sharpened);
    image.copyTo(sharpened, low_contrast);
    // Back through floats: the array holds the 8-bit scale either way.
    cv::Mat values;
    // 65535 / 257 = 255, so full scale maps to full scale.
    sharpened.convertTo(values, CV_32F, use_16bit ? 1.0 / 257.0 : 1.0);
    VArray out;
    out.from_cv_mat(values);
    return out;
}

VArray VUnsharpMask::apply(const VArray& input) const
{
    VPrint("Amount = %f\n", amount);
    const unsigned int layers = input.inq_no_layers();
    if (input.inq_is_empty() || (layers != 1 && layers != 3) || input.inq_no_dims() > 3) {
        VWarn("VUnsharpMask::apply -- expects an array of one or three layers\n");
        return VArray();
    }
    // Written as a negation so that a NaN sigma is rejected too.
    if (!(blur_sigma > 0)) {
        VWarn("VUnsharpMask::apply -- the blur sigma must be positive\n");
        return VArray();
    }
    if (!only_y_channel || layers == 1)
        return sharpen_layers(input);
    const VColourConvert convert;
    VArray ycrcb = convert.convert(input, V_COLOR_CONVERT_RGB2YCRCB);
    const VArray luma = sharpen_layers(ycrcb.inq_layer(0));
    // Only layer 0 is replaced; both chroma layers go back as converted.
    if (luma.inq_is_empty() || !ycrcb.set_layer(0, luma))
        return VArray();
    return convert.convert(ycrcb, V_COLOR_CONVERT_YCRCB2RGB);
}

VArray VUnsharpMask::sharpen(const VArray& array, double blur_sigma, double threshold, double amount,
                             bool only_y_channel)
{
    // use_16bit keeps its default of false here, so these calls work in 8 bits.
    VUnsharpMask m;
    m.blur_sigma = blur_sigma;
    m.threshold = threshold;
    m.amount = amount;
    m.only_y_channel = only_y_channel;
    return m.apply(array);
}

VArray VUnsharpMask::sharpen(const VImage& image, double blur_sigma, double threshold, double amount,
                             bool only_y_channel)
{
    return sharpen(VArray(image), blur_sigma, threshold, amount, only_y_channel);
}

}  // namespace HLXVisionLib
