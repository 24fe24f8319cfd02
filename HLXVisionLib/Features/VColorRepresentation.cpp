/*
 * Turns the selected pixels of an RGB image into feature columns, stacking the channels of several
 * colour conversions, and projects them to two dimensions with a reduction learned from masked
 * images. Learning stacks every pixel, splits the columns into background and foreground by mask
 * and trains a VDimRedLDA on them. Later conversions send their pixels through the same stacking,
 * so the order of conversion_types must be the same at training and at use. Until a learning call
 * succeeds, convert_rgb_to_representation returns empty arrays.
 */
#include "HLXVisionLib/Features/VColorRepresentation.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Models/VDimRedLDA.h"

#include <utility>

namespace HLXVisionLib {

namespace {

constexpr unsigned int s_no_dim_pca = 30;
constexpr int s_output_dimensions = 2;

bool mask_matches(const VImage& image, const VArray& mask)
{
    // A single layer is required because masks are read and reshaped as one plane with one value
    // per pixel.
    return mask.inq_no_rows() == image.inq_no_rows() && mask.inq_no_cols() == image.inq_no_cols() &&
           mask.inq_no_layers() == 1 && !mask.inq_is_empty();
}

}  // namespace

VColorRepresentation::VColorRepresentation()
{
    fill_conversion_types();
}

// The reduction is held by a unique pointer, so a copy gets its own duplicate; an object without
// one yields a copy without one.
VColorRepresentation::VColorRepresentation(const VColorRepresentation& other)
    : conversion_types(other.conversion_types),
      reduction(other.reduction ? std::make_unique<VDimRedLDA>(*other.reduction) : nullptr)
{
}

VColorRepresentation& VColorRepresentation::operator=(const VColorRepresentation& other)
{
    if (this != &other) {
        conversion_types = other.conversion_types;
        reduction = other.reduction ? std::make_unique<VDimRedLDA>(*other.reduction) : nullptr;
    }
    return *this;
}

VColorRepresentation::~VColorRepresentation() = default;

void VColorRepresentation::fill_conversion_types()
{
    // The order fixes the feature rows: 0 to 2 hold the unconverted channels, 3 to 5 Lab, 6 to 8
    // HSV and 9 to 11 YCrCb. A trained reduction depends on it.
    for (VColorConvertType t :
         {V_COLOR_CONVERT_NONE, V_COLOR_CONVERT_RGB2LAB, V_COLOR_CONVERT_RGB2HSV, V_COLOR_CONVERT_RGB2YCRCB})
        conversion_types.push_back(t);
}

VArray VColorRepresentation::convert_rgb_to_color_representations(const VImage& image, const VArray& mask) const
{
    if (image.inq_is_empty() || image.inq_no_dims() != 3 || image.inq_no_layers() != 3) {
        VWarn("VColorRepresentation::convert_rgb_to_color_representations -- the image must have three layers\n");
        return VArray();
    }
    if (!mask_matches(image, mask)) {
        VWarn("VColorRepresentation::convert_rgb_to_color_representations -- the mask must have the image's rows "
              "and columns\n");
        return VArray();
    }
    const size_t P = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    std::vector<size_t> pixels;
    const double* m = mask.inq_data_ptr();
    // The positions are gathered once, so column k means the same pixel in every conversion. Any
    // value other than 0 selects a pixel.
    for (size_t h = 0; h < P; ++h)
        if (m[h] != 0.0)
            pixels.push_back(h);
    const unsigned int n = static_cast<unsigned int>(pixels.size());
    const unsigned int rows = 3 * static_cast<unsigned int>(conversion_types.size());
    if (n == 0)
        return VArray(rows, 0);
    VArray out(rows, n);
    const VColourConvert convert;
    for (size_t t = 0; t < conversion_types.size(); ++t) {
        const VImage converted = convert.convert(image, conversion_types[t]);
        // The copy below reads three full planes of P bytes, so a conversion of any other size
        // ends the call with an empty array.
        if (converted.inq_no_elements() != 3 * P)
            return VArray();
        const unsigned char* src = converted.inq_data_ptr();
        for (unsigned int l = 0; l < 3; ++l) {
            // Conversion t and layer l fill row 3 * t + l: with n = 100, t = 2 and l = 1 write row
            // 7, starting at element 700.
            double* dst = out.inq_data_ptr() + (3 * t + l) * static_cast<size_t>(n);
            const unsigned char* plane = src + P * l;
            for (unsigned int k = 0; k < n; ++k)
                dst[k] = plane[pixels[k]];
        }
    }
    return out;
}

bool VColorRepresentation::learn_segmentation_maximising_representation(const std::vector<VImage>& images,
                                                                          const std::vector<VArray>& masks)
{
    if (images.size() != masks.size()) {
        VWarn("VColorRepresentation::learn_segmentation_maximising_representation -- there must be one mask per "
              "image\n");
        return false;
    }
    VArray background, foreground;
    for (size_t i = 0; i < images.size(); ++i) {
        const VImage& image = images[i];
        const VArray& mask = masks[i];
        // A mask of ones keeps every pixel, so column h is pixel h and the flattened masks below
        // can pick columns directly.
        const VArray all =
            convert_rgb_to_color_representations(image, VArray::ones_array(image.inq_no_rows(), image.inq_no_cols(), 1));
        if (all.inq_is_empty() || !mask_matches(image, mask)) {
            // The conversion reports an unsuitable image itself, so only a mismatched mask is
            // warned about here.
            if (!all.inq_is_empty())
                VWarn("VColorRepresentation::learn_segmentation_maximising_representation -- mask %d does not have "
                      "its image's rows and columns; it is left out\n",
                      static_cast<int>(i));
            continue;
        }
        // Only exact values count: a pixel marked 0.5 or 255 joins neither class, so a 0/255 mask
        // supplies no foreground.
        VArray back = mask == 0.0, fore = mask == 1.0;
        back.reshape_to_row_vector();
        fore.reshape_to_row_vector();
        if (back.inq_sum_all() > 0)
            background.concat_right(all.inq_cols(back));
        if (fore.inq_sum_all() > 0)
            foreground.concat_right(all.inq_cols(fore));
    }
    const unsigned int nb = background.inq_no_cols(), nf = foreground.inq_no_cols();
    if (background.inq_is_empty() || foreground.inq_is_empty()) {
        VWarn("VColorRepresentation::learn_segmentation_maximising_representation -- the masks must hold both "
              "foreground and background pixels; nothing learned\n");
        return false;
    }
    VArray labels(1, nb + nf);
    // Labels follow the column order of data, background first: 3 background and 2 foreground
    // columns give 0 0 0 1 1.
    for (unsigned int j = nb; j < nb + nf; ++j)
        labels.inq_data_ptr()[j] = 1.0;
    VArray data = background;
    data.concat_right(foreground);
    // Every column needs its label, so learning stops if the joined data has another width.
    if (data.inq_no_cols() != labels.inq_no_cols())
        return false;
    // Training works on a local object that replaces reduction only once it has a projection, so a
    // failed attempt keeps what was learned before.
    auto lda = std::make_unique<VDimRedLDA>(s_no_dim_pca);
    lda->set_output_dimensions(s_output_dimensions);
    lda->train(data, labels);
    if (lda->inq_projection().inq_is_empty()) {
        VWarn("VColorRepresentation::learn_segmentation_maximising_representation -- the reduction could not be "
              "learned; the representation is unchanged\n");
        return false;
    }
    reduction = std::move(lda);
    return true;
}

bool VColorRepresentation::learn_segmentation_maximising_representation(const VImage& image, const VArray& mask)
{
    return learn_segmentation_maximising_representation(std::vector<VImage>{image}, std::vector<VArray>{mask});
}

VArray VColorRepresentation::convert_rgb_to_representation(const VImage& image, const VArray& mask) const
{
    if (!reduction)
        return VArray();
    const VArray stacked = convert_rgb_to_color_representations(image, mask);
    // Also covers a mask that selects nothing, where the stacked array has rows but no columns.
    if (stacked.inq_is_empty())
        return VArray();
    return reduction->reduce_dim(stacked);
}

VArray VColorRepresentation::convert_rgb_to_representation(const VImage& image) const
{
    if (!reduction)
        return VArray();
    return convert_rgb_to_representation(image, VArray::ones_array(image.inq_no_rows(), image.inq_no_cols(), 1));
}

VArray VColorRepresentation::convert_rgb_to_representation(const VRgb& colour) const
{
    if (!reduction)
        return VArray();
    // One pixel makes each plane a single byte, so the three channels sit at offsets 0, 1 and 2,
    // and the colour passes through the same conversions as an image.
    VImage pixel(1, 1, 3);
    pixel.inq_data_ptr()[0] = colour.inq_r();
    pixel.inq_data_ptr()[1] = colour.inq_g();
    pixel.inq_data_ptr()[2] = colour.inq_b();
    return convert_rgb_to_representation(pixel);
}

}  // namespace HLXVisionLib
