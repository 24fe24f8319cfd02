// VMaskImage: static operations that show a mask on a colour image (cut the
// unmasked part out to a colour, tint or clear channels under the mask,
// blend two images through a mask) and pull mask-related pixel lists.
//
// Images are 8-bit VImages, layer 0 red, 1 green, 2 blue; a mask is a
// one-layer VImage of the image's rows and columns, "masked" meaning a
// non-zero sample. All arithmetic is on samples widened to int, every
// division by 255 truncating. Every operation returns a new image and
// leaves its inputs as they are (set_channel_masked excepted, which works in
// place).
#pragma once

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Image/VRgb.h"

namespace HLXVisionLib {

class VArray;
class VString;

class VMaskImage
{
public:
    // True when image and mask have the same rows and columns and the image
    // has exactly 3 layers; otherwise logs caller + " -- input image and
    // mask are not compatible size\n" and gives false. The operations that
    // use it give an empty image when it fails.
    static bool check_size_valid(const VImage& image, const VImage& mask, const VString& caller);

    // Where the mask is 0: the colour.
    static VImage cut_out(const VImage& image, const VImage& mask, VRgb colour);
    static VImage cut_out(const VImage& image, const VArray& mask, VRgb colour);
    // Where alpha a is not 255: (in * a + (255 - a) * colour) / 255.
    static VImage cut_out_alpha(const VImage& image, const VImage& alpha, VRgb colour);
    // Where the mask is not 0: the channel set to 255.
    static VImage highlight_red(const VImage& image, const VImage& mask);
    static VImage highlight_green(const VImage& image, const VImage& mask);
    static VImage highlight_blue(const VImage& image, const VImage& mask);
    static VImage highlight_red(const VImage& image, const VArray& mask);
    static VImage highlight_green(const VImage& image, const VArray& mask);
    static VImage highlight_blue(const VImage& image, const VArray& mask);
    // Where the mask is not 0: the two other channels set to 0.
    static VImage lowlight_red(const VImage& image, const VImage& mask);
    static VImage lowlight_green(const VImage& image, const VImage& mask);
    static VImage lowlight_blue(const VImage& image, const VImage& mask);
    static VImage lowlight_red(const VImage& image, const VArray& mask);
    static VImage lowlight_green(const VImage& image, const VArray& mask);
    static VImage lowlight_blue(const VImage& image, const VArray& mask);
    // With d = alpha / 2: red and green times (255 - d) / 255, blue
    // (255 d + B (255 - d)) / 255.
    static VImage highlight_blue_alpha(const VImage& image, const VImage& alpha);
    // Where the mask value c is above 1, with d = c / 2:
    // ((255 - d) in + d colour) / 255; with mask 255 that is 127/255 of
    // the colour.
    static VImage mask_overlay(const VImage& image, const VImage& mask, const VRgb& colour);

    // A copy of first where, at mask 0, every layer takes second's.
    static VImage blend_binary(const VImage& mask, const VImage& first, const VImage& second);
    // A copy of first where, at alpha a other than 255, every layer becomes
    // (first a + second (255 - a)) / 255. Both blends warn and give a copy
    // of first when the mask or second is smaller than first (rows, columns,
    // or second's layers).
    static VImage blend_alpha(const VImage& alpha, const VImage& first, const VImage& second);
    // 3 rows x one column per masked pixel, in raster order: its red, green
    // and blue. A mask of another size than the image, or an image of fewer
    // than 3 layers, warns and gives an empty image.
    static VImage inq_rgb_triplets(const VImage& image, const VImage& mask);
    // The raster index (row * columns + column) of the first masked sample;
    // -1 when there is none.
    static int find_first_pixel_index(const VImage& mask);
    // One layer: 1 at pure green pixels (0, 255, 0), else 0; and the
    // complement. An image of fewer than 3 layers warns and gives an empty
    // image.
    static VImage inq_green_mask(const VImage& image);
    static VImage inq_not_green_mask(const VImage& image);
    // In place: the layer of image becomes value wherever the mask is not 0.
    // A null image, a layer out of range or a mask of another size warns and
    // changes nothing.
    static void set_channel_masked(const VImage& mask, VImage* image, int layer, unsigned char value);
};

}  // namespace HLXVisionLib
