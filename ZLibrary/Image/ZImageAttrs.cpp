/*
 * Fills the record once; the fields are const, so a finished object can be copied but not assigned
 * to.
 */
#include "ZLibrary/Image/ZImageAttrs.h"

ZImageAttrs::ZImageAttrs(int width, int height, int samples_per_pixel, int bits_per_sample, int orientation,
                         bool alpha_associated)
    : size(width, height), samples_per_pixel(samples_per_pixel), bits_per_sample(bits_per_sample),
      orientation(orientation), alpha_associated(alpha_associated)
{
}
