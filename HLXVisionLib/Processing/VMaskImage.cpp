/*
 * Combines images pixel by pixel under a mask or alpha image: painting a colour in or out, raising
 * or clearing layers, blending two images, and extracting pixels or masks. Samples are laid out in
 * planes, layer after layer, and where the data is walked directly the mask is read from its first
 * plane. Most colour operations hand a small rule to per_pixel, which checks sizes and applies it
 * to a copy; the two-image blends go through blend in the same way. Inputs that do not fit give a
 * warning and then an empty image, except in the blends, which return the first image.
 * set_channel_masked is the one operation that writes into its caller's image.
 */
#include "HLXVisionLib/Processing/VMaskImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <cstddef>

namespace HLXVisionLib {

namespace {

// Compares rows and columns and leaves layers aside, so each caller tests the layer counts it
// needs.
bool same_plane(const VImage& a, const VImage& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols();
}

// A copy of the three-layer image with rule(m, pixel) applied at every pixel,
// m the mask sample and pixel[k] the result's sample of layer k; an empty
// image when the sizes do not fit.
template <typename Rule>
VImage per_pixel(const VImage& image, const VImage& mask, const char* caller, Rule rule)
{
    if (!VMaskImage::check_size_valid(image, mask, VString(caller)))
        return VImage();
    // The rule works on this copy, so what it reads through pixel is still the input's sample
    // until it overwrites it.
    VImage out(image);
    const size_t P = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    unsigned char* o = out.inq_data_ptr();
    const unsigned char* m = mask.inq_data_ptr();
    for (size_t j = 0; j < P; ++j) {
        // The samples of one pixel lie P apart: with P = 6, pixel 2 has its three layers at
        // offsets 2, 8 and 14. This is why exactly three layers are demanded above.
        unsigned char* pixel[3] = {o + j, o + P + j, o + 2 * P + j};
        rule(static_cast<int>(m[j]), pixel);
    }
    return out;
}

// Where the mask is not 0, the layers of the list set to value.
VImage set_where_masked(const VImage& image, const VImage& mask, const char* caller, int first, int second,
                        unsigned char value)
{
    // A negative second means that a single layer is set; first is used as an index unchecked and
    // must be 0 to 2.
    return per_pixel(image, mask, caller, [=](int m, unsigned char** pixel) {
        if (m == 0)
            return;
        *pixel[first] = value;
        if (second >= 0)
            *pixel[second] = value;
    });
}

// Weighted mean with a out of 255: 255 gives in exactly, 0 gives other exactly. The division
// truncates, so a = 128, in = 200, other = 100 gives 38300 / 255 = 150. The sum never exceeds 255
// * 255 for byte inputs, so the result fits a byte.
unsigned char mix(int a, int in, int other)
{
    return static_cast<unsigned char>((in * a + (255 - a) * other) / 255);
}

// The second image and the mask must cover first's plane, and second its
// layers.
bool blend_inputs_fit(const VImage& mask, const VImage& first, const VImage& second, const char* caller)
{
    // Larger inputs are accepted; blend then uses the part of them at the same row and column
    // indices as first.
    const bool ok = mask.inq_no_layers() > 0 && mask.inq_no_rows() >= first.inq_no_rows() &&
                    mask.inq_no_cols() >= first.inq_no_cols() && second.inq_no_rows() >= first.inq_no_rows() &&
                    second.inq_no_cols() >= first.inq_no_cols() && second.inq_no_layers() >= first.inq_no_layers();
    if (!ok)
        VWarn("%s -- mask or second image smaller than the first image, first image returned\n", caller);
    return ok;
}

// rule(a, first sample, second sample) -> the result's sample, at every
// pixel and layer of first.
template <typename Rule>
VImage blend(const VImage& mask, const VImage& first, const VImage& second, const char* caller, Rule rule)
{
    // Starting from a copy serves twice: it is the result when the inputs do not fit, and it
    // supplies the first sample that the rule reads before overwriting it.
    VImage out(first);
    if (!blend_inputs_fit(mask, first, second, caller))
        return out;
    const unsigned int R = first.inq_no_rows(), C = first.inq_no_cols();
    for (unsigned int l = 0; l < first.inq_no_layers(); ++l)
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int c = 0; c < C; ++c) {
                unsigned char* o = out.inq_data_ptr(r, c, l);
                *o = rule(mask.inq(r, c), *o, second.inq(r, c, l));
            }
    return out;
}

// Accepts more than three layers, unlike check_size_valid, which insists on exactly three.
bool has_colour_layers(const VImage& image, const char* caller)
{
    if (image.inq_no_layers() >= 3)
        return true;
    VWarn("%s -- the image needs three layers\n", caller);
    return false;
}

VImage green_mask(const VImage& image, const char* caller, unsigned char green, unsigned char other)
{
    if (!has_colour_layers(image, caller))
        return VImage();
    const unsigned int R = image.inq_no_rows(), C = image.inq_no_cols();
    VImage out(R, C, 1);
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < C; ++c) {
            // The match is exact: (0, 255, 0) counts, (0, 254, 0) or (1, 255, 0) does not. Layers
            // past the third are ignored.
            const bool pure = image.inq(r, c, 0) == 0 && image.inq(r, c, 1) == 255 && image.inq(r, c, 2) == 0;
            out.set(r, c, pure ? green : other);
        }
    return out;
}

}  // namespace

bool VMaskImage::check_size_valid(const VImage& image, const VImage& mask, const VString& caller)
{
    if (same_plane(image, mask) && image.inq_no_layers() == 3 && mask.inq_no_layers() > 0)
        return true;
    VWarn(caller + " -- input image and mask are not compatible size\n");
    return false;
}

// Pixels with a non-zero mask are kept; the colour replaces those where the mask is 0.
VImage VMaskImage::cut_out(const VImage& image, const VImage& mask, VRgb colour)
{
    return per_pixel(image, mask, "VMaskImage::cut_out", [&](int m, unsigned char** pixel) {
        if (m != 0)
            return;
        for (int k = 0; k < 3; ++k)
            *pixel[k] = colour.inq_by_channel(k);
    });
}

VImage VMaskImage::cut_out(const VImage& image, const VArray& mask, VRgb colour)
{
    // The test for zero is made on the bytes of the converted image, not on the array's own
    // values.
    return cut_out(image, VImage(mask), colour);
}

// Soft form of cut_out: alpha 255 keeps the pixel, 0 gives the plain colour, and values between
// mix the two.
VImage VMaskImage::cut_out_alpha(const VImage& image, const VImage& alpha, VRgb colour)
{
    return per_pixel(image, alpha, "VMaskImage::cut_out_alpha", [&](int a, unsigned char** pixel) {
        if (a == 255)
            return;
        for (int k = 0; k < 3; ++k)
            *pixel[k] = mix(a, *pixel[k], colour.inq_by_channel(k));
    });
}

// Raises the red layer to 255 under the mask and leaves the other two layers as they are.
VImage VMaskImage::highlight_red(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::highlight_red", 0, -1, 255);
}

VImage VMaskImage::highlight_green(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::highlight_green", 1, -1, 255);
}

VImage VMaskImage::highlight_blue(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::highlight_blue", 2, -1, 255);
}

VImage VMaskImage::highlight_red(const VImage& image, const VArray& mask)
{
    return highlight_red(image, VImage(mask));
}

VImage VMaskImage::highlight_green(const VImage& image, const VArray& mask)
{
    return highlight_green(image, VImage(mask));
}

VImage VMaskImage::highlight_blue(const VImage& image, const VArray& mask)
{
    return highlight_blue(image, VImage(mask));
}

// Clears green and blue under the mask, so the named colour is the one that survives.
VImage VMaskImage::lowlight_red(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::lowlight_red", 1, 2, 0);
}

VImage VMaskImage::lowlight_green(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::lowlight_green", 0, 2, 0);
}

VImage VMaskImage::lowlight_blue(const VImage& image, const VImage& mask)
{
    return set_where_masked(image, mask, "VMaskImage::lowlight_blue", 0, 1, 0);
}

VImage VMaskImage::lowlight_red(const VImage& image, const VArray& mask)
{
    return lowlight_red(image, VImage(mask));
}

VImage VMaskImage::lowlight_green(const VImage& image, const VArray& mask)
{
    return lowlight_green(image, VImage(mask));
}

VImage VMaskImage::lowlight_blue(const VImage& image, const VArray& mask)
{
    return lowlight_blue(image, VImage(mask));
}

VImage VMaskImage::highlight_blue_alpha(const VImage& image, const VImage& alpha)
{
    if (!same_plane(image, alpha) || image.inq_no_layers() != 3 || alpha.inq_no_layers() == 0) {
        VWarn("VMaskImage:: highlight_blue_alpha -- input image and alpha mask are not compatible size\n");
        return VImage();
    }
    VImage out(image);
    const size_t P = static_cast<size_t>(image.inq_no_rows()) * image.inq_no_cols();
    unsigned char* o = out.inq_data_ptr();
    const unsigned char* a = alpha.inq_data_ptr();
    for (size_t j = 0; j < P; ++j) {
        // Halving caps the weight at 127, so the picture still shows through at full alpha. With
        // alpha 255, a red sample of 200 becomes 200 * 128 / 255 = 100, and a blue one of 100
        // becomes (255 * 127 + 100 * 128) / 255 = 177.
        const int d = a[j] / 2;
        o[j] = static_cast<unsigned char>(o[j] * (255 - d) / 255);
        o[P + j] = static_cast<unsigned char>(o[P + j] * (255 - d) / 255);
        o[2 * P + j] = static_cast<unsigned char>((255 * d + o[2 * P + j] * (255 - d)) / 255);
    }
    return out;
}

VImage VMaskImage::mask_overlay(const VImage& image, const VImage& mask, const VRgb& colour)
{
    return per_pixel(image, mask, "VMaskImage::mask_overlay", [&](int c, unsigned char** pixel) {
        // A mask value of 1 halves to weight 0, which would leave the pixel unchanged, so it is
        // skipped along with 0. Masks holding just 0 and 1, such as those of inq_green_mask,
        // therefore draw nothing here.
        if (c <= 1)
            return;
        // At most 127, just under half colour. Mask 200 gives d = 100, and a sample of 50 under a
        // colour sample of 255 becomes (155 * 50 + 100 * 255) / 255 = 130.
        const int d = c / 2;
        for (int k = 0; k < 3; ++k)
            *pixel[k] = static_cast<unsigned char>(((255 - d) * *pixel[k] + d * colour.inq_by_channel(k)) / 255);
    });
}

// Takes first where the mask is not 0 and second where it is 0.
VImage VMaskImage::blend_binary(const VImage& mask, const VImage& first, const VImage& second)
{
    return blend(mask, first, second, "VMaskImage::blend_binary",
                 [](int m, unsigned char f, unsigned char s) { return m == 0 ? s : f; });
}

VImage VMaskImage::blend_alpha(const VImage& alpha, const VImage& first, const VImage& second)
{
    // At 255 mix would return f as well; the test just spares the arithmetic.
    return blend(alpha, first, second, "VMaskImage::blend_alpha",
                 [](int a, unsigned char f, unsigned char s) { return a == 255 ? f : mix(a, f, s); });
}

VImage VMaskImage::inq_rgb_triplets(const VImage& image, const VImage& mask)
{
    if (!has_colour_layers(image, "VMaskImage::inq_rgb_triplets"))
        return VImage();
    if (!same_plane(image, mask) || mask.inq_no_layers() == 0) {
        VWarn("VMaskImage::inq_rgb_triplets -- image and mask differ in size\n");
        return VImage();
    }
    const size_t P = static_cast<size_t>(mask.inq_no_rows()) * mask.inq_no_cols();
    const unsigned char* m = mask.inq_data_ptr();
    // The first pass counts the masked pixels because the result's width must be known before it
    // is filled.
    unsigned int n = 0;
    for (size_t j = 0; j < P; ++j)
        n += m[j] != 0;
    // One column per masked pixel in data order, with the channels in rows 0 to 2. A mask of 0, 7,
    // 0, 1 gives two columns, holding pixels 1 and 3. An all-zero mask gives n = 0.
    VImage out(3, n, 1);
    unsigned int i = 0;
    for (size_t j = 0; j < P; ++j) {
        if (m[j] == 0)
            continue;
        const VRgb rgb = image.inq_rgb(static_cast<unsigned int>(j));
        for (unsigned int k = 0; k < 3; ++k)
            out.set(k, i, rgb.inq_by_channel(static_cast<int>(k)));
        ++i;
    }
    return out;
}

// The result is an offset into the mask's first plane; -1 stands for both a mask without layers
// and one that is zero throughout.
int VMaskImage::find_first_pixel_index(const VImage& mask)
{
    if (mask.inq_no_layers() == 0)
        return -1;
    const size_t P = static_cast<size_t>(mask.inq_no_rows()) * mask.inq_no_cols();
    const unsigned char* m = mask.inq_data_ptr();
    for (size_t j = 0; j < P; ++j)
        if (m[j] != 0)
            return static_cast<int>(j);
    return -1;
}

// Marks pure green with 1, not 255, so the result suits tests against zero; as an alpha it would
// count as 1 / 255.
VImage VMaskImage::inq_green_mask(const VImage& image)
{
    return green_mask(image, "VMaskImage::inq_green_mask", 1, 0);
}

VImage VMaskImage::inq_not_green_mask(const VImage& image)
{
    return green_mask(image, "VMaskImage::inq_not_green_mask", 0, 1);
}

void VMaskImage::set_channel_masked(const VImage& mask, VImage* image, int layer, unsigned char value)
{
    // The null test must come first, since the later conditions dereference image. On failure the
    // image is left untouched.
    if (image == nullptr || layer < 0 || static_cast<unsigned int>(layer) >= image->inq_no_layers() ||
        !same_plane(*image, mask) || mask.inq_no_layers() == 0) {
        VWarn("VMaskImage::set_channel_masked -- no image, layer out of range or mask of another size\n");
        return;
    }
    const size_t P = static_cast<size_t>(mask.inq_no_rows()) * mask.inq_no_cols();
    const unsigned char* m = mask.inq_data_ptr();
    // Skips the planes before the chosen layer, so that j indexes mask and layer alike.
    unsigned char* o = image->inq_data_ptr() + static_cast<size_t>(layer) * P;
    for (size_t j = 0; j < P; ++j)
        if (m[j] != 0)
            o[j] = value;
}

}  // namespace HLXVisionLib
