/*
 * Instantiates the sharpening base once for each HSV layout and its reference sample type.
 */
#include "Beautifier/PixelOps/ReferenceValueOperation.h"

template class ReferenceValueOperation<Z8_PixelHSV_tag, unsigned char>;
template class ReferenceValueOperation<Z16_PixelHSV_tag, unsigned short>;
