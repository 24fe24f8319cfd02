// VPalette: an ordered list of colours for colouring labels, index = position
// from 0, copied by value.
//
// Built-in palettes: 256 and 26 distinguishable label colours, four colour
// ramps and the sixteen solarized colours; a legend image shows the colours as
// squares, 16 to a row.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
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
    // 26 distinguishable colours.
    static VPalette distinguishable_26();
    // 15 colours from dark blue over cyan, yellow and red to dark red.
    static VPalette jet();
    // 256-colour ramps: (30, 60, 150) over purple and red to (220, 220, 0);
    // (81, 171, 221) over mauve and orange to (208, 208, 0); black over blue,
    // magenta and orange to white.
    static VPalette ametrine();
    static VPalette isolum();
    static VPalette morganstemming();
    // The sixteen solarized colours.
    static VPalette solarized();

    // Legend: a black RGB image (3 layers, 0..255) with one 32 x 32 square
    // per colour, 16 squares to a row, 4-pixel gaps and a 4-pixel margin at
    // the top and left. n colours give 36 ceil(n / 16) + 4 rows and
    // 36 min(n, 16) + 4 columns.
    VArray inq_image_for_display() const;

private:
    std::vector<VRgb> colours;
};

}  // namespace HLXVisionLib
