// B3SpotDetector: marks the dark spots of the skin in the skin mask, so that
// the skin smoothing treats them as skin, and takes the marks back.
//
// A pixel is a spot when it lies in the skin (mask not 0) and its value
// (the largest of its colour channels, or its grey level) is at least the
// threshold below the mean value of the square around it whose side is the
// odd number of pixels nearest 0.3 cm (the part of the square inside the
// image; the mean truncated). The threshold is in 8-bit levels, times 257
// on 16-bit images. Spots are set to full scale in the mask; the values
// they had are kept, and undetect_spots puts them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ZGeneralPixelMap;
class ZMipMap;

class B3SpotDetector
{
public:
    // Undoes marks still held in a previous mask first only when given the
    // same mask again (a detection replaces the last one on that mask).
    // The image's level 0 must have the mask's size; colour maps of 8 or 16
    // bits or grey ones; masks one 8- or 16-bit sample. Other input, a
    // threshold below 1 or a scale that is not positive warns (the last
    // two only mark nothing) and leaves the mask as it was.
    void detect_spots(ZGeneralPixelMap* mask, ZMipMap* image, double one_cm_in_pixels, int threshold);
    // Restores the kept values into the mask (which must be the size the
    // marks were made at; otherwise a warning and the marks are dropped).
    void undetect_spots(ZGeneralPixelMap* mask);

    std::size_t no_spots() const { return m_positions.size(); }
    // The side of the averaging square for the scale: the odd number
    // nearest 0.3 cm, 2 floor(0.15 cm) + 1 (at most 2001).
    static int s_square_side(double one_cm_in_pixels);

private:
    std::vector<std::size_t> m_positions;  // y * width + x
    std::vector<std::uint16_t> m_saved;
    int m_width = 0, m_height = 0;
    const ZGeneralPixelMap* m_marked = nullptr;
};
