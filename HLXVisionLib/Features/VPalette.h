// VPalette: an ordered list of colours for colouring labels, index = position
// from 0, copied by value.
//
// This is the part the segmentation needs: the 256 high-contrast label
// colours and the list operations. The other built-in palettes and the legend
// image are not part of the library yet.
#pragma once

#include "HLXVisionLib/Image/VRgb.h"

#include <vector>

namespace HLXVisionLib {

class VPalette
{
public:
    VPalette() = default;

    void push_back(const VRgb& c) { colours.push_back(c); }
    // No range check: i must be below inq_no_colours().
    VRgb& operator[](unsigned int i) { return colours[i]; }
    // Colour i; an index out of range warns "VPalette::inq -- index out of
    // range\n" and gives black.
    VRgb operator[](unsigned int i) const { return inq(i); }
    VRgb inq(unsigned int i) const;
    // Replaces colour i; out of range warns "VPalette::set -- index out of
    // range\n", changes nothing and gives false.
    bool set(unsigned int i, const VRgb& c);
    unsigned int inq_no_colours() const { return static_cast<unsigned int>(colours.size()); }

    // 256 mutually distinguishable colours: label 0 black, 1 yellow, 2 cyan,
    // 3 magenta... The fixed entries come from the classic high-contrast
    // label table; the rest are filled, in index order, by the candidate of
    // an 11-level RGB grid farthest from every colour already in the table.
    static VPalette distinguishable_256();

private:
    std::vector<VRgb> colours;
};

}  // namespace HLXVisionLib
