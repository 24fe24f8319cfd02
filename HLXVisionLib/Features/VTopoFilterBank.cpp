/*
 * Computes a fixed bank of blurs, Laplacians and derivatives for a whole picture at once and
 * answers pixel queries by copying out a column. compute converts the picture to Lab, fills one
 * image plane per filter, then reinterprets the planes as a matrix with one row per filter. The
 * queries depend on the width and height recorded by that same call, so all three are replaced or
 * cleared together.
 */
#include "HLXVisionLib/Features/VTopoFilterBank.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Processing/VLaplacianFilter.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include <cstring>

namespace HLXVisionLib {

VTopoFilterBank::VTopoFilterBank() = default;

VTopoFilterBank::~VTopoFilterBank() = default;

VString VTopoFilterBank::inq_sub_component_name() const
{
    return VString("VTopoFilterBank");
}

VXmlNode VTopoFilterBank::write_config_to_xml(VXmlDoc& doc)
{
    return VXmlNode(doc, "VTopoDenseSift");
}

bool VTopoFilterBank::read_config_from_xml(const VXmlNode&)
{
    return true;
}

bool VTopoFilterBank::compute(const VArray& image)
{
    width = static_cast<int>(image.inq_no_cols());
    height = static_cast<int>(image.inq_no_rows());
    // Emptied before the conversion, so a refused picture cannot leave the responses of an earlier
    // one behind.
    responses = VArray();
    const VArray lab = VColourConvert().convert(image, V_COLOR_CONVERT_RGB2LAB);
    if (lab.inq_no_layers() != 3 || lab.inq_is_empty()) {
        // The conversion has said why.
        width = height = 0;
        return false;
    }
    const unsigned int H = lab.inq_no_rows(), W = lab.inq_no_cols();
    const size_t plane = static_cast<size_t>(H) * W;
    VArray bank(H, W, kFilters);
    // Copies a whole plane of H * W doubles into the given layer, so values must have exactly that
    // size.
    const auto put = [&](int layer, const VArray& values) {
        std::memcpy(bank.inq_data_ptr() + plane * layer, values.inq_data_ptr(), plane * sizeof(double));
    };
    const VGaussianBlur blur;
    VArray channels[3];
    for (int c = 0; c < 3; ++c)
        channels[c] = lab.inq_layer(static_cast<unsigned int>(c));
    const double sigmas[3] = {1.0, 2.0, 4.0};
    VArray lightness[3];
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 3; ++c) {
            const VArray blurred = blur.apply(channels[c], sigmas[s]);
            // Scale s and channel c go to layer 3 * s + c: sigma 2 (s = 1) of the third channel (c
            // = 2) lands in layer 5. The blurred lightness is kept as well, because the Laplacians
            // and derivatives below start from it.
            put(3 * s + c, blurred);
            if (c == 0)
                lightness[s] = blurred;
        }
    for (int s = 0; s < 3; ++s)
        put(9 + s, VLaplacianFilter::apply(lightness[s]));
    // Sigma 8 serves this one Laplacian only, so its blur is neither stored in the bank nor kept.
    put(12, VLaplacianFilter::apply(blur.apply(channels[0], 8.0)));
    for (int s = 0; s < 2; ++s) {
        VArray gx, gy;
        // The index 1 + s skips sigma 1: s = 0 takes sigma 2 into layers 13 and 14, s = 1 takes
        // sigma 4 into layers 15 and 16.
        VPreProcGradient::inq_gradient_x_y(lightness[1 + s], &gx, &gy);
        put(13 + 2 * s, gx);
        put(14 + 2 * s, gy);
    }
    // Layer l of the planes becomes row l; pixel (x, y) column x + y * W.
    responses = bank.inq_reshape(kFilters, static_cast<unsigned int>(plane), 1, 1, 1);
    return true;
}

VArray VTopoFilterBank::inq_descriptor(int x, int y) const
{
    if (responses.inq_is_empty()) {
        VWarn("VTopoFilterBank::inq_descriptor -- must compute descriptor first \n");
        return VArray();
    }
    if (x < 0 || y < 0 || x >= width || y >= height) {
        VWarn("VTopoFilterBank::inq_descriptor -- (x,y) outside image range\n");
        return VArray();
    }
    // With a width of 100, pixel (3, 2) is column 3 + 2 * 100 = 203.
    return responses.inq_col(static_cast<unsigned int>(x + y * width));
}

const VArray& VTopoFilterBank::inq_descriptor_full() const
{
    if (responses.inq_is_empty())
        VWarn("VTopoFilterBank::inq_descriptor_full -- must compute descriptor first \n");
    return responses;
}

}  // namespace HLXVisionLib
