// AnimationFrameBlend: the blend of the before/after animation's two frames.
// The edited frame takes the alpha 255 * t (truncated), the unedited frame is
// composited over it with opacity 1 - t (ZGeneralPixelMap::composite), and
// the alpha goes back to 255: the same bytes as those three calls, in one
// pass over the rows, split over the threads by the thread policy.
//
// For 8-bit frames the composite's colour of every pair of levels (edited,
// unedited) at the frame's alpha and opacity is taken once from composite
// itself into a table, which the rows of opaque unedited pixels read. Rows
// with unedited pixels that are not opaque, and 16-bit frames, are
// composited a row at a time by the pixel map.
#pragma once

#include <array>

class ZGeneralPixelMap;

namespace BodySculpting {

class AnimationFrameBlend
{
public:
    // after (the edited frame) becomes the frame of t; t outside 0..1 is
    // held to it, a t that is not a number counts as 0 (with a warning).
    // Frames of other sizes or formats than two equal bgra8 or bgra16 maps
    // are blended by the three whole-map calls on the calling thread.
    static void blend(ZGeneralPixelMap* after, const ZGeneralPixelMap* before, double t);

    // The composite's colour sample for edited level d (alpha `alpha`) under
    // unedited level s (alpha 255) at `opacity`, in a destination of
    // `flags`: entry s * 256 + d.
    using Table = std::array<unsigned char, 256 * 256>;
    static void s_make_table(Table* table, unsigned char alpha, double opacity, int flags);
};

}  // namespace BodySculpting
