// VImageRunLengthCompressor: an 8-bit image as (value, run) byte pairs and
// back. The runs follow the image's memory order (layer 0 first, each layer
// row by row) without a break at row or layer ends; a run holds 1..255
// elements. The compressed form is a one-column, one-layer image of 2 x runs
// rows, colour type 1; it carries no size, so the reader is told the width
// and height.
//
//   VImage packed = VImageRunLengthCompressor::compress(skin_map);
//   VImage back = VImageRunLengthCompressor::decompress(packed, w, h);
#pragma once

#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {

class VImageRunLengthCompressor
{
public:
    static VImage compress(const VImage& image);
    // A zero-filled one-layer image of h rows and w columns (colour type 1)
    // holding the runs of data by flat index from 0. Runs beyond w x h are
    // dropped, an odd last byte is ignored, and a run length of 0 writes
    // nothing. w or h of 0 or less, or a size no image can hold, gives an
    // empty image.
    static VImage decompress(const VImage& data, int w, int h);
};

}  // namespace HLXVisionLib
