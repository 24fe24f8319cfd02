/*
 * Gives checked access to a list of label colours and builds the 256-entry distinguishable table.
 * That table starts from twenty fixed entries, and a greedy search over a colour grid fills the
 * gaps; the result is computed once and then copied into each palette handed out.
 */
#include "HLXVisionLib/Features/VPalette.h"

#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <array>
#include <limits>
#include <utility>

namespace HLXVisionLib {

VRgb VPalette::inq(unsigned int i) const
{
    if (i >= colours.size()) {
        VWarn("VPalette::inq -- index out of range\n");
        return VRgb();
    }
    return colours[i];
}

bool VPalette::set(unsigned int i, const VRgb& c)
{
    if (i >= colours.size()) {
        VWarn("VPalette::set -- index out of range\n");
        return false;
    }
    colours[i] = c;
    return true;
}

namespace {

std::vector<VRgb> make_distinguishable_256()
{
    // The fixed entries of the high-contrast label table, as 0xRRGGBB text.
    static const std::pair<unsigned int, const char*> fixed[] = {
        {0, "000000"},   {1, "FFFF00"},   {2, "1CE6FF"},   {3, "FF34FF"},   {4, "FF4A46"},
        {5, "008941"},   {6, "006FA6"},   {7, "A30059"},   {8, "FFDBE5"},   {9, "7A4900"},
        {10, "0000A6"},  {16, "5A0007"},  {18, "FEFFE6"},  {32, "DDEFFF"},  {64, "34362D"},
        {100, "CB7E98"}, {128, "7A7BFF"}, {189, "FFFFFE"}, {254, "3C3E6E"}, {255, "D83D66"}};
    // Indexed by label; taken marks the entries that the filling below must leave alone.
    std::vector<VRgb> table(256);
    std::array<bool, 256> taken{};
    for (const auto& f : fixed) {
        table[f.first] = VRgb(VHexStringToInt(VString(f.second)));
        taken[f.first] = true;
    }
    // Farthest-point filling: each free index gets the grid colour whose
    // nearest colour so far is farthest away (ties: the first in grid order).
    const int levels = 11;
    // Eleven levels per channel give 1331 candidates. Integer division sets the steps: level 1 is
    // 25, level 2 is 51, level 10 is 255.
    std::vector<VRgb> grid;
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b)
                grid.emplace_back(static_cast<unsigned char>(r * 255 / (levels - 1)),
                                  static_cast<unsigned char>(g * 255 / (levels - 1)),
                                  static_cast<unsigned char>(b * 255 / (levels - 1)));
    // For each grid colour, the squared distance to the closest table colour so far. Starting at
    // the maximum lets the first colour accounted for replace it.
    std::vector<double> nearest(grid.size(), std::numeric_limits<double>::max());
    auto account = [&](const VRgb& c) {
        for (size_t k = 0; k < grid.size(); ++k) {
            const double d = grid[k].inq_squared_dist(c);
            if (d < nearest[k])
                nearest[k] = d;
        }
    };
    // All fixed colours must count before the first gap is filled, including those at higher
    // indices: index 11 has to keep away from the colour at 255 too.
    for (unsigned int i = 0; i < 256; ++i)
        if (taken[i])
            account(table[i]);
    for (unsigned int i = 0; i < 256; ++i) {
        if (taken[i])
            continue;
        size_t best = 0;
        // The strict comparison keeps the lowest grid index among equals, which makes the table
        // reproducible.
        for (size_t k = 1; k < grid.size(); ++k)
            if (nearest[k] > nearest[best])
                best = k;
        table[i] = grid[best];
        // Drops the chosen colour's own distance to 0, so it is not picked again while a candidate
        // with a positive distance remains.
        account(grid[best]);
    }
    return table;
}

}  // namespace

VPalette VPalette::distinguishable_256()
{
    // A function-local static is initialised once, even with several threads calling. The palette
    // takes a copy, so later edits to it leave the table intact.
    static const std::vector<VRgb> table = make_distinguishable_256();
    VPalette p;
    p.colours = table;
    return p;
}

}  // namespace HLXVisionLib
