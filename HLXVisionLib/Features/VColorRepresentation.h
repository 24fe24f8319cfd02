// VColorRepresentation: a learned two-channel colour feature that best
// separates a foreground from its background. Every pixel is stacked into
// twelve values, its RGB, Lab, HSV and YCrCb channels in that order (8-bit
// OpenCV conversions), and a linear discriminant reduction learned from
// images with foreground masks maps the twelve values to two.
//
//   VColorRepresentation representation;
//   representation.learn_segmentation_maximising_representation(image, mask);  // 1 fore-, 0 background
//   VArray features = representation.convert_rgb_to_representation(image);     // 2 x pixels
//
// Mask values other than 0 and 1 put a pixel in neither class. Until a
// reduction has been learned every conversion to the representation gives
// an empty array. Learning needs pixels of both classes; with one class
// only, or a reduction that cannot be learned, it warns and keeps what it
// had. A mask of other rows or columns than its image warns and is not
// used. Conversions change nothing and may run on several threads at once.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VColourConvert.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VDimRedLDA;
class VImage;
class VRgb;

class VColorRepresentation
{
public:
    // The conversions 30 (RGB), 13 (Lab), 11 (HSV), 7 (YCrCb); nothing
    // learned.
    VColorRepresentation();
    VColorRepresentation(const VColorRepresentation& other);
    VColorRepresentation& operator=(const VColorRepresentation& other);
    ~VColorRepresentation();

    // Appends 30, 13, 11 and 7 to the conversion list.
    void fill_conversion_types();

    // Learns the reduction (a principal-component step of 30 and two
    // output dimensions) from the background (mask 0) and foreground
    // (mask 1) pixels of every image; masks[i] belongs to images[i]. True
    // when a reduction was learned.
    bool learn_segmentation_maximising_representation(const std::vector<VImage>& images,
                                                      const std::vector<VArray>& masks);
    bool learn_segmentation_maximising_representation(const VImage& image, const VArray& mask);

    // Twelve rows, one column per pixel whose mask value is not 0, in
    // row-major order. An image without three layers, or a mask of another
    // size, warns and gives an empty array.
    VArray convert_rgb_to_color_representations(const VImage& image, const VArray& mask) const;
    // The stacked values of the masked pixels reduced: two rows.
    VArray convert_rgb_to_representation(const VImage& image, const VArray& mask) const;
    // Every pixel, row-major.
    VArray convert_rgb_to_representation(const VImage& image) const;
    // One colour, stacked as a one-pixel image through the four
    // conversions, then reduced: a 2 x 1 column.
    VArray convert_rgb_to_representation(const VRgb& colour) const;

    bool inq_learned() const { return reduction != nullptr; }
    const VDimRedLDA* inq_reduction() const { return reduction.get(); }
    const std::vector<VColorConvertType>& inq_conversion_types() const { return conversion_types; }

private:
    std::vector<VColorConvertType> conversion_types;
    std::unique_ptr<VDimRedLDA> reduction;
};

}  // namespace HLXVisionLib
